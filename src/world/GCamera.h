#pragma once
// A camera of a decor module's scene file, placed in the world: 76 degrees over 640 x 480, depth
// from 100 to 10000. The camera tracker chooses, fixes, locks and saves them.
#include <cstdint>

#include "geometry3d/Camera.h"
#include "geometry3d/Quaternion.h"
#include "geometry3d/Vector.h"
#include "world/GNode.h"

class CGCamera : public CGNode {
 public:
  // Id from the digits after the name's first letter; position and rotation are world values.
  CGCamera(const char* name, const CVector& position, const CQuaternion& rotation, int32_t module);

  // A full copy: node, camera with its frame (same parent, same placement), flags and sizes.
  CGCamera* Clone() const override;
  // One block of the save archive's current section: Class, ID, Active, Fixed, Locked.
  bool Save() const;

  CCamera m_Camera;
  bool m_bFixed = false;
  bool m_bLocked = false;
  float m_fFov = 76.0f;
  int32_t m_nWidth = 640;
  int32_t m_nHeight = 480;

 private:
  CGCamera(const CGCamera& other);
};

// Degrees to radians as the float product degrees x 3.1415927 x 0.0055555557, carried in
// extended precision and rounded once.
float DegreesToRadians(float degrees);
