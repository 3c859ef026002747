/*
 * Checks the nine floats that MakeLookAtBasis writes: component i of the right, back and up
 * vectors sits at 3 * i, 3 * i + 1 and 3 * i + 2. The back column is the direction reversed and
 * normalised. Inputs need not have unit length, and plain float structs work as well as the
 * library's own types.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "image/LookAt.h"

namespace {

TEST(MakeLookAtBasis, ColumnsAreRightBackAndUp) {
  struct Case {
    LookAtVector up, direction;
    LookAtVector r, n, u;
  };
  const Case cases[] = {
      {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
      // Lengths do not matter, and an up vector leaning forward is straightened.
      {{0, 5, 3}, {0, 0, 9}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
      {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    LookAtMatrix m;
    MakeLookAtBasis(m, c.up, c.direction);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(m[3 * i + 0], c.r[i], 1e-6f);
      EXPECT_NEAR(m[3 * i + 1], c.n[i], 1e-6f);
      EXPECT_NEAR(m[3 * i + 2], c.u[i], 1e-6f);
    }
  }
}

TEST(MakeLookAtBasis, ParallelVectorsGiveNonFiniteComponents) {
  LookAtMatrix m;
  // Parallel vectors have a zero cross product, so there is no right vector to normalise.
  MakeLookAtBasis(m, {0, 0, 1}, {0, 0, 2});
  EXPECT_FALSE(std::isfinite(m[0]));
}

struct Vec {
  float x, y, z;
};
struct Mat {
  float m[9];
};

TEST(MakeLookAtBasis, WorksOnOtherVectorTypes) {
  Mat out{};
  MakeLookAtBasis(out, Vec{0, 1, 0}, Vec{0, 0, 1});
  EXPECT_FLOAT_EQ(out.m[0], 1.0f);
  EXPECT_FLOAT_EQ(out.m[7], -1.0f);
}

}  // namespace
