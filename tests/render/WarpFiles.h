#pragma once
// Background files made by the project's own writers for the background tests: reciprocal depths
// that differ from pixel to pixel, pictures whose pixels tell their place, and their packed forms.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "geometry3d/Vector.h"
#include "lzpack/TgpWrite.h"
#include "zbf3/Zbf3Tool.h"

namespace warpfiles {

inline std::string Str(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// A reciprocal depth that differs from pixel to pixel, between the planes.
inline float SampleAt(uint32_t x, uint32_t y) {
  return 1.0f / (150.0f + 7.0f * float(x) + 13.0f * float(y));
}

inline zbf3tool::DepthImage Depth(uint32_t width, uint32_t height, CVector position = {1, 2, 3},
                                  CVector target = {4, 5, 6}, float fov = 60.0f) {
  zbf3tool::DepthImage depth;
  depth.view.position = position;
  depth.view.target = target;
  depth.view.fov = fov;
  depth.view.width = width;
  depth.view.height = height;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) depth.pixels.push_back(SampleAt(x, y));
  return depth;
}

// A 16-bit value of each pixel, distinct enough to tell pixels apart.
inline uint16_t ColourAt(uint32_t x, uint32_t y) { return uint16_t((x * 31 + y * 1021) & 0x7FFF); }

// A packed picture of ColourAt (with the top bit set), plus `salt` on every pixel.
inline std::vector<uint8_t> Tgp(uint32_t width, uint32_t height, uint16_t salt = 0) {
  std::vector<uint16_t> pixels;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      pixels.push_back(uint16_t((ColourAt(x, y) + salt) | 0x8000));
  return lzpack::WriteTgp(width, height, pixels.data());
}

inline std::vector<uint8_t> Zbf3(const zbf3tool::DepthImage& depth) {
  std::vector<uint8_t> file;
  std::string error;
  EXPECT_TRUE(zbf3tool::EncodeDepth(depth, {}, file, error)) << error;
  return file;
}

inline size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace warpfiles
