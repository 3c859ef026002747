/*
 * Writes small TGA pictures into data channel 0, loads them by material or by name, and checks the
 * format, level count, pixels and trace lines that result. The shared pictures have a red top row
 * over green rows, so one loaded upside down shows in a single pixel. SetUp picks a display driver
 * and writes the files; tests then call a loader and read back through Pixel. Calling
 * trace->Take() before a load drops older lines, so the next Take covers that load alone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DisplayFixture.h"
#include "WorldTestSupport.h"
#include "image/Image.h"
#include "tgawrite/TgaWrite.h"
#include "world/Texture.h"

namespace {

using Vexagen::CDirectDrawSurface;

// Colour map: 0 black (the key), 1 red, 2 green, 3 blue; 24-bit entries.
const std::vector<uint8_t> kColorMap = {0, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0};
constexpr uint16_t kRed565 = 0xF800;
constexpr uint16_t kGreen565 = 0x07E0;

// A colour-mapped picture: top row red (index 1), the rest green (index 2), with the last pixel
// of the top row the key colour (index 0).
tgawrite::TgaFixture Mapped(uint16_t width, uint16_t height, bool topDown) {
  // Pixels are listed top row first whatever topDown says; the flag is just passed on to the
  // writer.
  tgawrite::TgaFixture f;
  f.imageType = 1;
  f.width = width;
  f.height = height;
  f.pixelDepth = 8;
  f.topDown = topDown;
  f.colorMapType = 1;
  f.colorMapEntrySize = 24;
  // Four entries of three bytes match the 12 bytes of kColorMap, stored blue, green, red: entry 1
  // is 0, 0, 0xFF, a pure red.
  f.colorMapLength = 4;
  f.colorMap = kColorMap;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) f.pixels.push_back(y == 0 ? (x + 1 == width ? 0 : 1) : 2);
  return f;
}

// A true-colour picture of the same pattern, 24 bits, or 32 with alpha.
tgawrite::TgaFixture TrueColour(uint16_t width, uint16_t height, uint8_t depth) {
  tgawrite::TgaFixture f;
  f.width = width;
  f.height = height;
  f.pixelDepth = depth;
  f.topDown = false;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const bool top = y == 0;
      f.pixels.insert(f.pixels.end(), {0, uint8_t(top ? 0 : 0xFF), uint8_t(top ? 0xFF : 0)});
      if (depth == 32) f.pixels.push_back(0xFF);
    }
  return f;
}

CDbMaterial Material(const char* file, uint32_t flags) {
  CDbMaterial m;
  m.names[0] = "mat";
  m.names[2] = file;
  m.params[6] = flags;
  return m;
}

// Reads one 16-bit pixel, with x and y counted in the chosen level's own size. It suits two-byte
// formats, so the 8-bit image further down is read through Pixels() instead. The lock is released
// before returning, so no call leaves the image locked.
uint16_t Pixel(CImage& image, uint32_t level, int x, int y) {
  image.Lock(IMAGE_LOCK_READ, level);
  uint16_t value;
  std::memcpy(&value, image.PixelAddress(x, y), 2);
  image.UnlockAll();
  return value;
}

class TextureTest : public WorldDiskTest {
 protected:
  void SetUp() override {
    // The base SetUp comes first because it creates the folders, the roots and the trace, and sets
    // the 16-bit formats the tests expect.
    WorldDiskTest::SetUp();
    platform::ResetWindows();
    platform::ResetDisplaySystem(platform::DefaultDisplayConfig());
    platform::SetDisplayBackend(nullptr);
    Vexagen::DirectXVersion = 0x700;
    ASSERT_TRUE(SelectDisplayDriver3D("display", "Direct3D HAL"));
    platform::TakeDebugCapture();
    Put(0, "TEX/map256x64.tga", Bytes(tgawrite::WriteTga(Mapped(256, 64, false))));
    Put(0, "TEX/map64.tga", Bytes(tgawrite::WriteTga(Mapped(64, 64, false))));
    Put(0, "TEX/map64top.tga", Bytes(tgawrite::WriteTga(Mapped(64, 64, true))));
    Put(0, "TEX/true256x64.tga", Bytes(tgawrite::WriteTga(TrueColour(256, 64, 24))));
    Put(0, "TEX/alpha.tga", Bytes(tgawrite::WriteTga(TrueColour(16, 16, 32))));
  }
  void TearDown() override {
    Vexagen::CDirectDraw::ForgetDrivers();
    platform::ResetWindows();
    platform::ResetDisplaySystem(platform::DefaultDisplayConfig());
    WorldDiskTest::TearDown();
  }
  CMaterialTextureLoader Loader() const { return CMaterialTextureLoader("TEX\\", false); }

  testsupport::QuietPlatform quiet;
};

// Each row is one load. In the first, the smaller side of 256 x 64 is 64: 6 halvings + 1 - 2 gives
// 5 levels. A full 64 x 64 chain runs 64, 32, 16, 8, 4, 2, 1, which makes 7. On the Direct3D side
// a key or a true-colour source brings the count down to 1, and the 32-bit file takes the alpha
// format even when keyed.
TEST_F(TextureTest, FormatLevelsAndFlipByKindKeyMipAndPath) {
  const CPixelFormat plain(PFID_R5G6B5), keyed(PFID_A1R5G5B5), alpha(PFID_A4R4G4B4);
  const struct {
    const char* file;
    uint32_t flags;
    bool software;
    CPixelFormat format;
    uint32_t levels;
    bool flipLine;
  } cases[] = {
      // Software: the screen format; colour-mapped files with the mip bit get halvings + 1 - 2.
      {"map256x64.tga", kMaterialSoftMipMap, true, plain, 5, false},
      {"map256x64.tga", 0, true, plain, 1, false},
      {"map64.tga", kMaterialSoftMipMap | kMaterialColorKeyed, true, plain, 5, false},
      {"true256x64.tga", kMaterialSoftMipMap, true, plain, 1, false},
      // Direct3D: colour-mapped unkeyed surfaces carry the full chain.
      {"map64.tga", 0, false, plain, 7, true},
      {"map64.tga", kMaterialSoftMipMap, false, plain, 7, true},
      {"map64top.tga", 0, false, plain, 7, false},
      {"map64.tga", kMaterialColorKeyed, false, keyed, 1, true},
      {"true256x64.tga", 0, false, plain, 1, false},
      {"true256x64.tga", kMaterialColorKeyed, false, keyed, 1, false},
      {"alpha.tga", 0, false, alpha, 1, false},
      {"alpha.tga", kMaterialColorKeyed, false, alpha, 1, false},
  };
  for (const auto& c : cases) {
    const std::string label =
        std::string(c.file) + " flags " + std::to_string(c.flags) + (c.software ? " soft" : " d3d");
    SoftwareRendering = c.software;
    CTextureEntry entry;
    trace->Take();
    Loader().Load(Material(c.file, c.flags), entry);
    EXPECT_EQ(entry.name, c.file) << label;
    // The cast gives both branches the type CImage&, so the reference binds to the entry's own
    // member without a copy.
    CImage& image = c.software ? static_cast<CImage&>(entry.texture.image) : entry.texture.surface;
    CImage& unused = c.software ? static_cast<CImage&>(entry.texture.surface) : entry.texture.image;
    EXPECT_EQ(unused.Width(), 0u) << label;
    EXPECT_EQ(image.Format(), c.format) << label;
    EXPECT_EQ(image.Levels(), c.levels) << label;
    const std::string lines = trace->Take();
    // Compares presence with the expectation, so a stray flip line fails as much as a missing one.
    // It is expected just for bottom-up colour-mapped files on the Direct3D side.
    EXPECT_EQ(lines.find("INFO: Flip texture...") != std::string::npos, c.flipLine) << label;
    EXPECT_EQ(lines.find("WARNING"), std::string::npos) << label << lines;
  }
}

TEST_F(TextureTest, PixelsArriveTopRowFirstInEveryLevel) {
  CMipImage soft;
  ASSERT_TRUE(Loader().LoadSoft(Material("map256x64.tga", kMaterialSoftMipMap), soft));
  EXPECT_EQ(Pixel(soft, 0, 0, 0), kRed565);
  EXPECT_EQ(Pixel(soft, 0, 0, 1), kGreen565);
  EXPECT_EQ(Pixel(soft, 0, 255, 0), 0);        // the key colour without a key: black
  EXPECT_EQ(Pixel(soft, 4, 3, 3), kGreen565);  // 16 x 4, filtered from the green rows

  CDirectDrawSurface surface;
  ASSERT_TRUE(Loader().LoadSurface(Material("map64.tga", 0), surface));
  EXPECT_EQ(Pixel(surface, 0, 0, 0), kRed565);
  EXPECT_EQ(Pixel(surface, 0, 5, 63), kGreen565);
  EXPECT_EQ(Pixel(surface, 3, 4, 4), kGreen565);  // every level was loaded
  // Level 5 is 2 x 2, and its lower row stands for source rows 32 to 63, all green, so the red top
  // row cannot tint it.
  EXPECT_EQ(Pixel(surface, 5, 0, 1), kGreen565);

  CDirectDrawSurface keyed;
  ASSERT_TRUE(Loader().LoadSurface(Material("map64.tga", kMaterialColorKeyed), keyed));
  // 0xFC00 is the alpha bit 0x8000 plus red 31 << 10 = 0x7C00.
  EXPECT_EQ(Pixel(keyed, 0, 0, 0), 0xFC00);   // opaque red
  EXPECT_EQ(Pixel(keyed, 0, 63, 0), 0x0000);  // the key: transparent

  CMipImage trueColour;
  ASSERT_TRUE(Loader().LoadSoft(Material("true256x64.tga", 0), trueColour));
  EXPECT_EQ(Pixel(trueColour, 0, 7, 0), kRed565);
  EXPECT_EQ(Pixel(trueColour, 0, 7, 63), kGreen565);
}

// Covers the loader that takes a file name instead of a material. Its software form keeps the
// 8-bit indices and holds the brightness levels in palette rows. Its surfaces are 16-bit with one
// level, even for the unkeyed file that the material loader gives 7.
TEST_F(TextureTest, NamedLoaderKeepsIndicesBehindAShadedPalette) {
  CNamedTextureLoader loader;
  loader.m_PlainFormat = CPixelFormat(PFID_R5G6B5);
  loader.m_KeyedFormat = CPixelFormat(PFID_A1R5G5B5);
  loader.m_AlphaFormat = CPixelFormat(PFID_A4R4G4B4);
  loader.m_bColorKeyed = true;
  loader.m_Folder = "TEX\\";
  CMipImage image;
  ASSERT_TRUE(loader.LoadSoft("map64.tga", image));
  EXPECT_EQ(image.Format(), CPixelFormat(PFID_PALETTE8));
  EXPECT_EQ(image.Levels(), 1u);
  EXPECT_EQ(image.Pixels()[0], 1);  // top row first
  EXPECT_EQ(image.Pixels()[64], 2);
  CMemoryImage& palette = image.Palette();
  EXPECT_EQ(palette.Width(), 256u);
  EXPECT_EQ(palette.Height(), 35u);
  EXPECT_EQ(Pixel(palette, 0, 1, 0), kRed565);
  EXPECT_EQ(Pixel(palette, 0, 2, 0), kGreen565);
  EXPECT_EQ(Pixel(palette, 0, 200, 0), 0);      // past the colour map
  // Row 34 is 3 + level 31: red 31 * 31 / 32 rounds down to 30, and 30 << 11 is 0xF000.
  EXPECT_EQ(Pixel(palette, 0, 1, 34), 0xF000);  // red at 31/32

  CDirectDrawSurface surface;
  ASSERT_TRUE(loader.LoadSurface("map64.tga", surface));
  EXPECT_EQ(surface.Format(), CPixelFormat(PFID_A1R5G5B5));
  EXPECT_EQ(surface.Levels(), 1u);
  // The first Take in this test, so it covers the software load as well as the surface: this
  // loader reports no flip for a bottom-up file.
  EXPECT_EQ(trace->Take().find("Flip texture"), std::string::npos);
  loader.m_bColorKeyed = false;
  ASSERT_TRUE(loader.LoadSurface("map64.tga", surface));
  EXPECT_EQ(surface.Format(), CPixelFormat(PFID_R5G6B5));
  EXPECT_EQ(surface.Levels(), 1u);
  ASSERT_TRUE(loader.LoadSurface("alpha.tga", surface));
  EXPECT_EQ(surface.Format(), CPixelFormat(PFID_A4R4G4B4));

  CTextureEntry entry;
  SoftwareRendering = false;
  loader.m_bForceSoftware = true;
  loader.Load("map64.tga", entry);
  EXPECT_EQ(entry.name, "map64.tga");
  EXPECT_EQ(entry.texture.image.Width(), 64u);
  EXPECT_EQ(entry.texture.surface.Width(), 0u);
}

TEST_F(TextureTest, MissingOrDamagedFileGivesTheWhiteTexture) {
  tgawrite::TgaFixture huge = Mapped(4, 4, true);
  // The header claims 65535 x 65535 while 16 pixels follow; this is expected to count as
  // unreadable, not as a file cut short.
  huge.width = 65535;
  huge.height = 65535;
  tgawrite::TgaFixture indices16 = Mapped(4, 4, true);
  indices16.pixelDepth = 16;
  indices16.pixels.resize(32, 1);
  tgawrite::TgaFixture grey = Mapped(4, 4, true);
  grey.imageType = 3;
  Put(0, "TEX/huge.tga", Bytes(tgawrite::WriteTga(huge)));
  Put(0, "TEX/indices16.tga", Bytes(tgawrite::WriteTga(indices16)));
  Put(0, "TEX/grey.tga", Bytes(tgawrite::WriteTga(grey)));
  Put(0, "TEX/header.tga", "too short");
  const struct {
    const char* file;
    const char* line;
  } cases[] = {
      {"gone.tga", "** WARNING: texture TEX\\gone.tga introuvable...\n"},
      {"huge.tga", "** WARNING: texture TEX\\huge.tga illisible"},
      {"indices16.tga", "** WARNING: texture TEX\\indices16.tga illisible"},
      {"grey.tga", "** WARNING: texture TEX\\grey.tga illisible"},
      {"header.tga", "** WARNING: texture TEX\\header.tga illisible"},
  };
  CNamedTextureLoader named;
  named.m_PlainFormat = CPixelFormat(PFID_R5G6B5);
  named.m_Folder = "TEX\\";
  for (const auto& c : cases) {
    // Runs each file through both loaders and both targets. Even forms fill the image and odd ones
    // the surface, which form % 2 relies on below.
    for (int form = 0; form < 4; ++form) {
      CMipImage image;
      CDirectDrawSurface surface;
      trace->Take();
      bool result = true;
      switch (form) {
        case 0:
          result = Loader().LoadSoft(Material(c.file, kMaterialSoftMipMap), image);
          break;
        case 1:
          result = Loader().LoadSurface(Material(c.file, 0), surface);
          break;
        case 2:
          result = named.LoadSoft(c.file, image);
          break;
        case 3:
          result = named.LoadSurface(c.file, surface);
          break;
      }
      CImage& white = form % 2 ? static_cast<CImage&>(surface) : image;
      EXPECT_FALSE(result) << c.file << " form " << form;
      EXPECT_EQ(white.Width(), 32u) << c.file << " form " << form;
      EXPECT_EQ(white.Levels(), 1u) << c.file << " form " << form;
      EXPECT_EQ(white.Format(), CPixelFormat(PFID_R5G6B5)) << c.file;
      EXPECT_EQ(Pixel(white, 0, 31, 31), 0xFFFF) << c.file << " form " << form;
      const std::string lines = trace->Take();
      EXPECT_NE(lines.find(c.line), std::string::npos) << c.file << " form " << form << lines;
    }
  }
}

TEST_F(TextureTest, ShortFilesLeaveZerosAndRunLengthFilesDecode) {
  std::string cut = Bytes(tgawrite::WriteTga(Mapped(64, 64, true)));
  // The file is top-down with one byte per pixel, so taking 64 * 10 bytes off the end removes rows
  // 54 to 63 and leaves row 53 as the last.
  cut.resize(cut.size() - 64 * 10);  // the last ten rows are missing
  Put(0, "TEX/cut.tga", cut);
  tgawrite::TgaFixture packed = Mapped(64, 64, false);
  packed.imageType = 9;
  packed.imageId = {'i', 'd'};
  Put(0, "TEX/packed.tga", Bytes(tgawrite::WriteTga(packed)));

  CMipImage image;
  trace->Take();
  // Unlike an unreadable file, a short one still counts as loaded: the result is true and a
  // warning is traced.
  EXPECT_TRUE(Loader().LoadSoft(Material("cut.tga", 0), image));
  EXPECT_EQ(Pixel(image, 0, 0, 53), kGreen565);
  EXPECT_EQ(Pixel(image, 0, 0, 54), 0);
  EXPECT_NE(trace->Take().find("** WARNING: texture TEX\\cut.tga incompl\xE8te..."),
            std::string::npos);

  ASSERT_TRUE(Loader().LoadSoft(Material("packed.tga", 0), image));
  EXPECT_EQ(Pixel(image, 0, 0, 0), kRed565);
  EXPECT_EQ(Pixel(image, 0, 9, 40), kGreen565);
  EXPECT_EQ(trace->Take().find("WARNING"), std::string::npos);
}

// Checks the rows built from a palette of white and red. Row 0 holds the colours, rows 1 and 2 one
// 32-bit word per entry, and rows 3 to 34 the levels 0 to 31. For R5G6B5 red at level 16, 31 * 16
// / 32 gives 15, and 15 << 11 is 0x7800.
TEST(ShadeTable, RowsForBothLayouts) {
  const struct {
    uint32_t plain;
    uint16_t white, red;
    uint32_t whiteWide;
    uint16_t white1, white16, white31, red16, red31;
  } cases[] = {
      {PFID_R5G6B5, 0xFFFF, 0xF800, 0xF8FCF8, 0x0020, 0x7BEF, 0xF79E, 0x7800, 0xF000},
      {PFID_R5G5B5, 0x7FFF, 0x7C00, 0xF8F8F8, 0x0000, 0x3DEF, 0x7BDE, 0x3C00, 0x7800},
  };
  for (const auto& c : cases) {
    const CPixelFormat plain(c.plain);
    CMipImage image;
    image.CreatePaletted(1, 1, CPixelFormat(PFID_PALETTE8), 2, 35, plain);
    CMemoryImage& palette = image.Palette();
    // Fills the palette with a pattern first, so an expected 0 passes only if BuildShadeTable
    // wrote it.
    std::memset(palette.Pixels(), 0xAB, 2 * 35 * 2);
    std::memcpy(palette.PixelAddress(0, 0), &c.white, 2);
    std::memcpy(palette.PixelAddress(1, 0), &c.red, 2);
    BuildShadeTable(palette, plain);
    uint32_t words[2];
    // Two words take 8 bytes, exactly two rows of two 16-bit entries. White in R5G6B5 widens to 31
    // << 3 = 0xF8 and 63 << 2 = 0xFC.
    std::memcpy(words, palette.PixelAddress(0, 1), 8);
    EXPECT_EQ(words[0], c.whiteWide) << c.plain;
    EXPECT_EQ(words[1], c.whiteWide & 0xFF0000) << c.plain;
    const struct {
      int entry, level;
      uint16_t want;
    } rows[] = {{0, 0, 0},          {1, 0, 0},        {0, 1, c.white1}, {0, 16, c.white16},
                {0, 31, c.white31}, {1, 16, c.red16}, {1, 31, c.red31}};
    for (const auto& r : rows)
      EXPECT_EQ(Pixel(palette, 0, r.entry, 3 + r.level), r.want)
          << c.plain << " entry " << r.entry << " level " << r.level;
  }
}

// The count is the halvings of the smaller side + 1 - 2, but at least 1: 64 x 256 gives 6 + 1 - 2
// = 5, 8 x 8 gives 3 + 1 - 2 = 2, and 3 x 3 would give 0 and is raised to 1.
TEST(SoftMipLevels, SmallerSideDecides) {
  const struct {
    uint32_t width, height, levels;
  } cases[] = {{256, 256, 7}, {256, 64, 5}, {64, 256, 5}, {4, 64, 1},
               {3, 3, 1},     {2, 8, 1},    {1, 1, 1},    {8, 8, 2}};
  for (const auto& c : cases)
    EXPECT_EQ(SoftMipLevels(c.width, c.height), c.levels) << c.width << "x" << c.height;
}

}  // namespace
