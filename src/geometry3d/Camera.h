#pragma once
// A camera: the projection between its view space and the screen, the viewport, the view volume
// ready for fast rejection, and its placement as a frame. View space is the frame's local space:
// x to the right, y downward, z forward (depth).
//
// The vertex pipeline, the mesh drawers and the visibility tests read the members directly, so
// they are public. Every setter recomputes the derived members at once; mode, point and
// farDistance may be written directly and take effect at the next setter call.
#include <cstdint>
#include <string>

#include "geometry3d/Frame.h"
#include "geometry3d/Vector.h"

class COrientedBox;
class CTransform;
struct CDbCamera;
struct CRect;

class CCamera {
 public:
  // Projection modes (low four bits of mode; any other value projects nothing).
  static constexpr int32_t kPerspective = 1;
  static constexpr int32_t kParallel = 2;
  // Toward the point; mode 4 also derives far from point.z and farDistance.
  static constexpr int32_t kPointWithFar = 4;
  static constexpr int32_t kPoint = 8;

  // Outcodes of the classification operations.
  static constexpr uint8_t kLeft = 0x01;
  static constexpr uint8_t kTop = 0x02;
  static constexpr uint8_t kRight = 0x04;
  static constexpr uint8_t kBottom = 0x08;
  static constexpr uint8_t kNear = 0x10;
  static constexpr uint8_t kFar = 0x20;
  static constexpr uint8_t kOutside = 0x40;  // wholly outside, always alone

  // Viewport words, in their stored order.
  static constexpr int kViewportTop = 0;
  static constexpr int kViewportBottom = 1;
  static constexpr int kViewportRight = 2;
  static constexpr int kViewportLeft = 3;

  // 76 degrees, as the float product pi x 0.42222222.
  static constexpr float kDefaultFov = 1.3264502829916935f;

  CCamera();

  // Below 1.0 stores 1.0.
  void SetNear(float n);
  // Also sets farDistance.
  void SetFar(float f);
  void SetCenter(float x, float y);
  void SetFocal(float x, float y);
  void SetWidth(int32_t w);
  void SetHeight(int32_t h);
  // A width of -1 changes the fov alone and keeps size and aspect.
  void SetProjection(float fovRadians, int32_t width, int32_t height, int32_t aspectX,
                     int32_t aspectY);
  // The four inclusive bounds in their stored order: top row, bottom row, right column, left
  // column.
  void SetViewport(int32_t top, int32_t bottom, int32_t right, int32_t left);
  void SetViewport(const CRect& rect);
  void UpdateProjection();
  void UpdateFrustum();

  // Outcodes (0 wholly inside). The sphere and the point are in view space; the box is in another
  // frame, with the transform from that frame into view space.
  uint8_t ClassifySphere(const CVector& centre, float radius) const;
  uint8_t ClassifyBox(const CTransform& transform, const COrientedBox& box) const;
  uint8_t ClassifyPoint(const CVector& p) const;

  // Screen x, screen y and 1/z of a view-space point, and back.
  void Project(CVector& out, const CVector& p) const;
  void Unproject(CVector& out, const CVector& s) const;

  // Fov, depth range, placement and name from a scene-database camera record.
  static void Setup(const CDbCamera& record, CCamera& camera);

  float focalX = 0.0f;
  float focalY = 0.0f;
  float centreX = 0.0f;
  float centreY = 0.0f;
  float inverseFocalX = 0.0f;
  float inverseFocalY = 0.0f;
  float near = 1.0f;
  float far = 32000.0f;
  // The perspective window at depth 1, one pixel wider than the viewport on every side.
  float windowLeft = 0.0f;
  float windowTop = 0.0f;
  float windowRight = 0.0f;
  float windowBottom = 0.0f;
  // Unit outward normals of the side planes.
  CVector leftNormal;
  CVector rightNormal;
  CVector topNormal;
  CVector bottomNormal;
  // A depth z maps to depthScale - depthOffset / z: 0 at near, 1 at far.
  float depthScale = 0.0f;
  float depthOffset = 0.0f;
  CFrame frame;
  float fov = kDefaultFov;
  int32_t width = 640;
  int32_t height = 480;
  int32_t aspectX = 4;
  int32_t aspectY = 3;
  int32_t viewport[4] = {0, 0, 0, 0};
  int32_t mode = kPerspective;
  std::string name;
  // The point that modes 4 and 8 project toward, in view space.
  CVector point;
  float farDistance = 32000.0f;

 private:
  int32_t Mode() const { return mode & 0xF; }
  // 0 or the depth bits of a volume of depth radius r about depth z; kOutside when it is wholly
  // nearer than near or farther than far. The far test before near is the sphere's alone.
  uint8_t DepthTest(float z, float r, bool farBeforeNear) const;
  uint8_t ClassifyParallelSphere(const CVector& centre, float radius) const;
};
