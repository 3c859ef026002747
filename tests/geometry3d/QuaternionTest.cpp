/*
 * Checks quaternion arithmetic with the scalar part stored last: products, construction from an
 * axis or Euler angles, rotation of vectors, conversion to and from matrices, and Slerp. Results
 * are compared exactly where the arithmetic allows it and within a tolerance elsewhere. The tests
 * share no state, but later ones build their expected values from the constructors and products
 * tested earlier, so a fault there shows up in several tests.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "GeometryTestUtil.h"
#include "geometry3d/Matrix3.h"
#include "geometry3d/Quaternion.h"

namespace {

struct ProductCase {
  CQuaternion a, b, product;
};

TEST(QuaternionTest, HamiltonProductOfUnitQuaternions) {
  const CQuaternion i(1, 0, 0, 0), j(0, 1, 0, 0), k(0, 0, 1, 0), one;
  // The basis products fix the sign convention: i * j is k, while j * i is -k. In the last row w
  // is 4*8 - (1*5 + 2*6 + 3*7) = -6 and x is 4*5 + 1*8 + 2*7 - 3*6 = 24.
  const ProductCase cases[] = {
      {i, j, k},
      {j, i, {0, 0, -1, 0}},
      {j, k, i},
      {k, i, j},
      {i, i, {0, 0, 0, -1}},
      {one, {0.1f, 0.2f, 0.3f, 0.9f}, {0.1f, 0.2f, 0.3f, 0.9f}},
      // A general product, worked by hand: (1,2,3,4) * (5,6,7,8).
      {{1, 2, 3, 4}, {5, 6, 7, 8}, {24, 48, 48, -6}},
  };
  for (const ProductCase& c : cases) {
    CQuaternion out;
    c.a.Multiply(out, c.b);
    EXPECT_EQ(out, c.product) << c.a << " * " << c.b;
    EXPECT_EQ(c.a * c.b, c.product);
    // this* * q is the product with the conjugate on the left.
    CQuaternion conj;
    c.a.ConjugateMultiply(conj, c.b);
    EXPECT_EQ(conj, c.a.Conjugate() * c.b);
  }
}

TEST(QuaternionTest, AxisAngleAndRotation) {
  const CQuaternion q(CVector(0, 0, 2), kPi / 2);  // the axis length does not matter
  EXPECT_TRUE(QuaternionNear(q, {0, 0, std::sqrt(0.5f), std::sqrt(0.5f)}));
  // A positive quarter turn about z takes +x to +y, which fixes the direction of rotation.
  CVector out;
  CQuaternion::Rotate(out, q, {1, 0, 0});
  EXPECT_TRUE(VectorNear(out, {0, 1, 0}));
  CQuaternion::InverseRotate(out, q, {0, 1, 0});
  EXPECT_TRUE(VectorNear(out, {1, 0, 0}));

  // Rotate and InverseRotate undo each other for a general rotation.
  const CQuaternion r(CVector(1, -2, 0.5f), 1.3f);
  const CVector v(0.3f, -4, 2.5f);
  CVector there, back;
  CQuaternion::Rotate(there, r, v);
  CQuaternion::InverseRotate(back, r, there);
  EXPECT_TRUE(VectorNear(back, v));
  // The rotation matrix rotates exactly as the quaternion does.
  CVector byMatrix;
  CMatrix3(r).Transform(byMatrix, v);
  EXPECT_TRUE(VectorNear(byMatrix, there));
}

TEST(QuaternionTest, ShortAxisGivesIdentityWhateverTheAngle) {
  for (float angle : {0.0f, 1.0f, kPi, -7.0f}) {
    // Both axes are too short to normalise, so the angle is dropped instead of dividing by a
    // length near zero.
    EXPECT_EQ(CQuaternion(CVector(1e-8f, 0, 0), angle), CQuaternion());
    EXPECT_EQ(CQuaternion(CVector(0, 0, 0), angle), CQuaternion());
  }
  // Just above 2^-23 the axis counts.
  EXPECT_NE(CQuaternion(CVector(0, 0, 1.3e-7f), 1.0f), CQuaternion());
}

TEST(QuaternionTest, EulerAnglesRotateAboutXThenYThenZ) {
  const float ax = 0.4f, ay = -1.1f, az = 2.0f;
  const CQuaternion qx(CVector(1, 0, 0), ax), qy(CVector(0, 1, 0), ay), qz(CVector(0, 0, 1), az);
  // In a product the right factor acts on the vector first, so qx stands last.
  EXPECT_TRUE(QuaternionNear(CQuaternion(ax, ay, az), qz * qy * qx));
  EXPECT_TRUE(QuaternionNear(CQuaternion(ax, 0.0f, 0.0f), qx));
}

TEST(QuaternionTest, MatrixRoundTripsGiveTheSameRotation) {
  // The turns of 2.9, 3.1 and -3.0 have a trace near -1 with x, y and z as the dominant axis in
  // turn. The last case, 120 degrees about (1, 1, 1), has trace 1 + 2 * cos(120°) = 0.
  const CQuaternion cases[] = {
      CQuaternion(),
      CQuaternion(CVector(1, 2, 3), 0.7f),
      CQuaternion(CVector(-1, 0.2f, 0.1f), 2.9f),
      CQuaternion(CVector(0.1f, -1, 0.3f), 3.1f),
      CQuaternion(CVector(0, 0.2f, -1), -3.0f),
      CQuaternion(CVector(1, 1, 1), 2.0f * kPi / 3),
  };
  for (const CQuaternion& q : cases) {
    const CMatrix3 m(q);
    // q and -q give the same matrix, so the sign cannot be recovered and only the rotation is
    // compared.
    EXPECT_TRUE(RotationNear(CQuaternion(m), q)) << q;
    EXPECT_TRUE(MatrixNear(CMatrix3(CQuaternion(m)), m)) << q;
  }
}

// Half turns have trace -1 and take the diagonal branch; ties keep the lower axis.
TEST(QuaternionTest, HalfTurnsPickTheAxisByStrictComparison) {
  EXPECT_EQ(CQuaternion(CMatrix3(CQuaternion(1, 0, 0, 0))), CQuaternion(1, 0, 0, 0));
  EXPECT_EQ(CQuaternion(CMatrix3(CQuaternion(0, 1, 0, 0))), CQuaternion(0, 1, 0, 0));
  EXPECT_EQ(CQuaternion(CMatrix3(CQuaternion(0, 0, 1, 0))), CQuaternion(0, 0, 1, 0));
  // About (1, 1, 0): m00 == m11, so x is computed first from the square root.
  const float h = std::sqrt(0.5f);
  const CQuaternion diagonal(h, h, 0, 0);
  const CQuaternion back(CMatrix3{0, 1, 0, 1, 0, 0, 0, 0, -1});
  // The root is of 1 + m00 - m11 - m22 = 1 + 0 - 0 + 1 = 2, and half of it is about 0.7071.
  EXPECT_EQ(back.x, 0.5f * std::sqrt(2.0f));
  EXPECT_TRUE(RotationNear(back, diagonal));
}

TEST(QuaternionTest, SlerpEndsAndMiddle) {
  const CQuaternion q1(CVector(0, 0, 1), 0.0f), q2(CVector(0, 0, 1), kPi / 2);
  CQuaternion out;
  Slerp(out, q1, q2, 0.0f);
  EXPECT_TRUE(QuaternionNear(out, q1));
  Slerp(out, q1, q2, 1.0f);
  EXPECT_TRUE(QuaternionNear(out, q2));
  Slerp(out, q1, q2, 0.5f);
  EXPECT_TRUE(QuaternionNear(out, CQuaternion(CVector(0, 0, 1), kPi / 4)));
  // The midpoint alone would not tell Slerp from a normalised linear blend. At a quarter that
  // blend turns about 21.6 degrees, not 22.5.
  Slerp(out, q1, q2, 0.25f);
  EXPECT_TRUE(QuaternionNear(out, CQuaternion(CVector(0, 0, 1), kPi / 8)));
}

TEST(QuaternionTest, SlerpTakesTheShorterArc) {
  const CQuaternion q1(CVector(1, 0, 0), 0.3f);
  const CQuaternion r(CVector(0, 1, 0), 1.0f);
  const CQuaternion q2(-r.x, -r.y, -r.z, -r.w);  // the same rotation, opposite hemisphere
  CQuaternion out;
  Slerp(out, q1, q2, 1.0f);
  // The dot product of q1 and q2 is about -0.87, so the second end is negated and the curve
  // finishes at r, with q1 keeping its sign.
  EXPECT_TRUE(QuaternionNear(out, r));  // -q2
  Slerp(out, q1, q2, 0.0f);
  EXPECT_TRUE(QuaternionNear(out, q1));
  CQuaternion direct;
  Slerp(direct, q1, r, 0.4f);
  Slerp(out, q1, q2, 0.4f);
  EXPECT_TRUE(QuaternionNear(out, direct));
}

TEST(QuaternionTest, SlerpOfEqualRotationsIsALinearBlend) {
  const CQuaternion q(0.5f, 0.5f, 0.5f, 0.5f);
  CQuaternion out;
  // The dot product is 1, so the angle between the ends is zero and weights divided by its sine
  // would be 0/0.
  Slerp(out, q, q, 0.3f);
  // The weight is written as a subtraction so that it rounds as in the blend, since the comparison
  // is exact.
  const float a = 1.0f - 0.3f, b = 0.3f;
  EXPECT_EQ(out, CQuaternion(a * 0.5f + b * 0.5f, a * 0.5f + b * 0.5f, a * 0.5f + b * 0.5f,
                             a * 0.5f + b * 0.5f));
}

}  // namespace
