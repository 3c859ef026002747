/*
 * Routes effect requests by instance id: the id finds a definition, its name finds the loaded
 * effect, and that effect acts on the instance. LoadFX creates a missing effect and ReleaseFX
 * deletes one whose instance count is zero. While Run steps the effects such a deletion is only
 * noted, then done in a sweep after the walk. The entity walk keeps its place in m_pWalkEffect, so
 * GetFirstEntiteFX comes before GetNextEntiteFX and a second walk replaces the first. Restore
 * fills only effects that are already loaded.
 */
#include "fx/FXMan.h"

#include "common/Log.h"
#include "common/Restore.h"
#include "common/Saver.h"
#include "fx/FXEffet.h"
#include "world/Entity.h"

// m_SoundFolder is built from m_Folder, so m_Folder must stay declared before it in the class:
// members are initialised in declaration order.
CFXMan::CFXMan(CObjMan* owner, const char* folder)
    : m_pOwner(owner), m_Folder(folder ? folder : ""), m_SoundFolder(m_Folder + "Sound\\") {
  TheFXMan = this;
  if (CSoundMan::IsOpen()) m_pSession = new CSoundMan::CSndSession(m_SoundFolder);
}

CFXMan::~CFXMan() {
  // Another manager may have been created since and taken the global; only its current holder
  // clears it.
  if (TheFXMan == this) TheFXMan = nullptr;
  // The effects' instances still hold sounds of the session.
  m_Effects.DeleteAll();
  delete m_pSession;
  m_pSession = nullptr;
  m_Definitions.DeleteAll();
}

void CFXMan::DefineInstance(int32_t id, const char* effect, int32_t flags, int32_t size,
                            int32_t radius) {
  m_Definitions.Insert(new CFXInstanceDef(effect ? effect : "", id, flags, size, radius));
}

CFXInstanceDef* CFXMan::FindDefinition(int32_t id) const {
  return static_cast<CFXInstanceDef*>(m_Definitions.FindById(id));
}

CFXEffet* CFXMan::FindEffet(const char* name) const {
  return static_cast<CFXEffet*>(m_Effects.FindByName(name ? name : "", nullptr, true, true));
}

CFXEffet* CFXMan::GetFX(int32_t id, bool warn) {
  const CFXInstanceDef* def = FindDefinition(id);
  if (!def) {
    if (warn) Trace("** WARNING: CFXMan::GetFX - Attention : instance %d inexistante !\n", id);
    return nullptr;
  }
  CFXEffet* effect = FindEffet(def->GetName());
  if (!effect && warn)
    Trace("** WARNING: CFXMan::GetFX - Attention : type d'effet de l'instance %d inexistant !\n",
          id);
  return effect;
}

// A new effect enters the list only after Create succeeds, so a failed one is deleted here and a
// later load tries again. An instance already held gives null, which makes LoadFX return false
// without adding a second one.
CFXEffet* CFXMan::EffectFor(const CFXInstanceDef& def) {
  CFXEffet* effect = FindEffet(def.GetName());
  if (!effect) {
    effect = new CFXEffet(m_pOwner, m_pSession, m_Folder, def.GetName());
    if (!effect->Create()) {
      delete effect;
      return nullptr;
    }
    m_Effects.Insert(effect);
  } else if (effect->HasInstance(def.m_nId)) {
    Trace("** WARNING: CFXMan::LoadFX l'instance %d de l'effet %s existe d\xE9j\xE0 !\n", def.m_nId,
          def.GetName());
    return nullptr;
  }
  return effect;
}

// Only this form passes the definition's radius on; the two entity forms below pass size and flags
// alone.
bool CFXMan::LoadFX(int32_t id, CGFrameNode* box, int32_t area, bool) {
  const CFXInstanceDef* def = FindDefinition(id);
  CFXEffet* effect = def ? EffectFor(*def) : nullptr;
  if (!effect) return false;
  effect->AddInstance(id, box, area, def->m_nSize, def->m_nPriority, def->m_nRadius);
  return true;
}

bool CFXMan::LoadFX(int32_t id, CEntite* target, const char* frame, bool link, bool) {
  const CFXInstanceDef* def = FindDefinition(id);
  CFXEffet* effect = def ? EffectFor(*def) : nullptr;
  if (!effect) return false;
  effect->AddInstance(id, target, frame, link, def->m_nSize, def->m_nPriority);
  return true;
}

bool CFXMan::LoadFX(int32_t id, CEntite* target, bool) {
  const CFXInstanceDef* def = FindDefinition(id);
  CFXEffet* effect = def ? EffectFor(*def) : nullptr;
  if (!effect) return false;
  effect->AddInstance(id, target, nullptr, true, def->m_nSize, def->m_nPriority);
  return true;
}

// The effect must leave the cursor and the list before it is freed, or a later walk would follow a
// dead pointer. An entity walk standing on it cannot be continued.
void CFXMan::DeleteEffect(CFXEffet* effect) {
  effect->ReleaseSoundGroup();
  if (m_pWalkEffect == effect) m_pWalkEffect = nullptr;
  m_Effects.Remove(effect);
  delete effect;
}

bool CFXMan::ReleaseFX(int32_t id) {
  CFXEffet* effect = GetFX(id, true);
  if (!effect) return false;
  const bool result = effect->DelInstance(id);
  if (effect->GetInstanceCount() == 0) {
    // An effect may be released by a callback it is firing: it goes once the frame's run ends.
    if (m_bRunning)
      m_bSweep = true;
    else
      DeleteEffect(effect);
  }
  return result;
}

bool CFXMan::StartFX(int32_t id) {
  CFXEffet* effect = GetFX(id, true);
  return effect && effect->Start(id);
}

bool CFXMan::StopFX(int32_t id) {
  CFXEffet* effect = GetFX(id, true);
  return effect && effect->Stop(id);
}

bool CFXMan::PauseFX(int32_t id) {
  CFXEffet* effect = GetFX(id, true);
  return effect && effect->Pause(id);
}

bool CFXMan::ResumeFX(int32_t id) {
  CFXEffet* effect = GetFX(id, true);
  return effect && effect->Resume(id);
}

// False also covers an effect that is not loaded, so it does not prove the instance is still
// playing.
bool CFXMan::IsFXDone(int32_t id) {
  CFXEffet* effect = GetFX(id, true);
  return effect && effect->IsDone(id);
}

bool CFXMan::IsFXStopped(int32_t id) {
  CFXEffet* effect = GetFX(id, true);
  return effect && effect->IsStopped(id);
}

// A miss is an ordinary answer here, so GetFX is asked not to warn.
bool CFXMan::FXExists(int32_t id) {
  CFXEffet* effect = GetFX(id, false);
  return effect && effect->HasInstance(id);
}

bool CFXMan::GetFXArea(int32_t id, int32_t& area) {
  CFXEffet* effect = GetFX(id, true);
  return effect && effect->GetArea(id, area);
}

bool CFXMan::UnlinkFX(int32_t id) {
  CFXEffet* effect = GetFX(id, true);
  return effect && effect->UnLink(id);
}

void CFXMan::ForgetEntity(CEntite* entity) {
  // Ids are gathered first because ReleaseFX can delete an effect and unlink its node, which would
  // break the walk over m_Effects.
  std::vector<int32_t> ids;
  for (CNode* n = m_Effects.GetHead(); n; n = n->GetNext()) {
    const std::vector<int32_t> worn = static_cast<CFXEffet*>(n)->InstancesOn(entity);
    ids.insert(ids.end(), worn.begin(), worn.end());
  }
  for (int32_t id : ids) ReleaseFX(id);
}

bool CFXMan::RegisterFXCallback(CCallbackNode* node) {
  auto* callback = dynamic_cast<CFXCallback*>(node);
  if (!callback) {
    // Another kind of callback has no trigger time to fire at: it stays with the caller.
    AssertFailed(__FILE__, __LINE__, "CFXMan::RegisterFXCallback : callback d'effet attendu");
    return false;
  }
  CFXEffet* effect = GetFX(callback->m_nInstance, true);
  return effect && effect->RegisterCallback(callback);
}

bool CFXMan::UnregisterFXCallback(int32_t callbackId, int32_t id) {
  CFXEffet* effect = GetFX(id, true);
  return effect && effect->UnregisterCallback(callbackId);
}

bool CFXMan::MoveFXToEntite(int32_t id, CEntite* entity, const char* frame, bool link) {
  CFXEffet* effect = GetFX(id, true);
  if (!effect) return false;
  // Nothing from MoveToFrame is passed on: true means only that the effect is loaded.
  effect->MoveToFrame(id, entity, frame, link);
  return true;
}

// The cursor stays on the effect that gave the entity, where GetNextEntiteFX picks up. When no
// effect has one, the cursor ends null.
CEntite* CFXMan::GetFirstEntiteFX(int32_t module, int32_t showAll) {
  for (m_pWalkEffect = static_cast<CFXEffet*>(m_Effects.GetHead()); m_pWalkEffect;
       m_pWalkEffect = static_cast<CFXEffet*>(m_pWalkEffect->GetNext()))
    if (CEntite* entity = m_pWalkEffect->GetFirstEntite(module, showAll != 0)) return entity;
  return nullptr;
}

CEntite* CFXMan::GetNextEntiteFX(int32_t module, int32_t showAll) {
  if (!m_pWalkEffect) {
    AssertFailed(__FILE__, __LINE__, "CFXMan::GetNextEntiteFX : parcours non commenc\xE9");
    return nullptr;
  }
  if (CEntite* entity = m_pWalkEffect->GetNextEntite(module, showAll != 0)) return entity;
  // The current effect is used up, so each following one starts with GetFirstEntite. At the end of
  // the list the cursor is null, and one more call would hit the assertion above.
  while ((m_pWalkEffect = static_cast<CFXEffet*>(m_pWalkEffect->GetNext())))
    if (CEntite* entity = m_pWalkEffect->GetFirstEntite(module, showAll != 0)) return entity;
  return nullptr;
}

void CFXMan::Run(double dt) {
  m_bRunning = true;
  // GetNext is read after the effect has run, so no effect may be freed inside this loop;
  // m_bRunning makes ReleaseFX wait.
  for (CNode* n = m_Effects.GetHead(); n; n = n->GetNext())
    static_cast<CFXEffet*>(n)->RunInstances(dt);
  m_bRunning = false;
  if (!m_bSweep) return;
  m_bSweep = false;
  for (CNode* n = m_Effects.GetHead(); n;) {
    auto* effect = static_cast<CFXEffet*>(n);
    // The next node is taken first because DeleteEffect frees this one. The count is tested again
    // since an emptied effect may have gained a new instance before the run ended.
    n = n->GetNext();
    if (effect->GetInstanceCount() == 0) DeleteEffect(effect);
  }
}

bool CFXMan::Save() {
  bool ok = CSaver::BeginBlock();
  ok &= CSaver::WriteString("Class      ", "CFXMan");
  for (CNode* n = m_Effects.GetHead(); n; n = n->GetNext())
    if (!static_cast<CFXEffet*>(n)->Save()) return false;
  ok &= CSaver::EndBlock();
  return ok;
}

bool CFXMan::Restore() {
  Trace("INFO: CFXMan::Restore ()...\n");
  CStrn cls;
  uint32_t id = 0;
  // Blocks are known by their place, not their class.
  CRestore::PushPosition();
  // This read only looks ahead: the position is put back so that the read after the test enters
  // the same block. A missing block is not a failure.
  const bool present = CRestore::NextObject(false, cls, id);
  CRestore::PopPosition();
  if (!present) {
    Trace("** WARNING: CFXMan::Restore() : pas de bloc 'CFXMan'...\n");
    return true;
  }
  CRestore::NextObject(false, cls, id);
  // The reader's end of a block is read with the last NextObject: the manager's block is then
  // behind the reader.
  while (CRestore::NextObject(false, cls, id)) {
    ParseValue name[1] = {};
    int32_t count = 0;
    if (!CRestore::ReadKey("Name", "s", name, count) || count < 1 || !name[0].s) {
      CRestore::FreeValues(name, "s");
      Trace(
          "** WARNING: CFXMan::Restore() : \xE9"
          "chec restauration cl\xE9 'Name'...\n");
      CRestore::SkipBlock();
      continue;
    }
    CFXEffet* effect = FindEffet(name[0].s);
    if (!effect) Trace("** WARNING: CFXMan::Restore() : type d'effet %s inconnu...\n", name[0].s);
    CRestore::FreeValues(name, "s");
    if (effect) {
      // However much of its block the effect reads, the position goes back afterwards, so
      // SkipBlock starts from a known place.
      CRestore::PushPosition();
      effect->Restore();
      CRestore::PopPosition();
    }
    CRestore::SkipBlock();
  }
  return true;
}

IFXMan* CreateFXMan(CObjMan* owner, const char* folder) { return new CFXMan(owner, folder); }
