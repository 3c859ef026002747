#pragma once
// Shadows of entities on the pre-rendered background by shadow mapping: a shadow camera looks at
// the entity and renders it into a 16-bit depth texture; the projector finds the screen polygon
// where that camera's view volume meets the ground, marks it in the span buffer and fills it with
// the rasterizer's shadow routine, which darkens the pixels whose background lies behind the
// shadow texture's depth as seen from the shadow camera.
#include <cstdint>
#include <vector>

#include "geometry3d/Camera.h"
#include "geometry3d/Frame.h"
#include "geometry3d/OrientedBox.h"
#include "geometry3d/SpanBuffer.h"
#include "geometry3d/Vector.h"
#include "image/Draw.h"
#include "image/Image.h"
#include "raster/RasterState.h"

// Angle of an integer vector in [0, 2 pi); -1 for (0, 0).
float PointAngle(int32_t dx, int32_t dy);
// Whether p comes before q around the pivot: by angle, then nearer first.
bool CompareByAngle(const CPoint& p, const CPoint& q, const CPoint& pivot);
// Where p lies relative to the directed segment a to b: 0 left turn (cross > 0), 1 right turn or
// a zero-length vector, 2 collinear behind a, 3 beyond b, 4 between, 5 on a, 6 on b.
int TurnClass(const CPoint& p, const CPoint& a, const CPoint& b);
// The convex hull by the Graham scan: pivot the topmost point (then leftmost), the others by
// angle, duplicates and collinear points dropped. Fewer than three points come back as they are
// left after dropping.
std::vector<CPoint> GrahamHull(std::vector<CPoint> points);

// Fills the rasterizer's shadow projection: a target pixel (x, y) with depth z of the scene camera
// a maps into the shadow texture of camera b. Also empties the rasterizer's vertex list.
void SetupShadowProjection(RasterState& state, uint32_t mode, CCamera& a, CCamera& b);

class CShadowProjector {
 public:
  // Aims and zooms the shadow camera so the entity's bounds fill its texture.
  void FitCamera();
  // The outline of the shadow on the target, added to the span buffer (empty when none).
  void ComputeOutline(CSpanBuffer& spans);
  // Darkens the outline's pixels whose background the shadow texture occludes.
  void Draw();

  CMipImage shadowTexture;  // z16, rendered from the shadow camera
  CImage* depthImage = nullptr;
  CImage* targetImage = nullptr;
  CCamera* shadowCamera = nullptr;
  CCamera* sceneCamera = nullptr;
  CVector planeNormal{0, 1, 0};
  float planeDistance = 0.0f;  // 0 is taken as 1.0
  CFrame* planeFrame = nullptr;
  COrientedBox bounds;
  CFrame* referenceFrame = nullptr;
  std::vector<CPoint> outline;
  int32_t depthBias = 0;
  CColor32 shadowColour = 0;
  RasterState raster;
};
