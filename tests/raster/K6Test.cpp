// The K6-3D rows: the table, the set-up and stepping against the MMX class's, the span walk's
// runs and lanes, the depth-only and shadow routines (the shadow tests cover the Pentium II/III
// spans too: one test, three arithmetics).
#include <cmath>
#include <cstring>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "RasterTestUtil.h"
#include "platform/ProcessorMath.h"
#include "raster/mmx_p2/K6Routines.h"
#include "raster/mmx_p2/MxRoutines.h"

namespace {

using namespace rastertest;

using SpanFn = void (*)(int32_t, int32_t, RasterEdge*, RasterEdge*);

struct K6Row {
  uint32_t flags;
  SpanFn span;
  const char* name;
};
#define RASTER_K6_ROW(flags, group, name) {flags, name, #name},
const K6Row kK6Rows[] = {RASTER_K6_SPANS(RASTER_K6_ROW)};
#undef RASTER_K6_ROW

// ---------------------------------------------------------------------------------------------
// The table.

class K6TableTest : public RasterFixture {};

TEST_F(K6TableTest, EveryRecordNamesItsOwnRoutines) {
  std::set<RasterTriangleRoutine> k6Triangles = {TriangleLinearK63D,
                                                 TriangleFastPerspectiveK63D,
                                                 TriangleLinearGouraudK63D,
                                                 TriangleFastPerspectiveGouraudK63D,
                                                 TriangleZi32LinearK63D,
                                                 TriangleZi32FastPerspectiveK63D,
                                                 TriangleZi32LinearGouraudK63D,
                                                 TriangleZi32FastPerspectiveGouraudK63D,
                                                 TriangleZOnlyK63D,
                                                 TriangleShadowK63D};
  std::set<RasterSpanRoutine> k6Spans;
  for (int i = 0; i < RasterRoutineCount; ++i) {
    SCOPED_TRACE(i);
    const RasterRoutine& r = RasterRoutineTable[i];
    ASSERT_NE(r.triangle, nullptr);
    if (i > 0) {
      EXPECT_NE(r.step, nullptr);
      EXPECT_NE(r.span, nullptr);
    }
    if (i >= 102 && i <= 208) {
      EXPECT_EQ(r.classWord & 0xff, 0x10u);
      EXPECT_TRUE(k6Triangles.count(r.triangle));
      // One span per record.
      EXPECT_TRUE(k6Spans.insert(r.span).second);
    }
  }
  EXPECT_EQ(RasterRoutineTable[209].span, ShadowFlatP3);
  EXPECT_EQ(RasterRoutineTable[212].span, ShadowFlatPII);
  EXPECT_EQ(RasterRoutineTable[209].triangle, TriangleShadowII);
  EXPECT_EQ(RasterRoutineTable[212].triangle, TriangleShadowII);
}

TEST_F(K6TableTest, TexturedRecordsSitAtTheOffsetsOfTheMmxBlock) {
  // Selected by flags on each class, the K6-3D record and the MMX record of the same flags lie at
  // the same offset from the first textured record of their block.
  auto select = [&](uint32_t features, uint32_t flags) {
    ResetRasterContext();
    RasterState state;
    state.SetCpuClass(features);
    TestImage target(8, 8, PFID_R5G6B5), zBuffer(8, 8, PFID_Z32), palette(256, 35, PFID_R5G6B5);
    TestImage texture(8, 8, (flags & 0x8000) ? PFID_PALETTE8 : PFID_R5G6B5);
    state.SetTarget(&target);
    state.SetZBuffer(&zBuffer);
    state.SetTexture(&texture);
    state.SetPalette(&palette);
    state.SelectRoutine(flags);
    return RowOf(state);
  };
  for (const K6Row& row : kK6Rows) {
    SCOPED_TRACE(row.name);
    const int k6 = select(kFeaturesK63D, row.flags), mx = select(kFeaturesMmx, row.flags);
    EXPECT_EQ(RasterRoutineTable[k6].span, row.span);
    EXPECT_EQ(RasterRoutineTable[mx].classWord, 0x604u);
    EXPECT_EQ(k6 - 105, mx - 318);
  }
}

// ---------------------------------------------------------------------------------------------
// Whole rows against the MMX class.

class K6RowTest : public RasterFixture {};

TEST_F(K6RowTest, K6RowsDrawWhatTheMmxRowsDrawOnADyadicFixture) {
  // Corners on multiples of 1/8, a 16 x 16 texture over a 16-pixel square at constant depth and
  // intensity: every value either class computes is exact, so the walks differ nowhere and every
  // pixel and depth must be the same.
  for (const K6Row& row : kK6Rows) {
    SCOPED_TRACE(row.name);
    std::vector<uint16_t> drawn[2];
    std::vector<uint32_t> depths[2];
    for (int family = 0; family < 2; ++family) {
      ResetRasterContext();
      RasterState state;
      state.SetCpuClass(family ? kFeaturesMmx : kFeaturesK63D);
      TestImage target(40, 40, PFID_R5G6B5), zBuffer(40, 40, PFID_Z32);
      TestImage texture(16, 16, (row.flags & 0x8000) ? PFID_PALETTE8 : PFID_R5G6B5);
      TestImage palette(256, 35, PFID_R5G6B5);
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
          if (row.flags & 0x8000)
            texture.At<uint8_t>(x, y) = uint8_t(y * 16 + x);
          else
            texture.At<uint16_t>(x, y) = uint16_t((y * 16 + x) * 251 + 1);
        }
      for (int y = 0; y < 35; ++y)
        for (int i = 0; i < 256; ++i) palette.At<uint16_t>(i, y) = uint16_t(i * 97 + y * 1013 + 1);
      target.Fill<uint16_t>(0x39E7);
      // Every other entry nearer than the square: the depth test shows too.
      for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) zBuffer.At<uint32_t>(x, y) = (x + y) % 3 ? 0 : 0x70000000;
      state.SetTarget(&target);
      state.SetZBuffer(&zBuffer);
      state.SetTexture(&texture);
      state.SetPalette(&palette);
      state.SetColorKey(0x00000005);
      state.SetBlendFactors(0.5f, 0.25f, 0.75f, 1.0f);
      state.SetClipRect(CRect(0, 0, 39, 39));
      state.Begin();
      state.SelectRoutine(row.flags);
      ASSERT_EQ(RasterRoutineTable[RowOf(state)].classWord & 0xff, family ? 0x04u : 0x10u);
      const float corners[4][4] = {{4.125f, 3.25f, 0, 0},
                                   {20.125f, 3.25f, 1, 0},
                                   {20.125f, 19.25f, 1, 1},
                                   {4.125f, 19.25f, 0, 1}};
      Raster.ClearVertices();
      for (const auto& c : corners) Vertex(c[0] - 0.5f, c[1] - 0.5f, 0.5f, c[2], c[3], 0.5f);
      Raster.triangleRoutine();
      for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
          drawn[family].push_back(target.At<uint16_t>(x, y));
          depths[family].push_back(zBuffer.At<uint32_t>(x, y));
        }
    }
    int changed = 0;
    for (size_t i = 0; i < drawn[0].size(); ++i) {
      ASSERT_EQ(drawn[0][i], drawn[1][i]) << "pixel " << i % 40 << "," << i / 40;
      ASSERT_EQ(depths[0][i], depths[1][i]) << "depth " << i % 40 << "," << i / 40;
      changed += drawn[0][i] != 0x39E7;
    }
    EXPECT_GT(changed, 100);
  }
}

TEST_F(K6RowTest, ZeroAreaTrianglesStayInsideTheClipAndTheTexture) {
  // Collinear vertices on distinct rows: the step's reciprocal of a zero slope difference is the
  // largest float, the gradients and steps saturate, and the texel indexes stay masked. Pixels
  // may be drawn along the line; nothing outside the clip rectangle changes.
  for (const K6Row& row : kK6Rows) {
    SCOPED_TRACE(row.name);
    ResetRasterContext();
    RasterState state;
    state.SetCpuClass(kFeaturesK63D);
    TestImage target(24, 24, PFID_R5G6B5), zBuffer(24, 24, PFID_Z32), palette(256, 35, PFID_R5G6B5);
    TestImage texture(8, 8, (row.flags & 0x8000) ? PFID_PALETTE8 : PFID_R5G6B5);
    texture.Fill<uint8_t>(0x77);
    target.Fill<uint16_t>(0x1111);
    state.SetTarget(&target);
    state.SetZBuffer(&zBuffer);
    state.SetTexture(&texture);
    state.SetPalette(&palette);
    state.SetClipRect(CRect(4, 4, 19, 19));
    state.Begin();
    state.SelectRoutine(row.flags);
    Raster.ClearVertices();
    Vertex(2.0f, 1.0f, 0.25f, 0, 0, 0.5f);
    Vertex(12.0f, 11.0f, 0.75f, 3, 2, 0.25f);
    Vertex(22.0f, 21.0f, 0.5f, -1, 5, 1.0f);
    Raster.triangleRoutine();
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x)
        if (x < 4 || x > 19 || y < 4 || y > 19) {
          ASSERT_EQ(target.At<uint16_t>(x, y), 0x1111) << x << "," << y;
          ASSERT_EQ(zBuffer.At<uint32_t>(x, y), 0u) << x << "," << y;
        }
  }
}

// ---------------------------------------------------------------------------------------------
// The span walk, one row at a time: a 64 x 64 texture whose texel i is i + 1, so a pixel tells
// the texel it fetched.

class K6SpanTest : public RasterFixture {
 protected:
  std::vector<uint16_t> texels, target;
  std::vector<uint32_t> depth;
  RasterEdge left{}, right{};

  void SetUp() override {
    RasterFixture::SetUp();
    texels.resize(64 * 64);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = uint16_t(i + 1);
    target.assign(1024, 0xDEAD);
    depth.assign(1024, 0);
    Raster.texPixels = reinterpret_cast<uint8_t*>(texels.data());
    // One unit of u is one texel column, 64 units of v one texel row: index = trunc(u) mod 64 +
    // 64 x (trunc(v) / 64 mod 64).
    Raster.uMask = 0xFC0;
    Raster.vMask = 0x3F000;
    Raster.texelShift = 6;
    Raster.splitMask = uint64_t(0x07E0) << 16 | 0xF81F;
    Raster.packedKey = 0xffffffff;
    MxScratch.lineAddress = reinterpret_cast<uint8_t*>(target.data());
    MxScratch.zLineAddress = reinterpret_cast<uint8_t*>(depth.data());
    left = {};
  }
  static constexpr float kTexel = 1.0f;  // u per texel column
  int Column(int x) const { return (target[x] - 1) & 63; }
  // Perspective set-up at constant divisor 1 (its reciprocal is exact): u = start + g * pixel.
  void Perspective(float startTexels, float gTexels) {
    left.x = 0.5f;  // dx = 0.5 at column 0
    left.z = 1.0f;
    Raster.dzdx = 0;
    Raster.dzdx32 = 0;
    left.u = (startTexels - 0.5f * gTexels) * kTexel;
    Raster.dudx = gTexels * kTexel;
    Raster.dudx32 = 32.0f * Raster.dudx;
    left.v = 0;
    Raster.dvdx = Raster.dvdx32 = 0;
  }
};

TEST_F(K6SpanTest, PerspectiveRunsEndWhereTheWalkSays) {
  // Texel columns of chosen pixels for spans at constant divisor: full runs of 32 step by
  // floor(trunc(u' - u) / 32), the final run by trunc((u_last - u) / (n - 1)).
  const struct {
    const char* what;
    int count;
    float g;                                   // texels per pixel
    std::vector<std::pair<int, int>> columns;  // (pixel, column)
  } cases[] = {
      // One final run ended at its own last pixel: the step truncates toward zero (-1).
      {"31, final run only", 31, -1.5f, {{0, 0}, {1, 63}, {30, 34}}},
      // One full run toward the column after the span: the step is the floor (-2).
      {"32, one full run", 32, -1.5f, {{0, 0}, {1, 62}, {31, 2}}},
      // The 33rd pixel is taken afresh at the full run's end (u' = 48), not stepped to 32.
      {"33, full run then one pixel", 33, 1.5f, {{0, 0}, {31, 31}, {32, 48}}},
      // A difference of -1 over a run gives the step -64 (one column back per pixel).
      {"difference -1", 32, -1.0f / 32, {{0, 0}, {1, 63}, {31, 33}}},
      // A difference of +31 gives 0.
      {"difference +31", 33, 31.0f / 32, {{0, 0}, {31, 0}, {32, 31}}},
      // Full runs only: the second run steps by -2 as the first.
      {"64", 64, -1.5f, {{32, 16}, {33, 14}, {63, 18}}},
      {"96", 96, -1.5f, {{64, 32}, {95, 34}}},
      // A one-pixel span draws at its start values.
      {"1", 1, 7.0f, {{0, 5}}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    target.assign(1024, 0xDEAD);
    Perspective(tc.count == 1 ? 5.0f : 0.0f, tc.g);
    Texture16FastPerspective1516K63D(0, tc.count, &left, &right);
    for (auto [pixel, column] : tc.columns) EXPECT_EQ(Column(pixel), column) << "pixel " << pixel;
    EXPECT_EQ(target[tc.count], 0xDEAD);
  }
}

TEST_F(K6SpanTest, SpansOfWholeRunsDifferFromTheMmxFinalRun) {
  // 64 pixels at -1.5 texels per pixel: the MMX span ends with a final run of 32 stepping -1,
  // the K6-3D span with a full run stepping -2; the first 32 pixels agree.
  for (int count : {64, 96}) {
    SCOPED_TRACE(count);
    Perspective(0.0f, -1.5f);
    target.assign(1024, 0xDEAD);
    Texture16FastPerspective1516K63D(0, count, &left, &right);
    const std::vector<uint16_t> k6 = target;
    target.assign(1024, 0xDEAD);
    Texture16FastPerspective1516MX(0, count, &left, &right);
    for (int x = 0; x < 32; ++x) EXPECT_EQ(k6[x], target[x]) << x;
    EXPECT_EQ((k6[count - 1] - 1) & 63, (-48 * (count / 32 - 1) - 62) & 63);
    EXPECT_EQ(Column(count - 1), (-48 * (count / 32 - 1) - 31) & 63);
  }
}

TEST_F(K6SpanTest, SecondIntensityLaneOfANegativeStart) {
  // Start intensity -1 with a per-pixel step of 0x100: the linear span's second lane is the
  // upper half of the OR (0xFFFF, level 63), the perspective span's the 16-bit sum (0x00FF,
  // level 0); the first lane is the low half of -1 in both (level 63).
  texels.assign(texels.size(), 0xFFFF);
  MxScratch.intensityStepFixed = 0x100;
  for (uint16_t& lane : MxScratch.intensityStepQuad) lane = 0x200;
  MxScratch.uStepFixed = MxScratch.vStepFixed = 0;
  left.x = 0.5f;
  left.z = 1.0f;
  left.intensity = -1.0f;  // dx 0.5 with gradient 0: I0 = trunc(-1.0) = -1
  Raster.didx = 0;
  const uint16_t level63 = MxShadeTexel(0xFFFF, 63, 0xF81F, 0x07E0);
  const uint16_t level0 = MxShadeTexel(0xFFFF, 0, 0xF81F, 0x07E0);
  ASSERT_NE(level63, level0);
  Texture16LinearGouraudmono1516K63D(0, 2, &left, &right);
  EXPECT_EQ(target[0], level63);
  EXPECT_EQ(target[1], level63);
  Texture16FastPerspectiveGouraudmono1516K63D(0, 2, &left, &right);
  EXPECT_EQ(target[0], level63);
  EXPECT_EQ(target[1], level0);
}

TEST_F(K6SpanTest, LinearDepthsDifferFromTheMmxSpanByOneConstant) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int trial = 0; trial < 20; ++trial) {
    left.x = 3.0f * unit(random);
    left.z = (0.25f + 0.5f * unit(random)) * 2147483648.0f;
    Raster.dzdx = (unit(random) - 0.5f) * 1e6f;
    MxScratch.zStepFixed = uint32_t(RasterTrunc(Raster.dzdx));
    Raster.dudx = Raster.dvdx = 0;
    const int count = 1 + int(unit(random) * 300);
    depth.assign(1024, 0);
    Zi32Texture16Linear1516K63D(0, count, &left, &right);
    const std::vector<uint32_t> k6 = depth;
    depth.assign(1024, 0);
    Zi32Texture16Linear1516MX(0, count, &left, &right);
    for (int x = 1; x < count; ++x) ASSERT_EQ(k6[x] - depth[x], k6[0] - depth[0]) << x;
    EXPECT_EQ(k6[count], 0u);
  }
}

TEST_F(K6SpanTest, ScalarAndSse2PixelPathsAgreeForEveryLength) {
  // The three span kinds the benchmark measures, perspective with falling depth, lengths 1..999.
  const SpanFn spans[] = {Zi32Texture16FastPerspective1516K63D,
                          Zi32Texture16FastPerspectiveGouraudmono1516K63D,
                          Texture16LinearAddTransparency1516K63D, Zi32Texture16Linear1516K63D};
  left.x = 0.3f;
  left.z = 0.7f;
  left.u = 3.3f * kTexel;
  left.v = 1.7f * 64;
  left.intensity = 9000.0f;
  Raster.dzdx = -1e-4f, Raster.dzdx32 = 32 * Raster.dzdx;
  Raster.dudx = 0.37f * kTexel, Raster.dudx32 = 32 * Raster.dudx;
  Raster.dvdx = 0.11f * 64, Raster.dvdx32 = 32 * Raster.dvdx;
  Raster.didx = 17.0f;
  MxScratch.uStepFixed = uint32_t(RasterTrunc(Raster.dudx)) << 6;
  MxScratch.vStepFixed = uint32_t(RasterTrunc(Raster.dvdx)) << 6;
  MxScratch.zStepFixed = uint32_t(K6DepthScaled(Raster.dzdx));
  MxScratch.intensityStepFixed = 17;
  for (uint16_t& lane : MxScratch.intensityStepQuad) lane = 34;
  Raster.splitHighMask = uint64_t(0xF800) << 16 | 0x00E0;
  for (SpanFn span : spans)
    for (int count = 1; count < 1000; ++count) {
      std::vector<uint16_t> out[2];
      for (int path = 0; path < 2; ++path) {
        SetMxPixelPath(path ? MxPixelPath::Sse2 : MxPixelPath::Scalar);
        target.assign(1024, 0x1234);
        for (size_t i = 0; i < depth.size(); ++i) depth[i] = uint32_t(i * 2654435761u) >> 1;
        span(0, count, &left, &right);
        out[path] = target;
      }
      SetMxPixelPath(MxPixelPath::Sse2);
      ASSERT_EQ(out[0], out[1]) << count;
    }
}

// ---------------------------------------------------------------------------------------------
// Set-up and stepping.

struct RecordedSpan {
  int32_t first, end;
};
std::vector<RecordedSpan> g_spans;
void RecordSpan(int32_t first, int32_t end, RasterEdge*, RasterEdge*) {
  g_spans.push_back({first, end});
}
int g_steps = 0;
void CountStep(RasterEdge*, RasterEdge*, int32_t) { ++g_steps; }

class K6StepTest : public RasterFixture {
 protected:
  void SetUp() override {
    RasterFixture::SetUp();
    SetClip(2);
    Raster.spanRoutine = RecordSpan;
    g_spans.clear();
    g_steps = 0;
  }
  // Columns clipLeft..29, rows 0..99.
  static void SetClip(int32_t clipLeft) {
    RasterState state;
    state.SetClipRect(CRect(clipLeft, 0, 29, 99));
  }
};

TEST_F(K6StepTest, ColumnsAreThoseOfTheMmxClassForEqualEdges) {
  // Dyadic slopes: both classes step x exactly, so the edges stay equal row by row.
  const struct {
    const char* what;
    float leftX, leftSlope, rightX, rightSlope;
  } cases[] = {
      {"inside", 5.5f, 0.25f, 20.75f, -0.5f},
      {"past clipLeft", -3.25f, 0.5f, 10.5f, 0},
      {"past clipRight", 12.0f, 0, 35.5f, 0.75f},
      {"negative left, right from negative", -0.75f, -0.25f, -0.5f, 0.375f},
      {"crossing into empty rows", 10.0f, 1.0f, 14.0f, -1.0f},
      {"truncation at the clip", 1.999f, 0, 29.999f, 0},
  };
  for (int32_t clipLeft : {0, 2})
    for (const auto& tc : cases) {
      SCOPED_TRACE(std::string(tc.what) + ", clipLeft " + std::to_string(clipLeft));
      SetClip(clipLeft);
      Raster.spanRoutine = RecordSpan;
      std::vector<RecordedSpan> got[2];
      for (int cls = 0; cls < 2; ++cls) {
        RasterEdge l{}, r{};
        l.start = r.start = 0;
        l.end = r.end = 12;
        l.x = tc.leftX, l.slope = tc.leftSlope;
        r.x = tc.rightX, r.slope = tc.rightSlope;
        MxScratch.nextLeftEdge = nullptr;
        MxScratch.spanStart = MxScratch.spanEnd = -77;
        g_spans.clear();
        if (cls) {
          StepLinearMX(&l, &r, 12);
        } else {
          StepLinearK63D(&l, &r, 12);
          // The columns went to the span as arguments only.
          EXPECT_EQ(MxScratch.spanStart, -77);
          EXPECT_EQ(MxScratch.spanEnd, -77);
        }
        got[cls] = g_spans;
      }
      ASSERT_EQ(got[0].size(), got[1].size());
      for (size_t i = 0; i < got[0].size(); ++i) {
        EXPECT_EQ(got[0][i].first, got[1][i].first) << i;
        EXPECT_EQ(got[0][i].end, got[1][i].end) << i;
        EXPECT_GE(got[0][i].first, clipLeft);
        EXPECT_LE(got[0][i].end, 30);
      }
    }
}

TEST_F(K6StepTest, PerspectiveDepthStepSaturatesFromAGradientOfOne) {
  const struct {
    float gradient;
    int32_t step;
  } cases[] = {{0.5f, 0x40000000}, {1.0f, INT32_MAX},     {3.0f, INT32_MAX},
               {-1.0f, INT32_MIN}, {-0.25f, -0x20000000}, {0.0f, 0},
               {1e30f, INT32_MAX}, {-1e30f, INT32_MIN},   {std::nanf(""), INT32_MIN},
               {0.1f, 214748368}};  // 24 significant bits of 0.1f, times 2^31
  for (auto [gradient, step] : cases) EXPECT_EQ(K6DepthScaled(gradient), step) << gradient;
  // Through the step routine: depth gradient (right dz - left dz) / (right - left slope).
  RasterEdge l{}, r{};
  l.end = r.end = 1;
  l.slope = 0, r.slope = 1.0f;
  l.dz = 0, r.dz = 1.5f;
  MxScratch.nextLeftEdge = nullptr;
  StepZi32FastPerspectiveK63D(&l, &r, 1);
  EXPECT_EQ(MxScratch.zStepFixed, 0x7FFFFFFFu);
  r.dz = -2.0f;
  StepZi32FastPerspectiveK63D(&l, &r, 1);
  EXPECT_EQ(MxScratch.zStepFixed, 0x80000000u);
}

TEST_F(K6StepTest, VertexIntensityIsLimitedAboveOneOnly) {
  Raster.stepRoutine = CountStep;
  Raster.ClearVertices();
  Vertex(0, 0, 0.5f, 0, 0, 2.0f);
  Vertex(10, 0, 0.5f, 0, 0, -0.25f);
  Vertex(0, 10, 0.5f, 0, 0, 1.0f);
  TriangleLinearGouraudK63D();
  EXPECT_EQ(Raster.vertices[0].c2, 32767.0f);
  EXPECT_EQ(Raster.vertices[1].c2, -0.25f * 32767.0f);
  EXPECT_EQ(Raster.vertices[2].c2, 32767.0f);
  EXPECT_EQ(g_steps, 1);
}

TEST_F(K6StepTest, AFanOfNRecordsDrawsNMinusTwoTriangles) {
  Raster.stepRoutine = CountStep;
  for (int n = 3; n <= 7; ++n) {
    SCOPED_TRACE(n);
    g_steps = 0;
    Raster.ClearVertices();
    // A convex polygon around (15, 15): every triangle of the fan has rows to draw.
    for (int i = 0; i < n; ++i) {
      const double a = 6.283185307179586 * i / n;
      Vertex(float(15 + 10 * std::cos(a)), float(15 + 10 * std::sin(a)));
    }
    TriangleZi32LinearK63D();
    EXPECT_EQ(g_steps, n - 2);
    // Every record was prepared in place (x biased by 0.5).
    EXPECT_EQ(Raster.vertices[n - 1].x,
              float(15 + 10 * std::cos(6.283185307179586 * (n - 1) / n)) + 0.5f);
  }
}

// ---------------------------------------------------------------------------------------------
// Depth-only rows.

class K6DepthOnlyTest : public RasterFixture {
 protected:
  // Draws a triangle with the given vertex depths into a z16 or z32 buffer of 16 x 16 entries
  // prefilled with `entry`, on class 0x10, through the record selected by `flags`; the target
  // (bound too) holds a pattern that must survive byte for byte.
  template <typename Entry>
  std::vector<Entry> DrawDepth(uint32_t flags, float z0, float z1, float z2, Entry entry) {
    RasterState state;
    state.SetCpuClass(kFeaturesK63D);
    TestImage zBuffer(16, 16, sizeof(Entry) == 2 ? PFID_Z16 : PFID_Z32);
    TestImage target(16, 16, PFID_R5G6B5);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) target.At<uint16_t>(x, y) = uint16_t(x * 4099 + y * 31);
    const std::vector<uint8_t> before(target.Pixels(), target.Pixels() + 16 * 16 * 2);
    zBuffer.Fill<Entry>(entry);
    state.SetTarget(&target);
    state.SetZBuffer(&zBuffer);
    state.SetClipRect(CRect(0, 0, 15, 15));
    state.Begin();
    state.SelectRoutine(flags);
    EXPECT_EQ(RowOf(state), sizeof(Entry) == 2 ? 102 : 103);
    Raster.ClearVertices();
    Vertex(1, 1, z0);
    Vertex(14, 2, z1);
    Vertex(5, 14, z2);
    Draw(state);
    EXPECT_EQ(std::memcmp(target.Pixels(), before.data(), before.size()), 0);
    std::vector<Entry> out;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) out.push_back(zBuffer.At<Entry>(x, y));
    return out;
  }
};

TEST_F(K6DepthOnlyTest, FlatHalfDepthWritesLowerEntriesOnly) {
  for (auto [entry, expect] : {std::pair<uint32_t, uint32_t>{0, 0x40000000},
                               {0x40000000, 0x40000000},
                               {0x40000001, 0x40000001}}) {
    const auto z32 = DrawDepth<uint32_t>(0x106, 0.5f, 0.5f, 0.5f, entry);
    int covered = 0;
    for (uint32_t e : z32) {
      EXPECT_TRUE(e == entry || e == expect) << std::hex << e;
      covered += e == expect;
    }
    EXPECT_GT(covered, 50);
  }
  for (auto [entry, expect] :
       {std::pair<uint16_t, uint16_t>{0, 0x4000}, {0x4000, 0x4000}, {0x4001, 0x4001}}) {
    const auto z16 = DrawDepth<uint16_t>(0x806, 0.5f, 0.5f, 0.5f, entry);
    int covered = 0;
    for (uint16_t e : z16) {
      EXPECT_TRUE(e == entry || e == expect) << std::hex << e;
      covered += e == expect;
    }
    EXPECT_GT(covered, 50);
  }
}

TEST_F(K6DepthOnlyTest, StartDepthsKeepTwentyFourBits) {
  // Sloped depths from 0.6 to 0.9: each row's first entry is a start depth, a multiple of 128.
  const auto z32 = DrawDepth<uint32_t>(0x106, 0.6f, 0.9f, 0.75f, 0);
  int rows = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      if (z32[y * 16 + x]) {
        EXPECT_EQ(z32[y * 16 + x] % 128, 0u) << x << "," << y;
        ++rows;
        break;
      }
  EXPECT_GT(rows, 10);
}

TEST_F(K6DepthOnlyTest, StartDepthsOfOneOrMoreSaturate) {
  RasterEdge left{}, right{};
  left.x = 0.5f;
  left.z = 2147483648.0f;  // depth 1.0, already scaled
  Raster.dzdx = 0;
  MxScratch.zStepFixed = 0;
  std::vector<uint32_t> z32 = {0, 0x7FFFFFFF, 0x80000000};
  MxScratch.zLineAddress = reinterpret_cast<uint8_t*>(z32.data());
  Zi32b32K63D(0, 3, &left, &right);
  EXPECT_EQ(z32, (std::vector<uint32_t>{0x7FFFFFFF, 0x7FFFFFFF, 0x80000000}));
  std::vector<uint16_t> z16 = {0, 0x7FFF, 0x8000};
  MxScratch.zLineAddress = reinterpret_cast<uint8_t*>(z16.data());
  Zi32b15K63D(0, 3, &left, &right);
  EXPECT_EQ(z16, (std::vector<uint16_t>{0x7FFF, 0x7FFF, 0x8000}));
  // A one-column span tests and writes exactly one entry.
  z16 = {0, 0, 0};
  Zi32b15K63D(1, 2, &left, &right);
  EXPECT_EQ(z16, (std::vector<uint16_t>{0, 0x7FFF, 0}));
}

// ---------------------------------------------------------------------------------------------
// Shadow rows: the K6-3D span and the two Pentium II/III spans share the test.

struct ShadowSpanCase {
  const char* name;
  SpanFn span;
};
const ShadowSpanCase kShadowSpans[] = {{"ShadowFlatK63D", ShadowFlatK63D},
                                       {"ShadowFlatPII", ShadowFlatPII},
                                       {"ShadowFlatP!!!", ShadowFlatP3},
                                       {"ShadowFlatP!!! scalar", ShadowFlatP3_C}};

class ProcessorShadowSpanTest : public RasterFixture {
 protected:
  std::vector<uint16_t> map = std::vector<uint16_t>(4 * 4, 0), target = std::vector<uint16_t>(4);
  std::vector<uint32_t> depth = std::vector<uint32_t>(4, 0x40000000);
  void SetUp() override {
    RasterFixture::SetUp();
    // A 4 x 4 map, rows of 8 bytes. Projection: h = 1 (q = 1 exactly), u = T2, v = T3, whatever
    // the scene depth; the light depth d is then 32767.
    Raster.texPixels = reinterpret_cast<uint8_t*>(map.data());
    Raster.texPitchShift = 3;
    Raster.texWidth = Raster.texHeight = 4;
    Raster.texWidthNotMask = Raster.texHeightNotMask = ~3u;
    for (auto& lanes : Raster.shadowCoef)
      for (float& f : lanes) f = 0;
    for (float& f : Raster.shadowRow) f = 0;
    Raster.shadowCoef[3][0] = 1.0f;
    Raster.shadowOffsetX = Raster.shadowOffsetY = 0;
    Raster.shadowBias = 100;
    Raster.packedColor = 0xABCD;
    MxScratch.lineAddress = reinterpret_cast<uint8_t*>(target.data());
    MxScratch.zLineAddress = reinterpret_cast<uint8_t*>(depth.data());
  }
};

TEST_F(ProcessorShadowSpanTest, BiasSceneDepthAndMapEdges) {
  const struct {
    const char* what;
    uint32_t sceneDepth;
    float u, v;
    uint16_t entry;  // the map entry at (0, 0) (every other entry too where noted)
    bool painted;
    float f0 = 0, t0 = 1;    // h = t0 + f0 x w
    bool exactOnly = false;  // the estimates of the other spans are coarser than the case
  } cases[] = {
      {"s - d equal to the bias keeps", 0x40000000, 0, 0, 32767 + 100, false},
      {"one more paints", 0x40000000, 0, 0, 32767 + 101, true},
      {"no scene depth", 0, 0, 0, 65535, false},
      {"u -0.5 is column 0", 0x40000000, -0.5f, 0, 65535, true},
      {"u -1.0 is rejected", 0x40000000, -1.0f, 0, 65535, false},
      {"v -1.0 is rejected", 0x40000000, 0, -1.0f, 65535, false},
      {"u 3.9 is column 3", 0x40000000, 3.9f, 0, 65535, true},
      {"u 4.0 is rejected", 0x40000000, 4.0f, 0, 65535, false},
      {"a far scene depth", 0xFFFFFFF0, 0, 0, 65535, true},
      // w = 2147483520 / 2^30 = 2 - 2^-23, h = 2^-24 + w / 2 = 1 exactly: d = 32767 and s - d is
      // the bias. A scale of 2^31 would make h 1 + 2^-24 and d 32766.
      {"the depth scale is the largest single below 2^31", 0x40000000, 0, 0, 32767 + 100, false,
       0.5f, 1.0f / 16777216.0f, true},
  };
  for (const ShadowSpanCase& span : kShadowSpans)
    for (const auto& tc : cases) {
      if (tc.exactOnly && span.span != ShadowFlatPII) continue;
      SCOPED_TRACE(std::string(span.name) + ": " + tc.what);
      Raster.shadowRow[0] = tc.f0;
      Raster.shadowCoef[3][0] = tc.t0;
      map.assign(16, tc.entry);
      depth.assign(4, tc.sceneDepth);
      target.assign(4, 0x1111);
      Raster.shadowCoef[3][2] = tc.u;
      Raster.shadowCoef[3][3] = tc.v;
      span.span(1, 2, nullptr, nullptr);
      EXPECT_EQ(target[1], tc.painted ? 0xABCD : 0x1111);
      EXPECT_EQ(target[0], 0x1111);
      EXPECT_EQ(target[2], 0x1111);
    }
}

// "ShadowFlatP!!!" four columns per step in SSE lanes against its scalar twin, bit for bit: spans
// of 0 to 70 columns from any start, scene depths 0, far and random, and divisors from tiny
// (below 2^-125, where the lanes fall back to the scalar estimate) through huge, negative and 0.
TEST_F(ProcessorShadowSpanTest, TheFourColumnSpanDrawsAsItsScalarTwin) {
  std::mt19937 rng(29);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  const float divisors[] = {1.0f, 0.5f, 1e-3f, 1e-38f, 1e-30f, 1e38f, -2.0f, 0.0f, 3e5f};
  map.resize(16 * 16);
  Raster.texPitchShift = 5;
  Raster.texWidth = Raster.texHeight = 16;
  Raster.texWidthNotMask = Raster.texHeightNotMask = ~15u;
  for (int trial = 0; trial < 3000; ++trial) {
    for (uint16_t& m : map) m = uint16_t(rng());
    const int32_t first = int32_t(rng() % 9), end = first + int32_t(rng() % 71);
    depth.assign(80, 0);
    for (uint32_t& d : depth) {
      const uint32_t pick = rng() % 8;
      d = pick == 0 ? 0 : pick == 1 ? 0xFFFFFFF0u : pick == 2 ? 0x40000000u : uint32_t(rng());
    }
    const float divisor = divisors[rng() % std::size(divisors)];
    Raster.shadowCoef[1][0] = rng() % 2 ? 0.0f : divisor * unit(rng) * 0.01f;
    Raster.shadowCoef[1][2] = unit(rng) * 0.5f;
    Raster.shadowCoef[1][3] = unit(rng) * 0.25f;
    Raster.shadowRow[0] = rng() % 2 ? 0.0f : divisor * unit(rng);
    Raster.shadowRow[2] = unit(rng) * 8.0f;
    Raster.shadowRow[3] = unit(rng) * 8.0f;
    Raster.shadowCoef[3][0] = divisor;
    Raster.shadowCoef[3][2] = 8.0f + unit(rng) * 10.0f;
    Raster.shadowCoef[3][3] = 8.0f + unit(rng) * 10.0f;
    Raster.shadowOffsetX = unit(rng) * 2.0f;
    Raster.shadowOffsetY = unit(rng) * 2.0f;
    Raster.shadowBias = int32_t(rng() % 20000) - 10000;
    std::vector<uint16_t> drawn[2];
    for (int which = 0; which < 2; ++which) {
      target.assign(80, 0x1111);
      MxScratch.lineAddress = reinterpret_cast<uint8_t*>(target.data());
      MxScratch.zLineAddress = reinterpret_cast<uint8_t*>(depth.data());
      Raster.texPixels = reinterpret_cast<uint8_t*>(map.data());
      (which ? ShadowFlatP3_C : ShadowFlatP3)(first, end, nullptr, nullptr);
      drawn[which] = target;
    }
    ASSERT_EQ(drawn[0], drawn[1]) << "trial " << trial << " span " << first << ".." << end;
  }
}

class ProcessorShadowRowTest : public RasterFixture {};

TEST_F(ProcessorShadowRowTest, TheLowerSectionUsesTheProjectionOfItsOwnRows) {
  // u = trunc(row x w + 0.5) = 2 x row (w = 2 - 2^-23 from a scene depth of 2^30); the map
  // shadows only the columns of odd rows. A polygon whose middle vertex lies left of the long
  // edge has a second left edge: if the forms missed the row at the switch, the lower section
  // would paint even rows.
  for (uint32_t features : {kFeaturesK63D, kFeaturesPentium2, kFeaturesPentium3}) {
    SCOPED_TRACE(features);
    RasterState state;
    state.SetCpuClass(features);
    // The shadow records' class word 0x20xx asks for a target of class 0x20 (a 16-bit layout
    // other than 5-6-5 and 5-5-5).
    TestImage target(32, 32, PFID_A4R4G4B4), zBuffer(32, 32, PFID_Z32), map(32, 1, PFID_Z16);
    zBuffer.Fill<uint32_t>(0x40000000);
    for (int u = 0; u < 32; ++u) map.At<uint16_t>(u, 0) = (u / 2) % 2 ? 65535 : 0;
    state.SetTarget(&target);
    state.SetZBuffer(&zBuffer);
    state.SetClipRect(CRect(0, 0, 31, 31));
    state.SetColor(0xFFFFFFFF);
    state.SetTexture(&map);
    state.SelectRoutine(0x10117);
    const int row = RowOf(state);
    EXPECT_EQ(row, features == kFeaturesK63D ? 104 : features == kFeaturesPentium3 ? 209 : 212);
    state.Begin();
    for (auto& lanes : Raster.shadowCoef)
      for (float& f : lanes) f = 0;
    Raster.shadowCoef[0][2] = 1.0f;  // per row: u numerator
    Raster.shadowCoef[3][0] = 1.0f;  // translation: h = 1
    Raster.shadowCoef[3][2] = 0.5f;
    Raster.shadowOffsetX = Raster.shadowOffsetY = 0;
    Raster.shadowBias = 0;
    Raster.ClearVertices();
    Vertex(8, 1, 0);
    Vertex(2, 6, 0);
    Vertex(12, 12, 0);
    Raster.triangleRoutine();
    std::set<int> painted;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x)
        if (target.At<uint16_t>(x, y)) painted.insert(y);
    for (int y : painted) EXPECT_EQ(y % 2, 1) << y;
    EXPECT_TRUE(painted.count(3) && painted.count(9) && painted.count(11));
    state.End();
  }
}

}  // namespace
