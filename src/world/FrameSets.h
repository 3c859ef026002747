#pragma once
// Operations on frame sets that the entities and their types use: posing a set from an
// animation's track list, the bounds of its meshes, distances.
#include <cstdint>

#include "geometry3d/FrameSet.h"
#include "geometry3d/OrientedBox.h"
#include "world/Family.h"

// Pose flags: root elements (the animation's root motion) and the others.
inline constexpr int32_t kPoseRoots = 0x8;
inline constexpr int32_t kPoseChildren = 0x10;

// Applies track n to element n at the time, for roots with kPoseRoots and for the others with
// kPoseChildren; null or empty tracks are skipped; the shorter list ends the walk.
void PoseSet(const CTrackList& tracks, float time, CFrameSet& set, int32_t flags);

// The axis-aligned box, in frame's space, of the oriented boxes of the set's meshes.
COrientedBox& SetBounds(COrientedBox& out, CFrame& frame, CFrameSet& set);

// |b - a|.
float Distance(const CVector& a, const CVector& b);
