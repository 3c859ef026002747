// The object manager's entity commands: the flat, number-addressed operations through which the
// scripts, the adventure engine and the world engine act on entities, its distance and facing
// queries and the alter-ego swap.
#include <algorithm>
#include <cmath>

#include "common/EntityCallback.h"
#include "common/Log.h"
#include "geometry3d/Frame.h"
#include "geometry3d/Quaternion.h"
#include "world/Entity.h"
#include "world/EntityDecor.h"
#include "world/EntitySound.h"
#include "world/ObjMan.h"
#include "world/Objet.h"

namespace {

const char* Bool(bool b) { return b ? "true" : "false"; }
// Gives an empty text for a node without a name, so that the "%s" of a trace is not handed a null
// pointer.
const char* Name(const CNode& node) { return node.GetName() ? node.GetName() : ""; }

// Positions are read relative to RootFrame, so those of frames with different parents can be
// subtracted or compared. The frame is used unchecked: callers make sure it exists first.
CVector WorldPosition(CFrame* frame) {
  CVector p;
  frame->GetPosition(p, RootFrame);
  return p;
}

// Degrees to radians with pi taken as 3.14, as the game's facing tests always did.
constexpr double kFacingRadiansPerDegree = 0.017444444444444446;
// The tolerance for the two BeginOrientationEntiteVers... commands, whose callers have no way to
// give one.
constexpr int32_t kDefaultOrientTolerance = 20;
constexpr int32_t kSlots = CEntite::kSlots;

}  // namespace

// --- Control, visibility and flags -----------------------------------------------------------

CEntite* CObjMan::FindCharacter(int32_t id) const {
  // The controlled character is by convention the head of the list; ControlPerso and SwapAlterEgo
  // keep this true by where they insert. Any other number must match an id within list 0.
  if (id == -1) return static_cast<CEntite*>(m_Lists[LIST_CHARACTERS].GetHead());
  return FindInList(LIST_CHARACTERS, id);
}

// Pairs the insertion with m_bListed, the mark that a list holds the entity. Inserting into
// m_Lists directly would leave the mark unset.
void CObjMan::InsertBefore(int32_t list, CEntite* entity, CNode* before) {
  m_Lists[list].Insert(entity, before);
  entity->m_bListed = true;
}

// Gives control by moving the character to the head of list 0, since control is nothing but that
// position. With the list A, B, C, a call for C leaves C, A, B. The search stays inside list 0, so
// entities of other lists are answered as missing.
bool CObjMan::ControlPerso(int32_t id) {
  CEntite* e = FindInList(LIST_CHARACTERS, id);
  if (!e) {
    Trace("** WARNING: tentative de prise de contr\xF4le d'un perso inexistant (#%u)...\n",
          unsigned(id));
    return false;
  }
  // Done before the test on the head: a call for the character already in control answers false,
  // yet still brings the decor to his module.
  if (m_pDecor) m_pDecor->SetCurrentModule(e->m_nMod);
  CNode* head = m_Lists[LIST_CHARACTERS].GetHead();
  if (head == e) {
    Trace(
        "** WARNING: tentative de prise de contr\xF4le du perso actuellement contr\xF4l\xE9 "
        "(#%u)...\n",
        unsigned(id));
    return false;
  }
  // The old head was read before this and is not the entity taken out, so it is still linked and
  // can serve as the insertion point. TakeOut also keeps a list walk that stood on the entity
  // going.
  TakeOut(LIST_CHARACTERS, e);
  InsertBefore(LIST_CHARACTERS, e, head);
  return true;
}

bool CObjMan::Enable(int32_t id, bool on) {
  CEntite* e = FindById(id);
  if (!e) {
    Trace("** WARNING: CObjMan::Enable/Disable Entite () sur entit\xE9 inexistante (#%u)...\n",
          unsigned(id));
    return false;
  }
  e->Enable(on);
  return true;
}

// False means either inactive or missing; the trace is what tells the two apart. IsEntiteDead,
// EntiteTargetting and EntiteInTrigger answer in the same way.
bool CObjMan::EntiteActive(int32_t id) {
  CEntite* e = FindById(id);
  if (!e) {
    Trace("** WARNING: CObjMan::EntiteActive () sur entit\xE9 inexistante (#%u)...\n",
          unsigned(id));
    return false;
  }
  return e->m_bActive;
}

bool CObjMan::Show(int32_t id, bool visible) {
  CEntite* e = FindById(id);
  if (!e) {
    Trace("** WARNING: CObjMan::Show/Hide Entite () sur entit\xE9 inexistante (#%u)...\n",
          unsigned(id));
    return false;
  }
  const char* how = visible ? "visible" : "invisible";
  e->m_bVisible = visible;
  Trace("INFO: entit\xE9 '%s' (#%u) devient %s...\n", Name(*e), unsigned(id), how);
  // FindById stops at list 6, so the alter ego with the same id has to be sought in its own list.
  // Keeping both flags equal means that a later SwapAlterEgo does not change whether the character
  // is seen. Having no alter ego is normal and is not traced.
  if (CEntite* ego = FindInList(LIST_ALTER_EGOS, id)) {
    ego->m_bVisible = visible;
    Trace("INFO: entit\xE9 alter-ego '%s' (#%u) devient %s...\n", Name(*ego), unsigned(id), how);
  }
  return true;
}

bool CObjMan::CanIllumineEntite(int32_t id, bool value) {
  CEntite* e = FindById(id);
  if (!e) {
    Trace("** WARNING: CObjMan::CanIllumineEntite () sur entit\xE9 inexistante (#%u)...\n",
          unsigned(id));
    return false;
  }
  // Only entry 1 of the highlight flags is written; the others keep their values.
  e->m_bHighlight[1] = value;
  return true;
}

bool CObjMan::ViseeActive(int32_t id, bool value) {
  CEntite* e = FindById(id);
  if (!e) {
    Trace("** WARNING: CObjMan::ViseeActive () sur entit\xE9 inexistante (#%u)...\n", unsigned(id));
    return false;
  }
  e->m_bAimActive = value;
  return true;
}

// EnableColliDec, EnableColliBox and EnableColliEnt each write one flag of their own, so switching
// one kind of collision leaves the other two as they were.
bool CObjMan::EnableColliDec(int32_t id, bool on) {
  CEntite* e = FindById(id);
  if (!e) {
    Trace(
        "** WARNING: \xE9"
        "chec CObjMan::EnableColliDec (%u, %s): entit\xE9 inexistante...\n",
        unsigned(id), Bool(on));
    return false;
  }
  e->m_bColDec = on;
  return true;
}

bool CObjMan::EnableColliBox(int32_t id, bool on) {
  CEntite* e = FindById(id);
  if (!e) {
    Trace(
        "** WARNING: \xE9"
        "chec CObjMan::EnableColliBox (%u, %s): entit\xE9 inexistante...\n",
        unsigned(id), Bool(on));
    return false;
  }
  e->m_bColBox = on;
  return true;
}

bool CObjMan::EnableColliEnt(int32_t id, bool on) {
  CEntite* e = FindById(id);
  if (!e) {
    Trace(
        "** WARNING: \xE9"
        "chec CObjMan::EnableColliEnt (%u, %s): entit\xE9 inexistante...\n",
        unsigned(id), Bool(on));
    return false;
  }
  e->m_bColEnt = on;
  return true;
}

// The type is stored as given, without a range check.
bool CObjMan::SetEntiteObjType(int32_t id, int32_t type) {
  CEntite* e = FindById(id);
  if (!e) {
    Trace(
        "** WARNING: \xE9"
        "chec CObjMan::SetEntiteObjType (%u, '%u'): entit\xE9 inexistante...\n",
        unsigned(id), unsigned(type));
    return false;
  }
  e->m_nObjType = type;
  return true;
}

bool CObjMan::SetEntiteState(int32_t id, const char* name) {
  CEntite* e = FindById(id);
  if (!e) {
    Trace(
        "** WARNING: \xE9"
        "chec CObjMan::SetEntiteState (%u, '%s'): entit\xE9 inexistante...\n",
        unsigned(id), name ? name : "");
    return false;
  }
  // A null name is refused here without a warning and never reaches SetState. Otherwise the answer
  // is that of SetState, so false can also mean that the entity exists but did not take the state.
  return name && e->SetState(name, true);
}

// The two failures leave the output differently: for a missing entity the caller's string is
// untouched, for one not yet loaded it is emptied.
bool CObjMan::EntiteState(int32_t id, CStrn& state) {
  CEntite* e = FindById(id);
  if (!e) {
    Trace(
        "** WARNING: \xE9"
        "chec CObjMan::EntiteState (%u): entit\xE9 inexistante...\n",
        unsigned(id));
    return false;
  }
  // The state name is that of the automaton state, or of the plain animation, once loaded.
  if (!e->m_bLoaded) {
    Trace(
        "** WARNING: \xE9"
        "chec CEntite[%s]::CurrentState() : entit\xE9 n'a ni automate ni anim simple...\n",
        Name(*e));
    Trace("** WARNING: CObjMan::EntiteState (%u): entit\xE9 n'a pas d'automate...\n", unsigned(id));
    // Emptied so that a caller who ignores the answer does not go on with the name left by an
    // earlier call.
    state = "";
    return false;
  }
  state = e->m_StateName.c_str();
  return true;
}

bool CObjMan::IsEntiteDead(int32_t id) {
  CEntite* e = FindById(id);
  if (!e) {
    Trace(
        "** WARNING: \xE9"
        "chec CObjMan::IsEntiteDead (%u) : entit\xE9 inexistante...\n",
        unsigned(id));
    return false;
  }
  return e->m_bDead;
}

// The setter, despite a name close to IsEntiteDead, which only reads. It works in one direction:
// nothing in these commands clears m_bDead again.
bool CObjMan::EntiteDead(int32_t id) {
  CEntite* e = FindById(id);
  if (!e) {
    Trace(
        "** WARNING: \xE9"
        "chec CObjMan::EntiteDead (%u) : entit\xE9 inexistante...\n",
        unsigned(id));
    return false;
  }
  Trace("INFO: CEntite[ %s ]::SetDead(%s)...\n", Name(*e), Bool(true));
  e->m_bDead = true;
  // Death also drops the two collision results or settings kept in these flags. The switches set
  // by the EnableColli commands are not touched.
  e->m_bCollided = false;
  e->m_bStateCollides = false;
  return true;
}

bool CObjMan::EntiteTargetting(int32_t id) {
  CEntite* e = FindById(id);
  if (!e) {
    Trace(
        "** WARNING: \xE9"
        "chec CObjMan::EntiteTargetting (%u) : entit\xE9 inexistante...\n",
        unsigned(id));
    return false;
  }
  return e->m_bTargetSet;
}

bool CObjMan::SetEntiteAmbient(int32_t id, int32_t r1, int32_t g1, int32_t b1, int32_t r2,
                               int32_t g2, int32_t b2) {
  CEntite* e = FindById(id);
  if (!e) {
    Trace(
        "** WARNING: \xE9"
        "chec CObjMan::SetEntiteAmbient (%u, %u, %u): entit\xE9 inexistante...\n",
        unsigned(id), unsigned(r1), unsigned(r2));
    return false;
  }
  e->SetAmbient(r1, g1, b1, r2, g2, b2);
  return true;
}

bool CObjMan::SetEntiteDiffuse(int32_t id, int32_t value) {
  CEntite* e = FindById(id);
  if (!e) {
    Trace(
        "** WARNING: \xE9"
        "chec CObjMan::SetEntiteDiffuse (%u): entit\xE9 inexistante...\n",
        unsigned(id));
    return false;
  }
  // The level is kept on the entity even when it has no type; with a type, the same value is also
  // passed on to it.
  e->m_nDiffuseLevel = value;
  if (e->m_pType) e->m_pType->SetDiffuseGrey(value);
  return true;
}

// --- Events and callbacks ---------------------------------------------------------------------

bool CObjMan::SendEvent(int32_t code, int32_t id) {
  // The event and callback commands use FindEntite, not FindById, so -1 reaches the controlled
  // character. Replacing one lookup by the other would make scripts that send to -1 fail.
  CEntite* e = FindEntite(id);
  if (!e) {
    Trace("** WARNING: CObjMan::SendEvent () \xE0 entit\xE9 inexistante (#%u)...\n", unsigned(id));
    return false;
  }
  e->SendEvent(code);
  return true;
}

bool CObjMan::PurgeEvtQueue(int32_t id) {
  CEntite* e = FindEntite(id);
  if (!e) {
    Trace("** WARNING: CObjMan::PurgeEvtQueue() \xE0 entit\xE9 inexistante (#%d)...\n", id);
    return false;
  }
  // Drops what is still queued and nothing else: the entity's state and its registered callbacks
  // are left alone here.
  e->m_Events.DeleteAll();
  return true;
}

// False covers both a missing entity and a refusal by RegisterCallback. In either case the node
// has not changed hands, so the caller must still dispose of it; after true he must not.
bool CObjMan::EntiteCallback(CEntityCallbackNode* node, int32_t id) {
  CEntite* e = FindEntite(id);
  if (!e) {
    Trace("** WARNING: CObjMan::EntiteCallback () sur entit\xE9 inexistante (#%u)...\n",
          unsigned(id));
    return false;
  }
  return e->RegisterCallback(node);
}

// The callback's number comes first and the entity's second. Both are int32_t, so exchanged
// arguments compile without complaint.
bool CObjMan::UnregisterEntiteCallback(int32_t callbackId, int32_t id) {
  CEntite* e = FindEntite(id);
  if (!e) {
    Trace("** WARNING: CObjMan::EntiteCallback (%u, %u) : entit\xE9 inexistante...\n",
          unsigned(callbackId), unsigned(id));
    return false;
  }
  return e->UnregisterCallback(callbackId);
}

// Sync callbacks go through their own pair of entity methods, as goto callbacks do below. A node
// registered here is to be taken off with UnregisterEntiteSyncCallback, not with the plain form.
bool CObjMan::EntiteSyncCallback(CEntityCallbackNode* node, int32_t id) {
  CEntite* e = FindEntite(id);
  if (!e) {
    Trace("** WARNING: CObjMan::EntiteSyncCallback () sur entit\xE9 inexistante (#%u)...\n",
          unsigned(id));
    return false;
  }
  return e->RegisterSyncCallback(node);
}

bool CObjMan::UnregisterEntiteSyncCallback(int32_t callbackId, int32_t id) {
  CEntite* e = FindEntite(id);
  if (!e) {
    Trace("** WARNING: CObjMan::EntiteSyncCallback (%u, %u) : entit\xE9 inexistante...\n",
          unsigned(callbackId), unsigned(id));
    return false;
  }
  return e->UnregisterSyncCallback(callbackId);
}

bool CObjMan::EntiteGotoCallback(CEntityCallbackNode* node, int32_t id) {
  CEntite* e = FindEntite(id);
  if (!e) {
    Trace("** WARNING: CObjMan::EntiteGotoCallback () sur entit\xE9 inexistante (#%u)...\n",
          unsigned(id));
    return false;
  }
  return e->RegisterGotoCallback(node);
}

bool CObjMan::UnregisterEntiteGotoCallback(int32_t callbackId, int32_t id) {
  CEntite* e = FindEntite(id);
  if (!e) {
    Trace("** WARNING: CObjMan::EntiteGotoCallback (%u, %u) : entit\xE9 inexistante...\n",
          unsigned(callbackId), unsigned(id));
    return false;
  }
  return e->UnregisterGotoCallback(callbackId);
}

// --- Place, boxes and triggers ----------------------------------------------------------------

bool CObjMan::EntiteArea(int32_t id, int32_t& area) {
  CEntite* e = FindEntite(id);
  if (!e) {
    Trace("** WARNING: CObjMan::EntiteArea () sur entit\xE9 inexistante (#%d)...\n", id);
    return false;
  }
  // Written only on success; after false the caller's variable holds what it held before.
  area = e->m_nArea;
  return true;
}

bool CObjMan::EntiteInTrigger(int32_t id, int32_t trigger) {
  CEntite* e = FindById(id);
  if (!e) {
    Trace("** WARNING: CObjMan::EntiteInTrigger () sur entit\xE9 inexistante (#%u)...\n",
          unsigned(id));
    return false;
  }
  // Without a decor there are no triggers to test, so the answer is false, with no trace.
  return m_pDecor && m_pDecor->InTrigger(*e, trigger);
}

bool CObjMan::MoveEntiteToBox(int32_t id, int32_t box, bool orient) {
  CEntite* e = FindById(id);
  if (!e) {
    Trace("** WARNING: CObjMan::MoveEntiteToBox (%u, %u, %s) failed...\n", unsigned(id),
          unsigned(box), Bool(orient));
    return false;
  }
  // The entity looks the box up itself. The warning above covers a missing entity alone: a false
  // coming from MoveToBox, or from MoveToIBox in the next command, passes through without a trace
  // here.
  return e->MoveToBox(uint32_t(box), orient);
}

bool CObjMan::MoveEntiteToIBox(int32_t id, int32_t box, bool orient) {
  CEntite* e = FindById(id);
  if (!e) {
    Trace("** WARNING: CObjMan::MoveEntiteToIBox (%u, %u, %s) failed...\n", unsigned(id),
          unsigned(box), Bool(orient));
    return false;
  }
  return e->MoveToIBox(uint32_t(box), orient);
}

// Both entities are looked up before the test, so one warning serves whichever of them is missing;
// it prints both numbers.
bool CObjMan::MoveEntiteToEntite(int32_t id, int32_t otherId, bool orient) {
  CEntite* e = FindById(id);
  CEntite* other = FindById(otherId);
  if (!e || !other) {
    Trace("** WARNING: CObjMan::MoveEntiteToEntite (%u, %u, %s) failed...\n", unsigned(id),
          unsigned(otherId), Bool(orient));
    return false;
  }
  e->MoveToFrame(other->m_pReference, orient);
  return true;
}

bool CObjMan::MoveSoundToBox(ISound* sound, const char* name, int32_t box, bool apply) {
  // The -1 in place of a module makes the search cover the boxes of every module of the current
  // place. Without a decor the box counts as missing.
  CGFrameNode* b = m_pDecor ? m_pDecor->GetPosBox(uint32_t(box), -1) : nullptr;
  if (!b) {
    Trace(
        "** WARNING: \xE9"
        "chec CObjMan::MoveSoundToBox (%s, %d) : box #%d inexistante...\n",
        name ? name : "", box, box);
    return false;
  }
  // Tested after the box on purpose of order: a wrong box number is traced even when there is no
  // sound to move, while a null sound gives a silent false.
  if (!sound) return false;
  sound->Position(WorldPosition(b->GetFrame()), apply);
  return true;
}

// Copies the entity's place into the caller's frame in world coordinates. Both values are set
// relative to RootFrame, so the result does not depend on the parent that frame has.
bool CObjMan::EntiteFrame(int32_t id, CFrame& frame) {
  CEntite* e = FindById(id);
  if (!e) {
    Trace(
        "** WARNING: \xE9"
        "chec CObjMan::EntiteFrame (%d) : entit\xE9 #%d inexistante...\n",
        id, id);
    return false;
  }
  CQuaternion rotation;
  e->m_pReference->GetRotation(rotation, RootFrame);
  frame.SetPosition(RootFrame, WorldPosition(e->m_pReference));
  frame.SetRotation(RootFrame, rotation);
  return true;
}

// --- Orientation and walking ------------------------------------------------------------------

bool CObjMan::OrienteEntite(int32_t id, const CVector& point, int32_t tolerance, bool instant) {
  CEntite* e = FindById(id);
  if (!e) {
    Trace(
        "** WARNING: \xE9"
        "chec CObjMan::OrienteEntite (%u) : entit\xE9 inexistante...\n",
        unsigned(id));
    return false;
  }
  return e->OrientTowards(point, tolerance, instant);
}

// Turns toward where the target stands at the time of the call. The target is checked before the
// entity, so when both are missing only the target is traced; the entity's own warning comes from
// OrienteEntite.
bool CObjMan::OrienteEntiteVersEntite(int32_t id, int32_t targetId, bool instant,
                                      int32_t tolerance) {
  CEntite* target = FindById(targetId);
  if (!target) {
    Trace(
        "** WARNING: \xE9"
        "chec CObjMan::OrienteEntiteVersEntite (%u, %u) : entit\xE9 #%u inexistante...\n",
        unsigned(id), unsigned(targetId), unsigned(targetId));
    return false;
  }
  // OrienteEntite takes the tolerance before the instant flag, the reverse of this method's own
  // order. An int32_t and a bool convert into each other silently, so a mix-up would still
  // compile.
  return OrienteEntite(id, WorldPosition(target->GetFrame()), tolerance, instant);
}

bool CObjMan::OrienteEntiteVersBox(int32_t id, int32_t box, bool instant, int32_t tolerance) {
  CGFrameNode* b = m_pDecor ? m_pDecor->GetPosBox(uint32_t(box), -1) : nullptr;
  if (!b) {
    Trace(
        "** WARNING: \xE9"
        "chec CObjMan::OrienteEntiteVersBox (%u, %u) : box #%u inexistante...\n",
        unsigned(id), unsigned(box), unsigned(box));
    return false;
  }
  return OrienteEntite(id, WorldPosition(b->GetFrame()), tolerance, instant);
}

bool CObjMan::BeginOrientationEntite(int32_t id, const CVector& point, int32_t tolerance) {
  CEntite* e = FindById(id);
  if (!e) {
    Trace(
        "** WARNING: \xE9"
        "chec CObjMan::BeginOrientationEntite (%u) : entit\xE9 inexistante...\n",
        unsigned(id));
    return false;
  }
  return e->BeginOrientation(point, tolerance);
}

// Takes a snapshot of the target's world position: the point handed on does not follow a target
// that moves afterwards.
bool CObjMan::BeginOrientationEntiteVersEntite(int32_t id, int32_t targetId) {
  CEntite* target = FindById(targetId);
  if (!target) {
    Trace(
        "** WARNING: \xE9"
        "chec CObjMan::BeginOrientationEntiteVersEntite (%u, %u) : entit\xE9 #%u "
        "inexistante...\n",
        unsigned(id), unsigned(targetId), unsigned(targetId));
    return false;
  }
  return BeginOrientationEntite(id, WorldPosition(target->GetFrame()), kDefaultOrientTolerance);
}

bool CObjMan::BeginOrientationEntiteVersBox(int32_t id, int32_t box) {
  CGFrameNode* b = m_pDecor ? m_pDecor->GetPosBox(uint32_t(box), -1) : nullptr;
  if (!b) {
    Trace(
        "** WARNING: \xE9"
        "chec CObjMan::BeginOrientationEntiteVersBox (%u, %u) : box #%u "
        "inexistante...\n",
        unsigned(id), unsigned(box), unsigned(box));
    return false;
  }
  return BeginOrientationEntite(id, WorldPosition(b->GetFrame()), kDefaultOrientTolerance);
}

bool CObjMan::EntiteGoTo(int32_t id, CFrame* goal, uint32_t distance, bool faceGoal) {
  CEntite* e = FindById(id);
  if (!e || !goal) {
    Trace(
        "** WARNING: \xE9"
        "chec CObjMan::EntiteGoTo (%u) : entit\xE9 inexistante...\n",
        unsigned(id));
    return false;
  }
  // The product wraps as an unsigned 32-bit number, as the scripts have always seen it.
  const uint32_t scaled = distance * uint32_t(m_nUnit);
  // With a unit of 100, a distance of 250 gives 25000 and a stop 25.0 short of the goal. With a
  // unit of 2000, a distance of 3000000 would give 6000000000, which wraps to 1705032704 before
  // the scaling. The cast of m_nUnit keeps the product unsigned; a signed one would be undefined
  // on overflow.
  e->GoTo(goal, float(double(scaled) * 0.001), faceGoal);
  return true;
}

bool CObjMan::EntiteGoBox(int32_t id, int32_t box, uint32_t distance, bool faceGoal) {
  // Traced before the box is looked up, so the line appears for calls that fail too.
  Trace("INFO CObjMan::EntiteGoBox (%u, %u, ,%u, %s) \n", unsigned(id), unsigned(box), distance,
        Bool(faceGoal));
  CGFrameNode* b = m_pDecor ? m_pDecor->GetPosBox(uint32_t(box), -1) : nullptr;
  if (!b) {
    Trace(
        "** WARNING: \xE9"
        "chec CObjMan::EntiteGoBox (%u, %u, %s) : boite #%u inexistante...\n",
        unsigned(id), unsigned(box), Bool(faceGoal), unsigned(box));
    return false;
  }
  // The goal is the box's frame itself, not a copied position. The entity is checked only now, in
  // EntiteGoTo, so a missing box hides a missing entity.
  return EntiteGoTo(id, b->GetFrame(), distance, faceGoal);
}

bool CObjMan::EntiteGoIBox(int32_t id, int32_t box, uint32_t distance, bool faceGoal) {
  Trace("INFO CObjMan::EntiteGoIBox (%u, %u, ,%u, %s) \n", unsigned(id), unsigned(box), distance,
        Bool(faceGoal));
  // The one difference from EntiteGoBox is the lookup: entry boxes come from GetInBox, position
  // boxes from GetPosBox, and the same number may name a box in either.
  CGFrameNode* b = m_pDecor ? m_pDecor->GetInBox(uint32_t(box), -1) : nullptr;
  if (!b) {
    Trace(
        "** WARNING: \xE9"
        "chec CObjMan::EntiteGoIBox (%u, %u, %s) : boite #%u inexistante...\n",
        unsigned(id), unsigned(box), Bool(faceGoal), unsigned(box));
    return false;
  }
  return EntiteGoTo(id, b->GetFrame(), distance, faceGoal);
}

bool CObjMan::EntiteGoEntite(int32_t id, int32_t targetId, uint32_t distance, bool faceGoal) {
  CEntite* target = FindById(targetId);
  if (!target) {
    Trace(
        "** WARNING: \xE9"
        "chec CObjMan::EntiteGoEntite (%u, %u, %s) : entit\xE9 #%u inexistante...\n",
        unsigned(id), unsigned(targetId), Bool(faceGoal), unsigned(targetId));
    return false;
  }
  // Unlike the orientation commands, which pass a position read once, this passes the target's own
  // frame.
  return EntiteGoTo(id, target->GetFrame(), distance, faceGoal);
}

// --- Hands ------------------------------------------------------------------------------------

namespace {

// True when the entity holds the other one, directly or through what it holds: attaching the
// holder to it would hang a frame below itself.
bool Holds(const CEntite* holder, const CEntite* entity) {
  // Climbs from the entity through its holders. If A holds B and B holds C, asking whether A holds
  // C visits C, B, A and finds it. The climb starts at the entity itself, so an entity counts as
  // holding itself. It ends because the chain has no loop, which is the rule Attach keeps with
  // this test.
  for (const CEntite* h = entity; h; h = h->m_pHolder)
    if (h == holder) return true;
  return false;
}

}  // namespace

bool CObjMan::AttachMain(int32_t characterId, int32_t objectId, int32_t slot) {
  CEntite* character = FindCharacter(characterId);
  if (!character) {
    Trace(
        "** WARNING: \xE9"
        "chec CObjMan::AttachMain (%u, %u, %u): perso inexistant...\n",
        unsigned(characterId), unsigned(objectId), unsigned(slot));
    return false;
  }
  return Attach(*character, characterId, objectId, slot);
}

// For callers that already have the holder's pointer, so no list is searched for it. Its id is
// passed along just for the text of the warnings. A null holder gives false without a trace.
bool CObjMan::AttachToSlot(CEntite* holder, int32_t entityId, int32_t slot) {
  return holder && Attach(*holder, holder->m_nId, entityId, slot);
}

// Shared by AttachMain and AttachToSlot. List 4 is searched first, so an object wins over a
// character with the same number. An objectId of -1 that matches no object falls through to the
// controlled character.
bool CObjMan::Attach(CEntite& character, int32_t characterId, int32_t objectId, int32_t slot) {
  CEntite* object = FindInList(LIST_OBJECTS, objectId);
  if (!object) object = FindCharacter(objectId);
  if (!object) {
    Trace(
        "** WARNING: \xE9"
        "chec CObjMan::AttachMain (%u, %u, %u): objet inexistant...\n",
        unsigned(characterId), unsigned(objectId), unsigned(slot));
    return false;
  }
  // The slot comes from script data.
  if (slot < 0 || slot >= kSlots) {
    Trace(
        "** WARNING: \xE9"
        "chec CObjMan::AttachMain (%u, %u, %u): main inexistante...\n",
        unsigned(characterId), unsigned(objectId), unsigned(slot));
    return false;
  }
  // Refuses an attachment that would close a loop. If the character is already held by the object,
  // directly or further up, or is the object itself, the frames would hang below themselves and
  // the climb in Holds would not end.
  if (Holds(object, &character)) {
    Trace(
        "** WARNING: \xE9"
        "chec CObjMan::AttachMain (%u, %u, %u): l'objet porte le perso...\n",
        unsigned(characterId), unsigned(objectId), unsigned(slot));
    return false;
  }
  return character.AttachAccess(object, slot);
}

bool CObjMan::DetachMain(int32_t characterId, int32_t slot) {
  CEntite* character = FindCharacter(characterId);
  if (!character) {
    Trace(
        "** WARNING: \xE9"
        "chec CObjMan::DetachMain (%u, %u): perso inexistant...\n",
        unsigned(characterId), unsigned(slot));
    return false;
  }
  if (slot < 0 || slot >= kSlots) {
    Trace(
        "** WARNING: \xE9"
        "chec CObjMan::DetachMain (%u, %u): main inexistante...\n",
        unsigned(characterId), unsigned(slot));
    return false;
  }
  return character->DetachAccess(slot);
}

bool CObjMan::AccessMain(int32_t characterId, int32_t slot) {
  CEntite* character = FindCharacter(characterId);
  if (!character) {
    Trace(
        "** WARNING: \xE9"
        "chec CObjMan::AccessMain (%u, %u): perso inexistant...\n",
        unsigned(characterId), unsigned(slot));
    return false;
  }
  // This must come before the read of m_pAttached below, which is indexed by the slot; kSlots
  // itself is already one past the last valid slot.
  if (slot < 0 || slot >= kSlots) {
    Trace(
        "** WARNING: \xE9"
        "chec CObjMan::AccessMain (%u, %u): main inexistante...\n",
        unsigned(characterId), unsigned(slot));
    return false;
  }
  // An empty slot gives false without a warning, while a missing character or a slot out of range
  // gives false with one.
  return character->m_pAttached[slot] != nullptr;
}

// Asks from the object's side what AccessMain asks from the character's: whether somebody holds
// it, not who or in which slot.
bool CObjMan::AccessLinked(int32_t objectId) {
  CEntite* object = FindInList(LIST_OBJECTS, objectId);
  if (!object) {
    Trace(
        "** WARNING: \xE9"
        "chec CObjMan::AccessLinked(%d) : entit\xE9 #d inexistante...\n",
        objectId);
    return false;
  }
  return object->m_pHolder != nullptr;
}

// --- GoZI, distances and facing ---------------------------------------------------------------

void CObjMan::GoZI(int32_t a, int32_t b, bool flag) {
  // There is room for one request. A second call before the interpreter has taken the first
  // overwrites its numbers and flag, and the first is lost.
  m_GoZI[0] = a;
  m_GoZI[1] = b;
  m_bGoZIFlag = flag;
  m_bGoZIPending = true;
}

// The straight distance between the two world positions, height included: from (0, 0, 0) to (3, 0,
// 4) the squared length is 25 and the distance 5. The output is written only on success, and
// failures are not traced, as in the other queries of this group.
bool CObjMan::EntiteDistance(int32_t a, int32_t b, float& distance) {
  CEntite* first = FindById(a);
  CEntite* second = FindById(b);
  if (!first || !second || first->m_nMod != second->m_nMod) return false;
  const CVector d = WorldPosition(second->GetFrame()) - WorldPosition(first->GetFrame());
  distance = std::sqrt(d.SquaredLength());
  return true;
}

double CObjMan::EntiteBoxDistance(int32_t id, int32_t box) {
  CEntite* e = FindById(id);
  CGFrameNode* b = e ? FindLoadBox(box) : nullptr;
  // Failure is told by a value far beyond ordinary distances, so a caller testing "nearer than"
  // some range gets no without a separate check. A box in another module counts as a failure,
  // whatever its coordinates.
  if (!e || !b || e->m_nMod != b->m_nMod) return kNoDistance;
  const CVector d = WorldPosition(b->GetFrame()) - WorldPosition(e->GetFrame());
  return std::sqrt(d.SquaredLength());
}

// Compares the angle between the entity's forward axis and the direction to the target with a
// limit that applies to either side. For a target one unit ahead and one aside the angle is
// 0.7854; a limit of 45 gives 0.7850 and fails, 46 gives 0.8024 and passes. With pi at 3.14 a
// limit of 180 still leaves out a target exactly behind.
bool CObjMan::Facing(CEntite& entity, const CVector& target, int32_t targetModule, float degrees,
                     bool level) const {
  if (entity.m_nMod != targetModule) return false;
  CFrame* frame = entity.GetFrame();
  CVector from = WorldPosition(frame);
  CQuaternion rotation;
  frame->GetRotation(rotation, RootFrame);
  // Takes the height out of the direction to the target, but not out of the forward axis: an
  // entity tilted up or down still has its tilt counted. A target straight above or below then
  // falls on the entity's own position and passes the test for that.
  if (level) from.y = target.y;
  CVector ahead;
  // Forward is the frame's local +Z axis, turned here into world coordinates.
  CQuaternion::Rotate(ahead, rotation, CVector(0, 0, 1));
  const CVector toTarget = target - from;
  // Standing on the target: whatever the entity faces, it faces the target.
  if (toTarget.SquaredLength() == 0.0f) return true;
  // A zero vector has no direction to normalize, so the angle cannot be formed.
  if (ahead.SquaredLength() == 0.0f) return false;
  // Both vectors are brought to length 1 so that their dot product is the cosine itself.
  CVector f, d;
  ahead.Normalized(f);
  toTarget.Normalized(d);
  // Rounding can take the cosine of a target straight ahead just above 1.
  const float cosine = std::clamp(DotProduct(f, d), -1.0f, 1.0f);
  return std::acos(double(cosine)) < double(degrees) * kFacingRadiansPerDegree;
}

bool CObjMan::EntiteFacingEntite(int32_t id, int32_t targetId, float degrees, bool level) {
  CEntite* e = FindById(id);
  CEntite* target = FindById(targetId);
  if (!e || !target) return false;
  return Facing(*e, WorldPosition(target->GetFrame()), target->m_nMod, degrees, level);
}

bool CObjMan::EntiteFacingBox(int32_t id, int32_t box, float degrees, bool level) {
  CEntite* e = FindById(id);
  // Looked up only when the entity exists. The box carries its own module, which Facing compares
  // with the entity's.
  CGFrameNode* b = e ? FindLoadBox(box) : nullptr;
  if (!e || !b) return false;
  return Facing(*e, WorldPosition(b->GetFrame()), b->m_nMod, degrees, level);
}

bool CObjMan::EntiteSeesEntite(int32_t id, int32_t targetId, float range, int32_t degrees) {
  // A range of exactly 0 means no limit on distance, so the angle alone decides.
  if (range == 0.0f) return EntiteFacingEntite(id, targetId, float(degrees), true);
  float distance = 0.0f;
  // The limit is strict: at a distance of 10, a range of 10 fails. The facing test is the level
  // one, and both tests need the two entities in the same module. Walls between them are not
  // considered.
  return EntiteDistance(id, targetId, distance) && distance < range &&
         EntiteFacingEntite(id, targetId, float(degrees), true);
}

// --- Alter egos -------------------------------------------------------------------------------

bool CObjMan::SwapAlterEgo(int32_t id, bool relink) {
  // A character and its alter ego share one id and are told apart by their lists alone. All the
  // checks come before the first list is changed, so a refused swap leaves everything as it was.
  CEntite* ego = FindInList(LIST_ALTER_EGOS, id);
  if (!ego) {
    Trace(
        "** WARNING: \xE9"
        "chec CObjMan::SwapAlterEgo (%u) : alter ego inexistant...\n",
        unsigned(id));
    return false;
  }
  CEntite* e = FindById(id);
  if (!e) {
    Trace(
        "** WARNING: \xE9"
        "chec CObjMan::SwapAlterEgo (%u) : entit\xE9 inexistante...\n",
        unsigned(id));
    return false;
  }
  // Only characters have alter egos: an entity of another list keeps its place.
  if (!FindInList(LIST_CHARACTERS, id)) {
    Trace(
        "** WARNING: \xE9"
        "chec CObjMan::SwapAlterEgo (%u) : entit\xE9 '%s' pas un perso...\n",
        unsigned(id), Name(*e));
    return false;
  }
  // Read before the lists change, to know whether the character being replaced is the controlled
  // one.
  CNode* head = m_Lists[LIST_CHARACTERS].GetHead();
  TakeOut(LIST_ALTER_EGOS, ego);
  // The alter ego goes in while the character is still listed, because the character is the
  // insertion point. Swapping A for its alter ego X in the list A, B gives X, A, B and then X, B,
  // so control passes to X. For a character who is not the head no insertion point is given, and
  // control stays where it is.
  InsertBefore(LIST_CHARACTERS, ego, e == head ? e : nullptr);
  TakeOut(LIST_CHARACTERS, e);
  AddToList(LIST_ALTER_EGOS, e);
  // Without relink just the lists change: the alter ego keeps its own position, area, module and
  // queued events.
  if (relink) {
    ego->m_Events.DeleteAll();
    // The alter ego stands where the entity stands now.
    CQuaternion rotation;
    e->m_pReference->GetRotation(rotation, RootFrame);
    // The frame is put under RootFrame before it is placed, so it no longer depends on whatever it
    // hung from.
    ego->m_Frame.SetParent(RootFrame, false);
    ego->m_Frame.SetPosition(RootFrame, WorldPosition(e->m_pReference));
    ego->m_Frame.SetRotation(RootFrame, rotation);
    ego->PlaceAtSpawn();
    Trace("INFO: CEntite[%s]::Area(%d, %d)...\n", Name(*ego), e->m_nArea, e->m_nMod);
    // Position alone does not complete the move: area and module are stored apart from the frame,
    // and the distance and facing queries refuse entities whose modules differ.
    ego->m_nArea = e->m_nArea;
    ego->SetModule(e->m_nMod);
  }
  return true;
}
