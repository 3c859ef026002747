/*
 * Keeps what the adventure has switched on, loaded or locked, and passes it on to the world, sound
 * and effect services. Most of it is held as linkers in families, one list per kind, each with a
 * node per area whose tree holds that area's linkers. A request is recorded in its linker first
 * and, for placed effects and sounds, reaches the world at once just when the area is the current
 * one. Scope 0 lasts as long as the engine, 1 as long as a quest and 2 as long as a chapter;
 * closing a scope drops its linkers, then its sound session.
 */
#include "adventure/AEngine.h"

#include "adventure/DialScript.h"
#include "common/Catalog.h"
#include "common/Log.h"
#include "interp/Engines.h"

// Points at the engine constructed last. The destructor clears it only if it still points at the
// engine being destroyed.
CAEngine* TheAEngine = nullptr;

CAEngine::CAEngine(const char* dialogueDir, const char* catalogDir, const char* voicesDir,
                   const char* soundsDir, bool subTitles, int32_t voicesLevel,
                   const CAdvServices& services)
    : m_DialogueDir(dialogueDir),
      m_CatalogDir(catalogDir),
      m_VoicesDir(voicesDir),
      m_SoundsDir(soundsDir),
      m_pWorld(services.world),
      m_pSound(services.sound),
      m_pEffects(services.effects),
      m_Services(services),
      m_SrvEvt(*services.world, *services.sound, m_Queue),
      m_nQuest(interp::kUndefined),
      m_nChapter(interp::kUndefined),
      m_nArea(interp::kUndefined),
      m_nSubTitle(interp::kUndefined),
      m_nPendingEntry(interp::kUndefined),
      m_nPartner(interp::kUndefined),
      m_bSubTitles(subTitles),
      m_nVoicesLevel(voicesLevel) {
  TheAEngine = this;
  // The event server is given the member's address, not its present value.
  m_SrvEvt.SetRunningLine(&m_nSubTitle);
  Restamp();
  // Only the engine-long session is opened here. Without an open sound device it stays null.
  OpenScopeSession(0);
}

CAEngine::~CAEngine() {
  // First, so that nothing called from here reaches the engine through the global pointer.
  if (TheAEngine == this) TheAEngine = nullptr;
  UpdateDialogue(true);
  ReleaseMusic();
  CloseChapter();
  CloseQuest();
  // CloseQuestLinkers and CloseChapterLinkers deal with scopes 1 and 2. What belongs to scope 0
  // has no such call and is released by hand from here on.
  ReleaseAccessories(0);
  ReleaseFloatFX(0);
  // Linkers first: effects release their instances and sounds leave their sessions.
  for (CNodeList* family : {&m_PersoLinkers, &m_FXLinkers, &m_DoorLinkers, &m_ExitLinkers,
                            &m_DecSndLinkers, &m_ObjDecLinkers, &m_Sound3DLinkers})
    family->DeleteAll();
  DeleteSounds2D(0);
  // Sounds hold a plain pointer to their session, so it may go only after the 3D linkers and the
  // 2D list are deleted.
  m_pSessions[0].reset();
  m_pCatalog.reset();
  m_pDialScript.reset();
  m_Queue.DeleteAll();
  m_QuestStart.DeleteAll();
  m_QuestEnd.DeleteAll();
  for (CNodeList* notices : {&m_AddedItems, &m_RemovedItems, &m_ItemChecks, &m_GeneralNotices,
                             &m_BaseDocNotices, &m_BaseJeuNotices})
    notices->DeleteAll();
}

// Each inventory number is stored twice, here and in the event server, and the two copies must
// stay equal.
bool CAEngine::Init(int32_t objectInventory, int32_t topicInventory, int32_t thirdInventory) {
  m_nInvObject = m_SrvEvt.m_nInvObject = objectInventory;
  m_nInvTopic = m_SrvEvt.m_nInvTopic = topicInventory;
  m_nInvThird = m_SrvEvt.m_nInvThird = thirdInventory;
  return true;
}

int32_t CAEngine::GetPlayerID() { return m_pWorld->PlayerID(); }

// Returns 0 when the world has no current area, so a caller cannot tell that from an area numbered
// 0. AreaIsCurrent keeps the two apart: without a current area it is false even for area 0.
uint32_t CAEngine::CurrentArea() {
  uint32_t area = 0;
  return m_pWorld->CurrentArea(area) ? area : 0;
}

bool CAEngine::AreaIsCurrent(uint32_t area) {
  uint32_t current = 0;
  return m_pWorld->CurrentArea(current) && current == area;
}

// Guards the arrays indexed by scope. Functions that index without calling it, such as
// ReleaseFloatFX and CloseScope, rely on their caller for a valid scope.
bool CAEngine::CheckScope(int32_t scope, const char* operation) {
  if (scope >= 0 && scope < kScopes) return true;
  // The literals are split after \xE9 because a hex escape takes every hex digit that follows:
  // joined to "chec", it would swallow the c.
  Trace(
      "** WARNING: \xE9"
      "chec CAEngine::%s() : port\xE9"
      "e %d invalide...\n",
      operation, scope);
  return false;
}

// ---------------------------------------------------------------------------------------------
// Scopes

void CAEngine::OpenScopeSession(int32_t scope) {
  if (!CheckScope(scope, "OpenScopeSession")) return;
  // The old session goes even when the device is closed, so the scope then has none. Sounds still
  // pointing at it must be gone before this.
  m_pSessions[scope].reset();
  if (m_pSound->IsDeviceOpen()) m_pSessions[scope] = m_pSound->NewSession(m_SoundsDir);
}

void CAEngine::ReleaseFloatFX(int32_t scope) {
  // The nodes hold nothing but effect numbers, so the world must release each effect before the
  // list is emptied.
  for (CNode* n = m_FloatFX[scope].GetHead(); n; n = n->GetNext())
    m_pWorld->ReleaseVFX(static_cast<uint32_t>(n->m_nId));
  m_FloatFX[scope].DeleteAll();
}

void CAEngine::DeleteSounds2D(int32_t scope) { m_Sounds2D[scope].DeleteAll(); }

void CAEngine::ReleaseAccessories(int32_t scope) {
  // Accessories are objects: released from the object list, as OBJ.UNLOADACCESS does.
  for (CNode* n = m_Access[scope].GetHead(); n; n = n->GetNext()) {
    // A missing object is only reported; the rest are still released and the list is emptied
    // either way.
    if (!m_pWorld->ReleaseEntite(4, n->m_nId))
      Trace(
          "** WARNING: \xE9"
          "chec CObjMan::ReleaseObjet(%d) : objet inexistant...\n",
          n->m_nId);
  }
  m_Access[scope].DeleteAll();
}

void CAEngine::CloseScope(int32_t scope) {
  // Prunes the tree of every area in a family. A quest is matched by its number, a chapter by
  // quest and chapter together, so both members must still hold the closing values when this runs.
  auto close = [&](CNodeList& family) {
    for (CNode* n = family.GetHead(); n; n = n->GetNext()) {
      CLinkerList& root = static_cast<CAreaNode*>(n)->m_Root;
      if (scope == 1)
        root.CloseQuest(m_nQuest);
      else
        root.CloseChapter(m_nQuest, m_nChapter);
    }
  };
  close(m_PersoLinkers);
  ReleaseAccessories(scope);
  if (scope == 1)
    m_SrvEvt.CloseQuest();
  else
    m_SrvEvt.CloseChapter();
  close(m_FXLinkers);
  ReleaseFloatFX(scope);
  close(m_DoorLinkers);
  close(m_ExitLinkers);
  DeleteSounds2D(scope);
  close(m_Sound3DLinkers);
  // Last, because the 2D and 3D sounds removed above point at this session.
  m_pSessions[scope].reset();
}

void CAEngine::CloseQuestLinkers() { CloseScope(1); }

void CAEngine::CloseChapterLinkers() { CloseScope(2); }

// ---------------------------------------------------------------------------------------------
// Doors

CAdvDoor* CAEngine::GetOrMakeDoor(int32_t scope, uint32_t door, uint32_t area) {
  CLinkerList& root = GetOrMakeAreaNode(m_DoorLinkers, area)->m_Root;
  // The search includes the scope, so a door known in another scope does not count as found here.
  if (CLinker* found = root.FindAt(scope, door)) return static_cast<CAdvDoor*>(found);
  auto* made = new CAdvDoor(scope, door, area, m_pWorld);
  if (root.Add(made, m_nQuest, m_nChapter)) return made;
  // The tree did not take the new linker, so it is still owned here. The null result makes the
  // door calls below return false.
  delete made;
  return nullptr;
}

// Looks without creating anything: an area that has no node yet gives null.
CAdvDoor* CAEngine::GetAdvDoor(uint32_t door, uint32_t area) {
  CAreaNode* node = FindAreaNode(m_DoorLinkers, area);
  return node ? static_cast<CAdvDoor*>(node->m_Root.Find(door)) : nullptr;
}

// Makes the linker if there is none, so a door can be locked in an area that is not current.
// UnlockDoor, OpenDoor and CloseDoor work the same way.
bool CAEngine::LockDoor(int32_t scope, uint32_t door, uint32_t area) {
  CAdvDoor* linker = GetOrMakeDoor(scope, door, area);
  return linker && linker->Lock(true);
}

bool CAEngine::UnlockDoor(int32_t scope, uint32_t door, uint32_t area) {
  CAdvDoor* linker = GetOrMakeDoor(scope, door, area);
  return linker && linker->Lock(false);
}

bool CAEngine::OpenDoor(int32_t scope, uint32_t door, uint32_t area, bool animated) {
  CAdvDoor* linker = GetOrMakeDoor(scope, door, area);
  return linker && linker->Open(animated);
}

bool CAEngine::CloseDoor(int32_t scope, uint32_t door, uint32_t area, bool animated) {
  CAdvDoor* linker = GetOrMakeDoor(scope, door, area);
  return linker && linker->Close(animated);
}

// A door nobody has touched has no linker and counts as not locked; asking does not create one.
bool CAEngine::DoorLocked(uint32_t door, uint32_t area) {
  CAdvDoor* linker = GetAdvDoor(door, area);
  return linker && linker->IsLocked();
}

// ---------------------------------------------------------------------------------------------
// Effects

CAdvFX* CAEngine::GetAdvFX(uint32_t effect) {
  return static_cast<CAdvFX*>(FindInFamily(m_FXLinkers, effect));
}

bool CAEngine::LoadVFXBox(int32_t scope, uint32_t effect, uint32_t box, uint32_t area,
                          bool enabled) {
  CLinkerList& root = GetOrMakeAreaNode(m_FXLinkers, area)->m_Root;
  auto* linker = new CAdvFX(scope, effect, area, box, enabled, m_pWorld, m_pEffects);
  if (!root.Add(linker, m_nQuest, m_nChapter)) {
    // The refused copy shares its id with the effect already there: deleting it must not
    // release that effect's instance.
    linker->Detach();
    delete linker;
    return false;
  }
  // Outside the current area the record alone counts as success. Inside it the world's answer is
  // returned, and the linker stays registered even if that is false.
  if (AreaIsCurrent(area)) return m_pWorld->LoadVFX(effect, box, area, enabled);
  return true;
}

bool CAEngine::UnloadVFX(uint32_t effect) {
  CAdvFX* linker = GetAdvFX(effect);
  if (!linker) return false;
  // Unlinked before deletion, so that the tree is not left pointing at a freed linker.
  RemoveFromFamily(m_FXLinkers, linker);
  delete linker;
  return true;
}

namespace {

// The first character of the area's tree, in walk order, that carries the effect (its own or a
// linked one).
CPerso* CarrierIn(CAreaNode* node, uint32_t effect) {
  if (!node) return nullptr;
  CLinkerList& root = node->m_Root;
  // The walk position is kept in the list, and the return inside the loop leaves it part of the
  // way through. Without the reset a later search could miss characters.
  root.ResetWalk();
  while (CLinker* linker = root.Next()) {
    auto* perso = static_cast<CPerso*>(linker);
    if (perso->m_nFX == effect || perso->HasLinkedFX(effect)) return perso;
  }
  return nullptr;
}

}  // namespace

bool CAEngine::StartVFX(uint32_t effect) {
  CAdvFX* linker = GetAdvFX(effect);
  if (!linker) {
    // An effect with no linker of its own may be carried by a character. All areas are searched
    // and the first carrier takes the request; the second argument tells its own effect from a
    // linked one.
    for (CNode* n = m_PersoLinkers.GetHead(); n; n = n->GetNext()) {
      if (CPerso* perso = CarrierIn(static_cast<CAreaNode*>(n), effect))
        return perso->StartFX(effect, perso->m_nFX == effect);
    }
    return false;
  }
  linker->m_bStart = 1;
  // Starting cancels any earlier stop, pause or resume. The flags are set whatever the area, while
  // the world is called only for the current one.
  linker->m_bStop = linker->m_bPause = linker->m_bResume = 0;
  if (AreaIsCurrent(linker->m_nArea)) return m_pWorld->StartVFX(effect);
  return true;
}

bool CAEngine::StopVFX(uint32_t effect) {
  CAdvFX* linker = GetAdvFX(effect);
  if (!linker) {
    // Only the characters of the current area: the others' effects are not in the world.
    uint32_t area = 0;
    if (!m_pWorld->CurrentArea(area)) return false;
    CPerso* perso = CarrierIn(FindAreaNode(m_PersoLinkers, area), effect);
    return perso && perso->StopFX(effect, perso->m_nFX == effect);
  }
  linker->m_bStop = 1;
  linker->m_bStart = linker->m_bPause = linker->m_bResume = 0;
  if (AreaIsCurrent(linker->m_nArea)) return m_pWorld->StopVFX(effect);
  return true;
}

bool CAEngine::PauseVFX(uint32_t effect) {
  // An effect without a linker, such as one loaded by LoadVFXFloat, goes straight to the world.
  // Pause and resume clear each other but leave the start and stop flags alone.
  if (CAdvFX* linker = GetAdvFX(effect)) {
    linker->m_bPause = 1;
    linker->m_bResume = 0;
    if (!AreaIsCurrent(linker->m_nArea)) return true;
  }
  return m_pWorld->PauseVFX(effect);
}

bool CAEngine::ResumeVFX(uint32_t effect) {
  if (CAdvFX* linker = GetAdvFX(effect)) {
    linker->m_bResume = 1;
    linker->m_bPause = 0;
    if (!AreaIsCurrent(linker->m_nArea)) return true;
  }
  return m_pWorld->ResumeVFX(effect);
}

// Answers from the linker's flag, so an effect paused without a linker is reported as not paused.
bool CAEngine::VFXPaused(uint32_t effect) {
  CAdvFX* linker = GetAdvFX(effect);
  return linker && linker->m_bPause;
}

bool CAEngine::VFXDone(uint32_t effect) {
  CAdvFX* linker = GetAdvFX(effect);
  return linker && linker->m_bDone;
}

bool CAEngine::LoadVFXFloat(int32_t scope, uint32_t effect) {
  if (!CheckScope(scope, "LoadVFXFloat")) return false;
  if (!m_pWorld->LoadVFX(effect)) return false;
  // Noted only after the world has loaded it, so ReleaseFloatFX is not asked to release an effect
  // that failed to load.
  m_FloatFX[scope].Insert(new CNode(static_cast<int32_t>(effect)));
  return true;
}

// ---------------------------------------------------------------------------------------------
// Sounds

CAdvSound* CAEngine::GetSound3D(uint32_t id) {
  return static_cast<CAdvSound*>(FindInFamily(m_Sound3DLinkers, id));
}

CAdvSound* CAEngine::GetSound2D(uint32_t id) {
  // Scopes are searched from 0 upwards, so if two of them use the same number the lower scope
  // wins.
  for (CNodeList& list : m_Sounds2D) {
    if (CNode* n = list.FindById(static_cast<int32_t>(id))) return static_cast<CAdvSound*>(n);
  }
  return nullptr;
}

bool CAEngine::LoadSound2D(int32_t scope, const char* name, uint32_t id) {
  if (!CheckScope(scope, "LoadSound2D")) return false;
  auto* sound = new CAdvSound(scope, m_pSessions[scope].get(), name, id, interp::kUndefined,
                              interp::kUndefined, false, m_pWorld);
  // The list owns the sound before it is loaded. If Load fails the caller gets false, but the
  // sound stays listed until it is unloaded or its scope is closed.
  m_Sounds2D[scope].Insert(sound);
  return sound->Load();
}

bool CAEngine::LoadSound3D(int32_t scope, const char* name, uint32_t id, uint32_t box,
                           uint32_t area) {
  if (!CheckScope(scope, "LoadSound3D")) return false;
  CLinkerList& root = GetOrMakeAreaNode(m_Sound3DLinkers, area)->m_Root;
  auto* sound = new CAdvSound(scope, m_pSessions[scope].get(), name, id, area, box, true, m_pWorld);
  if (!root.Add(sound, m_nQuest, m_nChapter)) {
    delete sound;  // never loaded: its destructor leaves the session alone
    return false;
  }
  // Loading waits until the tree has accepted the sound, and is done here only for the current
  // area; elsewhere being registered is enough.
  if (AreaIsCurrent(area)) return sound->Load();
  return true;
}

bool CAEngine::UnloadSound(uint32_t id) {
  // A 3D sound hides a 2D one of the same number, here as in PlaySound and StopSound. One call
  // removes one sound, so a 2D namesake survives.
  if (CAdvSound* sound = GetSound3D(id)) {
    RemoveFromFamily(m_Sound3DLinkers, sound);
    delete sound;
    return true;
  }
  for (CNodeList& list : m_Sounds2D) {
    if (CNode* n = list.FindById(static_cast<int32_t>(id))) {
      list.Remove(n);
      delete n;
      return true;
    }
  }
  return false;
}

bool CAEngine::PlaySound(uint32_t id, uint32_t volume, bool loop) {
  CAdvSound* sound = GetSound3D(id);
  if (!sound) sound = GetSound2D(id);
  return sound && sound->Play(volume, loop);
}

bool CAEngine::StopSound(uint32_t id) {
  CAdvSound* sound = GetSound3D(id);
  if (!sound) sound = GetSound2D(id);
  return sound && sound->Stop();
}

// ---------------------------------------------------------------------------------------------
// Decor

template <typename T>
T* CAEngine::GetOrMakeDecor(CNodeList& family, int32_t scope, uint32_t id, uint32_t area) {
  CLinkerList& root = GetOrMakeAreaNode(family, area)->m_Root;
  // Unlike the door search this one takes no scope: a linker already in the area is reused, and
  // the scope asked for matters only when a new one is made.
  if (CLinker* found = root.Find(id)) return static_cast<T*>(found);
  // T must derive from CLinker and have this constructor. Each family holds a single T, which is
  // what makes the cast above valid.
  auto* made = new T(scope, id, area, m_pWorld);
  if (root.Add(made, m_nQuest, m_nChapter)) return made;
  delete made;
  return nullptr;
}

CLinkObjDec* CAEngine::GetLinkObjDec(uint32_t id, uint32_t area) {
  CAreaNode* node = FindAreaNode(m_ObjDecLinkers, area);
  return node ? static_cast<CLinkObjDec*>(node->m_Root.Find(id)) : nullptr;
}

bool CAEngine::EnableDecSound(int32_t scope, uint32_t id, uint32_t area, bool on) {
  CLinkDecSnd* linker = GetOrMakeDecor<CLinkDecSnd>(m_DecSndLinkers, scope, id, area);
  if (!linker) return false;
  linker->SetActive(on);
  return true;
}

bool CAEngine::EnableObjetDecor(int32_t scope, uint32_t id, uint32_t area, bool on) {
  CLinkObjDec* linker = GetOrMakeDecor<CLinkObjDec>(m_ObjDecLinkers, scope, id, area);
  if (!linker) return false;
  linker->SetActive(on);
  return true;
}

bool CAEngine::EnableExitMod(int32_t scope, uint32_t id, uint32_t area, bool on) {
  CLinkExitMod* linker = GetOrMakeDecor<CLinkExitMod>(m_ExitLinkers, scope, id, area);
  if (!linker) return false;
  linker->SetActive(on);
  int32_t entity = -1;
  // The entity number is set by the first call, so the order of the two tests matters. If either
  // fails only the linker has changed, and the result is still true.
  if (m_pWorld->FindExitToMod(id, entity) && m_pWorld->FindEntite(entity))
    m_pWorld->SetEntiteExitState(entity, on ? kExitOn : kExitOff);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Notices

void CAEngine::ActivateBaseJeu(uint32_t entry, uint32_t event, uint32_t subEvent, bool flag1,
                               bool flag2) {
  auto record = std::make_unique<CBaseJeuRecord>(event, subEvent);
  record->m_nCharacter = GetPlayerID();
  // Takes the player's frame now, along with the quest and chapter below, so the notice describes
  // the moment of the call even if it is read later.
  m_pWorld->EntiteFrame(record->m_nCharacter, record->m_Frame);
  record->m_bFlag1 = flag1 ? 1 : 0;
  record->m_bFlag2 = flag2 ? 1 : 0;
  record->m_nQuest = m_nQuest;
  record->m_nChapter = m_nChapter;
  // The record passes to the message and the message to the list, which the destructor empties.
  m_BaseJeuNotices.Insert(new CAEngineMsg(CAEngineMsg::kBaseJeu, entry, std::move(record)));
}

// Needs no record: the document's number is all the notice carries.
void CAEngine::ActivateBaseDoc(uint32_t document) {
  PostMsg(m_BaseDocNotices, CAEngineMsg::kBaseDoc, document);
}
