/*
 * Owns the decor script of the current quest, the current place and the places kept aside, and is
 * the entry point through which other code reaches them. NewQuete loads a script, LoadArea changes
 * place, FinalizeArea then runs the callbacks waiting for that change, and Update feeds the place
 * a clock that restarts with each successful load. Most other methods pass the call to the current
 * place and give a neutral value when there is none. A place that leaves is either destroyed or
 * parked with its state for a later return.
 */
#include "decor/DecMan.h"

#include <cstring>
#include <string>

#include "common/Log.h"
#include "common/Restore.h"
#include "common/Saver.h"
#include "decor/DecArea.h"
#include "decor/ScriptDec.h"
#include "framework/Clock.h"
#include "render/Trigger.h"
#include "world/ColModule.h"

CDecMan* g_pDecMan = nullptr;

namespace {
const char* OnOff(bool on) { return on ? "true" : "false"; }
}  // namespace

// Both folder strings are kept as pointers, not copied, so they must outlive the manager.
CDecMan::CDecMan(const char* scriptFolder, const char* moduleFolder)
    : m_pScriptFolder(scriptFolder), m_pModuleFolder(moduleFolder) {
  g_pDecMan = this;
}

CDecMan::~CDecMan() {
  // Cleared before Reset, so code that runs while the places are torn down finds no manager.
  if (g_pDecMan == this) g_pDecMan = nullptr;
  Reset();
  m_AreaCallbacks.DeleteAll();
  m_ModuleCallbacks.DeleteAll();
}

// Places and their modules hold plain pointers to the script, so the current and the kept ones
// must go before it does.
void CDecMan::Reset() {
  DropArea(true);
  m_KeptAreas.DeleteAll();
  m_pScript.reset();
  m_nQuest = -1;
}

// The quest already loaded keeps its script and its places; another number resets everything
// first, kept places included. When the script fails to load, the manager is left with no quest.
bool CDecMan::NewQuete(int32_t quest, bool loadFirstPlace) {
  if (m_pScript && quest == m_nQuest) {
    Trace(
        "** WARNING: CDecMan::NewQuete (%u, %s) : script d\xE9"
        "cor d\xE9j\xE0 charg\xE9...\n",
        uint32_t(quest), OnOff(loadFirstPlace));
  } else {
    Trace(
        "INFO: chargement script d\xE9"
        "cor Q%u...\n",
        uint32_t(quest));
    Reset();
    char name[512];
    // The quest number is padded to three digits and the folder is joined as is: "Dec\" and quest
    // 7 give "Dec\Q007.sdc".
    snprintf(name, sizeof name, "%sQ%03u.sdc", m_pScriptFolder ? m_pScriptFolder : "",
             uint32_t(quest));
    m_pScript = std::make_unique<CScriptDec>(name);
    if (!m_pScript->Load()) {
      Trace(
          "** WARNING: CDecMan::NewQuete (%u, %s) : \xE9"
          "chec chargement script d\xE9"
          "cor...\n",
          uint32_t(quest), OnOff(loadFirstPlace));
      m_pScript.reset();
      return false;
    }
    // Set after a successful load only, so a failed quest is not mistaken for a loaded one on the
    // next call.
    m_nQuest = quest;
  }
  if (loadFirstPlace) {
    const CScriptDec::CBlock* def =
        m_pScript->FindBlock(CScriptDec::SECTION_IN, 0, CScriptDec::BLOCK_DEF, 1);
    const CParseKey* area = CScriptDec::GetEntry(def, CScriptDec::K_AREA, -1);
    // The place number is the second value of the AREA line, so a line with values 0 and 12 loads
    // place 12. On this failure the script stays loaded, and a retry with the same number takes
    // the branch that skips loading it.
    if (!area || area->GetCount() < 2) return false;
    // A first place that does not load leaves the quest without a place: report it.
    if (!LoadArea(int32_t(area->GetValue(1).n), false, false)) return false;
  }
  m_bClockStarted = false;
  return true;
}

// Leaves the old place, then takes the new one from the kept list or builds it. The old place is
// gone before the new one is known to load, so a failure leaves no current place. Asking for the
// current place again succeeds and refreshes just the entry box and the clock.
bool CDecMan::LoadArea(int32_t place, bool keep, bool keepOld) {
  if (!m_pScript) {
    Trace(
        "** WARNING: CDecMan::LoadArea (%u) : aucun script d\xE9"
        "cor charg\xE9...\n",
        uint32_t(place));
    return false;
  }
  if (m_pArea && place != m_nPlace) {
    // Kept when the caller asks for it or when the place itself is a kept one.
    if (keepOld || m_pArea->m_bFlag) {
      // Switched off before parking, so a place that is out of use has no active module.
      m_pArea->DeactivateCurrentModule();
      // release hands the place to the list; without it both the list and the smart pointer would
      // delete it.
      m_KeptAreas.Insert(m_pArea.release());
    } else {
      m_pArea.reset();
    }
    m_nPlace = -1;
  }
  if (!m_pArea) {
    Trace("INFO: chargement lieu #%u...\n", uint32_t(place));
    m_pScript->m_pBlockCursor =
        m_pScript->FindBlock(CScriptDec::SECTION_ZINTER, place, CScriptDec::BLOCK_MOD, -1);
    // A place without a module block is refused before the kept list is searched or anything is
    // built.
    if (!m_pScript->m_pBlockCursor) return false;
    // A kept place returns with its modules and its old keep flag; the keep argument affects new
    // places only. Its current module is still inactive until SetCurrentModule is called.
    CDecArea* kept = static_cast<CDecArea*>(m_KeptAreas.FindById(place));
    if (kept) {
      m_KeptAreas.Remove(kept);
      m_pArea.reset(kept);
    } else {
      auto area = std::make_unique<CDecArea>(place, m_pScript.get(), m_pModuleFolder, keep);
      if (!area->Load()) {
        Trace(
            "** WARNING: CDecMan::LoadArea (%u) : \xE9"
            "chec chargement du lieu...\n",
            uint32_t(place));
        m_nPlace = -1;
        return false;
      }
      m_pArea = std::move(area);
    }
    m_nPlace = place;
  } else {
    Trace("** WARNING: CDecMan::LoadArea (%u) : lieu d\xE9j\xE0 charg\xE9...\n", uint32_t(place));
  }
  CGFrameNode* first = m_pArea->GetFirstInBox(-1);
  // A place without boxes gives 0 rather than -1, because FinalizeArea takes -1 to mean that no
  // change of place happened.
  m_nLastInBox = first ? first->m_nId : 0;
  m_bClockStarted = false;
  return true;
}

// Lets go of the current place: parked when its keep flag is set, destroyed otherwise. With
// discard the flag is ignored, as Reset needs.
void CDecMan::DropArea(bool discard) {
  if (!m_pArea) return;
  if (m_pArea->m_bFlag && !discard) {
    m_pArea->DeactivateCurrentModule();
    m_KeptAreas.Insert(m_pArea.release());
  } else {
    m_pArea.reset();
  }
  m_nPlace = -1;
}

// Runs the callbacks registered for the current place, in list order, which the Add method sets by
// priority. Nothing runs without a place or an entry box number.
void CDecMan::FinalizeArea() {
  int32_t place = -1;
  if (!CurrentArea(place)) {
    Trace("** WARNING: echec CDecMan::FinalizeArea() : aucun changement de lieu effectu\xE9...\n");
    return;
  }
  if (m_nLastInBox == -1) {
    Trace(
        "** WARNING: \xE9"
        "chec CDecMan::GetLastInBox() : aucun changement de lieu effectu\xE9...\n");
    Trace("** WARNING: echec CDecMan::FinalizeArea() : aucun changement de lieu effectu\xE9...\n");
    return;
  }
  for (CNode* n = m_AreaCallbacks.GetHead(); n;) {
    // Read before Run because the node may be deleted below. A callback must therefore not remove
    // the node that follows it.
    CNode* next = n->GetNext();
    auto* callback = static_cast<CAreaCallback*>(n);
    // A callback with place -1 matches any place. At place 4, callbacks for -1, 4 and 7 run the
    // first two, and the third stays in the list.
    if (callback->m_nPlace == -1 || callback->m_nPlace == place) {
      callback->Run(place, m_nLastInBox, callback->m_nUser);
      // Without the keep flag a callback is good for one run. It is unlinked before deletion so
      // the list holds no dead node.
      if (!callback->m_bKeep) {
        m_AreaCallbacks.Remove(callback);
        delete callback;
      }
    }
    n = next;
  }
}

// The list takes ownership: the node is deleted after a single run or with the manager, so it must
// come from new.
void CDecMan::AddAreaCallback(CAreaCallback* node) {
  m_AreaCallbacks.Insert(node, m_AreaCallbacks.FindInsertPos(node->m_nPriority));
}
void CDecMan::AddModuleCallback(CAreaCallback* node) {
  m_ModuleCallbacks.Insert(node, m_ModuleCallbacks.FindInsertPos(node->m_nPriority));
}

bool CDecMan::Update() {
  // The start is taken at the first update after a load, not at the load itself, so loading time
  // does not count and the place's time begins near 0.
  if (!m_bClockStarted) {
    m_dClockStart = Vexagen::GetTime();
    m_bClockStarted = true;
  }
  if (m_pArea) m_pArea->Update(Vexagen::GetTime() - m_dClockStart);
  return true;
}

// The output is left alone when no place is loaded.
bool CDecMan::CurrentArea(int32_t& place) const {
  if (!m_pArea) {
    Trace(
        "** WARNING: \xE9"
        "chec CDecMan::CurrentArea() : aucun lieu charg\xE9...\n");
    return false;
  }
  place = m_pArea->m_nId;
  return true;
}

bool CDecMan::CurrentModule(int32_t& module) const {
  CDecor* head = m_pArea ? m_pArea->CurrentModule() : nullptr;
  if (!head) return false;
  module = head->m_nId;
  return true;
}

// Being current and being active are separate: a place back from the kept list has a current
// module that is still off.
bool CDecMan::CurrentModuleActive() const {
  CDecor* head = m_pArea ? m_pArea->CurrentModule() : nullptr;
  return head && head->m_bActive;
}

void CDecMan::SetCurrentModule(int32_t module) {
  // Passes no force, so an unknown number changes nothing in the place.
  if (m_pArea) m_pArea->SetCurrentModule(module, false);
}

CGFrameNode* CDecMan::GetPosBox(uint32_t id, int32_t module) {
  return m_pArea ? m_pArea->GetPosBox(int32_t(id), module) : nullptr;
}
CGFrameNode* CDecMan::GetInBox(uint32_t id, int32_t module) {
  return m_pArea ? m_pArea->GetInBox(int32_t(id), module) : nullptr;
}
CGFrameNode* CDecMan::GetFirstInBox(int32_t module) {
  if (!m_pArea) {
    Trace(
        "** WARNING: \xE9"
        "chec CDecMan::GetFirstInBox (%d) : aucun lieu charg\xE9...\n",
        module);
    return nullptr;
  }
  return m_pArea->GetFirstInBox(module);
}
bool CDecMan::Shaded(const CVector& position, int32_t module) {
  if (!m_pArea) {
    Trace(
        "** WARNING: \xE9"
        "chec CDecMan::Shaded() : aucun lieu charg\xE9...\n");
    return false;
  }
  return m_pArea->Shaded(position, module);
}
bool CDecMan::ShadowFrame(int32_t module, CFrame& frame, float& factor) {
  if (!m_pArea) {
    Trace(
        "** WARNING: \xE9"
        "chec CDecMan::ShadowFrame() : aucun lieu charg\xE9...\n");
    return false;
  }
  return m_pArea->ShadowFrame(module, frame, factor);
}
IColModule* CDecMan::GetColBase(int32_t module) {
  return m_pArea ? m_pArea->GetColBase(module) : nullptr;
}
// Three answers: -1 for no place or no such trigger, 1 for inside, 0 for outside. Unlike
// InTrigger, no module is compared.
int32_t CDecMan::TriggerContains(int32_t trigger, const CVector& point) {
  CTrigger* t = m_pArea ? m_pArea->GetTrigger(trigger, -1) : nullptr;
  if (!t) return -1;
  // Contains takes a frame, so the point is wrapped in a temporary one placed in root coordinates.
  CFrame probe;
  probe.SetPosition(RootFrame, point);
  return t->Contains(probe) ? 1 : 0;
}
// Without a place this gives 1, but a missing module in a loaded place gives 0. The next getters
// follow the same pattern, each with its own default.
int32_t CDecMan::ModuleRotSpeed(int32_t module) {
  return m_pArea ? m_pArea->ModuleRotSpeed(module) : 1;
}
int32_t CDecMan::ModuleRotSpeedIni(int32_t module) {
  return m_pArea ? m_pArea->ModuleRotSpeedIni(module) : 1;
}
int32_t CDecMan::ModuleAntenna(int32_t module) {
  return m_pArea ? m_pArea->ModuleAntenna(module) : 1;
}
int32_t CDecMan::ModuleShadowLevel(int32_t module) {
  return m_pArea ? m_pArea->ModuleShadowLevel(module) : 50;
}

bool CDecMan::Save() const {
  CSaver::BeginBlock();
  CSaver::WriteString("Class    ", "DecMan");
  CSaver::WriteInt("LastInBox", m_nLastInBox);
  CSaver::WriteInt("Area     ", m_nPlace);
  CSaver::WriteInt("Parent   ", m_nParent);
  // The place writes its own block inside this one; without a place the block holds just the three
  // numbers.
  if (m_pArea) m_pArea->Save();
  CSaver::EndBlock();
  return true;
}

// Expects the place to be loaded already and does not load one. A missing key ends the restore,
// with the fields read before it already changed.
bool CDecMan::Restore() {
  Trace("INFO: CDecMan::Restore()...\n");
  struct Key {
    const char* name;
    int32_t* field;
  };
  // "Area" is read back as saved but stays a look-up key: the current place decides.
  int32_t savedPlace = m_nPlace;
  for (Key key :
       {Key{"LastInBox", &m_nLastInBox}, Key{"Area", &savedPlace}, Key{"Parent", &m_nParent}}) {
    ParseValue v[1] = {};
    int32_t count = 0;
    if (!CRestore::ReadKey(key.name, "d", v, count) || count != 1) {
      Trace(
          "** WARNING: \xE9"
          "chec CDecMan::Restore() : cl\xE9 '%s' inexistante...\n",
          key.name);
      return false;
    }
    *key.field = int32_t(v[0].n);
  }
  // Saved and put back around the place's block, so the reader's position does not depend on what
  // the place consumed.
  CRestore::PushPosition();
  CStrn className;
  uint32_t id = 0;
  if (CRestore::NextObject(true, className, id) && className == "DecArea") {
    // State is applied only to the place it was saved from: a block for place 5 while place 3 is
    // current is traced and ignored.
    if (m_pArea && int32_t(id) == m_pArea->m_nId) {
      m_pArea->Restore();
    } else {
      Trace(
          "** WARNING: CDecMan::Restore() : lieu courant (#%u) diff\xE9rent de celui sauvegard\xE9 "
          "(#%u)...\n",
          uint32_t(m_pArea ? m_pArea->m_nId : -1), id);
    }
  }
  CRestore::PopPosition();
  Trace("INFO: fin CDecMan::Restore()...\n");
  return true;
}

bool CDecMan::ModuleSoundDistances(float& minimum, float& maximum, int32_t module) {
  if (!m_pArea) {
    Trace(
        "** WARNING: \xE9"
        "chec CDecMan::ModuleSoundDistances (%d) : aucun lieu charg\xE9...\n",
        module);
    return false;
  }
  return m_pArea->ModuleSoundDistances(minimum, maximum, module);
}

int32_t CDecMan::ModuleAudioEnv(int32_t module) {
  if (!m_pArea) {
    Trace(
        "** WARNING: \xE9"
        "chec CDecMan::ModuleAudioEnv (%d) : aucun lieu charg\xE9...\n",
        module);
    return 0;
  }
  return m_pArea->ModuleAudioEnv(module);
}

float CDecMan::ModuleValue(int32_t module, const char* key, float fallback) {
  // Without a place the result is 1, whatever fallback was passed.
  if (!m_pArea) return 1.0f;
  // Must come before strcmp, which cannot take a null pointer. Keys are compared whole and with
  // case, so ROTSPEED does not match ROTSPEEDINI. A known key for a missing module gives 0, not
  // the fallback.
  if (!key) return fallback;
  if (std::strcmp(key, "ROTSPEED") == 0) return float(m_pArea->ModuleRotSpeed(module));
  if (std::strcmp(key, "ROTSPEEDINI") == 0) return float(m_pArea->ModuleRotSpeedIni(module));
  if (std::strcmp(key, "LGANTENNE") == 0) return float(m_pArea->ModuleAntenna(module));
  return fallback;
}

namespace {
// Meant for the left side of a comma operator: the caller traces and returns its neutral value in
// one statement.
void NoPlace(const char* what) {
  Trace(
      "** WARNING: \xE9"
      "chec CDecMan::%s : aucun lieu charg\xE9...\n",
      what);
}
void NoPlace(const char* what, int32_t module) {
  Trace(
      "** WARNING: \xE9"
      "chec CDecMan::%s (%d) : aucun lieu charg\xE9...\n",
      what, module);
}
}  // namespace

CGFrameNode* CDecMan::GetFirstPosBox(int32_t module) {
  if (!m_pArea) return NoPlace("GetFirstPosBox", module), nullptr;
  return m_pArea->GetFirstPosBox(module);
}
bool CDecMan::AreaDoorsAngle(int32_t module, uint32_t& angle) {
  if (!m_pArea) return NoPlace("AreaDoorsAngle()"), false;
  return m_pArea->GetModuleDoorsAngle(module, angle);
}
bool CDecMan::InTrigger(CGFrameNode& entity, int32_t trigger) {
  return m_pArea && m_pArea->InTrigger(entity, trigger);
}
bool CDecMan::TriggerModule(int32_t trigger, int32_t& module) {
  return m_pArea && m_pArea->TriggerModule(trigger, module);
}
CTrigger* CDecMan::GetTrigger(int32_t trigger, int32_t module) {
  return m_pArea ? m_pArea->GetTrigger(trigger, module) : nullptr;
}
bool CDecMan::EnableCameraTrigger(int32_t id, bool on) {
  return m_pArea && m_pArea->EnableCameraTrigger(id, on);
}
bool CDecMan::EnableExitToMod(int32_t id, bool on) {
  return m_pArea && m_pArea->EnableExitToMod(id, on);
}
bool CDecMan::ExitToModActive(int32_t id) { return m_pArea && m_pArea->ExitToModActive(id); }
// True only when the exit had been marked as crossed, so a second call in a row returns false.
// MarkExitCrossed sets the mark.
bool CDecMan::ResetExitToMod(int32_t id) {
  CExitToMod* exit = m_pArea ? m_pArea->FindExitToMod(id, -1) : nullptr;
  if (!exit || !exit->m_bCrossed) return false;
  exit->m_bCrossed = false;
  return true;
}
CExitToMod* CDecMan::FindExitContaining(CGFrameNode& entity) {
  return m_pArea ? m_pArea->FindExitContaining(entity) : nullptr;
}
// Copies the exit's data so the caller holds no pointer into the module. The info is filled on
// success only.
bool CDecMan::FindExitUnder(CGFrameNode& entity, CExitInfo& info) {
  CExitToMod* exit = FindExitContaining(entity);
  if (!exit) return false;
  info.id = exit->m_nId;
  info.targetBox = exit->m_nTargetBox;
  info.keepPosition = exit->m_bExitFlag;
  // Only positive values count as a door: 3 stays 3, while 0 and negatives become -1.
  info.door = exit->m_nExitValue > 0 ? exit->m_nExitValue : -1;
  return true;
}
bool CDecMan::MarkExitCrossed(int32_t id) {
  CExitToMod* exit = m_pArea ? m_pArea->FindExitToMod(id, -1) : nullptr;
  if (!exit) return false;
  exit->m_bCrossed = true;
  return true;
}
CExitToMod* CDecMan::GetExitAt(CGFrameNode& entity, CFrame& frame) {
  return m_pArea ? m_pArea->GetExitAt(entity, frame) : nullptr;
}
CNodeList* CDecMan::GetModuleExits(int32_t module) {
  return m_pArea ? m_pArea->GetModuleExits(module) : nullptr;
}
// The order is target first, then start: it asks whether a leads to b.
bool CDecMan::IsModuleLinked(int32_t b, int32_t a) {
  return m_pArea && m_pArea->IsModuleLinked(b, a);
}
bool CDecMan::PurgeCollisionsLists() { return m_pArea && m_pArea->PurgeCollisionsLists(); }
bool CDecMan::EnableSound(int32_t id, bool on) { return m_pArea && m_pArea->EnableSound(id, on); }
bool CDecMan::SoundActive(int32_t id) { return m_pArea && m_pArea->SoundActive(id); }
bool CDecMan::StopSounds() {
  if (!m_pArea) return false;
  m_pArea->StopSounds();
  return true;
}
bool CDecMan::ModuleRolloff(float& rolloff) { return m_pArea && m_pArea->ModuleRolloff(rolloff); }
CGLight* CDecMan::GetAmbientLight(int32_t module) {
  if (!m_pArea) return NoPlace("GetAmbientLight()"), nullptr;
  return m_pArea->GetAmbientLight(module);
}
CGLight* CDecMan::GetFirstLight(int32_t module) {
  return m_pArea ? m_pArea->GetFirstLight(module) : nullptr;
}
// Continues the walk begun by GetFirstLight, so call that first with the same module.
CGLight* CDecMan::GetNextLight(int32_t module) {
  return m_pArea ? m_pArea->GetNextLight(module) : nullptr;
}
CGLight* CDecMan::GetFirstMapLight(int32_t module) {
  return m_pArea ? m_pArea->GetFirstMapLight(module) : nullptr;
}
CGLight* CDecMan::GetNextMapLight(int32_t module) {
  return m_pArea ? m_pArea->GetNextMapLight(module) : nullptr;
}
bool CDecMan::ShadowLightFrame(int32_t module, CFrame& frame) {
  if (!m_pArea) return NoPlace("ShadowLightFrame()"), false;
  return m_pArea->ShadowLightFrame(module, frame);
}
bool CDecMan::ShadeMap(int32_t module) {
  if (!m_pArea) return NoPlace("ShadeMap()"), false;
  return m_pArea->ShadeMap(module);
}
// Unlike the lists below, the result is a new list that the caller has to delete.
CNodeList* CDecMan::GetModuleCopies() { return m_pArea ? m_pArea->GetModuleCopies() : nullptr; }
// Points into the current place, as do the next three, so it must not be kept across a call that
// can destroy the place, such as LoadArea or Reset.
CNodeList* CDecMan::GetDecorObjects() { return m_pArea ? &m_pArea->m_DecorObjects : nullptr; }
CNodeList* CDecMan::GetFixedDecorObjects() { return m_pArea ? &m_pArea->m_FixedObjects : nullptr; }
CNodeList* CDecMan::GetDoors() { return m_pArea ? &m_pArea->m_Doors : nullptr; }
CWayPointTable* CDecMan::GetWayPoints() { return m_pArea ? &m_pArea->m_WayPoints : nullptr; }
