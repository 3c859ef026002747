// Geometric tests: points on lines, segments and planes, lines and segments against planes,
// segments and rays against triangles, segments and spheres against mesh faces, spheres, and
// segments against axis-aligned boxes, with their inclusive and strict bounds.
#include <gtest/gtest.h>

#include "GeometryTestUtil.h"
#include "MeshTestUtil.h"
#include "geometry3d/Geometry.h"
#include "geometry3d/Mesh.h"

namespace {

// Triangle in the plane z = 0 with normal +z (E1 x E2); its front is z > 0.
const CVector A(0, 0, 0), B(1, 0, 0), C(0, 1, 0);

TEST(Geometry, PointsOnLinesAndPlanes) {
  EXPECT_EQ(Dot({1, 2, 3}, {4, -5, 6}), 12.0f);
  EXPECT_TRUE(VectorNear(ProjectPointOnLine({3, 4, 5}, {0, 0, 0}, {0, 0, 1}), {0, 0, 5}));
  EXPECT_TRUE(VectorNear(ProjectPointOnLine({1, 1, 0}, {0, 0, 0}, {2, 0, 0}), {1, 0, 0}));

  struct Case {
    const char* what;
    CVector p, a, b, expected;
  };
  const Case cases[] = {
      {"a = b gives a", {5, 5, 5}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}},
      {"beyond b gives b", {9, 1, 0}, {0, 0, 0}, {4, 0, 0}, {4, 0, 0}},
      {"before a gives a", {-3, 2, 0}, {0, 0, 0}, {4, 0, 0}, {0, 0, 0}},
      {"between: the foot", {1, 7, 0}, {0, 0, 0}, {4, 0, 0}, {1, 0, 0}},
      {"slanted", {0, 2, 0}, {0, 0, 0}, {2, 2, 0}, {1, 1, 0}},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(VectorNear(ClosestPointOnSegment(c.p, c.a, c.b), c.expected)) << c.what;

  // Any length of normal; a zero normal leaves the point.
  EXPECT_TRUE(VectorNear(ProjectPointOnPlane({1, 2, 7}, {0, 0, 2}, 4), {1, 2, 2}));
  EXPECT_TRUE(VectorNear(ProjectPointOnPlane({1, 2, 7}, {0, 0, 1}, 2), {1, 2, 2}));
  EXPECT_EQ(ProjectPointOnPlane({1, 2, 7}, {0, 0, 0}, 4), CVector(1, 2, 7));
}

TEST(Geometry, LinesAndSegmentsAgainstPlanes) {
  const CVector n(0, 0, 1);
  struct Case {
    const char* what;
    CVector a, b;
    bool segment;
    uint8_t hit;
    CVector point;
  };
  const Case cases[] = {
      {"segment crossing", {1, 1, 2}, {1, 1, -2}, true, 1, {1, 1, 1}},
      {"line crossing beyond b", {1, 1, 5}, {1, 1, 3}, false, 1, {1, 1, 1}},
      {"segment not reaching the plane", {1, 1, 5}, {1, 1, 3}, true, 0, {1, 1, 5}},
      {"segment starting on the plane", {0, 0, 1}, {0, 0, 3}, true, 0, {0, 0, 1}},
      {"segment ending on the plane", {0, 0, 3}, {0, 0, 1}, true, 0, {0, 0, 3}},
      {"line parallel to the plane", {0, 0, 3}, {5, 0, 3}, false, 0, {0, 0, 3}},
      {"line at the parallel limit", {0, 0, 3}, {5, 0, 3.001f}, false, 0, {0, 0, 3}},
      // Crosses, but so flatly (|n.(b - a)| <= 0.001) that it counts as parallel.
      {"segment crossing too flatly", {0, 0, 1.0004f}, {10, 0, 0.9996f}, true, 0, {0, 0, 1.0004f}},
      {"crossing steeply enough", {0, 0, 1.001f}, {10, 0, 0.998f}, true, 1, {3.3333f, 0, 1}},
  };
  for (const Case& c : cases) {
    const CHitPoint h =
        c.segment ? IntersectSegmentPlane(c.a, c.b, n, 1) : IntersectLinePlane(c.a, c.b, n, 1);
    EXPECT_EQ(h.hit, c.hit) << c.what;
    EXPECT_TRUE(VectorNear(h.point, c.point, 1e-3f)) << c.what;
  }
}

TEST(Geometry, SegmentsAndRaysAgainstTriangles) {
  // Above, below and on the triangle's interior point (0.25, 0.25).
  const CVector up(0.25f, 0.25f, 1), down(0.25f, 0.25f, -1), on(0.25f, 0.25f, 0);
  struct Case {
    const char* what;
    CVector o, e;
    uint32_t mask;
    uint32_t segmentFlags, rayFlags;
    CVector point;  // of a contact
  };
  const Case cases[] = {
      {"from the front", up, down, 1, 9, 9, on},
      {"from the back, front only", down, up, 1, 0, 0, {}},
      {"from the back, both sides", down, up, 3, 10, 10, on},
      {"from the front, back only", up, down, 2, 0, 0, {}},
      // Higher mask bits are not read: 9 admits the front alone.
      {"mask 9 from the front", up, down, 9, 9, 9, on},
      {"mask 9 from the back", down, up, 9, 0, 0, {}},
      // Edges and corners are inclusive: u = 0, v = 0, u + v = 1, and a corner.
      {"through edge AC (u = 0)", {0, 0.5f, 1}, {0, 0.5f, -1}, 1, 9, 9, {0, 0.5f, 0}},
      {"through edge AB (v = 0)", {0.5f, 0, 1}, {0.5f, 0, -1}, 1, 9, 9, {0.5f, 0, 0}},
      {"through edge BC (u + v = 1)", {0.5f, 0.5f, 1}, {0.5f, 0.5f, -1}, 1, 9, 9, {0.5f, 0.5f, 0}},
      {"through corner B", {1, 0, 1}, {1, 0, -1}, 1, 9, 9, {1, 0, 0}},
      {"just outside BC", {0.5f, 0.5001f, 1}, {0.5f, 0.5001f, -1}, 1, 0, 0, {}},
      {"outside AC", {-0.01f, 0.5f, 1}, {-0.01f, 0.5f, -1}, 1, 0, 0, {}},
      // The segment is bounded at both ends, the ray at neither.
      {"stopping short", {0.25f, 0.25f, 2}, up, 1, 0, 9, on},
      // Pointing down, away from the triangle above it: the direction still meets the front.
      {"triangle behind the start", down, {0.25f, 0.25f, -2}, 3, 0, 9, on},
      {"ending on the triangle", up, on, 1, 9, 9, on},
      {"starting on the triangle", on, down, 1, 9, 9, on},
      {"parallel to the plane", on, {0.5f, 0.25f, 0}, 3, 0, 0, {}},
  };
  for (const Case& c : cases) {
    const CContact s = IntersectSegmentTriangle(c.o, c.e, A, B, C, c.mask);
    const CContact r = IntersectRayTriangle(c.o, c.e, A, B, C, c.mask);
    EXPECT_EQ(s.flags, c.segmentFlags) << c.what;
    EXPECT_EQ(r.flags, c.rayFlags) << c.what;
    EXPECT_TRUE(VectorNear(s.point, s.flags ? c.point : c.o)) << c.what;
    EXPECT_TRUE(VectorNear(r.point, r.flags ? c.point : c.o)) << c.what;
  }
}

// The triangle A, B, C as face 0 of a runtime mesh (face and edge planes built), and a second
// face far away.
const char kTriangleMesh[] = R"(
mesh "M"
  vertex 0 0 0
  vertex 1 0 0
  vertex 0 1 0
  vertex 5 5 5
  vertex 6 5 5
  vertex 5 6 5
  face 0 1 2
  face 3 4 5
end
)";

class FaceTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(mesh.Build(MeshRecord(kTriangleMesh), CMesh::kBuildEdges)); }
  CMesh mesh;
};

TEST_F(FaceTest, SegmentAgainstFace) {
  const CVector up(0.25f, 0.25f, 1), down(0.25f, 0.25f, -1), on(0.25f, 0.25f, 0);
  struct Case {
    const char* what;
    CVector a, b;
    uint32_t mask;
    uint32_t flags;
    CVector point;  // of a contact
  };
  const Case cases[] = {
      {"from the front", up, {0.25f, 0.25f, -3}, 1, 9, on},
      {"from the back, front only", down, up, 1, 0, {}},
      {"from the back, both sides", down, up, 3, 10, on},
      {"mask 9 from the front", up, down, 9, 9, on},
      {"not reaching the plane", {0.25f, 0.25f, 2}, up, 3, 0, {}},
      {"ending on the plane", up, on, 3, 0, {}},
      // An edge itself is inside, and so is a crossing up to 1.1920929e-7 outside it.
      {"on edge AB", {0.5f, 0, 1}, {0.5f, 0, -1}, 1, 9, {0.5f, 0, 0}},
      {"1e-7 outside edge AB", {0.5f, -1e-7f, 1}, {0.5f, -1e-7f, -1}, 1, 9, {0.5f, -1e-7f, 0}},
      {"2e-7 outside edge AB", {0.5f, -2e-7f, 1}, {0.5f, -2e-7f, -1}, 1, 0, {}},
      {"outside edge BC", {0.6f, 0.6f, 1}, {0.6f, 0.6f, -1}, 3, 0, {}},
  };
  for (const Case& c : cases) {
    const CContact r = IntersectSegmentFace(c.a, c.b, mesh, 0, c.mask);
    EXPECT_EQ(r.flags, c.flags) << c.what;
    EXPECT_TRUE(VectorNear(r.point, r.flags ? c.point : c.a, 1e-6f)) << c.what;
  }
  // A start exactly on the face plane never makes a contact, whatever the mask.
  for (uint32_t mask : {1u, 2u, 3u, 9u}) {
    const CContact r = IntersectSegmentFace({0.25f, 0.25f, 0}, {0.25f, 0.25f, -1}, mesh, 0, mask);
    EXPECT_EQ(r.flags, 0u) << mask;
    EXPECT_EQ(r.point, CVector(0.25f, 0.25f, 0));
  }
  // The other face is tested through its own planes.
  EXPECT_EQ(IntersectSegmentFace({5.2f, 5.2f, 6}, {5.2f, 5.2f, 4}, mesh, 1, 1).flags, 9u);
  EXPECT_EQ(IntersectSegmentFace({0.25f, 0.25f, 1}, {0.25f, 0.25f, -1}, mesh, 1, 1).flags, 0u);
}

TEST_F(FaceTest, FacesTheMeshDoesNotHoldMakeNoContact) {
  const CVector a(0.25f, 0.25f, 1), b(0.25f, 0.25f, -1);
  EXPECT_EQ(IntersectSegmentFace(a, b, mesh, 2, 3).flags, 0u);
  EXPECT_EQ(IntersectSphereFace(a, 2, mesh, 0xFFFF, 15, 0.001f).flags, 0u);
  CMesh noEdges;  // built without edge planes
  ASSERT_TRUE(noEdges.Build(MeshRecord(kTriangleMesh), 0));
  EXPECT_EQ(IntersectSegmentFace(a, b, noEdges, 0, 3).point, a);
  EXPECT_EQ(IntersectSphereFace(a, 2, noEdges, 0, 15, 0.001f).flags, 0u);
}

TEST_F(FaceTest, SphereAgainstFace) {
  constexpr float tau = 0.001f;
  struct Case {
    const char* what;
    CVector c;
    float r;
    uint32_t mask;
    uint32_t flags;
    CVector point;  // of a contact
  };
  const Case cases[] = {
      {"interior, mask 9", {0.25f, 0.25f, 0.2f}, 0.5f, 9, 9, {0.25f, 0.25f, 0}},
      // The interior needs bit 8.
      {"interior, mask 5", {0.25f, 0.25f, 0.2f}, 0.5f, 5, 0, {}},
      {"interior, too far from the plane", {0.25f, 0.25f, 0.5f}, 0.5f, 9, 0, {}},
      {"interior, behind, front only", {0.25f, 0.25f, -0.2f}, 0.5f, 9, 0, {}},
      {"interior, behind, back side", {0.25f, 0.25f, -0.2f}, 0.5f, 10, 10, {0.25f, 0.25f, 0}},
      {"interior, front, back side only", {0.25f, 0.25f, 0.2f}, 0.5f, 10, 0, {}},
      // Just outside edge 0: that edge decides, so the interior is never reached.
      {"outside edge 0, mask 9", {0.25f, -0.01f, 0.2f}, 0.5f, 9, 0, {}},
      {"outside edge 0, mask 5", {0.25f, -0.01f, 0.2f}, 0.5f, 5, 5, {0.25f, 0, 0}},
      {"outside edge 0, mask 13", {0.25f, -0.01f, 0.2f}, 0.5f, 13, 5, {0.25f, 0, 0}},
      {"beside a corner", {1.3f, -0.1f, 0.1f}, 0.5f, 5, 5, {1, 0, 0}},
      {"outside edge 0, out of reach", {0.5f, -0.4f, 0.3f}, 0.5f, 5, 0, {}},
      // Within the tolerance of edge 0, though inside the triangle: edge 0 still decides.
      {"within the tolerance, mask 9", {0.25f, 0.0005f, 0.2f}, 0.5f, 9, 0, {}},
      {"within the tolerance, mask 5", {0.25f, 0.0005f, 0.2f}, 0.5f, 5, 5, {0.25f, 0, 0}},
      {"outside edge 1 (BC)", {0.7f, 0.7f, 0.1f}, 0.5f, 5, 5, {0.5f, 0.5f, 0}},
      {"outside edge 2 (CA), back", {-0.1f, 0.5f, -0.1f}, 0.5f, 6, 6, {0, 0.5f, 0}},
  };
  for (const Case& c : cases) {
    const CContact r = IntersectSphereFace(c.c, c.r, mesh, 0, c.mask, tau);
    EXPECT_EQ(r.flags, c.flags) << c.what;
    EXPECT_TRUE(VectorNear(r.point, r.flags ? c.point : c.c, 1e-6f)) << c.what;
  }
}

TEST(Geometry, SpheresAreStrict) {
  EXPECT_FALSE(PointInSphere({1, 0, 0}, {0, 0, 0}, 1));
  EXPECT_FALSE(PointInSphere({0, 3, 4}, {0, 0, 0}, 5));
  EXPECT_TRUE(PointInSphere({0, 3, 3.99f}, {0, 0, 0}, 5));
  EXPECT_FALSE(PointInSphere({0, 0, 0}, {0, 0, 0}, 0));
  // Touching spheres do not overlap.
  EXPECT_FALSE(SpheresOverlap({0, 0, 0}, 1, {2, 0, 0}, 1));
  EXPECT_TRUE(SpheresOverlap({0, 0, 0}, 1, {1.99f, 0, 0}, 1));
  EXPECT_FALSE(SpheresOverlap({1, 1, 1}, 0.5f, {1, 1, 3}, 1.5f));
  EXPECT_TRUE(SpheresOverlap({1, 1, 1}, 0, {1, 1, 1}, 0.001f));
}

TEST(Geometry, SegmentAgainstBoundingBox) {
  const CBoundingBox box({0, 0, 0}, {1, 1, 1});
  struct Case {
    const char* what;
    CVector p0, p1;
    bool overlaps;
  };
  const Case cases[] = {
      {"wholly inside", {0.2f, 0.2f, 0.2f}, {0.8f, 0.9f, 0.5f}, true},
      {"crossing diagonally", {-0.5f, -0.5f, 0.5f}, {1.5f, 1.5f, 0.5f}, true},
      {"crossing from below", {0.5f, 0.5f, -3}, {0.5f, 0.5f, 3}, true},
      {"one end inside", {0.5f, 0.5f, 0.5f}, {7, 8, 9}, true},
      {"both ends beyond x max", {2, 0, 0}, {3, 1, 1}, false},
      {"both ends below z min", {-5, -5, -1}, {5, 5, -0.001f}, false},
      // No shared outcode bit; the cross-axis tests separate it.
      {"past a corner", {-0.5f, 0.8f, 0.5f}, {0.8f, 2.1f, 0.5f}, false},
      {"past an edge in 3D", {-1, 0.5f, 1.6f}, {0.5f, 0.5f, 3.1f}, false},
      // Touching counts as overlapping.
      {"touching a face", {1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, true},
      {"lying on a face", {1, -1, 0.5f}, {1, 2, 0.5f}, true},
      {"through a corner", {-1, 0, 1}, {1, 2, 1}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SegmentOverlapsBoundingBox(c.p0, c.p1, box), c.overlaps) << c.what;
    EXPECT_EQ(SegmentOverlapsBoundingBox(c.p1, c.p0, box), c.overlaps) << c.what << " reversed";
  }
  // The inverted box of no points overlaps nothing.
  EXPECT_FALSE(SegmentOverlapsBoundingBox({-1, -1, -1}, {1, 1, 1}, CBoundingBox::Empty()));
}

}  // namespace
