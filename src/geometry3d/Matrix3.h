#pragma once
// A 3x3 float matrix stored row by row; it multiplies column vectors.
#include "geometry3d/Vector.h"

class CQuaternion;

class CMatrix3 {
 public:
  float m00 = 1.0f, m01 = 0.0f, m02 = 0.0f;
  float m10 = 0.0f, m11 = 1.0f, m12 = 0.0f;
  float m20 = 0.0f, m21 = 0.0f, m22 = 1.0f;

  constexpr CMatrix3() = default;
  constexpr CMatrix3(float a00, float a01, float a02, float a10, float a11, float a12, float a20,
                     float a21, float a22)
      : m00(a00), m01(a01), m02(a02), m10(a10), m11(a11), m12(a12), m20(a20), m21(a21), m22(a22) {}
  // The rotation matrix of q: it rotates exactly as q does.
  explicit CMatrix3(const CQuaternion& q);
  // An orthonormal basis with columns (right, down, direction): z along direction, x along
  // direction x up, y along direction x (direction x up), which points away from up.
  CMatrix3(const CVector& direction, const CVector& up);

  constexpr bool operator==(const CMatrix3&) const = default;

  // Cell (row, column) for code that indexes; rows and columns 0 to 2.
  constexpr float& At(int row, int column) { return this->*kCells[row][column]; }
  constexpr float At(int row, int column) const { return this->*kCells[row][column]; }

  // out = m v
  constexpr void Transform(CVector& out, const CVector& v) const {
    out = {m00 * v.x + m01 * v.y + m02 * v.z, m10 * v.x + m11 * v.y + m12 * v.z,
           m20 * v.x + m21 * v.y + m22 * v.z};
  }

 private:
  static constexpr float CMatrix3::*kCells[3][3] = {
      {&CMatrix3::m00, &CMatrix3::m01, &CMatrix3::m02},
      {&CMatrix3::m10, &CMatrix3::m11, &CMatrix3::m12},
      {&CMatrix3::m20, &CMatrix3::m21, &CMatrix3::m22}};
};
