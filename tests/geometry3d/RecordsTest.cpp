/*
 * Checks the small geometry value types on hand-computed cases: plane distances, box radii,
 * bounding-box growth and overlap, and colour arithmetic. Nearly all comparisons are exact, so the
 * inputs are picked to give results that float holds without rounding. The tests share no state
 * and can run in any order.
 */
#include <gtest/gtest.h>

#include "GeometryTestUtil.h"
#include "geometry3d/BoundingBox.h"
#include "geometry3d/Color.h"
#include "geometry3d/OrientedBox.h"
#include "geometry3d/Plane.h"

namespace {

TEST(PlaneTest, SignedDistanceIsPositiveInFront) {
  // The fourth argument is subtracted from the dot product with the normal: z = 5 gives 5 - 2 = 3,
  // z = -1 gives -3.
  const CPlane plane(0, 0, 1, 2);  // z = 2
  EXPECT_EQ(plane.SignedDistance({5, -3, 2}), 0.0f);
  EXPECT_EQ(plane.SignedDistance({0, 0, 5}), 3.0f);
  EXPECT_EQ(plane.SignedDistance({0, 0, -1}), -3.0f);
}

TEST(OrientedBoxTest, RadiusIsTheLengthOfTheHalfExtents) {
  struct Case {
    float h0, h1, h2, radius;
  };
  // Squared half extents sum to perfect squares, so the root is exact: 2, 3, 6 gives 4 + 9 + 36 =
  // 49, radius 7.
  for (const Case& c : {Case{3, 4, 0, 5}, Case{0, 0, 0, 0}, Case{1, 2, 2, 3}, Case{2, 3, 6, 7}}) {
    COrientedBox box;
    box.Set({1, 2, 3}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, c.h0, c.h1, c.h2);
    EXPECT_EQ(box.radius, c.radius);
    EXPECT_EQ(box.centre, CVector(1, 2, 3));
    EXPECT_EQ(box.halfExtent[0], c.h0);
  }
}

TEST(BoundingBoxTest, DefaultIsZeroAndEmptyIsInverted) {
  const CBoundingBox zero;
  EXPECT_EQ(zero.min, CVector());
  EXPECT_EQ(zero.max, CVector());
  // A box shrunk to one point still counts as non-empty; only an inverted one is empty.
  EXPECT_FALSE(zero.IsEmpty());
  const CBoundingBox empty = CBoundingBox::Empty();
  EXPECT_EQ(empty.min, CVector(3.4028235e38f, 3.4028235e38f, 3.4028235e38f));
  EXPECT_EQ(empty.max, CVector(-3.4028235e38f, -3.4028235e38f, -3.4028235e38f));
  EXPECT_TRUE(empty.IsEmpty());
}

TEST(BoundingBoxTest, OverlapAndTheInvertedBox) {
  const CBoundingBox unit({0, 0, 0}, {1, 1, 1});
  const CBoundingBox touching({1, 0, 0}, {2, 1, 1});
  const CBoundingBox apart({1.5f, 0, 0}, {2, 1, 1});
  // Even this box stays inside the empty box's inverted limits of about 3.4e38, so the overlap
  // below must still fail.
  const CBoundingBox huge({-1e38f, -1e38f, -1e38f}, {1e38f, 1e38f, 1e38f});
  const CBoundingBox empty = CBoundingBox::Empty();
  EXPECT_TRUE(unit.Overlaps(touching));  // touching boxes overlap
  EXPECT_TRUE(touching.Overlaps(unit));
  EXPECT_FALSE(unit.Overlaps(apart));
  EXPECT_TRUE(unit.Overlaps(huge));
  for (const CBoundingBox& other : {unit, touching, huge, empty, CBoundingBox()}) {
    EXPECT_FALSE(empty.Overlaps(other));
    EXPECT_FALSE(other.Overlaps(empty));
  }
}

TEST(BoundingBoxTest, ExtendingTheEmptyBoxGivesTheBoundsOfThePoints) {
  CBoundingBox box = CBoundingBox::Empty();
  // With min at the largest float and max at its negative, the first point replaces both, with no
  // special case for it.
  box.Extend({1, -2, 3});
  EXPECT_EQ(box.min, CVector(1, -2, 3));
  EXPECT_EQ(box.max, CVector(1, -2, 3));
  box.Extend({-1, 5, 3});
  EXPECT_EQ(box.min, CVector(-1, -2, 3));
  EXPECT_EQ(box.max, CVector(1, 5, 3));
  EXPECT_FALSE(box.IsEmpty());
}

TEST(ColorTest, ComponentsCombine) {
  const CColor material(0.5f, 1.0f, 0.25f, 1.0f), light(1.0f, 0.5f, 0.5f, 1.0f);
  // Per channel, without clamping or rounding: blue is 0.25 * 0.5 * 255 = 31.875.
  EXPECT_EQ(material * light * 255.0f, CColor(127.5f, 127.5f, 31.875f, 255.0f));
  EXPECT_EQ(CColor(), CColor(0, 0, 0, 0));
}

}  // namespace
