/*
 * Turns a direction and an up hint into three perpendicular unit axes by two cross products, so up
 * need not be perpendicular to the direction.
 */
#include "image/LookAt.h"

#include <cmath>

namespace {

LookAtVector Cross(const LookAtVector& a, const LookAtVector& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

LookAtVector Scale(const LookAtVector& v, float s) { return {v[0] * s, v[1] * s, v[2] * s}; }

LookAtVector Normalise(const LookAtVector& v) {
  return Scale(v, 1.0f / std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
}

}  // namespace

void MakeLookAtBasis(LookAtMatrix& out, const LookAtVector& up, const LookAtVector& direction) {
  const LookAtVector n = Scale(Normalise(direction), -1.0f);
  const LookAtVector u = Normalise(up);
  // With up (0, 1, 0) and direction (0, 0, 1), n is (0, 0, -1), r becomes (1, 0, 0) and v (0, 1,
  // 0).
  const LookAtVector r = Normalise(Scale(Cross(u, n), -1.0f));
  const LookAtVector v = Normalise(Cross(r, n));
  out = {r[0], n[0], v[0], r[1], n[1], v[1], r[2], n[2], v[2]};
}
