#pragma once
// A point or a direction of three single-precision floats.
#include <cmath>

class CVector {
 public:
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  constexpr CVector() = default;
  constexpr CVector(float x, float y, float z) : x(x), y(y), z(z) {}

  constexpr CVector operator+(const CVector& b) const { return {x + b.x, y + b.y, z + b.z}; }
  constexpr CVector operator-(const CVector& b) const { return {x - b.x, y - b.y, z - b.z}; }
  constexpr CVector operator-() const { return {-x, -y, -z}; }
  constexpr CVector operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr CVector& operator*=(float s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
  }
  constexpr CVector& operator+=(const CVector& b) {
    x += b.x;
    y += b.y;
    z += b.z;
    return *this;
  }
  constexpr CVector& operator-=(const CVector& b) {
    x -= b.x;
    y -= b.y;
    z -= b.z;
    return *this;
  }
  constexpr bool operator==(const CVector&) const = default;

  constexpr float SquaredLength() const { return x * x + y * y + z * z; }
  // No guard against a zero vector: callers normalise directions they know to be non-zero.
  void Normalized(CVector& out) const {
    float k = 1.0f / std::sqrt(x * x + y * y + z * z);
    out = {x * k, y * k, z * k};
  }
};

constexpr CVector operator*(float s, const CVector& v) { return {v.x * s, v.y * s, v.z * s}; }
// Division by a scalar is a multiplication by its reciprocal, as everywhere in the 3D core.
constexpr CVector operator/(const CVector& v, float s) { return v * (1.0f / s); }

constexpr float DotProduct(const CVector& a, const CVector& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
// d x u = (d.y u.z - d.z u.y, d.z u.x - d.x u.z, d.x u.y - d.y u.x)
constexpr CVector CrossProduct(const CVector& d, const CVector& u) {
  return {d.y * u.z - d.z * u.y, d.z * u.x - d.x * u.z, d.x * u.y - d.y * u.x};
}
