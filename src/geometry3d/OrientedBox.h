#pragma once
// A box with its own three unit axes and the radius of a sphere about its centre that encloses
// it. The radius is always the length of the half-extent vector (half the diagonal).
#include "geometry3d/Vector.h"

class COrientedBox {
 public:
  CVector centre;
  float radius = 0.0f;
  CVector axis[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  float halfExtent[3] = {0.0f, 0.0f, 0.0f};

  // Fills the box and derives its radius.
  void Set(const CVector& centre, const CVector& axis0, const CVector& axis1, const CVector& axis2,
           float h0, float h1, float h2);
  // sqrt(h0^2 + h1^2 + h2^2), computed in double precision and stored as a float.
  void UpdateRadius();
};
static_assert(sizeof(COrientedBox) == 16 * sizeof(float));
