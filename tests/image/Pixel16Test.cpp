/*
 * Draws points and lines into small 16-bit images and compares every pixel. The global
 * ScreenPixelFormat selects both the blend mask and the packing of colours, so each test sets it
 * before drawing. Lines take their two end coordinates, both inclusive, and then the fixed
 * coordinate.
 */
#include <gtest/gtest.h>

#include "ImageTestUtil.h"
#include "image/Pixel16.h"

namespace {

using imagetest::Fill;
using imagetest::Pixels;
using V = std::vector<uint32_t>;

class Pixel16Test : public ::testing::Test {
 protected:
  // The format is global, so it is reset to keep one test's layout out of the next.
  void TearDown() override { ScreenPixelFormat = CPixelFormat(); }
};

TEST_F(Pixel16Test, BlendingWhiteOverBlackPerScreenLayout) {
  struct Case {
    uint32_t screen;
    uint32_t mask;
    uint32_t blended;
  };
  const Case cases[] = {{PFID_R5G5B5, 0x7BDE, 0x3DEF}, {PFID_R5G6B5, 0xF7DE, 0x7BEF}};
  for (const Case& c : cases) {
    ScreenPixelFormat = CPixelFormat(c.screen);
    EXPECT_EQ(ScreenBlendMask(), c.mask);
    CMipImage image;
    Fill(image, 4, 3, c.screen, V(12, 0));
    // Blending halves both sides: (0xFFFF & 0xF7DE) >> 1 is 0x7BEF. The three shapes do not
    // overlap, so no pixel is blended twice.
    BlendPlotPixel16(image, 0xFFFFFFFF, 0, 0);
    BlendHLine16(image, 0xFFFFFFFF, 1, 3, 1);
    BlendVLine16(image, 0xFFFFFFFF, 1, 2, 0);
    const uint32_t b = c.blended;
    EXPECT_EQ(Pixels(image), (V{b, 0, 0, 0, b, b, b, b, b, 0, 0, 0})) << c.screen;
  }
}

TEST_F(Pixel16Test, OpaquePrimitivesPackToTheScreen) {
  ScreenPixelFormat = CPixelFormat(PFID_R5G6B5);
  CMipImage image;
  Fill(image, 4, 3, PFID_R5G6B5, V(12, 0));
  PlotPixel16(image, 0x00FF0000, 3, 0);
  HLine16(image, 0x0000FF00, 0, 1, 2);
  VLine16(image, 0x000000FF, 0, 1, 2);
  EXPECT_EQ(Pixels(image), (V{0, 0, 0x001F, 0xF800, 0, 0, 0x001F, 0, 0x07E0, 0x07E0, 0, 0}));
  // Every other screen format blends with the r5g6b5 mask.
  ScreenPixelFormat = CPixelFormat(PFID_X8R8G8B8);
  EXPECT_EQ(ScreenBlendMask(), 0xF7DEu);
}

}  // namespace
