// The MMX-class blend spans: the packed pixel blends against their per-channel closed forms, the
// worked examples, and what the spans add on top of the walk (depth test without writes, own
// intensity level per pixel, factors before any set-up).
#include <algorithm>
#include <vector>

#include "RasterTestUtil.h"
#include "raster/mmx_p2/MxRoutines.h"

namespace {

using namespace rastertest;

// A 16-bit pixel format as the tests see it. Green starts at bit 5 and blue at bit 0 in both
// layouts, so red's shift and green's maximum are the values that vary in packing.
struct Layout {
  const char* name;
  bool x555;
  MxBlendInputs in;
  int redAt;
  int greenMax;
};
// The third and fourth masks cover bits directly above the channels: 0x00E0 lies above blue,
// 0xF800 above green. In 5-5-5 red ends at bit 14, so bit 15 joins the red-blue one, giving
// 0x80E0.
const Layout k565{"5-6-5", false, {0xF81F, 0x07E0, 0x00E0, 0xF800, 0, 0, 0}, 11, 63};
const Layout k555{"5-5-5", true, {0x7C1F, 0x03E0, 0x80E0, 0xFC00, 0, 0, 0}, 10, 31};

struct Rgb {
  int r, g, b;
};
// Channels are not masked, so a value above its maximum would spill into its neighbour. The bit15
// flag is ignored for 5-6-5, where that bit belongs to red.
uint16_t Pack(const Layout& l, Rgb c, bool bit15 = false) {
  return uint16_t(c.r << l.redAt | c.g << 5 | c.b | (l.x555 && bit15 ? 0x8000 : 0));
}

// Factors count in 32nds for interpolation and run from 0 to 32. The layout's own inputs are
// copied, so the shared constants stay at factor 0.
MxBlendInputs WithFactors(const Layout& l, int r, int g, int b) {
  MxBlendInputs in = l.in;
  in.red = uint16_t(r);
  in.green = uint16_t(g);
  in.blue = uint16_t(b);
  return in;
}

// Rounds toward minus infinity for a positive b, where plain division would round toward zero.
// FloorDiv(-496, 32) is -(527 / 32) = -16, so a channel going from 31 to 0 at factor 16 ends at
// 15, not 16.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// One channel of every blend, written from the per-channel definitions.
int Expected(MxBlend mode, const Layout& l, int channel, int d, int t, int f) {
  const int max = channel == 1 ? l.greenMax : 31;
  // Red of 5-5-5 loses its lowest bit in the factor blends, so it needs its own formula there.
  // Plain add and subtract use all five bits.
  const bool red555 = l.x555 && channel == 0;
  // The scaled texel: 16 is roughly once the texel and 32 twice. The division comes before the
  // doubling for red and blue, so 31 at 16 gives 2 * 15 = 30, while green 63 at 16 stays 63.
  int term = 0;
  if (channel == 1)
    term = t * f / 16;
  else
    term = 2 * ((red555 ? t & 30 : t) * f / 32);
  switch (mode) {
    case MxBlend::Add:
      return std::min(d + t, max);
    case MxBlend::SrcSub:
      return std::max(t - d, 0);
    case MxBlend::DestSub:
      return std::max(d - t, 0);
    case MxBlend::AddVar:
      return std::min(d + term, max);
    case MxBlend::SrcSubVar:
      // The term is capped before the subtraction. Red 31 at factor 32 gives 62, capped to 31, so
      // a target of 31 leaves 0; without the cap 31 would remain.
      return std::max(std::min(term, max) - d, 0);
    case MxBlend::DestSubVar:
      return std::max(d - std::min(term, max), 0);
    case MxBlend::Interpolate:
      // Interpolates the upper four bits and keeps the target's lowest bit. From 31 to 0 at 32 the
      // halves go 15 to 0 and the kept bit leaves 1; from 0 to 31 the result is 30.
      if (red555) {
        const int h = t / 2, hd = d / 2;
        return 2 * (hd + FloorDiv((h - hd) * f, 32)) + (d & 1);
      }
      return d + FloorDiv((t - d) * f, 32);
    default:
      return t;
  }
}

TEST(MxBlendTest, EveryBlendMatchesItsClosedFormOnEveryChannelPairAndFactor) {
  // Channel values come from a (target) and b (texel) through maps that cover every value of each
  // channel, and the factors of the three channels are rotated, so each channel meets every
  // pair of its values with every factor 0..32.
  const MxBlend modes[] = {MxBlend::Add,        MxBlend::SrcSub,    MxBlend::DestSub,
                           MxBlend::AddVar,     MxBlend::SrcSubVar, MxBlend::DestSubVar,
                           MxBlend::Interpolate};
  for (const Layout* l : {&k565, &k555}) {
    for (MxPixelPath path : {MxPixelPath::Scalar, MxPixelPath::Sse2}) {
      int failures = 0;
      for (MxBlend mode : modes) {
        // Once five mismatches are counted, the remaining factors and modes of this layout and
        // path are skipped, which keeps a broken blend from flooding the log.
        for (int f = 0; f <= 32 && failures < 5; ++f) {
          const int factors[3] = {f, (f + 11) % 33, (f + 22) % 33};
          const MxBlendInputs in = WithFactors(*l, factors[0], factors[1], factors[2]);
          for (int a = 0; a < 64; ++a)
            for (int b = 0; b < 64; ++b) {
              // Blue uses a * 5 + 1 because 5 is odd: 32 successive values of a still reach all 32
              // blues, but in a different order from red, so swapped channels show up.
              const Rgb d{a & 31, a & l->greenMax, (a * 5 + 1) & 31};
              const Rgb t{b & 31, b & l->greenMax, (b * 5 + 1) & 31};
              // Bit 15 is set in varying combinations on the 5-5-5 inputs, while the expected
              // pixel is packed without it. The blend must therefore ignore it on input and clear
              // it on output.
              const uint16_t out =
                  MxBlendPixel(mode, Pack(*l, d, (a ^ b) & 1), Pack(*l, t, b & 2), in, path);
              const Rgb want{Expected(mode, *l, 0, d.r, t.r, factors[0]),
                             Expected(mode, *l, 1, d.g, t.g, factors[1]),
                             Expected(mode, *l, 2, d.b, t.b, factors[2])};
              // The counter moves on a mismatch alone, because the pixel comparison short-circuits
              // it.
              if (out != Pack(*l, want) && failures++ < 5)
                ADD_FAILURE() << l->name << " mode " << int(mode) << " path " << int(path) << " f "
                              << f << " d " << Pack(*l, d) << " t " << Pack(*l, t) << " got " << out
                              << " want " << Pack(*l, want);
            }
        }
      }
    }
  }
}

TEST(MxBlendTest, WorkedExamples) {
  struct Case {
    const char* what;
    const Layout* layout;
    MxBlend mode;
    // Add, SrcSub and DestSub do not use it in their definitions, so their cases pass 0.
    int factor;  // all three channels
    uint16_t target, texel, want;
  };
  // Two traces: white minus (1,2,2) at 32 has terms 2, 4 and 4, leaving (29,59,27). Red 1 at 32
  // adds 2 in 5-6-5 but 0 in 5-5-5, where its only set bit is dropped.
  const Case cases[] = {
      {"black texel leaves 565", &k565, MxBlend::Add, 0, 0x1234, 0x0000, 0x1234},
      {"black texel clears bit 15 of 555", &k555, MxBlend::Add, 0, 0xABCD, 0x0000, 0x2BCD},
      {"red saturates", &k565, MxBlend::Add, 0, 0xF800, 0x0800, 0xF800},
      {"green saturates", &k565, MxBlend::Add, 0, 0x07E0, 0x0020, 0x07E0},
      {"texel minus equal target", &k565, MxBlend::SrcSub, 0, 0x5A5A, 0x5A5A, 0},
      {"target minus equal texel", &k565, MxBlend::DestSub, 0, 0x5A5A, 0x5A5A, 0},
      {"white at 16 onto black 565", &k565, MxBlend::AddVar, 16, 0x0000, 0xFFFF, 0xF7FE},
      {"white at 16 onto black 555", &k555, MxBlend::AddVar, 16, 0x0000, 0x7FFF, 0x7BFE},
      {"(10,10,10) at 32 doubles", &k565, MxBlend::AddVar, 32, 0, Pack(k565, {10, 10, 10}),
       Pack(k565, {20, 20, 20})},
      {"white at 32 stays white", &k565, MxBlend::AddVar, 32, 0, 0xFFFF, 0xFFFF},
      {"555 red 1 at 32 adds 0", &k555, MxBlend::AddVar, 32, 0, Pack(k555, {1, 0, 0}), 0},
      {"565 red 1 at 32 adds 2", &k565, MxBlend::AddVar, 32, 0, Pack(k565, {1, 0, 0}),
       Pack(k565, {2, 0, 0})},
      {"factor 0 adds nothing", &k565, MxBlend::AddVar, 0, 0x1234, 0xFFFF, 0x1234},
      {"texel minus white is black", &k565, MxBlend::SrcSubVar, 32, 0xFFFF, 0xFFFF, 0},
      {"white minus (1,2,2) at 32", &k565, MxBlend::DestSubVar, 32, 0xFFFF, Pack(k565, {1, 2, 2}),
       Pack(k565, {29, 59, 27})},
      {"31 over 0 at 16", &k565, MxBlend::Interpolate, 16, 0, Pack(k565, {31, 0, 0}),
       Pack(k565, {15, 0, 0})},
      {"0 over 31 at 16", &k565, MxBlend::Interpolate, 16, Pack(k565, {31, 0, 0}), 0,
       Pack(k565, {15, 0, 0})},
      {"555 red 0 over 31 at 32", &k555, MxBlend::Interpolate, 32, Pack(k555, {31, 0, 0}), 0,
       Pack(k555, {1, 0, 0})},
      {"555 red 31 over 0 at 32", &k555, MxBlend::Interpolate, 32, 0, Pack(k555, {31, 0, 0}),
       Pack(k555, {30, 0, 0})},
      {"interpolation at 32 gives the texel", &k565, MxBlend::Interpolate, 32, 0x1234, 0xBEEF,
       0xBEEF},
      {"interpolation at 0 keeps 565", &k565, MxBlend::Interpolate, 0, 0xBEEF, 0x1234, 0xBEEF},
      {"interpolation at 0 clears bit 15 of 555", &k555, MxBlend::Interpolate, 0, 0xBEEF, 0x1234,
       0x3EEF},
  };
  for (const Case& c : cases)
    for (MxPixelPath path : {MxPixelPath::Scalar, MxPixelPath::Sse2}) {
      const MxBlendInputs in = WithFactors(*c.layout, c.factor, c.factor, c.factor);
      EXPECT_EQ(MxBlendPixel(c.mode, c.target, c.texel, in, path), c.want)
          << c.what << " path " << int(path);
    }
}

// One-row spans over a 64 x 64 texture of 16-bit texels, a 5-6-5 target row and a depth row.
class MxBlendSpanTest : public RasterFixture {
 protected:
  // Raster and MxScratch hold raw pointers into these vectors. Tests may refill them up to the
  // size given in SetUp, but growing one would reallocate it and leave the pointer dangling.
  std::vector<uint16_t> texels, target;
  std::vector<uint32_t> depth;
  RasterEdge left{}, right{};

  void SetUp() override {
    RasterFixture::SetUp();
    texels.assign(64 * 64, 0xFFFF);
    target.assign(64, 0);
    depth.assign(64, 0);
    Raster.texPixels = reinterpret_cast<uint8_t*>(texels.data());
    // The masks join a column in bits 20 to 25 with a row in bits 26 to 31. Shifting right by 20
    // then leaves a 12-bit index into the 64 x 64 texels.
    Raster.uMask = 0xffffffffu >> 6;
    Raster.vMask = ~uint32_t(0xffffffffu >> 6);
    Raster.texelShift = 32 - 12;
    UseLayout(k565);
    // The key is compared as a whole 32-bit word, so a 16-bit texel cannot match this one and
    // nothing is keyed out.
    Raster.packedKey = 0xffffffff;
    MxScratch.lineAddress = reinterpret_cast<uint8_t*>(target.data());
    MxScratch.zLineAddress = reinterpret_cast<uint8_t*>(depth.data());
    left = {};
    // Puts the first pixel centre half a pixel past the edge, so pixel 0 starts at the edge value
    // plus half a gradient.
    left.x = 0.5f;
    Raster.dudx = Raster.dvdx = Raster.didx = Raster.dzdx = 0;
    MxScratch.vStepFixed = MxScratch.zStepFixed = MxScratch.intensityStepFixed = 0;
    for (uint16_t& lane : MxScratch.intensityStepQuad) lane = 0;
    // One texel per pixel along the row.
    Raster.dudx = 16384.0f;
    // Must agree with dudx: the float gradient places the first pixel and this fixed-point step
    // moves to the later ones. 16384 << 6 is 1 << 20, exactly one column.
    MxScratch.uStepFixed = uint32_t(16384) << 6;
  }
  // The pixel path is a global choice that outlives a test, so it is put back to SSE2 here.
  void TearDown() override {
    SetMxPixelPath(MxPixelPath::Sse2);
    RasterFixture::TearDown();
  }
  // Green masks go in the upper 16 bits and red-blue masks in the lower, so 5-6-5 gives
  // 0x07E0F81F. Widening before the shift keeps a mask such as 0xF800 from reaching the sign bit
  // of an int.
  static void UseLayout(const Layout& l) {
    Raster.splitMask = uint64_t(l.in.greenMask) << 16 | l.in.redBlueMask;
    Raster.splitHighMask = uint64_t(l.in.greenFill) << 16 | l.in.redBlueFill;
  }
  // The level sits in bits 10 to 14 of the intensity. It holds along the whole span only while the
  // intensity gradient and steps are zero, as SetUp leaves them.
  void Level(int level) { left.intensity = float(level << 10); }
};

TEST_F(MxBlendSpanTest, GouraudAddScalesTheTexelByItsLevelFirst) {
  struct Case {
    const Layout* layout;
    int level;
    Rgb texel, added;
  };
  // Each channel is floor(c * level / 32): 31 at 31 gives 30 and 63 gives 61. Red of 5-5-5 is
  // shaded from its upper four bits, so 31 at level 30 gives 15 * 30 / 16 = 28 instead of 29.
  const Case cases[] = {
      {&k565, 0, {31, 63, 31}, {0, 0, 0}},
      {&k565, 31, {31, 63, 31}, {30, 61, 30}},
      {&k565, 30, {31, 0, 0}, {29, 0, 0}},
      {&k555, 30, {31, 0, 0}, {28, 0, 0}},
  };
  for (const Case& c : cases) {
    UseLayout(*c.layout);
    texels.assign(texels.size(), Pack(*c.layout, c.texel));
    target.assign(target.size(), 0);
    Level(c.level);
    Texture16LinearAddTransparencyGouraudmono1516MX(0, 3, &left, &right);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(target[k], Pack(*c.layout, c.added)) << c.level;
  }
}

TEST_F(MxBlendSpanTest, DepthTestedBlendsNeverWriteTheDepthBuffer) {
  left.z = 1000.0f;
  Raster.dzdx = 10.0f;
  // Must match dzdx. The first depth is 1000 + 0.5 * 10 = 1005 from the float values, and this
  // step gives the rest.
  MxScratch.zStepFixed = 10;
  // Pixel depths 1005, 1015, 1025, 1035: one more (fails), equal (blends), one less (blends),
  // far greater (fails).
  const std::vector<uint32_t> stored = {1006, 1015, 1024, 5000};
  // Shrinking to four entries and growing back to 64 stays within the vector's capacity, so
  // zLineAddress still points at this storage.
  depth.assign(stored.begin(), stored.end());
  depth.resize(64, 0);
  target.assign(64, Pack(k565, {1, 1, 1}));
  texels.assign(texels.size(), Pack(k565, {2, 2, 2}));
  Zi32Texture16LinearAddTransparency1516MX(0, 4, &left, &right);
  EXPECT_EQ(target[0], Pack(k565, {1, 1, 1}));
  EXPECT_EQ(target[1], Pack(k565, {3, 3, 3}));
  EXPECT_EQ(target[2], Pack(k565, {3, 3, 3}));
  EXPECT_EQ(target[3], Pack(k565, {1, 1, 1}));
  for (int k = 0; k < 4; ++k) EXPECT_EQ(depth[k], stored[k]);
}

TEST_F(MxBlendSpanTest, AKeyedFirstPixelLeavesTheSecondItsOwnLevel) {
  RasterState state;
  state.SetBlendFactors(1.0f, 1.0f, 1.0f, 0);
  Raster.packedKey = 0x1234;
  texels[0] = 0x1234;
  // Lanes: pixel 0 at level 31, pixel 1 at level 15 (lane B = lane A + step).
  left.intensity = float(31 << 10);
  // The step is negative, held as a 16-bit lane value: 31744 - 16384 = 15360, which is level 15.
  // If the second pixel took the first one's lane it would come out at level 31.
  MxScratch.intensityStepFixed = uint32_t(-(16 << 10)) & 0xFFFF;
  target.assign(64, 0x0841);
  Texture16LinearVarTransparencyOpacityGouraudmono1516MX(0, 2, &left, &right);
  EXPECT_EQ(target[0], 0x0841);
  // White shaded at level 15 is (14, 29, 14); interpolation at 32 gives it.
  EXPECT_EQ(target[1], Pack(k565, {14, 29, 14}));
}

TEST_F(MxBlendSpanTest, FactorsAreZeroBeforeAnySetUp) {
  target.assign(64, 0xFFFF);
  // With factor 0 the scaled texel is 0, and 0 minus a white target clamps to black.
  Texture16LinearSrcSubDestVarTransparency1516MX(0, 5, &left, &right);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(target[k], 0) << k;
  target.assign(64, 0x1234);
  Texture16LinearAddVarTransparency1516MX(0, 5, &left, &right);
  // Runs on the result of the add above; both leave the target alone at factor 0, so one check
  // covers the two spans.
  Texture16LinearVarTransparencyGouraudmono1516MX(0, 5, &left, &right);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(target[k], 0x1234) << k;
  EXPECT_EQ(target[5], 0x1234);
}

TEST_F(MxBlendSpanTest, ScalarAndSse2SpansBlendTheSamePixels) {
  RasterState state;
  state.SetBlendFactors(0.7f, 0.3f, 0.55f, 0);
  // An odd multiplier modulo 65536 gives all 4096 texels different values, so a fetch from the
  // wrong place is likely to change the pixel.
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = uint16_t(i * 40503u);
  left.intensity = 3000.0f;
  Raster.didx = 600.0f;
  MxScratch.intensityStepFixed = 600;
  // The lanes advance two pixels at a time, hence twice the single step. The intensity runs from
  // 3300 to 24900 over 37 pixels, crossing many levels without saturating.
  for (uint16_t& lane : MxScratch.intensityStepQuad) lane = 1200;
  using Span = void (*)(int32_t, int32_t, RasterEdge*, RasterEdge*);
  const Span spans[] = {
      Texture16LinearAddTransparency1516MX, Texture16LinearAddTransparencyGouraudmono1516MX,
      Texture16LinearSrcSubDestTransparency1516MX, Texture16LinearDestSubSrcVarTransparency1516MX,
      Texture16LinearVarTransparencyGouraudmono1516MX};
  for (const Layout* l : {&k565, &k555})
    for (Span span : spans) {
      UseLayout(*l);
      std::vector<uint16_t> drawn[2];
      for (MxPixelPath path : {MxPixelPath::Scalar, MxPixelPath::Sse2}) {
        SetMxPixelPath(path);
        // The blends read the target, so both paths must start from the same pattern.
        for (size_t k = 0; k < target.size(); ++k) target[k] = uint16_t(k * 2654435761u >> 7);
        // 37 pixels are four blocks of eight and a tail of five, so the block code and the
        // leftover code both run on the SSE2 path.
        span(0, 37, &left, &right);
        // The enumerator's value is the array index, so the two paths must be numbered 0 and 1.
        drawn[int(path)] = target;
      }
      EXPECT_EQ(drawn[0], drawn[1]) << l->name;
    }
}

}  // namespace

namespace {

class MxDepthOnlyTest : public rastertest::RasterFixture {};

TEST_F(MxDepthOnlyTest, DepthOnlyRowWritesTheDepthOfThePortableRowAndLeavesTheTarget) {
  // A square at depth 0.5 over a buffer holding lower, equal and higher entries; the MMX row
  // writes what the portable row writes (equal entries are rewritten unchanged) and the target
  // keeps every byte.
  using rastertest::TestImage;
  std::vector<uint16_t> depths[2];
  for (int family = 0; family < 2; ++family) {
    ResetRasterContext();
    SetRasterFeatureSource(family ? [] { return rastertest::kFeaturesMmx; }
                                  : [] { return rastertest::kFeaturesPortable; });
    RasterState state;
    TestImage target(40, 40, PFID_R5G6B5), zBuffer(40, 40, PFID_Z16);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) {
        // Gives each pixel a different value, so a stray colour write anywhere is noticed.
        target.At<uint16_t>(x, y) = uint16_t(x * 40 + y);
        // Depth 0.5 is 0x4000 in this buffer. Columns cycle through one less, equal and one more,
        // and the last kind must fail the test.
        zBuffer.At<uint16_t>(x, y) = uint16_t(x % 3 == 0 ? 0x3FFF : x % 3 == 1 ? 0x4000 : 0x4001);
      }
    state.SetTarget(&target);
    state.SetZBuffer(&zBuffer);
    state.SetClipRect(CRect(0, 0, 39, 39));
    state.Begin();
    state.SelectRoutine(0x806);
    // Confirms that the two passes select different table rows; otherwise the final comparison
    // could set one routine against itself.
    EXPECT_EQ(RowOf(state), family ? 317 : 1);
    const float corners[4][2] = {
        {4.125f, 3.25f}, {20.125f, 3.25f}, {20.125f, 19.25f}, {4.125f, 19.25f}};
    Raster.ClearVertices();
    for (const auto& c : corners) {
      RasterVertex v;
      v.x = c[0] - 0.5f;
      v.y = c[1] - 0.5f;
      v.rhw = 0.5f;
      Raster.AddVertex(v);
    }
    Raster.triangleRoutine();
    int written = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) {
        ASSERT_EQ(target.At<uint16_t>(x, y), uint16_t(x * 40 + y));
        depths[family].push_back(zBuffer.At<uint16_t>(x, y));
        // Counts only columns that started at 0x3FFF, since a rewrite of an equal entry cannot be
        // seen. Requiring some stops two empty drawings from passing as equal.
        written += x % 3 == 0 && zBuffer.At<uint16_t>(x, y) == 0x4000;
      }
    EXPECT_GT(written, 0);
  }
  EXPECT_EQ(depths[0], depths[1]);
}

}  // namespace
