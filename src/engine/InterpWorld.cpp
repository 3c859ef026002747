/*
 * Carries script operations to the world engine, or to the object and decor managers reached
 * through it. On the way, unsigned script ids become signed world numbers and flag words become
 * booleans. A few entity actions look the entity up here and call it directly, while the others
 * pass the id on. Callbacks are first wrapped by FileEntityWait or FileEffectWait, then registered
 * with the object manager. No state is kept here besides the engine reference, and the engine must
 * already have its managers when an operation needs them.
 */
#include "engine/InterpWorld.h"

#include "common/EntityCallback.h"
#include "decor/DecMan.h"
#include "engine/GEngine.h"
#include "engine/WaitCallbacks.h"
#include "world/Entity.h"
#include "world/ObjMan.h"

namespace {

// The scripts' ids are words; the world's numbers are signed.
int32_t Id(uint32_t id) { return int32_t(id); }

// The first entity with exactly this id in lists 0 to 6; null when none.
CEntite* Listed(CObjMan& objMan, uint32_t id) {
  // Lists are searched in rising order, so an id present in two of them gives the entity of the
  // lower list. LIST_ALTER_EGOS itself is not searched.
  for (int32_t list = 0; list < LIST_ALTER_EGOS; ++list)
    if (CEntite* e = objMan.FindInList(list, Id(id))) return e;
  return nullptr;
}

}  // namespace

void CInterpWorld::ShowCursor(bool show) { m_Engine.ShowCursor(show); }
void CInterpWorld::MouseActivate(bool active) { m_Engine.MouseActivate(active); }

// The third word is a flag: 0 gives false and any other value, such as 2, gives true.
void CInterpWorld::GoZI(uint32_t a, uint32_t b, uint32_t c) {
  m_Engine.ObjMan()->GoZI(Id(a), Id(b), c != 0);
}
bool CInterpWorld::IsGoZIPending() { return m_Engine.ObjMan()->m_bGoZIPending; }

// An id that is in none of the searched lists is ignored without a trace; the next two operations
// behave the same way.
void CInterpWorld::RangeArc(uint32_t entity) {
  if (CEntite* e = Listed(*m_Engine.ObjMan(), entity)) e->RangeArc();
}
void CInterpWorld::PrendArc(uint32_t entity, bool flag) {
  if (CEntite* e = Listed(*m_Engine.ObjMan(), entity)) e->PrendArc(flag);
}
void CInterpWorld::ForcePause(uint32_t entity, int32_t state, bool flag) {
  if (CEntite* e = Listed(*m_Engine.ObjMan(), entity)) e->ForcePause(state, flag);
}
// From here on the id goes to the object manager, which does its own lookup, so Listed and its
// choice of lists play no part.
void CInterpWorld::SetEntiteObjType(uint32_t entity, uint32_t type) {
  m_Engine.ObjMan()->SetEntiteObjType(Id(entity), Id(type));
}
void CInterpWorld::SetEntiteState(uint32_t entity, const char* state) {
  m_Engine.ObjMan()->SetEntiteState(Id(entity), state);
}
bool CInterpWorld::AccessMain(uint32_t character, uint32_t slot) {
  return m_Engine.ObjMan()->AccessMain(Id(character), Id(slot));
}
bool CInterpWorld::AccessLinked(uint32_t object) {
  return m_Engine.ObjMan()->AccessLinked(Id(object));
}
void CInterpWorld::AttachMain(uint32_t character, uint32_t object, uint32_t slot) {
  m_Engine.ObjMan()->AttachMain(Id(character), Id(object), Id(slot));
}
void CInterpWorld::DetachMain(uint32_t character, uint32_t slot) {
  m_Engine.ObjMan()->DetachMain(Id(character), Id(slot));
}
void CInterpWorld::BeginOrientationEntiteVersEntite(uint32_t entity, uint32_t target) {
  m_Engine.ObjMan()->BeginOrientationEntiteVersEntite(Id(entity), Id(target));
}
void CInterpWorld::BeginOrientationEntiteVersBox(uint32_t entity, uint32_t box) {
  m_Engine.ObjMan()->BeginOrientationEntiteVersBox(Id(entity), Id(box));
}
// The distance stays an unsigned word, unlike the ids; the last word is read as a flag. The two
// variants below follow the same pattern.
void CInterpWorld::EntiteGoBox(uint32_t entity, uint32_t box, uint32_t distance, uint32_t flag) {
  m_Engine.ObjMan()->EntiteGoBox(Id(entity), Id(box), distance, flag != 0);
}
void CInterpWorld::EntiteGoIBox(uint32_t entity, uint32_t box, uint32_t distance, uint32_t flag) {
  m_Engine.ObjMan()->EntiteGoIBox(Id(entity), Id(box), distance, flag != 0);
}
void CInterpWorld::EntiteGoEntite(uint32_t entity, uint32_t target, uint32_t distance,
                                  uint32_t flag) {
  m_Engine.ObjMan()->EntiteGoEntite(Id(entity), Id(target), distance, flag != 0);
}

// True means the wrapper now owns the callback; on false it still belongs to the caller. The
// lambda may capture by reference because it runs inside FileEntityWait, before this method
// returns.
bool CInterpWorld::EntiteCallback(CWaitCallback* callback, uint32_t entity) {
  return FileEntityWait(callback, [&](CEntityCallbackNode* node) {
    return m_Engine.ObjMan()->EntiteCallback(node, Id(entity));
  });
}
// No effect number is passed here: the wrapper takes it from the callback's own m_nInstance.
bool CInterpWorld::RegisterVFXCallback(CWaitCallback* callback) {
  return FileEffectWait(
      callback, [&](CCallbackNode* node) { return m_Engine.ObjMan()->RegisterVFXCallback(node); });
}
// Wrapped exactly as in EntiteCallback; only the registration called differs, so it must be undone
// with UnregisterEntiteSyncCallback.
bool CInterpWorld::EntiteSyncCallback(CWaitCallback* callback, uint32_t entity) {
  return FileEntityWait(callback, [&](CEntityCallbackNode* node) {
    return m_Engine.ObjMan()->EntiteSyncCallback(node, Id(entity));
  });
}
bool CInterpWorld::EntiteGotoCallback(CWaitCallback* callback, uint32_t entity) {
  return FileEntityWait(callback, [&](CEntityCallbackNode* node) {
    return m_Engine.ObjMan()->EntiteGotoCallback(node, Id(entity));
  });
}
// The first id is the callback's own, already signed, and goes through unchanged; only the
// entity's is converted.
bool CInterpWorld::UnregisterEntiteCallback(int32_t id, uint32_t entity) {
  return m_Engine.ObjMan()->UnregisterEntiteCallback(id, Id(entity));
}
// The object manager takes the instance first and the callback id second here, the reverse of the
// entity versions. Both are int32_t, so the compiler would not notice a swap.
bool CInterpWorld::UnregisterVFXCallback(int32_t id, uint32_t instance) {
  return m_Engine.ObjMan()->UnregisterVFXCallback(Id(instance), id);
}
bool CInterpWorld::UnregisterEntiteSyncCallback(int32_t id, uint32_t entity) {
  return m_Engine.ObjMan()->UnregisterEntiteSyncCallback(id, Id(entity));
}
bool CInterpWorld::UnregisterEntiteGotoCallback(int32_t id, uint32_t entity) {
  return m_Engine.ObjMan()->UnregisterEntiteGotoCallback(id, Id(entity));
}

bool CInterpWorld::CameraLocked() { return m_Engine.CameraLocked(); }
bool CInterpWorld::CameraFixed() { return m_Engine.CameraFixed(); }
bool CInterpWorld::CameraActive(uint32_t camera) { return m_Engine.CameraActive(Id(camera)); }
bool CInterpWorld::CameraTriggerActive(uint32_t trigger) {
  return m_Engine.CameraTriggerActive(Id(trigger));
}
bool CInterpWorld::LockCamera() { return m_Engine.LockCamera(); }
bool CInterpWorld::UnlockCamera() { return m_Engine.UnlockCamera(); }
bool CInterpWorld::FixCamera() { return m_Engine.FixCamera(); }
bool CInterpWorld::UnfixCamera() { return m_Engine.UnfixCamera(); }
bool CInterpWorld::ForceCamera(uint32_t camera, int32_t module, bool retarget) {
  return m_Engine.ForceCamera(Id(camera), module, retarget);
}
// The engine wants the module before the camera for enabling and disabling, while ForceCamera and
// the trigger operations take the module after the id.
bool CInterpWorld::EnableCamera(uint32_t camera, int32_t module) {
  return m_Engine.EnableCamera(module, Id(camera));
}
bool CInterpWorld::DisableCamera(uint32_t camera, int32_t module) {
  return m_Engine.DisableCamera(module, Id(camera));
}
bool CInterpWorld::EnableCameraTrigger(uint32_t trigger, int32_t module) {
  return m_Engine.EnableCameraTrigger(Id(trigger), module);
}
bool CInterpWorld::DisableCameraTrigger(uint32_t trigger, int32_t module) {
  return m_Engine.DisableCameraTrigger(Id(trigger), module);
}
bool CInterpWorld::RetargetCamera(bool flag) { return m_Engine.RetargetCamera(flag); }

bool CInterpWorld::CurrentArea(uint32_t& area) {
  int32_t place = -1;
  // The place is read into a local first, so the caller's area is written only on success and
  // keeps its old value on false.
  if (!m_Engine.DecMan()->CurrentArea(place)) return false;
  area = uint32_t(place);
  return true;
}
// The game's places are all interest zones.
int32_t CInterpWorld::GetAreaType() { return 2; }
void CInterpWorld::SetAreaParent(uint32_t area) { m_Engine.DecMan()->m_nParent = Id(area); }
bool CInterpWorld::ResetExitToMod(uint32_t exit) {
  return m_Engine.DecMan()->ResetExitToMod(Id(exit));
}
// The module arrives as a word here and needs the conversion too, unlike the camera operations,
// which receive it signed.
void CInterpWorld::EnableColliObjet(uint32_t object, uint32_t module) {
  m_Engine.EnableColliObjet(Id(object), Id(module));
}
void CInterpWorld::DisableColliObjet(uint32_t object, uint32_t module) {
  m_Engine.DisableColliObjet(Id(object), Id(module));
}

// The engine's result is dropped in these four: creating a number twice keeps the first timer, and
// the script sees no difference.
void CInterpWorld::CreateTimer(uint32_t timer) { m_Engine.CreateTimer(timer); }
void CInterpWorld::ReleaseTimer(uint32_t timer) { m_Engine.ReleaseTimer(timer); }
void CInterpWorld::StartTimer(uint32_t timer) { m_Engine.StartTimer(timer); }
void CInterpWorld::StopTimer(uint32_t timer) { m_Engine.StopTimer(timer); }
// The scripts' pauses are never the system's.
void CInterpWorld::PauseTimer(uint32_t timer, uint32_t) { m_Engine.PauseTimer(timer, false); }
// Passes the same false as PauseTimer, so a script's pause and its resume name the same kind of
// pause.
void CInterpWorld::ResumeTimer(uint32_t timer, uint32_t) { m_Engine.ResumeTimer(timer, false); }
// The signed value keeps its bits: -1 would reach the script as 4294967295. A timer that does not
// exist gives 0.
uint32_t CInterpWorld::TimerValue(uint32_t timer) { return uint32_t(m_Engine.TimerValue(timer)); }
bool CInterpWorld::TimerRunning(uint32_t timer) { return m_Engine.TimerRunning(timer); }
bool CInterpWorld::TimerPaused(uint32_t timer) { return m_Engine.TimerPaused(timer); }
