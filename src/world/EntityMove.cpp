// Entity movement and orientation, the turn probes, the hero's bow and head, and the cursor
// highlight of an entity's materials.
#include <algorithm>
#include <cmath>
#include <set>

#include "common/Log.h"
#include "framework/Clock.h"
#include "geometry3d/Material.h"
#include "geometry3d/Mesh.h"
#include "world/Automate.h"
#include "world/Entity.h"
#include "world/EntityCollision.h"
#include "world/EntityDecor.h"
#include "world/EntityObjMan.h"
#include "world/Objet.h"

namespace {
constexpr float kMovePi = 3.1415927f;
// The step is taken per call, not per unit of time: sixteen calls bring the head from straight
// ahead to its limit.
constexpr float kHeadStep = 0.049087387f;  // pi / 64
constexpr float kHeadMax = 0.7853982f;     // pi / 4
// Measured in the units of Vexagen::GetTime. It is the time of a full fade between the base and
// highlight colours.
constexpr double kHighlightFade = 0.35;

float MoveLength(const CVector& v) { return std::sqrt(v.SquaredLength()); }

// arccos with its argument kept in [-1, 1].
float SafeAcos(float c) { return std::acos(std::clamp(c, -1.0f, 1.0f)); }

// The clamp at zero stops the head from swinging past: 0.03 less one step would be about -0.019,
// and becomes 0.
void TowardZero(float& yaw) {
  if (yaw > 0)
    yaw = std::max(0.0f, yaw - kHeadStep);
  else if (yaw < 0)
    yaw = std::min(0.0f, yaw + kHeadStep);
}
}  // namespace

// Gives the horizontal direction to the point in the axes of m_pRepere, as a unit vector, or zero
// when the point is straight above or below. The front is local -y, so callers take -y as the
// cosine of the angle and the sign of x as the side.
CVector CEntite::FacingIn(const CVector& point) {
  CVector p;
  CQuaternion q;
  m_pRepere->GetPosition(p, RootFrame);
  m_pRepere->GetRotation(q, RootFrame);
  CVector flat(point.x, p.y, point.z), d;
  CQuaternion::InverseRotate(d, q, flat - p);
  if (d.SquaredLength() > 0) d.Normalized(d);
  return d;
}

// The nodes must be waypoints, as the casts are unchecked. The fraction is not limited here;
// UpdateMove caps it at 1 before calling.
CVector& CEntite::Interpolate(CVector& out, const CNode* from, const CNode* to, float fraction) {
  const CVector& a = static_cast<const CWaypointNode*>(from)->m_Point;
  const CVector& b = static_cast<const CWaypointNode*>(to)->m_Point;
  out = a == b ? b : a + (b - a) * fraction;
  return out;
}

void CEntite::GoTo(CFrame* goal, float margin, bool faceGoal) {
  // PrendArcForce sets 2, so a move asked for while the bow is being taken is dropped without a
  // trace.
  if (m_nBowState > 1) return;
  CVector goalPos;
  goal->GetPosition(goalPos, RootFrame);
  // A trigger of -1 leaves the bow alone, and 0 puts it away at once. Any other trigger is tested
  // against the goal: outside it the bow goes away now, inside it the bow stays, and a negative
  // answer (also given without a decor) turns the trigger into 0, so the next GoTo puts the bow
  // away.
  if (m_bHasArc && m_nBowTrigger != -1) {
    if (m_nBowTrigger == 0) {
      RangeArc();
    } else {
      int32_t inside = m_pDecor ? m_pDecor->TriggerContains(m_nBowTrigger, goalPos) : -1;
      if (inside < 0)
        m_nBowTrigger = 0;
      else if (inside == 0)
        RangeArc();
    }
  }
  m_nBowState = 1;
  m_fHeadYaw = 0.0f;
  m_bLastReached = false;
  m_Path.DeleteAll();
  m_fArrivalMargin = margin;
  m_Path.Insert(new CWaypointNode("> CIBLE <", goalPos));
  m_Target = goalPos;
  CVector start;
  m_pRepere->GetPosition(start, RootFrame);
  // The goal goes in first and the start is then placed ahead of it, so index 0 is the start and
  // index 1 the goal. UpdateMove measures each segment from the node before m_nPathIndex.
  m_Path.Insert(new CWaypointNode("> DEPART <", start), m_Path.GetHead());
  m_bMoveStarted = true;
  m_bFaceGoal = faceGoal;
  // An entity already walking past its first turn keeps walking towards the new goal; one that
  // stands or is still turning has to turn first. This reads the old m_bMoving, so it must come
  // before the next line.
  m_bInitialTurn = !(m_bMoving && !m_bInitialTurn);
  m_bMoving = true;
  m_nPathIndex = 1;
}

// A negative event measures the state itself; otherwise the state that the event leads to is
// measured. When a lookup of that transition fails, next is left untouched, and UpdateMove relies
// on this to see an empty name.
float CEntite::StrideOf(CAutomate* automaton, const std::string& state, int32_t event,
                        std::string* next) {
  std::string name = state;
  if (event >= 0) {
    auto from = automaton->FindState(state);
    if (from == automaton->End()) return 0.0f;
    auto to = automaton->NextState(from, event, false);
    if (to == automaton->End()) return 0.0f;
    name = to->first;
  }
  if (next) *next = name;
  auto it = automaton->FindState(name);
  if (it == automaton->End()) return 0.0f;
  float stride = it->second.stride;
  if (stride < 0) {
    // An unmeasured stride (its animation was missing at load) counts as none.
    if (m_Traced.insert("stride " + name).second)
      Trace(
          "** ASSERTION: CEntite[ %s ]::UpdateMove () : foul\xE9"
          "e de '%s' non mesur\xE9"
          "e...\n",
          GetName(), name.c_str());
    return 0.0f;
  }
  return stride;
}

// Meant to be called repeatedly. A final orientation takes precedence, then a bow being put away
// holds everything; after that come the start check, the walk along the path, and the arrival.
// Animation events do the moving, so most branches only send an event and wait for a later call.
void CEntite::UpdateMove() {
  if (m_bFinalOrientation) {
    MoveOrientationFinale();
    return;
  }
  if (m_bRangeArc) return;
  CAutomate* automaton = CurrentAutomaton();
  if (!automaton || !m_pState) return;
  CVector here;
  m_pRepere->GetPosition(here, RootFrame);
  if (m_bMoveStarted) {
    m_bMoveStarted = false;
    if (auto* wp = static_cast<CWaypointNode*>(m_Path.GetAt(m_nPathIndex))) {
      float c = std::min(-FacingIn(wp->m_Point).y, 1.0f);
      // c is the cosine of the angle to the waypoint. Before the first turn the limit is about 78
      // degrees, for a walking entity about 102. With the goal at 90 degrees (c = 0) a standing
      // entity is made to pause and turn, while a walking one curves towards it.
      if ((m_bInitialTurn && c < 0.2f) || (!m_bInitialTurn && c < -0.2f)) {
        m_fLeftFeeler = m_fRightFeeler = GetRadius();
        // A moving entity stops before it turns in place, a standing one too (the move just
        // started counts): its pause starts again, as the running pause while it runs.
        if (m_bMoving) ForcePause(1, false);
        // These are written after ForcePause, so the move goes on as a turn in place whatever the
        // pause did to the flags.
        m_bMoving = true;
        m_bInitialTurn = true;
        m_bLastReached = false;
      }
    }
  }
  if (m_bMoving && !m_bLastReached) {
    if (!m_Path.GetHead()) {
      Trace(
          "** WARNING: CEntite[ %s ]::UpdateMove () : annulation du d\xE9placement faute de "
          "chemin...\n",
          GetName());
      m_bMoving = false;
      return;
    }
    // Measures the current segment at the entity's own height, so differences in height never
    // count. The distance runs to the segment's end; the fraction is how far along it the entity's
    // projection lies, for example 0.3 at 30 units of 100. Segments of one unit or less give 0.
    // False means a node is missing.
    auto segment = [&](CWaypointNode*& prev, CWaypointNode*& cur, float& distance,
                       float& fraction) {
      cur = static_cast<CWaypointNode*>(m_Path.GetAt(m_nPathIndex));
      prev = static_cast<CWaypointNode*>(m_Path.GetAt(m_nPathIndex - 1));
      if (!cur || !prev) return false;
      CVector a(prev->m_Point.x, here.y, prev->m_Point.z),
          b(cur->m_Point.x, here.y, cur->m_Point.z);
      float seg = MoveLength(b - a);
      float t = seg > 0 ? std::clamp(DotProduct(here - a, b - a) / (seg * seg), 0.0f, 1.0f) : 0.0f;
      CVector proj = a + (b - a) * t;
      distance = MoveLength(b - here);
      fraction = seg > 1 ? MoveLength(proj - a) / seg : 0.0f;
      return true;
    };
    CWaypointNode *prev = nullptr, *cur = nullptr;
    float distance = 0, fraction = 0;
    if (!segment(prev, cur, distance, fraction)) {
      m_bMoving = false;
      return;
    }
    // Arrival is judged only on entering a state or while in a state of kind 1, because strides
    // are lengths of whole states.
    if (m_bStateEntered || m_pState->kind == 1) {
      std::string walk;
      float A = StrideOf(automaton, m_StateName, -1);
      float B = StrideOf(automaton, m_StateName, 0);
      float C = StrideOf(automaton, m_StateName, 1, &walk);
      float D = walk.empty() ? 0.0f : StrideOf(automaton, walk, 0);
      // P is the ground covered if event 0 follows the current state, Q if event 1 comes first and
      // event 0 after it. The entity stops at whichever end lies nearer the goal. With P = 50 and
      // Q = 90, a remaining distance of 60 stops now (30 > 10), while 75 takes another step (15 <
      // 25).
      float P = A + B, Q = A + C + D, R = distance - m_fArrivalMargin;
      if (R < P || (P <= R && R < Q && Q - R > R - P)) {
        // An event still waiting would take the entity one step too far.
        m_nPendingEvent = -1;
        m_bDeferredEventSet = false;
        if (cur == m_Path.GetTail()) {
          // Only marks the arrival. The move is closed further down, in a later call, once the
          // state is of kind 1.
          m_bLastReached = true;
          return;
        }
        Trace(
            "INFO: CEntite[ %s ]::UpdateMove () : pt interm\xE9"
            "diaire #%u atteint...\n",
            GetName(), unsigned(m_nPathIndex));
        ++m_nPathIndex;
        // The old segment's figures are stale after the index moves on. A next node exists, since
        // cur was not the tail.
        segment(prev, cur, distance, fraction);
      }
    }
    // Aims a fifth of the segment beyond the entity's projection, which brings it back to the line
    // gradually. The cap keeps the aim from passing the waypoint.
    fraction = std::min(fraction + 0.2f, 1.0f);
    CVector ahead;
    Interpolate(ahead, prev, cur, fraction);
    ahead.y = here.y;
    if (m_bInitialTurn) {
      // A state with rotation 0 cannot turn the entity, so event 1 is sent to leave it and the
      // turn waits for a later call.
      if (m_pState->rotation == 0) {
        SendEvent(1);
        return;
      }
      if (m_pState->rotation != 3 && !OrientTowards(ahead, 5, false)) return;
      m_bInitialTurn = false;
      m_bMoveStarted = false;
      m_bMoving = true;
    }
    // Steering corrections need both sides free; otherwise they would turn the entity back into
    // the wall that a feeler has found.
    if (m_pState->kind >= 2 && m_pState->kind <= 5 && m_bLeftFree && m_bRightFree)
      OrientTowards(ahead, 5, false);
    m_nBowState = 1;
    if (!m_bRangeArc) SendEvent(1);
    return;
  }
  if (m_bMoving && m_bLastReached && m_pState->kind == 1) {
    Trace("INFO: CEntite[ %s ]::UpdateMove () : destination atteinte...\n", GetName());
    // With a facing wanted, the arrival callbacks are left to MoveOrientationFinale, which fires
    // them once the turn is done. Without one they fire here.
    if (m_bFaceGoal) {
      m_bFaceGoal = false;
      m_bFinalOrientation = true;
      MoveOrientationFinale();
      Trace("INFO: CEntite[ %s ]::UpdateMove () : orientation finale...\n", GetName());
    } else {
      FireGotoCallbacks();
      Trace("INFO: CEntite[ %s ]::MoveOrientationFinale () : fin de d\xE9placement...\n",
            GetName());
    }
    m_bCourse = false;
    m_bMoving = false;
    m_bInitialTurn = false;
    m_nBowState = 0;
  }
}

// False means the entity is still turning, and UpdateMove calls again because m_bFinalOrientation
// stays set. An empty path ends the orientation without firing the callbacks. The tolerance is 30
// degrees, looser than the 5 used on the way.
bool CEntite::MoveOrientationFinale() {
  auto* last = static_cast<CWaypointNode*>(m_Path.GetTail());
  if (!last) {
    m_bFinalOrientation = false;
    return true;
  }
  CVector here;
  m_pRepere->GetPosition(here, RootFrame);
  if (!OrientTowards(CVector(last->m_Point.x, here.y, last->m_Point.z), 30, false)) return false;
  m_bFinalOrientation = false;
  Trace("INFO: CEntite[ %s ]::MoveOrientationFinale () : fin de d\xE9placement...\n", GetName());
  FireGotoCallbacks();
  return true;
}

bool CEntite::OrientTowards(const CVector& point, int32_t tolerance, bool instant) {
  if (m_pState && m_pState->rotation == 3) return true;
  CVector here;
  m_pRepere->GetPosition(here, RootFrame);
  CVector flat(point.x - here.x, 0, point.z - here.z);
  // A point on the entity itself is faced already (no endless turn).
  if (flat.SquaredLength() < 1e-8f) return true;
  CVector d = FacingIn(point);
  float angle = SafeAcos(-d.y);
  if (float(tolerance) >= angle * 180.0f / kMovePi) return true;
  // A point exactly behind has x = 0 and takes this side, so the choice is definite.
  if (d.x >= 0) {
    if (!instant) {
      SendEvent(3);
      return false;
    }
    TurnInstant(angle);
  } else {
    if (!instant) {
      SendEvent(4);
      return false;
    }
    TurnInstant(-angle);
  }
  return true;
}

void CEntite::TurnInstant(float angle) {
  // A NaN angle would spoil the frames for good, and with a single shared frame there is no offset
  // to rebuild.
  if (!std::isfinite(angle) || m_pRepere == m_pReference) return;
  CVector p;
  m_pReference->GetPosition(p, m_pRepere);
  m_pRepere->Rotate(m_pRepere, CQuaternion(CVector(0, 0, 1), angle));
  m_pReference->SetPosition(m_pRepere, p + m_RootOffsetPosition);
  // The turned heading is kept here and written back last, so the changes made to m_pReference in
  // between cannot alter it.
  CQuaternion remembered;
  m_pRepere->GetRotation(remembered, RootFrame);
  m_pReference->SetRotation(m_pRepere, m_RootOffsetRotation);
  CQuaternion q = m_pReference->LocalRotation();
  // Brings the quaternion back to unit length, so rounding does not build up over many turns. A
  // zero quaternion is left alone, as it cannot be divided by its length.
  float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  if (n > 0)
    m_pReference->SetRotation(m_pReference->Parent(),
                              CQuaternion(q.x / n, q.y / n, q.z / n, q.w / n));
  m_pRepere->SetRotation(RootFrame, remembered);
}

// False means refused; true means the entity faces the point or has begun to turn, and
// UpdateOrientation then finishes the job. The point is kept in m_Target, which GoTo also writes,
// hence the refusal during a move.
bool CEntite::BeginOrientation(const CVector& point, int32_t tolerance) {
  if (m_bMoving || m_bFinalOrientation) {
    Trace(
        "** WARNING: \xE9"
        "chec CEntite[ %s ]::BeginOrientation() : entit\xE9 en d\xE9placement...\n",
        GetName());
    return false;
  }
  if (m_bTargetSet) {
    Trace(
        "** WARNING: \xE9"
        "chec CEntite[ %s ]::BeginOrientation() : orientation en cours...\n",
        GetName());
    return false;
  }
  if (OrientTowards(point, tolerance, false)) {
    Trace("INFO: CEntite[ %s ]::BeginOrientation : orientation OK...\n", GetName());
  } else {
    m_Target = point;
    m_nTolerance = tolerance;
    m_bTargetSet = true;
  }
  return true;
}

void CEntite::UpdateOrientation() {
  if (m_bTargetSet && OrientTowards(m_Target, m_nTolerance, false)) {
    Trace("INFO: CEntite[ %s ]::UpdateOrientation : orientation OK...\n", GetName());
    m_bTargetSet = false;
  }
}

void CEntite::BeginCourse() {
  // ForcePause stands last in the test, so an entity that is already running or busy with the bow
  // is not interrupted for nothing.
  if (m_bCourse || m_bCourseM2 || m_bHasArc || m_bPrendArc || !ForcePause(-1, false)) return;
  SetState("pause C", true);
  m_bCourse = true;
}

void CEntite::BeginCourseM2() {
  ForcePause(-1, false);
  SetState("pause10", true);
  m_bCourseM2 = true;
}

void CEntite::EndCourseM2() {
  ForcePause(-1, false);
  SetState("pause", true);
  m_bCourseM2 = false;
}

bool CEntite::TurningInPlace() const {
  return m_bMoving && m_bInitialTurn && m_pState && m_pState->kind == 1;
}

bool CEntite::ProbeLeft() { return Probe(false); }
bool CEntite::ProbeRight() { return Probe(true); }

// A side feeler of the turn refusal: true when it touches a wall. The right feeler starts
// further forward and ends one unit further out than the left one.
bool CEntite::Probe(bool right) {
  if (!m_bColDec || (CurrentAutomaton() && !m_bStateCollides) || !m_pDecor || m_bLastReached)
    return false;
  IColModule* base = m_pDecor->GetColBase(m_nMod);
  if (!base) return false;
  float r = GetRadius();
  float feeler = right ? m_fRightFeeler : m_fLeftFeeler;
  // The feeler is limited to LGANTENNE radii but is at least one radius long. With a radius of 20,
  // a factor of 2 and a stored feeler of 50, it is 40.
  float len = std::max(std::min(feeler, DecorValue("LGANTENNE", 1.0f) * r), r);
  if (m_bMoving)
    if (auto* wp = static_cast<CWaypointNode*>(m_Path.GetAt(m_nPathIndex))) {
      CVector here;
      m_pRepere->GetPosition(here, RootFrame);
      // Ends the feeler 15 units short of the waypoint, so a wall just behind the goal does not
      // count as an obstacle. This may make it shorter than the radius, down to 0.
      float d = MoveLength(CVector(wp->m_Point.x, here.y, wp->m_Point.z) - here) - 15.0f;
      len = std::min(len, std::max(d, 0.0f));
    }
  CFrame frame = GetBaseFrame();
  CFrame start(frame), end(frame);
  if (right) {
    start.Translate(&frame, CVector(r, 20 - r, r));
    end.Translate(&frame, CVector(r + 1, 20 - r, -len));
  } else {
    start.Translate(&frame, CVector(-r, 20 - r, 0.5f * r));
    end.Translate(&frame, CVector(-r, 20 - r, -len));
  }
  // The left probe keeps its ends in frames 0 and 1, the right one in 2 and 3, so neither
  // overwrites the other.
  CFrame* probes = &m_ProbeFrames[right ? 2 : 0];
  probes[0].Assign(start);
  probes[1].Assign(end);
  return !base->TestSegment(probes[0], probes[1], nullptr);
}

void CEntite::PrendArc(bool refuseWhileMoving) {
  if (m_bHasArc || m_bPrendArc) return;
  PrendArcForce(refuseWhileMoving);
}

void CEntite::PrendArcForce(bool refuseWhileMoving) {
  if (m_bRangeArc || (refuseWhileMoving && m_bMoving)) return;
  ForcePause(-1, true);
  // Stays at 2 until BowSequence sees the bow in hand; GoTo refuses moves for that long.
  m_nBowState = 2;
  SendEvent(35);
  m_bPrendArc = true;
}

void CEntite::RangeArc() {
  if (!m_bHasArc || m_bPrendArc || m_bRangeArc) return;
  // Read before ForcePause, which may change it. A state of 1, set by a move, is kept so that the
  // move goes on afterwards; any other becomes 0.
  int32_t old = m_nBowState;
  ForcePause(-1, false);
  m_nBowState = old == 1 ? 1 : 0;
  SendEvent(36);
  m_nBowTrigger = -1;
  m_bRangeArc = true;
}

// Works on the state just left, so objects change slots at the boundary between two animations.
// Taking the bow fills slot 1 and empties slot 5; putting it away fills slot 5 and empties slots 1
// and 0. The flags change only when the second transition ends.
void CEntite::BowSequence() {
  const std::string& s = m_PrevStateName;
  if (m_nBowState == 3 && s.compare(0, 6, "touche") == 0) {
    m_nBowState = 0;
    return;
  }
  if (m_bPrendArc) {
    if (s == "pause - prend_arc") {
      if (m_pObjMan) m_pObjMan->AttachToSlot(this, 601, 1);
      if (m_pAttached[5]) DetachAccess(5);
      return;
    }
    if (s == "prend_arc - pause22") {
      m_bPrendArc = false;
      m_bHasArc = true;
      if (m_pObjMan) {
        // AttachToSlot fails for an entity that does not exist, so the object has to be loaded
        // first.
        m_pObjMan->LoadObjectNoBox(499);
        m_pObjMan->AttachToSlot(this, 499, 0);
      }
      m_nBowState = 0;
      return;
    }
  }
  if (m_bRangeArc) {
    if (s == "pause22 - range_arc") {
      if (m_pObjMan) m_pObjMan->AttachToSlot(this, 600, 5);
      if (m_pAttached[1]) DetachAccess(1);
      if (m_pAttached[0]) DetachAccess(0);
      return;
    }
    if (s == "range_arc - pause") {
      m_bRangeArc = false;
      m_bHasArc = false;
      return;
    }
  }
  if (s.compare(0, 5, "pause") == 0) m_nBowState = 0;
}

void CEntite::LookAt(const CVector& target, bool hasTarget) {
  if (m_StateName != "pause" || !hasTarget) {
    TowardZero(m_fHeadYaw);
    return;
  }
  CVector t = FacingIn(target);
  // The wanted yaw lies between -pi/4 and pi/4, with its sign taken from the target's side. The
  // head then moves one step per call and stops exactly on it.
  float a = std::min(SafeAcos(-t.y), kHeadMax);
  if (t.x < 0) a = -a;
  if (a > m_fHeadYaw)
    m_fHeadYaw = std::min(m_fHeadYaw + kHeadStep, a);
  else if (a < m_fHeadYaw)
    m_fHeadYaw = std::max(m_fHeadYaw - kHeadStep, a);
}

void CEntite::HeadTurn() {
  if (m_pState && m_pState->kind != 1) TowardZero(m_fHeadYaw);
  // The turn adds to the head's present rotation, so applying it twice to the same pose would
  // double it. When the head is the reference frame itself, it would turn the whole entity and is
  // skipped.
  if (m_pHead != m_pReference && m_fHeadYaw != 0.0f)
    m_pHead->Rotate(m_pHead, CQuaternion(CVector(1, 0, 0), m_fHeadYaw));
}

namespace {
// Every material of the entity's mesh elements (element kind 2 excepted), each once.
template <typename F>
void ForEachMaterial(CFrameSet& set, F f) {
  std::set<CMaterial*> processed;
  for (auto& e : set.elements) {
    if (e->sceneWord == 2 || !e->mesh) continue;
    for (CMaterial* m : e->mesh->materials)
      if (m && processed.insert(m).second) f(*m);
  }
}

CColor Lerp(const CColor& a, const CColor& slope, float t) {
  return CColor(a.r + t * slope.r, a.g + t * slope.g, a.b + t * slope.b, a.a + t * slope.a);
}
}  // namespace

void CEntite::HighlightStep() {
  const double now = Vexagen::GetTime();
  // m_bHighlightRestart is set by UnhighlightStep, so a highlight that comes back during a
  // fade-out starts again from the colours then shown.
  const bool starting = !m_bHighlightOn || m_bHighlightRestart;
  if (starting) {
    m_dHighlightStart = now;
    m_bHighlightComplete = false;
  }
  const float t = float(now - m_dHighlightStart);
  if (!(m_nObjType & 0x1000) && m_pType) {
    auto& colours = m_MaterialColours[0];
    auto& start = m_MaterialColours[1];
    auto& slope = m_MaterialColours[2];
    bool complete = m_bHighlightComplete;
    bool allReached = true;
    bool any = false;
    ForEachMaterial(m_MeshSet, [&](CMaterial& m) {
      const CColor& high = m_pType->m_DiffuseTints[m.name];
      const CColor& base = m_pType->m_AmbientColours[m.name];
      if (starting) {
        colours[m.name] = start[m.name] = m.diffuse;
        const float k = 1.0f / float(kHighlightFade);
        // The slope spans base to highlight, whatever the present colour, so a half-lit material
        // needs half the time. From base 0.2 to highlight 0.9 it is 2 per time unit; starting at
        // 0.55, the highlight is reached after 0.175.
        slope[m.name] = CColor((high.r - base.r) * k, (high.g - base.g) * k, (high.b - base.b) * k,
                               (high.a - base.a) * k);
      }
      if (complete) {
        m.diffuse = colours[m.name] = high;
        return;
      }
      any = true;
      CColor c = Lerp(start[m.name], slope[m.name], t);
      int reached = 0;
      // Each channel stops at its highlight value. One that starts at or above it counts as
      // reached at once.
      if (!(c.r < high.r)) c.r = high.r, ++reached;
      if (!(c.g < high.g)) c.g = high.g, ++reached;
      if (!(c.b < high.b)) c.b = high.b, ++reached;
      if (reached < 3) allReached = false;
      m.diffuse = colours[m.name] = c;
    });
    if (!complete && any && allReached) m_bHighlightComplete = true;
  }
  m_bHighlightOn = true;
  m_bHighlightRestart = false;
}

void CEntite::UnhighlightStep() {
  if (!m_bHighlightOn) return;
  const double now = Vexagen::GetTime();
  // On the first step of a fade-out the flag is still false, so the clock starts here and the
  // present colours become the starting point. Later steps keep both.
  if (!m_bHighlightRestart) m_dHighlightStart = now;
  const float t = float(now - m_dHighlightStart);
  if (!(m_nObjType & 0x1000) && m_pType) {
    auto& colours = m_MaterialColours[0];
    auto& start = m_MaterialColours[1];
    auto& slope = m_MaterialColours[2];
    const bool restart = m_bHighlightRestart;
    // Taken before the loop, because looking up a name below adds it to the map, and the second
    // material would no longer see it empty.
    const bool empty = colours.empty();
    bool allReached = true;
    bool any = false;
    ForEachMaterial(m_MeshSet, [&](CMaterial& m) {
      any = true;
      CColor current = empty ? CColor(m_ColourOne[0] / 255.0f, m_ColourOne[1] / 255.0f,
                                      m_ColourOne[2] / 255.0f, m.diffuse.a)
                             : colours[m.name];
      if (!restart) start[m.name] = current;
      const CColor& base = m_pType->m_AmbientColours[m.name];
      // Runs the slopes stored by HighlightStep backwards. The test of m_bHighlightOn at the top
      // ensures that a highlight step came first.
      CColor c = Lerp(start[m.name], slope[m.name], -t);
      int reached = 0;
      if (!(c.r > base.r)) c.r = base.r, ++reached;
      if (!(c.g > base.g)) c.g = base.g, ++reached;
      if (!(c.b > base.b)) c.b = base.b, ++reached;
      if (reached < 3) allReached = false;
      m.diffuse = colours[m.name] = c;
    });
    if (any && allReached) m_bHighlightOn = false;
  }
  m_bHighlightRestart = true;
}

void CEntite::SnapshotMaterialColours() {
  ForEachMaterial(m_MeshSet, [&](CMaterial& m) { m_MaterialColours[0][m.name] = m.diffuse; });
}

void CEntite::SetAmbient(int32_t r1, int32_t g1, int32_t b1, int32_t r2, int32_t g2, int32_t b2) {
  m_ColourOne[0] = r1, m_ColourOne[1] = g1, m_ColourOne[2] = b1;
  m_ColourTwo[0] = r2, m_ColourTwo[1] = g2, m_ColourTwo[2] = b2;
  // The type receives the values cut to eight bits, so they should lie in 0 to 255; the entity's
  // own copies above keep the full integers.
  if (m_pType)
    m_pType->SetColours(uint8_t(r1), uint8_t(g1), uint8_t(b1), uint8_t(r2), uint8_t(g2),
                        uint8_t(b2));
  SnapshotMaterialColours();
}

void CEntite::ApplyAmbient() {
  ForEachMaterial(m_MeshSet, [&](CMaterial& m) {
    // Uses find rather than an index, so a material without a recorded colour keeps its own
    // instead of turning to a default one.
    auto it = m_MaterialColours[0].find(m.name);
    if (it != m_MaterialColours[0].end()) m.diffuse = it->second;
  });
}
