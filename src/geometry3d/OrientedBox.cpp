/*
 * Stores a box's centre, axes and half extents as given, then derives the enclosing radius from
 * the extents; half extents 2, 3 and 6 give 7.
 */
#include "geometry3d/OrientedBox.h"

#include <cmath>

void COrientedBox::Set(const CVector& c, const CVector& axis0, const CVector& axis1,
                       const CVector& axis2, float h0, float h1, float h2) {
  centre = c;
  axis[0] = axis0;
  axis[1] = axis1;
  axis[2] = axis2;
  halfExtent[0] = h0;
  halfExtent[1] = h1;
  halfExtent[2] = h2;
  UpdateRadius();
}

void COrientedBox::UpdateRadius() {
  const double h0 = halfExtent[0], h1 = halfExtent[1], h2 = halfExtent[2];
  radius = float(std::sqrt(h0 * h0 + h1 * h1 + h2 * h2));
}
