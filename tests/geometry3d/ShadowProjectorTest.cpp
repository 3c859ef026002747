// Projected entity shadows: the angle helpers, the outline hull, the projection coefficients and
// a shadow drawn end to end through the rasterizer.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "geometry3d/Camera.h"
#include "geometry3d/FrameScale.h"
#include "geometry3d/ShadowProjector.h"
#include "raster/RasterContext.h"

namespace {

TEST(ShadowProjectorTest, PointAngle) {
  EXPECT_FLOAT_EQ(PointAngle(0, 5), 3.14159265f / 2);
  EXPECT_FLOAT_EQ(PointAngle(0, -5), 3 * 3.14159265f / 2);
  EXPECT_FLOAT_EQ(PointAngle(-3, 0), 3.14159265f);
  EXPECT_EQ(PointAngle(0, 0), -1.0f);
  EXPECT_FLOAT_EQ(PointAngle(4, 4), 3.14159265f / 4);
  EXPECT_FLOAT_EQ(PointAngle(4, -4), 7 * 3.14159265f / 4);
}

TEST(ShadowProjectorTest, TurnClass) {
  const CPoint a{0, 0}, b{10, 0};
  const struct {
    CPoint p;
    int expected;
  } cases[] = {
      {{5, 3}, 0},   // left of a-b (cross > 0)
      {{5, -3}, 1},  // right
      {{-4, 0}, 2},  // collinear, behind a
      {{14, 0}, 3},  // beyond b
      {{5, 0}, 4},   // between
      {{10, 0}, 6},  // on b
  };
  for (auto c : cases) EXPECT_EQ(TurnClass(c.p, a, b), c.expected) << c.p.x << "," << c.p.y;
  EXPECT_EQ(TurnClass({0, 0}, a, b), 1);  // a zero-length vector
  EXPECT_EQ(TurnClass({3, 3}, a, a), 1);
  // Class 5 (p on a) needs both lengths non-zero, which p = a never has: the zero-length rule
  // comes first.
}

TEST(ShadowProjectorTest, OutlineHullDropsDuplicatesAndCollinearPoints) {
  const std::vector<CPoint> points = {{10, 10}, {0, 0}, {10, 0}, {5, 0},  {0, 10},
                                      {10, 10}, {5, 5}, {0, 5},  {10, 5}, {0, 0}};
  const std::vector<CPoint> hull = GrahamHull(points);
  std::set<std::pair<int, int>> corners;
  for (const CPoint& p : hull) corners.insert({p.x, p.y});
  EXPECT_EQ(hull.size(), 4u);
  EXPECT_EQ(corners, (std::set<std::pair<int, int>>{{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
  EXPECT_EQ(hull[0].x, 0);  // the pivot: topmost, then leftmost
  EXPECT_EQ(hull[0].y, 0);
  // All on one line, or all the same point: fewer than three points.
  EXPECT_LT(GrahamHull({{0, 0}, {5, 5}, {10, 10}, {2, 2}}).size(), 3u);
  EXPECT_LT(GrahamHull({{3, 3}, {3, 3}, {3, 3}}).size(), 3u);
}

TEST(ShadowProjectorTest, ScaleArithmetic) {
  float out = 0;
  EXPECT_EQ(ScaleMul(out, 2.0f, 3.0f), 6.0f);
  EXPECT_EQ(ScaleMul(out, 0.0f, 3.0f), 1.0f);
  EXPECT_EQ(ScaleDiv(out, 4.0f, 2.0f), 0.5f);
  EXPECT_EQ(ScaleDiv(out, 4.0f, 0.0f), 1.0f);
  // (1 / 3) x 3 in float, not 3 / 3.
  EXPECT_EQ(ScaleDiv(out, 3.0f, 3.0f), (1.0f / 3.0f) * 3.0f);
}

// Two cameras with identity rotations; the shadow camera moved along x from the scene camera.
TEST(ShadowProjectorTest, CoefficientsForAShadowCameraMovedAlongX) {
  ResetRasterContext();
  CCamera a, b;
  a.SetProjection(1.0f, 64, 48, 64, 48);
  a.SetCenter(32.0f, 24.0f);
  b.SetProjection(0.5f, 64, 48, 64, 48);
  b.SetCenter(31.0f, 23.0f);
  b.frame.SetPosition(RootFrame, CVector{5, 0, 0});
  RasterState state;
  Raster.AddVertex(RasterVertex{});
  SetupShadowProjection(state, 0, a, b);
  const float ix = a.inverseFocalX, iy = a.inverseFocalY, fx = b.focalX, fy = b.focalY;
  const float expected[4][4] = {
      {0, 0, 0, iy * fy},                              // per row
      {0, 0, ix * fx, 0},                              // per column
      {1, 0, fx * (-32.0f * ix), fy * (-24.0f * iy)},  // constants
      {0, 0, fx * -5.0f, 0},                           // eye terms
  };
  for (int r = 0; r < 4; ++r)
    for (int lane = 0; lane < 4; ++lane)
      EXPECT_FLOAT_EQ(Raster.shadowCoef[r][lane], expected[r][lane]) << r << "," << lane;
  EXPECT_EQ(Raster.shadowOffsetX, 31.0f);
  EXPECT_EQ(Raster.shadowOffsetY, 23.0f);
  EXPECT_EQ(Raster.shadowXLow, -31.0f);
  EXPECT_EQ(Raster.shadowXHigh, 64.0f - 31.0f);
  EXPECT_EQ(Raster.shadowYLow, -23.0f);
  EXPECT_EQ(Raster.shadowYHigh, 48.0f - 23.0f);
  EXPECT_EQ(Raster.VertexCount(), 0);
}

// A 64 x 48 shadow surface over flat ground at depth 100, a shadow map seen from the same place
// (half a texel off, so texel = pixel) holding a square occluder.
TEST(ShadowProjectorTest, DrawDarkensExactlyThePixelsUnderTheOccluder) {
  ResetRasterContext();
  SetRasterFeatureSource([] { return 0u; });
  std::vector<uint16_t> surface(64 * 48, 0);
  std::vector<uint32_t> ground(64 * 48, uint32_t(2147483648.0 / 100.0));
  CMemoryImage target, depth;
  target.Attach(64, 48, CPixelFormat(PFID_A4R4G4B4), surface.data());
  depth.Attach(64, 48, CPixelFormat(PFID_Z32), ground.data());
  CCamera scene, light;
  for (CCamera* camera : {&scene, &light}) {
    camera->SetViewport(0, 47, 63, 0);
    camera->SetProjection(1.0f, 64, 48, 64, 48);
  }
  scene.SetCenter(32.0f, 24.0f);
  light.SetCenter(32.5f, 24.5f);

  CShadowProjector projector;
  projector.shadowTexture.Create(64, 48, CPixelFormat(PFID_Z16), 0, 1);
  projector.shadowTexture.Lock(IMAGE_LOCK_WRITE, 0);
  // The light depth of the ground is 32767 / 100 = 327.67: an occluder must be nearer (larger).
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      uint16_t& texel = *reinterpret_cast<uint16_t*>(projector.shadowTexture.PixelAddress(x, y));
      texel = (x >= 20 && x < 30 && y >= 15 && y < 25) ? 1000 : 0;
    }
  // Within the bias: 327 - 327.67 truncates to 0, not above a bias of 0.
  *reinterpret_cast<uint16_t*>(projector.shadowTexture.PixelAddress(40, 30)) = 327;
  *reinterpret_cast<uint16_t*>(projector.shadowTexture.PixelAddress(41, 30)) = 329;
  projector.targetImage = &target;
  projector.depthImage = &depth;
  projector.sceneCamera = &scene;
  projector.shadowCamera = &light;
  projector.shadowColour = 0x00808080;  // packs to 0x888
  projector.outline = {{0, 0}, {63, 0}, {63, 47}, {0, 47}};
  projector.Draw();
  projector.shadowTexture.Unlock();

  std::set<std::pair<int, int>> darkened, expected;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      const uint16_t pixel = surface[size_t(y * 64 + x)];
      if (pixel != 0) {
        EXPECT_EQ(pixel, 0x888) << x << "," << y;
        darkened.insert({x, y});
      }
      if ((x >= 20 && x < 30 && y >= 15 && y < 25) || (x == 41 && y == 30)) expected.insert({x, y});
    }
  // Nothing else, in particular no wireframe line along the outline on this first draw.
  EXPECT_EQ(darkened, expected);
  SetRasterFeatureSource(nullptr);
}

}  // namespace

namespace {

// A scene camera at the origin looking along +z (y down) over a 640 x 480 target; ground at
// y = 200; an entity box of half size 30 standing on it; a shadow camera above, aimed by
// FitCamera.
struct OutlineScene {
  CCamera scene, light;
  std::vector<uint16_t> pixels = std::vector<uint16_t>(640 * 480, 0);
  CMemoryImage target;
  CSpanBuffer spans;
  CShadowProjector projector;

  OutlineScene(const CVector& entity, const CVector& lightPosition) {
    target.Attach(640, 480, CPixelFormat(PFID_A4R4G4B4), pixels.data());
    spans.Resize(640, 480);
    scene.SetViewport(0, 479, 639, 0);
    scene.SetCenter(320.0f, 240.0f);
    scene.SetProjection(CCamera::kDefaultFov, 640, 480, 4, 3);
    light.SetViewport(0, 63, 63, 0);
    light.SetCenter(32.0f, 32.0f);
    light.frame.SetPosition(RootFrame, lightPosition);
    projector.shadowTexture.Create(64, 64, CPixelFormat(PFID_Z16), 0, 1);
    projector.targetImage = &target;
    projector.sceneCamera = &scene;
    projector.shadowCamera = &light;
    projector.referenceFrame = RootFrame;
    projector.planeFrame = RootFrame;
    projector.planeDistance = 200.0f;
    projector.bounds.Set(entity, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 30, 30, 30);
    projector.FitCamera();
    projector.ComputeOutline(spans);
  }
};

void ExpectCleanOutline(const std::vector<CPoint>& outline) {
  ASSERT_GE(outline.size(), 3u);
  for (size_t i = 0; i < outline.size(); ++i) {
    const CPoint& a = outline[i];
    const CPoint& b = outline[(i + 1) % outline.size()];
    const CPoint& c = outline[(i + 2) % outline.size()];
    EXPECT_FALSE(a.x == b.x && a.y == b.y) << i;
    const int64_t cross = int64_t(b.x - a.x) * (c.y - a.y) - int64_t(b.y - a.y) * (c.x - a.x);
    EXPECT_NE(cross, 0) << "collinear at " << i;
  }
}

TEST(ShadowOutlineTest, AVisibleEntityGetsAnOutlineInTheSpanBuffer) {
  OutlineScene s({0, 170, 500}, {60, -400, 450});
  ExpectCleanOutline(s.projector.outline);
  EXPECT_EQ(s.spans.dirty, 1);
  // The entity's own screen box lies inside the outline's bounds.
  int minX = INT_MAX, maxX = INT_MIN;
  for (const CPoint& p : s.projector.outline) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
  }
  EXPECT_LE(minX, 320);
  EXPECT_GE(maxX, 320);
}

TEST(ShadowOutlineTest, AnEntityOffScreenStillGetsTheOutlineOfItsShadow) {
  // The entity stands right of the view; the light, further right, throws its shadow leftward
  // onto the visible ground.
  OutlineScene s({520, 170, 500}, {1400, -300, 500});
  ExpectCleanOutline(s.projector.outline);
  EXPECT_EQ(s.spans.dirty, 1);
}

TEST(ShadowOutlineTest, AnOutlineWhollyOutsideTheTargetIsNeitherAddedNorDrawn) {
  OutlineScene s({5000, 170, 500}, {5060, -400, 450});
  EXPECT_TRUE(s.projector.outline.empty());
  EXPECT_EQ(s.spans.dirty, 0);
  std::vector<uint32_t> ground(640 * 480, 0x1000000);
  CMemoryImage depth;
  depth.Attach(640, 480, CPixelFormat(PFID_Z32), ground.data());
  s.projector.depthImage = &depth;
  s.projector.shadowColour = 0x808080;
  s.projector.Draw();
  for (uint16_t pixel : s.pixels) ASSERT_EQ(pixel, 0);
}

TEST(ShadowOutlineTest, GroundBehindTheSceneCameraIsPulledOntoTheNearPlane) {
  // A light in front of the scene camera throws the shadow toward and past it: the far ground
  // points lie behind the eye. Pulled onto the near plane they project far below the screen (the
  // shadow reaches the viewer's feet); projected as they are, they would flip above it.
  OutlineScene s({0, 170, 250}, {0, -100, 1200});
  ExpectCleanOutline(s.projector.outline);
  int below = 0;
  for (const CPoint& p : s.projector.outline) {
    EXPECT_GE(p.y, 400) << p.x << "," << p.y;
    below += p.y > 479;
  }
  EXPECT_GE(below, 2);
  EXPECT_EQ(s.spans.dirty, 1);
}

TEST(ShadowOutlineTest, RaysThatMissTheGroundUseTheFarCorner) {
  // A light just above the ground looking level: the upper rays of its volume never come down,
  // so their far corners (32000 away, above the horizon) stand in for ground points.
  OutlineScene s({520, 170, 500}, {900, 150, 700});
  ExpectCleanOutline(s.projector.outline);
  int aboveHorizon = 0;
  for (const CPoint& p : s.projector.outline) aboveHorizon += p.y < 240;
  EXPECT_GE(aboveHorizon, 1);
}

}  // namespace
