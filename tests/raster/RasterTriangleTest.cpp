// Triangle set-up and edge walking: which pixels a polygon covers, the fan, vertex preparation,
// the clip rows and the interpolants at clipped starts.
#include <cfenv>
#include <cmath>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "RasterTestUtil.h"

using namespace rastertest;

namespace {

using Pixel = std::pair<int, int>;  // column, row

class RasterTriangleTest : public RasterFixture {
 protected:
  static constexpr int kWidth = 48, kHeight = 40;

  void SetUp() override {
    RasterFixture::SetUp();
    state = std::make_unique<RasterState>();
    state->SetTarget(&target);
    state->SetZBuffer(&zBuffer);
    state->SetColor(0xffffffff);
    Clip(CRect(0, 0, kWidth - 1, kHeight - 1));
    state->Begin();
  }
  void Clip(const CRect& rect) { state->SetClipRect(rect); }

  // Draws the polygon with a flat request and answers the pixels written.
  std::set<Pixel> DrawFlat(const std::vector<std::pair<float, float>>& points) {
    target.Fill<uint16_t>(0);
    state->SelectRoutine(0x1);
    Raster.ClearVertices();
    for (auto [x, y] : points) Vertex(x, y);
    Draw(*state);
    return Written();
  }
  std::set<Pixel> Written() {
    std::set<Pixel> pixels;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        if (target.At<uint16_t>(x, y)) pixels.insert({x, y});
    return pixels;
  }
  static std::set<Pixel> Rows(std::initializer_list<std::tuple<int, int, int>> rows) {
    std::set<Pixel> pixels;
    for (auto [row, first, last] : rows)
      for (int x = first; x <= last; ++x) pixels.insert({x, row});
    return pixels;
  }

  TestImage target{kWidth, kHeight, PFID_R5G6B5};
  TestImage zBuffer{kWidth, kHeight, PFID_Z32};
  std::unique_ptr<RasterState> state;
};

TEST_F(RasterTriangleTest, PixelCentresOnEdges) {
  // Left edge through the centre of column 3, right edge through that of column 7, top through
  // the centre of row 2, bottom through that of row 6.
  EXPECT_EQ(DrawFlat({{3.5f, 2.5f}, {7.5f, 2.5f}, {7.5f, 6.5f}, {3.5f, 6.5f}}),
            Rows({{3, 4, 7}, {4, 4, 7}, {5, 4, 7}, {6, 4, 7}}));
}

TEST_F(RasterTriangleTest, FlatTopAndFlatBottom) {
  EXPECT_EQ(DrawFlat({{1.5f, 1.5f}, {9.5f, 1.5f}, {5.5f, 5.5f}}),
            Rows({{2, 3, 8}, {3, 4, 7}, {4, 5, 6}}));
  // The same triangle listed from another vertex.
  EXPECT_EQ(DrawFlat({{5.5f, 5.5f}, {1.5f, 1.5f}, {9.5f, 1.5f}}),
            Rows({{2, 3, 8}, {3, 4, 7}, {4, 5, 6}}));
  EXPECT_EQ(DrawFlat({{5.5f, 1.5f}, {1.5f, 5.5f}, {9.5f, 5.5f}}),
            Rows({{2, 5, 6}, {3, 4, 7}, {4, 3, 8}, {5, 2, 9}}));
}

TEST_F(RasterTriangleTest, NoRowCentreInsideDrawsNothing) {
  EXPECT_TRUE(DrawFlat({{2.0f, 4.6f}, {20.0f, 5.0f}, {9.0f, 5.4f}}).empty());
  EXPECT_TRUE(DrawFlat({{2.0f, 3.0f}, {2.0f, 3.0f}, {2.0f, 3.0f}}).empty());
}

TEST_F(RasterTriangleTest, BottomRowOfTheClipRectangle) {
  Clip(CRect(0, 0, kWidth - 1, 9));
  // Lowest row of the triangle is the clip's bottom row: drawn.
  std::set<Pixel> pixels = DrawFlat({{16.0f, 2.0f}, {2.0f, 9.5f}, {30.0f, 9.5f}});
  EXPECT_EQ(pixels.rbegin()->second, 9);
  EXPECT_TRUE(pixels.count({16, 9}));
  // Begins on the clip's bottom row: one row.
  pixels = DrawFlat({{2.0f, 8.6f}, {30.0f, 8.6f}, {16.0f, 30.0f}});
  ASSERT_FALSE(pixels.empty());
  for (const Pixel& p : pixels) EXPECT_EQ(p.second, 9);
  // Lowest vertices shifted into the bottom row: ends one row above it.
  pixels = DrawFlat({{16.0f, 2.0f}, {2.0f, 8.7f}, {30.0f, 8.7f}});
  ASSERT_FALSE(pixels.empty());
  EXPECT_EQ(pixels.rbegin()->second, 8);
}

// Records each triangle the step routine is asked to walk: its first and end row.
std::vector<std::pair<int, int>> s_steps;
void RecordStep(RasterEdge* left, RasterEdge* right, int32_t) {
  const RasterEdge* lower = Raster.lowerLeftEdge;
  s_steps.push_back({left->start, lower ? lower->end : std::min(left->end, right->end)});
}

TEST_F(RasterTriangleTest, APolygonIsAFanAroundItsFirstVertexEachVertexPreparedOnce) {
  state->SelectRoutine(0x1);
  Raster.stepRoutine = RecordStep;
  s_steps.clear();
  const std::vector<std::pair<float, float>> points = {
      {10, 2}, {20, 6}, {18, 16}, {8, 20}, {2, 12}};
  Raster.ClearVertices();
  for (auto [x, y] : points) Vertex(x, y, 0.25f);
  DrawTriangleC();
  // (V0, V1, V2) rows 2..16, (V0, V2, V3) rows 2..20, (V0, V3, V4) rows 2..20, shifted by 0.5.
  const std::vector<std::pair<int, int>> expected = {{2, 16}, {2, 20}, {2, 20}};
  EXPECT_EQ(s_steps, expected);
  for (size_t i = 0; i < points.size(); ++i) {
    EXPECT_EQ(Raster.vertices[i].x, points[i].first + 0.5f) << i;
    EXPECT_EQ(Raster.vertices[i].y, points[i].second + 0.5f) << i;
    EXPECT_EQ(Raster.vertices[i].rhw, 0.25f * 2147483648.0f) << i;
  }
}

TEST_F(RasterTriangleTest, VertexPreparation) {
  TestImage texture(64, 32, PFID_R5G6B5);
  state->SetTexture(&texture);
  struct {
    uint32_t flags;
    float rhw, u;  // expected after preparation, from rhw 0.5 and u 0.25
    float c2;      // from 1.7
  } cases[] = {
      // Affine: rhw to depth units, u scaled only.
      {0x10e, 0.5f * 2147483648.0f, 0.25f * Raster.uScale, 1.7f},
      // Perspective: u x rhw, rhw unchanged; intensity capped at 1.0, then x 32767.
      {0x30010e, 0.5f, 0.25f * Raster.uScale * 0.5f, 32767.0f},
  };
  Raster.stepRoutine = nullptr;
  for (auto c : cases) {
    SCOPED_TRACE(c.flags);
    Raster.curFlags = c.flags;
    Raster.stepRoutine = RecordStep;
    Raster.ClearVertices();
    Vertex(1, 1, 0.5f, 0.25f, 0.0f, 1.7f);
    Vertex(9, 1, 0.5f, 0.25f, 0.0f, 1.7f);
    Vertex(5, 9, 0.5f, 0.25f, 0.0f, 1.7f);
    DrawTriangleC();
    EXPECT_EQ(Raster.vertices[0].rhw, c.rhw);
    EXPECT_EQ(Raster.vertices[0].u, c.u);
    EXPECT_EQ(Raster.vertices[2].c2, c.c2);
  }
}

void IgnoreSpan(int32_t, int32_t, RasterEdge*, RasterEdge*) {}

TEST_F(RasterTriangleTest, DepthXGradientIsInDepthUnitsForAffineAndPerspective) {
  // rhw rises by 0.4 over 32 columns: 0.0125 per pixel, 0.0125 x 2^31 depth units. Perspective
  // rows keep rhw as it is and scale the fixed gradient; affine rows scaled the vertices already.
  const double perPixel = 0.4 / 32.0, depthUnits = perPixel * 2147483648.0;
  struct {
    uint32_t flags;
    double dzdx;  // in the units of the prepared rhw
  } cases[] = {
      {RASTER_RHW | RASTER_ZBUFFER, depthUnits},
      {RASTER_PERSPECTIVE | RASTER_RHW | RASTER_ZBUFFER, perPixel},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.flags);
    Raster.curFlags = c.flags;
    Raster.stepRoutine = WalkEdges;
    Raster.spanRoutine = IgnoreSpan;
    Raster.dzdxFixed = 0;
    Raster.ClearVertices();
    Vertex(2, 2, 0.2f);
    Vertex(34, 2, 0.6f);
    Vertex(2, 30, 0.2f);
    DrawTriangleC();
    EXPECT_NEAR(Raster.dzdx, c.dzdx, c.dzdx * 1e-5);
    EXPECT_EQ(Raster.dzdx32, 32.0f * Raster.dzdx);
    EXPECT_NEAR(double(int32_t(Raster.dzdxFixed)), depthUnits, 512.0);
  }
}

TEST_F(RasterTriangleTest, ClippedStartsAreSteppedFromTheTrueVertex) {
  // A triangle that starts well above the clip top: the rows inside the clip get the pixels of
  // the unclipped triangle, and depth values on its plane (in single precision), not values
  // started at the clip top.
  const RasterVertex corners[3] = {{3.3f, -7.7f, 0.9f}, {41.2f, 12.1f, 0.1f}, {9.7f, 33.4f, 0.5f}};
  auto draw = [&](int clipTop) {
    Clip(CRect(0, clipTop, kWidth - 1, kHeight - 1));
    target.Fill<uint16_t>(0);
    zBuffer.Fill<uint32_t>(0);
    state->SelectRoutine(0x7);  // flat with 32-bit depth
    Raster.ClearVertices();
    for (const RasterVertex& v : corners) Raster.AddVertex(v);
    Draw(*state);
    std::set<Pixel> pixels;
    for (const Pixel& p : Written())
      if (p.second >= 10) pixels.insert(p);
    return pixels;
  };
  const std::set<Pixel> unclipped = draw(0);
  const std::set<Pixel> clipped = draw(10);
  EXPECT_EQ(clipped, unclipped);
  ASSERT_FALSE(clipped.empty());
  // rhw x 2^31 on the plane through the three (pixel-centre shifted) corners.
  const double x0 = 3.8, y0 = -7.2, z0 = 0.9, x1 = 41.7, y1 = 12.6, z1 = 0.1, x2 = 10.2, y2 = 33.9,
               z2 = 0.5;
  const double det = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
  const double dzdx = ((z1 - z0) * (y2 - y0) - (z2 - z0) * (y1 - y0)) / det;
  const double dzdy = ((x1 - x0) * (z2 - z0) - (x2 - x0) * (z1 - z0)) / det;
  for (const Pixel& p : clipped) {
    const double z = z0 + (p.first + 1 - x0) * dzdx + (p.second + 1 - y0) * dzdy;
    EXPECT_NEAR(double(zBuffer.At<uint32_t>(p.first, p.second)), z * 2147483648.0, 4096.0)
        << p.first << "," << p.second;
  }
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < kWidth; ++x) EXPECT_EQ(target.At<uint16_t>(x, y), 0) << x << "," << y;
}

// Counts writes per pixel of the target.
void CountSpan(int32_t, int32_t, RasterEdge*, RasterEdge*) {
  uint16_t* row = reinterpret_cast<uint16_t*>(Raster.rowPtr);
  for (int32_t x = Raster.spanStart; x < Raster.spanEnd; ++x) ++row[x];
}

TEST_F(RasterTriangleTest, SeededTrianglesStayInsideTheClipAndShareEdgesExactly) {
  std::mt19937 random(367);
  std::uniform_real_distribution<float> wild(-30.0f, 80.0f), inside(0.0f, 40.0f);
  const int roundingBefore = std::fegetround();
  const CRect clip(5, 4, 40, 33);
  for (int trial = 0; trial < 200; ++trial) {
    SCOPED_TRACE(trial);
    // Any triangle: nothing outside the clip rectangle.
    Clip(clip);
    target.Fill<uint16_t>(0);
    state->SelectRoutine(0x1);
    Raster.spanRoutine = CountSpan;
    Raster.ClearVertices();
    for (int i = 0; i < 3; ++i) Vertex(wild(random), wild(random));
    Raster.triangleRoutine();
    for (const Pixel& p : Written()) {
      EXPECT_GE(p.first, clip.left);
      EXPECT_LE(p.first, clip.right);
      EXPECT_GE(p.second, clip.top);
      EXPECT_LE(p.second, clip.bottom);
    }

    // A quadrilateral split along either diagonal: each pixel of the union written once, and the
    // same union both ways.
    Clip(CRect(0, 0, kWidth - 1, kHeight - 1));
    // Corners on a circle, one per quarter turn, in order: a convex quadrilateral.
    const float cx = 20, cy = 20, radius = 4.0f + inside(random) * 0.4f;
    std::pair<float, float> q[4];
    for (int i = 0; i < 4; ++i) {
      const double angle = (i + 0.05 + 0.9 * inside(random) / 40.0) * 1.5707963267948966;
      q[i] = {cx + radius * float(std::cos(angle)), cy + radius * float(std::sin(angle))};
    }
    auto drawSplit = [&](int a, int b, int c, int d) {
      target.Fill<uint16_t>(0);
      for (auto [i, j, k] : {std::tuple{a, b, c}, std::tuple{a, c, d}}) {
        Raster.ClearVertices();
        for (int n : {i, j, k}) Vertex(q[n].first, q[n].second);
        Raster.triangleRoutine();
      }
      std::set<Pixel> pixels;
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          EXPECT_LE(target.At<uint16_t>(x, y), 1) << x << "," << y;
          if (target.At<uint16_t>(x, y)) pixels.insert({x, y});
        }
      return pixels;
    };
    const std::set<Pixel> first = drawSplit(0, 1, 2, 3);
    const std::set<Pixel> second = drawSplit(1, 2, 3, 0);
    EXPECT_EQ(first, second);
  }
  EXPECT_EQ(std::fegetround(), roundingBefore);
}

}  // namespace
