#pragma once
// A projectile: an object entity (an arrow, a spear, a claw strike) that flies in a straight line
// from its shooter toward a point of its target and reports a hit or a miss, once, through the
// callback node it was launched with. The object manager keeps and steps it; Run answers -1 when
// it is finished and may be deleted.
//
// Aiming happens at construction: a point picked under the cursor is refined onto the target's
// aiming meshes ("_visee...") along the camera ray; (0, 0, 0) aims at the target's reference
// origin. A target with a collision box is hit when the flight segment enters the box; any other
// is hit once the projectile passes the target point, or, when its record of stuck projectiles
// asks for the mesh test, when the flight segment crosses one of its "win..." meshes (the
// projectile then sticks there, 80 units back along its way).
#include <cstdint>
#include <memory>

#include "adventure/AdvServices.h"
#include "common/Node.h"
#include "geometry3d/Frame.h"
#include "geometry3d/Vector.h"

// What a segment test found: the hit point and the test's second vector.
struct CHitInfo {
  CVector point;
  CVector second;
};

class CProjectile : public CNode {
 public:
  enum : int32_t {
    kLeftClaw = 5400,
    kRightClaw = 5401,
    kSpinning = 605,
    kHit = 1000,
    kMiss = 0,
    kStickBack = 80
  };
  static constexpr double kSpinRate = 12.566371;  // radians per second: two turns

  // Takes the callback node (may be null). aim is a world point, (0, 0, 0) for none.
  CProjectile(IAdvWorld& world, int32_t shooter, int32_t projectile, int32_t target, uint32_t speed,
              const float aim[3], CProjectileCallback* callback, bool moving = true);
  // A projectile deleted before it reported reports a miss, so its shooter does not wait for
  // ever.
  ~CProjectile() override;
  CProjectile(const CProjectile&) = delete;
  CProjectile& operator=(const CProjectile&) = delete;

  // One step of t seconds: 0 while it flies, -1 once it has reported.
  int32_t Run(double t);

  const CVector& Position() { return WorldPosition(m_Current); }
  const CVector& TargetPoint() { return WorldPosition(m_Target); }
  const CVector& Direction() const { return m_Direction; }
  bool Moving() const { return m_bMoving != 0; }
  bool Passed() const { return m_bPassed != 0; }
  CFrame& Current() { return m_Current; }

 private:
  static const CVector& WorldPosition(CFrame& frame);
  // The frame a projectile leaves from: the claw dummies for the claw strikes, else the shooter's
  // given hand frame.
  CFrame* LaunchFrame(int32_t hand);
  void Aim(const float aim[3]);
  // Hides the projectile, calls the node with the report and deletes it.
  void Report(int32_t report);
  int32_t TestPassed();

  IAdvWorld& m_World;
  uint8_t m_bMoving;
  CFrame m_Start;
  CFrame m_Target;
  CFrame m_Current;
  CFrame m_Previous;
  int32_t m_nShooter;
  int32_t m_nTarget;
  int32_t m_nProjectile;
  bool m_bFound = true;  // shooter, target and projectile entity all exist
  bool m_bHitList = false;
  bool m_bMeshTest = false;
  CVector m_Direction;
  uint32_t m_nSpeed;
  uint8_t m_bPassed = 0;
  std::unique_ptr<CProjectileCallback> m_pCallback;
};
