// Text drawn and measured through device contexts with the built-in bitmap font.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "TextTestSupport.h"
#include "platform/fonts/BitmapGlyphs.h"

namespace {

using namespace texttest;

// Checks text metrics, glyph drawing, alignment, clipping, object lifetime and DrawText layout by
// drawing on small in-memory surfaces and reading the pixels back. Most tests take a context from
// a surface, set its colours or selected objects, draw, and compare the rectangle of changed
// pixels with one worked out by hand from the fixed-width cells. Information contexts serve where
// measuring alone is enough. A context taken from a surface goes back through that surface's
// ReleaseDC, while one from CreateIC ends with DeleteDC.
class DeviceContextTest : public TextFixture {
 protected:
  // A failed GetDC is recorded but does not stop the test, because a fatal assertion cannot be
  // used in a function that returns a value. The caller must hand the context back with ReleaseDC
  // on the same surface.
  DeviceContext* Dc(const SurfacePtr& s) {
    DeviceContext* dc = nullptr;
    EXPECT_EQ(s->GetDC(dc), DD_OK);
    return dc;
  }
};

// ---------------------------------------------------------------------------------------------
// Metrics of the built-in font follow from the height.

struct MetricsCase {
  int32_t height;
  bool bold;
  int32_t cellHeight, ascent, advance;
};

TEST_F(DeviceContextTest, BuiltinMetricsFollowTheHeight) {
  // The expected ascent is three quarters of the height, rounded to nearest, and the advance is
  // half the height, rounded up, plus one for bold. Height 7 gives 5.25, so 5, and 3.5, so 4; bold
  // 24 gives 18 and 12 + 1 = 13. The sign of the height makes no difference, and zero means 16.
  const MetricsCase cases[] = {
      {16, false, 16, 12, 8}, {-16, false, 16, 12, 8}, {0, false, 16, 12, 8},
      {10, false, 10, 8, 5},  {7, false, 7, 5, 4},     {1, false, 1, 1, 1},
      {24, true, 24, 18, 13}, {33, false, 33, 25, 17},
  };
  DeviceContext* dc = CreateIC("display");
  ASSERT_NE(dc, nullptr);
  for (const MetricsCase& c : cases) {
    SCOPED_TRACE(c.height);
    Font* font = Bitmap(c.height, c.bold);
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(font->IsBuiltin());
    SelectObject(dc, font);
    TextMetrics m;
    ASSERT_TRUE(GetTextMetrics(dc, m));
    EXPECT_EQ(m.height, c.cellHeight);
    EXPECT_EQ(m.ascent, c.ascent);
    EXPECT_EQ(m.descent, c.cellHeight - c.ascent);
    Size size;
    ASSERT_TRUE(GetTextExtentPoint32(dc, u"Abc \u00E9", size));
    // The string has five characters, the accented one included, and each takes the same advance.
    EXPECT_EQ(size, (Size{5 * c.advance, c.cellHeight}));
    AbcWidths abc[3];
    ASSERT_TRUE(GetCharABCWidths(dc, U'a', U'c', abc));
    // With no space before or after a glyph, the middle width b is the whole advance.
    for (const AbcWidths& w : abc) {
      EXPECT_EQ(w.a, 0);
      EXPECT_EQ(w.b, uint32_t(c.advance));
      EXPECT_EQ(w.c, 0);
    }
    // Put the stock font back first: a font deleted while still selected lives on until the
    // context lets go of it.
    SelectObject(dc, StockFont());
    EXPECT_TRUE(DeleteObject(font));
  }
  EXPECT_TRUE(DeleteDC(dc));
}

TEST_F(DeviceContextTest, HeightsBeyondTheLimitAreRefused) {
  LogFont d;
  d.height = -5000;
  EXPECT_EQ(CreateFontIndirect(d), nullptr);
  d.height = 4096;
  Font* font = CreateFontIndirect(d);
  EXPECT_NE(font, nullptr);
  DeleteObject(font);
}

// ---------------------------------------------------------------------------------------------
// Drawing.

struct FormatCase {
  // The colours are the raw 16-bit values expected on the surface. Red's five bits start at bit 11
  // in r5g6b5 (0xF800) and at bit 10 in r5g5b5 (0x7C00), where white leaves the top bit clear.
  const char* name;
  DDPixelFormat format;
  uint16_t red, blue, white;
};

TEST_F(DeviceContextTest, TextOutDrawsTheGlyphsInBothFormats) {
  const FormatCase cases[] = {{"r5g6b5", R5G6B5(), 0xF800, 0x001F, 0xFFFF},
                              {"r5g5b5", R5G5B5(), 0x7C00, 0x001F, 0x7FFF}};
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    SurfacePtr s = Surface(64, 40, c.format);
    // White is neither the text nor the background colour, so any pixel the call touches shows.
    s->FillRect(Rect{0, 0, 64, 40}, c.white);
    DeviceContext* dc = Dc(s);
    SetTextColor(dc, kRed);
    SetBkColor(dc, kBlue);
    ASSERT_TRUE(TextOut(dc, 10, 20, u"H\u00C9"));
    ASSERT_EQ(s->ReleaseDC(dc), DD_OK);
    // Opaque: the two cells are text or background; everything else is untouched.
    const char32_t chars[2] = {U'H', U'\u00C9'};
    for (int i = 0; i < 2; ++i) {
      std::array<uint8_t, 16> rows = ConsoleGlyphRows(chars[i]);
      for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 8; ++x) {
          // The highest bit of a row is its leftmost pixel: x = 0 tests 0x80, x = 7 tests 0x01.
          bool ink = rows[y] & (0x80 >> x);
          ASSERT_EQ(s->PixelAt(10 + 8 * i + x, 20 + y), ink ? c.red : c.blue) << x << "," << y;
        }
    }
    EXPECT_EQ(Changed(*s, c.white), (Rect{10, 20, 26, 36}));
  }
}

TEST_F(DeviceContextTest, TransparentTextLeavesTheBackground) {
  SurfacePtr s = Surface(32, 32);
  DeviceContext* dc = Dc(s);
  SetTextColor(dc, kWhite);
  SetBkMode(dc, TRANSPARENT);
  ASSERT_TRUE(TextOut(dc, 0, 0, u"I"));
  int ink = 0, other = 0;
  for (uint32_t y = 0; y < 32; ++y)
    for (uint32_t x = 0; x < 32; ++x) {
      uint32_t p = s->PixelAt(x, y);
      ink += p == 0xFFFF;
      other += p != 0xFFFF && p != 0;
    }
  // A loose lower bound, so that the test does not depend on the exact shape of the glyph.
  EXPECT_GT(ink, 10);
  EXPECT_EQ(other, 0);
  s->ReleaseDC(dc);
}

// The point (50, 20) stays fixed while the 16 x 16 cell of "AB" moves around it. Right alignment
// starts at 50 - 16 = 34, centre at 50 - 8 = 42; baseline puts the top at 20 - 12 = 8, using the
// ascent, and bottom at 20 - 16 = 4.
TEST_F(DeviceContextTest, AlignmentMovesTheCell) {
  struct Case {
    uint32_t align;
    Rect cell;
  } cases[] = {
      {TA_LEFT | TA_TOP, {50, 20, 66, 36}},   {TA_RIGHT | TA_TOP, {34, 20, 50, 36}},
      {TA_CENTER | TA_TOP, {42, 20, 58, 36}}, {TA_LEFT | TA_BASELINE, {50, 8, 66, 24}},
      {TA_LEFT | TA_BOTTOM, {50, 4, 66, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.align);
    SurfacePtr s = Surface(100, 50);
    DeviceContext* dc = Dc(s);
    // Text and background share one colour, so the whole cell counts as changed, not just the ink.
    SetBkColor(dc, kWhite);
    SetTextColor(dc, kWhite);
    SetTextAlign(dc, c.align);
    ASSERT_TRUE(TextOut(dc, 50, 20, u"AB"));
    s->ReleaseDC(dc);
    EXPECT_EQ(Changed(*s, 0), c.cell);
  }
}

TEST_F(DeviceContextTest, ClippedTextStaysInItsRectangle) {
  SurfacePtr s = Surface(64, 32);
  DeviceContext* dc = Dc(s);
  SetBkColor(dc, kWhite);
  Rect clip{4, 2, 13, 9};
  ASSERT_TRUE(ExtTextOut(dc, 0, 0, ETO_CLIPPED, &clip, u"WWWW"));
  // Checked before the unclipped calls below, the second of which reaches pixels outside the clip.
  EXPECT_EQ(Changed(*s, 0), clip);
  // Text wholly off the surface draws nothing and is no failure.
  EXPECT_TRUE(TextOut(dc, -500, -500, u"WWWW"));
  EXPECT_TRUE(TextOut(dc, 60, 30, u"WWWW"));
  s->ReleaseDC(dc);
}

TEST_F(DeviceContextTest, ClipRegionLimitsDrawing) {
  SurfacePtr s = Surface(64, 32);
  DeviceContext* dc = Dc(s);
  SetBkColor(dc, kWhite);
  Region* region = CreateRectRgn(20, 0, 30, 32);
  // Selecting a region returns the region passed in, whereas selecting a font returns the one
  // selected before.
  EXPECT_EQ(SelectObject(dc, region), region);
  EXPECT_TRUE(DeleteObject(region));  // the context keeps its own copy
  ASSERT_TRUE(TextOut(dc, 0, 0, u"WWWWWWWW"));
  // The text covers 64 x 16 pixels, the region columns 20 to 30 at full height; only their overlap
  // is drawn.
  EXPECT_EQ(Changed(*s, 0), (Rect{20, 0, 30, 16}));
  s->ReleaseDC(dc);
}

// The run "ab cd" keeps its order, inner space included, while the trailing "!?" moves to its left
// and is reversed. Drawing the already reordered string left to right must give the same bytes.
TEST_F(DeviceContextTest, RightToLeftReadingReversesAllButLeftToRightRuns) {
  SurfacePtr rtl = Surface(64, 16), ltr = Surface(64, 16);
  DeviceContext* a = Dc(rtl);
  SetTextAlign(a, TA_RTLREADING);
  ASSERT_TRUE(TextOut(a, 0, 0, u"ab cd!?"));
  rtl->ReleaseDC(a);
  DeviceContext* b = Dc(ltr);
  ASSERT_TRUE(TextOut(b, 0, 0, u"?!ab cd"));
  ltr->ReleaseDC(b);
  EXPECT_EQ(rtl->Bytes(), ltr->Bytes());
}

TEST_F(DeviceContextTest, SurfaceOfAnotherDepthAndInformationContextsDoNotDraw) {
  SurfacePtr s = Surface(16, 16, RgbFormat(32, 0xFF0000, 0xFF00, 0xFF));
  DeviceContext* dc = Dc(s);
  EXPECT_FALSE(TextOut(dc, 0, 0, u"A"));
  s->ReleaseDC(dc);
  DeviceContext* ic = CreateIC("DISPLAY");
  EXPECT_FALSE(TextOut(ic, 0, 0, u"A"));
  Rect r{0, 0, 100, 100};
  // Measuring needs no surface, so it returns the line height of 16; the same call without
  // DT_CALCRECT has to draw, and returns 0.
  EXPECT_EQ(DrawText(ic, u"A", r, DT_CALCRECT), 16);
  EXPECT_EQ(DrawText(ic, u"A", r, 0), 0);
  EXPECT_EQ(CreateIC("PRINTER"), nullptr);
  EXPECT_FALSE(DeleteDC(nullptr));
  EXPECT_TRUE(DeleteDC(ic));
}

TEST_F(DeviceContextTest, NewContextsStartInTheDefaultState) {
  SurfacePtr s = Surface(16, 16);
  DeviceContext* dc = Dc(s);
  Font* font = Bitmap(10);
  SelectObject(dc, font);
  SetTextColor(dc, kRed);
  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, TA_RIGHT);
  s->ReleaseDC(dc);
  dc = Dc(s);
  EXPECT_EQ(dc->font, StockFont());
  EXPECT_EQ(dc->textColor, 0u);
  EXPECT_EQ(dc->bkColor, 0xFFFFFFu);
  EXPECT_EQ(dc->bkMode, OPAQUE);
  EXPECT_EQ(dc->textAlign, 0u);
  s->ReleaseDC(dc);
  EXPECT_TRUE(DeleteObject(font));
}

TEST_F(DeviceContextTest, AFontDeletedWhileSelectedGoesWhenLetGo) {
  SurfacePtr s = Surface(16, 16);
  DeviceContext* dc = Dc(s);
  Font* font = Bitmap(10);
  EXPECT_EQ(SelectObject(dc, font), StockFont());
  EXPECT_TRUE(DeleteObject(font));
  Size size;
  ASSERT_TRUE(GetTextExtentPoint32(dc, u"ab", size));  // still usable while selected
  // At height 10 each character advances 5 pixels.
  EXPECT_EQ(size, (Size{10, 10}));
  s->ReleaseDC(dc);  // deleted here (the sanitizer sees a leak or a double free otherwise)
  EXPECT_TRUE(DeleteObject(StockFont()));
  EXPECT_FALSE(DeleteObject(nullptr));
}

// ---------------------------------------------------------------------------------------------
// DrawText: a box of 100 x 64 at (10, 8), the built-in font of height 16 (8 pixels a character),
// opaque background: the changed pixels are the text's cells.

struct DrawCase {
  const char* name;
  const char16_t* text;
  uint32_t format;
  Rect cells;  // none changed when empty
  // DrawText's return value, measured from the top of the box to the bottom of the text.
  // Bottom-aligned text therefore gives 72 - 8 = 64, and vertically centred text 48 - 8 = 40,
  // though each is one line of 16.
  int height;
  int32_t boxBottom = 72;
};

TEST_F(DeviceContextTest, DrawTextPlacesLines) {
  // The box holds 12 whole characters a line. "aaaa bbbb" takes 9, or 72 pixels, and a third word
  // would need 14, so the line breaks there. In a single line, CR and LF each take a cell: 5 x 8 =
  // 40 pixels. The 14-letter word needs 112 pixels and is cut at 110 unless clipping is off. With
  // a bottom of 68 the fourth line fits only in part: the edit control style leaves it out, plain
  // text clips it, and both still return 64.
  const DrawCase cases[] = {
      {"left", u"AB", DT_LEFT, {10, 8, 26, 24}, 16},
      {"centre", u"AB", DT_CENTER, {52, 8, 68, 24}, 16},
      {"right", u"AB", DT_RIGHT, {94, 8, 110, 24}, 16},
      {"bottom", u"AB", DT_SINGLELINE | DT_BOTTOM, {10, 56, 26, 72}, 64},
      {"vertical centre", u"AB", DT_SINGLELINE | DT_VCENTER, {10, 32, 26, 48}, 40},
      {"bottom without single line", u"AB", DT_BOTTOM, {10, 8, 26, 24}, 16},
      {"lines", u"AB\r\nC\nD", DT_LEFT, {10, 8, 26, 56}, 48},
      {"single line", u"AB\r\nC", DT_SINGLELINE, {10, 8, 50, 24}, 16},
      {"word break", u"aaaa bbbb cccc dddd", DT_WORDBREAK, {10, 8, 82, 40}, 32},
      {"word break centred", u"aaa bbbbbb ccc", DT_WORDBREAK | DT_CENTER, {20, 8, 100, 40}, 32},
      {"long word", u"abcdefghijklmn", DT_WORDBREAK, {10, 8, 110, 24}, 16},
      {"no clip", u"abcdefghijklmn", DT_WORDBREAK | DT_NOCLIP, {10, 8, 122, 24}, 16},
      {"prefixes", u"&&A&B", DT_LEFT, {10, 8, 34, 24}, 16},
      {"no prefix", u"&&A&B", DT_NOPREFIX, {10, 8, 50, 24}, 16},
      {"edit control", u"a\nb\nc\nd", DT_EDITCONTROL, {10, 8, 18, 56}, 64, 68},
      {"clipped lines", u"a\nb\nc\nd", DT_LEFT, {10, 8, 18, 68}, 64, 68},
  };
  for (const DrawCase& c : cases) {
    SCOPED_TRACE(c.name);
    SurfacePtr s = Surface(140, 100);
    DeviceContext* dc = Dc(s);
    SetBkColor(dc, kWhite);
    SetTextColor(dc, kWhite);
    Rect box{10, 8, 110, c.boxBottom};
    EXPECT_EQ(DrawText(dc, c.text, box, c.format), c.height);
    s->ReleaseDC(dc);
    EXPECT_EQ(Changed(*s, 0), c.cells);
  }
}

TEST_F(DeviceContextTest, DrawTextWordEllipsisCutsALongWord) {
  SurfacePtr s = Surface(140, 100);
  DeviceContext* dc = Dc(s);
  Rect box{0, 0, 64, 64}, calc = box;
  EXPECT_EQ(DrawText(dc, u"abcdefghijkl xy", calc, DT_WORDBREAK | DT_WORD_ELLIPSIS | DT_CALCRECT),
            32);
  // A width of 64 holds 8 characters: five letters and three dots.
  EXPECT_EQ(calc, (Rect{0, 0, 64, 32}));  // "abcde..." then "xy"
  s->ReleaseDC(dc);
}

TEST_F(DeviceContextTest, DrawTextCalcRectMeasuresWithoutDrawing) {
  SurfacePtr s = Surface(140, 100);
  DeviceContext* dc = Dc(s);
  Rect box{10, 8, 74, 72};
  EXPECT_EQ(DrawText(dc, u"aaa bbb ccc", box, DT_WORDBREAK | DT_CALCRECT), 32);
  // The width of 64 fits "aaa bbb", 7 characters or 56 pixels, so the right edge shrinks to 66 and
  // two lines put the bottom at 8 + 32 = 40.
  EXPECT_EQ(box, (Rect{10, 8, 66, 40}));
  s->ReleaseDC(dc);
  // This is what Changed gives when no pixel differs: left and top at the surface's size, right
  // and bottom at zero.
  EXPECT_EQ(Changed(*s, 0), (Rect{140, 100, 0, 0}));
}

// Only the final full stop changes sides; the comma and space between the letters stay within the
// left-to-right run.
TEST_F(DeviceContextTest, DrawTextRightToLeftReading) {
  SurfacePtr rtl = Surface(100, 20), ltr = Surface(100, 20);
  Rect box{0, 0, 100, 20};
  DeviceContext* a = Dc(rtl);
  EXPECT_EQ(DrawText(a, u"ab, cd.", box, DT_RIGHT | DT_RTLREADING), 16);
  rtl->ReleaseDC(a);
  DeviceContext* b = Dc(ltr);
  EXPECT_EQ(DrawText(b, u".ab, cd", box, DT_RIGHT), 16);
  ltr->ReleaseDC(b);
  EXPECT_EQ(rtl->Bytes(), ltr->Bytes());
}

TEST_F(DeviceContextTest, UnderlineAndStrikeOutRows) {
  SurfacePtr s = Surface(40, 20);
  DeviceContext* dc = Dc(s);
  LogFont d;
  d.height = 16;
  d.faceName = "Bitmap";
  d.underline = true;
  d.strikeOut = true;
  Font* font = CreateFontIndirect(d);
  SelectObject(dc, font);
  SetTextColor(dc, kWhite);
  // On the default opaque white background, white lines could not be told from their cells.
  SetBkMode(dc, TRANSPARENT);
  ASSERT_TRUE(TextOut(dc, 0, 0, u"  "));  // spaces: only the lines
  s->ReleaseDC(dc);
  // Two spaces are 16 pixels wide. The underline is row 13, below the 12 rows of ascent, and the
  // strike-out row 8, halfway down the cell.
  for (uint32_t y = 0; y < 20; ++y)
    for (uint32_t x = 0; x < 40; ++x)
      EXPECT_EQ(s->PixelAt(x, y), (x < 16 && (y == 13 || y == 8)) ? 0xFFFFu : 0u) << x << "," << y;
  DeleteObject(font);
}

}  // namespace
