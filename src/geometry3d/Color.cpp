#include "geometry3d/Color.h"

namespace {

// A negative channel is dark, not full intensity: materials and vertex colours never wrap.
uint32_t Channel(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return uint32_t(v);
}

}  // namespace

uint32_t CColor::PackBytes(const CColor& c) {
  return Channel(c.a) << 24 | Channel(c.r) << 16 | Channel(c.g) << 8 | Channel(c.b);
}

uint32_t CColor::ToARGB() const { return PackBytes(*this * 255.0f); }

CColor CColor::FromARGB(uint32_t argb) {
  constexpr float kByte = 0.003921569f;
  return {float((argb >> 16) & 0xFF) * kByte, float((argb >> 8) & 0xFF) * kByte,
          float(argb & 0xFF) * kByte, float(argb >> 24) * kByte};
}
