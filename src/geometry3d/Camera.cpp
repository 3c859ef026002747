/*
 * Holds a camera's projection settings, maps points to and from the screen, and classifies points,
 * spheres and boxes against the visible volume. Setters store their value and then derive the
 * rest: size, aspect and field of view lead to focal lengths, and these to side planes and depth
 * factors. The classifiers read those derived values, so a setting changed without an update
 * leaves them stale. Their result is a set of bits for the planes crossed, with a separate one for
 * wholly outside; 0 also comes back for modes a test does not handle.
 */
#include "geometry3d/Camera.h"

#include <cmath>

#include "geometry3d/DbRecords.h"
#include "geometry3d/OrientedBox.h"
#include "geometry3d/Transform.h"
#include "image/Rect.h"

namespace {

// The vector must not have zero length.
CVector Unit(const CVector& v) { return v * (1.0f / std::sqrt(v.SquaredLength())); }

}  // namespace

// For 640 by 480 at 4:3 the pixels are square, so both focal lengths come out equal.
CCamera::CCamera() { SetProjection(kDefaultFov, 640, 480, 4, 3); }

void CCamera::SetNear(float n) {
  // Kept at 1 or more, so 1/near stays finite: 0.1 is stored as 1.
  near = n < 1.0f ? 1.0f : n;
  UpdateFrustum();
}

void CCamera::SetFar(float f) {
  far = f;
  // Kept apart from far, because UpdateFrustum recalculates far from this distance in
  // kPointWithFar mode.
  farDistance = f;
  UpdateFrustum();
}

void CCamera::SetCenter(float x, float y) {
  centreX = x;
  centreY = y;
  UpdateFrustum();
}

// Goes straight to UpdateFrustum, as UpdateProjection would overwrite the values in perspective
// and parallel mode. A later change of size, viewport or field of view does replace them there.
void CCamera::SetFocal(float x, float y) {
  focalX = x;
  focalY = y;
  UpdateFrustum();
}

void CCamera::SetWidth(int32_t w) {
  width = w;
  UpdateProjection();
}

void CCamera::SetHeight(int32_t h) {
  height = h;
  UpdateProjection();
}

void CCamera::SetProjection(float fovRadians, int32_t w, int32_t h, int32_t ax, int32_t ay) {
  fov = fovRadians;
  // A width of -1 keeps the stored size and aspect; the other three arguments are then ignored.
  if (w != -1) {
    width = w;
    height = h;
    aspectX = ax;
    aspectY = ay;
  }
  UpdateProjection();
}

void CCamera::SetViewport(int32_t top, int32_t bottom, int32_t right, int32_t left) {
  viewport[kViewportTop] = top;
  viewport[kViewportBottom] = bottom;
  viewport[kViewportRight] = right;
  viewport[kViewportLeft] = left;
  UpdateProjection();
}

void CCamera::SetViewport(const CRect& rect) {
  SetViewport(rect.top, rect.bottom, rect.right, rect.left);
}

void CCamera::UpdateProjection() {
  float x = 0.0f;
  switch (Mode()) {
    case kPerspective:
      x = float(width);
      break;
    case kParallel:
      x = 1.0f;
      break;
    // The remaining modes keep the focal lengths they have.
    default:
      UpdateFrustum();
      return;
  }
  // A 90 degree field of view on a width of 640 gives 640 / (2 * 1) = 320.
  focalX = x / (2.0f * std::tan(fov / 2.0f));
  // Divided as floats, since 640 / 480 in integers would be 1.
  focalY = focalX * (float(width) / float(height)) / (float(aspectX) / float(aspectY));
  UpdateFrustum();
}

void CCamera::UpdateFrustum() {
  const float vpTop = float(viewport[kViewportTop]);
  const float vpBottom = float(viewport[kViewportBottom]);
  const float vpRight = float(viewport[kViewportRight]);
  const float vpLeft = float(viewport[kViewportLeft]);
  const float cx = centreX, cy = centreY, fx = focalX, fy = focalY;
  inverseFocalX = 1.0f / fx;
  inverseFocalY = 1.0f / fy;
  const int32_t m = Mode();
  if (m == kPerspective) {
    // Window bounds at z = 1, one pixel wider than the viewport: left edge 0 with centre and focal
    // length 320 gives -321 / 320.
    windowLeft = (vpLeft - cx - 1.0f) * (1.0f / fx);
    windowRight = (vpRight - cx + 1.0f) * (1.0f / fx);
    windowTop = (vpTop - cy - 1.0f) / fy;
    windowBottom = (vpBottom - cy + 1.0f) / fy;
    // The normals point outward: -x + z * windowLeft is positive just when x lies left of the
    // window.
    leftNormal = Unit({-1.0f, 0.0f, windowLeft});
    rightNormal = Unit({1.0f, 0.0f, -windowRight});
    topNormal = Unit({0.0f, -1.0f, windowTop});
    bottomNormal = Unit({0.0f, 1.0f, -windowBottom});
  } else if (m == kPointWithFar || m == kPoint) {
    if (m == kPointWithFar) far = point.z - farDistance;
    // From the viewport's top-left and bottom-right corners on the plane z = 0 to the point: the
    // side planes pass through the point.
    const CVector a(point.x - (vpLeft - cx) / fx, point.y - (vpTop - cy) / fy, point.z);
    const CVector b(point.x - (vpRight - cx) / fx, point.y - (vpBottom - cy) / fy, point.z);
    // At right angles to a, since -a.z * a.x + a.x * a.z = 0. The right and bottom normals take
    // the opposite signs.
    leftNormal = Unit({-a.z, 0.0f, a.x});
    topNormal = Unit({0.0f, -a.z, a.y});
    rightNormal = Unit({b.z, 0.0f, -b.x});
    bottomNormal = Unit({0.0f, b.z, -b.y});
  }
  // Comes after the mode branches because one of them changes far, which must differ from near.
  // The pair makes depthScale - depthOffset / z equal 0 at near and 1 at far.
  depthScale = far / (far - near);
  depthOffset = near * depthScale;
}

void CCamera::Project(CVector& out, const CVector& p) const {
  switch (Mode()) {
    case kPerspective:
      out = {centreX + (p.x * focalX) / p.z, centreY + (p.y * focalY) / p.z, 1.0f / p.z};
      return;
    case kParallel:
      out = {centreX + p.x * focalX, centreY + p.y * focalY, 1.0f / p.z};
      return;
    case kPointWithFar:
    case kPoint: {
      // Where the line from the point through p meets the plane z = 0.
      const float a = p.z / (p.z - point.z);
      out = {centreX + focalX * (a * point.x + (1.0f - a) * p.x),
             centreY + focalY * ((1.0f - a) * p.y + a * point.y), 1.0f / p.z};
      return;
    }
    default:
      out = CVector();
  }
}

// Reverses Project for perspective and parallel only; other modes get a default vector.
void CCamera::Unproject(CVector& out, const CVector& s) const {
  switch (Mode()) {
    case kPerspective: {
      const float z = 1.0f / s.z;
      out = {(s.x - centreX) * inverseFocalX * z, (s.y - centreY) * inverseFocalY * z, z};
      return;
    }
    case kParallel:
      out = {(s.x - centreX) / focalX, (s.y - centreY) / focalY, 1.0f / s.z};
      return;
    default:
      out = CVector();
  }
}

uint8_t CCamera::ClassifyPoint(const CVector& p) const {
  const int32_t m = Mode();
  if (m != kPerspective && m != kParallel && m != kPointWithFar && m != kPoint) return 0;
  uint8_t code = 0;
  if (p.z < near)
    code |= kNear;
  else if (p.z > far)
    code |= kFar;
  if (m == kPerspective) {
    // Multiplying by z avoids a division, so z = 0 needs no special case. With windowLeft -1 and z
    // = 10, x = -11 is left of the window and x = -10 is not.
    if (p.z * windowLeft > p.x)
      code |= kLeft;
    else if (p.x > p.z * windowRight)
      code |= kRight;
    if (p.z * windowTop > p.y)
      code |= kTop;
    else if (p.y > p.z * windowBottom)
      code |= kBottom;
    return code;
  }
  // No one-pixel margin here: the viewport bounds themselves.
  CVector s;
  Project(s, p);
  if (float(viewport[kViewportLeft]) > s.x)
    code |= kLeft;
  else if (s.x > float(viewport[kViewportRight]))
    code |= kRight;
  if (float(viewport[kViewportTop]) > s.y)
    code |= kTop;
  else if (s.y > float(viewport[kViewportBottom]))
    code |= kBottom;
  return code;
}

// Treats the object as the range z - r to z + r. With near 1 and far 100, z = 105 is outside for r
// = 3 but crosses far for r = 5.
uint8_t CCamera::DepthTest(float z, float r, bool sphere) const {
  if (z > near) {
    uint8_t code = 0;
    if (z - r <= near) code |= kNear;
    if (z < far) {
      if (z + r > far) code |= kFar;
    } else {
      if (z - r > far) return kOutside;
      code |= kFar;
    }
    return code;
  }
  if (z + r <= near) return kOutside;
  uint8_t code = kNear;
  // A centre at or before near can still reach past far; only spheres report that.
  if (sphere && z + r > far) code |= kFar;
  return code;
}

uint8_t CCamera::ClassifySphere(const CVector& c, float r) const {
  const int32_t m = Mode();
  if (m != kPerspective && m != kParallel) return 0;
  uint8_t code = DepthTest(c.z, r, true);
  if (code & kOutside) return code;
  if (m == kParallel) return code | ClassifyParallelSphere(c, r);

  // Each side plane has two non-zero components: x and z, or y and z.
  const float distances[4] = {
      leftNormal.x * c.x + leftNormal.z * c.z, rightNormal.x * c.x + rightNormal.z * c.z,
      topNormal.y * c.y + topNormal.z * c.z, bottomNormal.y * c.y + bottomNormal.z * c.z};
  const uint8_t bits[4] = {kLeft, kRight, kTop, kBottom};
  for (int k = 0; k < 4; ++k) {
    const float d = distances[k];
    // Distances are positive outside, and unit normals make them comparable with r. For r = 2, a
    // distance of 3 is outside, 1 or -1 crosses, and -3 is clear of the plane.
    if (d > 0.0f) {
      if (d > r) return kOutside;
      code |= bits[k];
    } else if (-d < r) {
      code |= bits[k];
    }
  }
  return code;
}

uint8_t CCamera::ClassifyParallelSphere(const CVector& c, float r) const {
  CVector s;
  Project(s, c);
  const float rx = r * focalX;
  const float ry = r * focalY;
  const float vpLeft = float(viewport[kViewportLeft]);
  const float vpRight = float(viewport[kViewportRight]);
  const float vpTop = float(viewport[kViewportTop]);
  const float vpBottom = float(viewport[kViewportBottom]);
  uint8_t code = 0;
  if (s.x < vpLeft) {
    // The centre is beyond the edge, so the sphere counts as outside unless its radius reaches
    // back over it.
    if (s.x + rx < vpLeft) return kOutside;
    code |= kLeft;
  } else if (s.x > vpRight) {
    if (s.x - rx > vpRight) return kOutside;
    code |= kRight;
  }
  if (s.y < vpTop) {
    if (s.y + ry < vpTop) return kOutside;
    // A sphere above the top edge is never tested against the bottom one.
    return code | kTop;
  }
  if (s.y > vpBottom) {
    if (s.y - ry > vpBottom) return kOutside;
    code |= kBottom;
  }
  return code;
}

uint8_t CCamera::ClassifyBox(const CTransform& transform, const COrientedBox& box) const {
  const int32_t m = Mode();
  CVector c;
  transform.Apply(c, box.centre);
  if (m == kParallel) {
    // Parallel mode tests the bounding sphere instead of the box. A zero radius counts as 1 before
    // scaling, and a zero product becomes 1.
    float r = transform.scale * (box.radius == 0.0f ? 1.0f : box.radius);
    if (r == 0.0f) r = 1.0f;
    return ClassifySphere(c, r);
  }
  if (m != kPerspective && m != kPointWithFar && m != kPoint) return 0;

  CVector e[3];
  for (int i = 0; i < 3; ++i) transform.matrix.Transform(e[i], box.axis[i] * box.halfExtent[i]);
  // The box's greatest reach in z from its centre: half axes with z parts 1, -2 and 0.5 reach 3.5.
  const float depthRadius = std::fabs(e[0].z) + std::fabs(e[1].z) + std::fabs(e[2].z);
  uint8_t code = DepthTest(c.z, depthRadius, false);
  if (code & kOutside) return code;

  // The side planes of modes 4 and 8 pass through the point.
  const CVector origin = m == kPerspective ? c : c - point;
  const CVector* normals[4] = {&leftNormal, &rightNormal, &topNormal, &bottomNormal};
  const uint8_t bits[4] = {kLeft, kRight, kTop, kBottom};
  for (int k = 0; k < 4; ++k) {
    const CVector& n = *normals[k];
    const float b = DotProduct(n, origin);
    // The same reach along the plane's normal. A centre 5 outside with reach 3 leaves even the
    // nearest corner 2 outside.
    const float a = std::fabs(DotProduct(n, e[0])) + std::fabs(DotProduct(n, e[1])) +
                    std::fabs(DotProduct(n, e[2]));
    if (b > 0.0f) {
      if (b > a) return kOutside;
      code |= bits[k];
    } else if (a > -b) {
      code |= bits[k];
    }
  }
  return code;
}

void CCamera::Setup(const CDbCamera& record, CCamera& camera) {
  // The -1 width keeps the camera's own size and aspect, so only the field of view is taken from
  // the record. The viewport is left alone too.
  camera.SetProjection(record.fov, -1, -1, 4, 3);
  camera.SetNear(record.near);
  camera.SetFar(record.far);
  camera.frame.SetRotation(RootFrame, record.rotation);
  camera.frame.SetPosition(RootFrame, record.position);
  camera.name = record.name;
}
