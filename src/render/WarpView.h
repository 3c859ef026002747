#pragma once
// The view a background was rendered from: the record that heads the raw depth files and sits
// inside the packed depth header.
#include <cstddef>
#include <cstdint>

#include "geometry3d/Vector.h"

struct CWarpView {
  static constexpr size_t kSize = 36;

  CVector position;    // camera position, world
  CVector target;      // camera target, world
  float fov = 0.0f;    // field of view, degrees
  uint32_t width = 0;  // of the depth data, in pixels
  uint32_t height = 0;

  // The 36 little-endian bytes of the record.
  void Read(const uint8_t* bytes);
  void Write(uint8_t* bytes) const;
};
