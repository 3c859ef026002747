// The bitmap widget: nearest-neighbour scaling with single-precision steps, the copy at equal size,
// the scaling trace, the magenta key in both display formats, Clear and SetImage, and the ".raw"
// loader's refusal of short, empty and oversized files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "framework/DebugStream.h"
#include "rawimg/RawImg.h"
#include "ui/widgets/Bitmap.h"

namespace {

using namespace uitest;

// A 16-bit source picture whose pixel (x, y) is Word(x, y).
uint16_t Word(uint32_t x, uint32_t y) { return uint16_t(x * 37u + y * 1021u + 1u); }

// Neighbouring pixels differ by 37 across and 1021 down, so a pixel taken one column or row off
// shows up as a wrong value. Two bytes are written per pixel, so the format must be a 16-bit one.
// PixelAddress is asked for each pixel, which keeps this independent of the pitch.
std::unique_ptr<CMipImage> Source(uint32_t w, uint32_t h, const CPixelFormat& format) {
  auto image = std::make_unique<CMipImage>(w, h, format, 0, 1);
  CImageLockScope lock(*image, IMAGE_LOCK_WRITE);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint16_t v = Word(x, y);
      std::memcpy(image->PixelAddress(int32_t(x), int32_t(y)), &v, 2);
    }
  return image;
}

uint16_t At(CImage& image, int32_t x, int32_t y) {
  CImageLockScope lock(image, IMAGE_LOCK_READ);
  uint16_t v = 0;
  std::memcpy(&v, image.PixelAddress(x, y), 2);
  return v;
}

// The debug hook is a plain function that gets only the text, so the lines have to be kept in a
// global. Tests empty it right before the call they want to trace.
std::vector<std::string> g_lines;
void Capture(const char* text) { g_lines.emplace_back(text); }

class BitmapTest : public UiFixture {
 protected:
  void TearDown() override {
    // Takes the hook away before the base class tears down, so nothing from there or from later
    // tests is still caught by Capture.
    Vexagen::SetDebugOutputFunction(nullptr);
    UiFixture::TearDown();
  }
  // Makes a widget without a screen, in the order that loading depends on: ParseParams, then
  // AfterParse. The fixed arguments are name, ID 1, position 0, 0 and the size; the extra ones
  // follow, such as "BITMAP" and a file name, and that picture is loaded or refused by the time
  // this returns.
  std::unique_ptr<CWidgetBitmap> Make(int32_t w, int32_t h, std::vector<std::string> extra = {}) {
    auto widget = std::make_unique<CWidgetBitmap>();
    std::vector<std::string> args{"pic", "1", "0", "0", std::to_string(w), std::to_string(h)};
    args.insert(args.end(), extra.begin(), extra.end());
    widget->ParseParams(args);
    widget->AfterParse();
    return widget;
  }
  // Writes a ".raw" file under the test's folder; answers its game name without the extension.
  std::string WriteRaw(const std::string& name, const std::vector<uint8_t>& bytes) {
    dir.Write(name + ".raw", std::string(bytes.begin(), bytes.end()));
    std::string game = GameFolder(name + ".raw");
    // Cuts the four characters of ".raw", since the widget is given the name without it and adds
    // it itself.
    return game.substr(0, game.size() - 4);
  }
};

TEST_F(BitmapTest, ScalingTakesTheNearestSourcePixelWithSinglePrecisionSteps) {
  struct Case {
    const char* name;
    uint32_t sw, sh;
    int32_t w, h;
  };
  const Case cases[] = {
      {"halved", 320, 240, 160, 120},
      {"100 into 30 columns", 100, 10, 30, 10},
      {"equal size is a copy", 50, 40, 50, 40},
      {"enlarged", 3, 2, 7, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto widget = Make(c.w, c.h);
    auto source = Source(c.sw, c.sh, ScreenPixelFormat);
    widget->SetImage(*source);
    ASSERT_TRUE(widget->HasImage());
    CImage& out = *widget->GetRenderSurface();
    ASSERT_EQ(out.Width(), uint32_t(c.w));
    // The step must be a float, as in the widget; in double the product for column 3 of 100 into
    // 30 could land on the other side of 10. Enlarging 3 columns to 7 has a step of about 0.4286,
    // so the columns read are 0, 0, 0, 1, 1, 2, 2.
    const float sx = float(c.sw) / float(c.w), sy = float(c.sh) / float(c.h);
    for (int32_t y = 0; y < c.h; ++y)
      for (int32_t x = 0; x < c.w; ++x) {
        const auto fx = uint32_t(std::floor(float(x) * sx));
        const auto fy = uint32_t(std::floor(float(y) * sy));
        ASSERT_EQ(At(out, x, y), Word(fx, fy)) << x << "," << y;
      }
  }
  // The figures of the picture sizes: (2x, 2y) when halved, floor(x * 3.3333333f) for 100 -> 30.
  auto halved = Make(160, 120);
  // The source is a temporary that is gone after this statement, so the reads below also show that
  // the widget keeps pixels of its own.
  halved->SetImage(*Source(320, 240, ScreenPixelFormat));
  EXPECT_EQ(At(*halved->GetRenderSurface(), 159, 119), Word(318, 238));
  auto narrow = Make(30, 10);
  narrow->SetImage(*Source(100, 10, ScreenPixelFormat));
  EXPECT_EQ(At(*narrow->GetRenderSurface(), 29, 3), Word(uint32_t(29 * 3.3333333f), 3));
  // In single precision 3 x 3.3333333f rounds to exactly 10: column 10, not 9.
  EXPECT_EQ(At(*narrow->GetRenderSurface(), 3, 0), Word(10, 0));
}

TEST_F(BitmapTest, APictureOfAnotherDepthIsConvertedToTheDisplayFormat) {
  auto widget = Make(2, 1);
  CMipImage argb(4, 2, CPixelFormat(PFID_A8R8G8B8), 0, 1);
  {
    CImageLockScope lock(argb, IMAGE_LOCK_WRITE);
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < 4; ++x) {
        // Two red columns, then two blue ones. Halving 4 columns to 2 reads columns 0 and 2, one
        // of each colour, so the test checks scaling and conversion together.
        const uint32_t v = x < 2 ? 0xFFFF0000u : 0xFF0000FFu;
        std::memcpy(argb.PixelAddress(x, y), &v, 4);
      }
  }
  widget->SetImage(argb);
  EXPECT_EQ(At(*widget->GetRenderSurface(), 0, 0), 0xF800u);
  EXPECT_EQ(At(*widget->GetRenderSurface(), 1, 0), 0x001Fu);
}

TEST_F(BitmapTest, TheScalingTraceComesLineByLine) {
  Vexagen::SetDebugOutputFunction(Capture);
  auto widget = Make(1, 1);
  auto two = Source(2, 2, ScreenPixelFormat);
  // Emptied after the widget and its source have been made, so only the lines of SetImage are
  // compared.
  g_lines.clear();
  widget->SetImage(*two);
  const std::vector<std::string> scaled = {"<CWidgetBitmap::Scale>\n",
                                           "<New CDirectDrawSurface>\n",
                                           "</New CDirectDrawSurface>\n",
                                           "<Initialisation surface>\n",
                                           "</Initialisation surface>\n",
                                           "<Lock>\n",
                                           "</Lock>\n",
                                           "<Lock>\n",
                                           "</Lock>\n",
                                           "<Pointer>\n",
                                           "</Pointer>\n",
                                           "<Pointer>\n",
                                           "</Pointer>\n",
                                           "<Pitch>\n",
                                           "</Pitch>\n",
                                           "<Unlock>\n",
                                           "</Unlock>\n",
                                           "<Unlock>\n",
                                           "</Unlock>\n",
                                           "<Blit>\n",
                                           "</Blit>\n",
                                           "</CWidgetBitmap::Scale>\n"};
  EXPECT_EQ(g_lines, scaled);

  // A 1x1 source for a 1x1 widget needs no scaling: the trace has a single blit, with no temporary
  // surface created and nothing locked.
  auto one = Source(1, 1, ScreenPixelFormat);
  g_lines.clear();
  widget->SetImage(*one);
  ASSERT_EQ(g_lines.size(), 6u);
  EXPECT_EQ(g_lines[0], "<CWidgetBitmap::Scale>\n");
  EXPECT_EQ(g_lines[1], "<Blit>\n");
  // The address after 0x changes from run to run, so only the start of this line and the next is
  // compared.
  EXPECT_EQ(g_lines[2].rfind("m_pRenderSurface : 0x", 0), 0u) << g_lines[2];
  EXPECT_EQ(g_lines[3].rfind("pTempSurface : 0x", 0), 0u) << g_lines[3];
  EXPECT_EQ(g_lines[4], "</Blit>\n");
  EXPECT_EQ(g_lines[5], "</CWidgetBitmap::Scale>\n");
}

TEST_F(BitmapTest, AMissingShortOrOversizedFileGivesNoPictureAndOneWarning) {
  // Eight opaque green pixels of two bytes each; one byte fewer already has to be refused.
  const rawimg::RawPicture good =
      rawimg::FromArgb(4, 2, std::vector<uint32_t>(8, 0xFF00FF00u), rawimg::Format::R5G6B5);
  std::vector<uint8_t> bytes = rawimg::WriteRaw(good);
  std::vector<uint8_t> shortBytes(bytes.begin(), bytes.end() - 1);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;  // empty: no file at all
    bool shown;
  };
  const Case cases[] = {
      {"exact", bytes, true},
      {"one byte short", shortBytes, false},
      {"header only", {4, 0}, false},
      {"zero width", {0, 0, 2, 0, 1, 2}, false},
      {"65535 x 65535 in eight bytes", {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4}, false},
      {"missing", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case's index gives every case its own file name, so the missing one cannot find a file
    // left by an earlier case, and a warning can be tied to its case by name.
    const std::string file = std::string("pics_") + std::to_string(&c - cases);
    // An empty byte list writes no file and only makes up a path, so that this case tests a
    // missing file and not an empty one.
    const std::string game =
        c.bytes.empty() ? GameFolder("nothing") + file : WriteRaw(file, c.bytes);
    // Moves the start of the traced part to the present end of the trace, so warnings from earlier
    // cases are not counted again.
    traceStart = dir.Read("trace.txt").size();
    auto widget = Make(4, 2, {"BITMAP", game});
    EXPECT_EQ(widget->HasImage(), c.shown);
    const std::string traced = Traced();
    size_t warnings = 0;
    // Counts every occurrence by searching on from one character after the last hit. A refused
    // file must give exactly one warning, not one for each check it fails, and a good file none.
    for (size_t at = traced.find("** WARNING: CWidgetBitmap"); at != std::string::npos;
         at = traced.find("** WARNING: CWidgetBitmap", at + 1))
      ++warnings;
    EXPECT_EQ(warnings, c.shown ? 0u : 1u) << traced;
    if (!c.shown) EXPECT_NE(traced.find(file + ".raw"), std::string::npos) << traced;
    // Pixel (3, 1) is the last of the picture, the one that a loader stopping early would miss.
    if (c.shown) EXPECT_EQ(At(*widget->GetRenderSurface(), 3, 1), 0x07E0u);
  }
}

// Drawn by a screen: magenta pixels leave the background, in both 16-bit formats.
class BitmapPaintTest : public BitmapTest, public ::testing::WithParamInterface<bool> {
 protected:
  // Set in the constructor because GoogleTest calls SetUp only afterwards, so the display format
  // is already chosen when the fixture is set up.
  BitmapPaintTest() { displayR5G6B5 = GetParam(); }
};

TEST_P(BitmapPaintTest, MagentaIsNotDrawnAndClearHidesThePicture) {
  const bool r5g6b5 = GetParam();
  const auto format = r5g6b5 ? rawimg::Format::R5G6B5 : rawimg::Format::R5G5B5;
  // Full red and blue in each layout: 5-6-5 has red from bit 11 and six bits of green, 5-5-5 has
  // red from bit 10 and five of green. Blue is 0x001F in both, which lets one background value
  // serve both runs.
  const uint16_t magenta = r5g6b5 ? 0xF81F : 0x7C1F, red = r5g6b5 ? 0xF800 : 0x7C00;
  const uint16_t green = r5g6b5 ? 0x07E0 : 0x03E0;
  const std::string file =
      WriteRaw("key", rawimg::WriteRaw(rawimg::FromArgb(2, 1, {0xFFFF00FFu, 0xFFFF0000u}, format)));
  // Checks that the converter turns opaque magenta into exactly the key value; otherwise the
  // drawing below would fail for a reason that has nothing to do with the widget.
  ASSERT_EQ(rawimg::FromArgb(1, 1, {0xFFFF00FFu}, format).pixels[0], magenta);
  WriteTemplate("Pic", "MAIN root 0 0 800 600\nBITMAP pic 1 10 10 2 1\nEND\n");
  CWidgetInterface screen("Pic");
  ASSERT_TRUE(screen.Init());
  auto* widget = dynamic_cast<CWidgetBitmap*>(screen.FindWidget(1));
  ASSERT_NE(widget, nullptr);
  // The template gives no file, so the widget starts without a picture.
  EXPECT_FALSE(widget->HasImage());
  // The template's word BITMAP starts a widget, so a screen gives the file in code.
  widget->ParseParams({"pic", "1", "10", "10", "2", "1", "BITMAP", file});
  widget->AfterParse();
  ASSERT_TRUE(widget->HasImage());

  // Clears the display before every render, so a pixel from the last drawing cannot pass for a new
  // one. The widget covers columns 10 and 11; column 12 lies just outside and must stay background
  // in every case.
  auto draw = [&] {
    ClearDisplay(0xFF0000FFu);  // 0x001F in both formats
    screen.Render();
    return std::vector<uint32_t>{Pixel(10, 10), Pixel(11, 10), Pixel(12, 10)};
  };
  EXPECT_EQ(draw(), (std::vector<uint32_t>{0x001F, red, 0x001F}));
  widget->Clear();
  EXPECT_EQ(draw(), (std::vector<uint32_t>{0x001F, 0x001F, 0x001F}));
  // The key is now in the right-hand column instead of the left, so the result differs from the
  // first picture in both columns. It also shows that SetImage brings a picture back after Clear,
  // and that the key applies to pictures given in code as well as to loaded files.
  CMipImage next(2, 1, ScreenPixelFormat, 0, 1);
  {
    CImageLockScope lock(next, IMAGE_LOCK_WRITE);
    std::memcpy(next.PixelAddress(0, 0), &green, 2);
    std::memcpy(next.PixelAddress(1, 0), &magenta, 2);
  }
  widget->SetImage(next);
  EXPECT_EQ(draw(), (std::vector<uint32_t>{green, 0x001F, 0x001F}));
}
// True runs the test with a 5-6-5 display, false with a 5-5-5 one.
INSTANTIATE_TEST_SUITE_P(Formats, BitmapPaintTest, ::testing::Values(true, false));

}  // namespace
