// The camera: stored values, derived projection and view volume, classification of points,
// spheres and boxes, projection both ways, and set-up from a scene-database record.
#include <gtest/gtest.h>

#include <cmath>

#include "GeometryTestUtil.h"
#include "geometry3d/Camera.h"
#include "geometry3d/DbRecords.h"
#include "geometry3d/OrientedBox.h"
#include "geometry3d/Transform.h"
#include "image/Rect.h"

namespace {

// A 640 x 480 screen camera as the game sets one up.
void SetupScreen(CCamera& camera) {
  camera.SetCenter(320, 240);
  camera.SetViewport(0, 479, 639, 0);
}

COrientedBox Cube(const CVector& centre, float half) {
  COrientedBox box;
  box.Set(centre, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, half, half, half);
  return box;
}

TEST(Camera, NearNeverBelowOne) {
  struct Case {
    float asked, stored;
  };
  for (const Case& c : {Case{0.5f, 1.0f}, Case{2.0f, 2.0f}, Case{1.0f, 1.0f}, Case{0.99999f, 1.0f},
                        Case{-3.0f, 1.0f}, Case{1.5f, 1.5f}}) {
    CCamera camera;
    camera.SetNear(c.asked);
    EXPECT_EQ(camera.near, c.stored) << c.asked;
    // The depth constants follow: 0 at near and 1 at far.
    EXPECT_NEAR(camera.depthScale - camera.depthOffset / camera.near, 0.0f, 1e-6f);
    EXPECT_NEAR(camera.depthScale - camera.depthOffset / camera.far, 1.0f, 1e-6f);
  }
}

TEST(Camera, FreshCameraDefaults) {
  CCamera camera;
  EXPECT_EQ(camera.fov, 3.14159265f * 0.42222222f);
  EXPECT_EQ(camera.width, 640);
  EXPECT_EQ(camera.height, 480);
  EXPECT_EQ(camera.aspectX, 4);
  EXPECT_EQ(camera.aspectY, 3);
  EXPECT_EQ(camera.mode, 1);
  EXPECT_EQ(camera.near, 1.0f);
  EXPECT_EQ(camera.far, 32000.0f);
  EXPECT_EQ(camera.centreX, 0.0f);
  for (int v : camera.viewport) EXPECT_EQ(v, 0);
  EXPECT_TRUE(camera.name.empty());
  EXPECT_EQ(camera.frame.Parent(), RootFrame);
}

TEST(Camera, ScreenCameraFocalAndWindow) {
  CCamera camera;
  SetupScreen(camera);
  const double focal = 640.0 / (2.0 * std::tan(38.0 * 3.14159265358979 / 180.0));
  EXPECT_NEAR(focal, 409.58, 0.01);
  EXPECT_NEAR(camera.focalX, focal, 0.01);
  EXPECT_EQ(camera.focalX, camera.focalY);
  EXPECT_FLOAT_EQ(camera.inverseFocalX, 1.0f / camera.focalX);
  EXPECT_FLOAT_EQ(camera.windowLeft, (0.0f - 320.0f - 1.0f) / camera.focalX);
  EXPECT_FLOAT_EQ(camera.windowRight, (639.0f - 320.0f + 1.0f) / camera.focalX);
  EXPECT_FLOAT_EQ(camera.windowTop, (0.0f - 240.0f - 1.0f) / camera.focalY);
  EXPECT_FLOAT_EQ(camera.windowBottom, (479.0f - 240.0f + 1.0f) / camera.focalY);
  // Outward unit normals: a point beyond the left side has a positive distance.
  EXPECT_NEAR(camera.leftNormal.SquaredLength(), 1.0f, 1e-6f);
  EXPECT_EQ(camera.leftNormal.y, 0.0f);
  EXPECT_GT(DotProduct(camera.leftNormal, {camera.windowLeft * 10 - 1, 0, 10}), 0.0f);
  EXPECT_LT(DotProduct(camera.rightNormal, {camera.windowRight * 10 - 1, 0, 10}), 0.0f);
  EXPECT_GT(DotProduct(camera.topNormal, {0, camera.windowTop * 10 - 1, 10}), 0.0f);
  EXPECT_GT(DotProduct(camera.bottomNormal, {0, camera.windowBottom * 10 + 1, 10}), 0.0f);
}

TEST(Camera, ProjectionKeepsOrChangesTheSize) {
  CCamera camera;
  SetupScreen(camera);
  camera.SetProjection(1.0f, 800, 400, 4, 3);
  const float fx = 800.0f / (2.0f * std::tan(0.5f));
  EXPECT_FLOAT_EQ(camera.focalX, fx);
  // A screen ratio of 2 shown at 4:3: pixels are taller than wide.
  EXPECT_FLOAT_EQ(camera.focalY, fx * 2.0f / (4.0f / 3.0f));

  camera.SetProjection(0.5f, -1, -1, 16, 9);
  EXPECT_EQ(camera.fov, 0.5f);
  EXPECT_EQ(camera.width, 800);
  EXPECT_EQ(camera.height, 400);
  EXPECT_EQ(camera.aspectX, 4);
  EXPECT_EQ(camera.aspectY, 3);
  EXPECT_FLOAT_EQ(camera.focalX, 800.0f / (2.0f * std::tan(0.25f)));

  // Square pixels, as screen cameras ask.
  camera.SetProjection(1.0f, 640, 400, 640, 400);
  EXPECT_FLOAT_EQ(camera.focalX, camera.focalY);

  // Parallel: focal from a width of 1; toward a point: focals untouched.
  camera.mode = CCamera::kParallel;
  camera.SetWidth(1000);
  EXPECT_FLOAT_EQ(camera.focalX, 1.0f / (2.0f * std::tan(0.5f)));
  camera.mode = CCamera::kPoint;
  camera.SetFocal(3, 4);
  camera.SetHeight(10);
  EXPECT_EQ(camera.focalX, 3.0f);
  EXPECT_EQ(camera.focalY, 4.0f);
}

TEST(Camera, ViewportFromARectangle) {
  CCamera camera;
  camera.SetViewport(CRect(10, 20, 630, 470));
  EXPECT_EQ(camera.viewport[CCamera::kViewportTop], 20);
  EXPECT_EQ(camera.viewport[CCamera::kViewportBottom], 470);
  EXPECT_EQ(camera.viewport[CCamera::kViewportRight], 630);
  EXPECT_EQ(camera.viewport[CCamera::kViewportLeft], 10);
}

TEST(Camera, ClassifyPointPerspective) {
  CCamera camera;
  SetupScreen(camera);
  camera.SetFar(100);
  const float z = 10;
  const float l = camera.windowLeft * z, r = camera.windowRight * z;
  const float t = camera.windowTop * z, b = camera.windowBottom * z;
  struct Case {
    CVector p;
    uint8_t code;
  };
  const Case cases[] = {
      {{0, 0, z}, 0},
      // On each side of the widened window, and at exactly near or far: inside.
      {{l, 0, z}, 0},
      {{r, 0, z}, 0},
      {{0, t, z}, 0},
      {{0, b, z}, 0},
      {{0, 0, 1}, 0},
      {{0, 0, 100}, 0},
      {{l, t, z}, 0},
      // Beyond.
      {{l - 0.01f, 0, z}, CCamera::kLeft},
      {{r + 0.01f, 0, z}, CCamera::kRight},
      {{0, t - 0.01f, z}, CCamera::kTop},
      {{0, b + 0.01f, z}, CCamera::kBottom},
      {{l - 1, b + 1, z}, CCamera::kLeft | CCamera::kBottom},
      {{0, 0, 0.999f}, CCamera::kNear},
      {{0, 0, 100.01f}, CCamera::kFar},
      // Behind the eye the side tests flip, as the planes pass through the eye.
      {{5, 0, -1}, CCamera::kNear | CCamera::kRight | CCamera::kTop},
  };
  for (const Case& c : cases) EXPECT_EQ(camera.ClassifyPoint(c.p), c.code) << c.p;
}

TEST(Camera, ClassifyPointOtherModesUseTheViewport) {
  CCamera camera;
  SetupScreen(camera);
  camera.mode = CCamera::kParallel;
  camera.SetFocal(2, 2);  // a view unit is two pixels
  struct Case {
    CVector p;
    uint8_t code;
  };
  // Screen x = 320 + 2x: the viewport columns 0 and 639 themselves are inside, no margin.
  const Case cases[] = {
      {{0, 0, 5}, 0},
      {{-160, 0, 5}, 0},
      {{-160.5f, 0, 5}, CCamera::kLeft},
      {{159.5f, 0, 5}, 0},
      {{160, 0, 5}, CCamera::kRight},
      {{0, -120, 5}, 0},
      {{0, -120.5f, 5}, CCamera::kTop},
      {{0, 120, 5}, CCamera::kBottom},
      {{0, 0, 0.5f}, CCamera::kNear},
  };
  for (const Case& c : cases) EXPECT_EQ(camera.ClassifyPoint(c.p), c.code) << c.p;

  camera.mode = 3;  // projects nothing, so nothing is outside
  EXPECT_EQ(camera.ClassifyPoint({1e6f, 0, -5}), 0);
}

TEST(Camera, ClassifySpherePerspective) {
  CCamera camera;
  SetupScreen(camera);
  camera.SetNear(2);
  camera.SetFar(100);
  const float z = 50;
  const float leftEdge = camera.windowLeft * z;
  // Distance of a point on the axis at depth z to the left plane.
  struct Case {
    const char* what;
    CVector c;
    float r;
    uint8_t code;
  };
  const Case cases[] = {
      {"inside", {0, 0, z}, 1, 0},
      {"crossing the left side", {leftEdge, 0, z}, 1, CCamera::kLeft},
      {"wholly beyond the left side", {leftEdge - 20, 0, z}, 1, CCamera::kOutside},
      {"beyond the right side", {-leftEdge + 20, 0, z}, 1, CCamera::kOutside},
      {"crossing top and right",
       {-leftEdge, camera.windowTop * z, z},
       1,
       CCamera::kTop | CCamera::kRight},
      {"touching near from beyond", {0, 0, 3}, 1, CCamera::kNear},
      {"centre at near reaching past it", {0, 0, 2}, 0.5f, CCamera::kNear},
      {"centre before near reaching past it", {0, 0, 1.5f}, 0.6f, CCamera::kNear},
      {"the same reaching the sides",
       {0, 0, 1.5f},
       1,
       CCamera::kNear | CCamera::kLeft | CCamera::kRight | CCamera::kTop | CCamera::kBottom},
      {"wholly before near", {0, 0, 1}, 1, CCamera::kOutside},
      {"reaching near exactly from before", {0, 0, 1}, 1, CCamera::kOutside},
      {"crossing far", {0, 0, 99.5f}, 1, CCamera::kFar},
      {"centre beyond far reaching back", {0, 0, 100.5f}, 1, CCamera::kFar},
      {"wholly beyond far", {0, 0, 102}, 1, CCamera::kOutside},
      {"spanning the whole depth from before near",
       {0, 0, 1},
       200,
       CCamera::kNear | CCamera::kFar | CCamera::kLeft | CCamera::kRight | CCamera::kTop |
           CCamera::kBottom},
  };
  for (const Case& c : cases) EXPECT_EQ(camera.ClassifySphere(c.c, c.r), c.code) << c.what;
}

TEST(Camera, ClassifySphereParallel) {
  CCamera camera;
  SetupScreen(camera);
  camera.mode = CCamera::kParallel;
  camera.SetFocal(1, 1);
  struct Case {
    const char* what;
    CVector c;
    float r;
    uint8_t code;
  };
  const Case cases[] = {
      {"inside", {0, 0, 10000}, 5, 0},
      {"over the left edge", {-330, 0, 10000}, 20, CCamera::kLeft},
      {"beyond the left edge", {-330, 0, 10000}, 5, CCamera::kOutside},
      {"over the right edge", {330, 0, 10000}, 20, CCamera::kRight},
      {"beyond the bottom edge", {0, 250, 10000}, 5, CCamera::kOutside},
      {"over the bottom edge", {0, 250, 10000}, 20, CCamera::kBottom},
      // Above the top edge: top, and the bottom is never looked at however far it reaches.
      {"above the top reaching past the bottom", {0, -241, 10000}, 5000, CCamera::kTop},
      {"above the top, left and right", {-321, -241, 10000}, 5000, CCamera::kLeft | CCamera::kTop},
      {"beyond near", {0, 0, 0.5f}, 0.4f, CCamera::kOutside},
      {"crossing near", {0, 0, 3}, 5, CCamera::kNear},
  };
  for (const Case& c : cases) EXPECT_EQ(camera.ClassifySphere(c.c, c.r), c.code) << c.what;
}

TEST(Camera, OtherModesClassifyAndProjectNothing) {
  CCamera camera;
  SetupScreen(camera);
  for (int mode : {4, 8}) {
    camera.mode = mode;
    EXPECT_EQ(camera.ClassifySphere({1e6f, 0, -50}, 1), 0) << mode;
  }
  camera.mode = 3;
  CVector out(9, 9, 9);
  camera.Project(out, {1, 2, 3});
  EXPECT_EQ(out, CVector());
  out = {9, 9, 9};
  camera.Unproject(out, {1, 2, 3});
  EXPECT_EQ(out, CVector());
  // Only the low four bits count: 0x11 is perspective.
  camera.mode = 0x11;
  camera.Project(out, {1, 2, 4});
  EXPECT_FLOAT_EQ(out.x, 320 + camera.focalX / 4);
}

TEST(Camera, ProjectThenUnprojectRoundTrips) {
  CCamera camera;
  SetupScreen(camera);
  const CVector points[] = {
      {0, 0, 1}, {1, 2, 3}, {-40, 25, 70}, {0.1f, -0.3f, 1.5f}, {1000, -800, 31000}};
  for (int mode : {CCamera::kPerspective, CCamera::kParallel}) {
    camera.mode = mode;
    camera.SetProjection(camera.fov, 640, 480, 4, 3);
    for (const CVector& p : points) {
      CVector s, back;
      camera.Project(s, p);
      EXPECT_FLOAT_EQ(s.z, 1.0f / p.z);
      camera.Unproject(back, s);
      const float tol = 1e-5f * (1 + std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z));
      EXPECT_TRUE(VectorNear(back, p, tol)) << "mode " << mode;
    }
  }
  camera.mode = CCamera::kPerspective;
  camera.SetProjection(camera.fov, 640, 480, 4, 3);
  CVector s;
  camera.Project(s, {0, 0, 5});
  EXPECT_EQ(s, CVector(320, 240, 0.2f));
}

// Projection toward a point P onto the plane z = 0, as the shadow drawer uses it.
TEST(Camera, ProjectionTowardAPoint) {
  CCamera camera;
  camera.SetCenter(50, 50);
  camera.SetViewport(0, 99, 99, 0);
  camera.mode = CCamera::kPointWithFar;
  camera.point = {0, 0, 10};
  camera.SetFocal(1, 1);
  camera.SetFar(4);
  // Mode 4 turns far distance into its far depth.
  EXPECT_EQ(camera.far, 6.0f);
  EXPECT_EQ(camera.farDistance, 4.0f);
  EXPECT_FLOAT_EQ(camera.depthScale, 6.0f / 5.0f);

  // Halfway to P a point projects at twice its offset; on the plane z = 0 it stays.
  CVector s;
  camera.Project(s, {5, -5, 5});
  EXPECT_TRUE(VectorNear(s, {60, 40, 0.2f}));
  camera.Project(s, {-50, 0, 0.0f});
  EXPECT_FLOAT_EQ(s.x, 0.0f);

  // The side planes pass through P and through the viewport's corners on z = 0.
  const CVector topLeft(-50, -50, 0), bottomRight(49, 49, 0);
  for (const CVector* n : {&camera.leftNormal, &camera.topNormal})
    EXPECT_NEAR(DotProduct(*n, topLeft - camera.point), 0.0f, 1e-4f);
  for (const CVector* n : {&camera.rightNormal, &camera.bottomNormal})
    EXPECT_NEAR(DotProduct(*n, bottomRight - camera.point), 0.0f, 1e-4f);
  EXPECT_GT(DotProduct(camera.leftNormal, CVector(-60, 0, 0) - camera.point), 0.0f);
  EXPECT_LT(DotProduct(camera.leftNormal, CVector(-40, 0, 0) - camera.point), 0.0f);

  // Mode 8 keeps far as set.
  camera.mode = CCamera::kPoint;
  camera.SetFar(4);
  EXPECT_EQ(camera.far, 4.0f);
  EXPECT_EQ(camera.ClassifyPoint({0, 0, 2}), 0);
  EXPECT_EQ(camera.ClassifyPoint({-60, 0, 2}), CCamera::kLeft);
}

TEST(Camera, ClassifyBox) {
  CCamera camera;
  SetupScreen(camera);
  camera.SetFar(100);
  CTransform identity;
  const float leftEdge = camera.windowLeft * 50;
  struct Case {
    const char* what;
    COrientedBox box;
    uint8_t code;
  };
  const Case cases[] = {
      {"inside", Cube({0, 0, 50}, 1), 0},
      {"crossing the left side", Cube({leftEdge, 0, 50}, 1), CCamera::kLeft},
      {"wholly left", Cube({leftEdge - 10, 0, 50}, 1), CCamera::kOutside},
      {"behind the camera", Cube({0, 0, -10}, 1), CCamera::kOutside},
      // Before near: far is not tested, however deep the box reaches.
      {"centre before near", Cube({0, 0, 0.5f}, 200),
       CCamera::kNear | CCamera::kLeft | CCamera::kRight | CCamera::kTop | CCamera::kBottom},
      {"crossing far", Cube({0, 0, 99.5f}, 1), CCamera::kFar},
      {"beyond far", Cube({0, 0, 102}, 1), CCamera::kOutside},
  };
  for (const Case& c : cases) EXPECT_EQ(camera.ClassifyBox(identity, c.box), c.code) << c.what;

  // The transform brings the box into view space: moved in front, rotated a quarter turn so
  // that its long axis lies along x.
  COrientedBox slab;
  slab.Set({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}, 45, 1, 1);
  CTransform t;
  t.translation = {0, 0, 50};
  EXPECT_EQ(camera.ClassifyBox(t, slab), 0);
  t.matrix = CMatrix3(0, 0, -1, 0, 1, 0, 1, 0, 0);  // turns z into x
  EXPECT_EQ(camera.ClassifyBox(t, slab), CCamera::kLeft | CCamera::kRight);

  // Parallel: the bounding sphere, scaled; a zero radius counts as 1.
  camera.mode = CCamera::kParallel;
  camera.SetFocal(1, 1);
  CTransform scaled;
  scaled.translation = {-325, 0, 10};
  scaled.scale = 2;
  COrientedBox point;
  point.centre = {0, 0, 0};
  EXPECT_EQ(camera.ClassifyBox(scaled, point), CCamera::kOutside);  // 325 - 2 > 320
  scaled.translation = {-321.5f, 0, 10};
  EXPECT_EQ(camera.ClassifyBox(scaled, point), CCamera::kLeft);
}

TEST(Camera, SetupFromSceneRecord) {
  CDbCamera record;
  record.name = "Cam01";
  record.fov = 0.9f;
  record.near = 0.25f;
  record.far = 500;
  record.rotation = CQuaternion(CVector(0, 1, 0), 0.5f);
  record.position = {1, 2, 3};
  CCamera camera;
  SetupScreen(camera);
  camera.SetProjection(camera.fov, 800, 600, 4, 3);
  CCamera::Setup(record, camera);
  EXPECT_EQ(camera.fov, 0.9f);
  EXPECT_EQ(camera.width, 800);  // size and aspect kept
  EXPECT_EQ(camera.height, 600);
  EXPECT_FLOAT_EQ(camera.focalX, 800.0f / (2.0f * std::tan(0.45f)));
  EXPECT_EQ(camera.near, 1.0f);
  EXPECT_EQ(camera.far, 500.0f);
  EXPECT_EQ(camera.name, "Cam01");
  CVector position;
  camera.frame.GetPosition(position, RootFrame);
  EXPECT_TRUE(VectorNear(position, {1, 2, 3}));
  CQuaternion rotation;
  camera.frame.GetRotation(rotation, RootFrame);
  EXPECT_TRUE(RotationNear(rotation, record.rotation));
}

}  // namespace
