// The packed depth decoder: the block interpolation and the corrections on one block, the sample
// scale, random files against a direct reference, the block-code words, and damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Zbf3TestSupport.h"
#include "render/Zbf3.h"
#include "zbf3/Zbf3Tool.h"

using namespace zbf3test;
using zbf3tool::Correction;
using zbf3tool::Fix;
using zbf3tool::Zbf3Plan;

namespace {

struct PixelFix {
  int pixel;  // j * 4 + i
  Fix kind;
  int32_t value;
};

struct BlockCase {
  const char* name;
  uint16_t tl, tr, bl, br;
  std::vector<PixelFix> fixes;
  bool wideMasks;
  // Expected samples: 16 values, or (pixel, value) pairs when `some` is set.
  std::vector<int64_t> all;
  std::vector<std::pair<int, int64_t>> some;
};

class BlockTest : public ::testing::TestWithParam<BlockCase> {};

TEST_P(BlockTest, DecodesToTheSamplesOfTheExample) {
  const BlockCase& c = GetParam();
  Zbf3Plan plan = BlankPlan(4, 4);
  plan.grid = {c.tl, c.tr, c.bl, c.br};
  plan.wideMasks = c.wideMasks;
  for (const PixelFix& f : c.fixes) plan.corrections[size_t(f.pixel)] = {f.kind, f.value};
  const Decoded d = Decode(Write(plan));
  ASSERT_EQ(d.result, ZBF3_OK);
  ASSERT_EQ(d.pixels.size(), 16u);
  for (size_t p = 0; p < c.all.size(); ++p)
    EXPECT_EQ(d.pixels[p], ReferenceDepth(c.all[p], 100.0f, 10000.0f)) << "pixel " << p;
  for (const auto& [p, v] : c.some)
    EXPECT_EQ(d.pixels[size_t(p)], ReferenceDepth(v, 100.0f, 10000.0f)) << "pixel " << p;
}

const std::vector<int64_t> k1000(16, 1000);

INSTANTIATE_TEST_SUITE_P(
    Examples, BlockTest,
    ::testing::Values(
        BlockCase{"Flat", 1000, 1000, 1000, 1000, {}, false, k1000, {}},
        BlockCase{"Ramp",
                  0,
                  64,
                  0,
                  64,
                  {},
                  false,
                  {8, 24, 40, 56, 8, 24, 40, 56, 8, 24, 40, 56, 8, 24, 40, 56},
                  {}},
        BlockCase{"OneCorner", 0, 0, 0, 256, {}, false, {}, {{0, 4}, {15, 196}, {5, 36}}},
        BlockCase{"HalvesAreCutDown", 0, 1, 0, 1, {}, false, std::vector<int64_t>(16, 0), {}},
        BlockCase{"ByteZeroSubtractsBias",
                  1000,
                  1000,
                  1000,
                  1000,
                  {{6, Fix::kByte, 0}},
                  false,
                  {},
                  {{6, 969}, {5, 1000}}},
        BlockCase{"BytePlusOneAdds32",
                  1000,
                  1000,
                  1000,
                  1000,
                  {{6, Fix::kByte, 1}},
                  false,
                  {},
                  {{6, 1032}}},
        BlockCase{"ByteMinusOneSubtracts32",
                  1000,
                  1000,
                  1000,
                  1000,
                  {{6, Fix::kByte, -1}},
                  false,
                  {},
                  {{6, 968}}},
        BlockCase{"ByteThroughWideMask",
                  1000,
                  1000,
                  1000,
                  1000,
                  {{15, Fix::kByte, 1}},
                  true,
                  {},
                  {{15, 1032}}},
        BlockCase{"WordMinusFiveSubtracts10",
                  1000,
                  1000,
                  1000,
                  1000,
                  {{0, Fix::kWord, -5}},
                  false,
                  {},
                  {{0, 990}}},
        BlockCase{"MixedMaskInPixelOrder",
                  1000,
                  1000,
                  1000,
                  1000,
                  {{0, Fix::kWord, 3},
                   {1, Fix::kByte, 127},
                   {14, Fix::kByte, -128},
                   {15, Fix::kWord, -32768}},
                  false,
                  {},
                  {{0, 1006}, {1, 1158}, {2, 1000}, {14, 841}, {15, 1000 - 65536}}},
        BlockCase{"CorrectionsAreNotClamped",
                  65535,
                  65535,
                  65535,
                  65535,
                  {{3, Fix::kWord, 32767}},
                  false,
                  {},
                  {{3, 65535 + 65534}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Zbf3Decoder, SamplesSpanTheReciprocalsOfTheFarAndNearPlanes) {
  for (uint16_t sample : {uint16_t(0), uint16_t(65535)}) {
    Zbf3Plan plan = BlankPlan(4, 4);
    plan.grid.assign(4, sample);
    const Decoded d = Decode(Write(plan));
    ASSERT_EQ(d.result, ZBF3_OK);
    const double expected = sample == 0 ? 0.0001 : 0.0001 + 0.0099 * 65535.0 / 65536.0;
    for (float w : d.pixels) EXPECT_FLOAT_EQ(w, float(expected));
  }
}

TEST(Zbf3Decoder, ControlByte128ConsumesNoSampleAndWritesNone) {
  Zbf3Plan plan = BlankPlan(4, 4);
  plan.grid = {100, 200, 300, 400};
  zbf3tool::Zbf3Streams streams;
  std::string error;
  ASSERT_TRUE(zbf3tool::PackZbf3(plan, streams, error));
  ASSERT_EQ(streams.stream[0], (std::vector<uint8_t>{0x84, 0}));
  // 128 before, between two copies and after: the same grid.
  streams.stream[0] = {0x80, 0x82, 0x80, 0x80, 0x82, 0x80, 0};
  const Decoded d = Decode(zbf3tool::AssembleZbf3(plan.header, streams));
  ASSERT_EQ(d.result, ZBF3_OK);
  EXPECT_EQ(d.pixels, ReferenceDecode(plan));
}

TEST(Zbf3Decoder, GridSamplesTheCodeDoesNotReachAreZero) {
  Zbf3Plan plan = BlankPlan(4, 4);
  plan.grid = {400, 400, 0, 0};
  zbf3tool::Zbf3Streams streams;
  std::string error;
  ASSERT_TRUE(zbf3tool::PackZbf3(plan, streams, error));
  streams.stream[0] = {0x82, 0};  // the two zeros of the bottom row are never written
  const Decoded d = Decode(zbf3tool::AssembleZbf3(plan.header, streams));
  ASSERT_EQ(d.result, ZBF3_OK);
  EXPECT_EQ(d.pixels, ReferenceDecode(plan));
}

// Random sizes (block counts on both sides of multiples of 16), grids with runs of zeros and
// repeated values, corrections of every kind through both masks.
TEST(Zbf3Decoder, RandomFilesMatchTheDirectReference) {
  std::mt19937 rng(20261214);
  for (int round = 0; round < 60; ++round) {
    const uint32_t width = 4 * (1 + rng() % 24), height = 4 * (1 + rng() % 12);
    Zbf3Plan plan = BlankPlan(width, height);
    plan.header.bias = int32_t(rng() % 64);
    plan.header.nearPlane = 50.0f + float(rng() % 100);
    plan.header.farPlane = 5000.0f + float(rng() % 20000);
    plan.wideMasks = rng() % 4 == 0;
    for (size_t i = 0; i < plan.grid.size(); ++i) {
      switch (rng() % 4) {
        case 0:
          plan.grid[i] = 0;
          break;
        case 1:
          plan.grid[i] = i ? plan.grid[i - 1] : 0;
          break;
        default:
          plan.grid[i] = uint16_t(rng());
          break;
      }
    }
    for (Correction& c : plan.corrections) {
      switch (rng() % 8) {
        case 0:
          c = {Fix::kByte, int32_t(rng() % 256) - 128};
          break;
        case 1:
          c = {Fix::kWord, int32_t(rng() % 65536) - 32768};
          break;
        default:
          break;
      }
    }
    const std::vector<uint8_t> file = Write(plan);
    const Decoded d = Decode(file);
    ASSERT_EQ(d.result, ZBF3_OK) << "round " << round;
    EXPECT_EQ(d.pixels, ReferenceDecode(plan))
        << "round " << round << ", " << width << " x " << height;
    // Without the last step: the whole samples themselves, which the scale turns into the same
    // depths.
    CZbf3Header header;
    header.Read(file.data());
    std::unique_ptr<float[]> samples;
    ASSERT_EQ(UnpackZBufferSamples(file.data() + CZbf3Header::kSize,
                                   file.size() - CZbf3Header::kSize, samples, &header),
              ZBF3_OK);
    const std::vector<int64_t> reference = ReferenceSamples(plan);
    const CZbf3Scale scale(header);
    for (size_t i = 0; i < reference.size(); ++i) {
      ASSERT_EQ(samples[i], float(reference[i])) << "round " << round << ", pixel " << i;
      ASSERT_EQ(scale(samples[i]), d.pixels[i]);
    }
  }
}

// The block codes of 16 blocks share a word; the next word is read after every 16th block.
TEST(Zbf3Decoder, SeventeenthBlockTakesItsCodeFromTheSecondWord) {
  Zbf3Plan plan = BlankPlan(68, 4);  // 17 blocks in one row
  for (uint16_t& s : plan.grid) s = 5000;
  plan.corrections[0] = {Fix::kByte, 10};
  plan.corrections[15 * 4 + 3] = {Fix::kWord, 7};
  plan.corrections[16 * 4 + 1] = {Fix::kWord, -3};  // code 3, where block 0 has code 2
  zbf3tool::Zbf3Streams streams;
  std::string error;
  ASSERT_TRUE(zbf3tool::PackZbf3(plan, streams, error));
  ASSERT_EQ(streams.stream[2].size(), 8u);
  const Decoded d = Decode(zbf3tool::AssembleZbf3(plan.header, streams));
  ASSERT_EQ(d.result, ZBF3_OK);
  EXPECT_EQ(d.pixels, ReferenceDecode(plan));
  EXPECT_EQ(d.pixels[16 * 4 + 1], ReferenceDepth(5000 - 6, 100.0f, 10000.0f));
}

// After a last full group the file carries one word more, and the streams after it start past
// it; a file whose block-code stream stops at the last full group decodes the same.
TEST(Zbf3Decoder, WordAfterTheLastFullGroupIsSkippedButNotRequired) {
  Zbf3Plan plan = BlankPlan(64, 16);  // 64 blocks, four full groups
  for (size_t i = 0; i < plan.grid.size(); ++i) plan.grid[i] = uint16_t(1000 + 37 * i);
  plan.corrections.back() = {Fix::kByte, 5};
  plan.corrections[0] = {Fix::kWord, -100};
  zbf3tool::Zbf3Streams streams;
  std::string error;
  ASSERT_TRUE(zbf3tool::PackZbf3(plan, streams, error));
  ASSERT_EQ(streams.stream[2].size(), 5u * 4);
  const std::vector<float> expected = ReferenceDecode(plan);
  EXPECT_EQ(Decode(zbf3tool::AssembleZbf3(plan.header, streams)).pixels, expected);

  streams.stream[2].resize(4u * 4);
  const Decoded without = Decode(zbf3tool::AssembleZbf3(plan.header, streams));
  ASSERT_EQ(without.result, ZBF3_OK);
  EXPECT_EQ(without.pixels, expected);
}

TEST(Zbf3Decoder, HeaderFieldsRoundTripThroughTheirBytes) {
  CZbf3Header header;
  EXPECT_EQ(std::memcmp(header.magic, "ZB3\0", 4), 0);
  EXPECT_EQ(std::memcmp(header.version, "0100", 4), 0);
  EXPECT_EQ(header.nearPlane, 100.0f);
  EXPECT_EQ(header.farPlane, 10000.0f);
  EXPECT_EQ(header.tolerance, 10.0f);
  EXPECT_EQ(header.bias, 31);
  header.view.position = {1.5f, -2.0f, 3.25f};
  header.view.target = {4.0f, 5.0f, -6.0f};
  header.view.fov = 45.0f;
  header.view.width = 800;
  header.view.height = 600;
  for (int s = 0; s < CZbf3Header::kStreamCount; ++s) header.streamLength[s] = 0x01020300u + s;
  header.reserved = 0xDEADBEEF;
  uint8_t bytes[CZbf3Header::kSize];
  header.Write(bytes);
  EXPECT_EQ(std::memcmp(bytes,
                        "ZB3\0"
                        "0100",
                        8),
            0);
  EXPECT_EQ(bytes[36], 0x20);  // width 800, little-endian, at 36
  EXPECT_EQ(bytes[37], 0x03);
  EXPECT_EQ(bytes[56], 31);
  EXPECT_EQ(bytes[60], 0x00);
  EXPECT_EQ(bytes[61], 0x03);
  EXPECT_EQ(bytes[84], 0xEF);
  CZbf3Header back;
  back.Read(bytes);
  uint8_t again[CZbf3Header::kSize];
  back.Write(again);
  EXPECT_EQ(std::memcmp(bytes, again, sizeof bytes), 0);
  EXPECT_EQ(back.view.position.z, 3.25f);
  EXPECT_EQ(back.StreamOffset(CZbf3Header::kStreamC), 0x01020300u + 0x01020301u);
}

TEST(Zbf3Decoder, NullPayloadOrHeaderAreRefused) {
  CZbf3Header header;
  uint8_t payload[4] = {};
  std::unique_ptr<float[]> out;
  EXPECT_EQ(UnpackZBuffer(nullptr, 0, out, &header), ZBF3_NO_PAYLOAD);
  EXPECT_EQ(UnpackZBuffer(nullptr, 0, out, nullptr), ZBF3_NO_PAYLOAD);
  EXPECT_EQ(UnpackZBuffer(payload, sizeof payload, out, nullptr), ZBF3_NO_HEADER);
  EXPECT_EQ(out, nullptr);
}

TEST(Zbf3Decoder, EmptyImageDecodesToNoPixels) {
  for (auto [w, h] : {std::pair{0u, 0u}, {0u, 8u}, {8u, 0u}}) {
    const Decoded d = Decode(Write(BlankPlan(w, h)));
    EXPECT_EQ(d.result, ZBF3_OK);
    EXPECT_TRUE(d.pixels.empty());
  }
}

// Damaged files: each is refused without reading or writing past a buffer. A stream may run on
// into the streams after it (the decoder reads each from its start, without its length), so
// the missing-data cases take the bytes away at the end of the payload.
uint32_t GetU32(const std::vector<uint8_t>& f, size_t at) {
  return uint32_t(f[at]) | uint32_t(f[at + 1]) << 8 | uint32_t(f[at + 2]) << 16 |
         uint32_t(f[at + 3]) << 24;
}
void SetU32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) f[at + i] = uint8_t(v >> (8 * i));
}
// Header offsets of the width, the height and the length of stream s (A = 0 to F = 5).
constexpr size_t kWidth = 36, kHeight = 40;
constexpr size_t Length(int s) { return 60 + 4 * size_t(s); }
// File offset of the end of stream s.
size_t StreamEnd(const std::vector<uint8_t>& f, int s) {
  size_t at = CZbf3Header::kSize;
  for (int k = 0; k <= s; ++k) at += GetU32(f, Length(k));
  return at;
}
// Takes bytes away from the end of stream s (s < 6).
void Cut(std::vector<uint8_t>& f, int s, uint32_t bytes) {
  const size_t end = StreamEnd(f, s);
  f.erase(f.begin() + ptrdiff_t(end - bytes), f.begin() + ptrdiff_t(end));
  SetU32(f, Length(s), GetU32(f, Length(s)) - bytes);
}

// 32 x 8 (16 blocks) with corrections of every kind in both mask forms; E, F and G are in use
// and G ends the payload.
std::vector<uint8_t> MixedFile() {
  Zbf3Plan plan = BlankPlan(32, 8);
  for (size_t i = 0; i < plan.grid.size(); ++i) plan.grid[i] = uint16_t(300 * i + 1);
  plan.corrections[3] = {Fix::kByte, 4};             // block 0: 16-bit mask
  plan.corrections[32 * 5 + 9] = {Fix::kWord, -20};  // block 10: 32-bit mask
  plan.corrections[32 * 7 + 31] = {Fix::kByte, -7};  // block 15...
  plan.corrections[32 * 4 + 28] = {Fix::kWord, 1};   // ...with a word: 32-bit mask
  return Write(plan);
}

// One block whose 16 pixels all get a correction of one kind.
std::vector<uint8_t> OneBlockAll(Fix kind) {
  Zbf3Plan plan = BlankPlan(4, 4);
  plan.grid = {10000, 10000, 10000, 10000};
  for (Correction& c : plan.corrections) c = {kind, 1};
  return Write(plan);
}

struct Damage {
  const char* name;
  std::vector<uint8_t> (*make)();
};

const Damage kDamages[] = {
    {"WidthNotMultipleOf4",
     [] {
       auto f = MixedFile();
       SetU32(f, kWidth, 30);
       return f;
     }},
    {"HeightNotMultipleOf4",
     [] {
       auto f = MixedFile();
       SetU32(f, kHeight, 6);
       return f;
     }},
    {"StreamLengthPastTheEnd",
     [] {
       auto f = MixedFile();
       SetU32(f, Length(3), GetU32(f, Length(3)) + 1000);
       return f;
     }},
    {"LengthsThatWrapIn32Bits",
     [] {
       auto f = MixedFile();
       SetU32(f, Length(4), 0xFFFFFFF0u);
       SetU32(f, Length(5), 0x20u);
       return f;
     }},
    {"HugeSizeWithATinyPayload",
     [] {
       auto f = MixedFile();
       SetU32(f, kWidth, 0x40000000u);
       SetU32(f, kHeight, 0x40000000u);
       return f;
     }},
    {"ControlCodeWithoutItsEnd",
     [] {
       auto f = MixedFile();
       for (size_t i = CZbf3Header::kSize; i < f.size(); ++i) f[i] = 0x80;
       return f;
     }},
    {"ZeroRunsOverflowTheGrid",
     [] {
       auto f = MixedFile();  // 27 grid samples
       f[CZbf3Header::kSize] = 27;
       f[CZbf3Header::kSize + 1] = 1;
       return f;
     }},
    {"CopiesOverflowTheGrid",
     [] {
       auto f = MixedFile();
       f[CZbf3Header::kSize] = 0x80 + 26;
       f[CZbf3Header::kSize + 1] = 0x82;
       return f;
     }},
    {"CopiesPastTheEndOfThePayload",
     [] {
       // Stream B moved to where C starts: its 27 samples would run off the payload.
       auto f = MixedFile();
       SetU32(f, Length(0), GetU32(f, Length(0)) + GetU32(f, Length(1)));
       SetU32(f, Length(1), 0);
       return f;
     }},
    {"BlockCodeWordMissing",
     [] {
       auto f = MixedFile();
       f.resize(StreamEnd(f, 1) + 3);
       for (int s = 2; s < 6; ++s) SetU32(f, Length(s), 0);
       SetU32(f, Length(2), 3);
       return f;
     }},
    {"ByteCorrectionsMissing",
     [] {
       auto f = OneBlockAll(Fix::kByte);
       Cut(f, 3, 15);
       return f;
     }},
    {"NarrowMaskMissing",
     [] {
       auto f = OneBlockAll(Fix::kByte);
       Cut(f, 3, 16);
       Cut(f, 5, 1);
       return f;
     }},
    {"WordCorrectionsMissing",
     [] {
       auto f = OneBlockAll(Fix::kWord);
       Cut(f, 4, 30);
       return f;
     }},
    {"WideMaskMissing",
     [] {
       auto f = MixedFile();
       f.resize(f.size() - 1);
       return f;
     }},
};

class DamagedFileTest : public ::testing::TestWithParam<Damage> {};

TEST(Zbf3Decoder, UndamagedFixturesDecode) {
  EXPECT_EQ(Decode(MixedFile()).result, ZBF3_OK);
  EXPECT_EQ(Decode(OneBlockAll(Fix::kByte)).result, ZBF3_OK);
  EXPECT_EQ(Decode(OneBlockAll(Fix::kWord)).result, ZBF3_OK);
}

TEST_P(DamagedFileTest, IsRefused) { EXPECT_EQ(Decode(GetParam().make()).result, ZBF3_BAD_DATA); }

INSTANTIATE_TEST_SUITE_P(Damages, DamagedFileTest, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
