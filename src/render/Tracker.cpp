/*
 * Chooses which camera of the loaded modules shows the target and tells the warp manager to
 * display it. The record at the head of the module list is the current module, and the zone search
 * and the default camera both start from it. A camera is kept while it is locked or the target is
 * still in its trigger; otherwise the first matching trigger selects the next one through an id
 * shared by trigger and camera. SwitchCamera is the one place that takes up a new camera, its
 * trigger and its module together. Saving writes the flags of cameras and triggers in list order,
 * and restoring matches them back by that order.
 */
#include "render/Tracker.h"

#include <cmath>
#include <string>
#include <vector>

#include "common/Log.h"
#include "common/Restore.h"
#include "common/Saver.h"
#include "common/Strn.h"
#include "geometry3d/Frame.h"
#include "geometry3d/Quaternion.h"
#include "render/ModuleCopy.h"
#include "render/Trigger.h"
#include "render/WarpMan.h"
#include "world/Entity.h"
#include "world/GCamera.h"

namespace {

CGCamera* CameraById(const CModuleCopy& module, int32_t id) {
  return static_cast<CGCamera*>(module.m_Cameras.FindById(id));
}
CTrigger* TriggerById(const CModuleCopy& module, int32_t id) {
  return static_cast<CTrigger*>(module.m_CameraTriggers.FindById(id));
}
CGCamera* FirstActiveCamera(const CModuleCopy& module) {
  for (CNode* c = module.m_Cameras.GetHead(); c; c = c->GetNext())
    if (static_cast<CGCamera*>(c)->m_bActive) return static_cast<CGCamera*>(c);
  return nullptr;
}

// The rotation that looks from `from` toward `to`, up being -Y, made a unit quaternion; false
// when the two points coincide.
bool LookAt(const CVector& from, const CVector& to, CQuaternion& rotation) {
  CQuaternion q(to - from, CVector(0.0f, -1.0f, 0.0f));
  const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  // Written as a negated comparison so that a length that is not a number fails as well as zero;
  // dividing by either would spoil the rotation.
  if (!(length > 0.0f) || !std::isfinite(length)) return false;
  rotation = CQuaternion(q.x / length, q.y / length, q.z / length, q.w / length);
  return true;
}

// One camera or trigger block of a saved tracker.
struct SavedFlags {
  bool camera;
  int32_t id;
  bool active, fixed, locked;
};

// Leaves value as it was when the key is missing or does not hold exactly one boolean.
bool ReadBool(const char* key, bool& value) {
  ParseValue v[1] = {};
  int32_t count = 0;
  if (!CRestore::ReadKey(key, "b", v, count) || count != 1) return false;
  value = v[0].n != 0;
  return true;
}

// The blocks a module record writes, in order: its cameras, then its triggers each followed by
// its chain.
std::vector<SavedFlags> Layout(const CModuleCopy& module) {
  // The flags are filled with false as placeholders; the matching compares the kind and the id
  // alone.
  std::vector<SavedFlags> layout;
  for (CNode* c = module.m_Cameras.GetHead(); c; c = c->GetNext())
    layout.push_back({true, c->m_nId, false, false, false});
  for (CNode* n = module.m_CameraTriggers.GetHead(); n; n = n->GetNext())
    for (CTrigger* t = static_cast<CTrigger*>(n); t; t = t->Linked())
      layout.push_back({false, t->m_nId, false, false, false});
  return layout;
}

}  // namespace

CTracker::CTracker(CNodeList* modules, CWarpMan* warpMan, int32_t width, int32_t height,
                   CEntite* target)
    : m_pTarget(target),
      m_pModules(modules ? modules : new CNodeList),
      m_pWarpMan(warpMan),
      m_nWidth(width),
      m_nHeight(height) {
  SetupCameras();
}

CTracker::~CTracker() = default;

void CTracker::SetupCameras() {
  // Degrees to radians with pi as a float and 1/180 as a double, rounded to float once.
  const long double factor =
      static_cast<long double>(3.1415927f) * static_cast<long double>(1.0 / 180.0);
  // Gives each camera the view's size and centre and its field of view in radians, 90 degrees
  // becoming about 1.5708. It has to run again for each new module list, as those cameras have not
  // been set up.
  for (CNode* m = m_pModules->GetHead(); m; m = m->GetNext()) {
    auto* module = static_cast<CModuleCopy*>(m);
    for (CNode* c = module->m_Cameras.GetHead(); c; c = c->GetNext()) {
      auto* camera = static_cast<CGCamera*>(c);
      camera->m_nWidth = m_nWidth;
      camera->m_nHeight = m_nHeight;
      camera->m_Camera.SetCenter(float(m_nWidth) * 0.5f, float(m_nHeight) * 0.5f);
      camera->m_Camera.SetViewport(0, m_nHeight - 1, m_nWidth - 1, 0);
      camera->m_Camera.SetProjection(float(static_cast<long double>(camera->m_fFov) * factor),
                                     m_nWidth, m_nHeight, m_nWidth, m_nHeight);
    }
  }
}

void CTracker::SetModules(CNodeList* modules) {
  // A null list is replaced by an empty one, so the rest of the class can use m_pModules without a
  // test.
  m_pModules.reset(modules ? modules : new CNodeList);
  SetupCameras();
  // These may point into the list just replaced, so they are cleared before anything can use them.
  m_pCamera = nullptr;
  m_pTrigger = nullptr;
  m_pModule = nullptr;
}

// The camera and trigger are dropped even if the module is not found, so Holds is false until
// another switch succeeds.
void CTracker::ChangeModule(int32_t n) {
  SetModule(n);
  m_pCamera = nullptr;
  m_pTrigger = nullptr;
}

CModuleCopy* CTracker::FindModule(int32_t n) const {
  return static_cast<CModuleCopy*>(m_pModules->FindById(n));
}

// Any negative number means the current module, the one at the head of the list.
CModuleCopy* CTracker::ModuleOrHead(int32_t module) const {
  return module < 0 ? static_cast<CModuleCopy*>(m_pModules->GetHead()) : FindModule(module);
}

bool CTracker::SetModule(int32_t n) {
  // Asking for the current number succeeds at once, without a search or a change to the list
  // order.
  if (n == m_nModule) return true;
  CModuleCopy* module = FindModule(n);
  if (!module) {
    Trace(
        "** WARNING: \xE9"
        "chec CTracker::SetModule (%u) : module inexistant...\n",
        uint32_t(n));
    return false;
  }
  m_nModule = n;
  // Moving the record to the front is what makes it current for DefaultCamera, FindZone and
  // ModuleOrHead.
  m_pModules->Remove(module);
  m_pModules->Insert(module, m_pModules->GetHead());
  Trace("Tracker: module courant = %s (#%u)\n", module->GetName(), uint32_t(n));
  return true;
}

// Returns the first trigger, in list order and then along its chain, that belongs to the target's
// module, contains it and has an active camera with the same id. The current module wins where
// zones overlap, being first. The target must not be null, and found is left untouched when
// nothing matches.
CTrigger* CTracker::FindZone(CModuleCopy*& found) const {
  CFrame& frame = *m_pTarget->GetFrame();
  for (CNode* m = m_pModules->GetHead(); m; m = m->GetNext()) {
    auto* module = static_cast<CModuleCopy*>(m);
    for (CNode* n = module->m_CameraTriggers.GetHead(); n; n = n->GetNext()) {
      for (CTrigger* t = static_cast<CTrigger*>(n); t; t = t->Linked()) {
        if (t->m_nMod != m_pTarget->m_nMod || !t->Contains(frame)) continue;
        CGCamera* camera = CameraById(*module, t->m_nId);
        if (!camera || !camera->m_bActive) continue;
        found = module;
        return t;
      }
    }
  }
  return nullptr;
}

bool CTracker::Holds() const {
  if (!m_pCamera || !m_pCamera->m_bActive) return false;
  // The lock is tested before the trigger, so a locked camera holds wherever the target goes, as
  // long as it is active.
  if (m_pCamera->m_bLocked) return true;
  return m_pTrigger && m_pTarget && m_pTrigger->m_nMod == m_pTarget->m_nMod &&
         m_pTrigger->Contains(*m_pTarget->GetFrame());
}

// The trigger with the camera's id may be missing; the camera is returned all the same, with a
// null trigger.
CGCamera* CTracker::DefaultCamera(CModuleCopy*& module, CTrigger*& trigger) const {
  module = static_cast<CModuleCopy*>(m_pModules->GetHead());
  CGCamera* camera = module ? FirstActiveCamera(*module) : nullptr;
  trigger = camera ? TriggerById(*module, camera->m_nId) : nullptr;
  return camera;
}

// Works out the choice without changing the tracker, which lets ViewCamera ask for it. The order
// is the held camera, a zone around the target, the present camera if still active with a trigger,
// then the default.
CGCamera* CTracker::NextCamera(CModuleCopy*& module, CTrigger*& trigger) const {
  module = m_pModule;
  trigger = m_pTrigger;
  if (!m_pTarget || Holds()) return m_pCamera;
  if ((trigger = FindZone(module))) return CameraById(*module, trigger->m_nId);
  if (m_pCamera && m_pTrigger && m_pCamera->m_bActive) {
    // The failed search has set trigger to null, so both results are put back to the present ones.
    module = m_pModule;
    trigger = m_pTrigger;
    return m_pCamera;
  }
  return DefaultCamera(module, trigger);
}

bool CTracker::SearchZone() {
  if (!m_pTarget || Holds()) return true;
  Trace("Tracker: recherche d'une nouvelle zone...\n");
  CModuleCopy* module = nullptr;
  CTrigger* trigger = FindZone(module);
  if (!trigger) {
    SetDefaultCamera();
    return true;
  }
  // A zone found in another module makes that module current before the camera is switched.
  if (module != m_pModules->GetHead()) SetModule(module->m_nId);
  // The target has entered another trigger of the camera already shown, so the trigger is updated
  // and no warp is set.
  if (m_pCamera && m_pCamera->m_nMod == trigger->m_nMod && m_pCamera->m_nId == trigger->m_nId) {
    m_pTrigger = trigger;
    return true;
  }
  m_pTarget->m_bLastReached = true;
  m_pTarget->m_nBowState = 0;
  return SwitchCamera(module, CameraById(*module, trigger->m_nId), trigger);
}

bool CTracker::SetDefaultCamera() {
  // Outside all zones the present camera stays on while it is active and has a trigger; the false
  // result means that no switch was made.
  if (m_pCamera && m_pTrigger && m_pCamera->m_bActive) return false;
  CModuleCopy* module = nullptr;
  CTrigger* trigger = nullptr;
  if (CGCamera* camera = DefaultCamera(module, trigger)) {
    SwitchCamera(module, camera, trigger);
    return true;
  }
  Trace(
      "** WARNING: \xE9"
      "chec CTracker::SetDefaultCamera() : aucune cam\xE9ra active dans le module courant...\n");
  return false;
}

CGCamera* CTracker::ViewCamera(int32_t module) const {
  CModuleCopy* record = nullptr;
  CTrigger* trigger = nullptr;
  CGCamera* camera = NextCamera(record, trigger);
  // The tracker's own choice is used if it lies in the module asked for; otherwise that module's
  // first active camera stands in.
  if (camera && record && record->m_nId == module) return camera;
  record = FindModule(module);
  return record ? FirstActiveCamera(*record) : nullptr;
}

bool CTracker::SwitchCamera(CModuleCopy* module, CGCamera* camera, CTrigger* trigger) {
  if (!module || !camera || !m_pWarpMan) return false;
  CStrn name;
  // The warp's name is the module's name followed by the camera's id in at least two digits:
  // module "Cave" and camera 3 give "Cave03".
  name.Format("%s%02u", module->GetName() ? module->GetName() : "", uint32_t(camera->m_nId));
  // The tracker's members change after the warp is accepted, so a failure leaves the previous
  // camera, trigger and module in place.
  if (!m_pWarpMan->SetWarp(name, camera->m_Camera)) return false;
  camera->m_bFixed = true;
  m_pCamera = camera;
  m_pTrigger = trigger;
  m_pModule = module;
  return true;
}

bool CTracker::Retarget(bool force) {
  if (m_bAimFrozen || !m_pCamera) return false;
  // Forcing freezes the aim without turning the camera, and later calls return false while the
  // freeze lasts.
  if (force) {
    m_bAimFrozen = true;
    return true;
  }
  if (!m_pTarget) return false;
  CFrame& eye = m_pCamera->m_Camera.frame;
  CFrame& aim = *m_pTarget->GetFrame();
  // Both world placements are brought up to date before their positions are read, or the rotation
  // could come from old ones.
  eye.UpdateWorld();
  aim.UpdateWorld();
  CQuaternion rotation;
  // If the two points coincide there is no direction to look in, so the camera keeps its rotation
  // and the call still succeeds.
  if (LookAt(eye.WorldPosition(), aim.WorldPosition(), rotation))
    eye.SetRotation(RootFrame, rotation);
  return true;
}

bool CTracker::LockCamera(bool on) {
  if (!m_pCamera) return false;
  m_pCamera->m_bLocked = on;
  return true;
}

bool CTracker::FixCamera(bool on) {
  if (!m_pCamera) return false;
  m_pCamera->m_bFixed = on;
  return true;
}

bool CTracker::IsFixed() const { return m_pCamera && m_pCamera->m_bFixed; }

bool CTracker::ForceCamera(int32_t id, int32_t module, bool retarget) {
  CModuleCopy* record =
      module == -1 ? static_cast<CModuleCopy*>(m_pModules->GetHead()) : FindModule(module);
  if (!record) return false;
  CGCamera* camera = CameraById(*record, id);
  if (!camera || !camera->m_bActive) return false;
  // A camera already shown is not warped to again, but it is still locked below.
  if (camera != m_pCamera && !SwitchCamera(record, camera, TriggerById(*record, id))) return false;
  // The lock makes Holds true while the camera is active, so the zone search does not replace it
  // until it is unlocked.
  m_pCamera->m_bLocked = true;
  if (retarget) Retarget(true);
  return true;
}

bool CTracker::EnableCamera(int32_t id, int32_t module, bool on) {
  return EnableNode(&CModuleCopy::m_Cameras, "EnableCamera", id, module, on);
}

bool CTracker::EnableTrigger(int32_t id, int32_t module, bool on) {
  return EnableNode(&CModuleCopy::m_CameraTriggers, "EnableTrigger", id, module, on);
}

// The member pointer selects the camera or trigger list, so both public calls share the lookup,
// the warning and the SetActive call.
bool CTracker::EnableNode(CNodeList CModuleCopy::*list, const char* operation, int32_t id,
                          int32_t module, bool on) {
  CModuleCopy* record = ModuleOrHead(module);
  auto* node = record ? static_cast<CGNode*>((record->*list).FindById(id)) : nullptr;
  if (!node) {
    Trace(
        "** WARNING: CTracker::%s (%u, %u, %u) : module et/ou cam\xE9ra "
        "inexistant(s)...\n",
        operation, uint32_t(id), uint32_t(module), on ? 1u : 0u);
    return false;
  }
  node->SetActive(on);
  return true;
}

bool CTracker::Save() const {
  CSaver::BeginBlock();
  CSaver::WriteString("Class", "Tracker");
  // Without a target there is no id to write; the key is not read back.
  CSaver::WriteUInt("Target", m_pTarget ? uint32_t(m_pTarget->m_nId) : 0u);
  CSaver::WriteUInt("Mod", uint32_t(m_nModule));
  // This order, cameras first and then triggers with their chains, must stay the same as in
  // Layout, since the blocks are matched back by position.
  for (CNode* m = m_pModules->GetHead(); m; m = m->GetNext()) {
    auto* module = static_cast<CModuleCopy*>(m);
    for (CNode* c = module->m_Cameras.GetHead(); c; c = c->GetNext())
      static_cast<CGCamera*>(c)->Save();
    for (CNode* n = module->m_CameraTriggers.GetHead(); n; n = n->GetNext())
      for (CTrigger* t = static_cast<CTrigger*>(n); t; t = t->Linked()) t->Save();
  }
  CSaver::EndBlock();
  return true;
}

bool CTracker::Restore() {
  Trace("INFO: CTracker::Restore ()...\n");
  ParseValue v[1] = {};
  int32_t count = 0;
  if (!CRestore::ReadKey("Mod", "d", v, count) || count != 1) {
    Trace(
        "** WARNING: \xE9"
        "chec CTracker::Restore() : cl\xE9 'Mod' inexistante...\n");
    return false;
  }
  // The saved module moves to the front before the flags are restored, because the matching below
  // tries records in list order.
  SetModule(int32_t(v[0].n));
  RestoreFlags();
  Trace("INFO: fin CTracker::Restore ()...\n");
  return true;
}

void CTracker::RestoreFlags() {
  std::vector<SavedFlags> saved;
  // The scan moves the reader through the nested blocks; the saved position is put back afterwards
  // for whoever reads next.
  CRestore::PushPosition();
  CStrn className;
  uint32_t id = 0;
  while (CRestore::NextObject(true, className, id)) {
    SavedFlags flags{className == "GCamera", int32_t(id), true, false, false};
    const bool known = flags.camera || className == "Trigger";
    // Triggers need the active flag alone, cameras all three. A block of another class or with a
    // missing key is left out of the list.
    const bool read =
        ReadBool("Active", flags.active) &&
        (!flags.camera || (ReadBool("Fixed", flags.fixed) && ReadBool("Locked", flags.locked)));
    if (known && read) saved.push_back(flags);
    if (!CRestore::SkipBlock()) break;
  }
  CRestore::PopPosition();

  // The blocks name no module: each run of blocks goes to the first module record, in the
  // current list order and not matched yet, whose own cameras and triggers (with their chains)
  // have exactly those kinds and ids in that order. A run that fits no record ends the matching.
  std::vector<CModuleCopy*> unmatched;
  for (CNode* m = m_pModules->GetHead(); m; m = m->GetNext()) {
    auto* module = static_cast<CModuleCopy*>(m);
    // A record with no cameras or triggers would fit anywhere without using up a block, so it is
    // not a candidate.
    if (!Layout(*module).empty()) unmatched.push_back(module);
  }
  size_t at = 0;
  while (at < saved.size()) {
    bool matched = false;
    for (auto it = unmatched.begin(); it != unmatched.end(); ++it) {
      const std::vector<SavedFlags> layout = Layout(**it);
      if (at + layout.size() > saved.size()) continue;
      bool fits = true;
      for (size_t i = 0; i < layout.size() && fits; ++i)
        fits = layout[i].camera == saved[at + i].camera && layout[i].id == saved[at + i].id;
      if (!fits) continue;
      CModuleCopy& module = **it;
      // The index runs through the saved blocks in step with the lists, which works because the
      // fit was checked in this same order.
      size_t i = at;
      for (CNode* c = module.m_Cameras.GetHead(); c; c = c->GetNext(), ++i) {
        auto* camera = static_cast<CGCamera*>(c);
        camera->SetActive(saved[i].active);
        camera->m_bFixed = saved[i].fixed;
        camera->m_bLocked = saved[i].locked;
      }
      for (CNode* n = module.m_CameraTriggers.GetHead(); n; n = n->GetNext())
        for (CTrigger* t = static_cast<CTrigger*>(n); t; t = t->Linked(), ++i)
          t->SetActive(saved[i].active);
      // With records of 3 and 2 entries and five saved blocks, the position goes from 0 to 3 to 5.
      // Erasing the record keeps a later run with the same ids from landing on it twice.
      at += layout.size();
      unmatched.erase(it);
      matched = true;
      break;
    }
    if (!matched) {
      Trace(
          "** WARNING: CTracker::Restore() : cam\xE9ras et d\xE9"
          "clencheurs sauvegard\xE9s sans "
          "module correspondant, ignor\xE9s...\n");
      break;
    }
  }
}
