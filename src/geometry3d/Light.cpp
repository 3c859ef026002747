/*
 * Turns a stored light record into a runtime light: flag bits are translated through a table,
 * packed colours become floating-point channels, and the frame is placed relative to RootFrame.
 * Some ranges are copied only when valid, so the target light's earlier values can survive.
 */
#include "geometry3d/Light.h"

#include <bit>
#include <cmath>

namespace {

// The record's flag bits and the light bits they become; the light kind passes unchanged and
// every other bit is dropped.
struct FlagTranslation {
  uint32_t record;
  uint32_t light;
};
// Matches accumulate: 0x600 sets the constant, linear and quadratic bits together.
constexpr FlagTranslation kFlagTranslations[] = {
    {0x40, CLight::kSpecular},
    {0x100, CLight::kConstant},
    {0x200, CLight::kConstant | CLight::kLinear},
    {0x400, CLight::kConstant | CLight::kQuadratic},
    {0x10000000, CLight::kRangeFalloff},
};

// 1/255 as the single-precision value every channel is scaled by.
const float kByteScale = std::bit_cast<float>(0x3B808081u);

}  // namespace

// The word is 0xAARRGGBB, so 0xFF8000FF gives red 128/255, green 0, blue 1 and alpha 1.
CColor LightColorOf(uint32_t word) {
  const float b = float(word & 0xFF);
  const float g = float((word >> 8) & 0xFF);
  const float r = float((word >> 16) & 0xFF);
  const float a = float(word >> 24);
  return {r * kByteScale, g * kByteScale, b * kByteScale, a * kByteScale};
}

void ConvertLight(const CDbLight& record, CLight& light) {
  light.name = record.name;
  uint32_t flags = record.flags & CLight::kKindMask;
  for (const FlagTranslation& t : kFlagTranslations)
    if (record.flags & t.record) flags |= t.light;
  light.flags = flags;

  light.ambient = LightColorOf(record.ambient);
  // Intensity scales the diffuse colour alone.
  light.diffuse = LightColorOf(record.diffuse) * record.intensity;
  light.specular = LightColorOf(record.specular);

  // A zero range0 keeps the light's present value, while zero is accepted for the other two
  // ranges.
  if (record.range0 > 0.0f) light.range0 = record.range0;
  if (record.range1 >= 0.0f) light.range1 = record.range1;
  if (record.range2 >= 0.0f) light.range2 = record.range2;

  light.coneAngle = record.coneAngle;
  light.coneCos = std::cos(record.coneAngle);
  light.exponent = 4.0f;

  light.frame.SetRotation(RootFrame, record.rotation);
  light.frame.SetPosition(RootFrame, record.position);
}
