#include "geometry3d/Matrix3.h"

#include <cmath>

#include "geometry3d/Quaternion.h"

namespace {
// Below this squared length the direction and the up vector are taken as parallel.
constexpr float kParallelSquared = 0.00001f;
}  // namespace

CMatrix3::CMatrix3(const CQuaternion& q) {
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  m00 = 1.0f - 2.0f * (y * y + z * z);
  m01 = 2.0f * (x * y - z * w);
  m02 = 2.0f * (x * z + y * w);
  m10 = 2.0f * (x * y + z * w);
  m11 = 1.0f - 2.0f * (z * z + x * x);
  m12 = 2.0f * (y * z - x * w);
  m20 = 2.0f * (x * z - y * w);
  m21 = 2.0f * (y * z + x * w);
  m22 = 1.0f - 2.0f * (y * y + x * x);
}

CMatrix3::CMatrix3(const CVector& direction, const CVector& up) {
  const CVector d = direction * (1.0f / std::sqrt(direction.SquaredLength()));
  CVector r = CrossProduct(d, up);
  // Up along the direction: use the up vector with its components moved one place.
  if (r.SquaredLength() < kParallelSquared) r = CrossProduct(d, CVector(up.y, up.z, up.x));
  // An up vector with three equal components (or none at all) survives that move: fall back on
  // the world axis least aligned with the direction, so the basis never turns into NaNs.
  if (r.SquaredLength() < kParallelSquared) {
    const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    const CVector axis = ax <= ay && ax <= az ? CVector(1, 0, 0)
                         : ay <= az           ? CVector(0, 1, 0)
                                              : CVector(0, 0, 1);
    r = CrossProduct(d, axis);
  }
  r = r * (1.0f / std::sqrt(r.SquaredLength()));
  const CVector v = CrossProduct(d, r);
  m00 = r.x, m01 = v.x, m02 = d.x;
  m10 = r.y, m11 = v.y, m12 = d.y;
  m20 = r.z, m21 = v.z, m22 = d.z;
}
