#pragma once
// A plane n.p = d with a unit normal; the front side is the one the normal points to.
#include "geometry3d/Vector.h"

class CPlane {
 public:
  CVector normal;
  float d = 0.0f;

  constexpr CPlane() = default;
  constexpr CPlane(const CVector& normal, float d) : normal(normal), d(d) {}
  constexpr CPlane(float x, float y, float z, float d) : normal(x, y, z), d(d) {}

  // Positive in front, zero on the plane.
  constexpr float SignedDistance(const CVector& p) const { return DotProduct(normal, p) - d; }
};
static_assert(sizeof(CPlane) == 4 * sizeof(float));
