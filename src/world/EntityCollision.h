#pragma once
// What an entity asks of the collision module of a decor module: where it may stand, whether a
// straight path is free, and the per-frame registration of entities as obstacles (boxes) or
// cylinders. The decor's collision module implements it.
#include <cstdint>

class CFrame;
class COrientedBox;
class CVector;

class IColModule {
 public:
  virtual ~IColModule() = default;
  // Moves frame (at the wanted place) to where the mover of that radius may stand, coming from
  // previous; true when anything pushed it. noFloor (may be null) tells that no floor was found.
  virtual bool Collide(const CVector& previous, CFrame& frame, float radius, bool floor,
                       int32_t selfId, bool entities, bool* noFloor) = 0;
  // True when the path between the two frames' origins crosses no wall or glass; nearest (may be
  // null) is lowered to the distance of the nearest hit.
  virtual bool TestSegment(CFrame& from, CFrame& to, float* nearest) = 0;
  // True when an eye at one frame's origin sees the other's: no wall between them; glass is seen
  // through, though it stops a walk.
  virtual bool TestSight(CFrame& from, CFrame& to) { return TestSegment(from, to, nullptr); }
  // Registrations for the current frame: an oriented box (local to a copy of frame) or a
  // vertical cylinder following a live frame.
  virtual void AddObstacle(int32_t id, const COrientedBox* box, const CFrame& frame) = 0;
  virtual void AddCylinder(int32_t id, float radius, CFrame* frame) = 0;
};
