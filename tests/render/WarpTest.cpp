// Pre-rendered backgrounds: the depth conversion, the raw and packed depth files with their
// stretch and the shadow depth, the pictures (packed and plain), the load states with what they
// open, the sprite sets, and the refusal of every damaged file without a crash.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "DiskFixture.h"
#include "TestSupport.h"
#include "WarpFiles.h"
#include "common/Log.h"
#include "image/Blit.h"
#include "lzpack/LzPack.h"
#include "lzpack/TgpWrite.h"
#include "platform/Processor.h"
#include "platform/sprites/SpriteLibrary.h"
#include "render/SprLib.h"
#include "render/Sprite.h"
#include "render/Warp.h"
#include "spr/SprTool.h"
#include "tgawrite/TgaWrite.h"
#include "zbf3/Zbf3Tool.h"

namespace {

// Writes small background files into a temporary WARPS folder, runs one load step or a whole load
// of a CWarp over them, and compares the filled images, load state and trace text with values
// worked out from the same sample formulas. The fixture owns the colour, depth and shadow images
// and both sprite set pointers; each CWarp gets their addresses, so results are read from the
// fixture even after a temporary CWarp is gone. Images must run before Warp, because it also
// stores the two formats passed on. Reading the trace closes it, so a test that needs more trace
// has to open it again.
const CPixelFormat k555(PFID_R5G5B5), k565(PFID_R5G6B5), kD16(PFID_D16), kD32(PFID_D32),
    kZ32(PFID_Z32);

using warpfiles::ColourAt;
using warpfiles::Count;
using warpfiles::Depth;
using warpfiles::SampleAt;
using warpfiles::Str;
using warpfiles::Tgp;
using warpfiles::Zbf3;

// Copies the two bytes out instead of casting the address, which avoids alignment and aliasing
// trouble. The image must hold 16-bit pixels, or the result is just part of a wider one.
uint16_t Pixel16(CImage& image, uint32_t x, uint32_t y) {
  uint16_t v;
  std::memcpy(&v, image.PixelAddress(int32_t(x), int32_t(y)), 2);
  return v;
}
uint32_t Pixel32(CImage& image, uint32_t x, uint32_t y) {
  uint32_t v;
  std::memcpy(&v, image.PixelAddress(int32_t(x), int32_t(y)), 4);
  return v;
}
// Takes the four bytes as a float without conversion, so it makes sense just for an image that
// stores float depths, such as kD32 here.
float PixelFloat(CImage& image, uint32_t x, uint32_t y) {
  float v;
  std::memcpy(&v, image.PixelAddress(int32_t(x), int32_t(y)), 4);
  return v;
}
// Gives an image a known value before a load, so that a pixel still holding it afterwards proves
// nothing wrote there. It writes two bytes per pixel and so suits 16-bit images alone.
void Fill16(CMipImage& image, uint16_t value) {
  image.Lock(IMAGE_LOCK_WRITE, 0);
  for (uint32_t y = 0; y < image.Height(); ++y)
    for (uint32_t x = 0; x < image.Width(); ++x)
      std::memcpy(image.PixelAddress(int32_t(x), int32_t(y)), &value, 2);
  image.UnlockAll();
}

// A 16-bit TGA (r5g5b5) of the given pixels.
std::vector<uint8_t> Tga16(uint16_t width, uint16_t height, bool topDown,
                           uint16_t (*pixel)(uint32_t, uint32_t) = ColourAt) {
  // Rows go in top first for either value of topDown. The tests expect ColourAt(x, y) at (x, y) in
  // both cases, so the turning of rows is left to the writer.
  tgawrite::TgaFixture f;
  f.width = width;
  f.height = height;
  f.pixelDepth = 16;
  f.topDown = topDown;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const uint16_t v = pixel(x, y);
      // TGA stores 16-bit pixels low byte first: ColourAt(1, 0) is 31 and goes out as 0x1F, 0x00.
      f.pixels.push_back(uint8_t(v));
      f.pixels.push_back(uint8_t(v >> 8));
    }
  return tgawrite::WriteTga(f);
}

// What a packed file decodes to, pixel by pixel.
std::vector<float> Decoded(const std::vector<uint8_t>& file) {
  // Expected values for packed files come from the decoder and not from SampleAt, so the tests do
  // not depend on packing being free of loss. A decoding error is recorded as a test failure, but
  // the pixels are returned all the same.
  CZbf3Header header;
  zbf3tool::DepthImage depth;
  std::string error;
  EXPECT_TRUE(zbf3tool::DecodeZbf3(file, header, depth, error)) << error;
  return depth.pixels;
}

// Each text is a whole trace line (the trace ends every line with CR LF), found in this order.
void ExpectLines(const std::string& trace, const std::vector<std::string>& lines) {
  size_t at = 0;
  for (const std::string& line : lines) {
    // The leading line feed ties the text to the start of a line, so the very first line of the
    // trace can never match. A text that itself ends in a line feed matches a traced message with
    // its own line feed before the CR LF.
    const size_t found = trace.find("\n" + line + "\r\n", at);
    ASSERT_NE(found, std::string::npos) << "missing: " << line << "\nin:\n" << trace;
    // Steps past the leading line feed alone, so the line feed that ends this match can still
    // serve as the start of the next line.
    at = found + 1;
  }
}

// Holds what the background manager would otherwise supply: the shared images, their formats, the
// folder and the two sprite set pointers. A CWarp keeps no images of its own here, so two of them
// made in one test write into the same ones, and these members have to outlive each CWarp.
class WarpTest : public DiskFixture {
 protected:
  void SetUp() override {
    // The base comes first, since the trace file and the WARPS folder below live on the disk it
    // sets up. The resets after it clear process-wide sprite and module state, so that a test does
    // not depend on the one before it.
    DiskFixture::SetUp();
    SprLib_Unload();
    platform::ResetModules();
    platform::sprites::ResetSpriteLibraryRecord();
    // A fixed processor description keeps results independent of the machine that runs the tests.
    m_cpu.description = *platform::ParseCpuDescription("pentium2");
    platform::SetProcessor(&m_cpu);
    ASSERT_TRUE(OpenTraceFile("TRACE.TXT"));
    std::filesystem::create_directories(tmp.Path() / "install/WARPS");
  }
  void TearDown() override {
    // The fixture owns the sets that a load leaves in these pointers. They are deleted before the
    // sprite library is unloaded, because their sprites hold banks; deleting null is harmless for
    // tests that made none.
    delete m_pForeground;
    delete m_pBackground;
    m_pForeground = m_pBackground = nullptr;
    // A test that called TraceText has already closed the file, hence the check.
    if (TraceFile.IsOpen()) TraceFile.Close();
    // m_cpu is a member of this fixture, so the global pointer to it must be dropped before the
    // fixture is destroyed.
    platform::SetProcessor(nullptr);
    SprLib_Unload();
    platform::ResetModules();
    DiskFixture::TearDown();
  }

  // The manager's images: colour 800 x 600 (or as given) in the screen format, depth in the
  // depth-buffer format, shadow depth of the shadow size.
  void Images(const CPixelFormat& screen, const CPixelFormat& depth, uint32_t width = 800,
              uint32_t height = 600, uint32_t shadow = 0) {
    m_Colour.Create(width, height, screen, int32_t(width), 1);
    m_Depth.Create(width, height, depth, 0, 1);
    // With the default of 0 the shadow image is left as it is, which suits tests that never use
    // shadow type 2.
    if (shadow) m_Shadow.Create(shadow, shadow, kZ32, 0, 1);
    // Warp hands these two formats on, so they must match the images just created.
    m_Screen = screen;
    m_DepthFormat = depth;
  }
  std::unique_ptr<CWarp> Warp(const char* name = "r1", int32_t shadowType = 1) {
    // The 800 x 600 stays fixed even when Images made smaller images. Stretching follows the
    // image: an 80 x 60 raw depth into an 80 x 60 image traces "do_strech != true". The sprite set
    // pointers go in by address, so a load can replace the sets.
    return std::make_unique<CWarp>(name, &m_Colour, &m_Depth, &m_Shadow, m_Screen, m_DepthFormat,
                                   800, 600, &m_Folder, shadowType, &m_pForeground, &m_pBackground);
  }
  void File(const std::string& name, const std::vector<uint8_t>& bytes) {
    Install("WARPS/" + name, Str(bytes));
  }
  std::string TraceText() {
    // Closing first makes sure the whole text is on disk. Nothing more is recorded until
    // OpenTraceFile is called again, and that starts a fresh trace, which the load state test
    // relies on.
    TraceFile.Close();
    return tmp.Read("overlay/c/TRACE.TXT");
  }
  // Expects FatalError with this text.
  template <class F>
  void ExpectFatal(F&& f, const std::string& text) {
    // A fatal error arrives here as std::domain_error. A plain return counts as a failure, and an
    // exception of another type passes through to the test framework.
    try {
      f();
      ADD_FAILURE() << "no fatal error, expected " << text;
    } catch (const std::domain_error& e) {
      EXPECT_EQ(std::string(e.what()), text);
    }
  }

  platform::ScriptedProcessor m_cpu;
  CMipImage m_Colour, m_Depth, m_Shadow;
  CPixelFormat m_Screen, m_DepthFormat;
  CStrn m_Folder{"WARPS\\"};
  CSpriteMan* m_pForeground = nullptr;
  CSpriteMan* m_pBackground = nullptr;
};

// The table fits planes at 100 and 10000 with depth (1 - 100 w) / 0.99, clamped to 0..1, times
// 65535 and cut. For w = 0.001 that is 0.9 / 0.99 = 0.90909, giving 59577; for w = 0 it is 1.0101,
// clamped to 65535; for w = 0.02 it is negative, clamped to 0. NaN has to land on the far side.
TEST(WarpDepth, ReciprocalDepthsBecomeSixteenBitDepthsClampedToThePlanes) {
  struct Case {
    float w;
    uint16_t d16;
  } cases[] = {
      {0.01f, 0},        // the near plane
      {0.0001f, 65534},  // the far plane, just below 1 after rounding
      {0.001f, 59577},
      {0.0f, 65535},   // a sky pixel stays far, not near the camera
      {0.02f, 0},      // nearer than the near plane stays near, not far
      {1e-6f, 65535},  // beyond the far plane
      {-0.5f, 65535},
      {std::numeric_limits<float>::quiet_NaN(), 65535},
      {std::numeric_limits<float>::infinity(), 0},
      {0.005f, 33098},
  };
  for (const Case& c : cases) EXPECT_EQ(CWarp::DepthToD16(c.w), c.d16) << c.w;
}

TEST(WarpDepth, TheRowConversionGivesTheSameDepthsAsTheExtendedRule) {
  // Across the planes and beyond, every 97th float, and the values whose difference rounded to
  // double falls exactly between two floats.
  std::vector<float> samples = {0.0009765625f,
                                0.0029296875f,
                                0.00537109375f,
                                0.00946044922f,
                                0.0f,
                                -0.0f,
                                1e-30f,
                                5.0f,
                                std::numeric_limits<float>::quiet_NaN(),
                                std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::denorm_min()};
  uint32_t from, to;
  const float low = 0.00009f, high = 0.0102f;
  std::memcpy(&from, &low, 4);
  std::memcpy(&to, &high, 4);
  // For positive floats, counting up the bit pattern walks through the values in order. From
  // 0.00009 to 0.0102, a little past both planes, a step of 97 gives roughly 590 thousand samples.
  for (uint32_t bits = from; bits <= to; bits += 97) {
    float w;
    std::memcpy(&w, &bits, 4);
    samples.push_back(w);
  }
  std::vector<uint16_t> row(samples.size());
  // The row is converted in one call, with the special values in front of the ordinary ones, so
  // NaN, infinities and zeros are also tried side by side with normal neighbours.
  CWarp::DepthRowToD16(samples.data(), row.data(), samples.size());
  for (size_t i = 0; i < samples.size(); ++i)
    ASSERT_EQ(row[i], CWarp::DepthToD16(samples[i])) << samples[i];
}

TEST(WarpDepth, NearestNeighbourResamplingRepeatsOrSkipsSamples) {
  // 3 x 2 into 6 x 4: every sample twice across and down; 6 x 4 back into 4 x 3: quotients 1.5
  // and 4/3, cut toward zero.
  const uint32_t small[] = {1, 2, 3, 4, 5, 6};
  uint32_t big[24];
  CWarp::Resample(big, 6, 4, 6, small, 3, 2, 3);
  const uint32_t doubled[] = {1, 1, 2, 2, 3, 3, 1, 1, 2, 2, 3, 3,
                              4, 4, 5, 5, 6, 6, 4, 4, 5, 5, 6, 6};
  EXPECT_EQ(std::vector<uint32_t>(big, big + 24), std::vector<uint32_t>(doubled, doubled + 24));
  uint32_t odd[12];
  // For the last row, int(1.333 * 2) is 2, which is 4 4 5 5 6 6 in the big picture; columns 0, 1,
  // 3 and 4 of it give 4 4 5 6.
  CWarp::Resample(odd, 4, 3, 4, big, 6, 4, 6);
  // rows 0, 1, 2 (int(1.333 y)), columns 0, 1, 3, 4 (int(1.5 x))
  const uint32_t expected[] = {1, 1, 2, 3, 1, 1, 2, 3, 4, 4, 5, 6};
  EXPECT_EQ(std::vector<uint32_t>(odd, odd + 12), std::vector<uint32_t>(expected, expected + 12));
  // An empty source fills nothing and reads nothing.
  uint32_t untouched[2] = {7, 7};
  CWarp::Resample(untouched, 2, 1, 2, nullptr, 0, 0, 0);
  EXPECT_EQ(untouched[0], 7u);
}

TEST_F(WarpTest, ARawDepthOfHalfSizeIsDoubledAndTheViewKept) {
  Images(k565, kD16);
  // Installed without the trailing "#", so the loader first misses "r1.zbf#", which explains the
  // warning expected in the trace below, and then falls back to this name.
  File("r1.zbf", zbf3tool::WriteRawDepth(Depth(400, 300, {10, -20, 30.5f}, {0, 1, 2}, 45.0f)));
  auto warp = Warp();
  ASSERT_TRUE(warp->LoadRaw());
  EXPECT_EQ(warp->GetLoadState(), CWarp::kStateFilled);
  EXPECT_EQ(m_Depth.Format(), kD16);
  EXPECT_EQ(m_Depth.Width(), 800u);
  EXPECT_EQ(m_Depth.Height(), 600u);
  // Each sample covers a 2 x 2 block: pixel (555, 301) takes sample (277, 150). Odd and even
  // positions at both ends show a shift by one pixel.
  for (uint32_t y : {0u, 1u, 2u, 3u, 301u, 599u})
    for (uint32_t x : {0u, 1u, 2u, 3u, 555u, 799u})
      ASSERT_EQ(Pixel16(m_Depth, x, y), CWarp::DepthToD16(SampleAt(x / 2, y / 2))) << x << "," << y;
  EXPECT_EQ(warp->GetPosCam(), CVector(10, -20, 30.5f));
  EXPECT_EQ(warp->GetTargetCam(), CVector(0, 1, 2));
  EXPECT_EQ(warp->GetFov(), 45.0f);
  ExpectLines(TraceText(), {"INFO: CWarp[ r1 ]::LoadRaw ()...\n",
                            "*********** WARNING ***********:  CWarp::LoadZBuff (WARPS\\r1.zbf#):\n"
                            "File not found...",
                            "CWarp : PosCam 10.000000 -20.000000 30.500000\n",
                            "CWarp : TargetCam 0.000000 1.000000 2.000000\n",
                            "head.PixelFormat()!=m_pfZB\n", "do_strech == true\n"});
}

TEST_F(WarpTest, TheHashFormIsPreferredWithoutAWarningAndBothMissingIsFatal) {
  Images(k565, kD16, 80, 60);
  File("r1.zbf#", zbf3tool::WriteRawDepth(Depth(80, 60)));
  zbf3tool::DepthImage other = Depth(80, 60);
  // Zeros convert to 65535, while SampleAt(5, 7) is 1/276 and converts to about 42200, so reading
  // the wrong file cannot go unnoticed.
  for (float& w : other.pixels) w = 0.0f;
  File("r1.zbf", zbf3tool::WriteRawDepth(other));
  ASSERT_TRUE(Warp()->LoadRaw());
  EXPECT_EQ(Pixel16(m_Depth, 5, 7), CWarp::DepthToD16(SampleAt(5, 7)));
  std::string trace = TraceText();
  EXPECT_EQ(trace.find("WARNING"), std::string::npos) << trace;
  ExpectLines(trace, {"CWarp::LoadZBuff (WARPS\\r1.zbf#):\nFile ok...", "do_strech != true\n"});

  // With both names missing, the fatal text carries the second one tried, the name without "#".
  ExpectFatal([&] { Warp("gone")->LoadRaw(); },
              "CWarp::LoadZBuff (WARPS\\gone.zbf):\nFile not found...");
}

TEST_F(WarpTest, ADepthBufferInD32KeepsTheFloats) {
  Images(k565, kD32, 40, 20);
  File("same.zbf#", zbf3tool::WriteRawDepth(Depth(40, 20)));
  File("half.zbf#", zbf3tool::WriteRawDepth(Depth(20, 10)));
  ASSERT_TRUE(Warp("same")->LoadRaw());
  EXPECT_EQ(m_Depth.Format(), kD32);
  // The file already holds the format of the depth buffer, so the floats are copied bit for bit
  // and can be compared exactly.
  EXPECT_EQ(PixelFloat(m_Depth, 39, 19), SampleAt(39, 19));
  ASSERT_TRUE(Warp("half")->LoadRaw());
  // The 20 x 10 samples are doubled to 40 x 20, so (39, 19) reads sample (19, 9), and (2, 3) reads
  // (1, 1).
  EXPECT_EQ(PixelFloat(m_Depth, 39, 19), SampleAt(19, 9));
  EXPECT_EQ(PixelFloat(m_Depth, 2, 3), SampleAt(1, 1));
  const std::string trace = TraceText();
  EXPECT_EQ(Count(trace, "head.PixelFormat()==m_pfZB\n"), 2u);
}

TEST_F(WarpTest, ShadowTypeTwoMakesTheShadowDepthFromTheSamplesBeforeConversion) {
  Images(k565, kD16, 80, 60, 40);
  File("r1.zbf", zbf3tool::WriteRawDepth(Depth(160, 120)));
  File("p1.zbf3", Zbf3(Depth(80, 60)));
  const std::vector<float> packed = Decoded(Zbf3(Depth(80, 60)));
  // The sample of shadow pixel (x, y): the 80 x 60 samples resampled into 40 x 40 (quotients 2
  // and 1.5); the raw file is first resampled from 160 x 120 into the depth image's 80 x 60.
  auto raw = [](uint32_t x, uint32_t y) {
    // The two steps cut separately, and that shows. For y = 17, 1.5 * 17 = 25.5 is cut to 25 and
    // then doubled to file row 50, whereas going straight from 120 rows to 40 would give row 51.
    return SampleAt(2 * (2 * x), 2 * uint32_t(1.5f * float(y)));
  };
  auto fromPacked = [&](uint32_t x, uint32_t y) {
    return packed[size_t(uint32_t(1.5f * float(y))) * 80 + 2 * x];
  };
  for (const char* name : {"r1", "p1"}) {
    SCOPED_TRACE(name);
    m_Shadow.Create(40, 40, kD16, 0, 1);  // whatever it held, it comes back in z32
    auto warp = Warp(name);
    // The warp was made with type 1, so this change to 2 makes it read its depth at once, without
    // a call to Load. That leaves it in kStateFilled, and no picture is needed.
    warp->SetShadowType(2);
    EXPECT_EQ(warp->GetShadowType(), 2);
    EXPECT_EQ(warp->IsDepthPacked(), name[0] == 'p');
    EXPECT_EQ(warp->GetLoadState(), CWarp::kStateFilled);
    ASSERT_EQ(m_Shadow.Format(), kZ32);
    ASSERT_EQ(m_Shadow.Width(), 40u);
    for (uint32_t y : {0u, 1u, 2u, 17u, 39u})
      for (uint32_t x : {0u, 1u, 20u, 39u}) {
        const float w = name[0] == 'p' ? fromPacked(x, y) : raw(x, y);
        // The shadow depth is the reciprocal depth times 2 to the 31st, cut to an integer; 1/150
        // becomes about 14.3 million. It is taken from the float samples, since the 16-bit depths
        // would have lost the precision.
        ASSERT_EQ(Pixel32(m_Shadow, x, y), uint32_t(int64_t(double(w) * 2147483648.0)))
            << x << "," << y;
      }
    // The depth image itself is converted as always.
    const float w = name[0] == 'p' ? packed[7 * 80 + 5] : SampleAt(10, 14);
    // The raw file is 160 x 120, so depth pixel (5, 7) comes from sample (10, 14); the packed one
    // is 80 x 60 and is read at its own index, 7 * 80 + 5.
    EXPECT_EQ(Pixel16(m_Depth, 5, 7), CWarp::DepthToD16(w));
  }
  // Another type changes nothing but the type.
  m_Shadow.Create(4, 4, kD16, 0, 1);
  // Starts at type 2 and goes to 1. No file is read, so the state stays kStateCreated and the 4 x
  // 4 image keeps its 16-bit format.
  auto warp = Warp("r1", 2);
  warp->SetShadowType(1);
  EXPECT_EQ(warp->GetShadowType(), 1);
  EXPECT_EQ(warp->GetLoadState(), CWarp::kStateCreated);
  EXPECT_EQ(m_Shadow.Format(), kD16);
  EXPECT_EQ(Count(TraceText(), "ShadowType==2\n"), 4u);  // twice for each reload
}

TEST_F(WarpTest, RawDepthFilesThatCannotHoldTheirSamplesAreReadErrors) {
  Images(k565, kD16, 80, 60);
  // A view record with no samples behind it; the cases below change the sizes it claims or the
  // number of bytes that follow.
  std::vector<uint8_t> record(CWarpView::kSize);
  CWarpView view;
  view.width = 65535;  // 16 GiB of samples claimed by a tiny file: refused before allocating
  view.height = 65535;
  view.Write(record.data());
  File("huge.zbf#", record);
  view.width = 80;
  view.height = 60;
  view.Write(record.data());
  std::vector<uint8_t> short1 = record;
  // 80 x 60 floats need 19200 bytes, and one fewer must already be refused.
  short1.resize(short1.size() + 80 * 60 * 4 - 1);
  File("short.zbf#", short1);
  view.width = 0;
  view.Write(record.data());
  File("empty.zbf#", record);
  // Twenty bytes cannot hold even the view, which has two vectors, an angle and two sizes.
  File("cut.zbf#", std::vector<uint8_t>(20, 0));
  const char* names[] = {"huge", "short", "empty", "cut"};
  for (const char* name : names) {
    ExpectFatal([&] { Warp(name)->LoadRaw(); },
                std::string("CWarp::LoadZBuff (WARPS\\") + name + ".zbf#):\nRead Error...");
  }
  EXPECT_EQ(m_Depth.Format(), kD16);  // nothing was written
}

TEST_F(WarpTest, APackedDepthFillsTheDepthImageAndASmallerOneItsTopLeftCorner) {
  Images(k565, kD16, 80, 60);
  File("same.zbf3", Zbf3(Depth(80, 60, {7, 8, 9}, {1, 1, 1}, 50.0f)));
  File("half.zbf3", Zbf3(Depth(40, 32)));
  const std::vector<float> same = Decoded(Zbf3(Depth(80, 60)));
  std::vector<float> half = Decoded(Zbf3(Depth(40, 32)));
  // A background made for a smaller display sits in the top-left corner, as its picture does
  // (stretched, the depth would no longer lie under the picture); the rest is the far plane.
  CZbf3Header header;
  zbf3tool::DepthImage unused;
  std::string error;
  ASSERT_TRUE(zbf3tool::DecodeZbf3(Zbf3(Depth(40, 32)), header, unused, error)) << error;
  // A packed sample of 0 is the far plane of this header. It is appended behind the 40 x 32
  // samples, whose last index is 1279, so back() gives the value expected outside the corner.
  half.push_back(CZbf3Scale(header)(0.0f));
  struct Case {
    const char* name;
    // Plain function pointers, to which lambdas without captures convert, so both sample tables
    // are passed in and each case picks its own.
    float (*expected)(uint32_t x, uint32_t y, const std::vector<float>& a,
                      const std::vector<float>& b);
  } cases[] = {
      {"same", [](uint32_t x, uint32_t y, const std::vector<float>& a,
                  const std::vector<float>&) { return a[size_t(y) * 80 + x]; }},
      {"half",
       [](uint32_t x, uint32_t y, const std::vector<float>&, const std::vector<float>& b) {
         return x < 40 && y < 32 ? b[size_t(y) * 40 + x] : b.back();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto warp = Warp(c.name);
    warp->SetShadowType(2);  // the route that reads a packed file without a picture
    ASSERT_TRUE(warp->IsDepthPacked());
    ASSERT_NE(warp->GetPackedDepth(), nullptr);
    // The steps of 7 and 3 land on rows 28 and 35 and columns 39 and 42, on both sides of the edge
    // of the 40 x 32 corner.
    for (uint32_t y = 0; y < 60; y += 7)
      for (uint32_t x = 0; x < 80; x += 3)
        ASSERT_EQ(Pixel16(m_Depth, x, y), CWarp::DepthToD16(c.expected(x, y, same, half)))
            << x << "," << y;
  }
  ExpectLines(TraceText(),
              {"INFO: CWarp[ same ]::LoadPacked ()...\n",
               "CWarp::Unpack d\xE9"
               "compression ZBUFFER\n",
               "CWarp : PosCam 7.000000 8.000000 9.000000\n",
               "CWarp : TargetCam 1.000000 1.000000 1.000000\n", "Lock FondZbuffer\n"});
}

TEST_F(WarpTest, PackedSamplesOutsideTheSixteenBitRangeConvertLikeAnyOther) {
  // Corrections push samples below 0 and above 65535 (the decoder clamps nothing); other planes
  // than the usual ones change every sample's depth.
  Images(k565, kD16, 16, 8);
  zbf3tool::Zbf3Plan plan;
  plan.header.view.width = 16;
  plan.header.view.height = 8;
  // These planes differ from the 100 and 10000 behind DepthToD16, so a sample cannot be taken over
  // as a 16-bit depth. It has to become a reciprocal depth by this header's planes first.
  plan.header.nearPlane = 80.0f;
  plan.header.farPlane = 12000.0f;
  // One grid point for each 4 pixels plus the closing one: 16 / 4 + 1 = 5 across and 8 / 4 + 1 = 3
  // down.
  plan.grid.assign(5 * 3, 0);
  // Odd points get the largest value and even ones 4000 * i, at most 56000 for i = 14, so the cast
  // loses nothing. Neighbours lie far apart, which leaves room at both ends for the corrections to
  // overshoot.
  for (size_t i = 0; i < plan.grid.size(); ++i) plan.grid[i] = uint16_t(i % 2 ? 65535 : 4000 * i);
  plan.corrections.assign(16 * 8, {});
  for (size_t i = 0; i < plan.corrections.size(); i += 3)
    plan.corrections[i] = i % 2 ? zbf3tool::Correction{zbf3tool::Fix::kWord, 30000}
                                : zbf3tool::Correction{zbf3tool::Fix::kByte, -128};
  std::vector<uint8_t> file;
  std::string error;
  ASSERT_TRUE(zbf3tool::WriteZbf3(plan, file, error)) << error;
  File("edge.zbf3", file);
  const std::vector<float> depths = Decoded(file);
  auto warp = Warp("edge");
  warp->SetShadowType(2);
  ASSERT_TRUE(warp->IsDepthPacked());
  size_t outside = 0;
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 16; ++x) {
      const float w = depths[y * 16 + x];
      // Adds one for each depth beyond the file's own planes. The check after the loop makes sure
      // the plan really produced such samples, since otherwise the test would prove nothing about
      // them.
      outside += w < 1.0f / 12000.0f || w > 1.0f / 80.0f;
      ASSERT_EQ(Pixel16(m_Depth, x, y), CWarp::DepthToD16(w)) << x << "," << y;
    }
  EXPECT_GT(outside, 10u);
}

TEST_F(WarpTest, DamagedPackedDepthsAreRefusedWithTheFileNamed) {
  Images(k565, kD16, 80, 60);
  Fill16(m_Depth, 0x1234);
  const std::vector<uint8_t> good = Zbf3(Depth(80, 60));
  // Changes the sizes in the header alone, so the packed data behind it still belongs to 80 x 60.
  auto withSize = [&](uint32_t width, uint32_t height) {
    std::vector<uint8_t> file = good;
    CZbf3Header header;
    header.Read(file.data());
    header.view.width = width;
    header.view.height = height;
    header.Write(file.data());
    return file;
  };
  // The first four are refused from the header and file length: 82 and 61 are not multiples of 4,
  // zero is empty, and 40 bytes are too few. "cut" and "big" have headers that pass, as 4000 is a
  // multiple of 4, and are refused when their data is unpacked.
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    const char* method;  // the step that refuses it
  } cases[] = {
      {"zero", withSize(0, 60), "LoadPacked"},
      {"odd", withSize(82, 60), "LoadPacked"},
      {"odd2", withSize(80, 61), "LoadPacked"},
      {"short", std::vector<uint8_t>(good.begin(), good.begin() + 40), "LoadPacked"},
      {"cut", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2), "Unpack"},
      {"big", withSize(4000, 4000), "Unpack"},
  };
  for (const Case& c : cases) File(std::string(c.name) + ".zbf3", c.file);
  File("r1.tgp", Tgp(80, 60));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto warp = Warp(c.name);
    EXPECT_FALSE(warp->Load());
    EXPECT_NE(warp->GetLoadState(), CWarp::kStateLoaded);
  }
  EXPECT_EQ(Pixel16(m_Depth, 79, 59), 0x1234);  // the depth image was never written
  const std::string trace = TraceText();
  for (const Case& c : cases) {
    // The text is split after the escape because a hex escape takes in each hex digit that
    // follows, and the "c" of the next word is one.
    const std::string line = std::string("** WARNING: \xE9") + "chec CWarp[ " + c.name +
                             " ]::" + c.method + " (WARPS\\" + c.name + ".zbf3) : ";
    EXPECT_NE(trace.find(line), std::string::npos) << line << "\n" << trace;
  }
}

TEST_F(WarpTest, APlainPictureFillsTheTopLeftUprightInEitherRowOrder) {
  Images(k555, kD16);
  struct Case {
    const char* name;
    uint16_t width, height;
    bool topDown;
  } cases[] = {
      {"small", 640, 480, true},
      {"upside", 640, 480, false},
      {"full", 800, 600, false},
      {"large", 900, 700, true},
  };
  for (const Case& c : cases)
    File(std::string(c.name) + ".tga", Tga16(c.width, c.height, c.topDown));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A value to recognise untouched pixels by: a smaller picture must leave the rest of the image
    // as it was, and the loader is not expected to clear it.
    Fill16(m_Colour, 0x7C00);
    auto warp = Warp(c.name);
    ASSERT_TRUE(warp->LoadTexture());
    EXPECT_FALSE(warp->IsPicturePacked());
    m_Colour.Lock(IMAGE_LOCK_READ, 0);
    for (uint32_t y : {0u, 1u, 479u, 480u, 599u})
      for (uint32_t x : {0u, 1u, 639u, 640u, 799u}) {
        // 479/480 and 639/640 lie on either side of the 640 x 480 edge. The 900 x 700 picture
        // covers the whole image, and what sticks out on the right and below is dropped.
        const bool inside = x < c.width && y < c.height;
        ASSERT_EQ(Pixel16(m_Colour, x, y), inside ? ColourAt(x, y) : 0x7C00) << x << "," << y;
      }
    m_Colour.UnlockAll();
  }
  ExpectLines(TraceText(), {"*********** WARNING ***********:  CWarp::LoadTexture "
                            "(WARPS\\small.tgp):\nFile not found..."});
}

TEST_F(WarpTest, PlainPicturesOfOtherKindsAreReadThroughTheTgaReader) {
  Images(k565, kD16, 8, 4);
  // An image id and run-length rows, bottom row first; and a colour-mapped picture.
  tgawrite::TgaFixture rle;
  rle.imageType = 10;
  rle.width = 8;
  rle.height = 4;
  rle.pixelDepth = 24;
  rle.topDown = false;
  rle.imageId = {'h', 'e', 'l', 'l', 'o'};
  // Rows are 8 wide, so the first 16 pixels are two rows. TGA stores blue, green, red in that
  // order, which makes them red and the last two rows blue.
  for (uint32_t i = 0; i < 32; ++i) {
    rle.pixels.push_back(uint8_t(i < 16 ? 0 : 255));  // blue
    rle.pixels.push_back(0);
    rle.pixels.push_back(uint8_t(i < 16 ? 255 : 0));  // red
  }
  File("rle.tga", tgawrite::WriteTga(rle));
  tgawrite::TgaFixture mapped;
  mapped.imageType = 1;
  mapped.width = 8;
  mapped.height = 4;
  mapped.pixelDepth = 8;
  mapped.colorMapType = 1;
  mapped.colorMapEntrySize = 24;
  mapped.colorMapLength = 3;
  mapped.colorMap = {0, 0, 0, 0, 255, 0, 255, 0, 0};  // (the key), green, blue
  // Indices alternate between 1 and 2, so even columns are green and odd ones blue; entry 0 is
  // never used by a pixel.
  for (uint32_t i = 0; i < 32; ++i) mapped.pixels.push_back(uint8_t(1 + i % 2));
  File("mapped.tga", tgawrite::WriteTga(mapped));

  ASSERT_TRUE(Warp("rle")->LoadTexture());
  EXPECT_EQ(Pixel16(m_Colour, 0, 0), 0xF800);  // red: the top two rows
  EXPECT_EQ(Pixel16(m_Colour, 7, 3), 0x001F);  // blue
  ASSERT_TRUE(Warp("mapped")->LoadTexture());
  EXPECT_EQ(Pixel16(m_Colour, 0, 0), 0x07E0);
  EXPECT_EQ(Pixel16(m_Colour, 1, 0), 0x001F);
}

TEST_F(WarpTest, APackedPictureIsPreferredKeptAndConvertedToTheScreen) {
  for (const CPixelFormat& screen : {k565, k555}) {
    SCOPED_TRACE(DescribePixelFormat(screen));
    Images(screen, kD16);
    File("r1.tgp", Tgp(800, 600));
    // A black picture under the other name: if the loader chose it, the comparison below would
    // fail as well as the trace check.
    File("r1.tga", Tga16(800, 600, true, [](uint32_t, uint32_t) -> uint16_t { return 0; }));
    auto warp = Warp();
    ASSERT_TRUE(warp->LoadTexture());
    EXPECT_TRUE(warp->IsPicturePacked());
    // Loading just reads and keeps the packed bytes; this second step fills the colour image, and
    // it can be repeated from the kept bytes.
    ASSERT_TRUE(warp->UnpackTexture());
    for (uint32_t y : {0u, 1u, 300u, 599u})
      for (uint32_t x : {0u, 1u, 400u, 799u}) {
        // Packed rows are 565 and Tgp sets their top bit. On a 565 screen they stay as they are;
        // on a 555 screen 0x801F, the pixel at (1, 0), has red 16 and blue 31 and becomes 0x401F.
        const uint16_t rows = ColourAt(x, y) | 0x8000;
        ASSERT_EQ(Pixel16(m_Colour, x, y), uint16_t(ConvertPixel(screen, k565, rows)))
            << x << "," << y;
      }
    // A 565 pixel of pure red, green and blue keeps its colour on a 555 screen.
    EXPECT_EQ(ConvertPixel(k555, k565, 0xF800), 0x7C00u);
  }
  const std::string trace = TraceText();
  EXPECT_EQ(trace.find("r1.tga"), std::string::npos) << trace;  // never opened
  ExpectLines(trace, {"CWarp::LoadTexture (WARPS\\r1.tgp):\nFile ok...",
                      "CWarp::Unpack d\xE9"
                      "compression TGA\n"});
}

TEST_F(WarpTest, DamagedPicturesAreRefusedAndMissingOnesAreFatal) {
  Images(k565, kD16, 80, 60);
  std::vector<uint8_t> good = Tgp(80, 60);
  std::vector<uint8_t> beyond = good;
  beyond[40] = 0xFF;  // a packed length past the end of the file
  beyond[41] = 0xFF;
  std::vector<uint8_t> shortRows = lzpack::WriteTgp(80, 59, std::vector<uint16_t>(80 * 59).data());
  // The sizes are stored low byte first, the width from byte 0 and the height from byte 4, so this
  // turns a height of 59 into 60.
  shortRows[4] = 60;  // claims 60 rows but holds 59
  std::vector<uint8_t> longRows = lzpack::WriteTgp(80, 61, std::vector<uint16_t>(80 * 61).data());
  longRows[4] = 60;  // claims 60 rows but holds 61
  std::vector<uint8_t> claims = lzpack::WriteTgp(4, 4, std::vector<uint16_t>(16).data());
  claims[1] = claims[5] = 0x20;  // 8192 x 8192 from a few bytes: refused before unpacking
  claims[0] = claims[4] = 0;
  std::vector<uint8_t> cutTga = Tga16(80, 60, true);
  cutTga.resize(cutTga.size() - 7);
  struct Case {
    const char* file;
    std::vector<uint8_t> bytes;
    // A wrong number of rows shows up only once the data is unpacked, so those two files load and
    // fail in the second step. The others are refused from their sizes and lengths.
    bool loads;  // LoadTexture succeeds, UnpackTexture refuses
  } cases[] = {
      {"tiny.tgp", std::vector<uint8_t>(good.begin(), good.begin() + 43), false},
      {"beyond.tgp", beyond, false},
      {"shortrows.tgp", shortRows, true},
      {"longrows.tgp", longRows, true},
      {"claims.tgp", claims, false},
      {"cut.tga", cutTga, false},
  };
  for (const Case& c : cases) File(c.file, c.bytes);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string name = std::string(c.file).substr(0, std::string(c.file).find('.'));
    auto warp = Warp(name.c_str());
    EXPECT_EQ(warp->LoadTexture(), c.loads);
    if (c.loads) EXPECT_FALSE(warp->UnpackTexture());
  }
  // One byte less than the 18-byte TGA header. That is fatal, while a file with a whole header and
  // missing rows, like "cut.tga", just makes LoadTexture return false.
  File("head.tga", std::vector<uint8_t>(17, 0));
  ExpectFatal([&] { Warp("head")->LoadTexture(); },
              "CWarp::LoadTexture (WARPS\\head.tgp):\nRead Error...");
  ExpectFatal([&] { Warp("none")->LoadTexture(); },
              "CWarp::LoadTexture (WARPS\\none.tgp):\nFile not found...");
}

// Adds file sets at full display size for tests that run the whole Load: a packed pair that can be
// refilled from memory, and a raw pair that has to be read again. The raw depth is half size and
// its picture bottom-up, so that route also goes through the stretch and the row turning.
class WarpStateTest : public WarpTest {
 protected:
  // A background whose files are all there: packed depth and picture, or raw ones.
  void Packed(const char* name) {
    File(std::string(name) + ".zbf3", Zbf3(Depth(800, 600)));
    File(std::string(name) + ".tgp", Tgp(800, 600));
  }
  void Raw(const char* name) {
    File(std::string(name) + ".zbf#", zbf3tool::WriteRawDepth(Depth(400, 300)));
    File(std::string(name) + ".tga", Tga16(800, 600, false));
  }
  // Opens of background files traced since the last call (every open traces its line).
  size_t Opens(const std::string& trace, const char* extension) {
    // The closing quote of the traced file name is part of the search, so ".zbf" would not also
    // count ".zbf3" or ".zbf#".
    return Count(trace, std::string(extension) + "\"");
  }
};

TEST_F(WarpStateTest, AFirstLoadWithoutSpriteBanksGivesOnlyTheSpriteWarnings) {
  Images(k565, kD16);
  Packed("r1");
  auto warp = Warp();
  ASSERT_TRUE(warp->Load());
  EXPECT_EQ(warp->GetLoadState(), CWarp::kStateLoaded);
  EXPECT_TRUE(warp->IsDepthPacked());
  EXPECT_TRUE(warp->IsPicturePacked());
  ASSERT_NE(m_pBackground, nullptr);
  ASSERT_NE(m_pForeground, nullptr);
  EXPECT_EQ(m_pBackground->m_Sprites.GetCount(), 0);
  const std::string trace = TraceText();
  // Each of the twenty banks: the bank's warning and the sprite's, nothing else.
  EXPECT_EQ(Count(trace, "WARNING"), 40u) << trace;
  EXPECT_EQ(Count(trace, "** WARNING: CSprBufferE[ r1BG"), 10u);
  EXPECT_EQ(Count(trace, "** WARNING: CSprite[ r1FG"), 10u);
  EXPECT_EQ(Pixel16(m_Colour, 3, 2), ColourAt(3, 2) | 0x8000);
  const std::vector<float> decoded = Decoded(Zbf3(Depth(800, 600)));
  // The file and the image are both 800 x 600, so the last decoded sample belongs to the bottom
  // right pixel.
  EXPECT_EQ(Pixel16(m_Depth, 799, 599), CWarp::DepthToD16(decoded.back()));
}

TEST_F(WarpStateTest, StateThreeReturnsAtOnceAndStateTwoRefillsFromKeptData) {
  Images(k565, kD16);
  Packed("p");
  Raw("r");
  for (const char* name : {"p", "r"}) {
    SCOPED_TRACE(name);
    const bool packed = name[0] == 'p';
    auto warp = Warp(name);
    ASSERT_TRUE(warp->Load());
    // Called for its side effect: it closes the trace of the first load, and reopening starts an
    // empty one, so the counts below cover the second load alone.
    TraceText();
    ASSERT_TRUE(OpenTraceFile("TRACE.TXT"));

    // State 3: nothing is opened, nothing is filled.
    Fill16(m_Colour, 1);
    Fill16(m_Depth, 1);
    warp->SetLoadState(CWarp::kStateFilled);
    EXPECT_TRUE(warp->Load());
    std::string trace = TraceText();
    EXPECT_EQ(Count(trace, "-- ok --"), 1u) << trace;  // the trace file itself
    EXPECT_EQ(Count(trace,
                    "\xE9"
                    "chec **"),
              0u);
    EXPECT_EQ(Pixel16(m_Colour, 0, 0), 1);

    // State 2, as the manager leaves a background it replaces: the shared images are refilled,
    // from the kept packed data without opening the packed files, or from the raw files again.
    ASSERT_TRUE(OpenTraceFile("TRACE.TXT"));
    warp->SetLoadState(CWarp::kStateLoaded);
    EXPECT_TRUE(warp->Load());
    trace = TraceText();
    // Failed opens are traced too, which is why the raw background counts one ".tgp". A raw
    // background does not try ".zbf3" again on a refill.
    EXPECT_EQ(Opens(trace, ".zbf3"), 0u);
    EXPECT_EQ(Opens(trace, ".tgp"), packed ? 0u : 1u);  // the failed try before the ".tga"
    EXPECT_EQ(Opens(trace, ".zbf#"), packed ? 0u : 1u);
    EXPECT_EQ(Opens(trace, ".tga"), packed ? 0u : 1u);
    // ColourAt(7, 9) is 9406, or 0x24BE. The packed picture holds it as a 565 pixel with the top
    // bit set, 0xA4BE, while the plain TGA holds a 555 pixel that must be converted to the
    // screen's 565.
    EXPECT_EQ(Pixel16(m_Colour, 7, 9),
              packed ? ColourAt(7, 9) | 0x8000 : ConvertPixel(k565, k555, ColourAt(7, 9)));
    EXPECT_NE(Pixel16(m_Depth, 0, 0), 1);
    // The two routes end in different states: a refill from kept packed data leaves kStateLoaded,
    // and one that read the raw files again leaves kStateFilled.
    EXPECT_EQ(warp->GetLoadState(), packed ? CWarp::kStateLoaded : CWarp::kStateFilled);
    // TraceText left the trace closed, and the next name's load needs it open.
    ASSERT_TRUE(OpenTraceFile("TRACE.TXT"));
  }
}

TEST_F(WarpStateTest, OnlyTheBackgroundSpritesAnimateAndReplacedSetsAreDeleted) {
  Images(k565, kD16);
  Packed("r1");
  auto bank = [](int frames) {
    sprtool::SprFile spr;
    for (int i = 0; i < frames; ++i) {
      platform::sprites::BankFrame f;
      f.width = f.height = 2;
      f.argb.assign(4, 0xFF00FF00u);
      spr.frames.push_back(f);
    }
    return sprtool::WriteSpr(spr);
  };
  // Banks are given with gaps, numbers 0 and 7 behind and 3 in front, to show that a missing
  // number neither ends the search nor leaves an empty sprite in the set.
  File("r1BG0.spr", bank(3));
  File("r1BG7.spr", bank(2));
  File("r1FG3.spr", bank(4));
  auto warp = Warp();
  ASSERT_TRUE(warp->Load());
  ASSERT_EQ(m_pBackground->m_Sprites.GetCount(), 2);
  ASSERT_EQ(m_pForeground->m_Sprites.GetCount(), 1);
  for (CNode* n = m_pBackground->m_Sprites.GetHead(); n; n = n->GetNext()) {
    auto* s = static_cast<CSpriteE*>(n);
    EXPECT_EQ(s->m_nStep, 1);
    EXPECT_EQ(s->m_fRate, 25.0f);
    EXPECT_EQ(s->m_fPosition, 0.0f);
  }
  auto* fg = static_cast<CSpriteE*>(m_pForeground->m_Sprites.GetHead());
  EXPECT_STREQ(fg->GetName(), "r1FG3");
  EXPECT_EQ(fg->m_nStep, 0);
  EXPECT_EQ(fg->m_fRate, 0.0f);
  EXPECT_EQ(m_pBackground->m_Folder, CStrn("WARPS\\"));
  EXPECT_EQ(CSprBuffer::GetInstanceCount(), 3);
  // A refill makes new sets; the replaced ones go with their banks.
  CSpriteMan* before = m_pBackground;
  warp->SetLoadState(CWarp::kStateLoaded);
  ASSERT_TRUE(warp->Load());
  // The old pointer is just compared here, never followed, because the set it named has been
  // deleted by the load.
  EXPECT_NE(m_pBackground, before);
  // Two background banks and one foreground bank, as before the refill; had the replaced sets kept
  // theirs, the count would be 6.
  EXPECT_EQ(CSprBuffer::GetInstanceCount(), 3);
  const std::string trace = TraceText();
  EXPECT_EQ(Count(trace, "CWarp : chargement sprite r1BG0\n"), 2u);
  EXPECT_EQ(Count(trace, "CWarp : chargement sprite r1FG3\n"), 2u);
  EXPECT_EQ(Count(trace, "CWarp : chargement sprite"), 6u);
}

TEST_F(WarpStateTest, AFirstLoadFailsWhenThePictureDoesNotAndStartsAgainNextTime) {
  Images(k565, kD16);
  File("r1.zbf3", Zbf3(Depth(800, 600)));
  std::vector<uint8_t> tga = Tga16(800, 600, true);
  // Half the file keeps a complete header but too few rows, so the picture is refused without a
  // fatal error, after the depth has already been read.
  tga.resize(tga.size() / 2);
  File("r1.tga", tga);
  auto warp = Warp();
  EXPECT_FALSE(warp->Load());
  EXPECT_EQ(m_pBackground, nullptr);  // no sprites made
  // Asked again, it reads its files again instead of answering at once from the depth it read.
  EXPECT_EQ(warp->GetLoadState(), CWarp::kStateCreated);
  EXPECT_FALSE(warp->Load());
  // The same CWarp is asked a third time with the whole picture in place. It succeeds because the
  // failed loads put the state back to kStateCreated; left at kStateFilled, Load would return at
  // once without reading the new file.
  File("r1.tga", Tga16(800, 600, true));
  EXPECT_TRUE(warp->Load());
  EXPECT_EQ(warp->GetLoadState(), CWarp::kStateLoaded);
  EXPECT_EQ(Pixel16(m_Colour, 5, 5), ConvertPixel(k565, k555, ColourAt(5, 5)));
}

}  // namespace
