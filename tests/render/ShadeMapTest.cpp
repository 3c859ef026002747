// Shade maps: reading the file, unpacking the bits, refusing what cannot be unpacked, and the
// cell look-ups, which never read outside the bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "common/Log.h"
#include "lzpack/LzPack.h"
#include "render/ShadeMap.h"
#include "tgawrite/TgaWrite.h"
#include "zbf3/ShadeMapTool.h"
#include "zbf3/Zbf3Command.h"

namespace {

// Builds small shade-map files, loads them through CShadeMap and compares the unpacked bits and
// the cell look-ups with hand-worked answers. Files come from a lit/shaded mask, from raw bytes
// with sizes that need not match the data, or from a picture run through the command. The fixture
// opens a trace file before each test, and the warning is searched for there once all map calls
// are done, because reading the trace closes it. The literal is split after \xE9 because the next
// letter, c, is a hex digit and would join the escape.
constexpr const char* kWarning =
    "** WARNING: erreur d\xE9"
    "compression shade map...";

// Copies by range, so zero bytes inside the data survive, as they would not through a C string.
std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// A file of any sizes around packed data.
std::vector<uint8_t> RawFile(int32_t width, int32_t height, const std::vector<uint8_t>& bits) {
  // The header starts as zeros. Width goes into bytes 0-3 and height into bytes 4-7, both low byte
  // first. Neither is checked against the bits, which is what lets the refusal cases state false
  // sizes.
  std::vector<uint8_t> file(CShadeMap::kFileHeaderSize, 0);
  for (int i = 0; i < 4; ++i) {
    file[i] = uint8_t(uint32_t(width) >> (8 * i));
    file[4 + i] = uint8_t(uint32_t(height) >> (8 * i));
  }
  const std::vector<uint8_t> packed = lzpack::Pack(bits.data(), bits.size());
  file.insert(file.end(), packed.begin(), packed.end());
  return file;
}

// A value of 0 in lit means shaded and 1 means lit. The size is widened before multiplying so that
// the product is not cut to 32 bits.
zbf3tool::ShadeMask Mask(uint32_t width, uint32_t height, uint8_t lit) {
  zbf3tool::ShadeMask mask;
  mask.width = width;
  mask.height = height;
  mask.lit.assign(size_t(width) * height, lit);
  return mask;
}

class ShadeMapTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(OpenTraceFile((dir / "trace.txt").c_str())); }
  // TraceText may already have closed the trace, hence the check.
  void TearDown() override {
    if (TraceFile.IsOpen()) TraceFile.Close();
  }
  // Closes the trace before reading it back, so call it last: nothing a map reports afterwards
  // reaches the file.
  std::string TraceText() {
    TraceFile.Close();
    return dir.Read("trace.txt");
  }
  // Returns the path of the written file. A failed conversion is reported, but the test carries
  // on.
  std::string WriteMask(const zbf3tool::ShadeMask& mask, const std::string& name = "m.smc") {
    std::vector<uint8_t> file;
    std::string error;
    EXPECT_TRUE(zbf3tool::WriteShadeMap(mask, file, error)) << error;
    return dir.Write(name, Bytes(file));
  }

  testsupport::TempDir dir;
};

TEST_F(ShadeMapTest, Map64By32UnpacksTo256BytesWithRow1Column0InBit0OfByte8) {
  zbf3tool::ShadeMask mask = Mask(64, 32, 1);
  // Cell (0, 1) has index 1 * 64 + 0 = 64, so it is bit 64 % 8 = 0 of byte 64 / 8 = 8. A shaded
  // cell is a clear bit, which turns 0xFF into 0xFE there.
  mask.lit[1 * 64 + 0] = 0;
  CShadeMap map(WriteMask(mask).c_str());
  ASSERT_TRUE(map.HasData());
  EXPECT_EQ(map.Width(), 64);
  EXPECT_EQ(map.Height(), 32);
  const std::unique_ptr<uint8_t[]> bits = map.Unpack();
  ASSERT_NE(bits, nullptr);
  std::vector<uint8_t> expected(256, 0xFF);
  expected[8] = 0xFE;
  EXPECT_EQ(std::memcmp(bits.get(), expected.data(), 256), 0);
  EXPECT_TRUE(map.ShadedCell(bits.get(), 0.0f, 1.0f));
  // Fractions are dropped: (0.99, 1.99) is still cell (0, 1), while 1.0 is already the next
  // column.
  EXPECT_TRUE(map.ShadedCell(bits.get(), 0.99f, 1.99f));
  EXPECT_FALSE(map.ShadedCell(bits.get(), 1.0f, 1.0f));
  EXPECT_FALSE(map.ShadedCell(bits.get(), 0.0f, 0.0f));
  EXPECT_EQ(TraceText().find(kWarning), std::string::npos);
}

TEST_F(ShadeMapTest, HeaderBlockIsKeptAsRead) {
  // 8 x 1 cells need exactly one byte, so the sizes agree with the data and Unpack succeeds.
  std::vector<uint8_t> file = RawFile(8, 1, {0x5A});
  // A different value in each byte shows up a shifted or reordered copy as well as a lost one.
  for (size_t i = 0; i < CShadeMap::kHeaderBlockSize; ++i) file[8 + i] = uint8_t(0xA0 + i);
  CShadeMap map;
  ASSERT_TRUE(map.Load(file.data(), file.size()));
  EXPECT_EQ(std::memcmp(map.HeaderBlock(), file.data() + 8, CShadeMap::kHeaderBlockSize), 0);
  // DataSize counts the packed bytes after the header, not the unpacked bits.
  EXPECT_EQ(map.DataSize(), file.size() - CShadeMap::kFileHeaderSize);
  const auto bits = map.Unpack();
  ASSERT_NE(bits, nullptr);
  EXPECT_EQ(bits[0], 0x5A);
}

// Unpacked sizes other than width x height / 8, and sizes whose cells do not fit that many
// bytes: the warning, and no bits.
struct BadUnpack {
  const char* name;
  int32_t width, height;
  // Size of the data before packing, chosen independently of width and height.
  size_t packedBytes;
};

class ShadeMapRefusalTest : public ShadeMapTest, public ::testing::WithParamInterface<BadUnpack> {};

TEST_P(ShadeMapRefusalTest, GivesTheWarningAndNoBits) {
  const BadUnpack& c = GetParam();
  const std::vector<uint8_t> file =
      RawFile(c.width, c.height, std::vector<uint8_t>(c.packedBytes, 0x33));
  CShadeMap map(dir.Write("bad.smc", Bytes(file)).c_str());
  // Loading succeeds even with impossible sizes; the refusal comes only from Unpack.
  ASSERT_TRUE(map.HasData());
  EXPECT_EQ(map.Unpack(), nullptr);
  EXPECT_NE(TraceText().find(kWarning), std::string::npos);
}

// 64 x 32 needs 256 bytes, so 257 and 255 both fail. 3 x 3 is 9 cells: 9 / 8 gives the 1 byte
// supplied, yet the ninth cell has no bit. With both sizes negative the product is 64 and matches
// 8 bytes, so the signs need their own check. 65536 x 65536 is 2^32, which wraps to 0 in 32 bits.
// 0x7FFFFFF8 cells would need 268435455 bytes from data that unpacks to 16.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShadeMapRefusalTest,
    ::testing::Values(BadUnpack{"OneByteMore", 64, 32, 257}, BadUnpack{"OneByteFewer", 64, 32, 255},
                      BadUnpack{"CellsNotFillingWholeBytes", 3, 3, 1},
                      BadUnpack{"NegativeWidth", -8, 8, 8}, BadUnpack{"NegativeHeight", 8, -8, 8},
                      BadUnpack{"BothNegative", -8, -8, 8},
                      BadUnpack{"CellCountPastTheSignedRange", 65536, 65536, 16},
                      BadUnpack{"FarMoreThanTheDataCouldGive", 0x7FFFFFF8, 1, 16}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShadeMapTest, MissingOrShortFileLeavesTheMapWithoutData) {
  CShadeMap missing((dir / "nothere.smc").c_str());
  EXPECT_FALSE(missing.HasData());
  EXPECT_EQ(missing.Unpack(), nullptr);
  const std::vector<uint8_t> whole = RawFile(8, 8, std::vector<uint8_t>(8, 0));
  // Nothing at all, one byte short of both sizes, and one byte short of the full header.
  for (size_t size : {size_t(0), size_t(7), CShadeMap::kFileHeaderSize - 1}) {
    CShadeMap map(
        dir.Write("short.smc", Bytes({whole.begin(), whole.begin() + ptrdiff_t(size)})).c_str());
    EXPECT_FALSE(map.HasData()) << size;
    EXPECT_EQ(map.Unpack(), nullptr);
  }
  // The warning belongs to data that fails to unpack; a map that never got data stays silent.
  EXPECT_EQ(TraceText().find(kWarning), std::string::npos);
}

TEST_F(ShadeMapTest, EmptyMapUnpacksAndShadesNothing) {
  CShadeMap map(WriteMask(Mask(0, 0, 0)).c_str());
  const auto bits = map.Unpack();
  // Zero cells still give a non-null pointer, which tells an empty map from a refused one.
  ASSERT_NE(bits, nullptr);
  EXPECT_FALSE(map.ShadedCell(bits.get(), 0.0f, 0.0f));
  EXPECT_FALSE(map.Shaded(bits.get(), 0.0f, 0.0f, 1.0f, 1.0f));
}

// Everything inside an all-shaded map is shaded; nothing outside it is, whatever the point.
TEST_F(ShadeMapTest, PointsOutsideTheMapAreNeverShaded) {
  CShadeMap map(WriteMask(Mask(64, 32, 0)).c_str());
  const auto bits = map.Unpack();
  ASSERT_NE(bits, nullptr);
  EXPECT_TRUE(map.ShadedCell(bits.get(), 0.0f, 0.0f));
  EXPECT_TRUE(map.ShadedCell(bits.get(), 63.99f, 31.99f));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Just below zero matters because -0.01 cut to an integer would become cell 0. NaN fails every
  // ordered comparison, and 1e30 does not fit an integer, so the range has to be tested before any
  // conversion.
  const std::pair<float, float> outside[] = {
      {-0.01f, 0.0f}, {0.0f, -0.01f}, {64.0f, 0.0f}, {0.0f, 32.0f}, {nan, 0.0f},    {0.0f, nan},
      {nan, nan},     {inf, 0.0f},    {-inf, 0.0f},  {0.0f, inf},   {1e30f, 1e30f}, {-1e30f, 5.0f}};
  for (const auto& [u, v] : outside)
    EXPECT_FALSE(map.ShadedCell(bits.get(), u, v)) << u << ", " << v;
  EXPECT_FALSE(map.ShadedCell(nullptr, 1.0f, 1.0f));
  // A module without a floor scales by infinity: 0 x infinity is NaN.
  EXPECT_FALSE(map.Shaded(bits.get(), 0.0f, 0.0f, inf, inf));
  EXPECT_FALSE(map.Shaded(bits.get(), 1.0f, 1.0f, inf, inf));
  EXPECT_FALSE(map.Shaded(bits.get(), nan, 0.0f, 1.0f, 1.0f));
}

// The floor's origin lies on column width / 2 and row height - height / 2; rows count up
// against y.
TEST_F(ShadeMapTest, FloorOriginLiesOnTheMiddleCell) {
  zbf3tool::ShadeMask mask = Mask(8, 5, 1);
  // For 8 x 5 cells the origin is column 8 / 2 = 4 and row 5 - 5 / 2 = 3; only that cell is
  // shaded.
  mask.lit[3 * 8 + 4] = 0;
  CShadeMap map(WriteMask(mask).c_str());
  const auto bits = map.Unpack();
  ASSERT_NE(bits, nullptr);
  EXPECT_TRUE(map.Shaded(bits.get(), 0.0f, 0.0f, 1.0f, 1.0f));
  // Column 4 + 0.99 = 4.99 and row 3 - (-0.5) = 3.5 both cut back to cell (4, 3). Below, y = 0.5
  // gives row 2.5, which is cell row 2.
  EXPECT_TRUE(map.Shaded(bits.get(), 0.99f, -0.5f, 1.0f, 1.0f));
  EXPECT_FALSE(map.Shaded(bits.get(), 1.0f, 0.0f, 1.0f, 1.0f));
  EXPECT_FALSE(map.Shaded(bits.get(), 0.0f, 0.5f, 1.0f, 1.0f));
  // The last two arguments multiply the point: 9.9 * 0.1 = 0.99 and -9 * 0.1 = -0.9, giving column
  // 4.99 and row 3.9.
  EXPECT_TRUE(map.Shaded(bits.get(), 9.9f, -9.0f, 0.1f, 0.1f));
  EXPECT_FALSE(map.Shaded(bits.get(), -100.0f, 0.0f, 1.0f, 1.0f));
}

// Mask pictures of several kinds, through the command, read back by the map.
TEST_F(ShadeMapTest, CommandMakesMapsFromMaskPictures) {
  const uint32_t w = 16, h = 6;
  // An irregular pattern, so that swapped axes, a flipped picture or reversed bits would not match
  // by chance.
  auto lit = [](uint32_t x, uint32_t y) { return (x * 7 + y * 3) % 5 < 2; };
  zbf3tool::ShadeMask expected = Mask(w, h, 0);
  tgawrite::TgaFixture rgb, paletted;
  rgb.width = paletted.width = w;
  rgb.height = paletted.height = h;
  rgb.pixelDepth = 24;
  rgb.imageType = 10;  // run-length coded
  // Both fixtures are filled in the same row order below, so the stored row direction must not
  // change the resulting map.
  rgb.topDown = false;
  paletted.imageType = 1;
  paletted.pixelDepth = 8;
  paletted.colorMapType = 1;
  paletted.colorMapEntrySize = 24;
  paletted.colorMapLength = 3;
  // Entry 0 is black, entry 1 is white and entry 2 has a single non-zero channel; both non-black
  // entries must count as lit.
  paletted.colorMap = {0, 0, 0, 0xFF, 0xFF, 0xFF, 0x00, 0x40, 0x00};
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const bool on = lit(x, y);
      expected.lit[y * w + x] = on;
      // Lit pixels carry only 0x10 to 0x1F in one channel, so even a dim colour has to count as
      // lit.
      const uint8_t c = on ? uint8_t(0x10 + x) : 0;
      rgb.pixels.insert(rgb.pixels.end(), {c, 0, 0});
      paletted.pixels.push_back(on ? uint8_t(1 + x % 2) : 0);
    }
  }
  const std::vector<uint8_t> want = zbf3tool::ShadeBits(expected);
  for (const auto* fixture : {&rgb, &paletted}) {
    const std::string in = dir.Write("mask.tga", Bytes(tgawrite::WriteTga(*fixture)));
    ASSERT_EQ(zbf3tool::Zbf3Command({"smc", in, dir / "out.smc"}), 0);
    CShadeMap map((dir / "out.smc").c_str());
    EXPECT_EQ(map.Width(), int32_t(w));
    EXPECT_EQ(map.Height(), int32_t(h));
    const auto bits = map.Unpack();
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(bits.get(), bits.get() + want.size()), want);
    // Sampling at cell centres keeps the look-up clear of cell edges.
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x)
        EXPECT_EQ(map.ShadedCell(bits.get(), float(x) + 0.5f, float(y) + 0.5f), !lit(x, y));
  }
}

TEST_F(ShadeMapTest, CommandRefusesMasksWhoseCellsDoNotFillWholeBytes) {
  tgawrite::TgaFixture odd;
  odd.width = 3;
  odd.height = 3;
  // 9 pixels of 3 bytes each make 27. The picture itself is complete; its 9 cells are what cannot
  // fill whole bytes.
  odd.pixels.assign(27, 0xFF);
  const std::string in = dir.Write("odd.tga", Bytes(tgawrite::WriteTga(odd)));
  EXPECT_EQ(zbf3tool::Zbf3Command({"smc", in, dir / "odd.smc"}), 1);
  EXPECT_EQ(zbf3tool::Zbf3Command({"smc", dir / "none.tga", dir / "none.smc"}), 1);
}

}  // namespace
