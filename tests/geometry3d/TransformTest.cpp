/*
 * Checks the transform between two frames against what the frames report themselves. The fixture
 * supplies a camera nested in a rotated, scaled parent and a mesh directly under the root, so a
 * mapping has to pass through several levels. Each test fills a transform with SetRelative and
 * compares its parts, with a tolerance where rounding can enter.
 */
#include <gtest/gtest.h>

#include "GeometryTestUtil.h"
#include "geometry3d/Frame.h"
#include "geometry3d/Transform.h"

namespace {

class TransformTest : public testing::Test {
 protected:
  TransformTest()
      : a(RootFrame, {1, -2, 3}, CQuaternion(CVector(0.3f, 1, 0.2f), 0.9f), 2.0f),
        camera(&a, {0.5f, 0.5f, -4}, CQuaternion(CVector(1, 0, 0), -0.4f), 0.5f),
        mesh(RootFrame, {-3, 1, 2}, CQuaternion(CVector(-1, 0.5f, 1), 2.1f), 3.0f) {}
  // Declaration order matters: camera takes the address of a as its parent, so a must be
  // constructed first and destroyed last.
  CFrame a, camera, mesh;
};

// A point of B lands where the frames themselves place it in A.
TEST_F(TransformTest, MapsPointsOfBIntoA) {
  CTransform t;
  t.SetRelative(&camera, &mesh, CTransform::kRotationTranslationScale);
  for (const CVector p : {CVector(0, 0, 0), CVector(1, 2, 3), CVector(-0.5f, 4, -1)}) {
    // A child of mesh placed at p gives the expected camera-space position without using
    // CTransform.
    CFrame probe(&mesh, p, {}, 1.0f);
    CVector expected, mapped;
    probe.GetPosition(expected, &camera);
    t.Apply(mapped, p);
    EXPECT_TRUE(VectorNear(mapped, expected, 1e-4f)) << p;
  }
  float scale;
  mesh.GetScale(scale, &camera);
  EXPECT_NEAR(t.scale, scale, 1e-5f);
}

TEST_F(TransformTest, RotationOnlyKeepsNoTranslationOrScale) {
  CTransform t;
  t.SetRelative(&camera, &mesh, CTransform::kRotation);
  EXPECT_EQ(t.translation, CVector());
  EXPECT_EQ(t.scale, 1.0f);
  CQuaternion relative;
  mesh.GetRotation(relative, &camera);
  EXPECT_TRUE(MatrixNear(t.matrix, CMatrix3(relative)));
}

TEST_F(TransformTest, SameFrameGivesTheIdentity) {
  CTransform t;
  t.SetRelative(&camera, &camera, CTransform::kRotationTranslationScale);
  EXPECT_TRUE(VectorNear(t.translation, CVector()));
  EXPECT_TRUE(MatrixNear(t.matrix, CMatrix3()));
  EXPECT_NEAR(t.scale, 1.0f, 1e-6f);
}

TEST_F(TransformTest, OtherPartsGiveExactlyTheIdentity) {
  for (int parts : {0, 1, 3, 6, 8, -1}) {
    CTransform t;
    // Non-identity values are put in first, so the checks fail if SetRelative returns without
    // resetting them.
    t.translation = {1, 2, 3};
    t.scale = 5;
    t.SetRelative(&camera, &mesh, parts);
    EXPECT_EQ(t.translation, CVector());
    EXPECT_EQ(t.matrix, CMatrix3());
    EXPECT_EQ(t.scale, 1.0f);
  }
}

}  // namespace
