/*
 * Poses a frame set from a list of tracks and measures the box around its meshes. Tracks and
 * elements are paired by index alone, so the list must follow the order of the set's elements. For
 * the bounds, each mesh's oriented box goes through world space into the target frame, where one
 * axis-aligned box grows around them all.
 */
#include "world/FrameSets.h"

#include <cmath>

#include "geometry3d/Mesh.h"

namespace {

bool HasKeys(const CAnimTrack* track) {
  return track && (!track->positionKeys.empty() || !track->rotationKeys.empty() ||
                   !track->scaleKeys.empty());
}

// A point of the element's space in the frame's space.
CVector IntoFrame(const CVector& local, CFrame& element, CFrame& frame) {
  // Scale, rotation and translation take the point out to the world, then their inverses in
  // reverse order bring it into the frame, whose scale must not be zero. Without rotation, an
  // element at x = 10 with scale 2 takes local x = 3 to world 16; a frame at x = 4 with scale 2
  // reads that as 6.
  CVector world;
  CQuaternion::Rotate(world, element.WorldRotation(), local * element.WorldScale());
  world = world + element.WorldPosition();
  CVector out;
  CQuaternion::InverseRotate(out, frame.WorldRotation(), world - frame.WorldPosition());
  const float scale = frame.WorldScale();
  return CVector(out.x / scale, out.y / scale, out.z / scale);
}

// A direction of the element's space in the frame's space.
CVector DirectionIntoFrame(const CVector& local, CFrame& element, CFrame& frame) {
  CVector world;
  CQuaternion::Rotate(world, element.WorldRotation(), local * element.WorldScale());
  CVector out;
  CQuaternion::InverseRotate(out, frame.WorldRotation(), world);
  const float scale = frame.WorldScale();
  return CVector(out.x / scale, out.y / scale, out.z / scale);
}

}  // namespace

void PoseSet(const CTrackList& tracks, float time, CFrameSet& set, int32_t flags) {
  const size_t count = std::min(tracks.size(), set.elements.size());
  for (size_t i = 0; i < count; ++i) {
    if (!HasKeys(tracks[i])) continue;
    CFrame& frame = set.elements[i]->frame;
    // A root is an element whose frame hangs directly from the set.
    const bool root = frame.Parent() == &set;
    if ((root && (flags & kPoseRoots)) || (!root && (flags & kPoseChildren)))
      CAnimTrack::Apply(*tracks[i], time, frame, flags);
  }
}

COrientedBox& SetBounds(COrientedBox& out, CFrame& frame, CFrameSet& set) {
  const float big = 3.4028235e38f;
  float low[3] = {big, big, big};
  float high[3] = {-big, -big, -big};
  frame.UpdateWorld();
  for (const auto& element : set.elements) {
    if (!element->mesh) continue;
    element->frame.UpdateWorld();
    const COrientedBox& box = element->mesh->box;
    const CVector c = IntoFrame(box.centre, element->frame, frame);
    CVector a[3];
    for (int k = 0; k < 3; ++k)
      a[k] = DirectionIntoFrame(box.axis[k] * box.halfExtent[k], element->frame, frame);
    const float centre[3] = {c.x, c.y, c.z};
    for (int i = 0; i < 3; ++i) {
      const float* p[3] = {&a[0].x, &a[1].x, &a[2].x};
      // The reach along axis i is the sum of the absolute components of the three half-axes: (2,
      // 1, 0), (-1, 2, 0) and (0, 0, 1) reach 3 along x. Reading p[k][i] relies on x, y and z
      // lying next to each other in CVector.
      const float s = std::fabs(p[0][i]) + std::fabs(p[1][i]) + std::fabs(p[2][i]);
      low[i] = std::min(low[i], centre[i] - s);
      high[i] = std::max(high[i], centre[i] + s);
    }
  }
  out.Set(CVector((low[0] + high[0]) / 2, (low[1] + high[1]) / 2, (low[2] + high[2]) / 2),
          CVector(1, 0, 0), CVector(0, 1, 0), CVector(0, 0, 1), (high[0] - low[0]) / 2,
          (high[1] - low[1]) / 2, (high[2] - low[2]) / 2);
  return out;
}

float Distance(const CVector& a, const CVector& b) {
  const CVector d = b - a;
  return std::sqrt(d.SquaredLength());
}
