#pragma once
// An axis-aligned box in the coordinates of some frame: min, then max.
#include "geometry3d/Vector.h"

class CBoundingBox {
 public:
  // Bounds of a box computed from no points: every axis inverted, so it overlaps nothing.
  static constexpr float kEmptyMin = 3.4028235e38f;
  static constexpr float kEmptyMax = -3.4028235e38f;

  CVector min;
  CVector max;

  // All zeros.
  constexpr CBoundingBox() = default;
  constexpr CBoundingBox(const CVector& min, const CVector& max) : min(min), max(max) {}

  // The inverted box that bounds nothing; extending it by points gives their bounds.
  static constexpr CBoundingBox Empty() {
    return {{kEmptyMin, kEmptyMin, kEmptyMin}, {kEmptyMax, kEmptyMax, kEmptyMax}};
  }

  constexpr bool IsEmpty() const { return min.x > max.x || min.y > max.y || min.z > max.z; }

  constexpr void Extend(const CVector& p) {
    if (p.x < min.x) min.x = p.x;
    if (p.y < min.y) min.y = p.y;
    if (p.z < min.z) min.z = p.z;
    if (p.x > max.x) max.x = p.x;
    if (p.y > max.y) max.y = p.y;
    if (p.z > max.z) max.z = p.z;
  }

  // Disjoint when separated on some axis; boxes that merely touch overlap. An inverted box is
  // separated from every box on every axis, another inverted one included.
  constexpr bool Overlaps(const CBoundingBox& o) const {
    return !(min.x > o.max.x || max.x < o.min.x || min.y > o.max.y || max.y < o.min.y ||
             min.z > o.max.z || max.z < o.min.z);
  }
};
static_assert(sizeof(CBoundingBox) == 6 * sizeof(float));
