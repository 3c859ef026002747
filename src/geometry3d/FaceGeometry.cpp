// The face tests: a segment or a sphere against one face of a runtime mesh, through the face and
// edge planes the mesh keeps, instead of the corners.
#include "geometry3d/Geometry.h"
#include "geometry3d/Mesh.h"

namespace {

// The face's plane and its three edge planes, or null when the mesh does not hold them (a face
// number beyond the mesh, a mesh built without edge planes).
const CPlane* EdgePlanesOf(const CMesh& mesh, uint16_t face) {
  if (face >= mesh.faceCount || size_t(face) >= mesh.facePlanes.size() ||
      mesh.edgePlanes.size() < 3 * (size_t(face) + 1))
    return nullptr;
  return &mesh.edgePlanes[3 * size_t(face)];
}

}  // namespace

CContact IntersectSegmentFace(const CVector& a, const CVector& b, const CMesh& mesh, uint16_t face,
                              uint32_t mask) {
  const CContact none{a, 0};
  const CPlane* edges = EdgePlanesOf(mesh, face);
  if (!edges) return none;
  const CPlane& plane = mesh.facePlanes[face];
  const float da = plane.SignedDistance(a);
  const uint32_t side = da > 0.0f ? (mask & kSideFront) : (mask & kSideBack);
  if (side == 0) return none;
  const float db = plane.SignedDistance(b);
  // The segment must cross the plane strictly.
  if (da * db >= 0.0f) return none;
  const CVector x = b - (b - a) * (db / (db - da));
  for (int k = 0; k < 3; ++k)
    if (edges[k].SignedDistance(x) < -kGeometryEpsilon) return none;
  return {x, side | CContact::kInterior};
}

CContact IntersectSphereFace(const CVector& c, float r, const CMesh& mesh, uint16_t face,
                             uint32_t mask, float tolerance) {
  const CContact none{c, 0};
  const CPlane* edges = EdgePlanesOf(mesh, face);
  if (!edges || mesh.indices.size() < 3 * (size_t(face) + 1)) return none;
  const CPlane& plane = mesh.facePlanes[face];
  const float s = plane.SignedDistance(c);
  const float lower = (mask & kSideBack) ? -r : 0.0f;
  const float upper = (mask & kSideFront) ? r : 0.0f;
  if (!(lower < s && s < upper)) return none;
  const uint32_t side = s < 0.0f ? CContact::kBack : CContact::kFront;

  for (int k = 0; k < 3; ++k) {
    const float e = edges[k].SignedDistance(c);
    if (!(e < tolerance)) continue;
    // The first edge the centre lies outside of decides alone.
    if ((mask & kTestEdges) && e * e + s * s < r * r) {
      const size_t first = mesh.indices[3 * size_t(face) + k];
      const size_t second = mesh.indices[3 * size_t(face) + (k + 1) % 3];
      if (first >= mesh.vertices.size() || second >= mesh.vertices.size()) return none;
      const CVector q = ClosestPointOnSegment(c, mesh.vertices[first], mesh.vertices[second]);
      if ((c - q).SquaredLength() < r * r) return {q, side | CContact::kEdge};
    }
    return none;
  }
  if (mask & kTestInterior)
    return {ProjectPointOnPlane(c, plane.normal, plane.d), side | CContact::kInterior};
  return none;
}
