#pragma once
// The placement of one frame's coordinates in another's: a point p of frame B is
// translation + matrix p in frame A. The matrix already holds the scale; scale is kept apart for
// callers that scale lengths.
#include "geometry3d/Matrix3.h"
#include "geometry3d/Vector.h"

class CFrame;

class CTransform {
 public:
  // What SetRelative computes.
  static constexpr int kRotation = 2;
  static constexpr int kRotationTranslationScale = 7;

  CVector translation;
  CMatrix3 matrix;
  float scale = 1.0f;

  // The transform from B's coordinates into A's: parts 2 gives the rotation alone, 7 the
  // rotation, translation and scale; any other value the identity.
  void SetRelative(CFrame* A, CFrame* B, int parts);

  void Apply(CVector& out, const CVector& p) const {
    matrix.Transform(out, p);
    out += translation;
  }
};
