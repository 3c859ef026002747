// Box operations: containment, spheres and segments against oriented boxes, clipping, bounds of
// points, of boxes moved between frames and of an entity's elements, and screen rectangles of
// boxes, near-plane crossings included.
#include <gtest/gtest.h>

#include <cmath>

#include "GeometryTestUtil.h"
#include "geometry3d/Boxes.h"
#include "geometry3d/Camera.h"
#include "geometry3d/Frame.h"
#include "geometry3d/FrameSet.h"
#include "geometry3d/Mesh.h"

namespace {

COrientedBox AxisBox(const CVector& centre, float h0, float h1, float h2) {
  COrientedBox box;
  box.Set(centre, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, h0, h1, h2);
  return box;
}

const COrientedBox kUnit = AxisBox({0, 0, 0}, 1, 1, 1);

TEST(Boxes, ContainsNeedsTheStrictSphereAndTheInclusiveSlabs) {
  // Half-extents (3, 4, 0): radius 5, so a corner lies exactly on the sphere.
  const COrientedBox flat = AxisBox({10, 0, 0}, 3, 4, 0);
  EXPECT_EQ(flat.radius, 5.0f);
  struct Case {
    const char* what;
    CVector p;
    bool inside;
  };
  const Case cases[] = {
      {"centre", {10, 0, 0}, true},
      {"on a face, inside the sphere", {13, 0, 0}, true},
      {"on the zero-thickness slab", {11, 1, 0}, true},
      {"corner at the radius", {13, 4, 0}, false},
      {"off the zero-thickness slab", {10, 0, 0.01f}, false},
      {"outside a slab, inside the sphere", {13.5f, 0, 0}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(Contains(c.p, flat), c.inside) << c.what;

  // Rotated axes are honoured: a box long along the diagonal of x and y.
  const float s = std::sqrt(0.5f);
  COrientedBox diagonal;
  diagonal.Set({0, 0, 0}, {s, s, 0}, {-s, s, 0}, {0, 0, 1}, 4, 0.5f, 0.5f);
  EXPECT_TRUE(Contains({2, 2, 0}, diagonal));
  EXPECT_FALSE(Contains({2, -2, 0}, diagonal));
}

TEST(Boxes, SphereAgainstBox) {
  struct Case {
    const char* what;
    CVector c;
    float r;
    uint32_t mask;
    uint32_t flags;
    CVector point;  // of a contact
  };
  const Case cases[] = {
      // A centre inside gives 32 and the centre, whatever the mask.
      {"inside, mask 0", {0.5f, 0.2f, 0}, 0.1f, 0, 32, {0.5f, 0.2f, 0}},
      {"inside, mask 9", {0.5f, 0.2f, 0}, 0.1f, 9, 32, {0.5f, 0.2f, 0}},
      {"on a face is inside", {1, 0, 0}, 0.1f, 5, 32, {1, 0, 0}},
      // Touching a face only.
      {"face, mask 9", {1.5f, 0.2f, 0}, 1, 9, 9, {1, 0.2f, 0}},
      {"face from below, mask 9", {0, -1.5f, 0.3f}, 1, 9, 9, {0, -1, 0.3f}},
      {"face, mask 5", {1.5f, 0.2f, 0}, 1, 5, 0, {}},
      // Touching an edge only.
      {"edge, mask 5", {1.5f, 1.5f, 0.25f}, 1, 5, 5, {1, 1, 0.25f}},
      {"edge, mask 9", {1.5f, 1.5f, 0.25f}, 1, 9, 0, {}},
      {"edge, mask 13", {1.5f, 1.5f, 0.25f}, 1, 13, 5, {1, 1, 0.25f}},
      // A corner is the end of an edge.
      {"corner, mask 5", {1.5f, 1.5f, 1.5f}, 1, 5, 5, {1, 1, 1}},
      {"corner out of reach", {1.6f, 1.6f, 1.6f}, 1, 5, 0, {}},
      {"beyond a slab by more than r", {3.5f, 0, 0}, 1, 13, 0, {}},
      {"bounding spheres apart", {5, 5, 5}, 1, 13, 0, {}},
  };
  for (const Case& c : cases) {
    const CContact r = IntersectSphereBox(c.c, c.r, kUnit, c.mask);
    EXPECT_EQ(r.flags, c.flags) << c.what;
    EXPECT_TRUE(VectorNear(r.point, r.flags ? c.point : c.c)) << c.what;
  }

  // A moved and turned box: its own axes, not the world's, name the face.
  const float s = std::sqrt(0.5f);
  COrientedBox turned;
  turned.Set({10, 0, 0}, {s, s, 0}, {-s, s, 0}, {0, 0, 1}, 1, 1, 1);
  const CContact r = IntersectSphereBox({10 + 2 * s, 2 * s, 0}, 1.5f, turned, 9);
  EXPECT_EQ(r.flags, 9u);
  EXPECT_TRUE(VectorNear(r.point, {10 + s, s, 0}));
}

TEST(Boxes, SegmentEntersBox) {
  struct Case {
    const char* what;
    CVector p0, p1;
    uint8_t hit;
    CVector point;  // of a hit
  };
  const Case cases[] = {
      {"through the + x face", {3, 0.5f, 0}, {0, 0.5f, 0}, 1, {1, 0.5f, 0}},
      {"through the - x face", {-3, 0.5f, 0}, {3, 0.5f, 0}, 1, {-1, 0.5f, 0}},
      {"through the - z face", {0.2f, 0.2f, -5}, {0.2f, 0.2f, 5}, 1, {0.2f, 0.2f, -1}},
      {"starting inside", {0.5f, 0.5f, 0.5f}, {5, 0.5f, 0.5f}, 0, {}},
      {"starting on the + x face plane", {1, 0.5f, 0}, {0, 0.5f, 0}, 0, {}},
      {"missing the box", {3, 3, 0}, {3, -3, 0}, 0, {}},
      {"passing beside it", {-3, 2, 0}, {3, 2, 0}, 0, {}},
      // From the corner region: the x face's crossing lies outside the y slab, so the y face wins.
      {"corner region", {3, 3, 0}, {0, 0.5f, 0}, 1, {0.6f, 1, 0}},
  };
  for (const Case& c : cases) {
    const CHitPoint h = IntersectSegmentBox(c.p0, c.p1, kUnit);
    EXPECT_EQ(h.hit, c.hit) << c.what;
    EXPECT_TRUE(VectorNear(h.point, h.hit ? c.point : c.p0)) << c.what;
  }
}

TEST(Boxes, ClipSegmentToBox) {
  struct Case {
    const char* what;
    CVector p0, p1;
    uint8_t valid;
    CVector start, end;
  };
  const Case cases[] = {
      {"both inside", {0.5f, 0, 0}, {-0.5f, 0, 0}, 1, {0.5f, 0, 0}, {-0.5f, 0, 0}},
      {"entering", {4, 0, 0}, {0.5f, 0, 0}, 1, {1, 0, 0}, {0.5f, 0, 0}},
      {"leaving", {0.5f, 0, 0}, {0, -4, 0}, 1, {0.5f, 0, 0}, {0.375f, -1, 0}},
      {"through", {-3, 0.5f, 0}, {3, 0.5f, 0}, 1, {-1, 0.5f, 0}, {1, 0.5f, 0}},
      {"missing", {-3, 2, 0}, {3, 2, 0}, 0, {-3, 2, 0}, {3, 2, 0}},
  };
  for (const Case& c : cases) {
    const CClippedSegment r = ClipSegmentToBox(c.p0, c.p1, kUnit);
    EXPECT_EQ(r.valid, c.valid) << c.what;
    EXPECT_TRUE(VectorNear(r.start, c.start)) << c.what;
    EXPECT_TRUE(VectorNear(r.end, c.end)) << c.what;
  }
}

TEST(Boxes, BoundingBoxes) {
  const CBoundingBox none = ComputeBoundingBox({});
  EXPECT_EQ(none.min, CVector(3.4028235e38f, 3.4028235e38f, 3.4028235e38f));
  EXPECT_EQ(none.max, CVector(-3.4028235e38f, -3.4028235e38f, -3.4028235e38f));
  const CVector points[] = {{1, 5, -2}, {-3, 2, 0}, {0, 0, 7}};
  const CBoundingBox box = ComputeBoundingBox(points);
  EXPECT_EQ(box.min, CVector(-3, 0, -2));
  EXPECT_EQ(box.max, CVector(1, 5, 7));
}

TEST(Boxes, TransformBoundingBoxThroughTheWorld) {
  // Source: turned a quarter about z (x to y), moved to (10, 0, 0), scaled 2.
  CFrame source(RootFrame, {10, 0, 0}, CQuaternion(CVector(0, 0, 1), kPi / 2), 2.0f);
  const CBoundingBox box({0, 0, 0}, {1, 2, 3});
  const CBoundingBox world = TransformBoundingBox(RootFrame, &source, box);
  EXPECT_TRUE(VectorNear(world.min, {6, 0, 0}, 1e-5f));
  EXPECT_TRUE(VectorNear(world.max, {10, 2, 6}, 1e-5f));

  // And back into the source's coordinates (a query box brought into an object's frame).
  const CBoundingBox back = TransformBoundingBox(&source, RootFrame, world);
  EXPECT_TRUE(VectorNear(back.min, box.min, 1e-5f));
  EXPECT_TRUE(VectorNear(back.max, box.max, 1e-5f));

  // A child frame's world cache is brought up to date first.
  CFrame child(&source, {1, 0, 0}, CQuaternion(), 1.0f);
  source.SetPosition(RootFrame, {20, 0, 0});
  const CBoundingBox moved =
      TransformBoundingBox(RootFrame, &child, CBoundingBox({0, 0, 0}, {0, 0, 0}));
  EXPECT_TRUE(VectorNear(moved.min, {20, 2, 0}, 1e-5f));
}

TEST(Boxes, ElementsBoxFollowsEachElementsFrame) {
  CMesh mesh;
  // Two vertices for element 0, none for element 1, two for element 2; then the end marker.
  mesh.vertexCount = 4;
  mesh.vertices = {{0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {1, 0, 0}, {MeshEndMarker(), 0, 0}};
  mesh.boneVertexCounts = {2, 0, 2};
  CFrameSet set;
  set.AddElement("a", nullptr, {0, 0, 0}, CQuaternion(), 1.0f);
  set.AddElement("b", nullptr, {100, 100, 100}, CQuaternion(), 1.0f);
  set.AddElement("c", nullptr, {-5, 0, 0}, CQuaternion(CVector(0, 0, 1), kPi / 2), 2.0f);
  set.SetPosition(RootFrame, {0, 0, 10});
  const COrientedBox box = ComputeElementsBox(RootFrame, set, mesh);
  // Element 0 spans (0, 0, 10)..(1, 1, 11); element 2 puts (1, 0, 0) at (-5, 2, 10).
  EXPECT_TRUE(VectorNear(box.centre, {-2, 1, 10.5f}, 1e-5f));
  EXPECT_NEAR(box.halfExtent[0], 3.0f, 1e-5f);
  EXPECT_NEAR(box.halfExtent[1], 1.0f, 1e-5f);
  EXPECT_NEAR(box.halfExtent[2], 0.5f, 1e-5f);
  EXPECT_EQ(box.axis[0], CVector(1, 0, 0));
  EXPECT_EQ(box.axis[2], CVector(0, 0, 1));
  EXPECT_NEAR(box.radius, std::sqrt(9.0f + 1.0f + 0.25f), 1e-5f);

  // Relative to the set's own frame the offset goes away.
  const COrientedBox local = ComputeElementsBox(&set, set, mesh);
  EXPECT_TRUE(VectorNear(local.centre, {-2, 1, 0.5f}, 1e-5f));
}

class ScreenRectTest : public testing::Test {
 protected:
  void SetUp() override {
    camera.SetCenter(320, 240);
    camera.SetViewport(0, 479, 639, 0);
  }
  // The screen column and row of a view-space point.
  float ScreenX(float x, float z) const { return camera.focalX * (x / z) + 320; }
  float ScreenY(float y, float z) const { return camera.focalY * (y / z) + 240; }

  CCamera camera;
  CFrame boxFrame;
};

TEST_F(ScreenRectTest, BoxWhollyInView) {
  const COrientedBox box = AxisBox({0, 0, 10}, 1, 2, 1);
  const CScreenRect r = ScreenRectOfBox(camera, &boxFrame, box);
  EXPECT_EQ(r.visible, 1);
  EXPECT_FLOAT_EQ(r.depth, 1.0f / 9);
  EXPECT_EQ(r.rect.left, int(ScreenX(-1, 9)) - 1);
  EXPECT_EQ(r.rect.right, int(ScreenX(1, 9)) + 1);
  EXPECT_EQ(r.rect.top, int(ScreenY(-2, 9)) - 1);
  EXPECT_EQ(r.rect.bottom, int(ScreenY(2, 9)) + 1);

  const CProjectedRect p = ProjectBoxCorners(camera, &boxFrame, box);
  EXPECT_EQ(p.visible, 1);
  EXPECT_EQ(p.rect, r.rect);

  // The camera's placement counts: moved back 10, it sees the box at depth 20.
  camera.frame.SetPosition(RootFrame, {0, 0, -10});
  EXPECT_FLOAT_EQ(ScreenRectOfBox(camera, &boxFrame, box).depth, 1.0f / 19);
}

TEST_F(ScreenRectTest, BoxBehindTheCameraOrOffScreen) {
  for (const COrientedBox& box : {AxisBox({0, 0, -10}, 1, 1, 1), AxisBox({500, 0, 10}, 1, 1, 1)}) {
    const CScreenRect r = ScreenRectOfBox(camera, &boxFrame, box);
    EXPECT_EQ(r.visible, 0);
    EXPECT_EQ(r.rect, CRect(0, 0, 0, 0));
    EXPECT_EQ(r.depth, -3.4028235e38f);
    EXPECT_EQ(ProjectBoxCorners(camera, &boxFrame, box).visible, 0);
  }
}

TEST_F(ScreenRectTest, BoxCrossingTheNearPlane) {
  camera.SetNear(2);
  // Depths 1.5 to 2.5: the four near corners are before the near plane.
  const COrientedBox box = AxisBox({0, 0, 2}, 1, 0.5f, 0.5f);
  const CScreenRect r = ScreenRectOfBox(camera, &boxFrame, box);
  EXPECT_EQ(r.visible, 1);
  EXPECT_EQ(r.depth, 0.5f);  // 1 / near
  // The depth edges cross the near plane halfway, at x = +-1, y = +-0.5: wider than the far
  // corners' projections at depth 2.5.
  EXPECT_EQ(r.rect.left, int(ScreenX(-1, 2)) - 1);
  EXPECT_EQ(r.rect.right, int(ScreenX(1, 2)) + 1);
  EXPECT_EQ(r.rect.top, int(ScreenY(-0.5f, 2)) - 1);
  EXPECT_EQ(r.rect.bottom, int(ScreenY(0.5f, 2)) + 1);
  EXPECT_LT(r.rect.left, int(ScreenX(-1, 2.5f)) - 1);
}

TEST_F(ScreenRectTest, HugeBoxesStayWithinTheIntegerRange) {
  // A box far wider than the view close to the eye: its corners project far beyond the int range.
  const COrientedBox box = AxisBox({0, 0, 2}, 1e12f, 1, 0.5f);
  const CScreenRect r = ScreenRectOfBox(camera, &boxFrame, box);
  EXPECT_EQ(r.visible, 1);
  EXPECT_LT(r.rect.left, -2000000000);
  EXPECT_GT(r.rect.right, 2000000000);
}

TEST(Boxes, NearCrossingWidensTheRectangle) {
  CCamera camera;
  camera.SetCenter(320, 240);
  camera.SetViewport(0, 479, 639, 0);
  CScreenBounds rect;
  rect.minX = rect.maxX = 320;
  rect.minY = rect.maxY = 240;
  // From depth 0 to depth 3: crosses near (1) a third of the way, at (1, -1, 1).
  AddNearCrossingToRect(camera, rect, {0, -1.5f, 0}, {3, 0, 3});
  EXPECT_FLOAT_EQ(rect.maxX, 320 + camera.focalX);
  EXPECT_FLOAT_EQ(rect.minY, 240 - camera.focalY);
  EXPECT_EQ(rect.minX, 320.0f);
  EXPECT_EQ(rect.maxY, 240.0f);
}

}  // namespace
