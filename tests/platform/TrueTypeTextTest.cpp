// Font files through FreeType: adding and removing them, finding them by family, smooth and
// non-antialiased glyphs, and a line of French text drawn into an 800 x 600 screen. These need
// DejaVu Sans (fonts-dejavu-core) and are skipped, with a note, without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <vector>

#include "TestSupport.h"
#include "TextTestSupport.h"

namespace {

using namespace texttest;

class TrueTypeTextTest : public TextFixture {
 protected:
  void SetUp() override {
    TextFixture::SetUp();
    if (!HaveSystemFont())
      GTEST_SKIP() << "DejaVu Sans is not installed at " << SystemFontPath()
                   << " (package fonts-dejavu-core): TrueType text not tested";
    std::filesystem::copy_file(SystemFontPath(), dir.Path() / "Copie.ttf");
    file = dir / "Copie.ttf";
  }
  Font* Make(const char* face, int32_t height, uint8_t quality, bool bold = false) {
    LogFont d;
    d.faceName = face;
    d.height = height;
    d.quality = quality;
    d.weight = bold ? FW_BOLD : FW_NORMAL;
    return CreateFontIndirect(d);
  }
  testsupport::TempDir dir;
  std::string file;
};

TEST_F(TrueTypeTextTest, AddedFilesAreFoundByFamilyOrFileNameUntilRemoved) {
  Font* before = Make("DejaVu Sans", 20, ANTIALIASED_QUALITY);
  EXPECT_TRUE(before->IsBuiltin());  // not added yet
  DeleteObject(before);
  ASSERT_EQ(AddFontResource(file.c_str()), 1);
  EXPECT_EQ(AddFontResource(file.c_str()), 1);  // counted twice
  EXPECT_EQ(AddedFontFileCount(), 1);
  for (const char* face : {"DejaVu Sans", "dejavu sans", "Copie", "Copie.ttf", file.c_str()}) {
    SCOPED_TRACE(face);
    Font* font = Make(face, 20, ANTIALIASED_QUALITY);
    ASSERT_NE(font, nullptr);
    EXPECT_FALSE(font->IsBuiltin());
    EXPECT_EQ(font->Family(), "DejaVu Sans");
    DeleteObject(font);
  }
  Font* other = Make("Nothing Like It", 20, ANTIALIASED_QUALITY);
  EXPECT_TRUE(other->IsBuiltin());
  DeleteObject(other);
  EXPECT_TRUE(RemoveFontResource(file.c_str()));
  EXPECT_EQ(AddedFontFileCount(), 1);
  EXPECT_TRUE(RemoveFontResource(file.c_str()));
  EXPECT_EQ(AddedFontFileCount(), 0);
  EXPECT_FALSE(RemoveFontResource(file.c_str()));
}

TEST_F(TrueTypeTextTest, MissingOrBrokenFilesAreNotAdded) {
  EXPECT_EQ(AddFontResource((dir / "absent.ttf").c_str()), 0);
  testsupport::TempDir other;
  std::string broken = other.Write("broken.ttf", "not a font at all");
  EXPECT_EQ(AddFontResource(broken.c_str()), 0);
  EXPECT_EQ(AddFontResource(""), 0);
  EXPECT_EQ(AddedFontFileCount(), 0);
}

TEST_F(TrueTypeTextTest, TheFallbackFileServesUnknownFaces) {
  SetFallbackFontFile(SystemFontPath());
  Font* font = Make("Unknown Face", -18, NONANTIALIASED_QUALITY);
  ASSERT_NE(font, nullptr);
  EXPECT_FALSE(font->IsBuiltin());
  Font* bitmap = Make("Bitmap", 18, NONANTIALIASED_QUALITY);
  EXPECT_TRUE(bitmap->IsBuiltin());  // the built-in font is always reachable by its name
  DeleteObject(font);
  DeleteObject(bitmap);
}

TEST_F(TrueTypeTextTest, SmoothQualityAntialiasesAndTheOtherDoesNot) {
  ASSERT_EQ(AddFontResource(file.c_str()), 1);
  Font* smooth = Make("DejaVu Sans", 24, CLEARTYPE_NATURAL_QUALITY);
  Font* sharp = Make("DejaVu Sans", 24, NONANTIALIASED_QUALITY);
  EXPECT_TRUE(smooth->Smooth());
  EXPECT_FALSE(sharp->Smooth());
  std::set<uint8_t> smoothLevels, sharpLevels;
  for (char32_t c : U"\u00C9chec")
    if (c) {
      for (uint8_t v : smooth->GlyphOf(c).coverage) smoothLevels.insert(v);
      for (uint8_t v : sharp->GlyphOf(c).coverage) sharpLevels.insert(v);
    }
  EXPECT_GT(smoothLevels.size(), 8u);
  EXPECT_EQ(sharpLevels, (std::set<uint8_t>{0, 255}));
  // The cell height asked is the font's height; the widths add up to the advance.
  EXPECT_EQ(smooth->Metrics().height, 24);
  AbcWidths abc = smooth->Abc(U'm');
  EXPECT_GT(abc.b, 0u);
  EXPECT_EQ(abc.a + int32_t(abc.b) + abc.c, smooth->GlyphOf(U'm').advance);
  DeleteObject(smooth);
  DeleteObject(sharp);
}

TEST_F(TrueTypeTextTest, BoldIsWider) {
  ASSERT_EQ(AddFontResource(file.c_str()), 1);
  DeviceContext* dc = CreateIC("DISPLAY");
  Font* normal = Make("DejaVu Sans", 20, ANTIALIASED_QUALITY);
  Font* bold = Make("DejaVu Sans", 20, ANTIALIASED_QUALITY, true);
  Size a, b;
  SelectObject(dc, normal);
  ASSERT_TRUE(GetTextExtentPoint32(dc, u"Wendrik", a));
  SelectObject(dc, bold);
  ASSERT_TRUE(GetTextExtentPoint32(dc, u"Wendrik", b));
  EXPECT_GT(b.cx, a.cx);
  EXPECT_EQ(a.cy, b.cy);
  SelectObject(dc, StockFont());
  DeleteObject(normal);
  DeleteObject(bold);
  DeleteDC(dc);
}

// "i" drawn through a device context in the faces and sizes of the sample's screens (a face no
// file provides, served by the fallback file; 16, 18 and 20 pixels; bold made from the regular
// face): its dot stands apart from its stem, an empty row between them, in every quality.
TEST_F(TrueTypeTextTest, TheDotOfTheIStandsApartFromItsStem) {
  SetFallbackFontFile(SystemFontPath());
  for (int32_t height : {16, 18, 20})
    for (bool bold : {false, true})
      for (uint8_t quality : {NONANTIALIASED_QUALITY, CLEARTYPE_NATURAL_QUALITY}) {
        SCOPED_TRACE(testing::Message() << "height " << height << (bold ? " bold" : "")
                                        << " quality " << int(quality));
        SurfacePtr screen = Surface(40, 40);
        DeviceContext* dc = nullptr;
        ASSERT_EQ(screen->GetDC(dc), DD_OK);
        Font* font = Make("arial", height, quality, bold);
        ASSERT_FALSE(font->IsBuiltin());
        SelectObject(dc, font);
        SetTextColor(dc, kWhite);
        SetBkMode(dc, TRANSPARENT);
        ASSERT_TRUE(TextOut(dc, 10, 5, u"i"));
        SelectObject(dc, StockFont());
        screen->ReleaseDC(dc);
        DeleteObject(font);
        // The rows with ink (over half white), top to bottom: the dot, at least one empty row,
        // the stem.
        std::vector<bool> inked;
        for (uint32_t y = 0; y < 40; ++y) {
          bool any = false;
          for (uint32_t x = 0; x < 40; ++x) any = any || (screen->PixelAt(x, y) >> 11) > 15;
          inked.push_back(any);
        }
        auto first = std::find(inked.begin(), inked.end(), true);
        auto last = std::find(inked.rbegin(), inked.rend(), true).base();
        ASSERT_NE(first, inked.end());
        EXPECT_NE(std::find(first, last, false), last) << "the dot touches the stem";
        EXPECT_GE(last - first, height / 2);
      }
}

// A screen of 800 x 600, r5g6b5, black; white smooth DejaVu Sans of height 32 at (100, 200),
// transparent background: "Échec de la copie".
TEST_F(TrueTypeTextTest, FrenchLineOnAScreen) {
  SetFallbackFontFile(SystemFontPath());
  SurfacePtr screen = Surface(800, 600);
  DeviceContext* dc = nullptr;
  ASSERT_EQ(screen->GetDC(dc), DD_OK);
  Font* font = Make("DejaVu Sans", 32, CLEARTYPE_NATURAL_QUALITY);
  SelectObject(dc, font);
  SetTextColor(dc, kWhite);
  SetBkMode(dc, TRANSPARENT);
  const std::u16string text = u"\u00C9chec de la copie";
  Size line, first, firstSpace, plainE;
  ASSERT_TRUE(GetTextExtentPoint32(dc, text, line));
  ASSERT_TRUE(GetTextExtentPoint32(dc, u"\u00C9chec", first));
  ASSERT_TRUE(GetTextExtentPoint32(dc, u"\u00C9chec ", firstSpace));
  ASSERT_TRUE(GetTextExtentPoint32(dc, u"\u00C9", plainE));
  ASSERT_TRUE(TextOut(dc, 100, 200, text));
  TextMetrics metrics;
  GetTextMetrics(dc, metrics);
  screen->ReleaseDC(dc);

  auto ink = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    int count = 0;
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x) count += screen->PixelAt(uint32_t(x), uint32_t(y)) != 0;
    return count;
  };
  // Ink only inside the line's cell, and plenty of it.
  Rect cell{100, 200, 100 + line.cx, 200 + line.cy};
  Rect changed = Changed(*screen, 0);
  EXPECT_GE(changed.left, cell.left);
  EXPECT_GE(changed.top, cell.top);
  EXPECT_LE(changed.right, cell.right);
  EXPECT_LE(changed.bottom, cell.bottom);
  EXPECT_GT(ink(cell.left, cell.top, cell.right, cell.bottom), 500);
  // Full white in the stem of the É, grey levels on its curves elsewhere.
  int32_t baseline = 200 + metrics.ascent;
  int white = 0, grey = 0;
  for (int32_t y = cell.top; y < cell.bottom; ++y)
    for (int32_t x = cell.left; x < cell.right; ++x) {
      uint32_t p = screen->PixelAt(uint32_t(x), uint32_t(y));
      white += p == 0xFFFF;
      grey += p != 0 && p != 0xFFFF;
    }
  EXPECT_GT(white, 200);
  EXPECT_GT(grey, 50);
  // The É: ink from above the capitals' height down to the baseline, none below it.
  int32_t eRight = 100 + plainE.cx;
  EXPECT_GT(ink(100, baseline - 4, eRight, baseline), 0);
  EXPECT_EQ(ink(100, baseline + 1, eRight, cell.bottom), 0);
  int32_t capitalTop = baseline - font->GlyphOf(U'E').top;
  EXPECT_GT(ink(100, cell.top, eRight, capitalTop), 10);  // the accent above the capital
  // The space between the words is empty; "de" follows with ink.
  EXPECT_EQ(ink(100 + first.cx + 2, cell.top, 100 + firstSpace.cx, cell.bottom), 0);
  EXPECT_GT(ink(100 + firstSpace.cx, cell.top, 100 + firstSpace.cx + 20, cell.bottom), 20);
  // Background everywhere else: probes around the line.
  for (Point p : {Point{0, 0}, Point{99, 210}, Point{cell.right + 1, 210}, Point{400, 199},
                  Point{400, cell.bottom}, Point{799, 599}})
    EXPECT_EQ(screen->PixelAt(uint32_t(p.x), uint32_t(p.y)), 0u) << p.x << "," << p.y;
  DeleteObject(font);
}

}  // namespace
