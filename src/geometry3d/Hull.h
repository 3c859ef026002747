#pragma once
// Convex hulls of point sets, the principal axes of a hull's surface, and convex volumes bounded
// by a hull's planes.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "geometry3d/OrientedBox.h"
#include "geometry3d/Plane.h"
#include "geometry3d/Vector.h"

// The triangles of the convex hull of the points, each three point numbers in increasing order
// (not oriented); empty when the computation gives up. Reseeds the shared random generator with
// 367 (the jitter that separates coplanar points).
std::vector<std::array<uint32_t, 3>> ComputeHullTriangles(std::span<const CVector> points);

struct CEigenSystem {
  float values[3] = {0, 0, 0};
  // Rows of the accumulated rotation: the eigenvector of value i is column i.
  CVector vectors[3];
};
// Cyclic Jacobi on a symmetric 3 x 3 matrix given row by row.
CEigenSystem ComputeEigenVectors(const float matrix[9]);

// A box along the principal axes of the points' hull surface, enclosing every point. With no
// hull (fewer than four points in general position), the axis-aligned box with unit axes.
COrientedBox ComputeOrientedBox(std::span<const CVector> points);

// A convex volume: the planes of the points' hull, normals inward.
class CPolytope {
 public:
  explicit CPolytope(std::span<const CVector> points);
  // True when no plane has the point outside; a polytope without planes contains everything.
  bool Contains(const CVector& p) const;
  const std::vector<CPlane>& Planes() const { return m_planes; }

 private:
  std::vector<CPlane> m_planes;
};
