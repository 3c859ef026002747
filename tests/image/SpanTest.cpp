/*
 * Checks the 16-bit span routines: fills, half-and-half blends, darkening, flipped row copies and
 * cross-fades. Strides and steps are counted in pixels, except in CopyRowsFlipped, which takes a
 * row size in bytes. The fades read shared tables, so BuildFadeTables has to run first, with true
 * for r5g6b5 and false for r5g5b5. The Even and Odd forms each write half of a checkerboard and
 * leave the other half as it was.
 */
#include <gtest/gtest.h>

#include <vector>

#include "image/Span16.h"

namespace {

using Row = std::vector<uint16_t>;

// Spans are tested from every start alignment, since they work on pixel pairs.
TEST(Span16, FillAndBlendWriteExactlyTheirCount) {
  for (uint32_t offset = 0; offset < 2; ++offset) {
    for (uint32_t count : {0u, 1u, 2u, 3u, 7u}) {
      // The furthest write ends at index 1 + 1 + 7 - 1 = 8, so the row keeps untouched pixels on
      // both sides that would show an overrun.
      Row row(12, 0x0000);
      FillSpan16(row.data() + 1 + offset, count, 0xABCD);
      for (uint32_t i = 0; i < row.size(); ++i) {
        const bool inside = i >= 1 + offset && i < 1 + offset + count;
        EXPECT_EQ(row[i], inside ? 0xABCD : 0) << offset << " " << count << " " << i;
      }
      Row blend(12, 0x0000);
      BlendSpan16(blend.data() + 1 + offset, count, 0xFFFF, BlendMask565);
      for (uint32_t i = 0; i < blend.size(); ++i) {
        const bool inside = i >= 1 + offset && i < 1 + offset + count;
        EXPECT_EQ(blend[i], inside ? 0x7BEF : 0) << offset << " " << count << " " << i;
      }
    }
  }
}

TEST(Span16, BlendValues) {
  struct Case {
    uint16_t pixel;
    uint32_t colour, mask;
    uint16_t result;
  };
  // The mask clears the lowest bit of each channel so that the shift cannot push it into the
  // channel below. Red over blue gives 0xF000 >> 1 plus 0x001E >> 1, or 0x780F. White over white
  // loses its low bits and ends at 0xF7DE.
  const Case cases[] = {
      {0x0000, 0xFFFF, BlendMask565, 0x7BEF},  // white over black, r5g6b5
      {0x0000, 0x7FFF, BlendMask555, 0x3DEF},  // white over black, r5g5b5
      {0xFFFF, 0xFFFF, BlendMask565, 0xF7DE},
      {0xF800, 0x001F, BlendMask565, 0x780F},
  };
  for (const Case& c : cases) {
    uint16_t p = c.pixel;
    BlendStore16(&p, c.colour, c.mask);
    EXPECT_EQ(p, c.result);
    Row col(5, c.pixel);
    // Step 2 and count 3 touch pixels 0, 2 and 4.
    BlendColumn16(col.data(), 2, 3, c.colour, c.mask);
    EXPECT_EQ(col, (Row{c.result, c.pixel, c.result, c.pixel, c.result}));
  }
}

TEST(Span16, RectanglesAndColumns) {
  Row block(4 * 5, 0x7FFF);
  // The rectangle starts at x = 1 with stride 5, width 3 and height 2; each pixel is halved to
  // (0x7FFF & 0x7BDE) >> 1 = 0x3DEF.
  DarkenRect16(block.data() + 1, 5, 3, 2, BlendMask555);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 5; ++x) {
      const bool inside = y < 2 && x >= 1 && x <= 3;
      EXPECT_EQ(block[y * 5 + x], inside ? 0x3DEF : 0x7FFF) << x << "," << y;
    }
  }
  Row fill(3 * 4, 0);
  FillRect16(fill.data() + 4, 4, 3, 2, 0x1234);
  EXPECT_EQ(fill, (Row{0, 0, 0, 0, 0x1234, 0x1234, 0x1234, 0, 0x1234, 0x1234, 0x1234, 0}));
  Row column(7, 0);
  FillColumn16(column.data() + 1, 3, 2, 0x5555);
  EXPECT_EQ(column, (Row{0, 0x5555, 0, 0, 0x5555, 0, 0}));
  uint16_t one = 0;
  // Bits above the sixteenth are dropped.
  StorePixel16(&one, 0x1F001);
  EXPECT_EQ(one, 0xF001);
}

TEST(Span16, CopyRowsFlipped) {
  const uint32_t source[3][2] = {{1, 2}, {3, 4}, {5, 6}};
  uint32_t destination[3][2] = {};
  CopyRowsFlipped(source, destination, 8, 3);
  EXPECT_EQ(destination[2][0], 1u);
  EXPECT_EQ(destination[2][1], 2u);
  EXPECT_EQ(destination[1][0], 3u);
  EXPECT_EQ(destination[0][1], 6u);
}

TEST(FadeTables, EntriesFollowTheLevelScaling) {
  BuildFadeTables(true);
  const FadeTables& t = SharedFadeTables();
  EXPECT_EQ(t.layout, 1);
  // Entries hold channel * level / 32, truncated in place and shifted up 16 bits: 31 * 31 / 32
  // gives 30.
  EXPECT_EQ(t.low[31][0x1F], 30u << 16);
  EXPECT_EQ(t.middle[31][0x3F], (31u * 63 & 0x7E0) << 16);
  // The high table is indexed by the pixel's upper byte, so a full red is 0xF8 here and 0x7C in
  // r5g5b5.
  EXPECT_EQ(t.high[16][0xF8], 15u << 27);
  BuildFadeTables(false);
  // The reference taken before the rebuild still reads the current tables, since both layouts
  // share one object.
  EXPECT_EQ(t.layout, 0);
  EXPECT_EQ(t.high[31][0x7C], 30u << 26);
  EXPECT_EQ(t.middle[31][0x1F], (31u * 31 & 0x3E0) << 16);
}

TEST(CrossFade16, LevelsWeighBothSources) {
  BuildFadeTables(true);
  struct Case {
    uint16_t a, b;
    uint32_t level;
    uint16_t result;
  };
  // A is weighted by 31 - level and B by level, both over 32, so the weights add up to 31/32 and
  // white comes out as 30, 61, 30, or 0xF7BE.
  const Case cases[] = {
      {0xFFFF, 0x0000, 0, 0xF7BE},   // A at 31/32, truncated per channel
      {0x0000, 0xFFFF, 31, 0xF7BE},  // B at 31/32
      {0x0000, 0x0000, 12, 0x0000},
      {0xF800, 0x001F, 16, (14 << 11) | 15},  // red 31 * 15 / 32, blue 31 * 16 / 32
  };
  for (const Case& c : cases) {
    // Odd widths leave a single pixel after the pairs, and width 1 has no pair at all.
    for (uint32_t width : {1u, 2u, 3u}) {
      Row a(width, c.a), b(width, c.b), d(width, 0x1111);
      CrossFade16(d.data(), 0, a.data(), 0, b.data(), 0, width, 1, c.level);
      EXPECT_EQ(d, Row(width, c.result)) << c.level << " width " << width;
    }
  }
}

TEST(CrossFade16, CheckerboardHalvesInterleave) {
  BuildFadeTables(true);
  Row a(9, 0xFFFF), b(9, 0), even(9, 0x1234), odd(9, 0x1234);
  CrossFade16Even(even.data(), 3, a.data(), 3, b.data(), 3, 3, 3, 0);
  CrossFade16Odd(odd.data(), 3, a.data(), 3, b.data(), 3, 3, 3, 0);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 3; ++x) {
      const bool isEven = (x + y) % 2 == 0;  // (0,0) (2,0) (1,1) (0,2) (2,2)
      EXPECT_EQ(even[y * 3 + x], isEven ? 0xF7BE : 0x1234) << x << "," << y;
      EXPECT_EQ(odd[y * 3 + x], isEven ? 0x1234 : 0xF7BE) << x << "," << y;
    }
  }
}

TEST(FadeToColor16, FullAndHalfForms) {
  BuildFadeTables(false);
  Row source(4, 0x7FFF), full(4, 0), even(4, 0x2222), odd(4, 0x2222);
  // Level 0: the source at 31/32; level 31: the colour at 31/32.
  FadeToColor16(full.data(), 2, source.data(), 2, 0x0000, 2, 2, 0);
  EXPECT_EQ(full, Row(4, (30 << 10) | (30 << 5) | 30));
  FadeToColor16(full.data(), 2, source.data(), 2, 0x7C00, 2, 2, 31);
  EXPECT_EQ(full, Row(4, 30 << 10));
  // In a 2 x 2 block the even half is (0,0) and (1,1), and the odd half is the other diagonal.
  FadeToColor16Even(even.data(), 2, source.data(), 2, 0x7C00, 2, 2, 31);
  FadeToColor16Odd(odd.data(), 2, source.data(), 2, 0x7C00, 2, 2, 31);
  EXPECT_EQ(even, (Row{30 << 10, 0x2222, 0x2222, 30 << 10}));
  EXPECT_EQ(odd, (Row{0x2222, 30 << 10, 30 << 10, 0x2222}));
}

}  // namespace
