#pragma once
// A rotation as a unit quaternion (x, y, z, w). Products are Hamilton products and a quaternion q
// rotates a vector v as q v q*. Nothing here renormalises: callers keep their quaternions unit.
#include "geometry3d/Vector.h"

class CMatrix3;

class CQuaternion {
 public:
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 1.0f;

  constexpr CQuaternion() = default;
  constexpr CQuaternion(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}
  CQuaternion(const CVector& axis, float angle) { FromAxisAngle(axis, angle); }
  // Euler angles in radians: about x first, then y, then z, all about fixed axes.
  CQuaternion(float ax, float ay, float az);
  explicit CQuaternion(const CMatrix3& m) { FromMatrix(m); }
  // The orientation whose z axis points along direction (see CMatrix3(direction, up)).
  CQuaternion(const CVector& direction, const CVector& up);

  constexpr bool operator==(const CQuaternion&) const = default;

  void FromAxisAngle(const CVector& axis, float angle);
  void FromMatrix(const CMatrix3& m);

  // out = this * q
  void Multiply(CQuaternion& out, const CQuaternion& q) const;
  // out = this* * q: for unit quaternions the rotation from this one to q, in this one's axes.
  void ConjugateMultiply(CQuaternion& out, const CQuaternion& q) const;
  constexpr CQuaternion Conjugate() const { return {-x, -y, -z, w}; }

  // out = q v q*
  static void Rotate(CVector& out, const CQuaternion& q, const CVector& v);
  // out = q* v q
  static void InverseRotate(CVector& out, const CQuaternion& q, const CVector& v);
};

// The Hamilton product a * b (the right factor is applied first).
CQuaternion operator*(const CQuaternion& a, const CQuaternion& b);

// Spherical interpolation along the shorter arc; the result is not renormalised.
void Slerp(CQuaternion& out, const CQuaternion& q1, const CQuaternion& q2, float t);
