#pragma once
// Helpers of the packed depth tests: plans of a few blocks, decoding a file with its payload in a
// buffer of its exact size, and an independent reference decoder in double precision.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "render/Zbf3.h"
#include "zbf3/Zbf3Tool.h"

namespace zbf3test {

struct Decoded {
  int32_t result = -1;
  std::vector<float> pixels;
};

// The payload is copied into a buffer of its own size, so that a read past it is caught.
inline Decoded Decode(const std::vector<uint8_t>& file) {
  CZbf3Header header;
  header.Read(file.data());
  std::vector<uint8_t> payload(file.begin() + CZbf3Header::kSize, file.end());
  std::unique_ptr<float[]> out;
  Decoded d;
  d.result = UnpackZBuffer(payload.data(), payload.size(), out, &header);
  if (d.result == ZBF3_OK) {
    EXPECT_NE(out, nullptr);
    d.pixels.assign(out.get(), out.get() + size_t(header.view.width) * header.view.height);
  } else {
    EXPECT_EQ(out, nullptr);
  }
  return d;
}

inline zbf3tool::Zbf3Plan BlankPlan(uint32_t width, uint32_t height) {
  zbf3tool::Zbf3Plan plan;
  plan.header.view.width = width;
  plan.header.view.height = height;
  plan.grid.assign((width / 4 + 1) * (height / 4 + 1), 0);
  plan.corrections.assign(size_t(width) * height, {});
  return plan;
}

inline std::vector<uint8_t> Write(const zbf3tool::Zbf3Plan& plan) {
  std::vector<uint8_t> file;
  std::string error;
  EXPECT_TRUE(zbf3tool::WriteZbf3(plan, file, error)) << error;
  return file;
}

// Reciprocal depth of a whole sample, the planes' reciprocals rounded to floats first.
inline float ReferenceDepth(int64_t sample, float nearPlane, float farPlane) {
  const float invNear = 1.0f / nearPlane, invFar = 1.0f / farPlane;
  const long double r = (long double)invFar + ((long double)invNear - (long double)invFar) *
                                                  (long double)sample / 65536.0L;
  return float(r);
}

// Sample of every pixel straight from the bilinear formula at the pixel's centre, cut to an
// integer, plus its correction.
inline std::vector<int64_t> ReferenceSamples(const zbf3tool::Zbf3Plan& plan) {
  const uint32_t width = plan.header.view.width, height = plan.header.view.height;
  const size_t pitch = width / 4 + 1;
  std::vector<int64_t> out(size_t(width) * height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const size_t g = (y / 4) * pitch + x / 4;
      const double tl = plan.grid[g], tr = plan.grid[g + 1], bl = plan.grid[g + pitch],
                   br = plan.grid[g + pitch + 1];
      const double fx = (x % 4 + 0.5) / 4.0, fy = (y % 4 + 0.5) / 4.0;
      const double v = tl + (tr - tl) * fx + (bl - tl) * fy + (tl + br - tr - bl) * fx * fy;
      int64_t s = int64_t(std::trunc(v)) & 0xFFFF;
      const size_t at = size_t(y) * width + x;
      if (!plan.corrections.empty()) {
        const zbf3tool::Correction& c = plan.corrections[at];
        const int64_t k = plan.header.bias;
        if (c.kind == zbf3tool::Fix::kByte) s += c.value > 0 ? c.value + k : c.value - k;
        if (c.kind == zbf3tool::Fix::kWord) s += 2 * int64_t(c.value);
      }
      out[at] = s;
    }
  }
  return out;
}

inline std::vector<float> ReferenceDecode(const zbf3tool::Zbf3Plan& plan) {
  std::vector<float> out;
  for (int64_t s : ReferenceSamples(plan))
    out.push_back(ReferenceDepth(s, plan.header.nearPlane, plan.header.farPlane));
  return out;
}

}  // namespace zbf3test
