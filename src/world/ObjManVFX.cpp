// Effects bound to entities: the object manager starts effect instances in boxes, on characters
// or free in the place, and lists the effects that behave as entities in list 6.
#include "common/Log.h"
#include "world/Entity.h"
#include "world/EntityDecor.h"
#include "world/ObjMan.h"

namespace {
const char* VfxBool(bool b) { return b ? "true" : "false"; }
constexpr int32_t kEffectEntity = 0x1000;
}  // namespace

bool CObjMan::LoadVFX(int32_t instance, int32_t box, int32_t area, bool flag) {
  Trace("INFO: CObjMan::LoadVFX(%d, %d, %d, %s)...\n", instance, box, area, VfxBool(flag));
  CGFrameNode* node = nullptr;
  if (box >= 0) {
    node = m_pDecor ? m_pDecor->GetPosBox(uint32_t(box), -1) : nullptr;
    if (!node) {
      Warning("FX #%u :\nboite de position #%u inexistante...", unsigned(instance), unsigned(box));
      return false;
    }
  }
  if (!m_pFXMan) return false;
  const bool result = m_pFXMan->LoadFX(instance, node, area, flag);
  CEntite* effect = nullptr;
  for (CEntite* e = GetFirstEntiteVFX(-1, true); e; e = GetNextEntiteVFX(-1, true))
    if (e->m_nId == instance) {
      effect = e;
      break;
    }
  if (!effect || !(effect->m_nObjType & kEffectEntity)) return result;
  if (FindById(instance)) {
    Warning("FX #%u :\n Id entit\xE9 existe d\xE9j\xE0 (utiliser un ID diff\xE9rent)...",
            unsigned(instance));
    return false;
  }
  AddToList(LIST_EFFECTS, effect);
  return result;
}

// Effects go on characters and doors only (list 0).
CEntite* CObjMan::VFXHost(int32_t instance, int32_t entity) {
  CEntite* e = FindInList(LIST_CHARACTERS, entity);
  if (!e)
    Warning(
        "FX #%u :\nentit\xE9 associ\xE9"
        "e #%u inexistante...",
        unsigned(instance), unsigned(entity));
  return e;
}

bool CObjMan::LoadVFX(int32_t instance, int32_t entity, const char* frame, bool flag) {
  Trace("INFO: CObjMan::LoadVFX(%d, %d, \"%s\", %s)...\n", instance, entity, frame ? frame : "",
        VfxBool(flag));
  CEntite* e = VFXHost(instance, entity);
  return e && m_pFXMan && m_pFXMan->LoadFX(instance, e, frame, true, flag);
}

bool CObjMan::LoadVFX(int32_t instance, int32_t entity, bool flag) {
  Trace("INFO: CObjMan::LoadVFX(%d, %d, %s)...\n", instance, entity, VfxBool(flag));
  CEntite* e = VFXHost(instance, entity);
  return e && m_pFXMan && m_pFXMan->LoadFX(instance, e, flag);
}

bool CObjMan::LoadVFX(int32_t instance) {
  Trace("INFO: CObjMan::LoadVFX(%d)...\n", instance);
  return m_pFXMan && m_pFXMan->LoadFX(instance, static_cast<CGFrameNode*>(nullptr), -1, true);
}

bool CObjMan::ReleaseVFX(int32_t instance) {
  Trace("INFO: CObjMan::ReleaseVFX(%d)...\n", instance);
  if (CEntite* e = FindInList(LIST_EFFECTS, instance)) {
    Forget(e);
    TakeOut(LIST_EFFECTS, e);
  }
  return m_pFXMan && m_pFXMan->ReleaseFX(instance);
}

bool CObjMan::StartVFX(int32_t instance) { return m_pFXMan && m_pFXMan->StartFX(instance); }
bool CObjMan::PauseVFX(int32_t instance) { return m_pFXMan && m_pFXMan->PauseFX(instance); }
bool CObjMan::ResumeVFX(int32_t instance) { return m_pFXMan && m_pFXMan->ResumeFX(instance); }
bool CObjMan::StopVFX(int32_t instance) { return m_pFXMan && m_pFXMan->StopFX(instance); }
// An instance that does not exist (never loaded, or released) has nothing left to do: a script
// waiting for it goes on. The effect manager answers false for an effect that is not loaded, so
// it is only asked about instances it holds.
bool CObjMan::VFXDone(int32_t instance) {
  return !m_pFXMan || !m_pFXMan->FXExists(instance) || m_pFXMan->IsFXDone(instance);
}
bool CObjMan::VFXExists(int32_t instance) { return m_pFXMan && m_pFXMan->FXExists(instance); }
bool CObjMan::VFXArea(int32_t instance, int32_t& area) {
  return m_pFXMan && m_pFXMan->GetFXArea(instance, area);
}
bool CObjMan::RegisterVFXCallback(CCallbackNode* node) {
  VX_ASSERT(m_pFXMan);
  return m_pFXMan && m_pFXMan->RegisterFXCallback(node);
}
bool CObjMan::UnregisterVFXCallback(int32_t instance, int32_t id) {
  VX_ASSERT(m_pFXMan);
  return m_pFXMan && m_pFXMan->UnregisterFXCallback(id, instance);
}
bool CObjMan::UnlinkVFX(int32_t instance) { return m_pFXMan && m_pFXMan->UnlinkFX(instance); }

bool CObjMan::MoveVFXToEntite(int32_t instance, int32_t entity, const char* frame, bool flag) {
  CEntite* e = FindEntite(entity);
  if (!e) {
    Trace(
        "** WARNING: \xE9"
        "chec CObjMan::MoveVFXToEntite (%u, %d, '%s', %s) : entit\xE9 inexistante...\n",
        unsigned(instance), entity, frame ? frame : "", VfxBool(flag));
    return false;
  }
  return m_pFXMan && m_pFXMan->MoveFXToEntite(instance, e, frame, flag);
}
