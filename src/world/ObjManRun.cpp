// The object manager's clock, its frame step with the exits and doors, and its walks.
#include <algorithm>
#include <cmath>
#include <vector>

#include "common/EntityCallback.h"
#include "common/Log.h"
#include "framework/Clock.h"
#include "geometry3d/OrientedBox.h"
#include "geometry3d/Transform.h"
#include "world/Door.h"
#include "world/Entity.h"
#include "world/EntityCollision.h"
#include "world/EntityDecor.h"
#include "world/ObjDef.h"
#include "world/ObjMan.h"

CEntite* TheTrackedEntite = nullptr;

namespace {

// Registered on a character waiting at a closed door: when the animation of its "pause - porte"
// state ends, the door opens.
class CObjManCallback : public CEntityCallbackNode {
 public:
  CObjManCallback(int32_t id, CObjMan* owner)
      : CEntityCallbackNode("pause - porte", id, 0, owner, 0, false, false) {}
  bool Call(int32_t, const char*, void* owner) override {
    return static_cast<CObjMan*>(owner)->Callback();
  }
};

const char* RunBool(bool b) { return b ? "true" : "false"; }

bool IsCharacter(const CEntite& e) {
  return (e.m_nObjType & (OBJTYPE_CHARACTER | OBJTYPE_HERO)) != 0;
}

// Puts the entity's reference frame at p (world space).
void PutAt(CEntite& entity, const CVector& p) {
  CFrame place;
  place.SetPosition(RootFrame, p);
  entity.MoveToFrame(&place, false);
}

// Where the entity's figure stands: the frame the exits test.
CVector Figure(CEntite& entity) {
  CVector p;
  entity.GetFrame()->GetPosition(p, RootFrame);
  return p;
}

CVector Level(const CVector& v) { return CVector(v.x, 0.0f, v.z); }

// Moves the entity level so that its figure stands over p.
void MoveFigure(CEntite& entity, const CVector& p) {
  CVector reference;
  entity.m_pReference->GetPosition(reference, RootFrame);
  PutAt(entity, reference + Level(p - Figure(entity)));
}

}  // namespace

// The leaf as its collision box places it (in its pelvis frame, whatever its rig), seen from
// above: a slab across the doorway whose thinner level axis is the normal of the door's plane,
// which passes through the leaf's place (its reference frame). Not valid without a box.
struct CObjMan::LeafSlab {
  bool valid = false;
  CVector origin;  // the leaf's place
  CVector centre;  // the box's centre
  CVector normal;  // level, of length 1
  float thickness = 0.0f;  // half of it, along the normal
  float width = 0.0f;      // half of it, across

  // The side of the door's plane where p lies (+1 or -1); on the plane, the side away from other.
  float Side(const CVector& p, const CVector& other) const {
    const float s = DotProduct(Level(p - origin), normal);
    if (std::fabs(s) > 1e-3f) return s > 0.0f ? 1.0f : -1.0f;
    return DotProduct(Level(other - origin), normal) > 0.0f ? -1.0f : 1.0f;
  }
  // The place before the leaf on that side: his radius and 10 more out of the leaf's face, at
  // height y.
  CVector Before(float side, float radius, float y) const {
    const float face = side * DotProduct(Level(centre - origin), normal) + thickness;
    const CVector p = origin + normal * (side * (std::max(face, 0.0f) + radius + 10.0f));
    return CVector(p.x, y, p.z);
  }
  // True when a mover of that radius at p stands clear of the leaf's box (seen from above).
  bool Clear(const CVector& p, float radius) const {
    if (!valid) return true;
    const CVector d = Level(p - centre);
    const CVector across(-normal.z, 0.0f, normal.x);
    const float a = std::max(std::fabs(DotProduct(d, normal)) - thickness, 0.0f);
    const float b = std::max(std::fabs(DotProduct(d, across)) - width, 0.0f);
    return a * a + b * b >= radius * radius;
  }
  // True when the segment from a to b passes through the leaf's box (seen from above).
  bool Crosses(const CVector& a, const CVector& b) const {
    if (!valid) return false;
    const CVector across(-normal.z, 0.0f, normal.x);
    const CVector d = Level(a - centre), step = Level(b - a);
    float t0 = 0.0f, t1 = 1.0f;
    for (const auto& [axis, half] : {std::pair{normal, thickness}, std::pair{across, width}}) {
      const float at = DotProduct(d, axis), rate = DotProduct(step, axis);
      if (std::fabs(rate) < 1e-6f) {
        if (std::fabs(at) > half) return false;
        continue;
      }
      float enter = (-half - at) / rate, leave = (half - at) / rate;
      if (enter > leave) std::swap(enter, leave);
      t0 = std::max(t0, enter);
      t1 = std::min(t1, leave);
      if (t0 > t1) return false;
    }
    return true;
  }
  // True when the segment from a to b goes from one side of the door's plane to the other
  // through the doorway the leaf shuts (seen from above).
  bool Through(const CVector& a, const CVector& b) const {
    if (!valid) return false;
    const float sa = Signed(a), sb = Signed(b);
    if (sa * sb >= 0.0f) return false;
    const CVector across(-normal.z, 0.0f, normal.x);
    const CVector p = a + (b - a) * (sa / (sa - sb));
    return std::fabs(DotProduct(Level(p - centre), across)) <= width;
  }
  // The distance of p from the door's plane, positive on the side the normal points to.
  float Signed(const CVector& p) const { return DotProduct(Level(p - origin), normal); }
  // Places on that side of the leaf, out of its face by his radius and 10 more and on up to 16
  // radii further, along the line from the leaf's place through `through` (mirrored onto that
  // side when he stands on the other; straight out of the leaf when he stands beside it), the
  // nearest to him first.
  std::vector<CVector> Along(float side, const CVector& through, float radius) const {
    CVector dir = Level(through - origin);
    const float length = std::sqrt(dir.SquaredLength());
    dir = length > 1e-3f ? dir * (1.0f / length) : normal * side;
    float out = DotProduct(dir, normal);
    if (out * side < 0.0f) {
      dir = dir - normal * (2.0f * out);
      out = -out;
    }
    if (std::fabs(out) < 0.3f) {
      dir = normal * side;
      out = side;
    }
    const float face = side * DotProduct(Level(centre - origin), normal) + thickness;
    const float first = std::max(face, 0.0f) + radius + 10.0f;
    std::vector<CVector> places;
    for (int k = 0; k <= 32; ++k) {
      const CVector p = origin + dir * ((first + 0.5f * radius * float(k)) / std::fabs(out));
      places.emplace_back(p.x, through.y, p.z);
    }
    std::stable_sort(places.begin(), places.end(), [&](const CVector& a, const CVector& b) {
      return Level(a - through).SquaredLength() < Level(b - through).SquaredLength();
    });
    return places;
  }
};

struct CObjMan::PlaceChecks {
  float side = 0.0f;                 // the side of the leaf the place lies on (0: either)
  const CVector* wayFrom = nullptr;  // his figure's place the way to it starts from
  const CVector* eye = nullptr;      // the camera the player looks through
};

CObjMan::LeafSlab CObjMan::LeafSlabOf(CEntite& leaf) {
  LeafSlab slab;
  CFrame* frame = leaf.m_pPelvis;
  if (!frame || !leaf.m_pReference) return slab;
  const COrientedBox& box = leaf.GetRepereBox(frame);
  CTransform t;
  t.SetRelative(RootFrame, frame, CTransform::kRotationTranslationScale);
  t.Apply(slab.centre, box.centre);
  leaf.m_pReference->GetPosition(slab.origin, RootFrame);
  // The box's level axes, in world units; the one that stands (the leaf's height) is left out.
  CVector axes[3];
  float halves[3];
  int count = 0;
  for (int i = 0; i < 3; ++i) {
    CVector end;
    t.Apply(end, box.centre + box.axis[i]);
    const CVector axis = end - slab.centre;
    const float scale = std::sqrt(axis.SquaredLength());
    if (!(scale > 1e-6f) || std::fabs(axis.y) > 0.7f * scale) continue;
    const CVector level = Level(axis);
    axes[count] = level * (1.0f / std::sqrt(level.SquaredLength()));
    halves[count++] = box.halfExtent[i] * scale;
  }
  if (count != 2) return slab;
  const int thin = halves[0] <= halves[1] ? 0 : 1;
  slab.normal = axes[thin];
  slab.thickness = halves[thin];
  slab.width = halves[1 - thin];
  slab.valid = std::isfinite(slab.width) && slab.width > 0.0f && std::isfinite(slab.thickness);
  return slab;
}

void CObjMan::FreezeTime() {
  if (m_nFreezes++ > 0) return;
  // Added to what an earlier pause left unspent, so that two pauses within one frame lose none.
  m_dPendingTime += Vexagen::GetTime() - m_dLastStep;
  m_bFrozen = true;
}

void CObjMan::UnFreezeTime() {
  VX_ASSERT(m_nFreezes > 0);
  if (m_nFreezes <= 0 || --m_nFreezes > 0) return;
  m_dLastStep = Vexagen::GetTime();
  m_bFrozen = false;
}

void CObjMan::ResetTime() {
  m_dPendingTime = 0.0;
  m_dLastStep = Vexagen::GetTime();
}

double CObjMan::StepTime() {
  const double now = Vexagen::GetTime();
  const double dt = m_bFrozen ? m_dPendingTime : now - m_dLastStep + m_dPendingTime;
  m_dPendingTime = 0.0;
  m_dLastStep = now;
  return dt;
}

int32_t CObjMan::Run(CEntite* tracked) {
  const double dt = StepTime();
  int32_t module = -1;
  const bool hasModule = m_pDecor && m_pDecor->CurrentModule(module);
  if (m_pDecor) m_pDecor->PurgeCollisionsLists();

  CNodeList& projectiles = m_Lists[LIST_PROJECTILES];
  for (CNode* n = projectiles.GetHead(); n;) {
    CNode* next = n->GetNext();
    if (static_cast<world::IProjectile*>(n)->Run(dt) == -1) {
      projectiles.Remove(n);
      delete n;
    }
    n = next;
  }

  int32_t result = 0;
  for (CNode* n = GetFirstEntite(-1, false, false, false); n; n = NextInRun(n)) {
    auto& entity = *static_cast<CEntite*>(n);
    m_pRunEntity = &entity;
    m_pRunNext = nullptr;
    m_bRunEntityGone = false;
    if (projectiles.FindById(entity.m_nId)) continue;
    if (entity.m_bHighlightOn && &entity != m_pCursorEntite) entity.UnhighlightStep();
    // Where the figure of a character that may use exits stood before its step (see CrossExit).
    CVector from;
    if (entity.m_bHero) from = Figure(entity);
    if (IsCharacter(entity) || (hasModule && entity.m_nMod == module)) {
      const bool ran = entity.Run(dt);
      if (m_bRunEntityGone) continue;  // released by one of its callbacks
      if (!ran) {
        m_pRunEntity = nullptr;
        return 0;
      }
    }
    if (entity.m_bColDec && !entity.m_bColBox && IsCharacter(entity)) {
      entity.CollisionStep(dt);
      entity.UpdateSounds(dt);
    }
    if (entity.m_bHero) CrossExit(entity, tracked, module, from, result);
  }
  m_pRunEntity = nullptr;

  if (m_pFXMan) m_pFXMan->RunEffects(dt);
  return result;
}

CNode* CObjMan::NextInRun(CNode* node) const {
  return m_bRunEntityGone ? m_pRunNext : node->GetNext();
}

void CObjMan::CrossExit(CEntite& entity, CEntite* tracked, int32_t module,
                        const CVector& figureFrom, int32_t& result) {
  HeldAtDoor* held = m_Held.empty() ? nullptr : FindHeld(entity.m_nId);
  if (held && held->walkGoesOn && !entity.m_bMoving) held->walkGoesOn = false;
  CExitInfo exit;
  if (!m_pDecor || !m_pDecor->FindExitUnder(entity, exit)) {
    if (held && held->walkGoesOn)
      KeepOnHisSide(entity, *held, figureFrom);
    else if (held)
      ForgetHeld(entity.m_nId);
    return;
  }
  CDoor* door = exit.door >= 0 ? FindDoor(exit.door) : nullptr;
  // Held no more once on an exit that does not hold him (its door opened or unlocked).
  if (held && (!door || door->m_nId != held->door || door->m_bOpen || !door->m_bLocked))
    ForgetHeld(entity.m_nId);
  if (door) {
    if (!door->m_bOpen && door->m_bLocked) {
      // Asked to open, a locked door refuses, and the character would wait on its exit for
      // ever, asking again at every frame: he stops before it instead, free to walk away.
      HoldBeforeLockedDoor(entity, *door, figureFrom);
      return;
    }
    if (!door->m_bOpen) {
      if (m_pOpeningDoor || door->m_nStatus != CDoor::kIdle) {
        entity.SendEvent(1);  // waits for the door being opened
        return;
      }
      if (!entity.ForcePause(2, true)) return;
      auto* callback = new CObjManCallback(entity.m_nId, this);
      if (!entity.RegisterCallback(callback)) {
        // Nothing would ever open the door: it is not marked as being opened.
        delete callback;
        return;
      }
      entity.SendEvent(8);
      m_pOpeningDoor = door;
      return;
    }
    entity.SendEvent(1);
  }
  Trace(
      "INFO: Entit\xE9 %s change de module: de module #%u vers entr\xE9"
      "e #%u ",
      entity.GetName(), unsigned(module), unsigned(exit.targetBox));
  CGFrameNode* box = m_pDecor->GetInBox(uint32_t(exit.targetBox), -1);
  if (!box)
    FatalError(
        "Trigger #%u: boite de destination #%u pas d\xE9"
        "finie...",
        unsigned(exit.id), unsigned(exit.targetBox));
  entity.SetModule(box->m_nMod);
  if (!exit.keepPosition) {
    CVector position;
    CQuaternion rotation;
    box->GetFrame()->GetPosition(position, RootFrame);
    box->GetFrame()->GetRotation(rotation, RootFrame);
    entity.m_Frame.SetPosition(RootFrame, position);
    entity.m_Frame.SetRotation(RootFrame, rotation);
    entity.PlaceAtSpawn();
  }
  Trace("(module #%u)\n", unsigned(box->m_nMod));
  if (&entity == tracked) {
    m_pDecor->SetCurrentModule(box->m_nMod);
    m_pDecor->MarkExitCrossed(exit.id);
    entity.m_Target = CVector();
    entity.m_bLastReached = true;
    result = 2;
  }
}

void CObjMan::HoldBeforeLockedDoor(CEntite& entity, CDoor& door, const CVector& figureFrom) {
  const LeafSlab leaf = door.m_pEntity ? LeafSlabOf(*door.m_pEntity) : LeafSlab{};
  const float r = entity.GetRadius();
  HeldAtDoor* held = FindHeld(entity.m_nId);
  bool walkedIn = false;
  float side = 0.0f;
  if (held) {
    // Stopped on this arrival already. Standing there, he is free to walk; a walk the stop could
    // not end is kept off the exit on his side, back along it.
    if (!held->walkGoesOn) return;
    walkedIn = Level(figureFrom - Figure(entity)).SquaredLength() > 1e-6f;
    side = held->side;
  } else {
    Trace(
        "INFO: Entit\xE9 %s arr\xEAt\xE9"
        "e devant la porte #%d : porte verrouill\xE9"
        "e...\n",
        entity.GetName(), door.m_nId);
    // His walk ends there and leaves him free for the next click (a pause of level 2 or 3 would
    // hold the player's clicks back); a bow being taken or put away keeps its own pause, and a
    // script waiting on his walk keeps it going.
    if (entity.m_nBowState <= 1) entity.ForcePause(-1, true);
    m_Held.push_back({entity.m_nId, door.m_nId, 0.0f, entity.m_bMoving});
    held = &m_Held.back();
    // Walked in when his figure was off every exit before this step (by the frame the exits
    // test: mid-stride his figure leads his reference frame).
    const CVector at = Figure(entity);
    walkedIn = Level(figureFrom - at).SquaredLength() > 1e-6f && !OnExitAt(entity, figureFrom);
    MoveFigure(entity, at);
    if (walkedIn && leaf.valid) {
      // The side his walk came from: the one it left to reach the leaf's plane.
      const CVector back = Level(figureFrom - at);
      const float toward = DotProduct(back, leaf.normal);
      side = std::fabs(toward) > 1e-3f * std::sqrt(back.SquaredLength())
                 ? (toward > 0.0f ? 1.0f : -1.0f)
                 : leaf.Side(figureFrom, at);
    }
  }
  const CVector at = Figure(entity);
  bool placed = false;
  if (walkedIn) {
    // Back along his walk from where his figure stood before this step, every r/2 up to 4r,
    // then before the leaf: on the side he came from only, the way there free of walls and of
    // the leaf.
    PlaceChecks checks;
    checks.side = side;
    checks.wayFrom = &figureFrom;
    CVector back = Level(figureFrom - at);
    back = back * (1.0f / std::sqrt(back.SquaredLength()));
    for (int k = 0; k <= 8 && !placed; ++k)
      placed = PlaceOffExit(entity, figureFrom + back * (0.5f * r * float(k)), leaf, checks);
    if (!placed && leaf.valid)
      placed = PlaceOffExit(entity, leaf.Before(side, r, at.y), leaf, checks);
  }
  if (!placed && leaf.valid) {
    // Standing there (a game loaded, a move by a script, the door locked under him), or no way
    // back fits: the nearest place off the exit on his own side of the leaf, then on the other,
    // where the player sees him.
    PlaceChecks checks;
    CVector eye;
    if (m_ViewPoint && m_ViewPoint(entity.m_nMod, eye)) checks.eye = &eye;
    const float own = side != 0.0f ? side : leaf.Side(at, at);
    // A camera that sees none of them (one set beyond a wall of the collision base) tells
    // nothing: then his own side first, as where no camera is known.
    for (int pass = checks.eye ? 0 : 1; pass < 2 && !placed; ++pass) {
      if (pass == 1) checks.eye = nullptr;
      for (const float s : {own, -own}) {
        checks.side = s;
        for (const CVector& p : leaf.Along(s, at, r))
          if ((placed = PlaceOffExit(entity, p, leaf, checks))) break;
        if (placed) break;
      }
    }
  }
  // No place fits: he stays where he stands, and walks off the exit as the player asks.
  if (!placed) MoveFigure(entity, at);
  held->side = leaf.valid ? leaf.Side(Figure(entity), at) : 0.0f;
}

void CObjMan::KeepOnHisSide(CEntite& entity, HeldAtDoor& held, const CVector& figureFrom) {
  CDoor* door = FindDoor(held.door);
  if (!door || door->m_bOpen || !door->m_bLocked) {
    ForgetHeld(entity.m_nId);
    return;
  }
  const LeafSlab leaf = door->m_pEntity ? LeafSlabOf(*door->m_pEntity) : LeafSlab{};
  if (!leaf.valid || held.side == 0.0f) return;
  // Through the doorway (the leaf's width and his radius on either hand), or on toward the leaf
  // within his radius of it, he goes no further than where his figure stood before this step.
  const CVector at = Figure(entity);
  const float r = entity.GetRadius();
  const CVector across(-leaf.normal.z, 0.0f, leaf.normal.x);
  const float beside = std::fabs(DotProduct(Level(at - leaf.centre), across));
  const bool through = leaf.Signed(at) * held.side < 0.0f && beside <= leaf.width + r;
  const bool intoLeaf =
      !leaf.Clear(at, r) && leaf.Signed(at) * held.side < leaf.Signed(figureFrom) * held.side;
  if (through || intoLeaf) MoveFigure(entity, figureFrom);
}

CObjMan::HeldAtDoor* CObjMan::FindHeld(int32_t entity) {
  for (HeldAtDoor& held : m_Held)
    if (held.entity == entity) return &held;
  return nullptr;
}

void CObjMan::ForgetHeld(int32_t entity) {
  std::erase_if(m_Held, [entity](const HeldAtDoor& held) { return held.entity == entity; });
}

bool CObjMan::OnExitAt(CEntite& entity, const CVector& p) {
  MoveFigure(entity, p);
  CExitInfo under;
  return m_pDecor->FindExitUnder(entity, under);
}

bool CObjMan::PlaceOffExit(CEntite& entity, const CVector& p, const LeafSlab& leaf,
                           const PlaceChecks& checks) {
  const float r = entity.GetRadius();
  if (leaf.valid && checks.side != 0.0f && leaf.Signed(p) * checks.side <= 0.0f) return false;
  if (!leaf.Clear(p, r)) return false;
  if (checks.wayFrom && leaf.Through(*checks.wayFrom, p)) return false;
  if (checks.eye && leaf.Crosses(*checks.eye, p)) return false;
  if (OnExitAt(entity, p)) return false;
  IColModule* base = m_pDecor->GetColBase(entity.m_nMod);
  if (!base) return true;
  CFrame frame = entity.GetBaseFrame();
  CVector before, after;
  frame.GetPosition(before, RootFrame);
  // The way from where he comes, at the height his feelers test the walls.
  if (checks.wayFrom) {
    CFrame from;
    from.SetPosition(RootFrame, before + Level(*checks.wayFrom - p));
    if (!base->TestSegment(from, frame, nullptr)) return false;
  }
  // The player's sight of his figure.
  if (checks.eye) {
    CFrame eye, figure;
    eye.SetPosition(RootFrame, *checks.eye);
    figure.SetPosition(RootFrame, Figure(entity));
    if (!base->TestSegment(eye, figure, nullptr)) return false;
  }
  // The module's collision base must take him there as he is: floor under him within its
  // reach, no wall to push him off.
  bool noFloor = false;
  if (base->Collide(before, frame, r, true, entity.m_nId, false, &noFloor) || noFloor)
    return false;
  frame.GetPosition(after, RootFrame);
  CVector reference;
  entity.m_pReference->GetPosition(reference, RootFrame);
  PutAt(entity, reference + (after - before));  // standing on that floor
  return true;
}

bool CObjMan::Callback() {
  if (!m_pOpeningDoor) {
    Trace("** WARNING: CObjMan::Callback () : pas de porte en cours d'ouverture...\n");
    return true;
  }
  CDoor* door = m_pOpeningDoor;
  m_pOpeningDoor = nullptr;
  door->Open(false);
  return true;
}

bool CObjMan::Matches(CEntite& e, int32_t place, bool visibleOnly, bool includeInactive) const {
  return e.m_nArea == place &&
         (m_nWalkModule == -1 || e.m_nMod == m_nWalkModule ||
          m_pDecor->IsModuleLinked(e.m_nMod, m_nWalkModule)) &&
         e.m_bValid && (e.m_bActive || includeInactive) && (e.m_bVisible || !visibleOnly);
}

CEntite* CObjMan::GetFirstEntite(int32_t module, bool visibleOnly, bool skipFixedDecor,
                                 bool includeInactive) {
  m_nWalkModule = module;
  m_nWalkList = 0;
  m_pWalkPosition = nullptr;
  return GetNextEntite(-1, visibleOnly, skipFixedDecor, includeInactive);
}

CEntite* CObjMan::GetNextEntite(int32_t module, bool visibleOnly, bool skipFixedDecor,
                                bool includeInactive) {
  if (module >= 0) m_nWalkModule = module;
  int32_t place = -1;
  // Without a place nothing can match.
  if (!m_pDecor || !m_pDecor->CurrentArea(place)) return nullptr;
  for (; m_nWalkList <= LIST_EFFECTS; ++m_nWalkList, m_pWalkPosition = nullptr) {
    if (m_nWalkList == LIST_FIXED_DECOR && skipFixedDecor) continue;
    CNode* n = m_pWalkPosition ? m_pWalkPosition->GetNext() : m_Lists[m_nWalkList].GetHead();
    for (; n; n = n->GetNext()) {
      auto* e = static_cast<CEntite*>(n);
      if (Matches(*e, place, visibleOnly, includeInactive)) {
        m_pWalkPosition = n;
        return e;
      }
    }
  }
  return nullptr;
}

CEntite* CObjMan::GetFirstEntiteVFX(int32_t a, int32_t b) {
  VX_ASSERT(m_pFXMan);
  return m_pFXMan ? m_pFXMan->GetFirstEntiteFX(a, b) : nullptr;
}

CEntite* CObjMan::GetNextEntiteVFX(int32_t a, int32_t b) {
  VX_ASSERT(m_pFXMan);
  return m_pFXMan ? m_pFXMan->GetNextEntiteFX(a, b) : nullptr;
}

CEntite* CObjMan::FindInList(int32_t list, int32_t id) const {
  return static_cast<CEntite*>(m_Lists[list].FindById(id));
}

CEntite* CObjMan::FindEntite(int32_t id) const {
  if (id == -1) return static_cast<CEntite*>(m_Lists[LIST_CHARACTERS].GetHead());
  for (int32_t list = LIST_CHARACTERS; list <= LIST_EFFECTS; ++list)
    if (CEntite* e = FindInList(list, id)) return e;
  return nullptr;
}

bool CObjMan::EntiteModule(int32_t id, int32_t& module) const {
  CEntite* e = FindEntite(id);
  if (!e) {
    Trace(
        "** WARNING: \xE9"
        "chec CObjMan::EntiteModule(%d) : entit\xE9 inexistante...\n",
        id);
    return false;
  }
  module = e->m_nMod;
  return true;
}

bool CObjMan::SetEntiteModule(int32_t id, int32_t module) {
  CEntite* e = FindEntite(id);
  if (!e) {
    Trace(
        "** WARNING: \xE9"
        "chec CObjMan::SetEntiteModule(%d, %u) : entit\xE9 inexistante...\n",
        id, unsigned(module));
    return false;
  }
  e->SetModule(module);
  return true;
}

CEntite* CObjMan::FixedDecorEntite(int32_t number, const char* call) {
  CNodeList* objects = m_pDecor ? m_pDecor->GetFixedDecorObjects() : nullptr;
  CNode* object = objects ? objects->FindById(number) : nullptr;
  if (!object) {
    Trace(
        "** WARNING: \xE9"
        "chec CObjMan::%s : objet d\xE9"
        "cor inexistant...\n",
        call);
    return nullptr;
  }
  const char* name = object->GetName() ? object->GetName() : "";
  auto* e = static_cast<CEntite*>(m_Lists[LIST_FIXED_DECOR].FindByName(name, nullptr, true, true));
  if (!e)
    Trace(
        "** WARNING: \xE9"
        "chec CObjMan::%s : entit\xE9 '%s' pas un objet d\xE9"
        "cor fixe...\n",
        call, name);
  return e;
}

bool CObjMan::EnableObjetDecorFixe(int32_t number, bool on) {
  CStrn call;
  call.Format("EnableObjetDecorFixe(%d, %s)", number, RunBool(on));
  CEntite* e = FixedDecorEntite(number, call);
  if (!e) return false;
  e->Enable(on);
  return true;
}

bool CObjMan::ObjetDecorFixeActif(int32_t number) {
  CStrn call;
  call.Format("ObjetDecorFixeActif(%d)", number);
  CEntite* e = FixedDecorEntite(number, call);
  return e && e->m_bActive;
}

bool CObjMan::EntiteInfo(int32_t id, CStrn& name, CStrn& typeName) const {
  CObjDef* def = FindEntityDef(id);
  if (!def) {
    Trace(
        "** WARNING: \xE9"
        "chec CObjMan::EntiteInfo (%d) : entit\xE9 pas d\xE9"
        "finie dans la base...",
        id);
    return false;
  }
  name = "";
  if (def->GetName()) {
    CEntite* e = nullptr;
    for (int32_t list = LIST_CHARACTERS; !e && list <= LIST_EFFECTS; ++list)
      e = FindInList(list, id);
    name = e && e->GetName() ? e->GetName() : def->GetName();
  }
  CObjDef* type = FindTypeDef(def->GetParam(0));
  if (!type) {
    Trace(
        "** WARNING: \xE9"
        "chec CObjMan::EntiteInfo (%d) : type pas d\xE9"
        "fini dans la base...",
        id);
    return false;
  }
  typeName = type->GetName() ? type->GetName() : "";
  return true;
}

CEntite* CObjMan::FirstEntity() { return GetFirstEntite(-1, false, false, false); }
