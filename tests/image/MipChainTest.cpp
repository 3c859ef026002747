/*
 * Builds mip chains with MakeMipLevel and reads the levels back. Each level halves the one before,
 * and its pixels are per-channel averages of 2 x 2 blocks, rounded down. Pixels go into level 0
 * before the call; afterwards Lock selects the level that Width, Pixels and Get refer to, and
 * UnlockAll releases it before the next one is locked.
 */
#include <gtest/gtest.h>

#include "ImageTestUtil.h"
#include "image/MipChain.h"

namespace {

using imagetest::Get;
using imagetest::Set;

TEST(MakeMipLevel, SixteenBitChainOfSevenLevels) {
  CMipImage image(64, 64, CPixelFormat(PFID_R5G5B5), 0, 7);
  for (int y = 0; y < 64; ++y) {
    // Every 2 x 2 block holds two pixels of each value, so a filter that let bit 15 through would
    // not give 0x7FFF.
    for (int x = 0; x < 64; ++x) Set(image, x, y, (x + y) % 2 ? 0xFFFF : 0x7FFF);
  }
  MakeMipLevel(image);
  EXPECT_FALSE(image.IsLocked());
  const uint32_t sizes[] = {64, 32, 16, 8, 4, 2, 1};
  for (uint32_t level = 1; level < 7; ++level) {
    image.Lock(IMAGE_LOCK_READ, level);
    EXPECT_EQ(image.Width(), sizes[level]);
    // DataStart stays at the start of the buffer while Pixels follows the locked level.
    // LevelOffset takes the size of level 0 in bytes, here 8192.
    EXPECT_EQ(image.Pixels() - image.DataStart(),
              ptrdiff_t(CMipImage::LevelOffset(64 * 64 * 2, level)));
    // 0xFFFF and 0x7FFF both give 0x7FFF: the top bit is outside the masks.
    for (uint32_t y = 0; y < sizes[level]; ++y) {
      for (uint32_t x = 0; x < sizes[level]; ++x) ASSERT_EQ(Get(image, x, y), 0x7FFFu) << level;
    }
    image.UnlockAll();
  }
  // Level 1 starts 4096 pixels after level 0.
  EXPECT_EQ(CMipImage::LevelOffset(64 * 64 * 2, 1), 4096u * 2);
}

TEST(MakeMipLevel, ThirtyTwoBitAveragesAndDropsAlpha) {
  struct Case {
    uint32_t formatId;
    uint32_t pixels[4];
    uint32_t result;
  };
  // Sums are divided by four and truncated: 0x80 + 0x80 + 0 + 0 gives 0x40, and 0xFF + 0xFF + 0x01
  // + 0 = 511 gives 127, or 0x7F.
  const Case cases[] = {
      {PFID_A8R8G8B8, {0xFF808080, 0xFF808080, 0xFF000000, 0xFF000000}, 0x00404040},
      {PFID_A8R8G8B8, {0x00010203, 0x00000000, 0x00000000, 0x00000001}, 0x00000001},
      // A channel in the top byte: four full values overflow a 32-bit sum.
      {152 /* r8g8b8x8 */, {0xFFFFFF00, 0xFFFFFF00, 0xFFFFFF00, 0xFFFFFF00}, 0xFFFFFF00},
      {152, {0xFF000000, 0xFF000000, 0x01000000, 0x00000000}, 0x7F000000},
  };
  for (const Case& c : cases) {
    CMipImage image(2, 2, CPixelFormat(c.formatId), 0, 2);
    Set(image, 0, 0, c.pixels[0]);
    Set(image, 1, 0, c.pixels[1]);
    Set(image, 0, 1, c.pixels[2]);
    Set(image, 1, 1, c.pixels[3]);
    MakeMipLevel(image);
    image.Lock(IMAGE_LOCK_READ, 1);
    EXPECT_EQ(Get(image, 0, 0), c.result) << std::hex << c.pixels[0];
    image.UnlockAll();
  }
}

TEST(MakeMipLevel, OtherDepthsAndSingleLevelsAreLeftAlone) {
  CMipImage wide(4, 4, CPixelFormat(PFID_R8G8B8), 0, 2);
  std::memset(wide.DataStart(), 0x5A, wide.DataSize());
  MakeMipLevel(wide);
  for (size_t i = 0; i < wide.DataSize(); ++i) ASSERT_EQ(wide.DataStart()[i], 0x5A);
  EXPECT_EQ(wide.Flags() & IMAGE_LOCK_MASK, 0u);
  CMipImage single(2, 2, CPixelFormat(PFID_R5G6B5), 0, 1);
  std::memset(single.DataStart(), 0x5A, single.DataSize());
  // With one level there is no smaller one to write.
  MakeMipLevel(single);
  for (size_t i = 0; i < single.DataSize(); ++i) ASSERT_EQ(single.DataStart()[i], 0x5A);
}

}  // namespace
