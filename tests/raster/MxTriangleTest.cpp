// The MMX-class triangle set-up and edge stepping, observed through a recording span: which rows
// and columns are handed over, with which edge values, and what the set-up leaves in the vertices,
// the gradients and the fixed-point steps.
#include <algorithm>
#include <array>
#include <bit>
#include <cfenv>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "RasterTestUtil.h"
#include "platform/ProcessorMath.h"
#include "raster/mmx_p2/MxRoutines.h"

namespace {

using namespace rastertest;

struct Call {
  int32_t row, first, end;
  float leftX, leftU;
  bool operator==(const Call&) const = default;
};
std::vector<Call> g_calls;
int g_steps = 0;
float g_leftDu = 0;
uint16_t g_rows[64 * 64];

void RecordSpan(int32_t first, int32_t end, RasterEdge* left, RasterEdge*) {
  const int32_t row = int32_t((MxScratch.lineAddress - reinterpret_cast<uint8_t*>(g_rows)) / 128);
  EXPECT_EQ(MxScratch.spanStart, first);
  EXPECT_EQ(MxScratch.spanEnd, end);
  g_calls.push_back({row, first, end, left->x, left->u});
}

void (*g_step)(RasterEdge*, RasterEdge*, int32_t) = nullptr;
void CountingStep(RasterEdge* left, RasterEdge* right, int32_t endRow) {
  ++g_steps;
  g_leftDu = left->du;
  g_step(left, right, endRow);
}

class MxTriangleTest : public RasterFixture {
 protected:
  void SetUp() override {
    RasterFixture::SetUp();
    g_calls.clear();
    g_steps = 0;
    Raster.targetBase = reinterpret_cast<uint8_t*>(g_rows);
    Raster.targetPitch = 128;
    Raster.clipTop = 0;
    Raster.clipBottomEnd = 64;
    Raster.clipLeft = 0;
    Raster.clipRightEnd = 64;
    Raster.uScale = 1.0f;
    Raster.vScale = 1.0f;
    Raster.spanRoutine = RecordSpan;
    Raster.stepRoutine = CountingStep;
    g_step = StepLinearMX;
    Raster.ClearVertices();
  }
  void Clip(int32_t top, int32_t bottomEnd) {
    Raster.clipTop = top;
    Raster.clipBottomEnd = bottomEnd;
  }
  // Rows covered, each with its columns, in call order.
  std::vector<std::array<int32_t, 3>> Rows() const {
    std::vector<std::array<int32_t, 3>> rows;
    for (const Call& c : g_calls) rows.push_back({c.row, c.first, c.end});
    return rows;
  }
};

TEST_F(MxTriangleTest, RowCasesFollowTruncatedRowsAndClip) {
  using RowList = std::vector<std::array<int32_t, 3>>;
  struct Case {
    const char* what;
    float x[3], y[3];
    int32_t clipTop, clipBottom;
    RowList rows;
  } cases[] = {
      {"three rows equal after truncation draw nothing", {0, 10, 5}, {2.0f, 2.4f, 2.3f}, 0, 64, {}},
      // Top on a row centre (biased y 2.0... y + 0.5 = 2.5? use y = 1.5: biased 2.0, row 2).
      {"a top vertex on a row centre skips that row; a bottom one draws it",
       {0, 8, 0},
       {1.5f, 3.5f, 3.5f},
       0,
       64,
       {{2, 0, 4}, {3, 0, 8}}},
      // Edges are evaluated at each row centre (biased row + 1) and truncated.
      {"flat top",
       {0, 8, 4},
       {0.0f, 0.0f, 4.0f},
       0,
       64,
       {{0, 1, 8}, {1, 2, 7}, {2, 3, 6}, {3, 4, 5}}},
      {"flat bottom",
       {4, 0, 8},
       {0.0f, 4.0f, 4.0f},
       0,
       64,
       {{0, 4, 5}, {1, 3, 6}, {2, 2, 7}, {3, 1, 8}}},
      {"general, middle on the left",
       {8, 0, 8},
       {0.0f, 2.0f, 4.0f},
       0,
       64,
       {{0, 6, 8}, {1, 2, 8}, {2, 2, 8}, {3, 6, 8}}},
      {"general, middle on the right",
       {0, 8, 0},
       {0.0f, 2.0f, 4.0f},
       0,
       64,
       {{0, 0, 2}, {1, 0, 6}, {2, 0, 6}, {3, 0, 2}}},
      {"middle row at clipBottom: upper section only",
       {0, 8, 0},
       {0.0f, 2.0f, 4.0f},
       0,
       2,
       {{0, 0, 2}, {1, 0, 6}}},
      {"middle row at clipTop: lower section from clipTop",
       {0, 8, 0},
       {0.0f, 2.0f, 4.0f},
       2,
       64,
       {{2, 0, 6}, {3, 0, 2}}},
      {"middle row above clipTop: lower section prestepped",
       {0, 8, 0},
       {0.0f, 2.0f, 4.0f},
       3,
       64,
       {{3, 0, 2}}},
      {"wholly below the clip", {0, 8, 0}, {0.0f, 2.0f, 4.0f}, 10, 64, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    Clip(c.clipTop, c.clipBottom);
    for (int i = 0; i < 3; ++i) Vertex(c.x[i], c.y[i]);
    TriangleLinearMX();
    EXPECT_EQ(Rows(), c.rows);
    EXPECT_EQ(g_steps, c.rows.empty() ? 0 : 1);
  }
}

TEST_F(MxTriangleTest, EveryOrderingOfTheGeneralAndFlatCasesCoversTheSameRows) {
  // The 12 drawing cases: each triangle in all six buffer orders gives the same rows and columns.
  const float triangles[][3][2] = {
      {{1, 0}, {9, 3}, {4, 7}},  // general
      {{1, 0}, {9, 0}, {4, 7}},  // flat top
      {{4, 0}, {9, 6}, {1, 6}},  // flat bottom
  };
  const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (const auto& tri : triangles) {
    std::vector<std::array<int32_t, 3>> expected;
    for (int o = 0; o < 6; ++o) {
      SCOPED_TRACE(o);
      SetUp();
      for (int i : orders[o]) Vertex(tri[i][0], tri[i][1]);
      TriangleLinearMX();
      auto rows = Rows();
      std::sort(rows.begin(), rows.end());
      if (o == 0) expected = rows;
      EXPECT_EQ(rows, expected);
      EXPECT_FALSE(rows.empty());
    }
  }
}

TEST_F(MxTriangleTest, FlatBottomWithEqualXFollowsTheFixedTestOrder) {
  // Bottom vertices on one row at the same x, different y: the tested vertex (C, or A when A
  // and B are at the bottom) is not right of the other, so its edge is the left one. The tested
  // vertex has u 20, the other 10, the top 0: the left edge's u step tells them apart.
  struct Case {
    float y[3];
    float u[3];
  } cases[] = {
      {{0, 4, 4.25f}, {0, 10, 20}},  // B and C at the bottom: C tested
      {{4, 0, 4.25f}, {10, 0, 20}},  // A and C: C tested
      {{4.25f, 4, 0}, {20, 10, 0}},  // A and B: A tested
  };
  for (const Case& c : cases) {
    SetUp();
    for (int i = 0; i < 3; ++i) Vertex(c.y[i] == 0 ? 2.0f : 6.0f, c.y[i] - 0.5f, 0.5f, c.u[i]);
    TriangleLinearMX();
    EXPECT_EQ(g_steps, 1);
    EXPECT_EQ(g_leftDu, MxScratch.edges[0].du);
    EXPECT_NEAR(g_leftDu, 20.0f / 4.25f, 1e-4f);
    EXPECT_NEAR(MxScratch.edges[1].du, 10.0f / 4.0f, 1e-4f);
  }
}

TEST_F(MxTriangleTest, RightOfOrdersSignedZeroAndBreaksTiesBySign) {
  struct Case {
    float a, b;
    bool right;
  } cases[] = {{1.0f, 0.5f, true},   {0.5f, 1.0f, false},  {0.0f, -0.0f, true},
               {-0.0f, 0.0f, false}, {1.0f, 1.0f, false},  {-1.0f, -1.0f, true},
               {-0.0f, -0.0f, true}, {-2.0f, -1.0f, false}};
  for (const Case& c : cases) EXPECT_EQ(MxRightOf(c.a, c.b), c.right) << c.a << " " << c.b;
}

TEST_F(MxTriangleTest, AFanRewritesEveryRecordAndSharesTheFirst) {
  // Five records: three triangles around record 1; the middle one lies on one row and is
  // skipped, yet its records are rewritten too.
  const float xs[] = {0, 8, 8, 0, 4}, ys[] = {0, 0, 0.2f, 0.3f, 8};
  for (int i = 0; i < 5; ++i) Vertex(xs[i], ys[i], 0.0f, 0.5f, 0.25f);
  g_step = StepZi32LinearMX;
  Raster.zBase = reinterpret_cast<uint8_t*>(g_rows);
  Raster.zPitch = 128;
  TriangleZi32LinearMX();
  EXPECT_EQ(g_steps, 1);  // {1,2,3} and {1,3,4} are on row 0 only; {1,4,5} draws
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Raster.vertices[i].x, xs[i] + 0.5f);
    EXPECT_EQ(Raster.vertices[i].u, 0.5f);
    // z = 0 becomes 2^-96 through the exponent add, not 0.
    EXPECT_EQ(Raster.vertices[i].rhw, std::ldexp(1.0f, -96));
  }
  // Three records draw one triangle.
  SetUp();
  Vertex(0, 0);
  Vertex(8, 0);
  Vertex(4, 8);
  TriangleLinearMX();
  EXPECT_EQ(g_steps, 1);
}

TEST_F(MxTriangleTest, RoundingModeAndControlWordAreThoseOfTheCaller) {
  const int mode = std::fegetround();
  const uint32_t mxcsr = platform::GetMxcsr();
  Vertex(0.1f, 0.3f, 0.7f, 0.3f, 0.9f, 0.3f);
  Vertex(40.7f, 3.3f, 0.2f, 0.6f, 0.2f, 2.0f);
  Vertex(13.3f, 50.1f, 0.9f, 0.1f, 0.4f, 0.6f);
  g_step = StepFastPerspectiveGouraudMX;
  TriangleFastPerspectiveGouraudMX();
  EXPECT_FALSE(g_calls.empty());
  EXPECT_EQ(std::fegetround(), mode);
  EXPECT_EQ(platform::GetMxcsr(), mxcsr);
}

TEST_F(MxTriangleTest, IntensityIsLimitedToOneAndScaled) {
  const struct {
    float in, out;
  } cases[] = {{2.0f, 32767.0f}, {1.0f, 32767.0f}, {0.25f, 8191.75f}, {-0.25f, -8191.75f}};
  for (auto [in, out] : cases) {
    SetUp();
    Vertex(0, 0, 0.5f, 0, 0, in);
    Vertex(8, 0, 0.5f, 0, 0, in);
    Vertex(4, 8, 0.5f, 0, 0, in);
    g_step = StepLinearGouraudMX;
    TriangleLinearGouraudMX();
    EXPECT_EQ(Raster.vertices[0].c2, out) << in;
  }
}

TEST_F(MxTriangleTest, FixedStepsAreTruncatedFromTheUnroundedGradients) {
  // Edges built by hand: left steps 0 per row, right x step 1 per row, so k = 1 and each
  // gradient is the right edge's step.
  struct Case {
    float du, dIntensity;
    uint32_t uStepFixed, uStepPair, intensityFixed;
    uint16_t quadLane;
  } cases[] = {
      {1.75f, 0.0f, 64, 128, 0, 0},
      {-1.75f, -5.0f, uint32_t(-64), uint32_t(-128), 0xFFFB, 0xFFF6},
      {3.0f, 5.9f, 192, 384, 5, 10},
  };
  for (const Case& c : cases) {
    RasterEdge left{}, right{};
    left.start = 0;
    right.slope = 1.0f;
    right.du = c.du;
    right.dIntensity = c.dIntensity;
    right.x = 0.5f;
    left.x = 0.5f;  // empty row
    MxScratch.nextLeftEdge = nullptr;
    StepLinearGouraudMX(&left, &right, 1);
    EXPECT_EQ(Raster.dudx, c.du);
    EXPECT_EQ(MxScratch.uStepFixed, c.uStepFixed);
    EXPECT_EQ(MxScratch.uStepPair[0], c.uStepPair);
    EXPECT_EQ(MxScratch.uStepPair[1], c.uStepPair);
    EXPECT_EQ(MxScratch.intensityStepFixed, c.intensityFixed);
    for (uint16_t lane : MxScratch.intensityStepQuad) EXPECT_EQ(lane, c.quadLane);
  }
}

TEST_F(MxTriangleTest, ColumnsAreClampedOnTheTruncatedValues) {
  Raster.clipLeft = 2;
  Raster.clipRightEnd = 6;
  // Rows: 0: x 0..8; 1: x 7..9 (right of the clip); 2: x 3.0..3.9 (same column).
  RasterEdge left{}, right{};
  left.start = 0;
  left.x = 0.5f;
  left.slope = 7.0f;
  right.x = 8.5f;
  right.slope = 1.0f;
  MxScratch.lineAddress = reinterpret_cast<uint8_t*>(g_rows);
  MxScratch.nextLeftEdge = nullptr;
  StepLinearMX(&left, &right, 2);
  EXPECT_EQ(Rows(), (std::vector<std::array<int32_t, 3>>{{0, 2, 6}}));
  EXPECT_EQ(right.x, 10.5f);  // stepped past the section's last row
}

TEST_F(MxTriangleTest, TheContinuingEdgeIsSteppedOnceAcrossTheSplit) {
  // Middle vertex on the right: the long left edge goes on into the second section.
  Vertex(0, 0);
  Vertex(8, 2);
  Vertex(0, 4);
  TriangleLinearMX();
  ASSERT_EQ(g_calls.size(), 4u);
  // The left edge is x = 0.5 on every row (vertical): stepped once per row, also across the
  // split, so row 2 starts at the same left x as rows 0 and 1.
  for (const Call& c : g_calls) EXPECT_EQ(c.leftX, 0.5f) << c.row;
  EXPECT_EQ(g_calls[2].row, 2);
  EXPECT_EQ(g_calls[2].end, 6);
}

}  // namespace

namespace {

// The Pentium II/III twins: their choices on ties and their column clamps.
class IiTriangleTest : public MxTriangleTest {};

TEST_F(IiTriangleTest, TiesGoAsTheirTableSays) {
  // u rises along each edge at a different rate, so the left edge's u step names it.
  struct Case {
    const char* what;
    float x[3], y[3], u[3];
    int32_t clipTop;
    float leftDu;
  } cases[] = {
      // A, B, C on one line: long and upper (or lower) edges of equal slope.
      {"equal slopes: long edge right", {2, 3, 4}, {0, 4, 8}, {0, 10, 40}, 0, 10.0f / 4},
      {"one section, equal slopes: long edge left",
       {2, 3, 4},
       {0, 4, 8},
       {0, 10, 40},
       5,
       40.0f / 8},
      {"flat top, equal x: earlier vertex's edge left",
       {2, 2, 2},
       {0, 0.25f, 4},
       {0, 10, 40},
       0,
       40.0f / 4},
      {"flat bottom B, C: edge to C left", {2, 6, 6}, {0, 4, 4.25f}, {0, 10, 20}, 0, 20.0f / 4.25f},
      {"flat bottom B, C negative: edge to C left",
       {-2, -6, -6},
       {0, 4, 4.25f},
       {0, 10, 20},
       0,
       20.0f / 4.25f},
      {"flat bottom A, C: edge to C left",
       {-6, -2, -6},
       {4, 0, 4.25f},
       {10, 0, 20},
       0,
       20.0f / 4.25f},
      {"flat bottom A, B: edge to A left",
       {-6, -6, -2},
       {4.25f, 4, 0},
       {20, 10, 0},
       0,
       20.0f / 4.25f},
  };
  for (const Case& c : cases) {
    SetUp();
    g_step = StepLinearII;
    Clip(c.clipTop, 64);
    for (int i = 0; i < 3; ++i) Vertex(c.x[i] - 0.5f, c.y[i] - 0.5f, 0.5f, c.u[i]);
    TriangleLinearII();
    EXPECT_EQ(g_steps, 1) << c.what;
    EXPECT_NEAR(g_leftDu, c.leftDu, 1e-4f) << c.what;
  }
}

TEST_F(IiTriangleTest, FirstColumnIsClampedBeforeItsTruncation) {
  Raster.clipLeft = 0;
  Raster.clipLeftF = 0;
  Raster.clipRightEnd = 640;
  const struct {
    float leftX, rightX;
    int32_t first, end;
  } cases[] = {{12.9f, 700.6f, 12, 640}, {-3.2f, 20.5f, 0, 20}};
  for (const auto& c : cases) {
    g_calls.clear();
    RasterEdge left{}, right{};
    left.x = c.leftX;
    right.x = c.rightX;
    MxScratch.lineAddress = reinterpret_cast<uint8_t*>(g_rows);
    MxScratch.nextLeftEdge = nullptr;
    StepLinearII(&left, &right, 1);
    EXPECT_EQ(Rows(), (std::vector<std::array<int32_t, 3>>{{0, c.first, c.end}})) << c.leftX;
  }
  // A row whose first column is not below its end calls no span.
  g_calls.clear();
  RasterEdge left{}, right{};
  left.x = 30.2f;
  right.x = 30.9f;
  MxScratch.lineAddress = reinterpret_cast<uint8_t*>(g_rows);
  StepLinearII(&left, &right, 1);
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(IiTriangleTest, TwinRowsDrawTheSamePixelsOnRandomTriangles) {
  std::mt19937 random(57);
  const auto coordinate = [&random] { return float(random() % 48000) / 1000.0f - 4.0f; };
  const auto unit = [&random] { return float(random() % 900 + 50) / 1000.0f; };
  const uint32_t requests[] = {0x10e, 0x4020010e, 0x10810e & ~0x8000u, 0x2000008, 0x1050010e};
  for (int trial = 0; trial < 40; ++trial) {
    float v[3][6];
    for (auto& p : v)
      p[0] = coordinate(), p[1] = coordinate(), p[2] = unit(), p[3] = unit(), p[4] = unit(),
      p[5] = unit();
    for (uint32_t flags : requests) {
      std::vector<uint16_t> pixels[2];
      std::vector<uint32_t> depths[2];
      for (int family = 0; family < 2; ++family) {
        ResetRasterContext();
        SetRasterFeatureSource(family ? [] { return kFeaturesPentium2; }
                                      : [] { return kFeaturesMmx; });
        RasterState state;
        TestImage target(40, 40, PFID_R5G6B5), zBuffer(40, 40, PFID_Z32),
            texture(16, 16, PFID_R5G6B5);
        for (int y = 0; y < 16; ++y)
          for (int x = 0; x < 16; ++x) texture.At<uint16_t>(x, y) = uint16_t(y * 4099 + x * 131);
        for (int y = 0; y < 40; ++y)
          for (int x = 0; x < 40; ++x) target.At<uint16_t>(x, y) = uint16_t(x * 977 + y * 31);
        state.SetTarget(&target);
        state.SetZBuffer(&zBuffer);
        state.SetTexture(&texture);
        state.SetBlendFactors(0.5f, 0.75f, 0.25f, 0);
        state.SetClipRect(CRect(0, 0, 39, 39));
        state.Begin();
        state.SelectRoutine(flags);
        ASSERT_EQ(RasterRoutineTable[RowOf(state)].classWord, family ? 0x628u : 0x604u) << flags;
        Raster.ClearVertices();
        for (const auto& p : v) Vertex(p[0], p[1], p[2], p[3], p[4], p[5]);
        Raster.triangleRoutine();
        for (int y = 0; y < 40; ++y)
          for (int x = 0; x < 40; ++x) {
            pixels[family].push_back(target.At<uint16_t>(x, y));
            depths[family].push_back(zBuffer.At<uint32_t>(x, y));
          }
      }
      ASSERT_EQ(pixels[0], pixels[1]) << "trial " << trial << " flags " << flags;
      ASSERT_EQ(depths[0], depths[1]) << "trial " << trial << " flags " << flags;
    }
  }
}

// Vertices far outside the screen, for every processor class: nothing is written outside the
// clip rectangle. Near x = 2^31 the floats are 128 and 256 apart, so a long edge of slope 96
// stays stuck below 2^31 while the short edge after the split, computed afresh, starts at or
// beyond it: the left edge lies right of the right one, and its first column must not become
// the out-of-range value.
class HostileTriangleTest : public RasterFixture {};

uint32_t g_features = 0;

TEST_F(HostileTriangleTest, FarVerticesStayInsideTheClipForEveryClass) {
  constexpr float k2p31 = 2147483648.0f;
  const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
  const struct {
    const char* what;
    float v[3][2];
  } triangles[] = {
      {"left edge beyond 2^31 after the split",
       {{k2p31 - 2560, 0}, {k2p31 + 256, 30}, {k2p31 + 1440, 40}}},
      {"the same, mirrored into negative columns",
       {{-k2p31 + 2560, 0}, {-k2p31 - 256, 30}, {-k2p31 - 1440, 40}}},
      {"far on both sides", {{-1e10f, 2}, {1e10f, 20}, {3e9f, 50}}},
      {"flat top far right", {{3e9f, 5}, {5e9f, 5}, {10, 50}}},
      {"huge and infinite", {{1e30f, 1}, {-inf, 30}, {inf, 60}}},
      {"not a number", {{nan, 1}, {20, 30}, {40, 60}}},
      {"steep sliver", {{10, -1e9f}, {11, 1e9f}, {4e9f, 30}}},
  };
  const uint32_t requests[] = {0x10e, 0x4020010e, 0x10810e & ~0x8000u, 0x2000008, 0x1050010e};
  constexpr int32_t kSide = 64, kClipFirst = 8, kClipLast = 55;
  constexpr uint16_t kUntouched = 0x1234;
  for (uint32_t cpuClass : {0x00u, 0x02u, 0x04u, 0x08u, 0x10u, 0x20u}) {
    g_features = FeaturesOfClass(cpuClass);
    for (uint32_t flags : requests)
      for (const auto& t : triangles) {
        SCOPED_TRACE(::testing::Message()
                     << t.what << ", class " << cpuClass << ", flags 0x" << std::hex << flags);
        ResetRasterContext();
        SetRasterFeatureSource([] { return g_features; });
        RasterState state;
        TestImage target(kSide, kSide, PFID_R5G6B5), zBuffer(kSide, kSide, PFID_Z32),
            texture(16, 16, PFID_R5G6B5);
        target.Fill<uint16_t>(kUntouched);
        state.SetTarget(&target);
        state.SetZBuffer(&zBuffer);
        state.SetTexture(&texture);
        state.SetBlendFactors(0.5f, 0.75f, 0.25f, 0);
        state.SetClipRect(CRect(kClipFirst, kClipFirst, kClipLast, kClipLast));
        state.Begin();
        state.SelectRoutine(flags);
        Raster.ClearVertices();
        for (const auto& p : t.v) Vertex(p[0], p[1], 0.5f, 0.25f, 0.75f, 0.5f);
        Raster.triangleRoutine();
        for (int32_t y = 0; y < kSide; ++y)
          for (int32_t x = 0; x < kSide; ++x)
            if (x < kClipFirst || x > kClipLast || y < kClipFirst || y > kClipLast)
              ASSERT_EQ(target.At<uint16_t>(x, y), kUntouched) << x << ", " << y;
      }
  }
}

}  // namespace
