/*
 * Builds, places, links and tears down the entities of the world. An entity may hold others in its
 * slots or on named frames, which makes a tree: activity, area, module and stale boxes are passed
 * down through both kinds of hold, the effect set through the slots only. Placement writes the
 * reference frame in world axes, then recomputes the base position and drops the cached boxes.
 * Holding an entity reparents its reference frame and records its holder; releasing it undoes both
 * and disables it. Callbacks wait in one list per kind, sorted by priority, and events queue in a
 * list of their own.
 */
#include "world/Entity.h"

#include <algorithm>
#include <cstring>

#include "common/EntityCallback.h"
#include "common/Log.h"
#include "geometry3d/ShadowProjector.h"
#include "world/Automate.h"
#include "world/EntityCollision.h"
#include "world/EntityDecor.h"
#include "world/Objet.h"

namespace {
constexpr float kPi = 3.1415927f;

// Converts degrees to radians: 90 x 3.1415927 / 180 gives 1.5708. Zero or a negative angle means
// none was given and yields the fallback, which is already in radians.
float TurnRate(float degrees, float fallback) {
  if (degrees > 0.0f) return degrees * 3.1415927f * 0.0055555557f;
  return fallback;
}

// Accepts three spellings only: "win", "Win" and "WIN" match, "wIn" does not. The length of the
// first is used for the three, so they must be equally long. A name shorter than the prefix fails
// to match.
bool StartsWithAnyCase(const std::string& name, const char* lower, const char* capital,
                       const char* upper) {
  size_t n = std::strlen(lower);
  return name.compare(0, n, lower) == 0 || name.compare(0, n, capital) == 0 ||
         name.compare(0, n, upper) == 0;
}

// Turns the frame about one of its own axes.
void Turn(CFrame* frame, const CVector& axis, float angle) {
  // The frame serves as its own reference, so a turn starts from the axes the previous one left:
  // the order of successive turns matters.
  frame->Rotate(frame, CQuaternion(axis, angle));
}
}  // namespace

CEntite::CEntite(IEntityDecor* decor, const char* name, const char* className, int32_t id,
                 CObjet* type, ISndSession* soundSession, int32_t area, int32_t module,
                 const CFrame& spawn, int32_t scale, float radius, float firstTurnDegrees,
                 float secondTurnDegrees, int32_t shade, int32_t shadow, int32_t hitZones,
                 const int32_t colourOne[3], const int32_t colourTwo[3])
    : CGFrameNode(name, id, 0, module, spawn),
      m_pType(type),
      m_nScale(scale),
      m_pDecor(decor),
      m_fRadius(radius),
      m_nShade(shade),
      m_pSoundSession(soundSession),
      m_nArea(area),
      m_nShadow(shadow),
      m_ClassName(className ? className : "") {
  for (int i = 0; i < 3; ++i) {
    m_ColourOne[i] = colourOne[i];
    m_ColourTwo[i] = colourTwo[i];
  }
  // Runs after the initialisers because it reads the type and the module.
  Construct(firstTurnDegrees, secondTurnDegrees);
  if (hitZones > 0) BuildHitZones(hitZones);
  TypeFromName();
}

CEntite::CEntite(IEntityDecor* decor, const char* name, int32_t id, CObjet* type,
                 ISndSession* soundSession, int32_t area, int32_t module, int32_t scale,
                 float radius, float firstTurnDegrees, float secondTurnDegrees, int32_t shade,
                 int32_t shadow, const int32_t colourOne[3], const int32_t colourTwo[3])
    : CGFrameNode(name, id, 0, module),
      m_pType(type),
      m_nScale(scale),
      m_pDecor(decor),
      m_fRadius(radius),
      m_nShade(shade),
      m_pSoundSession(soundSession),
      m_nArea(area),
      m_nShadow(shadow) {
  for (int i = 0; i < 3; ++i) {
    m_ColourOne[i] = colourOne[i];
    m_ColourTwo[i] = colourTwo[i];
  }
  Construct(firstTurnDegrees, secondTurnDegrees);
  // The class name is empty here, so no prefix matches: the kind is OBJTYPE_OTHER, or
  // OBJTYPE_WINDOW when the type has a window element.
  TypeFromName();
}

void CEntite::Construct(float firstTurnDegrees, float secondTurnDegrees) {
  // Until Load finds the elements, everything hangs on the mesh set's own frame.
  m_pReference = &m_MeshSet;
  m_pRepere = m_pReference;
  m_pHead = m_pReference;
  m_pPelvis = &m_MeshFrame;
  for (auto& frame : m_pAttach) frame = m_pReference;
  // The entity's own angle comes first, then the type's rate, then a constant: 1.5707964 is 90
  // degrees, and 0.52359881 below is 30 degrees.
  m_fFirstTurnRate = TurnRate(firstTurnDegrees, m_pType ? m_pType->GetFirstTurnRate() : 1.5707964f);
  m_fSecondTurnRate =
      TurnRate(secondTurnDegrees, m_pType ? m_pType->GetSecondTurnRate() : 0.52359881f);
  for (auto& slot : m_pAttached) slot = nullptr;
  // Module -1 starts the entity inactive. Enable walks the slots, so they are emptied before this,
  // and during construction the virtual call runs this class's own version.
  if (m_nMod == -1) Enable(false);
  m_dIdleSince = 0.0;
  m_dIdleOffset = 0.0;
}

CEntite::~CEntite() {
  // Only the entity's own automaton is deleted; one borrowed from the type is left alone.
  delete m_pAutomaton;
  m_pAutomaton = nullptr;
  // Held and linked entities are released while this entity's frames still exist, since their
  // reference frames hang on them. Those in slots are detached, not deleted.
  for (int slot = 0; slot < kSlots; ++slot)
    if (m_pAttached[slot]) DetachAccess(slot);
  while (m_Links.GetHead()) {
    auto* link = static_cast<CLinkNode*>(m_Links.GetHead());
    CEntite* entity = link->m_pEntity;
    // Unlink deletes the link, so its fields are copied first. It also removes the head, which is
    // what makes the loop advance.
    bool owned = link->m_bOwned;
    Unlink(entity);
    // Unlink has already cleared the entity's holder, so its destructor does not come back to this
    // one. An entity that a list still holds is left to that list.
    if (!owned && !entity->m_bListed) delete entity;
  }
  // Without this step the holder would keep a pointer to a deleted entity.
  if (m_pHolder) {
    // A frame-linked entity leaves its holder's links; a held one empties its slot.
    if (m_pHolder->IsLinked(this))
      m_pHolder->Unlink(this);
    else
      m_pHolder->DetachAccess(this);
  }
  delete m_pAnimSoundGroup;
  m_pAnimSoundGroup = nullptr;
  delete m_pHitZones;
  m_pHitZones = nullptr;
}

// Switches the held and linked entities before this one; each does the same for its own, so a
// whole tree changes state together.
void CEntite::Enable(bool active) {
  for (CEntite* held : m_pAttached)
    if (held) held->Enable(active);
  for (CNode* n = m_Links.GetHead(); n; n = n->GetNext())
    static_cast<CLinkNode*>(n)->m_pEntity->Enable(active);
  m_bActive = active;
  Trace("INFO: CEntite[%s]::Enable(%s): entit\xE9 #%u devient %s...\n", GetName(),
        active ? "true" : "false", static_cast<unsigned>(m_nId), active ? "active" : "inactive");
  // Activation clears the old collision result and takes the shade afresh at the present position;
  // deactivation silences the sounds.
  if (active) {
    m_bCollided = false;
    UpdateShade();
  } else {
    StopSounds();
  }
}

void CEntite::SetModule(int32_t module) {
  // Stored first because PropagateArea hands m_nMod on to the held and linked entities. They come
  // back through SetModule, so the recursion ends at entities that hold nothing.
  m_nMod = module;
  RefreshSoundDistances();
  PropagateArea();
  CFrame shadowFrame;
  float shadowFactor = 0.0f;
  // Only the answer of ShadowFrame counts here; the frame and factor it fills are dropped.
  if (m_bCastsShadow && m_pDecor && m_pDecor->ShadowFrame(module, shadowFrame, shadowFactor))
    UpdateShadowQuad();
  m_bCollided = false;
  UpdateShade();
}

void CEntite::PropagateArea() {
  auto follow = [this](CEntite* e) {
    Trace("INFO: CEntite[%s]::Area(%d, %d)...\n", e->GetName(), m_nArea, m_nMod);
    // The area is set before SetModule, which passes it further down the tree.
    e->m_nArea = m_nArea;
    e->SetModule(m_nMod);
  };
  for (CEntite* held : m_pAttached)
    if (held) follow(held);
  for (CNode* n = m_Links.GetHead(); n; n = n->GetNext())
    follow(static_cast<CLinkNode*>(n)->m_pEntity);
}

void CEntite::UpdateShade() {
  CVector position;
  m_pRepere->GetPosition(position, RootFrame);
  // Shade is all or nothing: a shaded point gives factor 0, a lit one 1. Without a decor the
  // entity counts as lit.
  bool shaded = m_pDecor && m_pDecor->Shaded(position, -1);
  m_fShadeFactor = shaded ? 0.0f : 1.0f;
  m_bInShade = shaded;
  m_nLightColour = shaded ? 0xff000000u : 0xffffffffu;
  m_bInShadeZone = shaded;
}

void CEntite::UpdateShadowQuad() {
  // The quad is a square in the plane y = 0 with a half side of 0.7 times the first footprint
  // value: a footprint of 10 gives corners at -7 and 7 on x and z, listed in order round the
  // square.
  float h = 0.7f * m_Footprint[0];
  m_ShadowQuad[0] = CVector(-h, 0, h);
  m_ShadowQuad[1] = CVector(h, 0, h);
  m_ShadowQuad[2] = CVector(h, 0, -h);
  m_ShadowQuad[3] = CVector(-h, 0, -h);
}

// A null answer makes RegisterCallback and RegisterGotoCallback refuse their node.
CAutomate* CEntite::CurrentAutomaton() const {
  if (m_pAutomaton) return m_pAutomaton;
  if (!m_bSimple && m_pType) return m_pType->GetAutomaton();
  return nullptr;
}

// From here the list owns the node. The callers make their refusals before this call, so a node
// they turn down still belongs to whoever offered it, as CDoor::Await relies on.
bool CEntite::InsertByPriority(CNodeList& list, CEntityCallbackNode* node) {
  list.Insert(node, list.FindInsertPos(node->m_nPriority));
  return true;
}

// Takes the node out before deleting it. A pointer the caller kept to that callback is dead after
// a true answer.
bool CEntite::RemoveById(CNodeList& list, int32_t id) {
  CNode* node = list.FindById(id);
  if (!node) return false;
  list.Remove(node);
  delete node;
  return true;
}

// The warning of an unregistration that found no callback of that id; always false.
bool CEntite::MissingCallback(const char* operation, int32_t id) const {
  Trace(
      "** WARNING: \xE9"
      "chec CEntite[ %s ]::%s (%u) : callback inexistant...\n",
      GetName(), operation, static_cast<unsigned>(id));
  return false;
}

bool CEntite::RegisterCallback(CEntityCallbackNode* node) {
  VX_ASSERT(node && node->GetName());
  CAutomate* automaton = CurrentAutomaton();
  if (!automaton) {
    Trace(
        "** WARNING: \xE9"
        "chec CEntite[ %s ]::RegisterCallback () : entit\xE9 n'a pas d'automate...\n",
        GetName());
    return false;
  }
  // The callback's name is the name of the state it waits for. A state unknown to the automaton in
  // force is refused now, since a wait for it could not end.
  if (automaton->FindState(node->GetName()) == automaton->End()) {
    Trace(
        "** WARNING: \xE9"
        "chec CEntite[ %s ]::RegisterCallback (), \xE9tat '%s' n'existe pas...\n",
        GetName(), node->GetName());
    return false;
  }
  return InsertByPriority(node->m_bOnEntry ? m_EntryCallbacks : m_EndCallbacks, node);
}

bool CEntite::UnregisterCallback(int32_t id) {
  // The end list is searched first and the search stops at a success, so one call removes one
  // callback: an id present in both lists takes two calls.
  return RemoveById(m_EndCallbacks, id) || RemoveById(m_EntryCallbacks, id) ||
         MissingCallback("UnregisterCallback", id);
}

// Unlike the state and goto callbacks, these are accepted without an automaton.
bool CEntite::RegisterSyncCallback(CEntityCallbackNode* node) {
  VX_ASSERT(node);
  return InsertByPriority(m_SyncCallbacks, node);
}

bool CEntite::UnregisterSyncCallback(int32_t id) {
  return RemoveById(m_SyncCallbacks, id) || MissingCallback("UnregisterSyncCallback", id);
}

// Needs an automaton, but the node's name is not checked against its states.
bool CEntite::RegisterGotoCallback(CEntityCallbackNode* node) {
  VX_ASSERT(node);
  if (!CurrentAutomaton()) {
    Trace(
        "** WARNING: \xE9"
        "chec CEntite[ %s ]::RegisterGotoCallback () : entit\xE9 n'a pas "
        "d'automate...\n",
        GetName());
    return false;
  }
  return InsertByPriority(m_GotoCallbacks, node);
}

bool CEntite::UnregisterGotoCallback(int32_t id) {
  return RemoveById(m_GotoCallbacks, id) || MissingCallback("UnregisterGotoCallback", id);
}

CFrame CEntite::GetBaseFrame() {
  // The changes below are made to a copy, so the repere frame itself does not move.
  CFrame base(*m_pRepere);
  base.SetScale(RootFrame, 1.0f);
  // Bit 0 of the type's collision value keeps the axes as they are. The value -1 has that bit set
  // too, so it is excluded by name; for it, as without a type, the frame is turned -90 degrees
  // about X.
  bool keepAxes = m_pType && m_pType->m_nCollision != -1 && (m_pType->m_nCollision & 1);
  if (!keepAxes) Turn(&base, CVector(1, 0, 0), -kPi / 2);
  // Moves one radius down the frame's own Y axis, after the turn has settled which way that is: 20
  // units with the default radius.
  base.Translate(&base, CVector(0, -GetRadius(), 0));
  return base;
}

float CEntite::GetRadius() const {
  if (m_fRadius > 0) return m_fRadius;
  if (m_pType && m_pType->m_fRadius > 0) return m_pType->m_fRadius;
  return 20.0f;
}

void CEntite::Placed() {
  // Read back after the move, because the base frame follows the entity's frames.
  GetBaseFrame().GetPosition(m_BasePosition, RootFrame);
  ResetFrameCache();
  m_bCollided = false;
}

// Applies to the hero only, and needs a collision base for the module. The callers bring
// m_BasePosition up to date first, since it is passed to Collide.
void CEntite::CollisionPlacement(int32_t module) {
  if (!(m_nObjType & OBJTYPE_HERO) || !m_pDecor) return;
  IColModule* base = m_pDecor->GetColBase(module);
  if (!base) return;
  CFrame frame = GetBaseFrame();
  CVector before, after;
  frame.GetPosition(before, RootFrame);
  base->Collide(m_BasePosition, frame, GetRadius(), true, m_nId, false, &m_bNoFloor);
  frame.GetPosition(after, RootFrame);
  CVector position;
  m_pReference->GetPosition(position, RootFrame);
  // The base frame is offset from the reference frame, so the correction is carried over as a
  // difference: if the base goes from x = 0 to x = 3, a reference at x = 10 goes to 13.
  m_pReference->SetPosition(RootFrame, position + (after - before));
  // The reference has just moved, so the stored base position is taken again.
  GetBaseFrame().GetPosition(m_BasePosition, RootFrame);
}

// Copies the world position, and the rotation if asked; the scale is not written.
void CEntite::MoveToFrame(CFrame* frame, bool withRotation) {
  CVector position;
  frame->GetPosition(position, RootFrame);
  m_pReference->SetPosition(RootFrame, position);
  if (withRotation) {
    CQuaternion rotation;
    frame->GetRotation(rotation, RootFrame);
    m_pReference->SetRotation(RootFrame, rotation);
  }
  Placed();
}

void CEntite::PlaceAtSpawn() {
  CVector position;
  CQuaternion rotation;
  m_Frame.GetPosition(position, RootFrame);
  m_Frame.GetRotation(rotation, RootFrame);
  m_pReference->SetPosition(RootFrame, position);
  m_pReference->SetRotation(RootFrame, rotation);
  // Must come before the collision placement, which reads this position.
  GetBaseFrame().GetPosition(m_BasePosition, RootFrame);
  CollisionPlacement(m_nMod);
  ResetFrameCache();
  m_bCollided = false;
}

bool CEntite::MoveToBox(uint32_t id, bool withRotation) {
  CGFrameNode* box = m_pDecor ? m_pDecor->GetPosBox(id, -1) : nullptr;
  if (!box) {
    Trace("** WARNING: CEntite[ %s ]::MoveToBox (%u, %s) failed...\n", GetName(), id,
          withRotation ? "true" : "false");
    return false;
  }
  // The box is known to exist before anything is changed, so a failed lookup leaves the entity
  // where it was.
  MoveToFrame(box->GetFrame(), withRotation);
  // The hero is placed against the collision base of the module it arrives in.
  CollisionPlacement(box->m_nMod);
  // Comes last so that shade and sound distances are worked out at the final position, for the
  // entity and for those it holds.
  SetModule(box->m_nMod);
  return true;
}

bool CEntite::MoveToIBox(uint32_t id, bool withRotation) {
  // The same steps as MoveToBox, on the boxes found by GetInBox.
  CGFrameNode* box = m_pDecor ? m_pDecor->GetInBox(id, -1) : nullptr;
  if (!box) {
    Trace("** WARNING: CEntite[ %s ]::MoveToIBox (%u, %s) failed...\n", GetName(), id,
          withRotation ? "true" : "false");
    return false;
  }
  MoveToFrame(box->GetFrame(), withRotation);
  // The hero is placed against the collision base of the module it arrives in.
  CollisionPlacement(box->m_nMod);
  SetModule(box->m_nMod);
  return true;
}

void CEntite::SetAccessLink(int32_t vfx) {
  // An entity may not pass straight from one effect set to another: it has to be cleared to -1 in
  // between, as AttachAccess does when the sets disagree.
  VX_ASSERT(m_nVFX == -1 || m_nVFX == vfx);
  m_nVFX = vfx;
  for (CEntite* held : m_pAttached)
    if (held) held->SetAccessLink(vfx);
}

// An entity without a set (-1) agrees with whatever is asked. With a holder on set 3, held
// entities on 3 or -1 agree and one on 5 does not; set 5 also disagrees with a holder that has
// none. One disagreement down the slots decides the answer.
bool CEntite::AccessLinkAgrees(int32_t vfx) const {
  if (m_nVFX != -1 && m_nVFX != vfx) return false;
  for (const CEntite* held : m_pAttached)
    if (held && !held->AccessLinkAgrees(vfx)) return false;
  return true;
}

bool CEntite::AttachAccess(CEntite* entity, int32_t slot) {
  VX_ASSERT(entity && slot >= 0 && slot < kSlots);
  // The slot's former occupant is released and disabled, not deleted.
  if (m_pAttached[slot]) DetachAccess(slot);
  Trace("INFO: CEntite[%s]::AttachAccess (\"%s\") : OK\n", GetName(), entity->GetName());
  // Only a save gives an entity an effect set of its own: one that is not its new holder's is
  // dropped, and the entity takes the holder's as any attached entity does.
  if (!entity->AccessLinkAgrees(m_nVFX)) {
    Trace("** WARNING: CEntite[%s]::AttachAccess (\"%s\") : VFX %d ignor\xE9 (porteur %d)...\n",
          GetName(), entity->GetName(), entity->m_nVFX, m_nVFX);
    // Clears the set down its slots as well, so that the assertion in SetAccessLink holds below.
    entity->ClearAccessLink();
  }
  // The entity is first brought onto the slot's frame, then hung on it keeping its world
  // placement, so it ends up exactly on the slot before the turns.
  entity->MoveToFrame(m_pAttach[slot], true);
  entity->m_pReference->SetParent(m_pAttach[slot], true);
  entity->m_pHolder = this;
  entity->SetAccessLink(m_nVFX);
  CFrame* ref = entity->m_pReference;
  const CVector X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);
  // Chosen by entity id, each case turns the entity from the slot's axes to the way it is carried.
  // Id 603 turns 90 degrees about Y, then -15 about Z, then -30 about X, each about the axes left
  // by the last; id 615 keeps the slot's axes; ids not listed turn -90 about X.
  switch (entity->m_nId) {
    case 499:
    case 500:
    case 601:
    case 613:
      Turn(ref, Y, kPi / 2);
      break;
    case 603:
      Turn(ref, Y, kPi / 2);
      Turn(ref, Z, -kPi / 12);
      Turn(ref, X, -kPi / 6);
      break;
    case 606:
      // The two turns about Y add up to 90 degrees.
      Turn(ref, Y, kPi);
      Turn(ref, Y, -kPi / 2);
      Turn(ref, Z, kPi);
      break;
    case 615:
      break;
    default:
      Turn(ref, X, -kPi / 2);
      break;
  }
  entity->Enable(true);
  entity->m_bVisible = true;
  Trace("INFO: CEntite[%s]::Area(%d, %d)...\n", entity->GetName(), m_nArea, m_nMod);
  // Area before module: SetModule spreads this area to what the entity holds in its turn.
  entity->m_nArea = m_nArea;
  entity->SetModule(m_nMod);
  entity->m_bColDec = false;
  entity->m_bColEnt = false;
  m_pAttached[slot] = entity;
  return true;
}

bool CEntite::DetachAccess(int32_t slot) {
  VX_ASSERT(slot >= 0 && slot < kSlots);
  CEntite* held = m_pAttached[slot];
  if (!held) {
    Trace("** WARNING: CEntite[ %s ]::DetachAccess (%u) failed...\n", GetName(),
          static_cast<unsigned>(slot));
    return false;
  }
  Trace("INFO: CEntite[%s]::DetachAccess (%u)...\n", GetName(), static_cast<unsigned>(slot));
  // Keeps its world placement, so a released entity stays where it was last carried.
  held->m_pReference->SetParent(RootFrame, true);
  held->m_pHolder = nullptr;
  // The entity survives, inactive; deleting it remains the business of its owner.
  held->Enable(false);
  held->ClearAccessLink();
  m_pAttached[slot] = nullptr;
  return true;
}

bool CEntite::DetachAccess(CEntite* entity) {
  VX_ASSERT(entity);
  for (int slot = 0; slot < kSlots; ++slot)
    if (m_pAttached[slot] == entity) {
      Trace("INFO: CEntite[%s]::DetachAccess (\"%s\")...\n", GetName(), entity->GetName());
      return DetachAccess(slot);
    }
  Trace("** WARNING: CEntite[ %s ]::DetachAccess ('%s') failed...\n", GetName(), entity->GetName());
  return false;
}

// The slot argument is written only when the entity is found; after a false answer it keeps the
// caller's value.
bool CEntite::AccessLinkType(CEntite* entity, int32_t& slot) {
  VX_ASSERT(entity);
  for (int i = 0; i < kSlots; ++i)
    if (m_pAttached[i] == entity) {
      slot = i;
      return true;
    }
  Trace("** WARNING: CEntite[ %s ]::AccessLinkType ('%s') failed...\n", GetName(),
        entity->GetName());
  return false;
}

bool CEntite::LinkToFrame(CEntite* entity, const char* frameName, bool owned) {
  CFrame* frame = FindFrame(frameName);
  if (!frame) {
    Trace(
        "** WARNING : \xE9"
        "chec CEntite[%s]::LinkToFrame() : frame cible '%s' inexistante...\n",
        GetName(), frameName ? frameName : "");
    return false;
  }
  return LinkToFrame(entity, frame, owned);
}

CFrame* CEntite::FindFrame(const char* name) {
  if (!name) return nullptr;
  // With a skeleton, mesh elements are not searched, even if the name is missing from the
  // skeleton.
  CFrameSet& set = m_SkeletonSet.elements.empty() ? m_MeshSet : m_SkeletonSet;
  for (auto& element : set.elements)
    if (element->name == name) return &element->frame;
  return nullptr;
}

bool CEntite::LinkToFrame(CEntite* entity, CFrame* frame, bool owned) {
  VX_ASSERT(entity && frame);
  // As in AttachAccess, the move comes before the reparenting. The differences are a single -90
  // degree turn whatever the id, no activation and no change of effect set.
  entity->MoveToFrame(frame, true);
  entity->m_pReference->SetParent(frame, true);
  entity->m_pHolder = this;
  Turn(entity->m_pReference, CVector(1, 0, 0), -kPi / 2);
  Trace("INFO: CEntite[%s]::Area(%d, %d)...\n", entity->GetName(), m_nArea, m_nMod);
  entity->m_nArea = m_nArea;
  entity->SetModule(m_nMod);
  entity->m_bColDec = false;
  entity->m_bColEnt = false;
  // The link goes to m_Links, not to a slot, so Unlink is what releases it.
  m_Links.Insert(new CLinkNode(entity, frame, owned));
  return true;
}

bool CEntite::IsLinked(const CEntite* entity) const {
  for (CNode* n = m_Links.GetHead(); n; n = n->GetNext())
    if (static_cast<CLinkNode*>(n)->m_pEntity == entity) return true;
  return false;
}

bool CEntite::Unlink(CEntite* entity) {
  for (CNode* n = m_Links.GetHead(); n; n = n->GetNext()) {
    auto* link = static_cast<CLinkNode*>(n);
    if (link->m_pEntity != entity) continue;
    m_Links.Remove(link);
    entity->m_pReference->SetParent(RootFrame, true);
    entity->m_pHolder = nullptr;
    entity->Enable(false);
    // The link is deleted but the entity is not, whatever the ownership flag says; only the
    // destructor acts on that. The return must follow at once, as the loop's node is gone.
    delete link;
    return true;
  }
  Trace(
      "** WARNING : \xE9"
      "chec CEntite[%s]::Unlink() : entit\xE9 '%s' pas attach\xE9"
      "e...\n",
      GetName(), entity ? entity->GetName() : "");
  return false;
}

void CEntite::TypeFromName() {
  // The member starts as true, so it has to be cleared before the search.
  m_bHero = false;
  static const struct {
    const char* prefix;
    int32_t type;
  } kPrefixes[] = {{"per", OBJTYPE_CHARACTER},
                   {"acc", OBJTYPE_ACCESSORY},
                   {"objet_int", OBJTYPE_OBJECT_INT},
                   {"objet_per", OBJTYPE_OBJECT_PER},
                   {"objet_dec", OBJTYPE_OBJECT_DEC},
                   {"door", OBJTYPE_DOOR},
                   {"wen", OBJTYPE_HERO}};
  m_nObjType = OBJTYPE_OTHER;
  // The comparison is case-sensitive and the first match wins: "door_12" gives OBJTYPE_DOOR.
  for (const auto& p : kPrefixes)
    if (m_ClassName.compare(0, std::strlen(p.prefix), p.prefix) == 0) {
      m_nObjType = p.type;
      m_bHero = p.type == OBJTYPE_HERO;
      break;
    }
  if (!m_pType) return;
  const CFrameSet& set =
      m_pType->m_SkeletonSet.elements.empty() ? m_pType->m_MeshSet : m_pType->m_SkeletonSet;
  // A window element in the type overrides the kind found by class name, so "door_12" with an
  // element "Win01" becomes OBJTYPE_WINDOW. m_bHero keeps what the class name gave it.
  for (const auto& element : set.elements)
    if (StartsWithAnyCase(element->name, "win", "Win", "WIN")) m_nObjType = OBJTYPE_WINDOW;
}

// The count is only recorded, not used as a limit: with elements "_visee", "win01" and "Win02" and
// a count of 5, there are one aim point and two zones, and m_nRequested is 5. An earlier set is
// dropped first, so the zones can be built again.
void CEntite::BuildHitZones(int32_t count) {
  delete m_pHitZones;
  m_pHitZones = new CHitZones;
  m_pHitZones->m_nRequested = count;
  if (!m_pType) return;
  for (auto& element : m_pType->m_MeshSet.elements) {
    // If several elements qualify, the last one becomes the aim point. The pointer is borrowed
    // from the type, which must outlive the hit zones.
    if (StartsWithAnyCase(element->name, "_visee", "_Visee", "_VISEE")) {
      m_pHitZones->m_bHasAim = true;
      m_pHitZones->m_pAim = element.get();
    }
    if (StartsWithAnyCase(element->name, "win", "Win", "WIN"))
      m_pHitZones->m_Zones.Insert(new CHitZoneNode(element->name.c_str(), element.get(), count));
  }
  if (m_pHitZones->m_Zones.GetCount() > 0) {
    m_pHitZones->m_bHasZones = true;
    m_pHitZones->m_nZones = m_pHitZones->m_Zones.GetCount();
  }
}

// Held and linked entities hang on this one's frames and move with it, so their boxes go stale
// together.
void CEntite::ResetFrameCache() {
  m_bBoxValid = false;
  m_bRepereBoxValid = false;
  for (CEntite* held : m_pAttached)
    if (held) held->ResetFrameCache();
  for (CNode* n = m_Links.GetHead(); n; n = n->GetNext())
    static_cast<CLinkNode*>(n)->m_pEntity->ResetFrameCache();
}

// The event code travels as the node's id.
void CEntite::SendEvent(int32_t code) { m_Events.Insert(new CNode(code, 0)); }

void CEntite::ClearAccessLink() {
  m_nVFX = -1;
  for (CEntite* held : m_pAttached)
    if (held) held->ClearAccessLink();
}

void CHitZoneNode::StickEntity(CEntite* entity, CFrame* frame) {
  VX_ASSERT(entity && frame);
  entity->m_pReference->SetParent(frame, true);
  // The link is kept in the zone's own list; the entity's m_pHolder is not set, so Unlink and
  // DetachAccess do not apply to it and ReleaseStuck is the way out.
  m_Stuck.Insert(new CLinkNode(entity, frame, true));
}

void CHitZoneNode::ReleaseStuck() {
  while (CNode* n = m_Stuck.GetHead()) {
    // Read before the link is deleted. Only the link goes; the entity lives on in the world.
    // Taking the head out each time is what empties the list.
    CEntite* entity = static_cast<CLinkNode*>(n)->m_pEntity;
    entity->m_pReference->SetParent(RootFrame, true);
    entity->Enable(false);
    entity->m_bVisible = false;
    m_Stuck.Remove(n);
    delete n;
  }
}
