/*
 * Gives the geometry tests tolerant comparisons that show the offending values when they fail.
 * Each comparison returns a gtest AssertionResult, and a failure carries its operands through the
 * two stream operators or, for matrices, the first cell that differs. Tolerances are absolute and
 * apply to each component separately, so values with large coordinates may need a wider one than
 * the default.
 */
#pragma once
// Comparisons of 3D values for the geometry tests.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "geometry3d/Matrix3.h"
#include "geometry3d/Quaternion.h"
#include "geometry3d/Vector.h"

inline std::ostream& operator<<(std::ostream& os, const CVector& v) {
  return os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}
inline std::ostream& operator<<(std::ostream& os, const CQuaternion& q) {
  return os << "(" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ")";
}

inline testing::AssertionResult VectorNear(const CVector& a, const CVector& b, float tol = 1e-5f) {
  if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol)
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << a << " differs from " << b;
}

// The same rotation: q or -q.
inline testing::AssertionResult RotationNear(const CQuaternion& a, const CQuaternion& b,
                                             float tol = 1e-5f) {
  // One sign has to fit all four components: close(-1) compares a with -b as a whole, so a mix of
  // matching and negated components still fails.
  auto close = [&](float s) {
    return std::fabs(a.x - s * b.x) <= tol && std::fabs(a.y - s * b.y) <= tol &&
           std::fabs(a.z - s * b.z) <= tol && std::fabs(a.w - s * b.w) <= tol;
  };
  if (close(1.0f) || close(-1.0f)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << a << " is not the rotation " << b;
}

// Stricter than RotationNear: q and -q count as different here.
inline testing::AssertionResult QuaternionNear(const CQuaternion& a, const CQuaternion& b,
                                               float tol = 1e-5f) {
  if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol &&
      std::fabs(a.w - b.w) <= tol)
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << a << " differs from " << b;
}

inline testing::AssertionResult MatrixNear(const CMatrix3& a, const CMatrix3& b,
                                           float tol = 1e-5f) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      if (std::fabs(a.At(r, c) - b.At(r, c)) > tol)
        return testing::AssertionFailure()
               << "cell (" << r << ", " << c << "): " << a.At(r, c) << " vs " << b.At(r, c);
  return testing::AssertionSuccess();
}

// With column vectors, column c is the image of unit axis c.
inline CVector Column(const CMatrix3& m, int c) { return {m.At(0, c), m.At(1, c), m.At(2, c)}; }

constexpr float kPi = 3.14159265358979f;
