#pragma once
// Tests and intersections of points, lines, segments, planes, spheres, triangles and the faces of a
// runtime mesh, in single-precision floats. Nothing here allocates, keeps state or fails: results
// come back by value and a miss is a flag value.
#include <cstdint>

#include "geometry3d/BoundingBox.h"
#include "geometry3d/HitPoint.h"
#include "geometry3d/Vector.h"

class CMesh;

// The smallest float step at 1: the determinant below which a segment runs along a triangle's
// plane, and how far outside an edge plane a crossing still counts as inside.
constexpr float kGeometryEpsilon = 1.1920929e-7f;

float Dot(const CVector& a, const CVector& b);

// Foot of the perpendicular from p on the infinite line through a and b (a and b must differ).
CVector ProjectPointOnLine(const CVector& p, const CVector& a, const CVector& b);
// The point of segment a-b nearest to p; a when the segment has length 0.
CVector ClosestPointOnSegment(const CVector& p, const CVector& a, const CVector& b);
// Foot of the perpendicular from p on the plane n.x = d (n of any length; p when n is zero).
CVector ProjectPointOnPlane(const CVector& p, const CVector& n, float d);

// The infinite line through a and b against the plane n.x = d: no hit when nearly parallel
// (|n.(b - a)| <= 0.001).
CHitPoint IntersectLinePlane(const CVector& a, const CVector& b, const CVector& n, float d);
// As the line, but only when a and b lie strictly on opposite sides.
CHitPoint IntersectSegmentPlane(const CVector& a, const CVector& b, const CVector& n, float d);

// Segment o-e against triangle A, B, C (front side: the segment runs against E1 x E2). Flags 9
// from the front, 10 from the back, filtered by the side mask; every bound is inclusive.
CContact IntersectSegmentTriangle(const CVector& o, const CVector& e, const CVector& A,
                                  const CVector& B, const CVector& C, uint32_t mask);
// The same without bounds along the line: e only gives the direction, and a crossing behind o or
// beyond e counts.
CContact IntersectRayTriangle(const CVector& o, const CVector& e, const CVector& A,
                              const CVector& B, const CVector& C, uint32_t mask);

// Segment a-b against face f of a mesh, through its face and edge planes. The segment must cross
// the face plane strictly. A face the mesh does not hold, or a mesh built without edge planes,
// gives no contact.
CContact IntersectSegmentFace(const CVector& a, const CVector& b, const CMesh& mesh, uint16_t face,
                              uint32_t mask);
// Sphere against face f: mask bits 1 front, 2 back, 4 edges, 8 interior; tolerance is the edge
// tolerance (the collision code passes 0.001). The first edge plane the centre lies outside of
// decides alone.
CContact IntersectSphereFace(const CVector& c, float r, const CMesh& mesh, uint16_t face,
                             uint32_t mask, float tolerance);

// Strict: a point on the sphere is outside, touching spheres do not overlap.
bool PointInSphere(const CVector& p, const CVector& c, float r);
bool SpheresOverlap(const CVector& c1, float r1, const CVector& c2, float r2);

// Separating-axis test of segment p0-p1 against an axis-aligned box; touching overlaps.
bool SegmentOverlapsBoundingBox(const CVector& p0, const CVector& p1, const CBoundingBox& box);
