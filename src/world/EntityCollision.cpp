// The collision step of characters: two feelers reach forward from the entity's sides, the
// entity turns away from walls and other entities they touch, then the module's collision base
// places it against floors, walls and entities.
#include "world/EntityCollision.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "common/Log.h"
#include "geometry3d/Boxes.h"
#include "geometry3d/Transform.h"
#include "world/ColModule.h"
#include "world/Entity.h"
#include "world/EntityDecor.h"
#include "world/EntityObjMan.h"

namespace {

constexpr float kFree = FLT_MAX;  // a feeler that touched nothing

float Length(const CVector& v) { return std::sqrt(v.SquaredLength()); }

CVector WorldOf(CFrame& frame) {
  CVector p;
  frame.GetPosition(p, RootFrame);
  return p;
}

// A point of frame's own coordinates in the world.
CVector ToWorld(CFrame& frame, const CVector& local) {
  CTransform t;
  t.SetRelative(RootFrame, &frame, CTransform::kRotationTranslationScale);
  CVector out;
  t.Apply(out, local);
  return out;
}

// A feeler that grew to infinity (or was left at the largest float) comes back to the antenna;
// std::min and std::max keep that true for infinities.
float Clamp(float length, float antenna, float radius) {
  return std::max(std::min(length, antenna), radius);
}

}  // namespace

bool CEntite::FeelerHitsEntity(CEntite& other, int first, float& hit) {
  CFrame* pelvis = other.m_pPelvis;
  const COrientedBox& box = other.GetRepereBox(pelvis);
  const CVector a = ToFrameCoordinates(*pelvis, m_ProbePoints[first]);
  const CVector b = ToFrameCoordinates(*pelvis, m_ProbePoints[first + 1]);
  const CHitPoint entry = IntersectSegmentBox(a, b, box);
  if (!entry.hit) return false;
  hit = Length(ToWorld(*pelvis, entry.point) - m_ProbePoints[first]);
  return true;
}

void CEntite::CollisionStep(double elapsed) {
  IColModule* cb = m_pDecor ? m_pDecor->GetColBase(m_nMod) : nullptr;
  const float frames = float(elapsed * m_fAnimRate);
  const float step = DecorValue("ROTSPEED", 100.0f) * 0.01f * m_fFirstTurnRate * frames * 0.1f;
  const float r = GetRadius();
  const float antenna = DecorValue("LGANTENNE", 1.0f) * r;

  // Growth, then the waypoint: walls beyond the next waypoint do not steer the entity.
  const float g = std::pow(1.1f, frames);
  float L = Clamp(m_fLeftFeeler * g, antenna, r);
  float R = Clamp(m_fRightFeeler * g, antenna, r);
  if (m_bMoving && !m_bLastReached)
    if (auto* wp = static_cast<CWaypointNode*>(m_Path.GetAt(m_nPathIndex))) {
      const CVector here = WorldOf(*m_pRepere);
      const float d = Length(CVector(wp->m_Point.x, here.y, wp->m_Point.z) - here) - 15.0f;
      if (L > d) L = std::max(d, 0.0f);
      if (R > d) R = std::max(d, 0.0f);
    }
  m_fLeftFeeler = L;
  m_fRightFeeler = R;

  const bool collides = !CurrentAutomaton() || m_bStateCollides;
  bool testLeftEntities = true, testRightEntities = true;
  float hitLeft = kFree, hitRight = kFree;
  for (int pass = 0; pass < 5; ++pass) {
    hitLeft = hitRight = kFree;
    m_bLeftFree = m_bRightFree = true;
    // The probes follow the turns of the previous passes.
    CFrame frame = GetBaseFrame();
    const CVector offsets[4] = {
        {-r, 20 - r, 0.5f * r}, {-r, 20 - r, -L}, {r, 20 - r, 0.5f * r}, {r, 20 - r, -R}};
    for (int i = 0; i < 4; ++i) {
      CFrame probe(frame);
      probe.Translate(&frame, offsets[i]);
      m_ProbeFrames[i].Assign(probe);
      m_ProbePoints[i] = WorldOf(m_ProbeFrames[i]);
    }
    if (m_bColDec && collides && cb && !m_bLastReached) {
      m_bLeftFree = cb->TestSegment(m_ProbeFrames[0], m_ProbeFrames[1], &hitLeft);
      m_bRightFree = cb->TestSegment(m_ProbeFrames[2], m_ProbeFrames[3], &hitRight);
    }
    // Once the decor blocks one side, the other side no longer looks at entities.
    if (!m_bRightFree) testLeftEntities = false;
    if (!m_bLeftFree) testRightEntities = false;
    if (m_bColDec && m_bColEnt && collides && !m_bLastReached &&
        (testLeftEntities || testRightEntities) && m_pObjMan) {
      for (CNode* n = m_pObjMan->FirstEntity(); n; n = n->GetNext()) {
        auto* other = static_cast<CEntite*>(n);
        if (other == this || other == m_pWalkTarget || !other->m_bColEnt || !other->m_bActive ||
            other->m_nMod != m_nMod)
          continue;
        float hit = 0.0f;
        if (testLeftEntities && FeelerHitsEntity(*other, 0, hit)) {
          m_bLeftFree = false;
          hitLeft = hit;
        }
        if (testRightEntities && FeelerHitsEntity(*other, 2, hit)) {
          m_bRightFree = false;
          hitRight = hit;
        }
      }
    }
    if (m_bLeftFree && m_bRightFree) break;
    // The feelers steer a walk. An entity that stands turning to face its path is not turned
    // back by them: the turn away would undo its turn toward the path at every frame, and it
    // would never walk off, however free the way behind it.
    if (TurningInPlace()) break;
    if (!m_bLeftFree && m_bRightFree)
      TurnInstant(step);
    else if (m_bLeftFree)
      TurnInstant(-step);
    else
      TurnInstant(hitLeft >= hitRight ? -step : step);
  }

  // The feelers fall back toward what they touched.
  if (m_bLeftFree && m_bRightFree) {
    m_fLeftFeeler = m_fRightFeeler = kFree;
  } else if (!m_bLeftFree && m_bRightFree) {
    m_fLeftFeeler = hitLeft + (L - hitLeft) * 0.8f;
    m_fRightFeeler = hitLeft + (m_fLeftFeeler - hitLeft) * 0.8f;
  } else if (m_bLeftFree) {
    m_fLeftFeeler = m_fRightFeeler = hitRight + (R - hitRight) * 0.8f;
  } else if (hitLeft > hitRight) {
    m_fLeftFeeler = m_fRightFeeler = hitLeft + (L - hitLeft) * 0.5f;
  } else {
    m_fLeftFeeler = m_fRightFeeler = hitRight + (R - hitRight) * 0.5f;
  }
  if (m_bLeftFree != m_bRightFree) Trace("il reste des collisions \n");

  if ((m_bColDec || m_bColEnt) && collides && cb) {
    // The base frame after the turns; the entity follows the move the collision base made.
    CFrame frame = GetBaseFrame();
    const CVector before = WorldOf(frame);
    cb->Collide(m_BasePosition, frame, r, true, m_nId, m_bColDec && m_bColEnt, &m_bNoFloor);
    const CVector moved = WorldOf(frame) - before;
    CVector position;
    m_pReference->GetPosition(position, RootFrame);
    m_pReference->SetPosition(RootFrame, position + moved);
    CFrame after = GetBaseFrame();
    m_BasePosition = WorldOf(after);
    ResetFrameCache();
    // Pushed out of an obstacle while he stands turning to face his path, he is no longer where
    // the path starts: the path starts again where he stands. Otherwise the turn, which slows
    // down as he comes to face the waypoint, and its end, which waits until he faces a point
    // ahead on the path from its old start, aim at two directions, and he would turn for good.
    // Set on the floor (a move up or down) he stays where the path starts.
    if (TurningInPlace() && moved.x * moved.x + moved.z * moved.z > 1e-6f)
      if (auto* start = static_cast<CWaypointNode*>(m_Path.GetAt(m_nPathIndex - 1)))
        start->m_Point = WorldOf(*m_pRepere);
  }
}
