#pragma once
// A colour of four floats, red, green, blue and alpha, each in 0..1.
#include <cstdint>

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

  // Packed alpha << 24 | red << 16 | green << 8 | blue, each channel x 255 truncated toward zero;
  // above 255 gives 255, below 0 (and not a number) gives 0.
  uint32_t ToARGB() const;
  // Each byte x 0.003921569 (1/255 as a float).
  static CColor FromARGB(uint32_t argb);
  // Channels already in 0..255, packed by the same rule.
  static uint32_t PackBytes(const CColor& bytes);
};
static_assert(sizeof(CColor) == 4 * sizeof(float));
