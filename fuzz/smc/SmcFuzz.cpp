// Shade maps from arbitrary files: unpacked or refused, never read past; every look-up, inside
// the map or not, NaN or not, stays inside the bits and agrees with them.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "render/ShadeMap.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CShadeMap map;
  if (!map.Load(data, size)) {
    Check(size < CShadeMap::kFileHeaderSize && !map.HasData() && map.Unpack() == nullptr);
    return 0;
  }
  const std::unique_ptr<uint8_t[]> bits = map.Unpack();
  if (!bits) return 0;
  const int64_t width = map.Width(), height = map.Height();
  Check(width >= 0 && height >= 0 && width * height % 8 == 0);
  const size_t bytes = size_t(width * height / 8);
  const std::unique_ptr<uint8_t[]> again = map.Unpack();
  Check(again && (bytes == 0 || std::memcmp(bits.get(), again.get(), bytes) == 0));

  // Look-ups: the map's corners and centre, points taken from the data, and points outside.
  auto cell = [&](int64_t u, int64_t v) {
    const int64_t k = v * width + u;
    return (bits[size_t(k / 8)] >> (k % 8) & 1) == 0;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float probes[] = {0.0f,
                          0.5f,
                          float(width) - 0.5f,
                          float(height) - 0.5f,
                          float(width),
                          float(height),
                          -0.25f,
                          nan,
                          inf,
                          -inf,
                          1e20f};
  for (float u : probes) {
    for (float v : probes) {
      const bool shaded = map.ShadedCell(bits.get(), u, v);
      const bool inside = u >= 0.0f && v >= 0.0f && u < float(width) && v < float(height);
      Check(!shaded || inside);
      if (inside && int64_t(u) < width && int64_t(v) < height)
        Check(shaded == cell(int64_t(u), int64_t(v)));
    }
  }
  for (size_t i = 0; i + 8 <= size; i += 8) {
    float x, y;
    std::memcpy(&x, data + i, 4);
    std::memcpy(&y, data + i + 4, 4);
    map.ShadedCell(bits.get(), x, y);
    map.Shaded(bits.get(), x, y, 1.0f, 1.0f);
    map.Shaded(bits.get(), x, y, inf, inf);
    map.Shaded(bits.get(), 0.0f, 0.0f, x, y);
  }
  return 0;
}
