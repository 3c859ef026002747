// The packed depth encoder and the zbf3 command: the run-length code, the block-code stream,
// encoding depth images within the tolerance, and the command's conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "Zbf3TestSupport.h"
#include "zbf3/Zbf3Command.h"
#include "zbf3/Zbf3Tool.h"

using namespace zbf3test;

namespace {

// Expected coding of one grid. A control byte holds a run length in its low seven bits; the top
// bit marks samples copied from the grid, a clear top bit marks zeros, and a 0 byte ends the list.
// The samples field counts 16-bit values, not bytes.
struct RunCase {
  const char* name;
  std::vector<uint16_t> grid;
  std::vector<uint8_t> control;
  size_t samples;
};

class GridRunTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(GridRunTest, CodesRunsOfZerosAndCopies) {
  const RunCase& c = GetParam();
  std::vector<uint8_t> control, samples;
  zbf3tool::EncodeGridRuns(c.grid, control, samples);
  EXPECT_EQ(control, c.control);
  EXPECT_EQ(samples.size(), 2 * c.samples);
}

std::vector<uint16_t> Repeat(size_t n, uint16_t v) { return std::vector<uint16_t>(n, v); }
std::vector<uint16_t> Join(std::vector<uint16_t> a, const std::vector<uint16_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A single zero is coded as a copy, while two or more in a row become a zero run that stores no
// samples. A length has seven bits, so 300 zeros split into 127 + 127 + 46, and 128 copies into
// 0xFF (127) and 0x81 (1).
INSTANTIATE_TEST_SUITE_P(
    Cases, GridRunTest,
    ::testing::Values(RunCase{"Empty", {}, {0}, 0}, RunCase{"Copies", {5, 6, 7}, {0x83, 0}, 3},
                      RunCase{"Zeros", {0, 0, 0}, {3, 0}, 0},
                      RunCase{"LoneZeroRidesWithCopies", {5, 0, 6}, {0x83, 0}, 3},
                      RunCase{"LoneZeroAlone", {0}, {0x81, 0}, 1},
                      RunCase{"ZerosBetweenCopies", {5, 0, 0, 6}, {0x81, 2, 0x81, 0}, 2},
                      RunCase{"LongZeroRunSplitsAt127", Repeat(300, 0), {127, 127, 46, 0}, 0},
                      RunCase{"LongCopySplitsAt127", Repeat(128, 9), {0xFF, 0x81, 0}, 128},
                      RunCase{"Mixed",
                              Join(Join(Repeat(130, 0), Repeat(2, 1)), Repeat(1, 0)),
                              {127, 3, 0x83, 0},
                              3}),
    [](const auto& info) { return std::string(info.param.name); });

// One word of block codes per 16 blocks, and one more after a last full group.
TEST(Zbf3Encoder, BlockCodeStreamHasAWordAfterEverySixteenthBlock) {
  // The expected count is blocks / 16 + 1: 60 x 4 has 15 blocks and one word, 64 x 4 has 16 blocks
  // and already two.
  const struct {
    uint32_t width, height;
    size_t words;
  } cases[] = {{0, 0, 1},  {4, 4, 1},  {60, 4, 1},  {64, 4, 2},
               {68, 4, 2}, {64, 8, 3}, {16, 16, 2}, {800, 600, 30000 / 16 + 1}};
  for (const auto& c : cases) {
    zbf3tool::Zbf3Plan plan = BlankPlan(c.width, c.height);
    // Correcting the very last pixel gives the last block a code other than zero, so its place in
    // the stream can be seen. The 0 x 0 plan has no pixel to correct, and back() on an empty
    // vector is undefined.
    if (!plan.corrections.empty()) plan.corrections.back() = {zbf3tool::Fix::kByte, 1};
    zbf3tool::Zbf3Streams streams;
    std::string error;
    ASSERT_TRUE(zbf3tool::PackZbf3(plan, streams, error)) << error;
    EXPECT_EQ(streams.stream[2].size(), 4 * c.words) << c.width << " x " << c.height;
    // The last block's code sits in the word of its group, never in the extra one.
    const size_t blocks = size_t(c.width / 4) * (c.height / 4);
    // Only a full last group is followed by an extra word. The word before it starts 8 bytes from
    // the end, and the group's sixteenth block has the low two bits of that word's first byte.
    if (blocks % 16 == 0 && blocks != 0) {
      const auto& s = streams.stream[2];
      EXPECT_EQ(s[s.size() - 8] & 3, 2) << c.width << " x " << c.height;
      EXPECT_EQ(std::vector<uint8_t>(s.end() - 4, s.end()), std::vector<uint8_t>(4, 0));
    }
  }
}

TEST(Zbf3Encoder, RefusesPlansItCannotWrite) {
  std::string error;
  std::vector<uint8_t> file;
  zbf3tool::Zbf3Plan plan = BlankPlan(8, 8);
  // Width 6 is not a multiple of the four-pixel block; the grid and corrections keep their sizes
  // for width 8.
  plan.header.view.width = 6;
  EXPECT_FALSE(zbf3tool::WriteZbf3(plan, file, error));
  plan = BlankPlan(8, 8);
  // An 8 x 8 plan needs 3 x 3 grid points, one more than its blocks in each direction, so 8
  // entries are too few.
  plan.grid.pop_back();
  EXPECT_FALSE(zbf3tool::WriteZbf3(plan, file, error));
  plan = BlankPlan(8, 8);
  // One past the largest signed byte. The next case replaces this same correction with a word
  // value one below the 16-bit minimum, so the plan again holds a single bad value.
  plan.corrections[0] = {zbf3tool::Fix::kByte, 128};
  EXPECT_FALSE(zbf3tool::WriteZbf3(plan, file, error));
  plan.corrections[0] = {zbf3tool::Fix::kWord, -32769};
  EXPECT_FALSE(zbf3tool::WriteZbf3(plan, file, error));
}

// A scene of sloped planes, a step, a sharp spike field and noise, in reciprocal depths.
zbf3tool::DepthImage Scene(uint32_t width, uint32_t height, uint32_t seed) {
  zbf3tool::DepthImage depth;
  depth.view.width = width;
  depth.view.height = height;
  depth.view.fov = 60.0f;
  // The standard fixes the output of mt19937 for a given seed, so a scene is the same on each run
  // and platform.
  std::mt19937 rng(seed);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // Two planes meet at the middle column, giving the step. At the sizes used here, spikes and
      // noise included, z stays between 150 and about 2200, inside the near and far planes the
      // tests encode with.
      double z = x < width / 2 ? 300.0 + 5.0 * y + 2.0 * x : 2000.0 - 3.0 * y;
      if ((x / 7 + y / 5) % 9 == 0) z = 150.0 + 40.0 * ((x * y) % 7);
      // About one pixel in fifty is pushed back by up to 9.9 percent. The second draw happens only
      // for those pixels, so changing this condition shifts the noise of all later ones.
      if (rng() % 50 == 0) z *= 1.0 + double(rng() % 100) / 1000.0;
      depth.pixels.push_back(float(1.0 / z));
    }
  }
  return depth;
}

// Turns depths into whole 16-bit-scale samples, the unit in which the tolerance is given, so that
// two images can be compared by subtraction.
std::vector<int64_t> Samples(const zbf3tool::DepthImage& d, float nearPlane, float farPlane) {
  std::vector<int64_t> out;
  for (float w : d.pixels)
    out.push_back(std::llround(zbf3tool::DepthToSample(w, nearPlane, farPlane)));
  return out;
}

TEST(Zbf3Encoder, DecodedSamplesStayWithinTheTolerance) {
  for (float tolerance : {0.0f, 3.0f, 10.0f, 40.0f}) {
    zbf3tool::EncodeOptions options;
    options.tolerance = tolerance;
    const zbf3tool::DepthImage depth = Scene(96, 64, 7);
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_TRUE(zbf3tool::EncodeDepth(depth, options, file, error)) << error;
    CZbf3Header header;
    zbf3tool::DepthImage decoded;
    ASSERT_TRUE(zbf3tool::DecodeZbf3(file, header, decoded, error)) << error;
    EXPECT_EQ(header.tolerance, tolerance);
    EXPECT_EQ(header.view.fov, 60.0f);
    // The planes given here must be those the encoder used, which options leaves at their
    // defaults. Other planes would scale the differences and make the tolerance meaningless.
    const std::vector<int64_t> want = Samples(depth, 100.0f, 10000.0f);
    const std::vector<int64_t> got = Samples(decoded, 100.0f, 10000.0f);
    ASSERT_EQ(got.size(), want.size());
    int64_t worst = 0;
    for (size_t i = 0; i < got.size(); ++i)
      worst = std::max<int64_t>(worst, std::llabs(got[i] - want[i]));
    // Tolerance 0 still allows a difference of one sample; 3, 10 and 40 are taken as they are.
    EXPECT_LE(double(worst), std::max(1.0, double(tolerance))) << "tolerance " << tolerance;
    EXPECT_LT(file.size(), depth.pixels.size() * 4);
  }
}

// Samples rise by 64 per column and 32 per row, so a bilinear grid fits them exactly. The first
// grid point is 19952: the first pixel's centre adds 64 / 2 + 32 / 2 = 48 and gives 20000.
TEST(Zbf3Encoder, SmoothPlanesNeedNoCorrections) {
  zbf3tool::DepthImage depth;
  depth.view.width = 64;
  depth.view.height = 32;
  for (uint32_t y = 0; y < 32; ++y)
    for (uint32_t x = 0; x < 64; ++x)
      depth.pixels.push_back(zbf3tool::SampleToDepth(20000 + 64 * x + 32 * y, 100.0f, 10000.0f));
  std::vector<uint8_t> file;
  std::string error;
  ASSERT_TRUE(zbf3tool::EncodeDepth(depth, {}, file, error));
  CZbf3Header header;
  header.Read(file.data());
  // With no pixel corrected, the streams from kStreamD on stay empty, and the file ends right
  // after the earlier ones. StreamOffset counts from the end of the header, hence the added kSize.
  for (int s = CZbf3Header::kStreamD; s < CZbf3Header::kStreamCount; ++s)
    EXPECT_EQ(header.streamLength[s], 0u) << s;
  EXPECT_EQ(file.size(), header.StreamOffset(CZbf3Header::kStreamCount) + CZbf3Header::kSize);
  zbf3tool::DepthImage decoded;
  ASSERT_TRUE(zbf3tool::DecodeZbf3(file, header, decoded, error));
  // Exact equality of floats is possible because the input pixels were themselves made from whole
  // samples.
  EXPECT_EQ(decoded.pixels, depth.pixels);
}

TEST(Zbf3Encoder, RefusesImagesItCannotEncode) {
  std::vector<uint8_t> file;
  std::string error;
  zbf3tool::DepthImage depth = Scene(8, 8, 1);
  zbf3tool::EncodeOptions options;
  // Equal planes leave no depth range to spread the samples over.
  options.farPlane = options.nearPlane;
  EXPECT_FALSE(zbf3tool::EncodeDepth(depth, options, file, error));
  // This call passes default options, so the NaN is the only reason left to refuse.
  depth.pixels[3] = std::nanf("");
  EXPECT_FALSE(zbf3tool::EncodeDepth(depth, {}, file, error));
  depth = Scene(8, 8, 1);
  depth.view.width = 6;
  // 6 x 8 pixels match the new width, which leaves the width itself, not a multiple of four, as
  // the reason to refuse.
  depth.pixels.resize(48);
  EXPECT_FALSE(zbf3tool::EncodeDepth(depth, {}, file, error));
}

class Zbf3CommandTest : public ::testing::Test {
 protected:
  // Returns the path for use as a command argument. The string is built from iterators, so zero
  // bytes in the data do not cut it short.
  std::string Save(const std::string& name, const std::vector<uint8_t>& bytes) {
    return dir.Write(name, std::string(bytes.begin(), bytes.end()));
  }
  std::vector<uint8_t> Load(const std::string& name) {
    const std::string s = dir.Read(name);
    return std::vector<uint8_t>(s.begin(), s.end());
  }
  testsupport::TempDir dir;
};

TEST_F(Zbf3CommandTest, RawDepthToPackedAndBack) {
  zbf3tool::DepthImage depth = Scene(40, 24, 3);
  depth.view.position = {1.0f, 2.0f, 3.0f};
  const std::string in = Save("scene.zbf", zbf3tool::WriteRawDepth(depth));
  ASSERT_EQ(zbf3tool::Zbf3Command({"encode", in, dir / "scene.zbf3", "--near", "50", "--far",
                                   "8000", "--tolerance", "2", "--bias", "20"}),
            0);
  CZbf3Header header;
  zbf3tool::DepthImage decoded;
  std::string error;
  ASSERT_TRUE(zbf3tool::DecodeZbf3(Load("scene.zbf3"), header, decoded, error)) << error;
  EXPECT_EQ(header.nearPlane, 50.0f);
  EXPECT_EQ(header.farPlane, 8000.0f);
  EXPECT_EQ(header.bias, 20);
  EXPECT_EQ(header.view.position.y, 2.0f);

  ASSERT_EQ(zbf3tool::Zbf3Command({"decode", dir / "scene.zbf3", dir / "back.zbf"}), 0);
  zbf3tool::DepthImage back;
  ASSERT_TRUE(zbf3tool::ReadRawDepth(Load("back.zbf"), back, error)) << error;
  // The result is compared with a direct decode of the packed file, not with the scene, since
  // tolerance 2 lets the encoder change the depths.
  EXPECT_EQ(back.pixels, decoded.pixels);
  EXPECT_EQ(back.view.width, 40u);
  EXPECT_EQ(back.view.position.z, 3.0f);
}

TEST_F(Zbf3CommandTest, SamplePictureToPackedAndBack) {
  const uint32_t w = 32, h = 20;
  std::vector<uint16_t> samples;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      samples.push_back(uint16_t(x < 16 ? 1000 * y + 17 * x : 60000 - 900 * y + (x * y) % 3));
  std::vector<uint8_t> tga;
  std::string error;
  ASSERT_TRUE(zbf3tool::WriteSampleTga(w, h, samples, tga, error));
  // The upper-case extension here must select the picture format just as the lower-case one of
  // back.tga does.
  const std::string in = Save("depth.TGA", tga);
  ASSERT_EQ(zbf3tool::Zbf3Command({"encode", in, dir / "d.zbf3", "--tolerance", "0"}), 0);
  ASSERT_EQ(zbf3tool::Zbf3Command({"decode", dir / "d.zbf3", dir / "back.tga"}), 0);
  uint32_t bw = 0, bh = 0;
  std::vector<uint16_t> back;
  ASSERT_TRUE(zbf3tool::ReadSampleTga(Load("back.tga"), bw, bh, back, error)) << error;
  ASSERT_EQ(bw, w);
  ASSERT_EQ(bh, h);
  for (size_t i = 0; i < back.size(); ++i) EXPECT_NEAR(back[i], samples[i], 1) << i;
}

// Exit code 2 stands for a wrong command line, such as an unknown verb or option, a missing value
// or one that is no number; 1 stands for a file that cannot be read or converted.
TEST_F(Zbf3CommandTest, UsageAndFailures) {
  EXPECT_EQ(zbf3tool::Zbf3Command({}), 2);
  EXPECT_EQ(zbf3tool::Zbf3Command({"pack", "a", "b"}), 2);
  EXPECT_EQ(zbf3tool::Zbf3Command({"encode", "a", "b", "--near"}), 2);
  EXPECT_EQ(zbf3tool::Zbf3Command({"encode", "a", "b", "--near", "x"}), 2);
  EXPECT_EQ(zbf3tool::Zbf3Command({"encode", "a", "b", "--depth", "1"}), 2);
  EXPECT_EQ(zbf3tool::Zbf3Command({"encode", dir / "missing.zbf", dir / "o.zbf3"}), 1);
  Save("short.zbf", std::vector<uint8_t>(20, 0));
  EXPECT_EQ(zbf3tool::Zbf3Command({"encode", dir / "short.zbf", dir / "o.zbf3"}), 1);
  Save("bad.zbf3", std::vector<uint8_t>(100, 0xFF));
  EXPECT_EQ(zbf3tool::Zbf3Command({"decode", dir / "bad.zbf3", dir / "o.zbf"}), 1);
}

}  // namespace
