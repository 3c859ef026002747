#pragma once
// Operations on oriented and axis-aligned boxes: containment, sphere and segment tests, clipping,
// bounds of point sets and of boxes moved between frames, and the screen rectangle of a box. All in
// single-precision floats; nothing here allocates or fails.
#include <cstddef>
#include <cstdint>
#include <span>

#include "geometry3d/BoundingBox.h"
#include "geometry3d/HitPoint.h"
#include "geometry3d/OrientedBox.h"
#include "geometry3d/Vector.h"
#include "image/Rect.h"

class CCamera;
class CFrame;
class CFrameSet;
class CMesh;

struct CClippedSegment {
  CVector start;
  CVector end;
  uint8_t valid = 0;
};

// A box's rectangle on the screen, widened by one pixel on every side, and the largest 1/z among
// its projected points (the nearest). Not visible: all zero, depth -3.4028235e38.
struct CScreenRect {
  CRect rect;
  float depth = -3.4028235e38f;
  uint8_t visible = 0;
};

// The same without the depth.
struct CProjectedRect {
  CRect rect;
  uint8_t visible = 0;
};

// A rectangle in float screen units as the projections build it up.
struct CScreenBounds {
  float minX = 3.4028235e38f;
  float maxX = -3.4028235e38f;
  float minY = 3.4028235e38f;
  float maxY = -3.4028235e38f;
};

// Inside the bounding sphere (strictly) and within every slab (inclusive).
bool Contains(const CVector& p, const COrientedBox& box);

// Sphere against an oriented box. Mask bit 4 admits edge contacts (flags 5, the nearest point of
// the edge), bit 8 face contacts (flags 9, the centre projected on the face); a centre inside the
// box gives flags 32 and the centre, whatever the mask.
CContact IntersectSphereBox(const CVector& c, float r, const COrientedBox& box, uint32_t mask);
// The point where segment p0-p1 enters the box; no hit when p0 lies inside.
CHitPoint IntersectSegmentBox(const CVector& p0, const CVector& p1, const COrientedBox& box);
// The part of p0-p1 inside the box; the input unchanged with valid 0 when it finds none.
CClippedSegment ClipSegmentToBox(const CVector& p0, const CVector& p1, const COrientedBox& box);

// Bounds of the points; the inverted box for none.
CBoundingBox ComputeBoundingBox(std::span<const CVector> points);
// A box in source's coordinates bounded in target's (the eight corners moved through the world).
CBoundingBox TransformBoundingBox(CFrame* target, CFrame* source, const CBoundingBox& box);
// The box of an entity's mesh in reference's coordinates: each element's run of vertices (the
// mesh's per-element counts, in list order) placed by its element frame. Axis-aligned.
COrientedBox ComputeElementsBox(CFrame* reference, const CFrameSet& elements, const CMesh& mesh);

// The screen rectangle of a box given in frame's coordinates. A box crossing the near plane gets
// depth 1/near and its edges' crossings of the near plane in its rectangle.
CScreenRect ScreenRectOfBox(CCamera& camera, CFrame* frame, const COrientedBox& box);
CProjectedRect ProjectBoxCorners(CCamera& camera, CFrame* frame, const COrientedBox& box);
// Widens rect by the projection of the point where the camera-space segment a-b crosses the near
// plane.
void AddNearCrossingToRect(const CCamera& camera, CScreenBounds& rect, const CVector& a,
                           const CVector& b);
