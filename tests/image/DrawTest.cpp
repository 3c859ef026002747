/*
 * Paints into small images with the drawing routines and compares the result with pixels worked
 * out by hand, over several pixel depths. Each test prepares its image first, draws, then reads it
 * back either as the whole list of pixel values or as the set of coordinates that changed. The
 * coordinate form ignores the stored colour, so one expected shape serves several formats.
 * Rectangles are inclusive on their four sides, and much of what is checked is that nothing
 * outside the image or the clip rectangle is written.
 */
#include <gtest/gtest.h>

#include <bit>
#include <set>
#include <utility>

#include "ImageTestUtil.h"
#include "image/BuiltinFont.h"
#include "image/Draw.h"

namespace {

using imagetest::Fill;
using imagetest::Get;
using imagetest::Pixels;
using V = std::vector<uint32_t>;
using Points = std::set<std::pair<int, int>>;

// Gathers the coordinates whose value differs from the background, so the image must be filled
// with that value before drawing. A pixel drawn in the background colour itself would not be seen.
Points SetPixels(const CImage& image, uint32_t background = 0) {
  Points points;
  for (uint32_t y = 0; y < image.Height(); ++y) {
    for (uint32_t x = 0; x < image.Width(); ++x) {
      if (Get(image, x, y) != background) points.insert({int(x), int(y)});
    }
  }
  return points;
}

TEST(FillRect, FillsInclusiveBoundsInEveryDepth) {
  // The list runs from one to four bytes per pixel, because the pixel write differs with the
  // width.
  const uint32_t formats[] = {PFID_PALETTE8,  PFID_R3G3B2, PFID_R5G6B5,
                              PFID_PALETTE16, PFID_R8G8B8, PFID_A8R8G8B8};
  for (uint32_t id : formats) {
    CMipImage image;
    Fill(image, 5, 4, id, V(20, 0));
    FillRect(image, CRect(1, 1, 3, 2), 0x00FFFFFF);
    // Paletted images take the colour word as the index, cut to the pixel's width.
    const uint32_t bits = CPixelFormat(id).bitsPerPixel;
    // The 32-bit case is split off because shifting a 32-bit one by 32 is undefined. For 8 bits
    // the mask is (1 << 8) - 1 = 0xFF, which cuts the white colour word to index 0xFF.
    const uint32_t packed =
        PackColor(CPixelFormat(id), 0x00FFFFFF) & (bits == 32 ? ~0u : (1u << bits) - 1);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 5; ++x) {
        // Right and bottom belong to the rectangle: (1, 1, 3, 2) covers columns 1 to 3 of rows 1
        // and 2, six of the twenty pixels.
        const bool inside = x >= 1 && x <= 3 && y >= 1 && y <= 2;
        EXPECT_EQ(Get(image, x, y), inside ? packed : 0u) << id << " " << x << "," << y;
      }
    }
    EXPECT_FALSE(image.IsLocked());
  }
}

TEST(FillRect, EmptyAndOutsideRectanglesWriteNothing) {
  CMipImage image;
  Fill(image, 8, 10, PFID_R5G6B5, V(80, 0));
  // The right edge 5 > 4 makes this one empty, while the next starts at column 20 of an image 8
  // wide.
  FillRect(image, CRect(5, 5, 4, 9), 0x00FFFFFF);
  FillRect(image, CRect(20, 0, 30, 5), 0x00FFFFFF);
  EXPECT_EQ(Pixels(image), V(80, 0));
}

// A rectangle reaching outside the image used to write past its rows; now it is clipped, and a
// rectangle inside gives the same result as before.
TEST(FillRect, RectanglesReachingOutsideAreClipped) {
  CMipImage image;
  Fill(image, 4, 3, PFID_X8R8G8B8, V(12, 0));
  // Clipping leaves columns 0 to 3 of row 2, so just the last four values change.
  FillRect(image, CRect(-5, 2, 100, 100), 0x00123456);
  EXPECT_EQ(Pixels(image), (V{0, 0, 0, 0, 0, 0, 0, 0, 0x123456, 0x123456, 0x123456, 0x123456}));
}

TEST(ClearImage, ZeroFillsWholeBufferOrOnlyTheVisibleWidth) {
  CMipImage packed;
  Fill(packed, 4, 2, PFID_R5G6B5, V(8, 0x1234));
  ClearImage(packed, 0);
  EXPECT_EQ(Pixels(packed), V(8, 0));
  // Pitch 6: the two pixels past the width of each row keep their value.
  CMipImage padded;
  padded.Create(4, 2, CPixelFormat(PFID_R5G6B5), 6, 1);
  // Raw access is needed to see the padding, which lies outside the visible width. With two rows
  // of 6, indexes 4 and 5 are the padding of the first row and index 6 is the first pixel of the
  // second.
  uint16_t* raw = reinterpret_cast<uint16_t*>(padded.DataStart());
  for (int i = 0; i < 12; ++i) raw[i] = 0x1234;
  ClearImage(padded, 0);
  EXPECT_EQ(raw[0], 0);
  EXPECT_EQ(raw[3], 0);
  EXPECT_EQ(raw[4], 0x1234);
  EXPECT_EQ(raw[5], 0x1234);
  EXPECT_EQ(raw[6], 0);
  ClearImage(packed, 0xFFFFFFFF);
  EXPECT_EQ(Pixels(packed), V(8, 0xFFFF));
}

TEST(PutPixel, InsideTheClipOnly) {
  CMipImage image;
  Fill(image, 4, 4, PFID_R8G8B8, V(16, 0));
  PutPixel(image, CPoint{1, 1}, CRect(1, 1, 2, 2), 0x00ABCDEF);
  // This point is inside the image but outside the clip, so it must stay unset.
  PutPixel(image, CPoint{3, 3}, CRect(1, 1, 2, 2), 0x00ABCDEF);
  // Column 4 is one past the last and column -1 one before the first; column 3 below is the last
  // valid one.
  PutPixelClipped(image, CPoint{4, 0}, 0x00FFFFFF);
  PutPixelClipped(image, CPoint{-1, 0}, 0x00FFFFFF);
  PutPixelClipped(image, CPoint{3, 0}, 0x00010203);
  EXPECT_EQ(SetPixels(image), (Points{{1, 1}, {3, 0}}));
  EXPECT_EQ(Get(image, 1, 1), 0xABCDEFu);
}

TEST(DrawText, GlyphsLandInColumnsThreeToTenOfEachCell) {
  CMipImage image;
  Fill(image, 24, 16, PFID_R5G6B5, V(24 * 16, 0));
  DrawTextClipped(image, CPoint{0, 0}, "AB", 0x00FFFFFF);
  for (const auto& [x, y] : SetPixels(image)) {
    const int cell = x / 10;
    ASSERT_LT(cell, 2);
    // In the first cell column 3 shows bit 7 and column 9 shows bit 1. Bit 0 falls in column 10,
    // which x / 10 counts to the next cell, so these checks hold only for glyphs that leave bit 0
    // empty. Keep that in mind when choosing other letters.
    const int k = 10 * cell + 10 - x;  // bit of the glyph row
    ASSERT_GE(x % 10, 3) << x;
    EXPECT_TRUE((BuiltinFont[cell == 0 ? 0x41 : 0x42][y] >> k) & 1) << x << "," << y;
  }
  // And every set bit of both glyphs was drawn.
  size_t bits = 0;
  for (unsigned char c : {'A', 'B'}) {
    // std::popcount accepts unsigned types only, hence the cast.
    for (int j = 0; j < 16; ++j) bits += std::popcount(unsigned(BuiltinFont[c][j]));
  }
  // The loop above proved that each drawn pixel is a glyph bit; equal counts then rule out a
  // missing one.
  EXPECT_EQ(SetPixels(image).size(), bits);
}

TEST(DrawText, HighCodesClipAndDepths) {
  for (uint32_t id : {PFID_PALETTE8, PFID_R8G8B8, PFID_X8R8G8B8}) {
    CMipImage image;
    Fill(image, 12, 16, id, V(12 * 16, 0));
    DrawText(image, CPoint{0, 0}, "\x82", CRect(0, 0, 11, 15), 0x00FFFFFF);
    EXPECT_FALSE(SetPixels(image).empty()) << id;  // é has a glyph
    // A clip rectangle that covers nothing of the text draws nothing.
    Fill(image, 12, 16, id, V(12 * 16, 0));
    // Columns 0 to 2 lie left of the first glyph column, 3, so the clip removes both characters.
    DrawText(image, CPoint{0, 0}, "\x82\x80", CRect(0, 0, 2, 15), 0x00FFFFFF);
    EXPECT_TRUE(SetPixels(image).empty()) << id;
  }
  // Blank codes.
  for (unsigned char c : {0, 32, 255}) {
    for (int j = 0; j < 16; ++j) EXPECT_EQ(BuiltinFont[c][j], 0) << int(c);
  }
}

TEST(ClipLine, Cases) {
  struct Case {
    const char* what;
    int x0, y0, x1, y1;
    int visible;
    int cx0, cy0, cx1, cy1;
  };
  const CRect r(0, 0, 7, 7);
  // The last case has one end above the rectangle and the other to its right, so no single side
  // rejects it. On the line y = x - 9, row 0 is reached at x = 9, already past the right edge 7.
  const Case cases[] = {
      {"inside", 1, 2, 3, 4, 1, 1, 2, 3, 4},
      {"through both sides", -10, 5, 10, 5, 1, 0, 5, 7, 5},
      {"wholly left", -10, 0, -1, 7, 0, -10, 0, -1, 7},
      {"end 1 below", 2, 2, 2, 20, 1, 2, 2, 2, 7},
      {"end 0 above", 3, -4, 3, 3, 1, 3, 0, 3, 3},
      {"diagonal through a corner region", -4, -4, 12, 12, 1, 0, 0, 7, 7},
      {"misses the corner", 6, -3, 12, 3, 0, 6, -3, 12, 3},
  };
  for (const Case& c : cases) {
    // ClipLine changes the end points in place, so it gets copies of the constant case.
    int x0 = c.x0, y0 = c.y0, x1 = c.x1, y1 = c.y1;
    EXPECT_EQ(ClipLine(r, x0, y0, x1, y1), c.visible) << c.what;
    // For a rejected line only the return value is checked; its row just repeats the input
    // coordinates.
    if (c.visible) {
      EXPECT_EQ(x0, c.cx0) << c.what;
      EXPECT_EQ(y0, c.cy0) << c.what;
      EXPECT_EQ(x1, c.cx1) << c.what;
      EXPECT_EQ(y1, c.cy1) << c.what;
    }
  }
}

TEST(DrawLine, MidpointPixelsInBothDirections) {
  // At x = 1 and x = 3 the exact y is 0.5 and 1.5, and these ties go to 1 and 2. Drawing from the
  // other end must give the same set, so the choice may not depend on which end comes first.
  const Points expected = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}};
  for (uint32_t id : {PFID_PALETTE8, PFID_R5G6B5, PFID_R8G8B8, PFID_A8R8G8B8}) {
    CMipImage image;
    Fill(image, 6, 4, id, V(24, 0));
    DrawLine(image, CPoint{0, 0}, CPoint{4, 2}, CRect(0, 0, 5, 3), 0x00FFFFFF);
    EXPECT_EQ(SetPixels(image), expected) << id;
    // Cleared again, or pixels left by the first line would hide gaps in the second.
    Fill(image, 6, 4, id, V(24, 0));
    DrawLine(image, CPoint{4, 2}, CPoint{0, 0}, CRect(0, 0, 5, 3), 0x00FFFFFF);
    EXPECT_EQ(SetPixels(image), expected) << id;
  }
  // Steep line, ties take the diagonal step.
  CMipImage image;
  Fill(image, 4, 6, PFID_R5G6B5, V(24, 0));
  DrawLine(image, CPoint{0, 0}, CPoint{2, 4}, CRect(0, 0, 3, 5), 0x00FFFFFF);
  // Here y advances each step: at y = 1 and y = 3 the exact x is 0.5 and 1.5, giving 1 and 2.
  EXPECT_EQ(SetPixels(image), (Points{{0, 0}, {1, 1}, {1, 2}, {2, 3}, {2, 4}}));
}

TEST(DrawLine, ClippedAndInvisibleLines) {
  CMipImage image;
  Fill(image, 8, 8, PFID_R5G6B5, V(64, 0));
  DrawLine(image, CPoint{-10, 5}, CPoint{10, 5}, CRect(0, 0, 7, 7), 0x00FFFFFF);
  Points row;
  for (int x = 0; x < 8; ++x) row.insert({x, 5});
  EXPECT_EQ(SetPixels(image), row);
  Fill(image, 8, 8, PFID_R5G6B5, V(64, 0));
  // Both ends are left of column 0, so the line is dropped whole.
  DrawLine(image, CPoint{-10, 0}, CPoint{-3, 7}, CRect(0, 0, 7, 7), 0x00FFFFFF);
  EXPECT_TRUE(SetPixels(image).empty());
}

TEST(DrawCheckerboard, CellsAndColours) {
  CMipImage image;
  Fill(image, 32, 32, PFID_A8R8G8B8, {});
  DrawCheckerboard(image, 32);
  EXPECT_EQ(Pixels(image), V(32 * 32, 0x00FFFFFF));  // one white cell, alpha not packed
  // Twice the cell size gives two by two cells, white where the cell's column and row numbers add
  // up to an even number.
  Fill(image, 64, 64, PFID_A8R8G8B8, {});
  DrawCheckerboard(image, 32);
  EXPECT_EQ(Get(image, 0, 0), 0x00FFFFFFu);
  EXPECT_EQ(Get(image, 40, 10), 0u);
  EXPECT_EQ(Get(image, 10, 40), 0u);
  EXPECT_EQ(Get(image, 63, 63), 0x00FFFFFFu);
  // The value 7 is neither black nor white in this format, so a drawn cell of either colour would
  // show.
  Fill(image, 4, 4, PFID_R5G6B5, V(16, 7));
  DrawCheckerboard(image, 0);  // no cells: nothing drawn
  EXPECT_EQ(Pixels(image), V(16, 7));
}

}  // namespace
