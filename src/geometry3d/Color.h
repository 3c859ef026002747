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
  // Inline: the clippers unpack and pack a colour for every vertex they make.
  uint32_t ToARGB() const { return PackBytes(*this * 255.0f); }
  // Each byte x 0.003921569 (1/255 as a float).
  static CColor FromARGB(uint32_t argb) {
    constexpr float kByte = 0.003921569f;
    return {float((argb >> 16) & 0xFF) * kByte, float((argb >> 8) & 0xFF) * kByte,
            float(argb & 0xFF) * kByte, float(argb >> 24) * kByte};
  }
  // Channels already in 0..255, packed by the same rule.
  static uint32_t PackBytes(const CColor& c) {
    return Channel(c.a) << 24 | Channel(c.r) << 16 | Channel(c.g) << 8 | Channel(c.b);
  }

 private:
  // A negative channel is dark, not full intensity: materials and vertex colours never wrap.
  static uint32_t Channel(float v) {
    // Written as two selections so that it compiles to comparisons and masks, not branches.
    const float dark = v > 0.0f ? v : 0.0f;
    return uint32_t(dark < 255.0f ? dark : 255.0f);
  }
};
static_assert(sizeof(CColor) == 4 * sizeof(float));
