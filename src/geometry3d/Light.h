#pragma once
// The runtime light that the renderer, the decor and the puzzles hand to the vertex pipeline's
// light list, and its conversion from a scene-database light record.
#include <cstdint>
#include <string>

#include "geometry3d/Color.h"
#include "geometry3d/DbRecords.h"
#include "geometry3d/Frame.h"

class CLight {
 public:
  // Light kinds (the low five bits of flags).
  static constexpr uint32_t kAmbient = 0x01;
  static constexpr uint32_t kDirectional = 0x02;
  // A point light applied as a directional light from the mesh centre toward the light.
  static constexpr uint32_t kMeshDirectional = 0x04;
  static constexpr uint32_t kPoint = 0x08;
  static constexpr uint32_t kSpot = 0x10;
  static constexpr uint32_t kKindMask = 0x1F;
  static constexpr uint32_t kSpecular = 0x100;
  // Attenuation terms: constant (range0), linear (range1), quadratic (range2).
  static constexpr uint32_t kConstant = 0x1000;
  static constexpr uint32_t kLinear = 0x2000;
  static constexpr uint32_t kQuadratic = 0x4000;
  static constexpr uint32_t kDisabled = 0x10000000;
  // Range falloff instead of attenuation terms.
  static constexpr uint32_t kRangeFalloff = 0x20000000;

  uint32_t flags = 0;
  CFrame frame;
  CColor ambient;
  CColor diffuse;
  CColor specular;
  // The values a light keeps where its record gives none.
  float range0 = 1.0f;
  float range1 = 0.0f;
  float range2 = 0.0f;
  float coneAngle = 0.0f;
  float coneCos = 1.0f;
  float exponent = 1.0f;
  uint32_t word = 0;
  std::string name;
};

// Fills the light from the record: name, translated flags, colours, the ranges the record gives,
// cone, and a placement relative to the world.
void ConvertLight(const CDbLight& record, CLight& light);

// A colour word 0xAARRGGBB as components 0 to 1.
CColor LightColorOf(uint32_t word);
