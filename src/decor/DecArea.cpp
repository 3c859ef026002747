/*
 * Builds one place of a quest from its script section and answers questions about it while it is
 * current. Load creates a CDecor per module block and gathers the modules' objects and doors into
 * place-wide lists. SetCurrentModule then picks the active module by moving it to the head of the
 * module list, so list order is state that the searches depend on. A negative module number means
 * the head in single-module look-ups, but the whole list in searches by id. Save and Restore carry
 * the current module and the collision state through a saved game.
 */
#include "decor/DecArea.h"

#include <string>

#include "common/Log.h"
#include "common/Restore.h"
#include "common/Saver.h"
#include "decor/DecorServices.h"
#include "decor/DecorSound.h"
#include "render/Trigger.h"
#include "world/ColModule.h"
#include "world/EntitySound.h"
#include "world/GCamera.h"
#include "world/GLight.h"

CDecArea* g_pDecArea = nullptr;

namespace {

const char* AreaOnOff(bool on) { return on ? "true" : "false"; }

// A key line's value as a number, 0 when the line is shorter.
uint32_t Number(const CParseKey* line, int32_t index) {
  // A missing line, a short line and a stored zero all give 0, so callers that must tell them
  // apart have to test the line themselves. The index must not be negative.
  return line && index < line->GetCount() ? line->GetValue(index).n : 0;
}
// Null stands for a missing value here; callers use it to skip a sound line or to refuse a module
// block.
const char* Text(const CParseKey* line, int32_t index) {
  return line && index < line->GetCount() ? line->GetValue(index).s : nullptr;
}

template <typename T>
T* FindIn(const CNodeList& list, int32_t id) {
  // The cast is unchecked: T must be the type the list really holds. A failed search stays null
  // through the cast.
  return static_cast<T*>(list.FindById(id));
}

}  // namespace

// The script and the folder string are kept as plain pointers, so both must outlive the place. A
// null script merely leaves the place unnamed here, but Load dereferences it.
CDecArea::CDecArea(int32_t place, CScriptDec* script, const char* moduleFolder, bool keep)
    : CNode(place, 0), m_pScript(script), m_pModuleFolder(moduleFolder) {
  m_bFlag = keep ? 1 : 0;
  const CScriptDec::CBlock* def =
      script ? script->FindBlock(m_nSectionKind, place, CScriptDec::BLOCK_DEF, 1) : nullptr;
  if (const char* name = Text(CScriptDec::GetEntry(def, CScriptDec::K_NAME, -1), 0)) SetName(name);
  g_pDecArea = this;
}

CDecArea::~CDecArea() {
  // A newer place may have been constructed while this one was kept aside, so the global is
  // cleared only if it still points here.
  if (g_pDecArea == this) g_pDecArea = nullptr;
  m_pAmbient.reset();
  // Emptying the list here ends the modules while the waypoint table they were initialised with
  // still exists; members are destroyed after this body.
  m_Modules.DeleteAll();
}

// Sounds come first, then one module per module block in script order. A failure returns at once
// and leaves what was built so far in the object; CDecMan::LoadArea then discards the whole place.
bool CDecArea::Load() {
  if (!LoadAmbientSounds()) {
    Trace(
        "** WARNING: \xE9"
        "chec CDecArea[%u]::Load() : Probl\xE8me avec les sons ambients...\n",
        uint32_t(m_nId));
    return false;
  }
  CScriptDec::CSection* section = m_pScript->FindSection(m_nSectionKind, m_nId);
  // The cursor belongs to the script, not to this place, so another user of the same script can
  // move it. The -1 asks for no particular number: the block found supplies its own below.
  m_pScript->m_pBlockCursor = CScriptDec::FindBlock(section, CScriptDec::BLOCK_MOD, -1);
  if (!m_pScript->m_pBlockCursor) {
    Trace(
        "** WARNING: \xE9"
        "chec CDecArea[%u]::Load() : aucun module d\xE9"
        "fini dans ce lieu...\n",
        uint32_t(m_nId));
    return false;
  }
  // Recorded from the script because the module list cannot tell it later: its head changes with
  // the current module.
  m_nFirstModule = m_pScript->m_pBlockCursor->m_nNumber;
  while (m_pScript->m_pBlockCursor) {
    CDecor* module = CreateModule(m_pScript->m_pBlockCursor->m_nNumber);
    if (!module) return false;
    // The module's objects move into the place-wide lists, which CDecMan hands out as one list per
    // kind, whatever module they came from.
    m_DecorObjects.Splice(&module->m_DecorObjects);
    m_FixedObjects.Splice(&module->m_FixedObjects);
    m_Doors.Splice(&module->m_Doors);
    // The cursor is read again after CreateModule, so nothing called there may leave it null or in
    // another section. Blocks of other kinds are stepped over: MOD 3, DEF 1, MOD 4 yields modules
    // 3 and 4, and the end of the list makes the cursor null, which ends the outer loop.
    CNode* next = m_pScript->m_pBlockCursor->GetNext();
    while (next && next->m_nId != CScriptDec::BLOCK_MOD) next = next->GetNext();
    m_pScript->m_pBlockCursor = static_cast<CScriptDec::CBlock*>(next);
  }
  return true;
}

// Starts from an empty set, so a second call replaces the sounds instead of adding to them. With a
// sound manager, a missing definition block is the one case that returns false, and it makes Load
// fail.
bool CDecArea::LoadAmbientSounds() {
  m_pAmbient.reset();
  ISoundMan* manager = DecorOpenSoundMan();
  // The subfolder is appended as is, so the module folder has to end with its own separator:
  // "Mod\" gives "Mod\Sound\".
  std::string folder = std::string(m_pModuleFolder ? m_pModuleFolder : "") + "Sound\\";
  if (!manager) return true;  // no device: the place has no ambient sounds
  m_pAmbient = std::make_unique<CDecorSounds>(*manager, folder.c_str());
  const CScriptDec::CBlock* def =
      m_pScript->FindBlock(m_nSectionKind, m_nId, CScriptDec::BLOCK_DEF, 1);
  if (!def) return false;
  // Walks the AASND lines by index until GetLine finds no more. Value 0 is the number passed to
  // Add and value 1 the file name; a line holding just the number has no file and is skipped
  // without ending the loop.
  for (int32_t i = 0;; ++i) {
    const CParseKey* line = CScriptDec::GetLine(def, CScriptDec::K_AASND, i);
    if (!line) break;
    const char* file = Text(line, 1);
    if (!file) continue;
    CDecorSounds::Entry* entry = m_pAmbient->Add(file, int32_t(Number(line, 0)), false);
    if (!entry) continue;
    Trace(
        "INFO: module '%s' : cr\xE9"
        "ation son ambiant '%s'...\n",
        GetName() ? GetName() : "", file);
    // State is attached only to entries that Add accepted; a refused file leaves nothing behind.
    entry->state = std::make_unique<CDecorSoundState>();
  }
  return true;
}

// Creates one module and puts it in the module list, but leaves its object and door lists alone;
// Load merges those. Null means no file name in the block or a failed Init.
CDecor* CDecArea::CreateModule(int32_t number) {
  const CScriptDec::CBlock* block =
      m_pScript->FindBlock(m_nSectionKind, m_nId, CScriptDec::BLOCK_MOD, number);
  const char* file = Text(CScriptDec::GetEntry(block, CScriptDec::K_FILE, -1), 0);
  if (!file) return nullptr;
  Trace("new CDecor %s\n", file);
  // Held by the smart pointer until Init succeeds, so a failed module is deleted and does not
  // reach the list. After release the list owns it.
  auto module = std::make_unique<CDecor>(file, m_pModuleFolder ? m_pModuleFolder : "", number,
                                         m_nSectionKind, m_nId, m_pScript);
  // Modules share the place's single waypoint table, which is why it is passed in rather than
  // built per module.
  if (!module->Init(number, &m_WayPoints)) return nullptr;
  CDecor* made = module.release();
  m_Modules.Insert(made);
  return made;
}

// Makes a loaded module current: the old head goes off, the target comes on, then the target moves
// to the head. An unknown number leaves the current module and the order untouched.
void CDecArea::SetCurrentModule(int32_t module, bool force) {
  if (force) m_bNew = true;
  // Looked up directly rather than through GetModule, so a negative number is not taken to mean
  // the current module.
  CDecor* target = FindIn<CDecor>(m_Modules, module);
  if (!target) return;
  // Each module's own active flag decides: a restore to the current module, or a kept place
  // coming back, must neither leave two modules active nor keep a parked module off.
  CDecor* head = CurrentModule();
  // Off before on: both calls receive the same ambient sounds, and the old module must be done
  // with them before the new one starts.
  if (head != target && head && head->m_bActive) head->Activate(m_pAmbient.get(), false);
  if (!target->m_bActive) target->Activate(m_pAmbient.get(), true);
  if (head != target) {
    // Remove first, so that GetHead names the remaining head to insert before. With modules 1, 2,
    // 3 and target 3 the list becomes 3, 1, 2.
    m_Modules.Remove(target);
    m_Modules.Insert(target, m_Modules.GetHead());
  }
  // Cleared only after a completed switch; a forced call with an unknown number leaves it true.
  m_bNew = false;
  Trace("INFO: DecArea: module courant = %s (#%u)\n", target->GetName(), uint32_t(target->m_nId));
}

// The module stays at the head, so it is still the current one, just inactive. SetCurrentModule
// with its number switches it on again.
void CDecArea::DeactivateCurrentModule() {
  if (CDecor* head = CurrentModule()) {
    if (head->m_bActive) head->Activate(m_pAmbient.get(), false);
  }
}

bool CDecArea::Update(double t) {
  // The module's sounds take the absolute time, the ambient ones the step since the last call. The
  // previous time starts at 0, so calls at 0.50 and 0.54 give steps of 0.50 and 0.04.
  double dt = t - m_dPrevTime;
  m_dPrevTime = t;
  if (CDecor* head = CurrentModule()) head->UpdateSounds(t);
  if (m_pAmbient) m_pAmbient->Step(dt);
  return true;
}

CDecor* CDecArea::GetModule(int32_t module) const {
  return module < 0 ? CurrentModule() : FindIn<CDecor>(m_Modules, module);
}

namespace {
// The first node with that id in the list member of the module, or of every module (-1).
template <typename T>
T* FindAcross(const CNodeList& modules, const CDecor* only, int32_t id, bool all,
              CNodeList CDecor::*list) {
  // With all set, the single module is ignored, which is why callers may pass null or the head for
  // it.
  if (!all) return only ? FindIn<T>(only->*list, id) : nullptr;
  // The search starts at the head, so when two modules use the same id the current module's node
  // wins, and the answer can change after a switch.
  for (CNode* n = modules.GetHead(); n; n = n->GetNext()) {
    if (T* found = FindIn<T>(static_cast<CDecor*>(n)->*list, id)) return found;
  }
  return nullptr;
}
}  // namespace

// A negative module searches the whole place here, unlike GetModule, where it means the current
// module. The same holds for the box and exit look-ups below.
CTrigger* CDecArea::GetTrigger(int32_t id, int32_t module) const {
  return FindAcross<CTrigger>(m_Modules, GetModule(module), id, module < 0, &CDecor::m_Triggers);
}
CGFrameNode* CDecArea::GetPosBox(int32_t id, int32_t module) const {
  return FindAcross<CGFrameNode>(m_Modules, GetModule(module), id, module < 0, &CDecor::m_PosBoxes);
}
CGFrameNode* CDecArea::GetInBox(int32_t id, int32_t module) const {
  return FindAcross<CGFrameNode>(m_Modules, GetModule(module), id, module < 0, &CDecor::m_InBoxes);
}
CExitToMod* CDecArea::FindExitToMod(int32_t id, int32_t module) const {
  return FindAcross<CExitToMod>(m_Modules, GetModule(module), id, module < 0, &CDecor::m_Exits);
}

namespace {
CGFrameNode* FirstOf(const CNodeList& modules, const CDecor* only, bool all,
                     CNodeList CDecor::*list) {
  if (!all) return only ? static_cast<CGFrameNode*>((only->*list).GetHead()) : nullptr;
  // Modules with an empty list are passed over, so the result may belong to a module other than
  // the current one.
  for (CNode* n = modules.GetHead(); n; n = n->GetNext()) {
    if (CNode* head = (static_cast<CDecor*>(n)->*list).GetHead())
      return static_cast<CGFrameNode*>(head);
  }
  return nullptr;
}
}  // namespace

CGFrameNode* CDecArea::GetFirstPosBox(int32_t module) const {
  return FirstOf(m_Modules, GetModule(module), module < 0, &CDecor::m_PosBoxes);
}
CGFrameNode* CDecArea::GetFirstInBox(int32_t module) const {
  return FirstOf(m_Modules, GetModule(module), module < 0, &CDecor::m_InBoxes);
}

// The entity must belong to the trigger's own module before its position counts: with a trigger in
// module 2, an entity in module 3 is outside even where their coordinates overlap.
bool CDecArea::InTrigger(CGFrameNode& entity, int32_t id) const {
  CTrigger* trigger = GetTrigger(id, -1);
  if (!trigger) {
    Trace(
        "** WARNING: \xE9"
        "chec CDecArea::InTrigger(%u) : trigger inexistant...\n",
        uint32_t(id));
    return false;
  }
  return trigger->m_nMod == entity.m_nMod && trigger->Contains(*entity.GetFrame());
}

// The output is written on success only, so a caller's preset value survives an unknown trigger.
bool CDecArea::TriggerModule(int32_t id, int32_t& module) const {
  CTrigger* trigger = GetTrigger(id, -1);
  if (!trigger) {
    Trace(
        "** WARNING: \xE9"
        "chec CDecArea::TriggerModule(%u) : trigger inexistant...\n",
        uint32_t(id));
    return false;
  }
  module = trigger->m_nMod;
  return true;
}

// Searches the exits of the entity's own module; an entity without a module number is taken to be
// in the current one.
CExitToMod* CDecArea::FindExitContaining(CGFrameNode& entity) const {
  CDecor* module = GetModule(entity.m_nMod < 0 ? -1 : entity.m_nMod);
  return module ? CDecor::FindExitContaining(entity, module->m_Exits) : nullptr;
}

// The entity supplies only the module; the position tested is the frame, so a spot other than the
// entity's own can be tried.
CExitToMod* CDecArea::GetExitAt(CGFrameNode& entity, CFrame& frame) const {
  CDecor* module = GetModule(entity.m_nMod < 0 ? -1 : entity.m_nMod);
  return module ? CDecor::FindExitAt(frame, module->m_Exits) : nullptr;
}

bool CDecArea::EnableExitToMod(int32_t id, bool on) const {
  CExitToMod* exit = FindExitToMod(id, -1);
  if (!exit) {
    Trace(
        "** WARNING: \xE9"
        "chec CDecArea::EnableExitToMod (%u, %s) : trigger inexistant...\n",
        uint32_t(id), AreaOnOff(on));
    return false;
  }
  exit->SetActive(on);
  return true;
}

// False covers both a switched-off exit and an unknown one; the trace is what tells them apart.
bool CDecArea::ExitToModActive(int32_t id) const {
  CExitToMod* exit = FindExitToMod(id, -1);
  if (!exit) {
    Trace(
        "** WARNING: \xE9"
        "chec CDecArea::ExitToModActive (%u) : trigger inexistant...\n",
        uint32_t(id));
    return false;
  }
  return exit->m_bActive;
}

// Hands out the module's own list, not a copy: changes reach the module, and the pointer ends with
// it.
CNodeList* CDecArea::GetModuleExits(int32_t module) const {
  CDecor* m = GetModule(module);
  return m ? &m->m_Exits : nullptr;
}

// Asks whether module a leads to module b, by a's exits alone, so the answer is one-way. A module
// counts as linked to itself, and a negative a means the current module.
bool CDecArea::IsModuleLinked(int32_t b, int32_t a) const {
  CDecor* m = GetModule(a);
  if (!m) return false;
  if (m->m_nId == b) return true;
  for (CNode* n = m->m_Exits.GetHead(); n; n = n->GetNext()) {
    auto* exit = static_cast<CExitToMod*>(n);
    if (!exit->m_bLink) continue;
    // A module's boxes carry its own number, so the target box of a link to another module is
    // a box of that module: look in m first, then in the place's other modules.
    auto* box = FindIn<CGFrameNode>(m->m_PosBoxes, exit->m_nTargetBox);
    if (!box) box = GetPosBox(exit->m_nTargetBox, b);
    // An exit of module 1 whose target box 40 lies in module 2 links 1 to 2. If module 1 has a box
    // 40 itself, that one is taken, carries number 1 and does not match.
    if (box && box->m_nMod == b) return true;
  }
  return false;
}

bool CDecArea::EnableCameraTrigger(int32_t id, bool on) const {
  if (auto* trigger =
          FindAcross<CTrigger>(m_Modules, nullptr, id, true, &CDecor::m_CameraTriggers)) {
    trigger->SetActive(on);
    return true;
  }
  Trace(
      "** WARNING: tentative d'activation/d\xE9sactivation d'un trigger de cam\xE9ra "
      "inexistant (%u)...\n",
      uint32_t(id));
  return false;
}

// A negative number gives the first collision base in list order, which is not the current
// module's when that module has none. The module keeps ownership.
CColModule* CDecArea::GetColBase(int32_t module) const {
  if (module >= 0) {
    CDecor* m = GetModule(module);
    return m ? m->m_pColBase.get() : nullptr;
  }
  for (CNode* n = m_Modules.GetHead(); n; n = n->GetNext()) {
    if (auto* base = static_cast<CDecor*>(n)->m_pColBase.get()) return base;
  }
  return nullptr;
}

// A module without a collision mesh is traced and passed over, so it cannot stop the others from
// being purged.
bool CDecArea::PurgeCollisionsLists() const {
  for (CNode* n = m_Modules.GetHead(); n; n = n->GetNext()) {
    auto* m = static_cast<CDecor*>(n);
    if (m->m_pColBase) {
      m->m_pColBase->PurgeLists();
    } else {
      Trace(
          "** WARNING: \xE9"
          "chec CDecor[%s]::PurgeCollisionsLists() : module #%u n'a pas de mesh de "
          "collisions...\n",
          m->GetName(), uint32_t(m->m_nId));
    }
  }
  return true;
}

// The first module that knows the id handles the request. The place's ambient sounds are not
// searched.
bool CDecArea::EnableSound(int32_t id, bool on) const {
  for (CNode* n = m_Modules.GetHead(); n; n = n->GetNext()) {
    auto* m = static_cast<CDecor*>(n);
    if (m->m_pSounds && m->m_pSounds->Find(id)) return m->EnableSound(id, on);
  }
  Trace("** WARNING: tentative d'activation/d\xE9sactivation d'un son inexistant (%u)...\n",
        uint32_t(id));
  return false;
}

bool CDecArea::SoundActive(int32_t id) const {
  for (CNode* n = m_Modules.GetHead(); n; n = n->GetNext()) {
    auto* m = static_cast<CDecor*>(n);
    if (!m->m_pSounds) continue;
    // The first match decides, and an entry without a state counts as off.
    if (CDecorSounds::Entry* e = m->m_pSounds->Find(id)) return e->state && e->state->enabled;
  }
  return false;
}

// Goes through the whole list, not just the head, so sounds left over from a module that is no
// longer current stop too.
void CDecArea::StopSounds() {
  for (CNode* n = m_Modules.GetHead(); n; n = n->GetNext()) static_cast<CDecor*>(n)->StopSounds();
  if (m_pAmbient) m_pAmbient->StopAll();
}

bool CDecArea::GetModuleDoorsAngle(int32_t module, uint32_t& angle) const {
  CDecor* m = GetModule(module);
  if (!m) {
    Trace(
        "** WARNING: \xE9"
        "chec CDecArea[%u]::GetModuleDoorsAngle(%d) : module inexistant...\n",
        uint32_t(m_nId), module);
    return false;
  }
  // The angle is read from the script, with the number of the module found, because the argument
  // may be -1.
  return m_pScript->GetDoorsAngle(m_nSectionKind, m_nId, CScriptDec::BLOCK_MOD, m->m_nId, angle);
}

bool CDecArea::ModuleSoundDistances(float& minimum, float& maximum, int32_t module) const {
  CDecor* m = GetModule(module);
  if (!m) {
    Trace(
        "** WARNING: \xE9"
        "chec CDecArea::ModuleSoundDistances(%d) : module inexistant ou pas de module "
        "courant...\n",
        module);
    return false;
  }
  return m->GetSoundDistances(minimum, maximum);
}

int32_t CDecArea::ModuleAudioEnv(int32_t module) const {
  CDecor* m = GetModule(module);
  if (!m) {
    Trace(
        "** WARNING: \xE9"
        "chec CDecArea::ModuleAudioEnv(%d) : module inexistant ou pas de module courant...\n",
        module);
    return 0;
  }
  // Read from the script block on each call; a module without an AENV line gives 0, the same as a
  // missing module.
  return int32_t(Number(CScriptDec::GetEntry(m->Block(), CScriptDec::K_AENV, -1), 0));
}

// The member pointer lets four getters share one look-up and one trace. A stored 0 and a missing
// module look alike to the caller.
int32_t CDecArea::ModuleInt(int32_t module, int32_t CDecor::*field) const {
  CDecor* m = GetModule(module);
  if (!m) {
    Trace(
        "** WARNING: \xE9"
        "chec CDecArea[ %u ]::ModuleName(%d) : module pas charg\xE9...\n",
        uint32_t(m_nId), module);
    return 0;
  }
  return m->*field;
}
int32_t CDecArea::ModuleRotSpeed(int32_t module) const {
  return ModuleInt(module, &CDecor::m_nRotSpeed);
}
int32_t CDecArea::ModuleRotSpeedIni(int32_t module) const {
  return ModuleInt(module, &CDecor::m_nRotSpeedIni);
}
int32_t CDecArea::ModuleAntenna(int32_t module) const {
  return ModuleInt(module, &CDecor::m_nAntenna);
}
int32_t CDecArea::ModuleShadowLevel(int32_t module) const {
  return ModuleInt(module, &CDecor::m_nShadowLevel);
}

bool CDecArea::ModuleRolloff(float& rolloff) const {
  CDecor* m = CurrentModule();
  if (!m) return false;
  // Written before the test, so the output changes even when false is returned. A stored -1 gives
  // false with -1 in the output, so callers must go by the result.
  rolloff = m->m_fRolloff;
  return rolloff >= 0.0f;
}

CGLight* CDecArea::GetAmbientLight(int32_t module) const {
  CDecor* m = GetModule(module);
  return m ? m->m_pAmbient.get() : nullptr;
}
// The walk's position lives in the module, not with the caller: First restarts it and Next
// advances it. Two walks over one module's lamps would disturb each other, and a switch of current
// module during a walk with -1 changes the list being walked.
CGLight* CDecArea::GetFirstLight(int32_t module) const {
  CDecor* m = GetModule(module);
  return m ? CDecor::FirstLamp(m->m_LampIterator) : nullptr;
}
CGLight* CDecArea::GetNextLight(int32_t module) const {
  CDecor* m = GetModule(module);
  return m ? CDecor::NextLamp(m->m_LampIterator) : nullptr;
}
// Uses its own iterator, so a walk over the map lamps can run inside one over the ordinary lamps.
CGLight* CDecArea::GetFirstMapLight(int32_t module) const {
  CDecor* m = GetModule(module);
  return m ? CDecor::FirstLamp(m->m_MapLampIterator) : nullptr;
}
CGLight* CDecArea::GetNextMapLight(int32_t module) const {
  CDecor* m = GetModule(module);
  return m ? CDecor::NextLamp(m->m_MapLampIterator) : nullptr;
}

// Both outputs are left alone when the module is missing or has no shadow light.
bool CDecArea::ShadowFrame(int32_t module, CFrame& frame, float& factor) const {
  CDecor* m = GetModule(module);
  if (!m || !m->m_bHasShadowLight) return false;
  frame = m->m_ShadowFrame;
  factor = m->m_fShadowFactor;
  return true;
}
bool CDecArea::ShadowLightFrame(int32_t module, CFrame& frame) const {
  CDecor* m = GetModule(module);
  if (!m || !m->m_bHasShadowLight) return false;
  frame = m->m_ShadowLightFrame;
  return true;
}
bool CDecArea::ShadeMap(int32_t module) const {
  CDecor* m = GetModule(module);
  return m && m->HasShadeMap();
}
bool CDecArea::Shaded(const CVector& point, int32_t module) const {
  CDecor* m = GetModule(module);
  return m && m->Shaded(point);
}

CNodeList* CDecArea::GetModuleCopies() const {
  auto* copies = new CNodeList;
  for (CNode* n = m_Modules.GetHead(); n; n = n->GetNext()) {
    auto* m = static_cast<CDecor*>(n);
    auto* copy = new CModuleCopy(m->GetName(), m->m_nId);
    // Nodes carry their own list links and so sit in one list at a time; cloning keeps the
    // originals in the module.
    for (CNode* c = m->m_Cameras.GetHead(); c; c = c->GetNext()) copy->m_Cameras.Insert(c->Clone());
    for (CNode* t = m->m_CameraTriggers.GetHead(); t; t = t->GetNext())
      copy->AddCameraTrigger(*static_cast<CTrigger*>(t));
    copies->Insert(copy);
  }
  return copies;
}

// Writes the place's block with a nested MCol block inside it. Restore reads in the same order, so
// the two must change together.
bool CDecArea::Save() const {
  CSaver::BeginBlock();
  CSaver::WriteString("Class", "DecArea");
  CSaver::WriteInt("ID   ", m_nId);
  CSaver::WriteBool("New  ", m_bNew);
  // Left out when no module is loaded; Restore accepts the missing key.
  if (CDecor* head = CurrentModule()) CSaver::WriteInt("Mod  ", head->m_nId);
  CSaver::BeginBlock();
  CSaver::WriteString("Class", "MCol");
  for (CNode* n = m_Modules.GetHead(); n; n = n->GetNext()) {
    if (auto* base = static_cast<CDecor*>(n)->m_pColBase.get()) base->Save();
  }
  CSaver::EndBlock();
  CSaver::EndBlock();
  return true;
}

namespace {
// Succeeds only for a key with exactly one value; otherwise the output keeps what it had.
bool ReadOne(const char* key, const char* format, uint32_t& value) {
  ParseValue v[1] = {};
  int32_t count = 0;
  if (!CRestore::ReadKey(key, format, v, count) || count != 1) return false;
  value = v[0].n;
  return true;
}
}  // namespace

// Needs the place and its modules loaded beforehand, since it switches and adjusts existing
// modules and creates none.
bool CDecArea::Restore() {
  uint32_t value = 0;
  if (!ReadOne("New", "b", value)) {
    Trace(
        "** WARNING: \xE9"
        "chec CDecArea[%d]::Restore() : cl\xE9 'New' inexistante...\n",
        m_nId);
    return false;
  }
  // Whatever was saved: the module switch below follows each module's own active flag.
  m_bNew = true;
  if (!ReadOne("Mod", "u", value)) {
    Trace(
        "** WARNING: CDecArea[%d]::Restore() : pas de module courant sp\xE9"
        "cifi\xE9...\n",
        m_nId);
  } else if (!CurrentModule()) {
    Trace(
        "** WARNING: CDecArea[%d]::Restore() : impossible de restaurer module courant : "
        "aucun module charg\xE9...\n",
        m_nId);
  } else if (int32_t(value) != CurrentModule()->m_nId) {
    // The sign test matters because GetModule reads a negative number as the current module: a
    // saved 4294967295 becomes -1 and would pass as found. With the test it ends in the trace
    // below.
    if (GetModule(int32_t(value)) && int32_t(value) >= 0) {
      SetCurrentModule(int32_t(value), false);
    } else {
      Trace(
          "** WARNING: CDecArea[%d]::Restore() : impossible de restaurer module courant : "
          "module #%u pas charg\xE9...\n",
          m_nId, value);
    }
  }
  // The position is saved around the nested read, so the caller continues from the same spot
  // however far the collision blocks were read.
  CRestore::PushPosition();
  CStrn className;
  uint32_t id = 0;
  bool ok = true;
  // A save without the MCol block is accepted: ok stays true and the collision objects keep their
  // state.
  if (CRestore::NextObject(false, className, id) && className == "MCol") ok = RestoreMeshColli();
  CRestore::PopPosition();
  return ok;
}

bool CDecArea::RestoreMeshColli() {
  CStrn className;
  uint32_t id = 0;
  while (CRestore::NextObject(true, className, id)) {
    if (className == "MColObj") {
      Trace("INFO: CDecArea::RestoreMeshColli() : restauration mesh #%u...\n", id);
      uint32_t module = 0, tag = 0;
      if (!ReadOne("Mod", "u", module)) {
        Trace(
            "** WARNING: \xE9"
            "chec CDecArea::Restore() : objet 'MCol/MColObj' : cl\xE9 'Mod' inexistante...\n");
        return false;
      }
      if (!ReadOne("Tag", "u", tag)) {
        Trace(
            "** WARNING: \xE9"
            "chec CDecArea::Restore() : objet 'MCol/MColObj' : cl\xE9 'Tag' inexistante...\n");
        return false;
      }
      // Other tags change nothing; their block is skipped like the rest.
      if (tag == 0x8000) {
        // The saved module number is only a look-up key: a module not loaded, or one without a
        // collision base, skips the block.
        CColModule* base = int32_t(module) >= 0 ? GetColBase(int32_t(module)) : nullptr;
        if (base) {
          base->EnableObjet(id, false);
        } else {
          Trace(
              "** WARNING: CDecArea::RestoreMeshColli() : module #%u sans collisions, mesh #%u "
              "ignor\xE9...\n",
              module, id);
        }
      }
    }
    // Runs for blocks of unknown classes and for ignored meshes too; without it the next
    // NextObject would not start past the current block.
    if (!CRestore::SkipBlock()) return false;
  }
  return true;
}
