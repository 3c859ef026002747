/*
 * Checks the conversions between CPixelFormat and DDPixelFormat in both directions. A
 * DDPixelFormat reuses the same words for colour, depth, stencil and luminance, so dwFlags decides
 * how each word is read. CPixelFormat shares its fields in a similar way, keeping for instance a
 * depth mask in alphaMask.
 */
#include <gtest/gtest.h>

#include "framework/Direct3D.h"

namespace {

using namespace platform;
using Vexagen::FromDDPixelFormat;
using Vexagen::ToDDPixelFormat;

TEST(PixelFormatConversionTest, CommonFormatsConvertAndComeBack) {
  DDPixelFormat d16 = ToDDPixelFormat(CPixelFormat(PFID_D16));
  EXPECT_EQ(d16.dwFlags, DDPF_ZBUFFER);
  EXPECT_EQ(d16.ZBufferBitDepth(), 16u);
  EXPECT_EQ(d16.ZBitMask(), 0xFFFFu);
  CPixelFormat back = FromDDPixelFormat(d16);
  EXPECT_EQ(back.flags, uint32_t(PF_DEPTH));
  EXPECT_EQ(back.alphaMask, 0xFFFFu);
  EXPECT_EQ(back.bitsPerPixel, 16u);

  DDPixelFormat rgb = ToDDPixelFormat(CPixelFormat(PFID_R5G6B5));
  EXPECT_EQ(rgb.dwFlags, DDPF_RGB);
  EXPECT_EQ(rgb.dwRGBBitCount, 16u);
  EXPECT_EQ(rgb.dwRBitMask, 0xF800u);
  EXPECT_EQ(rgb.dwGBitMask, 0x7E0u);
  EXPECT_EQ(rgb.dwBBitMask, 0x1Fu);
  EXPECT_EQ(FromDDPixelFormat(rgb), CPixelFormat(PFID_R5G6B5));

  DDPixelFormat pal = ToDDPixelFormat(CPixelFormat(PFID_PALETTE8));
  EXPECT_EQ(pal.dwFlags, DDPF_RGB | DDPF_PALETTEINDEXED8);
  EXPECT_EQ(pal.dwRGBBitCount, 8u);
  // The record marks a palette format as RGB as well, but on the way back only PF_PALETTED remains
  // and the colour masks stay zero.
  CPixelFormat palBack = FromDDPixelFormat(pal);
  EXPECT_EQ(palBack.flags, uint32_t(PF_PALETTED));
  EXPECT_EQ(palBack.redMask | palBack.greenMask | palBack.blueMask | palBack.alphaMask, 0u);
}

TEST(PixelFormatConversionTest, SharedWordsTakeTheLastMeaning) {
  // Depth 24 with stencil 8: the depth run length lands in the bit-count word, the stencil's in
  // the red-mask word, and the stencil mask in the blue-mask word.
  CPixelFormat ds(32, PF_DEPTH | PF_STENCIL, 0, 0xFF, 0, 0, 0xFFFFFF00);
  // The bit depths are derived by counting mask bits: 0xFFFFFF00 has 24 set bits and 0xFF has 8.
  DDPixelFormat p = ToDDPixelFormat(ds);
  EXPECT_EQ(p.dwFlags, DDPF_ZBUFFER | DDPF_STENCILBUFFER);
  EXPECT_EQ(p.ZBufferBitDepth(), 24u);
  EXPECT_EQ(p.ZBitMask(), 0xFFFFFF00u);
  EXPECT_EQ(p.StencilBitMask(), 0xFFu);
  EXPECT_EQ(p.StencilBitDepth(), 8u);
  // Coming back, the depth mask returns to alphaMask and the stencil mask to redMask, so those two
  // fields hold no colour here.
  CPixelFormat back = FromDDPixelFormat(p);
  EXPECT_EQ(back.flags, uint32_t(PF_DEPTH | PF_STENCIL));
  EXPECT_EQ(back.alphaMask, 0xFFFFFF00u);
  EXPECT_EQ(back.redMask, 0xFFu);

  // Luminance keeps its mask in the blue word of the image format, the red word of the record.
  CPixelFormat l8(8, PF_LUMINANCE, 0, 0, 0, 0xFF, 0);
  DDPixelFormat lp = ToDDPixelFormat(l8);
  EXPECT_EQ(lp.dwFlags, DDPF_LUMINANCE);
  EXPECT_EQ(lp.LuminanceBitMask(), 0xFFu);
  EXPECT_EQ(FromDDPixelFormat(lp).blueMask, 0xFFu);

  EXPECT_EQ(CountMaskBits(0xFFFFFF00), 24);
  EXPECT_EQ(CountMaskBits(0), 0);
  EXPECT_EQ(CountMaskBits(0xFFFFFFFF), 32);
}

TEST(PixelFormatConversionTest, DepthInPixelsGivesAllOnesUpToThirtyTwoBits) {
  struct Case {
    uint32_t bits;
    uint32_t mask;
  };
  // The mask is built from the bit count as that many low ones, so 24 gives 0xFFFFFF. 32 is the
  // edge case, since shifting a 32-bit value by 32 is undefined in C++, and 0 must give an empty
  // mask with PF_DEPTH still set.
  for (Case c : {Case{16, 0xFFFF}, Case{24, 0xFFFFFF}, Case{31, 0x7FFFFFFF}, Case{32, 0xFFFFFFFF},
                 Case{0, 0}}) {
    DDPixelFormat p;
    p.dwFlags = DDPF_RGB | DDPF_ZPIXELS;
    p.dwRGBBitCount = c.bits;
    CPixelFormat f = FromDDPixelFormat(p);
    EXPECT_EQ(f.alphaMask, c.mask) << c.bits;
    EXPECT_TRUE(f.flags & PF_DEPTH);
  }
}

TEST(PixelFormatConversionTest, BumpAndAlphaFlags) {
  DDPixelFormat p;
  // One bump-luminance flag turns into two flags, PF_BUMP and PF_LUMINANCE.
  p.dwFlags = DDPF_BUMPLUMINANCE | DDPF_ALPHA;
  p.dwRGBAlphaBitMask = 0xF000;
  CPixelFormat f = FromDDPixelFormat(p);
  EXPECT_EQ(f.flags, uint32_t(PF_BUMP | PF_LUMINANCE | PF_ALPHA));
  EXPECT_EQ(f.alphaMask, 0xF000u);
}

}  // namespace
