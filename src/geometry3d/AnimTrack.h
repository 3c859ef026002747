#pragma once
// A runtime animation track: the keys of a scene-database animation reduced to time and value,
// sampled to set one frame's local rotation, position and scale.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "geometry3d/DbRecords.h"
#include "geometry3d/Quaternion.h"
#include "geometry3d/Vector.h"

class CFrame;

struct CAnimPositionKey {
  float time = 0.0f;
  CVector value;
};

struct CAnimRotationKey {
  float time = 0.0f;
  CQuaternion value;
};

struct CAnimScaleKey {
  float time = 0.0f;
  float value = 1.0f;
};

class CAnimTrack {
 public:
  // Channel bits of Apply's mask; a mask with none of them samples all three.
  static constexpr int kRotation = 0x1;
  static constexpr int kPosition = 0x2;
  static constexpr int kScale = 0x4;

  // Samples the track at time and sets the selected channels on frame, relative to its parent.
  // Times before the first key give the first key, after the last the last: no extrapolation.
  // A channel without keys leaves the frame's value as it is. Keys must be in ascending time.
  static void Apply(const CAnimTrack& track, float time, CFrame& frame, int mask);

  std::string name;
  uint32_t word = 0;
  std::vector<CAnimPositionKey> positionKeys;
  std::vector<CAnimRotationKey> rotationKeys;
  // No value is 0.
  std::vector<CAnimScaleKey> scaleKeys;
  std::map<float, std::string> notes;
};

// Fills an empty track. The detailed key lists win over the simple ones whenever any of them
// holds a key.
void ConvertAnimation(const CDbAnimation& record, CAnimTrack& track);
