/*
 * Flies a projectile in a straight line from its shooter towards a target and tells a callback
 * once whether it hit. The constructor finds or loads the three entities, then fixes the start,
 * the target point and the direction, which stay the same for the whole flight. Each Run moves the
 * projectile and tests the path between its previous and current positions, against the target's
 * box if it has one and otherwise through TestPassed. Run returns 0 while the flight goes on and
 * -1 when it is over.
 */
#include "adventure/Projectile.h"

#include <cstring>

#include "common/Log.h"
#include "common/Strn.h"
#include "geometry3d/Boxes.h"
#include "geometry3d/Geometry.h"
#include "geometry3d/Matrix3.h"
#include "geometry3d/Transform.h"

namespace {

// Names of the aiming meshes and of the meshes a projectile sticks in, in their three spellings.
bool NameStarts(const std::string& name, const char* const (&spellings)[3], size_t length) {
  // The length must be that of the spellings, since each is compared whole with the start of the
  // name. With length 3, "window" matches "win", but "wIndow" matches none of the three.
  for (const char* s : spellings)
    if (name.compare(0, length, s) == 0) return true;
  return false;
}
const char* const kAimMeshes[3] = {"_visee", "_Visee", "_VISEE"};
const char* const kStickMeshes[3] = {"win", "Win", "WIN"};

// A point of from's coordinates in to's (null: the world's).
CVector Convert(CFrame* to, CFrame* from, const CVector& p) {
  if (to == from) return p;
  CTransform t;
  t.SetRelative(to ? to : RootFrame, from ? from : RootFrame,
                CTransform::kRotationTranslationScale);
  CVector out;
  t.Apply(out, p);
  return out;
}
CVector ToFrame(CFrame* frame, const CVector& p) { return Convert(frame, nullptr, p); }
CVector FromFrame(CFrame* frame, const CVector& p) { return Convert(nullptr, frame, p); }

// Places frame where source stands in the world, turned as it is.
void TakePlacement(CFrame& frame, CFrame* source) {
  // A single copy of position and rotation, without scale: later movements of the source do not
  // carry the frame along.
  CVector position;
  CQuaternion rotation;
  source->GetPosition(position, RootFrame);
  source->GetRotation(rotation, RootFrame);
  frame.SetPosition(RootFrame, position);
  frame.SetRotation(RootFrame, rotation);
}

}  // namespace

CProjectile::CProjectile(IAdvWorld& world, int32_t shooter, int32_t projectile, int32_t target,
                         uint32_t speed, const float aim[3], CProjectileCallback* callback,
                         bool moving)
    : CNode(projectile),
      m_World(world),
      m_bMoving(moving ? 1 : 0),
      m_nShooter(shooter),
      m_nTarget(target),
      m_nProjectile(projectile),
      m_nSpeed(speed),
      m_pCallback(callback) {
  if (!m_World.FindEntite(projectile)) {
    m_World.LoadObjet(projectile, -1, -1);
  }
  // A piece missing even now: the first step reports a miss.
  m_bFound =
      m_World.FindEntite(shooter) && m_World.FindEntite(target) && m_World.FindEntite(projectile);
  // Nothing below is set up in this case. The callback is not called from the constructor; Run
  // reports the miss.
  if (!m_bFound) return;

  // Asked before Aim, which uses m_bHitList to decide whether to refine the point.
  m_bHitList = m_World.HitList(target, m_bMeshTest);
  m_World.Enable(projectile, true);
  m_World.Show(projectile, true);
  m_World.EnableColliEnt(projectile, false);
  m_World.EnableColliBox(projectile, false);

  if (CFrame* start = LaunchFrame(1)) TakePlacement(m_Start, start);
  Aim(aim);

  // The flight line is measured from hand 1, but projectiles 499 to 510 appear at hand 0. Number
  // 505 appears there and is also turned along its path; 499 and 510 are not turned.
  const bool firstHand = projectile >= 499 && projectile <= 510;
  if (CFrame* current = LaunchFrame(firstHand ? 0 : 1)) TakePlacement(m_Current, current);

  const CVector way = WorldPosition(m_Target) - WorldPosition(m_Start);
  // A start that lies on the target has no direction to normalise; TestPassed treats that case as
  // arrived.
  if (way.SquaredLength() > 0.0f) way.Normalized(m_Direction);
  // Arrows fly point first.
  if (projectile >= 500 && projectile <= 509 && m_Direction.SquaredLength() > 0.0f)
    m_Current.SetRotation(RootFrame, CQuaternion(CMatrix3(m_Direction, CVector(0, 1, 0))));
  m_World.PlaceEntite(projectile, m_Current);
}

// A projectile deleted before its flight ended still answers its callback, with a miss. After
// Report the pointer is empty and nothing is sent.
CProjectile::~CProjectile() {
  if (m_pCallback) {
    std::unique_ptr<CProjectileCallback> callback = std::move(m_pCallback);
    callback->Invoke(kMiss);
  }
}

const CVector& CProjectile::WorldPosition(CFrame& frame) {
  // Brings the world placement up to date first, so that a position set or moved just before is
  // the one read.
  frame.UpdateWorld();
  return frame.WorldPosition();
}

CFrame* CProjectile::LaunchFrame(int32_t hand) {
  CFrame* frame = nullptr;
  if (m_nProjectile == kLeftClaw)
    frame = m_World.FindFrame(m_nShooter, "Dummy_griffes_brasG");
  else if (m_nProjectile == kRightClaw)
    frame = m_World.FindFrame(m_nShooter, "Dummy_griffes_brasD");
  else
    frame = m_World.HandFrame(m_nShooter, hand);
  // A shooter without that frame shoots from where it stands.
  return frame ? frame : m_World.RepereFrame(m_nShooter);
}

void CProjectile::Aim(const float aim[3]) {
  const CVector point(aim[0], aim[1], aim[2]);
  // A zero vector means that no point was given: the target's own position is used, and no aiming
  // mesh is searched.
  if (point == CVector()) {
    if (CFrame* repere = m_World.RepereFrame(m_nTarget)) {
      m_Target.SetPosition(RootFrame, WorldPosition(*repere));
    } else {
      CFrame frame;
      if (m_World.EntiteFrame(m_nTarget, frame))
        m_Target.SetPosition(RootFrame, WorldPosition(frame));
    }
    return;
  }
  // Set before the search, so that each early exit, and a search that finds nothing, keeps the
  // given point.
  m_Target.SetPosition(RootFrame, point);
  CVector camera;
  if (!m_bHitList || !m_World.CameraPosition(camera)) return;
  const int32_t meshes = m_World.MeshCount(m_nTarget);
  for (int32_t i = 0; i < meshes; ++i) {
    CAdvMeshView mesh;
    if (!m_World.MeshView(m_nTarget, i, mesh) || !NameStarts(mesh.name, kAimMeshes, 6)) continue;
    Trace("Mesh name : %s\n", mesh.name.c_str());
    // Camera and point are brought into the mesh's coordinates, so one conversion serves all its
    // triangles.
    const CVector o = ToFrame(mesh.frame, camera);
    const CVector e = ToFrame(mesh.frame, point);
    // Takes whole triples only: 7 vertices give the triangles at 0 and 3. Adding to t, rather than
    // subtracting from the unsigned size, also keeps an empty list right.
    for (size_t t = 0; t + 2 < mesh.triangles.size(); t += 3) {
      const CContact c = IntersectRayTriangle(o, e, mesh.triangles[t], mesh.triangles[t + 1],
                                              mesh.triangles[t + 2], kSideBoth);
      if (!c.flags) continue;
      // The first triangle touched, in mesh and triangle order, settles the point; distances are
      // not compared.
      m_Target.SetPosition(RootFrame, FromFrame(mesh.frame, c.point));
      return;
    }
  }
}

void CProjectile::Report(int32_t report) {
  m_bMoving = 0;
  if (!m_pCallback) return;  // launched without anybody to tell
  // The member is emptied before the call, so a second report or the destructor, even from within
  // the callback, finds nothing to call.
  std::unique_ptr<CProjectileCallback> callback = std::move(m_pCallback);
  callback->Invoke(report);
}

int32_t CProjectile::Run(double t) {
  if (!m_bFound) {
    Report(kMiss);
    return -1;
  }
  // Must be saved before the move: the hit tests use the segment from here to the new position, so
  // a fast projectile cannot jump over a thin target between two steps.
  m_Previous.Assign(m_Current);
  if (m_bMoving) {
    if (m_nProjectile == kSpinning)
      m_Current.Rotate(&m_Current,
                       CQuaternion(CVector(1, 0, 0), static_cast<float>(t * kSpinRate)));
    // The step is speed times t: speed 600 with t 0.5 moves 300 units. The direction is the
    // world's, so the spin above does not bend the path.
    m_Current.Translate(RootFrame, m_Direction * static_cast<float>(m_nSpeed * t));
  }
  m_World.PlaceEntite(m_nProjectile, m_Current);

  if (!m_World.InsidePlace(WorldPosition(m_Current))) {
    m_World.Show(m_nProjectile, false);
    if (m_pCallback)
      Trace(" Projectile : Destruction CallbackTir [ID() : %d]\n", m_pCallback->m_nId);
    Report(kMiss);
    return -1;
  }
  // The target point was passed earlier without a hit; from then on only leaving the place ends
  // the flight.
  if (m_bPassed) return 0;
  COrientedBox box;
  if (m_World.RepereBox(m_nTarget, box)) {
    CFrame* repere = m_World.RepereFrame(m_nTarget);
    // Both ends go into the coordinates of the target's reference frame for the test against its
    // box.
    const CHitPoint hit = IntersectSegmentBox(ToFrame(repere, WorldPosition(m_Previous)),
                                              ToFrame(repere, WorldPosition(m_Current)), box);
    if (!hit.hit) return 0;
    m_bPassed = 1;
    m_World.Show(m_nProjectile, false);
    if (m_pCallback)
      Trace(" Projectile : Destruction CallbackTir [ID() : %d]\n", m_pCallback->m_nId);
    Report(kHit);
    return -1;
  }
  return TestPassed();
}

// Waits until the projectile is beyond the plane through the target point, across its direction.
// Flying along x towards 10, at 8 the product is 2 and it flies on; at 12 it is -2 and the point
// is passed. Exactly 0 still counts as ahead.
int32_t CProjectile::TestPassed() {
  // A projectile launched from its target point has nowhere to go: it is there.
  if (m_Direction.SquaredLength() > 0.0f &&
      DotProduct(WorldPosition(m_Target) - WorldPosition(m_Current), m_Direction) >= 0.0f)
    return 0;
  m_bPassed = 1;
  CStrn name;
  m_World.EntiteInfo(m_nTarget, name);
  // Without a hit list or a mesh test, passing the point is itself the hit.
  if (!m_bHitList || !m_bMeshTest) {
    Trace(
        "Cible : %s Touch\xE9"
        "e\n",
        name.GetBuffer());
    m_World.Show(m_nProjectile, false);
    Report(kHit);
    if (m_bHitList) m_World.CountHit(m_nTarget);
    return -1;
  }
  const int32_t meshes = m_World.MeshCount(m_nTarget);
  for (int32_t i = 0; i < meshes; ++i) {
    CAdvMeshView mesh;
    if (!m_World.MeshView(m_nTarget, i, mesh) || mesh.full ||
        !NameStarts(mesh.name, kStickMeshes, 3))
      continue;
    Trace("Mesh name : %s\n", mesh.name.c_str());
    CHitInfo info;
    info.second = ToFrame(mesh.frame, WorldPosition(m_Current));
    const CVector from = ToFrame(mesh.frame, WorldPosition(m_Previous));
    bool hit = false;
    for (size_t t = 0; t + 2 < mesh.triangles.size() && !hit; t += 3) {
      const CContact c =
          IntersectSegmentTriangle(from, info.second, mesh.triangles[t], mesh.triangles[t + 1],
                                   mesh.triangles[t + 2], kSideBoth);
      if (c.flags) {
        info.point = c.point;
        hit = true;
      }
    }
    if (!hit) continue;
    // The contact point returns to world coordinates and is drawn back against the flight by
    // kStickBack. The projectile is placed there before it is stuck to the mesh.
    const CVector stuck = FromFrame(mesh.frame, info.point) - m_Direction * float(kStickBack);
    m_Current.SetPosition(RootFrame, stuck);
    m_World.PlaceEntite(m_nProjectile, m_Current);
    Trace(
        "Cible : %s Touch\xE9"
        "e\n",
        name.GetBuffer());
    m_World.StickProjectile(m_nTarget, i, m_nProjectile);
    Report(kHit);
    return -1;
  }
  // Past the point without touching a mesh: it flies on until it leaves the place.
  return 0;
}
