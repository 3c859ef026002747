// The object manager's clock, its frame step with the exits and doors, and its walks. The stop
// before a locked door is ObjManDoorStop.cpp.
#include "common/EntityCallback.h"
#include "common/Log.h"
#include "framework/Clock.h"
#include "world/Door.h"
#include "world/Entity.h"
#include "world/EntityDecor.h"
#include "world/ObjDef.h"
#include "world/ObjMan.h"

// Advances the world by one frame and lets callers walk through its entities. Run takes the
// elapsed time from StepTime, steps the projectiles, then the entities, and last the effects; an
// entity that may use exits is handed to CrossExit after its step. A closed door is opened in two
// stages: CrossExit pauses the character and registers a callback, and Callback opens the door
// when the pause ends. GetFirstEntite and GetNextEntite share one walk position kept in the
// manager, so only one such walk can be under way at a time.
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

}  // namespace

// Freezes nest, and only the first one puts time aside. With the last step at 10.0, a freeze at
// 10.3 and the matching release at 15.0, a step at 15.1 gets 0.1 + 0.3 = 0.4.
void CObjMan::FreezeTime() {
  if (m_nFreezes++ > 0) return;
  // Added to what an earlier pause left unspent, so that two pauses within one frame lose none.
  m_dPendingTime += Vexagen::GetTime() - m_dLastStep;
  m_bFrozen = true;
}

void CObjMan::UnFreezeTime() {
  VX_ASSERT(m_nFreezes > 0);
  if (m_nFreezes <= 0 || --m_nFreezes > 0) return;
  // The clock restarts from now, so the time spent frozen is never counted.
  m_dLastStep = Vexagen::GetTime();
  m_bFrozen = false;
}

void CObjMan::ResetTime() {
  m_dPendingTime = 0.0;
  m_dLastStep = Vexagen::GetTime();
}

// The first step while frozen hands out the time put aside, and the following ones get 0 until the
// release.
double CObjMan::StepTime() {
  const double now = Vexagen::GetTime();
  const double dt = m_bFrozen ? m_dPendingTime : now - m_dLastStep + m_dPendingTime;
  m_dPendingTime = 0.0;
  m_dLastStep = now;
  return dt;
}

// Returns 2 when the tracked entity has gone through an exit in this frame, otherwise 0.
int32_t CObjMan::Run(CEntite* tracked) {
  const double dt = StepTime();
  int32_t module = -1;
  const bool hasModule = m_pDecor && m_pDecor->CurrentModule(module);
  if (m_pDecor) m_pDecor->PurgeCollisionsLists();

  CNodeList& projectiles = m_Lists[LIST_PROJECTILES];
  for (CNode* n = projectiles.GetHead(); n;) {
    // Read before the step, since the projectile may be deleted below.
    CNode* next = n->GetNext();
    if (static_cast<world::IProjectile*>(n)->Run(dt) == -1) {
      projectiles.Remove(n);
      delete n;
    }
    n = next;
  }

  int32_t result = 0;
  // The walk supplies only the starting entity. After that the loop follows the links of its list,
  // so the walk's tests are not applied to the later ones.
  for (CNode* n = GetFirstEntite(-1, false, false, false); n; n = NextInRun(n)) {
    auto& entity = *static_cast<CEntite*>(n);
    m_pRunEntity = &entity;
    m_pRunNext = nullptr;
    m_bRunEntityGone = false;
    // An entity with the same id as a projectile in flight gets no step, collision or exit test
    // here.
    if (projectiles.FindById(entity.m_nId)) continue;
    if (entity.m_bHighlightOn && &entity != m_pCursorEntite) entity.UnhighlightStep();
    // Where the figure of a character that may use exits stood before its step (see CrossExit).
    CVector from;
    if (entity.m_bHero) from = FigureOf(entity);
    // Characters are stepped whatever module they are in, other entities only in the current
    // module.
    if (IsCharacter(entity) || (hasModule && entity.m_nMod == module)) {
      const bool ran = entity.Run(dt);
      if (m_bRunEntityGone) continue;  // released by one of its callbacks
      if (!ran) {
        // A false result ends the frame at once: the remaining entities and the effects are not
        // run.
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
  // Cleared so that a removal outside the loop is not taken for that of the running entity.
  m_pRunEntity = nullptr;

  if (m_pFXMan) m_pFXMan->RunEffects(dt);
  return result;
}

CNode* CObjMan::NextInRun(CNode* node) const {
  // If the entity has gone, its node may already be deleted and must not be read; TakeOut saved
  // the successor beforehand.
  return m_bRunEntityGone ? m_pRunNext : node->GetNext();
}

// Runs after the entity's own step. It returns early while the entity is off any exit, held by a
// locked door or waiting for a closed one; otherwise it moves the entity to the destination box.
void CObjMan::CrossExit(CEntite& entity, CEntite* tracked, int32_t module,
                        const CVector& figureFrom, int32_t& result) {
  HeldAtDoor* held = m_Held.empty() ? nullptr : FindHeld(entity.m_nId);
  // The hold's walk is over as soon as the entity stands still, and off the exit the hold is then
  // dropped below.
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
      // There is a single slot for the door being opened, so a second closed door has to wait
      // until Callback empties it.
      if (m_pOpeningDoor || door->m_nStatus != CDoor::kIdle) {
        entity.SendEvent(1);  // waits for the door being opened
        return;
      }
      // If the pause is refused nothing has been recorded, and the attempt is repeated in a later
      // frame if the entity is still on the exit.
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
  // With keepPosition only the module changes; otherwise the entity takes the position and
  // rotation of the destination box.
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
  // Only the tracked entity takes the decor's current module along. Others change module without
  // touching it. Its old walk target is dropped as well.
  if (&entity == tracked) {
    m_pDecor->SetCurrentModule(box->m_nMod);
    m_pDecor->MarkExitCrossed(exit.id);
    entity.m_Target = CVector();
    entity.m_bLastReached = true;
    result = 2;
  }
}

bool CObjMan::Callback() {
  if (!m_pOpeningDoor) {
    Trace("** WARNING: CObjMan::Callback () : pas de porte en cours d'ouverture...\n");
    return true;
  }
  CDoor* door = m_pOpeningDoor;
  // The slot is emptied before the door opens, so another door can be asked for from then on.
  m_pOpeningDoor = nullptr;
  door->Open(false);
  return true;
}

// Module -1 accepts every module; any other accepts its own entities and those of linked modules.
// The decor is used unchecked, so the caller must have tested it, as GetNextEntite does.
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
  // Passing -1 keeps the module set just above, even when that is itself -1.
  return GetNextEntite(-1, visibleOnly, skipFixedDecor, includeInactive);
}

// A module of 0 or more replaces the walk's module from here on, and -1 keeps it. The filters are
// not remembered and must be given again at each call.
CEntite* CObjMan::GetNextEntite(int32_t module, bool visibleOnly, bool skipFixedDecor,
                                bool includeInactive) {
  if (module >= 0) m_nWalkModule = module;
  int32_t place = -1;
  // Without a place nothing can match.
  if (!m_pDecor || !m_pDecor->CurrentArea(place)) return nullptr;
  // The position is cleared with each change of list, so the next one starts at its head. Once
  // past the last list, further calls give null until GetFirstEntite starts again.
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
  // -1 stands for the first character in the list, or null if there is none.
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

// The number leads to a decor object, and that object's name to the entity loaded for it. The call
// text is used only in the warnings.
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

// False can also mean that the object or its entity was not found.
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
    // A loaded entity's own name is preferred to the definition's. The name is already written if
    // the type is then missing and the call returns false.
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

// Restarts the shared walk, so a walk already under way loses its place.
CEntite* CObjMan::FirstEntity() { return GetFirstEntite(-1, false, false, false); }
