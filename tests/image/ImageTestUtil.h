#pragma once
// Small helpers for the image tests: make an image from pixel values and read pixels back.
#include <cstdint>
#include <cstring>
#include <vector>

#include "image/Image.h"

namespace imagetest {

inline uint32_t Get(const CImage& image, int32_t x, int32_t y) {
  const uint8_t* p = image.PixelAddress(x, y);
  uint32_t v = 0;
  std::memcpy(&v, p, image.BytesPerPixel());
  return v;
}

inline void Set(CImage& image, int32_t x, int32_t y, uint32_t v) {
  std::memcpy(image.PixelAddress(x, y), &v, image.BytesPerPixel());
}

// An image of the given format whose pixels are the values, row by row.
inline void Fill(CMipImage& image, uint32_t width, uint32_t height, uint32_t formatId,
                 const std::vector<uint32_t>& values, int32_t pitch = 0) {
  image.Create(width, height, CPixelFormat(formatId), pitch, 1);
  std::memset(image.DataStart(), 0xCD, image.DataSize());
  for (uint32_t i = 0; i < values.size() && i < width * height; ++i) {
    Set(image, int32_t(i % width), int32_t(i / width), values[i]);
  }
}

inline std::vector<uint32_t> Pixels(const CImage& image) {
  std::vector<uint32_t> out;
  for (uint32_t y = 0; y < image.Height(); ++y) {
    for (uint32_t x = 0; x < image.Width(); ++x) out.push_back(Get(image, int32_t(x), int32_t(y)));
  }
  return out;
}

}  // namespace imagetest
