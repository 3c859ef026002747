// Convex hulls, principal axes, oriented boxes and polytopes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "geometry3d/Hull.h"
#include "platform/Random.h"

namespace {

std::vector<CVector> CubeCorners(float size) {
  std::vector<CVector> corners;
  // The bits of i choose the coordinates: bit 0 for x, bit 1 for y, bit 2 for z. For example, i =
  // 5 gives (size, 0, size).
  for (int i = 0; i < 8; ++i)
    corners.push_back({(i & 1) ? size : 0.0f, (i & 2) ? size : 0.0f, (i & 4) ? size : 0.0f});
  return corners;
}

TEST(HullTest, CubeAndTetrahedron) {
  const std::vector<CVector> cube = CubeCorners(2.0f);
  const auto triangles = ComputeHullTriangles(cube);
  // Each of the six square faces is split into two triangles.
  EXPECT_EQ(triangles.size(), 12u);
  for (const auto& t : triangles) {
    // Indices come out in ascending order, so a triangle's index order says nothing about which
    // side faces outwards.
    EXPECT_LT(t[0], t[1]);
    EXPECT_LT(t[1], t[2]);
  }
  const CPolytope volume(cube);
  // The two triangles of a square face lie in one plane, which is stored once: 12 triangles give 6
  // planes.
  EXPECT_EQ(volume.Planes().size(), 6u);
  EXPECT_TRUE(volume.Contains({1, 1, 1}));
  // A point lying exactly on the face z = 2 counts as inside.
  EXPECT_TRUE(volume.Contains({1, 1, 2}));
  for (const CVector& corner : cube) EXPECT_TRUE(volume.Contains(corner));
  // One point just beyond each of the six faces, so a plane that is lost or turned round lets one
  // of them through.
  for (const CVector& outside :
       {CVector{1, 1, 2.01f}, CVector{-0.01f, 1, 1}, CVector{1, 2.01f, 1}, CVector{1, 1, -0.01f},
        CVector{2.01f, 1, 1}, CVector{1, -0.01f, 1}})
    EXPECT_FALSE(volume.Contains(outside)) << outside.x << "," << outside.y << "," << outside.z;

  const std::vector<CVector> tetrahedron = {{0, 0, 0}, {3, 0, 0}, {0, 3, 0}, {0, 0, 3}};
  EXPECT_EQ(ComputeHullTriangles(tetrahedron).size(), 4u);
  const CPolytope tetra(tetrahedron);
  EXPECT_EQ(tetra.Planes().size(), 4u);
  EXPECT_TRUE(tetra.Contains({0.5f, 0.5f, 0.5f}));
  // This point is within the tetrahedron's bounding cube; only the slanted face x + y + z = 3
  // excludes it, as its sum is 6.
  EXPECT_FALSE(tetra.Contains({2, 2, 2}));
}

TEST(HullTest, ReseedsTheSharedGeneratorSoRunsRepeat) {
  const std::vector<CVector> cube = CubeCorners(1.0f);
  const auto first = ComputeHullTriangles(cube);
  // Moves the shared generator to another state between the runs, so equal results show that the
  // hull does not depend on the caller's seed.
  platform::Srand(99);
  const auto second = ComputeHullTriangles(cube);
  EXPECT_EQ(first, second);
  // The generator continues the sequence seeded with 367 after the 24 jitter draws.
  const int next = platform::Rand();
  platform::Srand(367);
  // Eight corners at three draws each make 24; replaying them brings the generator to where the
  // hull left it.
  for (int i = 0; i < 24; ++i) platform::Rand();
  EXPECT_EQ(next, platform::Rand());
}

TEST(HullTest, APolytopeWithoutPlanesContainsEverything) {
  const CPolytope empty(std::vector<CVector>{});
  EXPECT_TRUE(empty.Planes().empty());
  // Containment means failing no plane, so with no planes even a far point passes.
  EXPECT_TRUE(empty.Contains({1e6f, -1e6f, 3}));
}

TEST(HullTest, ManyPointsNeverOverflowTheStore) {
  // The fixed seed gives the same points on each run.
  std::mt19937 random(7);
  std::normal_distribution<float> gauss(0.0f, 10.0f);
  // Points on a sphere are all hull vertices: 2n - 4 faces, each with every point on one side.
  std::vector<CVector> sphere;
  for (int i = 0; i < 300; ++i) {
    const CVector v{gauss(random), gauss(random), gauss(random)};
    // Scaling by 10 over the length moves the point onto the sphere of radius 10.
    sphere.push_back(v * (10.0f / std::sqrt(v.SquaredLength())));
  }
  const auto triangles = ComputeHullTriangles(sphere);
  // From Euler's formula V - E + F = 2 with 3F = 2E, since each edge borders two triangles: 300
  // points give 596 faces.
  EXPECT_EQ(triangles.size(), 2 * sphere.size() - 4);
  for (const auto& t : triangles) {
    const CVector &a = sphere[t[0]], &b = sphere[t[1]], &c = sphere[t[2]];
    const CVector n = CrossProduct(b - a, c - a);
    // n is not normalised, so s is the distance times the length of n; scaling the tolerance alike
    // makes it a distance of 0.001.
    const float tolerance = 1e-3f * std::sqrt(n.SquaredLength());
    int above = 0, below = 0;
    for (const CVector& p : sphere) {
      const float s = DotProduct(n, p - a);
      above += s > tolerance;
      below += s < -tolerance;
    }
    // Either side may be the empty one, because the sorted indices do not keep the winding.
    EXPECT_TRUE(above == 0 || below == 0);
  }
  // A cloud with most points inside: many more live tetrahedra than hull faces, within the store.
  std::vector<CVector> cloud;
  for (int i = 0; i < 600; ++i) cloud.push_back({gauss(random), gauss(random), gauss(random)});
  // The exact face count of a random cloud is not known beforehand, so this only asks for more
  // than a single tetrahedron has.
  EXPECT_GT(ComputeHullTriangles(cloud).size(), 4u);
}

TEST(HullTest, EigenVectorsOfADiagonalMatrixAreTheIdentity) {
  const float diagonal[9] = {3, 0, 0, 0, 5, 0, 0, 0, 7};
  const CEigenSystem e = ComputeEigenVectors(diagonal);
  EXPECT_EQ(e.values[0], 3.0f);
  EXPECT_EQ(e.values[1], 5.0f);
  EXPECT_EQ(e.values[2], 7.0f);
  EXPECT_EQ(e.vectors[0].x, 1.0f);
  EXPECT_EQ(e.vectors[1].y, 1.0f);
  EXPECT_EQ(e.vectors[2].z, 1.0f);
  EXPECT_EQ(e.vectors[0].y, 0.0f);

  // A symmetric matrix: A v = lambda v for each column of V.
  const float m[9] = {4, 1, 0.5f, 1, 3, 0.25f, 0.5f, 0.25f, 2};
  const CEigenSystem s = ComputeEigenVectors(m);
  for (int k = 0; k < 3; ++k) {
    // vectors[] holds the rows of V, so eigenvector k is gathered from component k of all three.
    // Indexing from x relies on x, y and z being adjacent.
    const float v[3] = {(&s.vectors[0].x)[k], (&s.vectors[1].x)[k], (&s.vectors[2].x)[k]};
    for (int row = 0; row < 3; ++row) {
      const float av = m[row * 3] * v[0] + m[row * 3 + 1] * v[1] + m[row * 3 + 2] * v[2];
      EXPECT_NEAR(av, s.values[k] * v[row], 1e-4f);
    }
  }
}

TEST(HullTest, OrientedBoxOfARotatedBox) {
  // A 10 x 4 x 2 box rotated 30 degrees about z, centred at (5, -3, 1).
  const float angle = 0.5235988f, c = std::cos(angle), s = std::sin(angle);
  const CVector ax{c, s, 0}, ay{-s, c, 0}, az{0, 0, 1}, centre{5, -3, 1};
  std::vector<CVector> corners;
  for (int i = 0; i < 8; ++i)
    corners.push_back(centre + ax * ((i & 1) ? 5.0f : -5.0f) + ay * ((i & 2) ? 2.0f : -2.0f) +
                      az * ((i & 4) ? 1.0f : -1.0f));
  const COrientedBox box = ComputeOrientedBox(corners);
  std::vector<float> halves(box.halfExtent, box.halfExtent + 3);
  // Which axis comes first is left open, so the half extents are sorted before being compared with
  // 1, 2 and 5.
  std::sort(halves.begin(), halves.end());
  EXPECT_NEAR(halves[0], 1.0f, 1e-3f);
  EXPECT_NEAR(halves[1], 2.0f, 1e-3f);
  EXPECT_NEAR(halves[2], 5.0f, 1e-3f);
  for (int k = 0; k < 3; ++k) {
    // Each axis is one of the box's edge directions, up to sign.
    const float best =
        std::max({std::fabs(DotProduct(box.axis[k], ax)), std::fabs(DotProduct(box.axis[k], ay)),
                  std::fabs(DotProduct(box.axis[k], az))});
    // For unit vectors the absolute dot product reaches 1 only when they are parallel.
    EXPECT_NEAR(best, 1.0f, 1e-3f) << k;
  }
  EXPECT_NEAR(box.centre.x, 5.0f, 1e-3f);
  EXPECT_NEAR(box.centre.y, -3.0f, 1e-3f);
  EXPECT_NEAR(box.centre.z, 1.0f, 1e-3f);

  // Too few points for a hull: the axis-aligned box with unit axes.
  const std::vector<CVector> pair = {{0, 0, 0}, {2, 4, 6}};
  const COrientedBox flat = ComputeOrientedBox(pair);
  EXPECT_EQ(flat.axis[0].x, 1.0f);
  // Half of the z span from 0 to 6.
  EXPECT_EQ(flat.halfExtent[2], 3.0f);
}

}  // namespace
