/*
 * Checks how four float channels are packed into one 32-bit ARGB word: which byte out-of-range,
 * NaN and in-between values become, and that unpacking a word and packing it again gives the same
 * word.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "geometry3d/Color.h"

namespace {

TEST(ColorPacking, ChannelsAreScaledTruncatedAndKeptWithin0To255) {
  // 0.5 x 255 = 127.5 truncates to 127; 1.2 x 255 = 306 is held at 255.
  EXPECT_EQ(CColor(1.0f, 0.5f, 0.0f, 1.2f).ToARGB(), 0xFFFF7F00u);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float value;
    uint32_t byte;
  } cases[] = {
      {-0.1f, 0},                                                 // dark, not full intensity
      {-1000.0f, 0},  {nan, 0},    {0.0f, 0},    {0.003921f, 0},  // just below one step
      {0.003922f, 1}, {1.0f, 255}, {1e30f, 255}, {std::numeric_limits<float>::infinity(), 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // The other three channels are zero, so a value spilling into a neighbouring byte would show.
    EXPECT_EQ(CColor(c.value, 0, 0, 0).ToARGB(), c.byte << 16);
    EXPECT_EQ(CColor(0, c.value, 0, 0).ToARGB(), c.byte << 8);
    EXPECT_EQ(CColor(0, 0, c.value, 0).ToARGB(), c.byte);
    EXPECT_EQ(CColor(0, 0, 0, c.value).ToARGB(), c.byte << 24);
  }
}

TEST(ColorPacking, UnpackingThenPackingGivesBackEveryByte) {
  const CColor c = CColor::FromARGB(0x80FF4000);
  EXPECT_EQ(c, CColor(255 * 0.003921569f, 64 * 0.003921569f, 0.0f, 128 * 0.003921569f));
  for (uint32_t byte = 0; byte < 256; ++byte) {
    // Each channel runs through all 256 values, at differing paces; byte 1 gives 0x01FE015B.
    const uint32_t word = byte << 24 | (255 - byte) << 16 | byte << 8 | (byte ^ 0x5A);
    EXPECT_EQ(CColor::FromARGB(word).ToARGB(), word) << byte;
  }
}

}  // namespace
