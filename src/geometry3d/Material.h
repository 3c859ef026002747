#pragma once
// The runtime material built from a scene-database material. The vertex lighting reads its
// colours (diffuse, specular, ambient, emissive, in that order) and its specular power.
#include <cstdint>
#include <string>

#include "geometry3d/Color.h"

class CTexture;

struct CMaterial {
  std::string name;
  // Its alpha is the opacity.
  CColor diffuse;
  // Also the blend colour of the drawing's variable blend (flag 0x2000000): an entity's effect
  // override writes its colour here.
  CColor specular;
  CColor ambient;
  CColor emissive;
  float power = 0.0f;
  float extra = 0.0f;
  uint32_t flags = 0;
  int32_t alphaByte = 127;
  uint32_t reserved = 0;
  // The texture table entry, not owned; null when untextured.
  CTexture* texture = nullptr;
};
