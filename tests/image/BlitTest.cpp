#include <gtest/gtest.h>

#include <cstring>

#include "ImageTestUtil.h"
#include "image/Blit.h"

namespace {

using imagetest::Fill;
using imagetest::Get;
using imagetest::Pixels;
using V = std::vector<uint32_t>;

uint32_t Rgb(const CPixelFormat& f) { return f.redMask | f.greenMask | f.blueMask; }

// Every RGB depth pair on a 2 x 2 image of white, black, red and blue, blue being the key when
// one is used: each pixel follows the channel rule, the key becomes transparent black and every
// other pixel from a source without alpha becomes opaque.
TEST(ConvertImage, RgbMatrixWithAndWithoutKey) {
  const uint32_t sources[] = {PFID_R3G3B2, PFID_R5G6B5, PFID_R8G8B8, PFID_X8R8G8B8};
  const uint32_t destinations[] = {PFID_R3G3B2, PFID_A1R5G5B5, PFID_R8G8B8, PFID_A8R8G8B8};
  for (uint32_t sid : sources) {
    const CPixelFormat sf(sid);
    for (uint32_t did : destinations) {
      const CPixelFormat df(did);
      for (bool keyed : {false, true}) {
        CMipImage source, destination;
        Fill(source, 2, 2, sid, {Rgb(sf), 0, sf.redMask, sf.blueMask});
        Fill(destination, 2, 2, did, {});
        BlitImage(destination, source, keyed, sf.blueMask);
        destination.Lock(IMAGE_LOCK_READ, 0);
        const uint32_t opaque = df.alphaMask;
        auto rule = [&](uint32_t v) { return ConvertPixel(df, sf, v) | opaque; };
        const V expected = {rule(Rgb(sf)), opaque, rule(sf.redMask), keyed ? 0 : rule(sf.blueMask)};
        EXPECT_EQ(expected[0] & df.redMask & 0x80808080u, df.redMask & 0x80808080u);
        EXPECT_EQ(Pixels(destination), expected) << sid << " -> " << did << " key " << keyed;
        destination.UnlockAll();
      }
    }
  }
}

TEST(ConvertImage, ChannelRuleVectors) {
  struct Case {
    uint32_t from, to;
    bool keyed;
    uint32_t key;
    V in, out;
  };
  const Case cases[] = {
      // Alpha comes from the destination's mask when the source has none.
      {PFID_R5G6B5,
       PFID_A8R8G8B8,
       false,
       0,
       {0xFFFF, 0x0000, 0xF800, 0x001F},
       {0xFFF8FCF8, 0xFF000000, 0xFFF80000, 0xFF0000F8}},
      // The alpha bit comes from the top bit of the source alpha; the key is not looked at.
      {PFID_A8R8G8B8,
       PFID_A1R5G5B5,
       true,
       0x80FF0000,
       {0x80FF0000, 0x7F00FF00, 0, 0xFFFFFFFF},
       {0xFC00, 0x03E0, 0, 0xFFFF}},
      // Alpha only in the source: dropped.
      {PFID_A8R8G8B8,
       PFID_R5G6B5,
       false,
       0,
       {0xFF123456, 0, 0x80FFFFFF, 0x00FF0000},
       {0x11AA, 0, 0xFFFF, 0xF800}},
      {PFID_R5G6B5,
       PFID_A1R5G5B5,
       true,
       0xF81F,
       {0xF81F, 0xFFFF, 0xF81F, 0x0000},
       {0, 0xFFFF, 0, 0x8000}},
      // A 24-bit source compares three bytes with the whole key: high key bits never match.
      {PFID_R8G8B8,
       PFID_X8R8G8B8,
       true,
       0xFF00FF00,
       {0x00FF00, 0x00FF00, 0x123456, 0},
       {0x00FF00, 0x00FF00, 0x123456, 0}},
  };
  for (const Case& c : cases) {
    CMipImage source, destination;
    Fill(source, 2, 2, c.from, c.in);
    Fill(destination, 2, 2, c.to, {});
    BlitImage(destination, source, c.keyed, c.key);
    EXPECT_EQ(Pixels(destination), c.out) << c.from << " -> " << c.to;
  }
}

TEST(ConvertImage, SameFormatCopiesTheCommonTopLeftAreaRowByRow) {
  CMipImage big, small;
  Fill(big, 64, 48, PFID_R5G6B5, {});
  for (uint32_t y = 0; y < 48; ++y) {
    for (uint32_t x = 0; x < 64; ++x) imagetest::Set(big, x, y, y * 64 + x);
  }
  Fill(small, 32, 24, PFID_R5G6B5, {});
  CopyImage(small, big);
  for (uint32_t y = 0; y < 24; ++y) {
    for (uint32_t x = 0; x < 32; ++x) ASSERT_EQ(Get(small, x, y), y * 64 + x) << x << "," << y;
  }
  // And with a bottom-up destination: each row lands where its pitch says.
  CMipImage flipped;
  Fill(flipped, 32, 24, PFID_R5G6B5, {}, -32);
  CopyImage(flipped, big);
  EXPECT_EQ(Get(flipped, 5, 23), 23u * 64 + 5);
  EXPECT_EQ(flipped.Pitch(), -32);
}

TEST(ConvertImage, PaletteMatrix) {
  // Entries: 0 white, 1 white, 2 red; the source indexes 0, 1, 2 and 7 (past the 4 entries).
  const uint32_t palettes[] = {PFID_R5G5B5, PFID_R8G8B8, PFID_X8B8G8R8};
  const uint32_t destinations[] = {PFID_R3G3B2, PFID_R5G6B5, PFID_R8G8B8, PFID_A8R8G8B8};
  for (uint32_t pid : palettes) {
    const CPixelFormat pf(pid);
    for (uint32_t did : destinations) {
      const CPixelFormat df(did);
      CMipImage palette, source, destination;
      Fill(palette, 4, 1, pid, {Rgb(pf), Rgb(pf), pf.redMask, 0});
      Fill(source, 2, 2, PFID_PALETTE8, {0, 1, 2, 7});
      Fill(destination, 2, 2, did, {});
      CopyPalettedImage(destination, source, palette);
      const uint32_t opaque = df.alphaMask;
      // Index 0 is the key 0 whenever the formats differ (a palette in the destination's own
      // format is copied as it is); index 7 has no entry and gives 0.
      const V expected = {pf == df ? Rgb(pf) : 0, ConvertPixel(df, pf, Rgb(pf)) | opaque,
                          ConvertPixel(df, pf, pf.redMask) | opaque, 0};
      EXPECT_EQ(Pixels(destination), expected) << pid << " -> " << did;
      EXPECT_FALSE(palette.IsLocked());
    }
  }
}

TEST(ConvertImage, PaletteVariants) {
  CMipImage palette, source, destination;
  Fill(palette, 3, 1, PFID_R5G6B5, {0x1234, 0xFFFF, 0xF800});
  Fill(source, 2, 2, PFID_PALETTE8, {0, 1, 2, 200});
  // Same format as the destination and no key: entries unchanged, index 0 included.
  Fill(destination, 2, 2, PFID_R5G6B5, {});
  CopyPalettedImage(destination, source, palette);
  EXPECT_EQ(Pixels(destination), (V{0x1234, 0xFFFF, 0xF800, 0}));
  // With a key the index equal to it is transparent black, the others opaque.
  Fill(destination, 2, 2, PFID_A1R5G5B5, {});
  CopyPalettedImageKeyed(destination, source, palette, 2);
  EXPECT_EQ(Pixels(destination), (V{0x8914, 0xFFFF, 0, 0}));
}

TEST(ConvertImage, PaletteEntryWithX8B8G8R8IntoR5G6B5) {
  CMipImage palette, source, destination;
  Fill(palette, 2, 1, PFID_X8B8G8R8, {0x0000FF, 0xFF0000});  // red, blue
  Fill(source, 2, 2, PFID_PALETTE8, {0, 1, 1, 0});
  Fill(destination, 2, 2, PFID_R5G6B5, {});
  CopyPalettedImage(destination, source, palette);
  EXPECT_EQ(Pixels(destination), (V{0, 0x001F, 0x001F, 0}));
}

uint32_t BitsOf(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

TEST(ConvertDepthImage, Vectors) {
  struct Case {
    uint32_t to;
    float depth;
    uint32_t result;
  };
  const Case cases[] = {
      {PFID_Z16, 0.25f, 16383}, {PFID_Z32, 0.25f, 0x20000000}, {PFID_D16, 0.25f, 0xE800},
      {PFID_D16, 1.0f, 0xF800}, {PFID_D16, 0.5f, 0xF000},      {PFID_Z32, 1.0f, 0x80000000},
      {PFID_D16, 0.0f, 0},      {PFID_Z16, 1.0f, 65535},
  };
  for (const Case& c : cases) {
    CMipImage source, destination;
    Fill(source, 2, 1, PFID_D32, {BitsOf(c.depth), BitsOf(c.depth)});
    Fill(destination, 2, 1, c.to, {});
    CopyImage(destination, source);
    EXPECT_EQ(Get(destination, 1, 0), c.result) << c.to << " " << c.depth;
  }
  // The 16-bit code grows with the depth.
  CMipImage source, destination;
  Fill(source, 3, 1, PFID_D32, {BitsOf(0.1f), BitsOf(0.3f), BitsOf(0.9f)});
  Fill(destination, 3, 1, PFID_D16, {});
  CopyImage(destination, source);
  EXPECT_LT(Get(destination, 0, 0), Get(destination, 1, 0));
  EXPECT_LT(Get(destination, 1, 0), Get(destination, 2, 0));
}

TEST(ConvertDepthImage, DamagedValuesDoNotTrap) {
  // Not-a-number and huge depths convert like the processor's out-of-range result: low bits 0.
  CMipImage source, destination;
  Fill(source, 3, 1, PFID_D32, {0x7FC00000, BitsOf(1e30f), BitsOf(-1e30f)});
  Fill(destination, 3, 1, PFID_Z32, {});
  CopyImage(destination, source);
  EXPECT_EQ(Pixels(destination), (V{0, 0, 0}));
}

TEST(ConvertImage, UnsupportedPairsLeaveTheDestinationUntouched) {
  struct Case {
    uint32_t from, to;
  };
  const Case cases[] = {
      {PFID_R5G6B5, PFID_D16}, {PFID_D32, PFID_X8R8G8B8}, {PFID_PALETTE8, PFID_R5G6B5},
      {PFID_Z32, PFID_Z16},    {PFID_L8, PFID_R5G6B5},    {PFID_D16, PFID_Z16},
  };
  for (const Case& c : cases) {
    CMipImage source, destination;
    Fill(source, 2, 2, c.from, {1, 2, 3, 4});
    Fill(destination, 2, 2, c.to, {0x55, 0x55, 0x55, 0x55});
    CopyImage(destination, source);
    EXPECT_EQ(Pixels(destination), (V{0x55, 0x55, 0x55, 0x55})) << c.from << " -> " << c.to;
    EXPECT_FALSE(source.IsLocked());
    EXPECT_FALSE(destination.IsLocked());
  }
}

TEST(BlitRectTransparent, CopiesNonKeyPixelsOfTheClippedBlock) {
  CMipImage source, destination;
  Fill(source, 3, 2, PFID_R5G6B5, {0xF81F, 0x1111, 0x2222, 0x3333, 0xF81F, 0x4444});
  Fill(destination, 4, 4, PFID_R5G6B5, V(16, 0x7777));
  // The destination rectangle reaches past the image; the key colour is magenta.
  BlitRectTransparent(destination, CRect(2, 1, 10, 10), source, CRect(0, 0, 2, 1), 0x00FF00FF);
  const V expected = {0x7777, 0x7777, 0x7777, 0x7777,  //
                      0x7777, 0x7777, 0x7777, 0x1111,  //
                      0x7777, 0x7777, 0x3333, 0x7777,  //
                      0x7777, 0x7777, 0x7777, 0x7777};
  EXPECT_EQ(Pixels(destination), expected);
  // Different formats or a rectangle wholly outside copy nothing.
  CMipImage other;
  Fill(other, 4, 4, PFID_R5G5B5, V(16, 0x0101));
  BlitRectTransparent(other, CRect(0, 0, 3, 3), source, CRect(0, 0, 2, 1), 0);
  BlitRectTransparent(destination, CRect(5, 5, 9, 9), source, CRect(0, 0, 2, 1), 0);
  EXPECT_EQ(Pixels(other), V(16, 0x0101));
  EXPECT_EQ(Pixels(destination), expected);
}

}  // namespace
