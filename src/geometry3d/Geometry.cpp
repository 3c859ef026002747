/*
 * Computes nearest points, plane crossings, triangle contacts and overlap tests from plain vector
 * arithmetic. The segment-plane test only checks the sides and leaves the crossing itself to the
 * line test, and both public triangle tests share one routine that differs in whether the crossing
 * must lie between the end points. Misses return the start point with a zero flag, so the flag has
 * to be read before the point.
 */
#include "geometry3d/Geometry.h"

#include <cmath>

float Dot(const CVector& a, const CVector& b) { return DotProduct(a, b); }

CVector ProjectPointOnLine(const CVector& p, const CVector& a, const CVector& b) {
  const CVector d = b - a;
  return a + d * (DotProduct(p - a, d) / DotProduct(d, d));
}

CVector ClosestPointOnSegment(const CVector& p, const CVector& a, const CVector& b) {
  const CVector d = b - a;
  const float length = std::sqrt(d.SquaredLength());
  if (length == 0.0f) return a;
  const CVector u = d * (1.0f / length);
  // With u of unit length, t is a distance from a and is clamped to 0..length. For a = (0,0,0), b
  // = (10,0,0) and p = (12,3,0), t is 12, becomes 10, and the result is b.
  float t = DotProduct(p - a, u);
  if (t < 0.0f)
    t = 0.0f;
  else if (t > length)
    t = length;
  return a + u * t;
}

CVector ProjectPointOnPlane(const CVector& p, const CVector& n, float d) {
  const float q = DotProduct(n, n);
  if (q == 0.0f) return p;
  // Dividing by n.n makes the length of n cancel out. With n = (0,0,2), d = 4 and p = (0,0,5) the
  // factor is (10 - 4) / 4 = 1.5, which gives (0,0,2).
  return p - n * ((DotProduct(n, p) - d) / q);
}

CHitPoint IntersectLinePlane(const CVector& a, const CVector& b, const CVector& n, float d) {
  const CVector ab = b - a;
  const float den = DotProduct(n, ab);
  // The limit is not a pure angle: den also grows with the lengths of n and ab, so a segment of
  // length 0.0005 misses a unit-normal plane at any angle.
  if (std::fabs(den) > 0.001f) {
    const float t = (d - DotProduct(n, a)) / den;
    return {a + ab * t, 1};
  }
  return {a, 0};
}

CHitPoint IntersectSegmentPlane(const CVector& a, const CVector& b, const CVector& n, float d) {
  // Strictly opposite sides: an end point on the plane does not count.
  if ((DotProduct(n, a) - d) * (DotProduct(n, b) - d) < 0.0f) return IntersectLinePlane(a, b, n, d);
  return {a, 0};
}

namespace {

// The Moller-Trumbore test; bounded limits t to the segment.
CContact SegmentOrRayTriangle(const CVector& o, const CVector& e, const CVector& A,
                              const CVector& B, const CVector& C, uint32_t mask, bool bounded) {
  const CContact none{o, 0};
  const CVector e1 = B - A;
  const CVector e2 = C - A;
  const CVector d = e - o;
  const CVector p = CrossProduct(d, e2);
  const float det = DotProduct(p, e1);
  // A positive determinant: the segment runs against the normal E1 x E2, arriving from the front.
  const uint32_t side = det > 0.0f ? (mask & kSideFront) : (mask & kSideBack);
  // A side that the mask excludes leaves here, and so does a determinant near zero, before the
  // division below.
  if (side == 0 || std::fabs(det) <= kGeometryEpsilon) return none;
  const float inv = 1.0f / det;
  const CVector t = o - A;
  // u and v are the crossing's weights for B and C, and A gets 1 - u - v. The crossing is inside
  // the triangle only when none of the three is negative.
  const float u = DotProduct(t, p) * inv;
  if (u < 0.0f || u > 1.0f) return none;
  const CVector q = CrossProduct(t, e1);
  const float v = DotProduct(q, d) * inv;
  if (v < 0.0f || u + v > 1.0f) return none;
  // Measured in units of d: 0 is o and 1 is e.
  const float along = DotProduct(q, e2) * inv;
  if (bounded && (along < 0.0f || along > 1.0f)) return none;
  return {o + d * along, side | CContact::kInterior};
}

}  // namespace

CContact IntersectSegmentTriangle(const CVector& o, const CVector& e, const CVector& A,
                                  const CVector& B, const CVector& C, uint32_t mask) {
  return SegmentOrRayTriangle(o, e, A, B, C, mask, true);
}

CContact IntersectRayTriangle(const CVector& o, const CVector& e, const CVector& A,
                              const CVector& B, const CVector& C, uint32_t mask) {
  return SegmentOrRayTriangle(o, e, A, B, C, mask, false);
}

bool PointInSphere(const CVector& p, const CVector& c, float r) {
  return r * r - (c - p).SquaredLength() > 0.0f;
}

bool SpheresOverlap(const CVector& c1, float r1, const CVector& c2, float r2) {
  const float sum = r1 + r2;
  return sum * sum - (c2 - c1).SquaredLength() > 0.0f;
}

namespace {

// Sets one bit for each side that the point lies beyond. A point exactly on a face gets no bit, so
// it counts as inside.
uint32_t BoxOutcode(const CVector& p, const CBoundingBox& box) {
  uint32_t code = 0;
  if (p.x < box.min.x) code |= 1;
  if (p.x > box.max.x) code |= 2;
  if (p.y < box.min.y) code |= 4;
  if (p.y > box.max.y) code |= 8;
  if (p.z < box.min.z) code |= 16;
  if (p.z > box.max.z) code |= 32;
  return code;
}

}  // namespace

bool SegmentOverlapsBoundingBox(const CVector& p0, const CVector& p1, const CBoundingBox& box) {
  const uint32_t c0 = BoxOutcode(p0, box);
  const uint32_t c1 = BoxOutcode(p1, box);
  // Both ends beyond the same side.
  if (c0 & c1) return false;
  if (c0 == 0 && c1 == 0) return true;
  // Twice the usual half-sizes on both sides of every comparison, so nothing is halved.
  const CVector d = p1 - p0;
  const CVector t = (p0 + p1) - (box.min + box.max);
  const CVector s = box.max - box.min;
  using std::fabs;
  if (fabs(t.z * d.y - t.y * d.z) > fabs(s.y * d.z) + fabs(s.z * d.y)) return false;
  if (fabs(d.z * t.x - t.z * d.x) > fabs(s.z * d.x) + fabs(d.z * s.x)) return false;
  // The outcodes have already covered the box's own axes; these three tests use the cross products
  // of d with them. For the box -1..1 and the segment (3,0,0)-(0,3,0), this one compares 18 with
  // 12 and reports a miss although the ends share no outcode bit.
  if (fabs(t.y * d.x - d.y * t.x) > fabs(s.y * d.x) + fabs(d.y * s.x)) return false;
  if (fabs(DotProduct(t, d)) >
      fabs(s.x * d.x) + fabs(s.y * d.y) + fabs(s.z * d.z) + fabs(DotProduct(d, d)))
    return false;
  return true;
}
