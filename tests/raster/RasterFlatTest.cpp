// Flat, depth-only and shadow spans, the stand-in rows and the wireframe of record 0.
#include <cmath>
#include <set>
#include <utility>

#include "RasterTestUtil.h"

using namespace rastertest;

namespace {

class RasterSpanTest : public RasterFixture {
 protected:
  // One span of row 0 over columns [first, end), with the left edge's depth at the first pixel
  // centre and a constant depth step.
  void SetSpan(int first, int end, float z, float dzdx = 0, uint32_t dzdxFixed = 0) {
    edge.x = float(first) + 1.0f;  // prestep 0
    edge.z = z;
    Raster.curLeftEdge = &edge;
    Raster.spanStart = first;
    Raster.spanEnd = end;
    Raster.dzdx = dzdx;
    Raster.dzdxFixed = dzdxFixed;
  }
  RasterEdge edge;
};

TEST_F(RasterSpanTest, FlatWritesThePackedColourLowHalf) {
  TestImage target(8, 1, PFID_R5G6B5);
  target.Fill<uint16_t>(0x1234);
  Raster.rowPtr = target.Pixels();
  Raster.packedColor = 0xabcdf81f;
  SetSpan(2, 6, 0);
  FlatC(2, 6, &edge, &edge);
  const uint16_t expected[8] = {0x1234, 0x1234, 0xf81f, 0xf81f, 0xf81f, 0xf81f, 0x1234, 0x1234};
  for (int x = 0; x < 8; ++x) EXPECT_EQ(target.At<uint16_t>(x, 0), expected[x]) << x;
}

TEST_F(RasterSpanTest, DepthTests) {
  // Stored depths 99, 100, 101 against Z = 100: what each member writes.
  struct {
    const char* what;
    RasterSpanRoutine span;
    bool wide;           // 32-bit depth buffer
    uint32_t z;          // start depth
    uint32_t stored[3];  // after the span
    uint16_t colour[3];  // target after the span (Zi32FlatC only)
  } cases[] = {
      {"flat with depth: only a greater Z draws", Zi32FlatC, true, 100, {100, 100, 101}, {7, 0, 0}},
      {"32-bit depth only", Zi32b32C, true, 100, {100, 100, 101}, {0, 0, 0}},
      {"16-bit depth only", Zi32b15C, false, 0x7fffc000, {0x7fff, 0x7fff, 0x7fff}, {0, 0, 0}},
      {"16-bit depth only at rhw 1.0",
       Zi32b15C,
       false,
       0x80000000,
       {0x8000, 0x8000, 0x8000},
       {0, 0, 0}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestImage target(3, 1, PFID_R5G6B5);
    TestImage depth(3, 1, c.wide ? PFID_Z32 : PFID_Z16);
    for (int x = 0; x < 3; ++x) {
      if (c.wide)
        depth.At<uint32_t>(x, 0) = 99 + x;
      else
        depth.At<uint16_t>(x, 0) = uint16_t(0x7ffe + x);
    }
    Raster.rowPtr = target.Pixels();
    Raster.zRowPtr = depth.Pixels();
    Raster.packedColor = 7;
    SetSpan(0, 3, float(c.z));
    c.span(0, 3, &edge, &edge);
    for (int x = 0; x < 3; ++x) {
      const uint32_t stored = c.wide ? depth.At<uint32_t>(x, 0) : depth.At<uint16_t>(x, 0);
      const uint32_t expected = c.wide ? c.stored[x] : std::max<uint32_t>(c.stored[x], 0x7ffe + x);
      EXPECT_EQ(stored, expected) << x;
      EXPECT_EQ(target.At<uint16_t>(x, 0), c.colour[x]) << x;
    }
  }
}

TEST_F(RasterSpanTest, DepthStepsByTheFixedGradient) {
  TestImage depth(4, 1, PFID_Z32);
  Raster.zRowPtr = depth.Pixels();
  SetSpan(0, 4, 1000.0f, 0, uint32_t(-10));
  Zi32b32C(0, 4, &edge, &edge);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(depth.At<uint32_t>(x, 0), 1000u - 10u * x) << x;
}

// A 4 x 4 shadow map, a target of one row and its scene depth: the projection puts every pixel
// whose scene depth is 2^31 (w = 1) on map texel (1, 1), with 32767 / P as its light depth.
class ShadowSpanTest : public RasterSpanTest {
 protected:
  void SetUp() override {
    RasterSpanTest::SetUp();
    scene.Fill<uint32_t>(0x80000000u);
    map.At<uint16_t>(1, 1) = 1000;
    Raster.rowPtr = target.Pixels();
    Raster.zRowPtr = scene.Pixels();
    Raster.texPixels = map.Pixels();
    Raster.texPitch = 4;
    Raster.texWidth = 4;
    Raster.texHeight = 4;
    Raster.packedColor = 0xf00f;
    Raster.shadowBias = 2;
    // C = 1 everywhere; A = B = 0.001, cancelled by the offsets at w = 1.
    Raster.shadowRow[0] = 1.0f;
    Raster.shadowRow[2] = Raster.shadowRow[3] = 0.001f;
    Raster.shadowCoef[3][2] = Raster.shadowCoef[3][3] = -0.001f;
    Raster.shadowOffsetX = Raster.shadowOffsetY = 1.5f;
    Raster.shadowXLow = Raster.shadowYLow = -1.5f;
    Raster.shadowXHigh = Raster.shadowYHigh = 2.5f;
  }
  // The light depth 32767 / P this pixel gets.
  void LightDepth(float depth) { Raster.shadowCoef[3][0] = 32767.0f / depth - 1.0f; }
  uint16_t Run() {
    target.Fill<uint16_t>(0);
    SetSpan(0, 1, 0);
    ShadowFlatC(0, 1, &edge, &edge);
    return target.At<uint16_t>(0, 0);
  }
  TestImage target{1, 1, PFID_A4R4G4B4};
  TestImage scene{1, 1, PFID_Z32};
  TestImage map{4, 4, PFID_Z16};
};

TEST_F(ShadowSpanTest, ShadowedWhereTheOccluderIsNearerByMoreThanTheBias) {
  LightDepth(996.0f);
  EXPECT_EQ(Run(), 0xf00f);
  LightDepth(997.5f);  // trunc(1000 - 997.5) = 2 is not above the bias
  EXPECT_EQ(Run(), 0);
}

TEST_F(ShadowSpanTest, PixelsWithoutSceneDepthOrOccluderAreLeft) {
  LightDepth(900.0f);
  ASSERT_EQ(Run(), 0xf00f);
  scene.At<uint32_t>(0, 0) = 0;
  EXPECT_EQ(Run(), 0);
  scene.At<uint32_t>(0, 0) = 0x80000000u;
  map.At<uint16_t>(1, 1) = 0;
  EXPECT_EQ(Run(), 0);
}

TEST_F(ShadowSpanTest, APositionTruncatingToTheMapEdgeIsNotRead) {
  // A map one texel wide (the rest of the row is other memory): with P = 7 and Q just below 7 the
  // bounds test passes (Q < width x P), yet Q x (1 / P) rounds to 1.0, one column past the map.
  Raster.texWidth = 1;
  Raster.texHeight = 1;
  map.At<uint16_t>(0, 0) = 30000;
  map.At<uint16_t>(1, 0) = 30000;
  Raster.shadowOffsetX = 0.0f;
  Raster.shadowOffsetY = 0.5f;
  Raster.shadowXLow = 0.0f;
  Raster.shadowXHigh = 1.0f;
  Raster.shadowYLow = -0.5f;
  Raster.shadowYHigh = 0.5f;
  Raster.shadowRow[2] = Raster.shadowRow[3] = 0.0f;
  Raster.shadowCoef[3][0] = 6.0f;  // P = 7
  Raster.shadowCoef[3][3] = 0.0f;  // R = 0: row 0
  Raster.shadowCoef[3][2] = 6.0f;  // Q x (1 / P) = 0.857: column 0, read and shadowed
  ASSERT_EQ(Run(), 0xf00f);
  Raster.shadowCoef[3][2] = std::nextafter(7.0f, 0.0f);
  EXPECT_EQ(Run(), 0);
}

class RasterWireframeTest : public RasterFixture {};

TEST_F(RasterWireframeTest, AQuadDrawsItsOutlineAndTheDiagonalFromV0InWhite) {
  TestImage target(12, 12, PFID_X8R8G8B8);
  RasterState state;
  state.SetTarget(&target);
  state.SetColor(0xff0000ff);
  TestImage texture(8, 8, PFID_R5G6B5);
  state.SetTexture(&texture);
  state.SetClipRect(CRect(0, 0, 11, 11));
  state.Begin();
  state.SelectRoutine(0x8);  // textured, on a 32-bit target: record 0
  ASSERT_EQ(Raster.triangleRoutine, DrawWireframe);
  Raster.ClearVertices();
  Vertex(1.9f, 1.9f);
  Vertex(9.0f, 1.0f);
  Vertex(9.0f, 9.0f);
  Vertex(1.0f, 9.0f);
  Draw(state);
  std::set<std::pair<int, int>> lit;
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) {
      const uint32_t pixel = target.At<uint32_t>(x, y);
      if (pixel) {
        EXPECT_EQ(pixel, 0xffffffu) << x << "," << y;
        lit.insert({x, y});
      }
    }
  // Corners at the truncated positions, the V0-V2 diagonal, not the V1-V3 one.
  for (auto p : {std::pair{1, 1}, {9, 1}, {9, 9}, {1, 9}, {5, 5}, {5, 1}, {9, 5}, {1, 5}})
    EXPECT_TRUE(lit.count(p)) << p.first << "," << p.second;
  EXPECT_FALSE(lit.count({7, 3}));
  EXPECT_FALSE(lit.count({4, 4}) && lit.count({6, 6}) && lit.count({3, 7}));
  // The vertices are left as the caller stored them.
  EXPECT_EQ(Raster.vertices[0].x, 1.9f);
}

TEST_F(RasterWireframeTest, LinesAreClippedToTheClipRectangle) {
  TestImage target(12, 12, PFID_R5G6B5);
  RasterState state;
  state.SetTarget(&target);
  state.SetClipRect(CRect(2, 3, 8, 7));
  state.Begin();
  Raster.ClearVertices();
  Vertex(0, 0);
  Vertex(11, 0);
  Vertex(11, 11);
  Draw(state);
  bool any = false;
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x)
      if (target.At<uint16_t>(x, y)) {
        any = true;
        EXPECT_TRUE(x >= 2 && x <= 8 && y >= 3 && y <= 7) << x << "," << y;
      }
  EXPECT_TRUE(any);
}

TEST_F(RasterWireframeTest, RecordZeroWithoutATargetDrawsNothing) {
  RasterState state;
  state.SetClipRect(CRect(0, 0, 11, 11));
  state.Begin();
  Raster.ClearVertices();
  Vertex(0, 0);
  Vertex(11, 0);
  Vertex(11, 11);
  Draw(state);  // must not touch any image
  EXPECT_EQ(Raster.target, nullptr);
}

TEST_F(RasterWireframeTest, ProcessorDepthOnlyRowsDrawWhatThePortableRowDraws) {
  // Depth-only rows of the Pentium III and the K6-3D class (their own routines) draw what the
  // portable depth-only row draws, within their arithmetic's rounding.
  for (uint32_t cpuClass : {0x20u, 0x10u}) {
    SCOPED_TRACE(cpuClass);
    TestImage depth(16, 16, PFID_Z16), reference(16, 16, PFID_Z16);
    auto draw = [&](uint32_t features, TestImage& into) {
      RasterState state;
      state.SetCpuClass(features);
      state.SetTarget(nullptr);
      state.SetZBuffer(&into);
      state.SetClipRect(CRect(0, 0, 15, 15));
      state.Begin();
      state.SelectRoutine(0x806);
      Raster.ClearVertices();
      Vertex(1, 1, 0.75f);
      Vertex(14, 2, 0.5f);
      Vertex(6, 13, 0.25f);
      Draw(state);
      return RowOf(state);
    };
    EXPECT_EQ(draw(FeaturesOfClass(cpuClass), depth), cpuClass == 0x10u ? 102 : 210);
    EXPECT_EQ(draw(kFeaturesPortable, reference), 1);
    int written = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        // The processor rows step depth with their own arithmetic (53 bits toward zero, or
        // singles with a 14-bit reciprocal estimate): on sloped depth an entry may lie a unit
        // or two from the portable row's.
        const int slack = cpuClass == 0x20u ? 1 : 2;
        EXPECT_NEAR(depth.At<uint16_t>(x, y), reference.At<uint16_t>(x, y), slack);
        written += depth.At<uint16_t>(x, y) != 0;
      }
    EXPECT_GT(written, 40);
  }
}

}  // namespace
