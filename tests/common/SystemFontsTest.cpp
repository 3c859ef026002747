// The font and text helpers over device contexts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "TraceCapture.h"
#include "common/Log.h"
#include "common/System.h"
#include "platform/CodePage.h"
#include "platform/DirectXErrors.h"
#include "platform/MessageBox.h"
#include "platform/display/DirectDraw.h"

namespace {

using namespace platform;

// Every test draws through the surface source onto one 120x60 surface of 16-bit pixels and reads
// the result back from that surface, while warnings are checked through the trace file and the
// recorded boxes.
class SystemFontsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDisplaySystem(DefaultDisplayConfig());
    ResetFonts();
    SetFallbackFontFile("");
    // Recorded boxes outlive a test, so the list is drained here and the later counts start from
    // none.
    TakeBoxRecords();
    ASSERT_EQ(DirectDrawCreate(nullptr, draw), DD_OK);
    DDSurfaceDesc desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = 120;
    desc.dwHeight = 60;
    desc.ddpfPixelFormat = R5G6B5();
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    ASSERT_EQ(draw->CreateSurface(desc, surface), DD_OK);
    // The lambda reads the member at each call, so the source has to be removed before the surface
    // is released. TearDown keeps that order.
    SetSurfaceDCSource([this] { return surface.get(); });
  }
  void TearDown() override {
    SetSurfaceDCSource(nullptr);
    surface.reset();
    ResetFonts();
    ResetDisplaySystem(DefaultDisplayConfig());
  }
  // Counts pixels that are not zero. It needs a surface that starts black and drawing in a colour
  // other than black, and it adds up over all draws of a test.
  int Changed() const {
    int n = 0;
    for (uint32_t y = 0; y < surface->Height(); ++y)
      for (uint32_t x = 0; x < surface->Width(); ++x) n += surface->PixelAt(x, y) != 0;
    return n;
  }
  testsupport::QuietPlatform quiet;
  testsupport::TempDir dir;
  // Declared after dir, since its constructor opens the trace file in that folder. Members go in
  // reverse order, so the file is closed before dir is destroyed.
  TraceCapture trace{dir};
  DirectDrawPtr draw;
  SurfacePtr surface;
};

TEST_F(SystemFontsTest, ColoursAreTurnedIntoTheSystemOrder) {
  DeviceContext* dc = GetSurfaceDC();
  ASSERT_NE(dc, nullptr);
  EXPECT_TRUE(GdiSetTextColor(dc, 0x00FF8000));
  EXPECT_EQ(dc->textColor, 0x000080FFu);       // red 0xFF, green 0x80, blue 0x00
  EXPECT_TRUE(GdiSetBkColor(dc, 0xAB123456));  // the top byte ignored
  // Red 0x12 and blue 0x56 trade places and green 0x34 stays in the middle.
  EXPECT_EQ(dc->bkColor, 0x00563412u);
  // Drawn, the colour is the 16-bit red-orange.
  GdiSetBkMode(dc, true);
  Font* font = CreateGdiFont("Bitmap", 16, false, false, false, false, false, false, true);
  GdiSelectObject(dc, font);
  ASSERT_TRUE(GdiTextOut(dc, 0, 0, "\xDB"));
  ReleaseSurfaceDC(dc);
  bool found = false;
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 8; ++x) {
      uint32_t p = surface->PixelAt(x, y);
      // In 5-6-5 bits red 0xFF gives 31 << 11 = 0xF800, green 0x80 gives 32 << 5 = 0x0400 and blue
      // gives 0, together 0xFC00. The background is transparent, so the other pixels stay 0.
      EXPECT_TRUE(p == 0 || p == 0xFC00) << p;
      found |= p == 0xFC00;
    }
  EXPECT_TRUE(found);
  EXPECT_TRUE(DeleteGdiFont(font, "Bitmap", false));
  EXPECT_EQ(trace.Take(), "");
}

TEST_F(SystemFontsTest, BackgroundModeAndRightToLeftReading) {
  DeviceContext* dc = GetSurfaceDC();
  ASSERT_NE(dc, nullptr);
  EXPECT_TRUE(GdiSetBkMode(dc, true));
  EXPECT_EQ(dc->bkMode, TRANSPARENT);
  EXPECT_TRUE(GdiSetBkMode(dc, false));
  EXPECT_EQ(dc->bkMode, OPAQUE);
  // A flag set beforehand shows that the reading order adds and removes its own two flags and
  // leaves the rest alone.
  SetTextAlign(dc, TA_BASELINE);
  EXPECT_TRUE(GdiSetRtlReading(dc, true));
  EXPECT_EQ(dc->textAlign, TA_BASELINE | TA_RTLREADING | TA_RIGHT);
  EXPECT_TRUE(GdiSetRtlReading(dc, false));
  EXPECT_EQ(dc->textAlign, uint32_t(TA_BASELINE));
  ReleaseSurfaceDC(dc);
  EXPECT_FALSE(GdiSetRtlReading(nullptr, true));
  EXPECT_FALSE(GdiSetTextColor(nullptr, 0));
  EXPECT_FALSE(GdiSetBkMode(nullptr, true));
}

TEST_F(SystemFontsTest, ExtentsAndWidthsOfTheBuiltinFont) {
  DeviceContext* ic = CreateDisplayIC();
  ASSERT_NE(ic, nullptr);
  Font* font = CreateGdiFont("Bitmap", 20, false, true, false, false, false, true, false);
  ASSERT_NE(font, nullptr);
  EXPECT_NE(GdiSelectObject(ic, font), nullptr);
  Size size;
  ASSERT_TRUE(GdiGetTextExtent(ic,
                               "\xC9"
                               "chec",
                               size));  // 5 characters of 10 + 1 (bold)
  EXPECT_EQ(size, (Size{55, 20}));
  // The wide overload has to measure the same text alike: the accented letter is one character in
  // both forms.
  ASSERT_TRUE(GdiGetTextExtent(ic, u"\u00C9chec", size));
  EXPECT_EQ(size, (Size{55, 20}));
  AbcWidths abc;
  // The cell is 10 + 1 wide with no space before or after it, so five such widths add up to the 55
  // measured above.
  ASSERT_TRUE(GdiGetCharWidths(ic, '\xE9', abc));
  EXPECT_EQ(abc.a, 0);
  EXPECT_EQ(abc.b, 11u);
  EXPECT_EQ(abc.c, 0);
  EXPECT_FALSE(GdiGetCharWidths(nullptr, 'a', abc));
  EXPECT_FALSE(GdiGetTextExtent(ic, static_cast<const char*>(nullptr), size));
  EXPECT_FALSE(GdiTextOut(ic, 0, 0, "a"));  // an information context only measures
  // The stock font goes back in first, because a font must not be deleted while a device context
  // still has it selected.
  GdiSelectObject(ic, StockFont());
  EXPECT_TRUE(DeleteGdiFont(font, "Bitmap", false));
  EXPECT_TRUE(GdiDeleteDC(ic));
}

TEST_F(SystemFontsTest, DrawTextClipRegionHoldsForTheCallOnly) {
  DeviceContext* dc = GetSurfaceDC();
  ASSERT_NE(dc, nullptr);
  GdiSetBkColor(dc, 0xFFFFFF);
  GdiSetTextColor(dc, 0xFFFFFF);
  Rect box{0, 0, 120, 60};
  Rect clip{40, 0, 48, 60};
  // The 16 high line is centred in 60 rows, so it starts at (60 - 16) / 2 = 22 and the returned
  // bottom is 22 + 16 = 38. Six cells of 8 are 48 wide and span x 36 to 84, which covers the whole
  // clip from 40 to 48. Text and background are both white, so each cell is filled completely.
  EXPECT_EQ(GdiDrawText(dc, "WWWWWW", box, clip, DT_CENTER | DT_SINGLELINE | DT_VCENTER), 38);
  EXPECT_FALSE(dc->clip.has_value());
  EXPECT_EQ(Changed(), 8 * 16);  // the cells, in the clip only
  for (uint32_t y = 0; y < 60; ++y)
    for (uint32_t x = 0; x < 120; ++x)
      if (x < 40 || x >= 48) ASSERT_EQ(surface->PixelAt(x, y), 0u);
  // All zeros: no clip region; the rectangle alone clips.
  EXPECT_EQ(GdiDrawText(dc, "WWWWWW", box, Rect{}, DT_CENTER | DT_SINGLELINE | DT_VCENTER), 38);
  // The second text lands on the same cells, so the 8 * 16 pixels already set are part of this
  // total.
  EXPECT_EQ(Changed(), 48 * 16);
  // A clip region the dc had before comes back after the call.
  Region* own = CreateRectRgn(0, 0, 4, 4);
  GdiSelectObject(dc, own);
  // The device context keeps its own copy of the region, so the handle can go at once and the clip
  // is still there after the next call.
  DeleteObject(own);
  // Without centring flags the line starts at the top of the box, so the returned height is just
  // the 16 of the line.
  EXPECT_EQ(GdiDrawText(dc, "A", box, clip, 0), 16);
  EXPECT_EQ(dc->clip, (Rect{0, 0, 4, 4}));
  ReleaseSurfaceDC(dc);
}

TEST_F(SystemFontsTest, ClippedTextOut) {
  DeviceContext* dc = GetSurfaceDC();
  GdiSetBkColor(dc, 0xFFFFFF);
  GdiSetTextColor(dc, 0xFFFFFF);
  // The text covers the 4x4 clip completely and its background is filled too, which makes 16
  // pixels.
  ASSERT_TRUE(GdiTextOutClipped(dc, 0, 0, Rect{2, 2, 6, 6}, "ABC"));
  EXPECT_EQ(Changed(), 16);
  // The second clip, 4x2, lies below the first, so its 8 pixels add to the count without overlap.
  ASSERT_TRUE(GdiTextOutClipped(dc, 0, 20, Rect{0, 20, 4, 22}, u"ABC"));
  EXPECT_EQ(Changed(), 16 + 8);
  ReleaseSurfaceDC(dc);
}

TEST_F(SystemFontsTest, SurfaceContextFailuresAreTraced) {
  DeviceContext* dc = GetSurfaceDC();
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetSurfaceDC(), nullptr);  // one device context at a time
  EXPECT_EQ(trace.Take(), "ERREUR  _GetDC  Hr= 8876026c \n\r\n");
  ReleaseSurfaceDC(dc);
  // The refused request has not disturbed the first one: after a single release the surface gives
  // out a context again.
  dc = GetSurfaceDC();
  EXPECT_NE(dc, nullptr);
  ReleaseSurfaceDC(dc);
  SetSurfaceDCSource(nullptr);  // no display yet
  EXPECT_EQ(GetSurfaceDC(), nullptr);
  EXPECT_EQ(trace.Take(), "ERREUR  _GetDC  Hr= 800401f0 \n\r\n");
  // The null from a failed request may be handed back like a real context.
  ReleaseSurfaceDC(nullptr);
}

TEST_F(SystemFontsTest, AMissingFontFileWarnsAndFallsBack) {
  std::string missing = dir / "Absente.ttf";
  Font* font = CreateGdiFont(missing.c_str(), 18, true, false, false, false, false, true, false);
  ASSERT_NE(font, nullptr);
  EXPECT_TRUE(font->IsBuiltin());
  // The same sentence goes to the trace and to the warning box, with the requested size after the
  // file name.
  std::string warning = "Unable to load font '" + missing + " 18'...";
  EXPECT_EQ(trace.Take(), "** WARNING: " + warning + "\n\r\n");
  std::vector<BoxRecord> boxes = TakeBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, u"Warning");
  EXPECT_EQ(boxes[0].text, platform::NarrowToWide(warning));
  EXPECT_TRUE(DeleteGdiFont(font, missing.c_str(), false));
  // Quiet: no warning at all.
  font = CreateGdiFont(missing.c_str(), 18, true, false, false, false, false, true, true);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(trace.Take(), "");
  EXPECT_TRUE(TakeBoxRecords().empty());
  // Unloading a file that was never added is traced.
  EXPECT_TRUE(DeleteGdiFont(font, "Absente.ttf", true));
  EXPECT_EQ(trace.Take(),
            "** WARNING: \xE9"
            "chec ::RemoveFontResource (Absente.ttf)...\n\r\n");
}

TEST_F(SystemFontsTest, AFontThatCannotBeMadeRemovesTheFileItAdded) {
  if (!std::filesystem::is_regular_file(SystemFontPath()))
    GTEST_SKIP() << "DejaVu Sans is not installed (fonts-dejavu-core): a font file to add";
  std::filesystem::copy_file(SystemFontPath(), dir.Path() / "Police.ttf");
  std::string file = dir / "Police.ttf";
  // The file itself loads, but no font can be made at size 5000. The helper then has to take the
  // file out again, or the count below would stay at 1.
  Font* font = CreateGdiFont(file.c_str(), 5000, true, false, false, false, false, true, false);
  EXPECT_EQ(font, nullptr);
  EXPECT_EQ(trace.Take(), "** WARNING: unable to create font '" + file + " 5000'...\r\n");
  EXPECT_EQ(AddedFontFileCount(), 0);
  // Made: the file stays added until the font is deleted with unload.
  font = CreateGdiFont(file.c_str(), 24, true, false, false, false, false, true, false);
  ASSERT_NE(font, nullptr);
  EXPECT_FALSE(font->IsBuiltin());
  EXPECT_EQ(AddedFontFileCount(), 1);
  EXPECT_TRUE(DeleteGdiFont(font, file.c_str(), true));
  EXPECT_EQ(AddedFontFileCount(), 0);
  EXPECT_EQ(trace.Take(), "");
  // Covers the whole test: the font that could not be made was traced, but unlike a missing file
  // it showed no box.
  EXPECT_TRUE(TakeBoxRecords().empty());
}

}  // namespace
