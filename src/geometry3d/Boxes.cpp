/*
 * Tests points, spheres and segments against oriented boxes, gathers bounds across frames and
 * finds the screen rectangle of a box. The oriented tests project onto the three box axes and
 * compare with the half extents, which needs axes of unit length. Clipping builds on the
 * containment and entry tests, running the entry test from both ends when neither lies inside.
 * Projection moves the box into camera space, lets the camera classify it, and treats corners
 * before the near plane separately.
 */
#include "geometry3d/Boxes.h"

#include <algorithm>
#include <cmath>

#include "geometry3d/Camera.h"
#include "geometry3d/Frame.h"
#include "geometry3d/FrameSet.h"
#include "geometry3d/Geometry.h"
#include "geometry3d/Mesh.h"
#include "geometry3d/Quaternion.h"
#include "geometry3d/Transform.h"

// The sphere test rejects distant points before the three projections are worked out.
bool Contains(const CVector& p, const COrientedBox& box) {
  if (!PointInSphere(p, box.centre, box.radius)) return false;
  const CVector d = p - box.centre;
  for (int k = 0; k < 3; ++k)
    if (std::fabs(DotProduct(d, box.axis[k])) > box.halfExtent[k]) return false;
  return true;
}

// Finds one axis whose slab excludes the sphere's centre, then decides by the other two axes
// whether an edge or the face itself is met.
CContact IntersectSphereBox(const CVector& c, float r, const COrientedBox& box, uint32_t mask) {
  const CContact none{c, 0};
  if (!SpheresOverlap(c, r, box.centre, box.radius)) return none;
  const CVector d = c - box.centre;
  // The first axis whose slab does not hold the centre names the face the sphere meets.
  int i = -1;
  float signI = 1.0f;
  for (int k = 0; k < 3; ++k) {
    const float g = DotProduct(d, box.axis[k]);
    const float ag = std::fabs(g);
    // The gap to the slab exceeds the radius, so this axis separates the two. Exact touching goes
    // on.
    if (box.halfExtent[k] < ag - r) return none;
    if (ag > box.halfExtent[k]) {
      i = k;
      signI = g < 0.0f ? -1.0f : 1.0f;
      break;
    }
  }
  // All three slabs hold the centre, so it lies inside the box.
  if (i < 0) return {c, CContact::kInside};

  for (int j = 0; j < 3; ++j) {
    if (j == i) continue;
    const float v = DotProduct(d, box.axis[j]);
    const float av = std::fabs(v);
    if (av <= box.halfExtent[j]) continue;
    // Outside an edge of face i: the edge decides (a corner is an end of the edge).
    if ((mask & kTestEdges) && av < r + box.halfExtent[j]) {
      const float signJ = v < 0.0f ? -1.0f : 1.0f;
      // The axis numbers add up to 3, so i = 0 and j = 2 leave m = 1, the direction in which the
      // edge runs.
      const int m = 3 - i - j;
      const CVector mid = box.centre + box.axis[i] * (signI * box.halfExtent[i]) +
                          box.axis[j] * (signJ * box.halfExtent[j]);
      const CVector along = box.axis[m] * box.halfExtent[m];
      // The closest point is limited to the edge's ends, which covers the corners as well.
      const CVector q = ClosestPointOnSegment(c, mid + along, mid - along);
      if ((c - q).SquaredLength() < r * r) return {q, CContact::kFront | CContact::kEdge};
    }
    return none;
  }
  // Reached only when both other slabs hold the centre, so its projection falls within the face.
  if (mask & kTestInterior) {
    const CVector face = box.centre + box.axis[i] * (signI * box.halfExtent[i]);
    // Takes off the signed distance to the face plane. With the face at -2 and the centre at -3,
    // the distance is 1 along the outward side and the result lies at -2.
    return {c - box.axis[i] * DotProduct(c - face, box.axis[i]),
            CContact::kFront | CContact::kInterior};
  }
  return none;
}

namespace {

// Crossing of p0-p1 into the half-space behind the face plane through facePoint with outward
// normal n, accepted when it lies within the slabs of the two other axes.
bool CrossFace(const CVector& p0, const CVector& p1, const COrientedBox& box, int k,
               const CVector& facePoint, const CVector& n, CVector& out) {
  const float e0 = DotProduct(p0 - facePoint, n);
  const float e1 = DotProduct(p1 - facePoint, n);
  // Strictly opposite sides are required, so a segment parallel to the plane never reaches the
  // division below.
  if (!(e0 > 0.0f && e1 < 0.0f)) return false;
  const CVector d = p1 - p0;
  // Measured back from p1. With the plane at 2, p0 at 5 and p1 at -1 along n, the factor is 3 / -6
  // = -0.5, which leads to 2.
  const CVector x = p1 + d * (DotProduct(facePoint - p1, n) / DotProduct(d, n));
  for (int j = 0; j < 3; ++j) {
    if (j == k) continue;
    if (std::fabs(DotProduct(x - box.centre, box.axis[j])) > box.halfExtent[j]) return false;
  }
  out = x;
  return true;
}

}  // namespace

// A convex box is entered at most once, so the first accepted face crossing is the answer and the
// remaining axes need no test.
CHitPoint IntersectSegmentBox(const CVector& p0, const CVector& p1, const COrientedBox& box) {
  CVector x;
  for (int k = 0; k < 3; ++k) {
    const CVector& axis = box.axis[k];
    const CVector plus = box.centre + axis * box.halfExtent[k];
    const float e0 = DotProduct(p0 - plus, axis);
    const float e1 = DotProduct(p1 - plus, axis);
    // Starting beyond the + face rules out entering through the opposite one, so a miss here goes
    // straight to the next axis.
    if (e0 > 0.0f && e1 < 0.0f) {
      if (CrossFace(p0, p1, box, k, plus, axis, x)) return {x, 1};
      continue;
    }
    // On or beyond the + face without crossing into it: the segment cannot enter.
    if (e0 >= 0.0f) return {p0, 0};
    const CVector minus = box.centre - axis * box.halfExtent[k];
    // The axis is negated to give this face its outward normal.
    if (CrossFace(p0, p1, box, k, minus, -axis, x)) return {x, 1};
  }
  return {p0, 0};
}

CClippedSegment ClipSegmentToBox(const CVector& p0, const CVector& p1, const COrientedBox& box) {
  const bool in0 = Contains(p0, box);
  const bool in1 = Contains(p1, box);
  const CClippedSegment unchanged{p0, p1, 0};
  if (in0 && in1) return {p0, p1, 1};
  if (in1) {
    const CHitPoint x = IntersectSegmentBox(p0, p1, box);
    return x.hit ? CClippedSegment{x.point, p1, 1} : unchanged;
  }
  if (in0) {
    // Entered from the outside end.
    const CHitPoint x = IntersectSegmentBox(p1, p0, box);
    return x.hit ? CClippedSegment{p0, x.point, 1} : unchanged;
  }
  // With both ends outside, the entry seen from each end gives the two ends of the inner part.
  // Both must be found.
  const CHitPoint x = IntersectSegmentBox(p0, p1, box);
  const CHitPoint y = IntersectSegmentBox(p1, p0, box);
  return x.hit && y.hit ? CClippedSegment{x.point, y.point, 1} : unchanged;
}

CBoundingBox ComputeBoundingBox(std::span<const CVector> points) {
  CBoundingBox box = CBoundingBox::Empty();
  for (const CVector& p : points) box.Extend(p);
  return box;
}

// Both world placements are refreshed before they are read. The result bounds the moved corners,
// so rotation can enlarge it: a 2 by 2 square turned by 45 degrees about its normal becomes about
// 2.83 wide. The target's world scale must not be zero, as it divides.
CBoundingBox TransformBoundingBox(CFrame* target, CFrame* source, const CBoundingBox& box) {
  target->UpdateWorld();
  source->UpdateWorld();
  CBoundingBox result = CBoundingBox::Empty();
  for (int corner = 0; corner < 8; ++corner) {
    // Bits 0, 1 and 2 choose max for x, y and z: corner 5 is max x, min y, max z.
    const CVector p((corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                    (corner & 4) ? box.max.z : box.min.z);
    CVector world;
    CQuaternion::Rotate(world, source->WorldRotation(), p * source->WorldScale());
    world += source->WorldPosition();
    CVector local;
    // Undoes the target's placement in reverse order: position, rotation, then scale.
    CQuaternion::InverseRotate(local, target->WorldRotation(), world - target->WorldPosition());
    const float s = target->WorldScale();
    result.Extend({local.x / s, local.y / s, local.z / s});
  }
  return result;
}

COrientedBox ComputeElementsBox(CFrame* reference, const CFrameSet& elements, const CMesh& mesh) {
  CBoundingBox bounds = CBoundingBox::Empty();
  // The vertices come in one consecutive run per element; the end marker is not a vertex.
  const size_t vertexCount = std::min<size_t>(mesh.vertexCount, mesh.vertices.size());
  size_t first = 0;
  const size_t n = std::min(elements.elements.size(), mesh.boneVertexCounts.size());
  for (size_t e = 0; e < n && first < vertexCount; ++e) {
    // A run is cut at the end of the vertices: counts of 10 and 20 over 25 vertices give runs of
    // 10 and 15.
    const size_t count = std::min<size_t>(mesh.boneVertexCounts[e], vertexCount - first);
    if (count == 0) continue;
    CTransform t;
    t.SetRelative(reference, &elements.elements[e]->frame, CTransform::kRotationTranslationScale);
    for (size_t v = first; v < first + count; ++v) {
      CVector p;
      t.Apply(p, mesh.vertices[v]);
      bounds.Extend(p);
    }
    first += count;
  }
  COrientedBox box;
  box.Set((bounds.min + bounds.max) * 0.5f, {1, 0, 0}, {0, 1, 0}, {0, 0, 1},
          (bounds.max.x - bounds.min.x) * 0.5f, (bounds.max.y - bounds.min.y) * 0.5f,
          (bounds.max.z - bounds.min.z) * 0.5f);
  return box;
}

namespace {

// Trunc toward zero, kept within the int range so that a huge box cannot overflow the conversion.
int32_t TruncToInt(float v) {
  constexpr float kLimit = 2147483520.0f;  // the largest float below 2^31
  // The negated comparison also catches NaN, which has no int value. Both limits leave room for
  // the one-pixel widening in ProjectBox.
  if (!(v > -kLimit)) return -2147483520;
  if (!(v < kLimit)) return 2147483520;
  return int32_t(v);
}

CScreenRect ProjectBox(CCamera& camera, CFrame* frame, const COrientedBox& box) {
  CTransform t;
  t.SetRelative(&camera.frame, frame, CTransform::kRotationTranslationScale);
  const uint8_t code = camera.ClassifyBox(t, box);
  CScreenRect result;
  if (code & CCamera::kOutside) return result;

  CVector centre;
  t.Apply(centre, box.centre);
  CVector a[3];
  // Half axes are directions, so they get the matrix but no translation.
  for (int k = 0; k < 3; ++k) t.matrix.Transform(a[k], box.axis[k] * box.halfExtent[k]);
  // Corner i takes +a_k when bit k of i is set; its edges lead to the corners i ^ 1, i ^ 2, i ^ 4.
  CVector corners[8];
  bool nearer[8];
  for (int i = 0; i < 8; ++i) {
    corners[i] =
        centre + ((i & 1) ? a[0] : -a[0]) + ((i & 2) ? a[1] : -a[1]) + ((i & 4) ? a[2] : -a[2]);
    // When the box crosses no plane, the corners need no test of their own.
    nearer[i] = code != 0 && (camera.ClassifyPoint(corners[i]) & CCamera::kNear);
  }

  CScreenBounds r;
  float depth = -3.4028235e38f;
  bool visible = false;
  for (int i = 0; i < 8; ++i) {
    // Dividing by z at or behind the camera would give a useless or mirrored position. These
    // corners count through their edges further down.
    if (nearer[i]) continue;
    const float w = 1.0f / corners[i].z;
    const float x = corners[i].x * w;
    const float y = corners[i].y * w;
    if (x < r.minX) r.minX = x;
    if (x > r.maxX) r.maxX = x;
    if (y < r.minY) r.minY = y;
    if (y > r.maxY) r.maxY = y;
    if (w > depth) depth = w;
    visible = true;
  }
  // All corners lie before the near plane, so the bounds are still inverted.
  if (!visible) return result;
  // From x/z to pixels: 0.2 with focal length 500 and centre 320 gives 420. This must precede the
  // near crossings, which are added in pixels.
  r.minX = camera.focalX * r.minX + camera.centreX;
  r.maxX = camera.focalX * r.maxX + camera.centreX;
  r.minY = camera.focalY * r.minY + camera.centreY;
  r.maxY = camera.focalY * r.maxY + camera.centreY;

  if (code & CCamera::kNear) {
    depth = 1.0f / camera.near;
    for (int i = 0; i < 8; ++i) {
      if (!nearer[i]) continue;
      // Steps through 1, 2 and 4, the three neighbours along edges. Starting only from near
      // corners handles a crossing edge once.
      for (int bit = 1; bit < 8; bit <<= 1)
        if (!nearer[i ^ bit]) AddNearCrossingToRect(camera, r, corners[i], corners[i ^ bit]);
    }
  }
  // The extra pixel makes up for the truncation: a minimum of -3.5 becomes -4 and a maximum of
  // 20.9 becomes 21.
  result.rect = CRect(TruncToInt(r.minX) - 1, TruncToInt(r.minY) - 1, TruncToInt(r.maxX) + 1,
                      TruncToInt(r.maxY) + 1);
  result.depth = depth;
  result.visible = 1;
  return result;
}

}  // namespace

CScreenRect ScreenRectOfBox(CCamera& camera, CFrame* frame, const COrientedBox& box) {
  return ProjectBox(camera, frame, box);
}

CProjectedRect ProjectBoxCorners(CCamera& camera, CFrame* frame, const COrientedBox& box) {
  const CScreenRect r = ProjectBox(camera, frame, box);
  return {r.rect, r.visible};
}

void AddNearCrossingToRect(const CCamera& camera, CScreenBounds& rect, const CVector& a,
                           const CVector& b) {
  // Fraction of the way from a to b: near 1 with z running from 0 to 4 gives 0.25. The ends must
  // differ in z, which holds for ends on opposite sides of the plane.
  const float t = (camera.near - a.z) / (b.z - a.z);
  CVector s;
  camera.Project(s, {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), camera.near});
  if (s.x < rect.minX) rect.minX = s.x;
  if (s.x > rect.maxX) rect.maxX = s.x;
  if (s.y < rect.minY) rect.minY = s.y;
  if (s.y > rect.maxY) rect.maxY = s.y;
}
