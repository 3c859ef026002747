// Entity loading, states and the frame step: the automaton driven by the event queue, the
// animation clock, posing, root-motion re-basing and the state callbacks.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/EntityCallback.h"
#include "common/Log.h"
#include "framework/Clock.h"
#include "geometry3d/Boxes.h"
#include "world/Automate.h"
#include "world/Entity.h"
#include "world/EntityCollision.h"
#include "world/EntityDecor.h"
#include "world/Family.h"
#include "world/FrameSets.h"
#include "world/Objet.h"

namespace {
constexpr float kHalfPi = 1.5707964f;
constexpr float kAnimPi = 3.1415927f;

// Matching is case-sensitive, which is why callers list several spellings. A name shorter than a
// prefix fails, since compare then works on fewer characters and finds a difference.
bool Starts(const std::string& name, std::initializer_list<const char*> prefixes) {
  for (const char* p : prefixes)
    if (name.compare(0, std::strlen(p), p) == 0) return true;
  return false;
}

// Load turns these roles into frame pointers. None leaves the default pointers as they are.
enum class Named { None, Repere, Pelvis, RightHand, LeftHand, Torso, Medallion, Head };

// The role a skeleton or mesh element plays, by the first characters of its name.
Named NamedFrame(const std::string& n) {
  if (Starts(n, {"_REPERE", "_repere", "_Repere"})) return Named::Repere;
  if (Starts(n, {"BASSIN", "_bound", "bassin", "_Bassin", "Bassin"})) return Named::Pelvis;
  if (Starts(n, {"mainD", "maind", "Maind", "MAIND"})) return Named::RightHand;
  if (Starts(n, {"mainG", "maing", "Maing", "MAING"})) return Named::LeftHand;
  if (Starts(n, {"torse"})) return Named::Torso;
  if (Starts(n, {"medaillon", "Medaillon"})) return Named::Medallion;
  // The hex escape ends at the following t, which is no hex digit, so the second prefix is four
  // bytes with a Latin-1 ê in second place.
  if (Starts(n, {"tete", "t\xEAte"})) return Named::Head;
  return Named::None;
}

bool Contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// The kind of a state from its name: 1 pause, 2 pause/walk, 3 walk, 4 pause/run, 5 run, else 0.
int32_t StateKind(const std::string& n) {
  // Lower-case "pause" and capital "Pause" are tested apart, because the spelling decides between
  // the walk kinds (1 to 3) and the run kinds (4 and 5).
  bool pause = Contains(n, "pause");
  bool walk = Contains(n, "marche") || Contains(n, "depart");
  // The limit of seven characters lets "pause", "pause10" and "pause C" count as real pauses.
  // "pause marche" has twelve, so it falls through to kind 2.
  if (pause && n.size() <= 7) return 1;
  if (pause && walk) return 2;
  if (!pause && walk) return 3;
  bool Pause = Contains(n, "Pause");
  if (Pause && (Contains(n, "Charge") || Contains(n, "Depart"))) return 4;
  if (!Pause && (Contains(n, "course") || Contains(n, "Charge") || Contains(n, "Depart"))) return 5;
  return 0;
}

// The states the frame step may go to at the end of `from`'s animation with that event: the
// event's transition (any of them when the choice is random), else the default successor (the
// first transition on event 0), else the state itself.
std::vector<CAutomate::State> EndSuccessors(CAutomate& automaton, CAutomate::State from,
                                            int32_t event, bool random) {
  // The successor on event 0 stands in both for a missing transition and for a transition that
  // names an unknown state. A state without one falls back on itself, so the result holds at least
  // one entry.
  auto fallback = automaton.NextState(from, 0, false);
  if (fallback == automaton.End()) fallback = from;
  std::vector<CAutomate::State> next;
  auto [first, last] = from->second.transitions.equal_range(event);
  for (auto t = first; t != last; ++t) {
    auto target = automaton.FindState(t->second);
    next.push_back(target == automaton.End() ? fallback : target);
    // Without random choice the first transition on the event is the one taken. With two
    // transitions on event 5, a random automaton gets two entries here and any other gets one.
    if (!random) break;
  }
  if (next.empty()) next.push_back(fallback);
  return next;
}

// Whether the forced pause's walk ends. The walk steps the automaton without an event, so a state
// is left only at the end of its animation: the first time through the pending event, then
// through the default successors (chosen at random where there are several). It ends for sure
// when every state it can come to still has a way to a pause; a loop of states without a way out
// to a pause would hold it for ever.
bool PauseReachable(CAutomate& automaton, CAutomate::State current, int32_t pending,
                    bool random) {
  // ForcePause takes no step at all from a pause, so there is nothing to search.
  if (current->second.kind == 1) return true;
  std::vector<CAutomate::State> met;
  auto known = [&](CAutomate::State s) { return std::find(met.begin(), met.end(), s) != met.end(); };
  // The pending event is spent at the end of the current animation, so it shapes this first set of
  // successors alone. -1 means that none is held, and the search then uses event 0.
  std::vector<CAutomate::State> todo =
      EndSuccessors(automaton, current, pending != -1 ? pending : 0, random);
  while (!todo.empty()) {
    CAutomate::State s = todo.back();
    todo.pop_back();
    // Pauses are not collected because the walk stops there. Skipping states already met is what
    // ends the search in a loop of states.
    if (s->second.kind == 1 || known(s)) continue;
    met.push_back(s);
    for (CAutomate::State n : EndSuccessors(automaton, s, 0, random)) todo.push_back(n);
  }
  // The states that lead to a pause, grown until nothing changes.
  std::vector<CAutomate::State> leading;
  // With A going to B and B to a pause, and A met first, the first pass adds B, the second adds A
  // through B, and the third changes nothing and ends the loop.
  for (bool grew = true; grew;) {
    grew = false;
    for (CAutomate::State s : met) {
      if (std::find(leading.begin(), leading.end(), s) != leading.end()) continue;
      for (CAutomate::State n : EndSuccessors(automaton, s, 0, random)) {
        if (n->second.kind == 1 || std::find(leading.begin(), leading.end(), n) != leading.end()) {
          leading.push_back(s);
          grew = true;
          break;
        }
      }
    }
  }
  // Equal sizes mean that no met state is stuck. When the first successors are all pauses, both
  // lists are empty and the answer is true.
  return leading.size() == met.size();
}

// A quaternion of length zero is left as it is, which avoids a division by zero.
void Normalise(CQuaternion& q) {
  float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  if (n > 0.0f) q = CQuaternion(q.x / n, q.y / n, q.z / n, q.w / n);
}

// What the forced pause changes on its way to a pause, kept so that a refused walk can give it
// all back: the cleared moves, the automaton's place and clock with its held events, the bow
// fields the states' ends update, and the local placements of the frames the steps pose and
// rebase (the posed set's own frame, which is the reference frame, and its elements).
class PauseWalkUndo {
 public:
  // Must be built before ForcePause changes anything, since it records the values found at that
  // moment. The order inside the three arrays is the order in which Restore reads them back, so
  // both lists have to change together.
  explicit PauseWalkUndo(CEntite& e)
      : m_Moves{e.m_bProbeDisabled, e.m_bMoveFlag, e.m_bMoving, e.m_bInitialTurn, e.m_bCourse},
        m_Bow{e.m_bHasArc, e.m_bPrendArc, e.m_bRangeArc},
        m_nBowState(e.m_nBowState),
        m_pState(e.m_pState),
        m_StateName(e.m_StateName),
        m_PrevStateName(e.m_PrevStateName),
        m_dAnimTime(e.m_dAnimTime),
        m_dIdleSince(e.m_dIdleSince),
        m_nPendingEvent(e.m_nPendingEvent),
        m_nDeferredEvent(e.m_nDeferredEvent),
        m_bDeferredEventSet(e.m_bDeferredEventSet),
        m_nLastEvent(e.m_nLastEvent),
        m_Steps{e.m_bStateLeft, e.m_bStateEntered, e.m_bStateCollides} {
    // The same choice of set as in PoseTracks, so that the frames recorded are the ones the steps
    // pose.
    CFrameSet& posed = e.m_SkeletonSet.elements.empty() ? e.m_MeshSet : e.m_SkeletonSet;
    Keep(e.m_pReference);
    Keep(e.m_pRepere);
    Keep(&posed);
    for (auto& element : posed.elements) Keep(&element->frame);
  }

  void Restore(CEntite& e) const {
    e.m_bProbeDisabled = m_Moves[0];
    e.m_bMoveFlag = m_Moves[1];
    e.m_bMoving = m_Moves[2];
    e.m_bInitialTurn = m_Moves[3];
    e.m_bCourse = m_Moves[4];
    e.m_bHasArc = m_Bow[0];
    e.m_bPrendArc = m_Bow[1];
    e.m_bRangeArc = m_Bow[2];
    e.m_nBowState = m_nBowState;
    e.m_pState = m_pState;
    e.m_StateName = m_StateName;
    e.m_PrevStateName = m_PrevStateName;
    e.m_dAnimTime = m_dAnimTime;
    e.m_dIdleSince = m_dIdleSince;
    e.m_nPendingEvent = m_nPendingEvent;
    e.m_nDeferredEvent = m_nDeferredEvent;
    e.m_bDeferredEventSet = m_bDeferredEventSet;
    e.m_nLastEvent = m_nLastEvent;
    e.m_bStateLeft = m_Steps[0];
    e.m_bStateEntered = m_Steps[1];
    e.m_bStateCollides = m_Steps[2];
    for (const Placement& p : m_Frames) {
      // Keep recorded local values, so they are written back relative to the parent. This relies
      // on the walk leaving the parents unchanged.
      p.frame->SetPosition(p.frame->Parent(), p.position);
      p.frame->SetRotation(p.frame->Parent(), p.rotation);
      p.frame->SetScale(p.frame->Parent(), p.scale);
    }
    // The frames have just moved, so the cache is reset, as UpdateState does when it changes
    // state.
    e.ResetFrameCache();
  }

 private:
  struct Placement {
    CFrame* frame;
    CVector position;
    CQuaternion rotation;
    float scale;
  };
  // The reference, the repere and the posed set often share a frame. Dropping repeats keeps one
  // placement for each, and a null pointer is ignored.
  void Keep(CFrame* frame) {
    if (!frame) return;
    for (const Placement& p : m_Frames)
      if (p.frame == frame) return;
    m_Frames.push_back(
        {frame, frame->LocalPosition(), frame->LocalRotation(), frame->LocalScale()});
  }

  bool m_Moves[5];
  bool m_Bow[3];
  int32_t m_nBowState;
  CAutomateState* m_pState;
  std::string m_StateName;
  std::string m_PrevStateName;
  double m_dAnimTime;
  double m_dIdleSince;
  int32_t m_nPendingEvent;
  int32_t m_nDeferredEvent;
  bool m_bDeferredEventSet;
  int32_t m_nLastEvent;
  bool m_Steps[3];
  std::vector<Placement> m_Frames;
};

// Places frame at target's world placement, turns it about its own X (unless angle is 0) and
// hangs it under parent keeping the world placement.
void PlaceOn(CFrame& frame, CFrame* target, float angle, CFrame* parent) {
  // The world placement is read first and written in world terms. The turn comes next, about the
  // frame's own axis, and the change of parent last, so the frame then follows the parent from
  // exactly this placement.
  CVector p;
  CQuaternion q;
  target->GetPosition(p, RootFrame);
  target->GetRotation(q, RootFrame);
  frame.SetPosition(RootFrame, p);
  frame.SetRotation(RootFrame, q);
  if (angle != 0.0f) frame.Rotate(&frame, CQuaternion(CVector(1, 0, 0), angle));
  frame.SetParent(parent, true);
}

// Only ASCII letters are folded. Accented Latin-1 bytes pass through unchanged and must match
// exactly.
char LowerChar(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// The first n characters of a and b agree, case ignored (a shorter a fails).
bool PrefixNoCase(const char* a, const std::string& b, size_t n) {
  // The test for the end of a guards a alone, so n must not exceed the length of b. Both callers
  // pass the size of b.
  for (size_t i = 0; i < n; ++i)
    if (!a[i] || LowerChar(a[i]) != LowerChar(b[i])) return false;
  return true;
}

// Equal lengths are checked first, which turns the prefix test into a full comparison. A null a
// gives false.
bool EqualsNoCase(const char* a, const std::string& b) {
  return a && std::strlen(a) == b.size() && PrefixNoCase(a, b, b.size());
}
}  // namespace

// The query name serves the trace alone. An entity without a state answers false for every kind.
bool CEntite::KindIs(int32_t kind, const char* query) const {
  if (!m_pState) {
    Trace(
        "** WARNING: \xE9"
        "chec CEntite[ %s ]::%s () : entit\xE9 sans \xE9tat...\n",
        GetName(), query);
    return false;
  }
  return m_pState->kind == kind;
}

// Animations are looked up by name together with m_nAnimId, so Load must set that id first. A
// missing type or family gives null, which PoseTracks accepts.
CFamilyAnim* CEntite::FindAnim(const std::string& name) const {
  CFamily* family = m_pType ? m_pType->m_pFamily : nullptr;
  return family ? family->FindAnim(name, m_nAnimId) : nullptr;
}

// Every track that has keys poses its element (skeleton bones for an animated type, else mesh
// elements), side by side until either list ends.
void CEntite::PoseTracks(const CFamilyAnim* anim, float time) {
  if (!anim) return;
  CFrameSet& set = m_SkeletonSet.elements.empty() ? m_MeshSet : m_SkeletonSet;
  // Tracks and elements are paired by index and not by name, so their order has to agree. Surplus
  // entries on either side are ignored.
  size_t n = std::min(anim->m_Tracks.size(), set.elements.size());
  for (size_t i = 0; i < n; ++i) {
    const CAnimTrack* t = anim->m_Tracks[i];
    // An element whose track has no keys keeps its present placement.
    if (!t || (t->positionKeys.empty() && t->rotationKeys.empty() && t->scaleKeys.empty()))
      continue;
    CAnimTrack::Apply(*t, time, set.elements[i]->frame, 31);
  }
}

// Sets up the frames first, because posing, boxes and strides read them, then takes its animation
// from the named automaton, else from plainAnim, else from the type. m_pType must be set
// beforehand. False comes back when the automaton fails to load; an entity for which no animation
// is found still returns true, with m_bLoaded off.
bool CEntite::Load(CNodeList* const* soundLists, const char* automatonName,
                   const char* automatonFolder, CEventNameList* events, const char* plainAnim) {
  VX_ASSERT(m_pType);
  CObjet* type = m_pType;
  const bool animated = !type->m_SkeletonSet.elements.empty();
  // 1-3: frames.
  m_MeshSet = type->m_MeshSet;
  if (animated) {
    m_SkeletonSet = type->m_SkeletonSet;
    // These pointers start at the set itself, so a skeleton that lacks one of the named elements
    // still gives later code a frame to use.
    m_pReference = m_pRepere = m_pHead = &m_SkeletonSet;
    for (auto& f : m_pAttach) f = &m_SkeletonSet;
    PlaceOn(m_MeshFrame, &m_SkeletonSet.elements.front()->frame, -kHalfPi, m_pReference);
    m_bPelvisFound = false;
    for (auto& e : m_SkeletonSet.elements) {
      Named role = NamedFrame(e->name);
      switch (role) {
        case Named::Repere:
          m_pRepere = &e->frame;
          break;
        case Named::Pelvis:
          // Hanging the mesh frame under the pelvis bone makes it follow that bone whenever the
          // skeleton is posed. Entity 0 goes without the quarter turn.
          PlaceOn(m_MeshFrame, &e->frame, m_nId == 0 ? 0.0f : -kHalfPi, &e->frame);
          m_pPelvis = &e->frame;
          m_bPelvisFound = true;
          break;
        case Named::RightHand:
          m_pAttach[1] = &e->frame;
          break;
        case Named::LeftHand:
          m_pAttach[0] = &e->frame;
          break;
        case Named::Torso:
          m_pAttach[2] = m_pAttach[4] = m_pAttach[5] = &e->frame;
          break;
        case Named::Medallion:
          m_pAttach[6] = &e->frame;
          break;
        case Named::Head:
          m_pHead = m_pAttach[3] = &e->frame;
          break;
        case Named::None:
          break;
      }
      if (role != Named::Pelvis && !m_bPelvisFound) m_pPelvis = &m_MeshFrame;
    }
  } else {
    // Without a skeleton the mesh set takes over the part of the skeleton set, the pelvis default
    // included.
    m_pReference = m_pRepere = m_pHead = m_pPelvis = &m_MeshSet;
    for (auto& f : m_pAttach) f = &m_MeshSet;
    CFrame* first = m_MeshSet.elements.empty() ? static_cast<CFrame*>(&m_MeshSet)
                                               : &m_MeshSet.elements.front()->frame;
    PlaceOn(m_MeshFrame, first, -kHalfPi, m_pReference);
    for (auto& e : m_MeshSet.elements) {
      if (NamedFrame(e->name) == Named::Repere) {
        m_pRepere = &e->frame;
      } else if (e->name == "lhMbassin" || NamedFrame(e->name) == Named::Pelvis ||
                 e->name == "Paction") {
        // A later match replaces an earlier one, both as pelvis and as parent of the mesh frame.
        // An element named "Paction" goes without the quarter turn.
        PlaceOn(m_MeshFrame, &e->frame, e->name == "Paction" ? 0.0f : -kHalfPi, &e->frame);
        m_pPelvis = &e->frame;
      }
    }
  }
  // 4: material records.
  m_ElementMaterials.assign(type->m_nElements, CElementMaterial{});
  m_TextureOffsets.assign(type->m_nElements, {0.0f, 0.0f});
  for (uint32_t i = 0; i < type->m_nElements; ++i) {
    type->GetSavedFlags(i, m_ElementMaterials[i].flags);
    type->GetSavedSpecular(i, m_ElementMaterials[i].specular);
    type->GetSavedTransparency(i, m_ElementMaterials[i].transparency);
  }
  // 5-6: scale and shade.
  if (m_nScale < 1) m_nScale = 100;
  float scale = m_nScale * 0.01f;
  m_pReference->SetScale(m_pReference, scale == 0.0f ? 1.0f : scale);
  // A negative setting defers to the type. Otherwise 1 turns shading on and other values turn it
  // off.
  m_bShaded = m_nShade < 0 ? type->m_bFrameFlag : m_nShade == 1;
  m_bSimple = false;
  // 7: automaton or plain animation.
  if (automatonName) {
    // Set before the automaton loads, because the same id is handed to it and later used by
    // FindAnim.
    m_nAnimId = m_nId + 3000;
    m_pAutomaton = new CAutomate(automatonName, automatonFolder, events, m_nAnimId);
    if (!m_pAutomaton->Load(type->m_pFamily, animated)) {
      delete m_pAutomaton;
      // Cleared after the delete so that no pointer to the destroyed automaton stays behind.
      m_pAutomaton = nullptr;
      m_bValid = false;
      return false;
    }
  } else if (plainAnim) {
    m_nAnimId = m_nId + 125;
    int32_t length = 0;
    if (type->m_pFamily) type->m_pFamily->AddAnim("pause", plainAnim, m_nAnimId, length, animated);
    m_bSimple = true;
    m_StateName = "pause";
    m_bRunAni = true;
  }
  // 8: typing.
  if (CAutomate* automaton = CurrentAutomaton()) {
    Trace("** Typage des Anims...\n");
    // The kinds have to be in place before the first step: the idle clock, the handling of
    // deferred events and ForcePause all decide by kind.
    for (auto& [name, state] : automaton->m_States) state.kind = StateKind(name);
    // m_pState and m_StateName name the same state and are changed together. UpdateState finds its
    // place by the name, while other methods read the pointer.
    m_pState = &automaton->m_Pause->second;
    m_StateName = automaton->m_Pause->first;
    m_bRndAni = true;
    m_bStateCollides = true;
  } else if (!automatonName && !plainAnim && !type->IsStaticMesh()) {
    m_nAnimId = type->GetAnimId();
    m_StateName = "pause";
    m_bRunAni = true;
  }
  // 9: first pose.
  m_nLastEvent = 0;
  if (CFamilyAnim* anim = FindAnim(m_StateName)) {
    PoseTracks(anim, 0.0f);
    CFrame* setFrame = animated ? static_cast<CFrame*>(&m_SkeletonSet) : &m_MeshSet;
    // Taken with frame 0 posed, this is the placement of the set as seen from the repere.
    // RebaseFrames uses it later to put the reference back in the same relation to the repere.
    setFrame->GetRotation(m_RootOffsetRotation, m_pRepere);
    setFrame->GetPosition(m_RootOffsetPosition, m_pRepere);
    m_bLoaded = true;
    m_PrevStateName = m_StateName;
    m_nPlainLength = anim->Length();
    Trace("INFO: CEntite[ %s ]::Load () : animLen = %d\n", GetName(), m_nPlainLength);
  } else {
    m_bLoaded = false;
  }
  // 10-12.
  m_dAnimTime = -1.0;
  // Posing has moved the frames, so both cached boxes must be worked out anew.
  m_bBoxValid = false;
  m_bRepereBoxValid = false;
  PlaceAtSpawn();
  // -1 defers to the type; otherwise bit 2 decides. 3 & 2 is nonzero and selects the sphere, 1 & 2
  // is zero and selects the box. One flag is cleared in each case and the other keeps its value.
  bool sphere = type->m_nCollision == -1 ? type->m_bSphereCollision : (type->m_nCollision & 2);
  if (sphere)
    m_bColBox = false;
  else
    m_bColDec = false;
  // The radius is given in thousandths: 500 becomes 0.5.
  if (m_fRadius > 0) m_fRadius *= 0.001f;
  // 13. Unsigned arithmetic: an id beyond the game's range wraps instead of overflowing.
  m_nSoundIdBase = int32_t(uint32_t(m_nId) * 2000u + (m_bAltSounds ? 1000u : 0u));
  if (m_pSoundSession && soundLists) {
    for (int i = 0; i < kSoundLists; ++i) m_pSoundLists[i] = soundLists[i];
    LoadSounds();
  }
  // 14-16.
  const COrientedBox& box = GetBoundingBox();
  m_fBoundingRadius = box.radius;
  // The box holds half extents, so a half extent of 0.4 gives a footprint of 0.8.
  m_Footprint[0] = 2 * box.halfExtent[0];
  m_Footprint[1] = 2 * box.halfExtent[1];
  // The shadow is switched off when the model has no repere element of its own, or when neither
  // the entity nor its type asks for one.
  if (m_pRepere == m_pReference || (m_nShadow < 1 && !type->m_bCastsShadow)) m_bCastsShadow = false;
  UpdateShade();
  m_bCollided = false;
  // No time passes here: the clock goes from -1 to 0, the state is posed, and the collider is
  // registered where the entity has one.
  Run(0.0);
  // 17: strides.
  if (CAutomate* automaton = CurrentAutomaton()) {
    Trace("** V\xE9rification des Anims...\n");
    // The stride is the straight distance the repere covers between the first and the last pose of
    // a state's animation.
    for (auto& [name, state] : automaton->m_States) {
      CFamilyAnim* anim = FindAnim(name);
      if (!anim) {
        Trace("C'est pas normal...\n");
        continue;
      }
      CVector p0, p1;
      if (animated) {
        // Each measurement starts again from the spawn placement, so that one state's poses do not
        // carry over into the next.
        PlaceAtSpawn();
        PoseTracks(anim, 0.0f);
        m_pRepere->GetPosition(p0, RootFrame);
        PoseTracks(anim, float(state.length + 1));
        m_pRepere->GetPosition(p1, RootFrame);
      } else {
        PoseSet(anim->m_Tracks, 0.0f, m_MeshSet, 31);
        m_pRepere->GetPosition(p0, RootFrame);
        PoseSet(anim->m_Tracks, float(state.length), m_MeshSet, 31);
        m_pRepere->GetPosition(p1, RootFrame);
        // Back to the first frame, so that the next state is measured from an undisturbed pose.
        PoseSet(anim->m_Tracks, 0.0f, m_MeshSet, 31);
      }
      state.stride = Distance(p0, p1);
    }
    // Measuring has left the frames in the pose of the last state. The clock is restarted, the
    // automaton returns to "pause", and the entity goes back to its spawn placement.
    m_dAnimTime = -1.0;
    UpdateState(0.0, 1);
    SetState("pause", true);
    PlaceAtSpawn();
  }
  // The idle clock in UpdateState raises its event only while this is on.
  m_bValid = true;
  return true;
}

const COrientedBox& CEntite::GetBoundingBox() {
  // The reference returned is to the member, so its contents change at the next recomputation.
  // Whoever moves the entity has to clear the flag to get a fresh box.
  if (m_bBoxValid) return m_BoundingBox;
  if (!m_SkeletonSet.elements.empty()) {
    m_BoundingBox = COrientedBox();
    // The first element that has a mesh supplies the box together with the skeleton; later ones
    // are not looked at.
    for (auto& e : m_MeshSet.elements)
      if (e->mesh) {
        m_BoundingBox = ComputeElementsBox(RootFrame, m_SkeletonSet, *e->mesh);
        break;
      }
  } else if (m_MeshSet.elements.empty()) {
    m_BoundingBox = COrientedBox();
    // With nothing to enclose, the axes are set to zero vectors as well.
    for (auto& a : m_BoundingBox.axis) a = CVector();
  } else {
    SetBounds(m_BoundingBox, *RootFrame, m_MeshSet);
  }
  m_bBoxValid = true;
  return m_BoundingBox;
}

const COrientedBox& CEntite::GetRepereBox(CFrame* frame) {
  // While the flag is on, the frame argument plays no part and the box stays expressed in the
  // frame of the call that computed it. Callers must therefore ask for the same frame until the
  // flag is cleared.
  if (m_bRepereBoxValid) return m_RepereBox;
  if (!m_SkeletonSet.elements.empty()) {
    m_RepereBox = COrientedBox();
    for (auto& e : m_MeshSet.elements)
      if (e->mesh) {
        m_RepereBox = ComputeElementsBox(frame, m_SkeletonSet, *e->mesh);
        break;
      }
  } else if (m_nId == 7017) {
    // This entity's repere element would stretch its box: it is left out.
    CFrameSet copy;
    // The element is removed from a local copy, so the entity's own set keeps its repere.
    copy = m_MeshSet;
    for (auto it = copy.elements.begin(); it != copy.elements.end(); ++it)
      if (Starts((*it)->name, {"_repere", "_REPERE", "_Repere"})) {
        // Children of the removed element keep their world placement under the set.
        for (auto& other : copy.elements)
          if (other->frame.Parent() == &(*it)->frame) other->frame.SetParent(&copy, true);
        // The children were moved first because the test above needs the element's frame. Erasing
        // spoils the iterator, so the loop has to end here.
        copy.elements.erase(it);
        break;
      }
    SetBounds(m_RepereBox, *frame, copy);
  } else {
    SetBounds(m_RepereBox, *frame, m_MeshSet);
  }
  // Keeps the frame's placement as it was when the box was computed, since the frame itself may
  // move on.
  m_RepereBoxFrame = *frame;
  m_bRepereBoxValid = true;
  return m_RepereBox;
}

void CEntite::DrawSprites(CFrame* view) {
  if (!m_pType || !m_pType->m_bHasSprites) return;
  const CVector Y(0, 1, 0);
  // A half turn and a quarter turn about Y, 270 degrees in all. It is set relative to the view, so
  // the sprites hold the same angle to it however their parents are turned.
  CQuaternion q = CQuaternion(Y, kHalfPi) * CQuaternion(Y, kAnimPi);
  for (auto& e : m_MeshSet.elements)
    if (e->name.compare(0, 5, "x_spr") == 0) e->frame.SetRotation(view, q);
}

bool CEntite::SetState(const char* name, bool runNow) {
  CAutomate* automaton = CurrentAutomaton();
  if (!automaton) {
    Trace(
        "** WARNING: \xE9"
        "chec CEntite[ %s ]::SetState ('%s'), entit\xE9 n'a pas d'automate...\n",
        GetName(), name);
    return false;
  }
  // A jump goes round the transitions that callbacks wait for, so any waiting callback refuses it,
  // whichever state it watches.
  if (m_EndCallbacks.GetHead() || m_EntryCallbacks.GetHead() || m_SyncCallbacks.GetHead() ||
      m_GotoCallbacks.GetHead()) {
    Trace("** WARNING: CEntite[\"%s\"]::SetState() ignor\xE9 : callback(s) en cours...\n",
          GetName());
    return false;
  }
  auto it = automaton->FindState(name);
  if (it == automaton->End()) {
    Trace(
        "** WARNING: \xE9"
        "chec CEntite[ %s ]::SetState ('%s'), \xE9tat n'existe pas...\n",
        GetName(), name);
    return false;
  }
  m_pState = &it->second;
  m_StateName = name;
  // The restart also drops the pending and the deferred event, which belonged to the state being
  // left and would otherwise act in the new one.
  m_dAnimTime = -1.0;
  m_nPendingEvent = -1;
  m_bDeferredEventSet = false;
  m_bCollided = false;
  m_bStateCollides = false;
  // Without runNow the new state is set but the entity keeps its old pose until the next Run.
  return runNow ? Run(0.0) : true;
}

bool CEntite::SetStateTime(float time, bool runNow) {
  if (!m_bLoaded) {
    Trace(
        "** WARNING: \xE9"
        "chec CEntite[%s]::SetStateTime() : entit\xE9 n'a ni automate ni anim "
        "simple...\n",
        GetName());
    return false;
  }
  CAutomate* automaton = CurrentAutomaton();
  int32_t length = automaton && m_pState ? m_pState->length : m_nPlainLength;
  // Written as a negation so that NaN is refused too. With a length of 30, 29.5 passes and 30 does
  // not. A negative time passes and makes the next step start at 0.
  if (!(time < length)) {
    Trace(
        "** WARNING: \xE9"
        "chec CEntite[%s]::SetStateTime(%f) : temps sup\xE9rieur \xE0 la "
        "dur\xE9"
        "e de l'anim...\n",
        GetName(), double(time));
    return false;
  }
  // The plain animation keeps the time too, so that the accepted time takes effect.
  m_dAnimTime = time;
  return runNow ? Run(0.0) : true;
}

bool CEntite::ForcePause(int32_t level, bool resetMoves) {
  if (m_EndCallbacks.GetHead() || m_EntryCallbacks.GetHead() || m_SyncCallbacks.GetHead() ||
      m_GotoCallbacks.GetHead()) {
    Trace("** WARNING: CEntite[\"%s\"]::ForcePause() ignor\xE9 : callback(s) en cours...\n",
          GetName());
    return false;
  }
  // A level gets through only if it outranks the present bow state: 1 or more from states 0 and 1,
  // 3 or more from state 2, none from state 3. Level -1 skips the test.
  if (level != -1) {
    bool accepted = false;
    switch (m_nBowState) {
      case 0:
      case 1:
        accepted = level >= 1;
        break;
      case 2:
        accepted = level >= 3;
        break;
      case 3:
        break;
      default:
        Trace("** CEntite[%s] : Statsu anormal\n", GetName());
        break;
    }
    if (!accepted) return false;
  }
  CAutomate* automaton = CurrentAutomaton();
  if (!automaton || !m_pState) {
    Trace(
        "** WARNING: \xE9"
        "chec CEntite[ %s ]::ForcePause () : entit\xE9 sans \xE9tat...\n",
        GetName());
    return false;
  }
  // The refusal of a walk that would never meet a pause, or whose draws outlast the bound.
  auto refuse = [&] {
    Trace(
        "** WARNING: \xE9"
        "chec CEntite[ %s ]::ForcePause () : pas de pause atteinte depuis "
        "'%s'...\n",
        GetName(), m_StateName.c_str());
    return false;
  };
  // Both refusals come before any change, so nothing has to be undone for them.
  auto current = automaton->FindState(m_StateName);
  if (current == automaton->End() ||
      !PauseReachable(*automaton, current, m_nPendingEvent, m_bRndAni))
    return refuse();
  // Everything below is given back when the walk's bound runs out on unlucky random draws.
  const PauseWalkUndo undo(*this);
  CVector p;
  // The states played on the way may carry the entity along. The reference is put back at this
  // world position once the pause is set.
  m_pRepere->GetPosition(p, RootFrame);
  if ((level > 1 || level == -1) && resetMoves) {
    m_bProbeDisabled = true;
    m_bMoveFlag = false;
    m_bMoving = false;
    m_bInitialTurn = false;
    m_bCourse = false;
  }
  m_PrevStateName = m_StateName;
  // The walk plays every state it passes through to its end, one second of animation a step. A
  // walk without random choices ends within one play of each state; random ones get room for
  // many more turns, and only an endless run of unlucky draws would reach the bound.
  int64_t steps = 16;
  // At least one frame a step, so that a zero rate cannot divide by zero. With a rate of 30, a
  // state of length 60 adds 16 * (2 + 2) = 64 steps to the bound.
  const double stepFrames = std::max(double(m_fAnimRate), 1.0);
  for (const auto& [name, state] : automaton->m_States)
    steps += 16 * (int64_t(std::max(state.length, 0) / stepFrames) + 2);
  while (m_pState->kind != 1) {
    if (steps-- == 0) {
      undo.Restore(*this);
      return refuse();
    }
    // The end and entry lists were found empty above, so the states passed through fire no
    // callbacks.
    UpdateState(1.0, 0);
  }
  // m_bCourse goes before m_bCourseM2, and without either the pause reached is kept. If the
  // automaton lacks the named state, SetState refuses and the pause reached stays in force.
  std::string name = m_bCourse ? "pause C" : m_bCourseM2 ? "pause10" : m_StateName;
  SetState(name.c_str(), false);
  m_pReference->SetPosition(RootFrame, p);
  if (level == -1) {
    m_nBowState = 0;
    m_pCurrentEvent = nullptr;
  } else {
    // The level becomes the new bow state, so after level 3 further calls are refused, except with
    // -1, for as long as that state lasts.
    m_nBowState = level;
  }
  return true;
}

bool CEntite::StopMove() { return ForcePause(3, true); }

float CEntite::DecorValue(const char* key, float fallback) const {
  return m_pDecor ? m_pDecor->ModuleValue(m_nMod, key, fallback) : 1.0f;
}

bool CEntite::Run(double elapsed) {
  // The shade factor moves by half a unit per unit of elapsed time, so a full fade between 0 and 1
  // takes two.
  const float fade = float(elapsed * 0.5);
  if (m_bInShade)
    m_fShadeFactor = std::max(0.0f, m_fShadeFactor - fade);
  else
    m_fShadeFactor = std::min(1.0f, m_fShadeFactor + fade);
  if (m_bLoaded && m_bSyncCallbacks) RunSyncCallbacks();
  if (!m_bLoaded) {
    // Events are dropped when no automaton will read them, so the queue cannot grow.
    m_Events.DeleteAll();
  } else if (!CurrentAutomaton()) {
    m_Events.DeleteAll();
    UpdatePlainAnim(elapsed);
  } else {
    UpdateMove();
    UpdateOrientation();
    // The queue is reduced to one event for the automaton; 3 and 4 only set the turn flags. 19,
    // 22, 28 and 36 replace whatever was chosen, and all but 19 then hold out against ordinary
    // codes: 22 followed by 7 leaves 22, while 19 followed by 7 leaves 7.
    int32_t chosen = 0;
    bool negative = false, positive = false;
    while (CNode* n = m_Events.GetHead()) {
      int32_t code = n->m_nId;
      m_Events.Remove(n);
      delete n;
      if (code == 0)
        Trace("EVT_RIEN\n");
      else if (code == 3)
        negative = true;
      else if (code == 4)
        positive = true;
      else if (code == 19 || code == 22 || code == 28 || code == 36)
        chosen = code;
      else if (chosen != 22 && chosen != 28 && chosen != 36)
        chosen = code;
    }
    UpdateState(elapsed, chosen);
    if (m_nId == 0) HeadTurn();
    if ((negative || positive) && m_pState) {
      // Copied after the state step, so that a refused turn is undone without losing the movement
      // of the animation.
      CFrame reference(*m_pReference), repere(*m_pRepere);
      if (m_pState->rotation == 1 || m_pState->rotation == 2) TurnStep(elapsed, negative, positive);
      // A turn in place carries the entity nowhere: refused, it would hold a standing entity
      // facing the wall beside it for good, as nothing around it changes while it waits.
      if (m_bStateCollides && !TurningInPlace() &&
          ((positive && ProbeLeft()) || (negative && ProbeRight()))) {
        m_pReference->Assign(reference);
        m_pRepere->Assign(repere);
      }
    }
    if (!m_bColBox && m_bColDec) {
      RegisterCollider();
      return true;
    }
  }
  UpdateSounds(elapsed);
  RegisterCollider();
  return true;
}

// The sync callbacks, in list order; those that are not kept are destroyed and the walk starts
// again from the head. Only while the sync switch is on, which no operation turns on yet.
void CEntite::RunSyncCallbacks() {
  CNode* n = m_SyncCallbacks.GetHead();
  while (n) {
    auto* cb = static_cast<CEntityCallbackNode*>(n);
    Trace("INFO: CEntite[ %s ]::Run() : appel callback sync #%u...\n", GetName(),
          unsigned(cb->m_nId));
    cb->Call(m_nId, GetName(), cb->GetOwner());
    if (cb->IsKept()) {
      // A kept callback that stands before a destroyed one is called again, since the walk
      // restarts at the head. It ends because each restart has removed a node.
      n = n->GetNext();
      continue;
    }
    Trace("INFO: CEntite[ %s ]::Run() : destruction callback sync #=%u...\n", GetName(),
          unsigned(cb->m_nId));
    m_SyncCallbacks.Remove(cb);
    delete cb;
    n = m_SyncCallbacks.GetHead();
  }
}

void CEntite::TurnStep(double elapsed, bool negative, bool positive) {
  float frames = float(elapsed * m_fAnimRate);
  // The decor values are percentages: 100 gives a factor of 1 and 300 a factor of 3.
  float factor =
      (m_bInitialTurn ? DecorValue("ROTSPEEDINI", 300.0f) : DecorValue("ROTSPEED", 100.0f)) * 0.01f;
  float step = frames * (m_pState->rotation == 2 ? m_fSecondTurnRate : m_fFirstTurnRate) * factor;
  const CVector* target = nullptr;
  // An explicit target takes precedence over the path. With neither, the step is used without
  // adjustment.
  CNode* waypoint = m_bTargetSet ? nullptr : m_Path.GetAt(m_nPathIndex);
  if (m_bTargetSet)
    target = &m_Target;
  else if (waypoint)
    target = &static_cast<CWaypointNode*>(waypoint)->m_Point;
  if (target) {
    // Rounding can push the value slightly outside -1 to 1, where acos yields NaN, hence the
    // clamp.
    float angle = std::acos(std::clamp(-FacingIn(*target).y, -1.0f, 1.0f));
    // The wider the angle left, the faster the turn, up to 1.5 times at half a turn. The cap then
    // keeps the step to three quarters of what is left, so 0.4 radians allow at most 0.3 and the
    // turn does not overshoot.
    step *= 1.0f + angle / (2 * kAnimPi);
    if (step > 0.75f * angle) step = 0.75f * angle;
  }
  // When both directions were asked for, the negative one wins.
  float a = negative ? -step : step;
  (void)positive;
  CQuaternion q(CVector(0, 1, 0), a);
  CVector repere, reference, v;
  m_pRepere->GetPosition(repere, RootFrame);
  m_pReference->GetPosition(reference, RootFrame);
  // The turn pivots on the repere: the reference's offset from it is rotated, then the reference
  // itself by the same angle. Turning the reference alone would swing the body sideways whenever
  // the two are apart.
  CQuaternion::Rotate(v, q, reference - repere);
  m_pReference->SetPosition(RootFrame, repere + v);
  m_pReference->Rotate(RootFrame, q);
}

// Hands the movement of the animation over to the reference, so that the next state starts where
// the last one brought the repere. The steps depend on each other: the repere's world rotation is
// saved before the reference turns, then given back, and its offset from the reference is cleared
// last.
void CEntite::RebaseFrames(bool interrupted) {
  // A state cut short uses the offset remembered at loading; a state played to its end puts the
  // reference right on the repere.
  m_pReference->SetPosition(m_pRepere, interrupted ? m_RootOffsetPosition : CVector());
  CQuaternion remembered;
  m_pRepere->GetRotation(remembered, RootFrame);
  m_pReference->SetRotation(m_pRepere, m_RootOffsetRotation);
  CQuaternion local = m_pReference->LocalRotation();
  // Rebasing happens again and again on the same frame, so rounding errors would otherwise build
  // up in its rotation.
  Normalise(local);
  m_pReference->SetRotation(m_pReference->Parent(), local);
  m_pRepere->SetRotation(RootFrame, remembered);
  if (m_pRepere != m_pReference) m_pRepere->SetPosition(m_pReference, CVector());
}

void CEntite::UpdateState(double elapsed, int32_t event) {
  CAutomate* automaton = CurrentAutomaton();
  if (!automaton || !m_pState) return;
  auto current = automaton->FindState(m_StateName);
  if (current == automaton->End()) return;
  const double now = Vexagen::GetTime();
  // Only an undisturbed pause counts as idle. Any other step restarts the wait.
  bool idle = m_bValid && event == 0 && m_nBowState == 0 && m_pState->kind == 1 && !m_pCurrentEvent;
  if (!idle) {
    m_dIdleSince = now;
  } else if (now - m_dIdleSince + m_dIdleOffset > 10.0) {
    m_dIdleSince = now;
    // Run has already emptied its queue by now, so this event is read on the next frame.
    m_Events.Insert(new CNode(40, 0));
  }
  bool restarted = false;
  if (m_dAnimTime >= 0)
    m_dAnimTime += m_fAnimRate * elapsed;
  else {
    m_dAnimTime = 0.0;
    restarted = true;
  }
  // The default successor; a state without one stays (traced once).
  auto defaultSuccessor = [&](CAutomate::State from) {
    auto next = automaton->NextState(from, 0, false);
    if (next != automaton->End()) return next;
    if (m_Traced.insert("default " + from->first).second)
      Trace(
          "** WARNING: CEntite[ %s ]::UpdateState () : \xE9tat '%s' sans successeur par "
          "d\xE9"
          "faut...\n",
          GetName(), from->first.c_str());
    return from;
  };
  // This stays bound to the state the step began in, even after m_pState has moved on.
  const CAutomateState& st = current->second;
  if (st.length > m_dAnimTime) {
    m_bStateLeft = false;
    m_bStateEntered = false;
    auto next = current;
    if (st.breakable) {
      // A pause is where a held event gets its turn, provided that no new one arrived.
      if (st.kind == 1 && event == 0 && m_bDeferredEventSet) {
        event = m_nDeferredEvent;
        m_bDeferredEventSet = false;
      }
      if (event != 0) {
        auto found = automaton->NextState(current, event, m_bRndAni);
        if (found == automaton->End()) {
          if (st.deferring && st.kind != 1) {
            // The event has no transition here, so it is held for the next pause and the state is
            // left by its default successor, which brings that pause nearer.
            m_nDeferredEvent = event;
            m_bDeferredEventSet = true;
            // A state that is its own default successor is entered again: its animation restarts
            // and its entry callbacks fire. Only a state without any successor stays as it is.
            m_bStateEntered = automaton->NextState(current, 0, false) != automaton->End();
            next = defaultSuccessor(current);
          }
        } else if (found != current) {
          next = found;
          m_bStateEntered = true;
          // The same event has just been served, so the held copy must not fire a second time.
          if (m_bDeferredEventSet && m_nDeferredEvent == event) m_bDeferredEventSet = false;
        }
      }
    } else if (event != 0 && !st.isVolatile &&
               automaton->NextState(current, event, false) != automaton->End()) {
      // A state that cannot be broken holds the event until its animation ends. A later event with
      // a transition replaces it.
      m_nPendingEvent = event;
    }
    if (m_bStateEntered) {
      m_dAnimTime = 0.0;
      m_PrevStateName = m_StateName;
      m_StateName = next->first;
      m_pState = &next->second;
      RebaseFrames(true);
    }
  } else {
    m_bStateLeft = true;
    // Both flags are set even when a state follows itself, so a looping state fires its end and
    // entry callbacks on each turn.
    m_bStateEntered = true;
    m_PrevStateName = m_StateName;
    CFamilyAnim* anim = FindAnim(m_PrevStateName);
    if (st.length <= 0)
      m_dAnimTime = 0.0;  // a zero length would never wrap
    else
      while (m_dAnimTime > st.length) m_dAnimTime -= st.length;
    // The end pose must come before the rebasing, which reads from the repere how far the whole
    // animation has travelled.
    PoseTracks(anim, float(st.length + 1));
    // A new event comes first and discards the pending one, then the pending event, and last, in a
    // pause, the deferred one.
    if (event != 0) {
      m_nPendingEvent = -1;
    } else if (m_nPendingEvent != -1) {
      event = m_nPendingEvent;
      m_nPendingEvent = -1;
      m_bDeferredEventSet = false;
    } else if (st.kind == 1 && m_bDeferredEventSet) {
      event = m_nDeferredEvent;
      m_bDeferredEventSet = false;
    }
    auto next = automaton->NextState(current, event, m_bRndAni);
    if (next == automaton->End()) {
      if (st.deferring && st.kind != 1) {
        // The event is held only if the pause has a transition for it; otherwise it is dropped
        // here.
        auto fromPause = automaton->NextState(automaton->m_Pause, event, false);
        if (fromPause != automaton->End() && fromPause != current) {
          m_nDeferredEvent = event;
          m_bDeferredEventSet = true;
        }
      }
      next = defaultSuccessor(current);
    } else if (m_bDeferredEventSet && m_nDeferredEvent == event) {
      m_bDeferredEventSet = false;
    }
    m_StateName = next->first;
    m_pState = &next->second;
    RebaseFrames(false);
  }
  m_nLastEvent = event;
  // Posed after the rebasing, so that the new state's pose builds on the reference already moved.
  PoseTracks(FindAnim(m_StateName), float(m_dAnimTime));
  m_bStateCollides = !m_pState->nocolli;
  if (m_bStateEntered || restarted || m_bStateCollides) ResetFrameCache();
  UpdateAnim();
  if (m_bStateLeft && m_nId == 0) BowSequence();
}

// Fires the callbacks of the list that watch the name (Wide ones also by prefix); false when
// none is left to look at.
bool CEntite::FireCallbacks(CNodeList& list, const std::string& name) {
  CNode* n = list.GetHead();
  while (n) {
    auto* cb = static_cast<CEntityCallbackNode*>(n);
    const char* watched = cb->GetName() ? cb->GetName() : "";
    // The watched name must be at least as long as the state's. A wide callback on "marcheG" fires
    // for state "marche", while one on "mar" does not. Without wide the names must agree exactly,
    // case included.
    if (!PrefixNoCase(watched, name, name.size()) || (!cb->m_bWide && name != watched)) {
      n = n->GetNext();
      continue;
    }
    const char* wide = cb->m_bWide ? "[wide]" : "";
    Trace("INFO: CEntite[ %s ]::UpdateAnim() : appel callback '%s' (ID=%u) %s ...\n", GetName(),
          watched, unsigned(cb->m_nId), wide);
    cb->Call(m_nId, GetName(), cb->GetOwner());
    if (cb->IsKept()) {
      n = n->GetNext();
      continue;
    }
    Trace("INFO: CEntite[ %s ]::UpdateAnim() : destruction callback '%s' (ID=%u) %s ...\n",
          GetName(), watched, unsigned(cb->m_nId), wide);
    list.Remove(cb);
    delete cb;
    // The list has changed, so the walk starts again at the head, and kept callbacks that match
    // are called once more.
    n = list.GetHead();
  }
  return true;
}

void CEntite::UpdateAnim() {
  // End callbacks go first, with the name of the state left, then the entry callbacks with the
  // name of the new one.
  if (m_bStateLeft) FireCallbacks(m_EndCallbacks, m_PrevStateName);
  if (m_bStateEntered) FireCallbacks(m_EntryCallbacks, m_StateName);
}

void CEntite::UpdatePlainAnim(double elapsed) {
  CFamilyAnim* anim = FindAnim(m_StateName);
  if (m_bRunAni) {
    if (m_dAnimTime >= 0)
      m_dAnimTime += m_fAnimRate * elapsed;
    else
      m_dAnimTime = 0.0;
    if (m_nPlainLength > m_dAnimTime) {
      m_bStateLeft = m_bStateEntered = false;
    } else {
      m_bStateLeft = m_bStateEntered = true;
      if (m_nPlainLength <= 0) {
        m_dAnimTime = 0.0;
      } else {
        while (m_dAnimTime > m_nPlainLength) {
          PoseTracks(anim, float(m_nPlainLength + 1));
          m_dAnimTime -= m_nPlainLength;
        }
      }
      for (CNode* n = m_EndCallbacks.GetHead(); n;) {
        auto* cb = static_cast<CEntityCallbackNode*>(n);
        // The next node is fetched before the call because this one may be destroyed afterwards.
        n = n->GetNext();
        if (!EqualsNoCase(cb->GetName(), m_StateName)) continue;
        cb->Call(m_nId, GetName(), cb->GetOwner());
        if (!cb->IsKept()) {
          m_EndCallbacks.Remove(cb);
          delete cb;
        }
      }
    }
    // Remembered so that a stopped animation goes on being posed at its last frame.
    m_fPlainFrame = float(m_dAnimTime);
  }
  PoseTracks(anim, m_fPlainFrame);
}

void CEntite::RegisterCollider() {
  if (!m_bColEnt || !m_bActive || !m_pDecor) return;
  IColModule* base = m_pDecor->GetColBase(m_nMod);
  if (!base) return;
  // The box is both measured in the pelvis frame and registered with it, while the cylinder stands
  // on the repere.
  if (m_bColBox) {
    const COrientedBox& box = GetRepereBox(m_pPelvis);
    base->AddObstacle(m_nId, &box, *m_pPelvis);
  } else {
    base->AddCylinder(m_nId, GetRadius(), m_pRepere);
  }
}

void CEntite::FireGotoCallbacks() {
  while (CNode* n = m_GotoCallbacks.GetHead()) {
    auto* cb = static_cast<CEntityCallbackNode*>(n);
    // Taken off the list before the call, so that the callback does not block SetState or
    // ForcePause by its own presence. Callbacks added meanwhile are served by the same loop, and
    // all are destroyed whether kept or not.
    m_GotoCallbacks.Remove(cb);
    Trace("INFO: CEntite[ %s ]::Run() : appel callback goto #%u...\n", GetName(),
          unsigned(cb->m_nId));
    cb->Call(m_nId, GetName(), cb->GetOwner());
    Trace("INFO: CEntite[ %s ]::Run() : destruction callback goto #%u...\n", GetName(),
          unsigned(cb->m_nId));
    delete cb;
  }
}

void CEntite::ClearAllCallbacks() {
  Trace("ACHTUNG !!  CEntite::ClearAllCallbacks()\n");
  // Sync and goto callbacks stay in their lists, so SetState and ForcePause can still be refused
  // after this.
  m_EndCallbacks.DeleteAll();
  m_EntryCallbacks.DeleteAll();
}
