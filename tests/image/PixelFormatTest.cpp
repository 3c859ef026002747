/*
 * Checks the table of pixel formats and the functions that work from a format's bit masks. A
 * format is looked up by id, or built from depth, flags, fourCC and the red, green, blue and alpha
 * masks, and GetId finds the record that matches it. PackColor and ConvertPixel move channels by
 * mask position and width, which MaskShift and CountMaskBits supply as numbers in their own test.
 * A value that matches no record gets id 128 and the name "unknown".
 */
#include <gtest/gtest.h>

#include <set>

#include "image/PixelFormat.h"

namespace {

TEST(PixelFormatTable, EveryIdRoundTripsThroughItsRecord) {
  std::set<uint32_t> ids;
  for (const PixelFormatRecord& record : PixelFormatTable) {
    ids.insert(record.id);
    const CPixelFormat format(record.id);
    EXPECT_EQ(format, record.format) << record.name;
    EXPECT_EQ(format.GetId(), record.id) << record.name;
    EXPECT_EQ(DescribePixelFormat(format), record.name);
  }
  // A set drops duplicates, so equal sizes prove that no id occurs twice in the table.
  EXPECT_EQ(ids.size(), size_t(PixelFormatCount));
  for (uint32_t missing : {143u, 144u, 145u, 146u, 147u, 156u, 157u}) {
    EXPECT_EQ(ids.count(missing), 0u) << missing;
  }
}

TEST(PixelFormatTable, KeepsItsOrderAndShapes) {
  // Records 173 and 174 follow 175 and 176; searches depend on the order.
  EXPECT_EQ(PixelFormatTable[38].id, 175u);
  EXPECT_EQ(PixelFormatTable[39].id, 176u);
  EXPECT_EQ(PixelFormatTable[40].id, 174u);
  EXPECT_EQ(PixelFormatTable[41].id, 173u);
  const CPixelFormat dxt3(179);
  EXPECT_EQ(dxt3.fourCC, 0x33545844u);  // "DXT3", first character in the lowest byte
  EXPECT_EQ(dxt3.flags, uint32_t(PF_FOURCC));
  const CPixelFormat x8b8g8r8(PFID_X8B8G8R8);
  EXPECT_EQ(x8b8g8r8.redMask, 0xFFu);
  const CPixelFormat z24(167);
  // A depth format keeps its depth bits in alphaMask, which is why conversions between depth
  // formats work like any other channel.
  EXPECT_EQ(z24.flags, 0x808u);
  EXPECT_EQ(z24.alphaMask, 0xFFFFFFu);
}

TEST(PixelFormat, UnknownValuesGiveId128) {
  EXPECT_EQ(CPixelFormat().GetId(), 128u);
  // These masks are close to r5g6b5, but green has five bits and bit 0 is alpha. One differing
  // field is enough to miss every record.
  EXPECT_EQ(CPixelFormat(16, 1, 0, 0xF800, 0x7C0, 0x3E, 0x1).GetId(), 128u);
  EXPECT_EQ(CPixelFormat(999), CPixelFormat());
  EXPECT_EQ(CPixelFormat(16, PF_RGB, 0, 0xF800, 0x7E0, 0x1F, 0), CPixelFormat(PFID_R5G6B5));
}

TEST(PixelFormat, MaskHelpers) {
  struct Case {
    uint32_t mask;
    uint32_t shift;
    int32_t width;
  };
  // Only the lowest run of set bits counts (0x0F0F, 0x0FF0).
  const Case cases[] = {{0, 0, 0},       {0x1F, 0, 5},        {0x7E0, 5, 6},
                        {0xF800, 11, 5}, {0xFF000000, 24, 8}, {0xFFFFFFFF, 0, 32},
                        {0x8000, 15, 1}, {0xFFFFFF00, 8, 24}, {0x0FF0, 4, 8},
                        {0x0F0F, 0, 4},  {0x7C00, 10, 5},     {0xF000, 12, 4}};
  // The shift is the position of the lowest set bit and the width is the length of the run
  // starting there: 0x7E0 gives 5 and 6. An empty mask gives 0 for both.
  for (const Case& c : cases) {
    EXPECT_EQ(MaskShift(c.mask), c.shift) << std::hex << c.mask;
    EXPECT_EQ(CountMaskBits(c.mask), c.width) << std::hex << c.mask;
  }
}

TEST(PackColor, Vectors) {
  struct Case {
    uint32_t id;
    uint32_t colour;
    uint32_t packed;
  };
  // The colour is 0x00RRGGBB, and each channel keeps its top bits: 0x808080 in r5g6b5 is 16 << 11
  // | 32 << 5 | 16 = 0x8410. Alpha bits stay zero even where the format has them. A palette format
  // returns the index itself, and a depth format has no colour masks, so it gives 0.
  const Case cases[] = {
      {PFID_R5G6B5, 0x00FFFFFF, 0xFFFF},
      {PFID_R5G6B5, 0x00808080, 0x8410},
      {PFID_A8R8G8B8, 0xFF123456, 0x00123456},
      {PFID_PALETTE8, 7, 7},
      {PFID_D16, 0x00FFFFFF, 0},
      {PFID_R5G5B5, 0x00FF0000, 0x7C00},
      {PFID_X8B8G8R8, 0x00112233, 0x00332211},
      {PFID_A1R5G5B5, 0xFFFFFFFF, 0x7FFF},
      {PFID_R3G3B2, 0x00FFFFFF, 0xFF},
      {PFID_R8G8B8, 0xAB010203, 0x010203},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PackColor(CPixelFormat(c.id), c.colour), c.packed)
        << DescribePixelFormat(CPixelFormat(c.id)) << " " << std::hex << c.colour;
  }
}

TEST(ConvertPixel, Vectors) {
  struct Case {
    uint32_t to;
    uint32_t from;
    uint32_t pixel;
    uint32_t result;
  };
  // Unlike PackColor, alpha is carried over, again by its top bits: 0x80 becomes 1 in a one-bit
  // alpha and 0x7F becomes 0. Narrowing 0x123456 to r5g6b5 gives 2 << 11 | 13 << 5 | 10 = 0x11AA.
  const Case cases[] = {
      {PFID_A8R8G8B8, PFID_R5G6B5, 0xFFFF, 0x00F8FCF8},
      {PFID_R5G6B5, PFID_X8R8G8B8, 0x00123456, 0x11AA},
      {PFID_A1R5G5B5, PFID_A8R8G8B8, 0x80FFFFFF, 0xFFFF},
      {PFID_A1R5G5B5, PFID_A8R8G8B8, 0x7FFFFFFF, 0x7FFF},
      // Widening fills the new low bits with zeros: a 5-bit 31 becomes 248.
      {PFID_X8R8G8B8, PFID_R5G5B5, 0x001F, 0x000000F8},
      // Masks alone decide: a depth format has only its "alpha" word.
      {PFID_Z16, PFID_D32, 0xFFFF0000, 0xFFFF},
      {PFID_X8B8G8R8, PFID_X8R8G8B8, 0x00AABBCC, 0x00CCBBAA},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConvertPixel(CPixelFormat(c.to), CPixelFormat(c.from), c.pixel), c.result)
        << c.from << " -> " << c.to;
  }
}

TEST(DescribePixelFormat, FormatsOutsideTheTable) {
  // The default format is described by the name alone, with no list of fields after it.
  EXPECT_EQ(DescribePixelFormat(CPixelFormat()), "unknown");
  EXPECT_EQ(DescribePixelFormat(CPixelFormat(16, 0x5, 0, 0xF800, 0x7C0, 0x3E, 0x1)),
            "unknown : rgb alpha (5), bpp 16, r f800, g 7c0, b 3e, a 1");
  EXPECT_EQ(DescribePixelFormat(CPixelFormat(0, 0x20, 0x31545855, 0, 0, 0, 0)),
            "unknown : bpp 0, fourCC UXT1, r 0, g 0, b 0, a 0");
  EXPECT_EQ(DescribePixelFormat(CPixelFormat(32, 0x808 | 0x200, 0, 0xFF, 0, 0, 0xFFFFFF00)),
            "unknown : depth stencil integer (a08), bpp 32, r ff, g 0, b 0, a ffffff00");
}

}  // namespace
