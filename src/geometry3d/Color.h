#pragma once
// A colour of four floats, red, green, blue and alpha, each in 0..1.

class CColor {
 public:
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;

  constexpr CColor() = default;
  constexpr CColor(float r, float g, float b, float a) : r(r), g(g), b(b), a(a) {}

  constexpr bool operator==(const CColor&) const = default;
  // Component by component, as material and light colours combine.
  constexpr CColor operator*(const CColor& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
  constexpr CColor operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
  constexpr CColor operator+(const CColor& o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
};
static_assert(sizeof(CColor) == 4 * sizeof(float));
