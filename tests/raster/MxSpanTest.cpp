// The MMX-class span walk and opaque pixel operations, against values worked out by hand from
// the walk's definition, and the scalar and SSE2 pixel paths against each other.
#include <cfenv>
#include <climits>
#include <cmath>
#include <random>
#include <vector>

#include "RasterTestUtil.h"
#include "platform/ProcessorMath.h"
#include "raster/mmx_p2/MxRoutines.h"
#include "raster/mmx_p2/MxWalker.h"

namespace {

using namespace rastertest;

constexpr uint16_t kMask565[2] = {0xF81F, 0x07E0}, kMask555[2] = {0x7C1F, 0x03E0};

// A one-row span set-up: a W x 1 texture of 16-bit texels whose texel i is i + 1 (so a texel
// index can be read back from the pixel), a 1 x 1024 target row and depth row.
class MxSpanTest : public RasterFixture {
 protected:
  static constexpr int kWidth = 64;  // texture width (one row)
  std::vector<uint16_t> texels, target;
  std::vector<uint32_t> depth;
  std::vector<uint16_t> block;  // palette block (35 x 256) for 8-bit texels
  RasterEdge left{}, right{};

  void SetUp() override {
    RasterFixture::SetUp();
    texels.resize(kWidth * kWidth);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = uint16_t(i + 1);
    target.assign(1024, 0xDEAD);
    depth.assign(1024, 0);
    Raster.texPixels = reinterpret_cast<uint8_t*>(texels.data());
    // 64 x 64 texture: wBits = hBits = 6.
    Raster.uMask = 0xffffffffu >> 6;
    Raster.vMask = ~uint32_t(0xffffffffu >> 6);
    Raster.texelShift = 32 - 12;
    Raster.splitMask = uint64_t(kMask565[1]) << 16 | kMask565[0];
    Raster.packedKey = 0xffffffff;
    MxScratch.lineAddress = reinterpret_cast<uint8_t*>(target.data());
    MxScratch.zLineAddress = reinterpret_cast<uint8_t*>(depth.data());
    left = {};
  }
  // u in texel columns per unit of the scaled coordinate: 2^(26 - 12) = 16384 per texel.
  static constexpr float kTexel = 16384.0f;
  // v: 2^(26 - 6) per texel row.
  static constexpr float kRow = 1048576.0f;
  // Texel column of a pixel read back from the target (texels hold index + 1, row 0).
  int Column(int x) const { return (target[x] - 1) & 63; }
  int TexRow(int x) const { return (target[x] - 1) >> 6; }
  // A span start, gradients and steps drawn at random: coordinates over the whole texture, a
  // gentle perspective, intensity lanes that may saturate.
  void RandomSpan(std::mt19937& random) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    left.x = unit(random);
    left.z = 0.25f + unit(random);
    left.u = unit(random) * 64 * kTexel;
    left.v = unit(random) * 64 * kRow;
    left.intensity = unit(random) * 40000.0f - 4000.0f;
    Raster.dzdx = unit(random) * 0.001f;
    Raster.dzdx32 = 32 * Raster.dzdx;
    Raster.dudx = (unit(random) - 0.5f) * 4 * kTexel;
    Raster.dvdx = (unit(random) - 0.5f) * 4 * kRow;
    Raster.dudx32 = 32 * Raster.dudx;
    Raster.dvdx32 = 32 * Raster.dvdx;
    MxScratch.uStepFixed = uint32_t(int32_t(Raster.dudx)) << 6;
    MxScratch.vStepFixed = uint32_t(int32_t(Raster.dvdx)) << 6;
    MxScratch.zStepFixed = uint32_t(random() & 0xffff);
    const int32_t di = int32_t(random() % 400) - 200;
    MxScratch.intensityStepFixed = uint32_t(di) & 0xffff;
    for (uint16_t& lane : MxScratch.intensityStepQuad) lane = uint16_t(2 * di);
  }
};

TEST_F(MxSpanTest, LinearWalkStartsAtTheFirstPixelCentreAndStepsTruncatedGradients) {
  // edgeX 0.25, first column 0: dx = 0.75. u = 2.0 texels at the edge, gradient 1.5 texels
  // per pixel truncated in scaled units (24576 exactly).
  left.x = 0.25f;
  left.u = 2.0f * kTexel;
  Raster.dudx = 1.5f * kTexel;
  Raster.dvdx = 0;
  MxScratch.uStepFixed = uint32_t(1.5f * kTexel) << 6;
  for (int n : {1, 2, 7}) {
    SCOPED_TRACE(n);
    target.assign(1024, 0xDEAD);
    Texture16Linear1516MX(0, n, &left, &right);
    EXPECT_EQ(MxScratch.spanStart, 1);
    // Pixel k samples u = 2 + 0.75 * 1.5 + 1.5k texels.
    for (int k = 0; k < n; ++k) EXPECT_EQ(Column(k), int(std::floor(3.125 + 1.5 * k))) << k;
    EXPECT_EQ(target[n], 0xDEAD);
  }
}

TEST_F(MxSpanTest, CoordinatesRepeatAndRowMinusOneIsTheLastRow) {
  left.x = 0.5f;
  left.u = -1.0f * kTexel;  // pixel centre at dx = 0.5 is u = -1 + 0.5 * 0 = -1: column 63
  left.v = -0.5f * kRow;    // v at the centre = -0.5 + 0 -> trunc toward zero gives 0
  Raster.dudx = 0;
  Raster.dvdx = 0;
  MxScratch.uStepFixed = 0;
  MxScratch.vStepFixed = uint32_t(int32_t(-kRow)) << 6;
  Texture16Linear1516MX(0, 3, &left, &right);
  EXPECT_EQ(Column(0), 63);
  EXPECT_EQ(TexRow(0), 63);  // -0.5 rows: the fraction bits below row 0 select row 63
  EXPECT_EQ(TexRow(1), 62);
  EXPECT_EQ(TexRow(2), 61);
}

TEST_F(MxSpanTest, PerspectiveRunsEndAtTheirOwnLastPixel) {
  // q = 1 everywhere, u rising 1.5 texels per pixel from 1.25 at the first centre. The steps of
  // every run fall short of the exact ones by at most a unit per pixel (truncations and a
  // reciprocal rounded to nearest) and each run restarts from its exact boundary, while every
  // exact position lies a quarter texel from a column edge: pixel k is on column 1.25 + 1.5k.
  left.x = 0.5f;
  left.z = 1.0f;
  left.u = 0.5f * kTexel;
  Raster.dzdx = 0;
  Raster.dzdx32 = 0;
  Raster.dudx = 1.5f * kTexel;
  Raster.dudx32 = 48 * kTexel;
  Raster.dvdx = Raster.dvdx32 = 0;
  for (int n : {1, 2, 31, 32, 33, 64, 65, 100, 999}) {
    SCOPED_TRACE(n);
    target.assign(1024, 0xDEAD);
    Texture16FastPerspective1516MX(0, n, &left, &right);
    for (int k = 0; k < n; ++k) ASSERT_EQ(Column(k), int(1.25 + 1.5 * k) % 64) << k;
    EXPECT_EQ(target[n], 0xDEAD);
  }
}

TEST_F(MxSpanTest, PerspectiveLastRunStepsAreDividedByItsLengthMinusOne) {
  // u·q rises 1.25 texels per pixel with q = 1: a 32-pixel span has no full run; its far end is
  // 31 pixels on (u = 0.5 + 1.25 * 31.5 at the last centre... start at dx = 0.5).
  left.x = 0.5f;
  left.z = 1.0f;
  left.u = 0;
  Raster.dzdx = Raster.dzdx32 = 0;
  Raster.dudx = 1.25f * kTexel;
  Raster.dudx32 = 40 * kTexel;
  Raster.dvdx = Raster.dvdx32 = 0;
  Texture16FastPerspective1516MX(0, 32, &left, &right);
  // Start u = 0.625 texels (10240 units); end 0.625 + 38.75 texels; step (38.75 * 16384) / 31 =
  // 20480 units exactly: column of pixel k = floor((10240 + 20480k) / 16384).
  for (int k = 0; k < 32; ++k) EXPECT_EQ(Column(k), (10240 + 20480 * k) / 16384 % 64) << k;
  // 33 pixels: one full run from boundaries 0 and 1 (logical-shift steps), then one pixel drawn
  // from boundary 1 itself.
  target.assign(1024, 0xDEAD);
  Texture16FastPerspective1516MX(0, 33, &left, &right);
  const uint32_t b0 = 10240, b1 = 10240 + 32 * 20480;
  const uint32_t du = 64 * ((b1 >> 5) - (b0 >> 5));
  for (int k = 0; k < 32; ++k) EXPECT_EQ(Column(k), int(((b0 << 6) + du * k) >> 20) % 64) << k;
  EXPECT_EQ(Column(32), int(b1 / 16384) % 64);
}

TEST_F(MxSpanTest, AFallingCoordinateCrossesABoundaryWithLogicalShifts) {
  // u falls from 3 to -1 texels over the first run: boundary words of opposite signs.
  left.x = 0.5f;
  left.z = 1.0f;
  left.u = 3.0f * kTexel;
  Raster.dzdx = Raster.dzdx32 = 0;
  Raster.dudx = -0.125f * kTexel;
  Raster.dudx32 = -4.0f * kTexel;
  Raster.dvdx = Raster.dvdx32 = 0;
  Texture16FastPerspective1516MX(0, 40, &left, &right);
  // Pixel k at u = 3 - (k + 0.5)/8 texels, never on a column edge: column floor mod 64.
  for (int k = 0; k < 40; ++k) {
    const int expected = int(std::floor(3.0 - (k + 0.5) / 8.0)) & 63;
    EXPECT_EQ(Column(k), expected) << k;
  }
}

TEST_F(MxSpanTest, DepthTestPassesOnEqualAndCountsEveryPixel) {
  left.x = 0.5f;
  left.z = 1000.0f;
  Raster.dzdx = 10.0f;
  MxScratch.zStepFixed = 10;
  Raster.dudx = Raster.dvdx = 0;
  MxScratch.uStepFixed = MxScratch.vStepFixed = 0;
  // Pixel depths 1005, 1015, 1025, 1035. Stored: one more (fails), equal (passes), one less
  // (passes), far greater (fails).
  depth[0] = 1006;
  depth[1] = 1015;
  depth[2] = 1024;
  depth[3] = 5000;
  Zi32Texture16Linear1516MX(0, 4, &left, &right);
  EXPECT_EQ(target[0], 0xDEAD);
  EXPECT_EQ(depth[0], 1006u);
  EXPECT_NE(target[1], 0xDEAD);
  EXPECT_EQ(depth[1], 1015u);
  EXPECT_NE(target[2], 0xDEAD);
  EXPECT_EQ(depth[2], 1025u);  // the second of a pair whose first failed: its own depth
  EXPECT_EQ(target[3], 0xDEAD);
  EXPECT_EQ(depth[3], 5000u);
}

TEST_F(MxSpanTest, PerspectiveDepthIsTheStoredDivisorTimes2To31) {
  left.x = 0.5f;
  left.z = 0.25f;
  Raster.dzdx = 0;
  Raster.dzdx32 = 0;
  MxScratch.zStepFixed = 3;
  Raster.dudx = Raster.dvdx = Raster.dudx32 = Raster.dvdx32 = 0;
  Zi32Texture16FastPerspective1516MX(0, 40, &left, &right);
  for (int k = 0; k < 40; ++k) EXPECT_EQ(depth[k], 0x20000000u + 3u * k) << k;
}

TEST_F(MxSpanTest, IntensityLanesSaturateAndEachPixelKeepsItsOwnLevel) {
  struct Case {
    float edge;  // intensity at the edge, half a pixel before the first centre
    float didx;
    int32_t step;
    uint16_t lanes[6];
    uint16_t last;  // the sixth pixel, worked out by hand
  } cases[] = {
      // 30000 at the first centre, +1000 per pixel: lane A 30000, lane B 31000, stepping by 2000
      // per pair with saturation at 32767.
      {29500.0f, 1000.0f, 1000, {30000, 31000, 32000, 32767, 32767, 32767}, 0xF7BE},
      // -100 at the first centre (just outside a vertex of intensity 0): lane A is its low 16
      // bits, lane B takes the all-ones upper half of the start, whatever the step.
      {-600.0f, 1000.0f, 1000, {65436, 65535, 1900, 1999, 3900, 3999}, 0x10A2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edge);
    target.assign(1024, 0xDEAD);
    left.x = 0.5f;
    left.intensity = c.edge;
    Raster.didx = c.didx;
    MxScratch.intensityStepFixed = uint32_t(c.step);
    for (uint16_t& lane : MxScratch.intensityStepQuad) lane = uint16_t(2 * c.step);
    Raster.dudx = Raster.dvdx = 0;
    MxScratch.uStepFixed = MxScratch.vStepFixed = 0;
    texels[0] = 0xFFFF;
    Texture16LinearGouraudmono1516MX(0, 6, &left, &right);
    for (int k = 0; k < 6; ++k)
      EXPECT_EQ(target[k],
                MxShadeTexel(0xFFFF, uint32_t(c.lanes[k]) >> 10, kMask565[0], kMask565[1]))
          << k;
    EXPECT_EQ(target[5], c.last);
  }
}

TEST(MxShadeTest, ShadingOfTheTwoLayouts) {
  struct Case {
    const uint16_t* masks;
    uint16_t texel;
    uint32_t level;
    uint16_t shaded;
  } cases[] = {
      {kMask565, 0xFFFF, 31, 0xF7BE}, {kMask565, 0xFFFF, 0, 0x0000},
      {kMask555, 0x7FFF, 31, 0x77DE}, {kMask555, 0x0C00, 11, 0x0000},
      {kMask555, 0x0060, 11, 0x0020}, {kMask555, 0xFFFF, 31, 0x77DE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MxShadeTexel(c.texel, c.level, c.masks[0], c.masks[1]), c.shaded)
        << std::hex << c.texel << " " << c.level;
  }
  // Against the channel definition: 565 each channel floor(c * l / 32); 555 red from R / 2.
  for (uint32_t t = 0; t < 65536; t += 7)
    for (uint32_t l = 0; l < 32; ++l) {
      const uint32_t r6 = t >> 11, g6 = (t >> 5) & 63, b = t & 31;
      const uint32_t e565 = (r6 * l / 32) << 11 | (g6 * l / 32) << 5 | (b * l / 32);
      ASSERT_EQ(MxShadeTexel(uint16_t(t), l, kMask565[0], kMask565[1]), e565) << t << " " << l;
      const uint32_t r5 = (t >> 10) & 31, g5 = (t >> 5) & 31;
      const uint32_t e555 = ((r5 / 2) * l / 16) << 10 | (g5 * l / 32) << 5 | (b * l / 32);
      ASSERT_EQ(MxShadeTexel(uint16_t(t), l, kMask555[0], kMask555[1]), e555) << t << " " << l;
    }
}

TEST(MxShadeTest, ScalarAndSse2ShadingAgreeOnEveryTexelAndLevel) {
  for (const uint16_t* masks : {kMask565, kMask555})
    for (uint32_t t = 0; t < 65536; ++t)
      for (uint32_t l = 0; l < 64; l += 1) {
        const uint16_t texels[2] = {uint16_t(t), uint16_t(t ^ 0x5A5A)};
        const uint32_t levels[2] = {l, 63 - l};
        uint16_t out[2];
        MxShadeTexelPairSse2(texels, levels, masks[0], masks[1], out);
        ASSERT_EQ(out[0], MxShadeTexel(texels[0], levels[0], masks[0], masks[1]));
        ASSERT_EQ(out[1], MxShadeTexel(texels[1], levels[1], masks[0], masks[1]));
      }
}

TEST_F(MxSpanTest, ColourKeyComparesTheWholeWordAndKeyedPixelsKeepTheirDepth) {
  left.x = 0.5f;
  left.z = 100.0f;
  Raster.dzdx = 0;
  MxScratch.zStepFixed = 0;
  Raster.dudx = kTexel;
  MxScratch.uStepFixed = uint32_t(kTexel) << 6;
  left.u = 0;
  // Texels 1, 2, 3, 4 on pixels 0..3 (u = 0.5 + k texels -> column k).
  Raster.packedKey = 2;
  Zi32Texture16LinearOpacity1516MX(0, 4, &left, &right);
  EXPECT_EQ(target[0], 1);
  EXPECT_EQ(target[1], 0xDEAD);
  EXPECT_EQ(depth[1], 0u);  // keyed: depth unchanged
  EXPECT_EQ(depth[0], 100u);
  EXPECT_EQ(target[2], 3);
  // A key with high bits never matches.
  target.assign(1024, 0xDEAD);
  depth.assign(1024, 0);
  Raster.packedKey = 0x10002;
  Zi32Texture16LinearOpacity1516MX(0, 4, &left, &right);
  EXPECT_EQ(target[1], 2);
  // A keyed first pixel of a pair: the second is shaded with its own level.
  target.assign(1024, 0xDEAD);
  Raster.packedKey = 1;
  texels[1] = 0xFFFF;
  left.intensity = -16383.5f;  // 0 at the first centre, 32767 at the second
  Raster.didx = 32767.0f;
  MxScratch.intensityStepFixed = 32767;
  for (uint16_t& lane : MxScratch.intensityStepQuad) lane = 0xFFFE;
  Texture16LinearGouraudmonoOpacity1516MX(0, 2, &left, &right);
  EXPECT_EQ(target[0], 0xDEAD);
  EXPECT_EQ(target[1], 0xF7BE);  // lane B: 0 + 32767 -> level 31
}

TEST_F(MxSpanTest, PlainTexture16CopiesBit15AndShadingOn555ClearsIt) {
  left.x = 0.5f;
  left.intensity = 32767.0f;
  Raster.dudx = Raster.dvdx = Raster.didx = 0;
  MxScratch.uStepFixed = MxScratch.vStepFixed = MxScratch.intensityStepFixed = 0;
  for (uint16_t& lane : MxScratch.intensityStepQuad) lane = 0;
  texels[0] = 0xFFFF;
  Texture16Linear1516MX(0, 1, &left, &right);
  EXPECT_EQ(target[0], 0xFFFF);
  Raster.splitMask = uint64_t(kMask555[1]) << 16 | kMask555[0];
  Texture16LinearGouraudmono1516MX(0, 1, &left, &right);
  EXPECT_EQ(target[0], 0x77DE);
}

TEST_F(MxSpanTest, Texture8ComparesIndexesAndShadesThroughThePalettes) {
  block.assign(35 * 256, 0);
  for (int i = 0; i < 256; ++i) {
    block[i] = uint16_t(0x1000 + i);
    for (int level = 0; level < 32; ++level)
      block[768 + 256 * level + i] = uint16_t(level << 8 | i);
  }
  block[9] = block[0];  // index 9 has the colour of index 0
  std::vector<uint8_t> indexes(64 * 64);
  for (size_t i = 0; i < indexes.size(); ++i) indexes[i] = uint8_t(i % 2 ? 9 : 0);
  Raster.texPixels = indexes.data();
  Raster.palettePixels = reinterpret_cast<uint8_t*>(block.data());
  Raster.paletteShaded = Raster.palettePixels + 768 * 2;
  left.x = 0.5f;
  Raster.dudx = kTexel;
  MxScratch.uStepFixed = uint32_t(kTexel) << 6;
  Raster.packedKey = 0;
  Texture8LinearOpacity1516MX(0, 4, &left, &right);
  EXPECT_EQ(target[0], 0xDEAD);
  EXPECT_EQ(target[1], block[9]);
  EXPECT_EQ(target[2], 0xDEAD);
  // Level = bits 10-14 of the lane: intensity 0x2C00 -> level 11.
  target.assign(1024, 0xDEAD);
  left.intensity = float(0x2C00);
  Raster.didx = 0;
  MxScratch.intensityStepFixed = 0;
  for (uint16_t& lane : MxScratch.intensityStepQuad) lane = 0;
  Texture8LinearGouraudmono1516MX(0, 2, &left, &right);
  EXPECT_EQ(target[0], uint16_t(11 << 8 | 0));
  EXPECT_EQ(target[1], uint16_t(11 << 8 | 9));
}

TEST_F(MxSpanTest, ScalarAndSse2SpansDrawTheSamePixels) {
  std::mt19937 random(7);
  using Span = void (*)(int32_t, int32_t, RasterEdge*, RasterEdge*);
  const Span spans[] = {Zi32Texture16FastPerspectiveOpacityGouraudmono1516MX,
                        Zi32Texture16LinearOpacityGouraudmono1516MX,
                        Texture16FastPerspectiveGouraudmono1516MX,
                        Zi32Texture16LinearGouraudmono1516MX,
                        Zi32Texture16FastPerspectiveOpacity1516MX,
                        Zi32Texture16Linear1516MX,
                        Texture16FastPerspective1516MX};
  for (int n = 1; n <= 999; n += 2) {
    RandomSpan(random);
    Raster.packedKey = uint32_t(random() % 4096) + 1;
    std::vector<uint32_t> stored(1024);
    for (uint32_t& d : stored) d = random();
    for (Span span : spans) {
      std::vector<uint16_t> results[2];
      std::vector<uint32_t> depths[2];
      for (int path = 0; path < 2; ++path) {
        SetMxPixelPath(path ? MxPixelPath::Sse2 : MxPixelPath::Scalar);
        target.assign(1024, 0xDEAD);
        depth = stored;
        MxScratch.lineAddress = reinterpret_cast<uint8_t*>(target.data());
        MxScratch.zLineAddress = reinterpret_cast<uint8_t*>(depth.data());
        span(3, 3 + n, &left, &right);
        results[path] = target;
        depths[path] = depth;
      }
      ASSERT_EQ(results[0], results[1]) << n;
      ASSERT_EQ(depths[0], depths[1]) << n;
    }
  }
  SetMxPixelPath(MxPixelPath::Sse2);
}

// The blend spans draw eight pixels at a time on the SSE2 path and one at a time on the scalar
// path: both layouts, random factors, targets and depths, 16-bit and palette texels, every length
// from one pixel to several blocks with a tail.
TEST_F(MxSpanTest, ScalarAndSse2BlendSpansDrawTheSamePixels) {
  std::mt19937 random(11);
  using Span = void (*)(int32_t, int32_t, RasterEdge*, RasterEdge*);
  const Span spans[] = {Zi32Texture16LinearAddTransparency1516MX,
                        Zi32Texture16FastPerspectiveAddTransparencyGoudmono1516MX,
                        Zi32Texture16LinearVarTransparencyOpacityGouraudmono1516MX,
                        Zi32Texture16FastPerspectiveVarTransparencyGoudmono1516MX,
                        Zi32Texture16LinearSrcSubDestTransparency1516MX,
                        Zi32Texture16LinearDestSubSrcTransparency1516MX,
                        Zi32Texture16LinearAddVarTransparency1516MX,
                        Texture16FastPerspectiveSrcSubDestVarTransparency1516MX,
                        Texture16LinearDestSubSrcVarTransparency1516MX,
                        Texture16LinearVarTransparencyOpacityGouraudmono1516MX,
                        Zi32Texture8LinearAddTransparency1516MX,
                        Zi32Texture8LinearVarTransparencyGouraudmono1516MX,
                        Zi32Texture8FastPerspectiveVarTransparencyOpacityGoudm156MX};
  block.resize(35 * 256);
  for (uint16_t& entry : block) entry = uint16_t(random());
  Raster.palettePixels = reinterpret_cast<uint8_t*>(block.data());
  Raster.paletteShaded = Raster.palettePixels + 768 * 2;
  std::vector<uint16_t> texels16(64 * 64);
  std::vector<uint8_t> texels8(64 * 64);
  for (uint16_t& t : texels16) t = uint16_t(random() % 64 == 0 ? 77 : random());
  for (uint8_t& t : texels8) t = uint8_t(random() % 64 == 0 ? 77 : random());
  for (int n = 1; n <= 200; ++n) {
    const bool x555 = n % 2 != 0;
    Raster.splitMask = x555 ? 0x03E07C1Full : 0x07E0F81Full;
    Raster.splitHighMask = x555 ? 0xFC0080E0ull : 0xF80000E0ull;
    Raster.blendRed = uint16_t(random() % 33);
    Raster.blendGreen = uint16_t(random() % 33);
    Raster.blendBlue = uint16_t(random() % 33);
    RandomSpan(random);
    Raster.packedKey = 77;
    std::vector<uint32_t> stored(1024);
    for (uint32_t& d : stored) d = random();
    std::vector<uint16_t> under(1024);
    for (uint16_t& p : under) p = uint16_t(random());
    for (Span span : spans) {
      const bool tex8 = span == Zi32Texture8LinearAddTransparency1516MX ||
                        span == Zi32Texture8LinearVarTransparencyGouraudmono1516MX ||
                        span == Zi32Texture8FastPerspectiveVarTransparencyOpacityGoudm156MX;
      Raster.texPixels = tex8 ? texels8.data() : reinterpret_cast<uint8_t*>(texels16.data());
      std::vector<uint16_t> results[2];
      std::vector<uint32_t> depths[2];
      for (int path = 0; path < 2; ++path) {
        SetMxPixelPath(path ? MxPixelPath::Sse2 : MxPixelPath::Scalar);
        target = under;
        depth = stored;
        MxScratch.lineAddress = reinterpret_cast<uint8_t*>(target.data());
        MxScratch.zLineAddress = reinterpret_cast<uint8_t*>(depth.data());
        span(5, 5 + n, &left, &right);
        results[path] = target;
        depths[path] = depth;
      }
      ASSERT_EQ(results[0], results[1]) << n;
      ASSERT_EQ(depths[0], stored) << n;
      ASSERT_EQ(depths[1], stored) << n;
    }
  }
  SetMxPixelPath(MxPixelPath::Sse2);
}

// A run whose last pixel is the last one a 32-bit pixel count reaches: each walk (one pixel at a
// time, four-pixel blocks, eight-pixel blends) draws the pixels it draws near the row's start,
// and neither pixel nor depth past the run's end. The row pointers are set so that the run's
// first pixel is the first entry of a small row.
template <class W>
void RunAtTheCountLimit(int32_t m) {
  SCOPED_TRACE(m);
  std::vector<uint16_t> texels(64 * 64);
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = uint16_t(i * 2654435761u >> 16);
  W w;
  w.in = {};
  w.in.texels = reinterpret_cast<const uint8_t*>(texels.data());
  w.in.uMask = 0xffffffffu >> 6;
  w.in.vMask = ~(0xffffffffu >> 6);
  w.in.texelShift = 20;
  w.in.colorKey = 0xffffffffu;
  w.in.redBlueMask = 0xF81F;
  w.in.greenMask = 0x07E0;
  w.blend = {0xF81F, 0x07E0, 0x00E0, 0xF800, 32, 32, 32};
  w.depth = 0x40000000;
  w.zStep = 3;
  w.laneA = 0x4000;
  w.laneB = 0x4100;
  w.laneStep = 0x0200;
  const int32_t start[2] = {INT32_MAX - m, (INT32_MAX - m) & 1};  // at the limit, near 0
  std::vector<uint16_t> rows[2];
  std::vector<uint32_t> depths[2];
  for (int at = 0; at < 2; ++at) {
    W walker = w;
    rows[at].assign(size_t(m) + 16, 0x1234);
    depths[at].assign(size_t(m) + 16, 0);
    walker.target = rows[at].data() - start[at];
    walker.zrow = depths[at].data() - start[at];
    walker.depth = w.depth - uint32_t(start[at]) * w.zStep;  // the same depths at both places
    int32_t k = start[at];
    walker.Run(5u << 20, 7u << 26, 1u << 20, 1u << 26, m, k);
    EXPECT_EQ(k, start[at] + m);
    for (size_t x = size_t(m); x < rows[at].size(); ++x) {
      EXPECT_EQ(rows[at][x], 0x1234) << x;
      EXPECT_EQ(depths[at][x], 0u) << x;
    }
  }
  EXPECT_EQ(rows[0], rows[1]);
  EXPECT_EQ(depths[0], depths[1]);
}

TEST(MxWalkerTest, ARunEndingAtTheLargestPixelCountDrawsItsPixelsAndStops) {
  using mxwalk::Walker;
  for (int32_t m : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33}) {
    RunAtTheCountLimit<Walker<false, true, false, false, false, MxBlend::Opaque>>(m);
    RunAtTheCountLimit<Walker<false, true, false, false, true, MxBlend::Opaque>>(m);
    RunAtTheCountLimit<Walker<false, true, false, true, true, MxBlend::Opaque>>(m);
    RunAtTheCountLimit<Walker<false, true, false, false, true, MxBlend::Add>>(m);
    RunAtTheCountLimit<Walker<false, false, false, true, true, MxBlend::Interpolate>>(m);
  }
}

TEST(MxArithmeticTest, GuardedAndExplicitTowardZeroArithmeticAgree) {
  std::mt19937_64 random(11);
  std::vector<double> operands = {0.0,       -0.0,    1.0,        -1.0,
                                  3.0,       1.0 / 3, 0x1p-1070,  -0x1p-1074,
                                  0x1p-1022, 1e300,   -1e300,     0x1.fffffffffffffp1023,
                                  2.5,       -2.5,    0x1p53 + 1, 7.0};
  for (int i = 0; i < 3000; ++i) {
    const double m = std::ldexp(double(random() >> 11) / 0x1p53, int(random() % 120) - 60);
    operands.push_back(random() & 1 ? -m : m);
  }
  for (int i = 0; i < 200; ++i)
    operands.push_back(std::ldexp(1.0 + double(random() % 8) / 8, int(random() % 2000) - 1000));
  auto guarded = [](double a, double b, int op) {
    platform::ScopedRoundTowardZero rounding;
    volatile double x = a, y = b;
    switch (op) {
      case 0:
        return x + y;
      case 1:
        return x - y;
      case 2:
        return x * y;
      default:
        return x / y;
    }
  };
  for (size_t i = 0; i < operands.size(); ++i) {
    const double a = operands[i], b = operands[(i * 7 + 3) % operands.size()];
    const double expected[4] = {guarded(a, b, 0), guarded(a, b, 1), guarded(a, b, 2),
                                guarded(a, b, 3)};
    const double got[4] = {platform::AddTowardZero(a, b), platform::SubTowardZero(a, b),
                           platform::MulTowardZero(a, b), platform::DivTowardZero(a, b)};
    for (int op = 0; op < 4; ++op) {
      if (std::isnan(expected[op])) {
        EXPECT_TRUE(std::isnan(got[op]));
        continue;
      }
      ASSERT_EQ(std::bit_cast<uint64_t>(got[op]), std::bit_cast<uint64_t>(expected[op]))
          << op << " " << a << " " << b;
    }
  }
}

}  // namespace

namespace {

using namespace rastertest;

class MxRowTest : public RasterFixture {};

TEST_F(MxRowTest, MmxRowsCoverThePixelsAndFetchTheTexelsOfThePortableRows) {
  // A dyadic fixture: corners on multiples of 1/8, a 16 x 16 texture mapped onto a 16-pixel
  // square at constant depth, so both families sample the same texel at every pixel centre.
  const uint32_t requests[] = {0x8, 0x10e, 0x4020000a, 0x4020010e, 0x400008, 0x8008};
  for (uint32_t flags : requests) {
    SCOPED_TRACE(flags);
    std::vector<uint16_t> drawn[2];
    for (int family = 0; family < 2; ++family) {
      ResetRasterContext();
      SetRasterFeatureSource(family ? [] { return kFeaturesMmx; }
                                    : [] { return kFeaturesPortable; });
      RasterState state;
      TestImage target(40, 40, PFID_R5G6B5), zBuffer(40, 40, PFID_Z32);
      TestImage texture(16, 16, (flags & 0x8000) ? PFID_PALETTE8 : PFID_R5G6B5);
      TestImage palette(256, 35, PFID_R5G6B5);
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
          if (flags & 0x8000)
            texture.At<uint8_t>(x, y) = uint8_t(y * 16 + x);
          else
            texture.At<uint16_t>(x, y) = uint16_t(y * 16 + x + 1);
        }
      for (int i = 0; i < 256; ++i) palette.At<uint16_t>(i, 0) = uint16_t(0x8000 + i);
      state.SetTarget(&target);
      state.SetZBuffer(&zBuffer);
      state.SetTexture(&texture);
      state.SetPalette(&palette);
      state.SetColorKey(0xff000000);
      state.SetClipRect(CRect(0, 0, 39, 39));
      state.Begin();
      state.SelectRoutine(flags);
      if (family) {
        EXPECT_EQ(RasterRoutineTable[RowOf(state)].classWord, 0x604u);
        EXPECT_NE(RasterRoutineTable[RowOf(state)].span, nullptr);
      }
      const float corners[4][4] = {{4.125f, 3.25f, 0, 0},
                                   {20.125f, 3.25f, 1, 0},
                                   {20.125f, 19.25f, 1, 1},
                                   {4.125f, 19.25f, 0, 1}};
      Raster.ClearVertices();
      for (const auto& c : corners) Vertex(c[0] - 0.5f, c[1] - 0.5f, 0.5f, c[2], c[3]);
      Raster.triangleRoutine();
      for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) drawn[family].push_back(target.At<uint16_t>(x, y));
    }
    int covered = 0;
    for (size_t i = 0; i < drawn[0].size(); ++i) {
      ASSERT_EQ(drawn[1][i], drawn[0][i]) << "pixel " << i % 40 << "," << i / 40;
      covered += drawn[0][i] != 0;
    }
    EXPECT_EQ(covered, 256);
  }
}

}  // namespace
