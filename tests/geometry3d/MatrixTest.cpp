#include <gtest/gtest.h>

#include <cmath>

#include "GeometryTestUtil.h"
#include "geometry3d/Matrix3.h"
#include "geometry3d/Quaternion.h"

namespace {

TEST(Matrix3Test, DefaultIsIdentityAndTransformMultipliesColumnVectors) {
  EXPECT_EQ(CMatrix3(), CMatrix3(1, 0, 0, 0, 1, 0, 0, 0, 1));
  const CMatrix3 m(1, 2, 3, 4, 5, 6, 7, 8, 9);
  CVector out;
  m.Transform(out, {1, 0, -1});
  EXPECT_EQ(out, CVector(-2, -2, -2));
  EXPECT_EQ(m.At(1, 2), 6.0f);
  EXPECT_EQ(m.At(2, 0), 7.0f);
}

TEST(Matrix3Test, RotationMatrixOfAQuarterTurnAboutZ) {
  const CMatrix3 m(CQuaternion(CVector(0, 0, 1), kPi / 2));
  EXPECT_TRUE(MatrixNear(m, CMatrix3(0, -1, 0, 1, 0, 0, 0, 0, 1)));
}

struct BasisCase {
  const char* name;
  CVector direction, up;
};

class Matrix3Basis : public testing::TestWithParam<BasisCase> {};

// Columns r, v, d: unit, perpendicular, right-handed, the third the normalised direction.
TEST_P(Matrix3Basis, IsOrthonormalWithZAlongTheDirection) {
  const BasisCase& c = GetParam();
  const CMatrix3 m(c.direction, c.up);
  const CVector r = Column(m, 0), v = Column(m, 1), d = Column(m, 2);
  CVector expected;
  c.direction.Normalized(expected);
  EXPECT_TRUE(VectorNear(d, expected));
  EXPECT_NEAR(r.SquaredLength(), 1.0f, 1e-5f);
  EXPECT_NEAR(v.SquaredLength(), 1.0f, 1e-5f);
  EXPECT_NEAR(DotProduct(r, v), 0.0f, 1e-5f);
  EXPECT_NEAR(DotProduct(r, d), 0.0f, 1e-5f);
  EXPECT_NEAR(DotProduct(v, d), 0.0f, 1e-5f);
  EXPECT_TRUE(VectorNear(CrossProduct(r, v), d));
  // The quaternion of the basis turns z onto the direction.
  CVector z;
  CQuaternion::Rotate(z, CQuaternion(c.direction, c.up), {0, 0, 1});
  EXPECT_TRUE(VectorNear(z, expected));
}

INSTANTIATE_TEST_SUITE_P(
    Directions, Matrix3Basis,
    testing::Values(BasisCase{"forward", {0, 0, 5}, {0, 1, 0}},
                    BasisCase{"oblique", {1, -2, 3}, {0, 1, 0}},
                    BasisCase{"parallel", {0, 3, 0}, {0, 1, 0}},
                    BasisCase{"antiparallel", {0, -1, 0}, {0, 1, 0}},
                    BasisCase{"parallelOblique", {2, 4, 6}, {1, 2, 3}},
                    // Moving the components of (1, 1, 1) leaves it parallel: second fallback.
                    BasisCase{"parallelDiagonal", {1, 1, 1}, {2, 2, 2}},
                    BasisCase{"noUp", {0.3f, 0.1f, -2}, {0, 0, 0}}),
    [](const testing::TestParamInfo<BasisCase>& info) { return info.param.name; });

TEST(Matrix3Test, BasisAxesFollowDirectionAndAwayFromUp) {
  // Looking along z with y up: x = d x u = -x, and y points down, away from up.
  const CMatrix3 m(CVector(0, 0, 1), CVector(0, 1, 0));
  EXPECT_TRUE(MatrixNear(m, CMatrix3(-1, 0, 0, 0, -1, 0, 0, 0, 1)));
  const CMatrix3 oblique(CVector(1, 0, 1), CVector(0, 1, 0));
  EXPECT_LT(DotProduct(Column(oblique, 1), CVector(0, 1, 0)), 0.0f);
}

TEST(Matrix3Test, ParallelUpUsesTheRotatedUpVector) {
  // d = (0, 1, 0), u moved one place = (1, 0, 0): r = d x (1, 0, 0) = (0, 0, -1).
  const CMatrix3 m(CVector(0, 2, 0), CVector(0, 1, 0));
  EXPECT_TRUE(VectorNear(Column(m, 0), {0, 0, -1}));
  EXPECT_TRUE(VectorNear(Column(m, 1), {-1, 0, 0}));
}

}  // namespace
