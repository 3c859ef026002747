/*
 * Builds rotations from an axis and angle, Euler angles, a direction pair or a matrix, then
 * multiplies them, turns vectors with them and blends between them. The products run through
 * Hamilton: Multiply passes its own components as they stand, ConjugateMultiply passes them with
 * x, y and z negated, and the two vector rotations chain these calls.
 */
#include "geometry3d/Quaternion.h"

#include <cmath>

#include "geometry3d/Matrix3.h"

namespace {
// Below this length an axis gives no direction: 2^-23, the float epsilon.
constexpr float kAxisEpsilon = 1.1920929e-7f;

// The Hamilton product written once, so every caller keeps the same order of operations.
inline void Hamilton(CQuaternion& out, float x1, float y1, float z1, float w1,
                     const CQuaternion& b) {
  // b is copied and the left factor comes by value, so out may be the same object as either
  // factor.
  const float x2 = b.x, y2 = b.y, z2 = b.z, w2 = b.w;
  out = {w1 * x2 + x1 * w2 + y1 * z2 - z1 * y2, w1 * y2 - x1 * z2 + y1 * w2 + z1 * x2,
         w1 * z2 + x1 * y2 - y1 * x2 + z1 * w2, w1 * w2 - x1 * x2 - y1 * y2 - z1 * z2};
}
}  // namespace

// The product qz * qy * qx multiplied out from half angles. With ay = az = 0 it reduces to
// (sin(ax/2), 0, 0, cos(ax/2)).
CQuaternion::CQuaternion(float ax, float ay, float az) {
  const float cx = std::cos(ax * 0.5f), sx = std::sin(ax * 0.5f);
  const float cy = std::cos(ay * 0.5f), sy = std::sin(ay * 0.5f);
  const float cz = std::cos(az * 0.5f), sz = std::sin(az * 0.5f);
  x = sx * cy * cz - cx * sy * sz;
  y = cx * sy * cz + sx * cy * sz;
  z = cx * cy * sz - sx * sy * cz;
  w = cx * cy * cz + sx * sy * sz;
}

CQuaternion::CQuaternion(const CVector& direction, const CVector& up) {
  FromMatrix(CMatrix3(direction, up));
}

void CQuaternion::FromAxisAngle(const CVector& axis, float angle) {
  const float len = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
  if (len < kAxisEpsilon) {
    *this = CQuaternion();
    return;
  }
  const float h = angle * 0.5f;
  // Dividing by the length here lets the axis have any length above the epsilon.
  const float s = std::sin(h) / len;
  x = s * axis.x;
  y = s * axis.y;
  z = s * axis.z;
  w = std::cos(h);
}

void CQuaternion::FromMatrix(const CMatrix3& m) {
  const float trace = m.m00 + m.m11 + m.m22;
  if (trace > 0.0f) {
    // For a rotation matrix trace + 1 is 4w², so s is 2w and exceeds 1 here, which keeps the
    // division away from zero. The identity has trace 3, giving s = 2 and w = 1.
    const float s = std::sqrt(trace + 1.0f);
    w = 0.5f * s;
    const float t = 0.5f / s;
    x = t * (m.m21 - m.m12);
    y = t * (m.m02 - m.m20);
    z = t * (m.m10 - m.m01);
    return;
  }
  // Work from the largest diagonal cell; strict comparisons keep the lower index on ties.
  static constexpr int kNext[3] = {1, 2, 0};
  int i = 0;
  if (m.m11 > m.m00) i = 1;
  if (m.m22 > m.At(i, i)) i = 2;
  // i, j and k stay in cyclic order, which gives the difference in w its right sign.
  const int j = kNext[i];
  const int k = kNext[j];
  float q[3];
  // A half turn about x has diagonal (1, -1, -1): i = 0 and s = sqrt(1 + 2 + 1) = 2, so x = 1 and
  // w = 0.
  const float s = std::sqrt(m.At(i, i) - (m.At(k, k) + m.At(j, j)) + 1.0f);
  q[i] = 0.5f * s;
  const float t = 0.5f / s;
  q[j] = t * (m.At(j, i) + m.At(i, j));
  q[k] = t * (m.At(k, i) + m.At(i, k));
  w = t * (m.At(k, j) - m.At(j, k));
  x = q[0];
  y = q[1];
  z = q[2];
}

void CQuaternion::Multiply(CQuaternion& out, const CQuaternion& q) const {
  Hamilton(out, x, y, z, w, q);
}

void CQuaternion::ConjugateMultiply(CQuaternion& out, const CQuaternion& q) const {
  Hamilton(out, -x, -y, -z, w, q);
}

CQuaternion operator*(const CQuaternion& a, const CQuaternion& b) {
  CQuaternion out;
  a.Multiply(out, b);
  return out;
}

void CQuaternion::Rotate(CVector& out, const CQuaternion& q, const CVector& v) {
  CQuaternion t;
  // The vector travels as a quaternion with w = 0; the w of the final product is zero but for
  // rounding and is dropped.
  q.Multiply(t, CQuaternion(v.x, v.y, v.z, 0.0f));
  CQuaternion r;
  t.Multiply(r, q.Conjugate());
  out = {r.x, r.y, r.z};
}

void CQuaternion::InverseRotate(CVector& out, const CQuaternion& q, const CVector& v) {
  CQuaternion t;
  CQuaternion(v.x, v.y, v.z, 0.0f).Multiply(t, q);
  CQuaternion r;
  q.ConjugateMultiply(r, t);
  out = {r.x, r.y, r.z};
}

void Slerp(CQuaternion& out, const CQuaternion& q1, const CQuaternion& q2, float t) {
  float c = q1.x * q2.x + q1.y * q2.y + q1.z * q2.z + q1.w * q2.w;
  // q2 and -q2 are the same rotation, and a negative cosine means that -q2 lies nearer to q1.
  const bool negate = c < 0.0f;
  if (negate) c = -c;
  float a, b;
  // Rounding can push c slightly above 1; the test then fails and the linear blend runs, so acos
  // stays within its range.
  if (1.0f - c > kAxisEpsilon) {
    const float theta = std::acos(c);
    const float k = 1.0f / std::sin(theta);
    a = std::sin((1.0f - t) * theta) * k;
    b = std::sin(t * theta) * k;
  } else {
    // Nearly equal rotations: a plain linear blend avoids dividing by a vanishing sine.
    a = 1.0f - t;
    b = t;
  }
  if (negate) b = -b;  // the shorter arc
  out = {a * q1.x + b * q2.x, a * q1.y + b * q2.y, a * q1.z + b * q2.z, a * q1.w + b * q2.w};
}
