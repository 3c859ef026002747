/*
 * Fits a shadow camera to a bounding volume, finds the screen polygon its shadow can touch and
 * rasterizes that polygon against the scene's depth image and the shadow map. FitCamera changes
 * the shadow camera, so it has to come before ComputeOutline and Draw, which read its placement
 * and projection. ComputeOutline leaves a convex polygon in outline, also added to the span
 * buffer, and Draw feeds the same polygon to the rasterizer. SetupShadowProjection passes the
 * mapping between the two cameras through the global Raster, so it must run again whenever either
 * camera moves.
 */
#include "geometry3d/ShadowProjector.h"

#include <algorithm>
#include <cmath>

#include "geometry3d/Boxes.h"
#include "geometry3d/FrameScale.h"
#include "geometry3d/Geometry.h"
#include "geometry3d/Matrix3.h"
#include "geometry3d/Quaternion.h"
#include "raster/RasterContext.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// Length of an integer vector, truncated.
int32_t IntLength(int32_t x, int32_t y) {
  // Squaring in double avoids the overflow of 32-bit products. (3, 4) gives 5, and (1, 1) gives 1.
  return int32_t(std::sqrt(double(x) * double(x) + double(y) * double(y)));
}

// A frame's world placement, brought up to date.
struct WorldPlacement {
  CVector position;
  CQuaternion rotation;
  float scale = 1.0f;
  explicit WorldPlacement(CFrame& frame) {
    frame.GetPosition(position, RootFrame);
    frame.GetRotation(rotation, RootFrame);
    frame.GetScale(scale, RootFrame);
  }
};

}  // namespace

// Angle of (dx, dy) in radians, from 0 up to a full turn, or -1 for the zero vector, which
// therefore sorts before any real angle. The arctangent covers only the half plane dx > 0, so the
// other side adds pi: (-1, 1) gives -pi/4 + pi = 3pi/4.
float PointAngle(int32_t dx, int32_t dy) {
  if (dx != 0) {
    const float t = std::atan(float(dy) / float(dx));
    if (dx < 0) return t + kPi;
    return dy >= 0 ? t : t + 2.0f * kPi;
  }
  if (dy == 0) return -1.0f;
  return dy > 0 ? kPi * 0.5f : kPi * 3.0f * 0.5f;
}

bool CompareByAngle(const CPoint& p, const CPoint& q, const CPoint& pivot) {
  const float a = PointAngle(p.x - pivot.x, p.y - pivot.y);
  const float b = PointAngle(q.x - pivot.x, q.y - pivot.y);
  if (a < b) return true;
  if (a > b) return false;
  // Equal angles put the nearer point first, the order in which GrahamHull looks for the farthest
  // point on its first ray.
  return IntLength(p.x - pivot.x, p.y - pivot.y) < IntLength(q.x - pivot.x, q.y - pivot.y);
}

// Where p lies relative to the line from a to b: 0 on the side of positive cross product, 1 on the
// other side or when a coincides with b or p. Points on the line get 2 behind a, 3 beyond b, 6 at
// b and 4 between. With a = (0, 0) and b = (2, 0), (1, 1) gives 0 and (3, 0) gives 3.
int TurnClass(const CPoint& p, const CPoint& a, const CPoint& b) {
  const int64_t ux = int64_t(b.x) - a.x, uy = int64_t(b.y) - a.y;
  const int64_t vx = int64_t(p.x) - a.x, vy = int64_t(p.y) - a.y;
  const int32_t lu = IntLength(int32_t(ux), int32_t(uy)), lv = IntLength(int32_t(vx), int32_t(vy));
  if (lu == 0 || lv == 0) return 1;
  const int64_t cross = ux * vy - uy * vx;
  if (cross > 0) return 0;
  if (cross < 0) return 1;
  if (ux * vx < 0 || uy * vy < 0) return 2;
  if (lu < lv) return 3;
  if (p.x == a.x && p.y == a.y) return 5;
  if (p.x == b.x && p.y == b.y) return 6;
  return 4;
}

// Convex hull by a sorted sweep around the lowest point, its corners turning toward positive cross
// product. Fewer than three points come back without a hull being built, and points all on one
// line leave just the two ends, so callers must check the size.
std::vector<CPoint> GrahamHull(std::vector<CPoint> points) {
  if (points.size() < 3) return points;
  // Pivot: smallest y, then smallest x, moved to the front; the sort's pivot is local to it.
  size_t lowest = 0;
  for (size_t i = 1; i < points.size(); ++i)
    if (points[i].y < points[lowest].y ||
        (points[i].y == points[lowest].y && points[i].x < points[lowest].x))
      lowest = i;
  std::swap(points[0], points[lowest]);
  const CPoint pivot = points[0];
  std::sort(points.begin() + 1, points.end(),
            [&pivot](const CPoint& p, const CPoint& q) { return CompareByAngle(p, q, pivot); });
  // Copies of the pivot have angle -1 and sort directly behind it, so they are removed here and
  // can't reach the turn tests as zero-length edges from the pivot.
  points.erase(
      std::unique(points.begin(), points.end(),
                  [](const CPoint& p, const CPoint& q) { return p.x == q.x && p.y == q.y; }),
      points.end());
  if (points.size() < 3) return points;
  // Points on the ray from the pivot through the second point: only the farthest starts the hull.
  size_t next = 2;
  while (next < points.size() && TurnClass(points[next], pivot, points[1]) == 3) ++next;
  // For (0, 0), (1, 0), (3, 0), (3, 2) the loop above stops at next = 3, and the hull starts as
  // (0, 0), (3, 0).
  std::vector<CPoint> hull = {pivot, points[next - 1]};
  for (; next < points.size(); ++next) {
    const CPoint& p = points[next];
    // Only a strict turn (0) keeps the last corner, so corners in the middle of a straight edge go
    // too. The size test protects the pivot and the first edge.
    while (hull.size() > 2 && TurnClass(p, hull[hull.size() - 2], hull.back()) != 0)
      hull.pop_back();
    hull.push_back(p);
  }
  return hull;
}

// Splits the mapping from a pixel of camera a to camera b into terms linear in row and column. Row
// times coef[0] plus column times coef[1] plus coef[2] is a's viewing ray at depth 1, turned into
// b's axes; scaling that by the pixel's depth and adding coef[3] gives the point in b's space,
// with X and Y already multiplied by the focal lengths.
void SetupShadowProjection(RasterState& state, uint32_t /*mode*/, CCamera& a, CCamera& b) {
  const WorldPlacement wa(a.frame), wb(b.frame);
  CQuaternion relative;
  wb.rotation.ConjugateMultiply(relative, wa.rotation);  // qB* x qA
  const CMatrix3 m(relative);
  CVector o;
  CQuaternion::InverseRotate(o, wb.rotation, wa.position - wb.position);
  const float ix = a.inverseFocalX, iy = a.inverseFocalY, cx = a.centreX, cy = a.centreY;
  const float fx = b.focalX, fy = b.focalY, centreX = b.centreX, centreY = b.centreY;
  // The map size comes from the bound texture, so the texture has to be set before this call;
  // otherwise b's own size is used.
  const float w = float(state.texture ? state.texture->Width() : uint32_t(b.width));
  const float h = float(state.texture ? state.texture->Height() : uint32_t(b.height));

  float(&coef)[4][4] = Raster.shadowCoef;
  // Lanes (Z, 0, X, Y): row 0 per target row, row 1 per target column, row 2 constants, row 3
  // the scene eye in the shadow camera's space.
  coef[0][0] = iy * m.m21;
  coef[0][2] = iy * fx * m.m01;
  coef[0][3] = iy * fy * m.m11;
  coef[1][0] = ix * m.m20;
  coef[1][2] = ix * fx * m.m00;
  coef[1][3] = ix * fy * m.m10;
  // A pixel's offset from the centre is (column - cx, row - cy); the centre's share is constant
  // over the image and is taken out once here.
  coef[2][0] = m.m22 - cx * ix * m.m20 - cy * iy * m.m21;
  coef[2][2] = fx * (m.m02 - cx * ix * m.m00 - cy * iy * m.m01);
  coef[2][3] = fy * (m.m12 - cx * ix * m.m10 - cy * iy * m.m11);
  coef[3][0] = o.z;
  coef[3][2] = fx * o.x;
  coef[3][3] = fy * o.y;
  for (auto& row : coef) row[1] = 0.0f;
  Raster.shadowOffsetX = centreX;
  Raster.shadowOffsetY = centreY;
  // The limits are relative to the projection centre, like X / Z before the offset is added. A map
  // 256 wide with its centre at 128 gives -128 to 128.
  Raster.shadowXLow = -centreX;
  Raster.shadowXHigh = w - centreX;
  Raster.shadowYLow = -centreY;
  Raster.shadowYHigh = h - centreY;
  Raster.ClearVertices();
}

// Works in two steps: the radius of the bounds sets the viewing distance, then the margins left
// around the projected box set the zoom.
void CShadowProjector::FitCamera() {
  if (!shadowCamera || !referenceFrame) return;
  CCamera& b = *shadowCamera;
  const int32_t w = int32_t(shadowTexture.Width()), h = int32_t(shadowTexture.Height());
  b.SetProjection(kPi * 0.11111111f, w, h, w, h);
  const WorldPlacement ref(*referenceFrame);
  float r;
  // A radius of zero counts as 1, which keeps the distance below from collapsing to zero.
  ScaleMul(r, ref.scale, bounds.radius != 0.0f ? bounds.radius : 1.0f);
  const int32_t vpWidth =
      b.viewport[CCamera::kViewportRight] - b.viewport[CCamera::kViewportLeft] + 1;
  const int32_t vpHeight =
      b.viewport[CCamera::kViewportBottom] - b.viewport[CCamera::kViewportTop] + 1;
  // A sphere of radius r touches a cone of half angle fov / 2 when its centre is r / sin(fov / 2)
  // away. With r = 1, a half angle of 10 degrees and a square viewport that is about 5.76.
  const float distance = float(vpWidth) * r / float(vpHeight) / std::sin(b.fov * 0.5f);
  CVector c;
  CQuaternion::Rotate(c, ref.rotation, bounds.centre * ref.scale);
  c += ref.position;
  CVector p;
  b.frame.GetPosition(p, referenceFrame);
  CVector dir;
  const CVector toward = c - p;
  if (toward.SquaredLength() == 0.0f) return;  // no bearing to keep
  toward.Normalized(dir);
  b.frame.SetRotation(referenceFrame, CQuaternion(dir, CVector{0, -1, 0}));
  b.frame.SetPosition(referenceFrame, c - dir * distance);

  const CProjectedRect projected = ProjectBoxCorners(b, referenceFrame, bounds);
  if (!projected.visible) return;
  const CRect& rect = projected.rect;
  float fx = b.focalX, fy = b.focalY;
  // A margin of half the texture or more would need an infinite zoom: keep one pixel.
  const int32_t halfW = w / 2, halfH = h / 2;
  // The smallest margin decides, so the zoom about the centre cannot push the opposite side out.
  // With w = 256, left = 32 and right = 216 the margins are 32 and 40, and the focal length grows
  // by 128 / (128 - 32) = 1.33.
  const int32_t mx = std::min({rect.left, w - rect.right, halfW - 1});
  const int32_t my = std::min({rect.top, h - rect.bottom, halfH - 1});
  // A box that touches or passes the edge has no positive margin and leaves the focal length
  // alone: this step only zooms in.
  if (mx > 0) fx = float(halfW) / float(halfW - mx) * fx;
  if (my > 0) fy = float(halfH) / float(halfH - my) * fy;
  b.SetFocal(fx, fy);
}

void CShadowProjector::ComputeOutline(CSpanBuffer& spans) {
  // Cleared before the checks, so each early return leaves an empty outline, which Draw skips.
  outline.clear();
  if (!shadowCamera || !sceneCamera || !referenceFrame || !targetImage) return;
  CCamera& a = *sceneCamera;
  CCamera& b = *shadowCamera;
  const WorldPlacement wb(b.frame), wa(a.frame);
  const CVector light = wb.position;

  CFrame* plane = planeFrame ? planeFrame : RootFrame;
  const WorldPlacement wp(*plane);
  float rootScale = 1.0f;
  RootFrame->GetScale(rootScale, RootFrame);
  CVector n;
  CQuaternion::Rotate(n, wp.rotation, planeNormal);
  float scaled, d;
  ScaleMul(scaled, wp.scale, planeDistance != 0.0f ? planeDistance : 1.0f);
  ScaleDiv(d, rootScale, scaled);

  // The far corners of the shadow camera's view volume, in world coordinates.
  const float left = float(b.viewport[CCamera::kViewportLeft]);
  const float right = float(b.viewport[CCamera::kViewportRight]);
  const float top = float(b.viewport[CCamera::kViewportTop]);
  const float bottom = float(b.viewport[CCamera::kViewportBottom]);
  auto farCorner = [&](float x, float y) {
    CVector view, world;
    // Unproject is given the reciprocal of the depth, here that of the far plane.
    b.Unproject(view, CVector{x, y, 1.0f / b.far});
    CQuaternion::Rotate(world, wb.rotation, view * wb.scale);
    return world + wb.position;
  };
  const CVector topLeft = farCorner(left, top), topRight = farCorner(right, top);
  const CVector bottomLeft = farCorner(left, bottom), bottomRight = farCorner(right, bottom);

  std::vector<CPoint> points;
  auto addGroundPoint = [&](const CVector& corner) {
    const CHitPoint hit = IntersectSegmentPlane(light, corner, n, d);
    // A ray that doesn't meet the plane on its way contributes the far corner itself, so the
    // outline still extends to the end of the light's volume.
    const CVector ground = hit.hit ? hit.point : corner;
    CVector view;
    CQuaternion::InverseRotate(view, wa.rotation, ground - wa.position);
    view = view * (1.0f / wa.scale);
    // Written as a negated comparison so that a NaN depth is clamped as well.
    if (!(view.z > a.near)) view.z = a.near;  // behind the eye: onto the near plane
    CVector screen;
    a.Project(screen, view);
    points.push_back({RasterTrunc(screen.x), RasterTrunc(screen.y)});
  };
  // With the box on screen, its rectangle takes the place of the two bottom corners; without it
  // all four corners are needed.
  const CProjectedRect box = ProjectBoxCorners(a, referenceFrame, bounds);
  if (box.visible) {
    const CRect& r = box.rect;
    points.push_back({r.left, r.bottom});
    points.push_back({r.left, r.top});
    points.push_back({r.right, r.top});
    points.push_back({r.right, r.bottom});
    addGroundPoint(topLeft);
    addGroundPoint(topRight);
  } else {
    addGroundPoint(bottomLeft);
    addGroundPoint(bottomRight);
    addGroundPoint(topLeft);
    addGroundPoint(topRight);
  }

  float minX = 3.4028235e38f, maxX = -3.4028235e38f, minY = 3.4028235e38f, maxY = -3.4028235e38f;
  for (const CPoint& p : points) {
    minX = std::min(minX, float(p.x));
    maxX = std::max(maxX, float(p.x));
    minY = std::min(minY, float(p.y));
    maxY = std::max(maxY, float(p.y));
  }
  // Points wholly beyond one side of the image end the work before a hull is built, with no spans
  // added.
  if (maxX < 0.0f || maxY < 0.0f || minX > float(targetImage->Width()) - 1.0f ||
      minY > float(targetImage->Height()) - 1.0f)
    return;

  std::vector<CPoint> hull = GrahamHull(std::move(points));
  // Points on a single line give a hull of two, which encloses no area.
  if (hull.size() < 3) return;
  outline = std::move(hull);
  spans.AddPolygon(outline.data(), int(outline.size()));
}

void CShadowProjector::Draw() {
  if (outline.size() < 3 || !targetImage || !depthImage || !sceneCamera || !shadowCamera) return;
  // Images the caller has not locked are locked for the draw (the rasterizer latches addresses).
  CImageLockScope targetLock(*targetImage, IMAGE_LOCK_WRITE);
  // The scopes unlock in reverse order when Draw returns, so the images stay locked until after
  // End.
  CImageLockScope depthLock(*depthImage, IMAGE_LOCK_READ);
  CImageLockScope mapLock(shadowTexture, IMAGE_LOCK_READ);
  raster.SetTarget(targetImage);
  raster.SetZBuffer(depthImage);
  raster.SetClipRect(
      CRect(0, 0, int32_t(targetImage->Width()) - 1, int32_t(targetImage->Height()) - 1));
  Raster.shadowBias = depthBias;
  raster.SetColor(shadowColour);
  // The map is bound before the selection, so even the first shadow of a run finds the shadow
  // row instead of record 0's wireframe.
  raster.SetTexture(&shadowTexture);
  raster.SelectRoutine(0x10117);
  raster.Begin();
  // Must follow SetTexture, whose size it reads, and precede the loop below, because it clears the
  // vertex list.
  SetupShadowProjection(raster, 0, *sceneCamera, *shadowCamera);
  for (const CPoint& p : outline) {
    RasterVertex v;
    v.x = float(p.x);
    v.y = float(p.y);
    Raster.AddVertex(v);
  }
  // The flag selects the state's own DrawTriangle; otherwise the routine held in Raster runs, and
  // if there is none nothing is drawn, but End is still called.
  if (Raster.curFlags & RASTER_DRAW_THROUGH_STATE)
    raster.DrawTriangle();
  else if (Raster.triangleRoutine)
    Raster.triangleRoutine();
  raster.End();
}
