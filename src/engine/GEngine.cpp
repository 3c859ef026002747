/*
 * Builds, steps, draws and tears down the game world by joining the decor, object and background
 * managers, the renderer and the camera tracker. The constructor makes the decor and object
 * managers, Init adds the renderer and the background manager, and the tracker comes last, when
 * NewQuete or LoadArea reaches InitTracker. Until then Run and RenderBest return at once. Loads,
 * pauses and camera searches freeze the object manager's time and must release it on each way out.
 */
#include "engine/GEngine.h"

#include "common/Log.h"
#include "decor/DecMan.h"
#include "framework/Clock.h"
#include "image/Image.h"
#include "image/Pixel16.h"
#include "interp/Engines.h"
#include "raster/RasterState.h"
#include "render/Display.h"
#include "render/Tracker.h"
#include "render/Trigger.h"
#include "render/WarpMan.h"
#include "world/ColModule.h"
#include "world/Entity.h"
#include "world/EntitySound.h"
#include "world/GCamera.h"
#include "world/GTimer.h"
#include "world/ObjMan.h"

CGEngine* TheGEngine = nullptr;
IGRender* TheRender = nullptr;
CWarpMan* TheWarpMan = nullptr;

CGEngine::CGEngine(const char* decorScripts, const char* decorModules, const char* objects,
                   const char* backgrounds, const char* sounds, const char* automataFile,
                   int32_t shadowMode, int32_t shadowSize, bool backgroundCache, bool softBilinear,
                   int32_t ignored, bool softLighting, CGEngineServices services)
    : m_ObjectsFolder(objects),
      m_DecorScriptsFolder(decorScripts),
      m_DecorModulesFolder(decorModules),
      m_SoundsFolder(sounds),
      m_BackgroundsFolder(backgrounds),
      m_nShadowMode(shadowMode),
      m_nShadowWidth(shadowSize),
      m_nShadowHeight(shadowSize),
      m_bBackgroundCache(backgroundCache),
      m_bSoftBilinear(softBilinear),
      m_bSoftLighting(softLighting),
      m_Services(std::move(services)) {
  (void)ignored;
  // The decor manager keeps the folder texts it is given: they are the engine's own copies.
  m_pDecMan = new CDecMan(m_DecorScriptsFolder.GetBuffer(), m_DecorModulesFolder.GetBuffer());
  // Set before the object manager is built, so the global already names this engine during that
  // construction; the catch below takes it back.
  TheGEngine = this;
  try {
    m_pObjMan = new CObjMan(m_ObjectsFolder.GetBuffer(), m_pDecMan, automataFile, m_Services.sound,
                            m_Services.fx);
    // The stop before a locked door puts a character where the player sees him, through the
    // camera the player will see his module through: after a load, before any is current, the
    // one the tracker's next search takes.
    m_pObjMan->m_ViewPoint = [this](int32_t module, CVector& eye) {
      // The tracker is looked up at each call, not when the lambda is stored, since none exists
      // yet at this point. With no camera the result is false and eye keeps its value.
      CGCamera* camera = m_pTracker ? m_pTracker->ViewCamera(module) : nullptr;
      if (camera) camera->m_Camera.frame.GetPosition(eye, RootFrame);
      return camera != nullptr;
    };
  } catch (...) {
    // A missing automata file: nothing is left half built.
    TheGEngine = nullptr;
    // A constructor that throws never reaches its destructor, so the decor manager has to be freed
    // by hand here.
    delete m_pDecMan;
    throw;
  }
}

// The renderer goes before the managers Init handed to it, and the object manager before the decor
// manager it was built with. A global is cleared only while it still names this engine's own
// object, so one set by another engine survives.
CGEngine::~CGEngine() {
  if (TheGEngine == this) TheGEngine = nullptr;
  if (m_pRender) {
    delete m_pRender;
    if (TheRender == m_pRender) TheRender = nullptr;
  }
  if (m_pWarpMan) {
    delete m_pWarpMan;
    if (TheWarpMan == m_pWarpMan) TheWarpMan = nullptr;
  }
  delete m_pObjMan;
  delete m_pDecMan;
  delete m_pEnterImage;
  delete m_pTracker;
  m_Timers.DeleteAll();
}

// Fails only when the object manager does, and then neither renderer nor background manager
// exists. Having no renderer is not a failure: the world still runs, undrawn.
bool CGEngine::Init() {
  if (!m_pObjMan->Init()) return false;
  CGRenderArgs args;
  args.shadowMode = m_nShadowMode;
  args.shadowWidth = m_nShadowWidth;
  args.shadowHeight = m_nShadowHeight;
  args.perEntityLights = m_bSoftLighting;
  args.objects = m_pObjMan;
  args.decor = m_pDecMan;
  // The factory's smart pointer gives up ownership here; from now on the destructor must delete
  // the renderer.
  if (m_Services.render) m_pRender = m_Services.render(args).release();
  TheRender = m_pRender;
  // Backgrounds are built with the renderer's own depth format; without a renderer the raster
  // state supplies one.
  CPixelFormat depth;
  if (m_pRender)
    depth = m_pRender->DepthFormat();
  else
    RasterState().GetZBufferFormat(depth);
  m_pWarpMan =
      new CWarpMan(m_BackgroundsFolder.GetBuffer(), depth, m_bBackgroundCache, m_bSoftBilinear,
                   nullptr, 800, 600, m_nShadowWidth, m_nShadowHeight, m_nShadowMode);
  TheWarpMan = m_pWarpMan;
  // The renderer is made first because the background manager needs its depth format, so this link
  // can't travel in the arguments above.
  if (m_pRender) m_pRender->SetWarpMan(m_pWarpMan);
  return true;
}

// Uses the tracker unchecked: Run, the caller, has already returned if there is none.
void CGEngine::SwitchModule(int32_t module) {
  if (m_pWarpMan) m_pWarpMan->EmptyCache();
  m_pTracker->ChangeModule(module);
}

void CGEngine::SetRolloff() {
  float rolloff = -1.0f;
  if (m_pDecMan->ModuleRolloff(rolloff) && m_Services.sound)
    m_Services.sound->ListenerRolloff(rolloff, false);
}

// Entities move first, then the camera search follows where they went, then the listener, streams
// and backgrounds use the camera found. Also returns 0, with nothing stepped, while paused or
// before a place is loaded.
int32_t CGEngine::Run() {
  if (!m_pTracker || m_bPaused) return 0;
  m_pDecMan->Update();
  const int32_t result = m_pObjMan->Run(m_pTracker->Target());
  // The module is switched before the zone search so that the search already works in the new
  // module. If the search then fails, -1 replaces the 2.
  if (result == 2) {
    int32_t module = -1;
    if (m_pDecMan->CurrentModule(module)) {
      SwitchModule(module);
      SetRolloff();
    }
  }
  // The zone search (and the background it may load) is not entity time.
  m_pObjMan->FreezeTime();
  if (!m_pTracker->SearchZone()) {
    m_pObjMan->UnFreezeTime();
    return -1;
  }
  if (CGCamera* camera = m_pTracker->CurrentCamera())
    if (m_Services.sound) m_Services.sound->SetListener(camera->m_Camera.frame, false);
  m_pObjMan->UnFreezeTime();
  if (m_Services.streams) m_Services.streams();
  if (m_pWarpMan && !m_pWarpMan->Run()) return -1;
  return result;
}

void CGEngine::RenderBest(CImage& target, CImage* depthTarget, uint32_t word) {
  if (!m_pTracker) return;
  CGCamera* camera = m_pTracker->CurrentCamera();
  const bool rendered = camera && m_pRender;
  if (rendered) m_pRender->Render(*camera, target, depthTarget, word);
  // Committed even when nothing is drawn, so sound does not depend on a camera or a renderer.
  if (m_Services.sound) m_Services.sound->Commit3D();
  // Takes one picture per request: the image must exist from EnableEnterRender, and clearing
  // m_bSaveEnterRender stops later frames from overwriting it.
  if (rendered && m_bEnterRender && m_bSaveEnterRender && m_pEnterImage) {
    Trace("INFO: CGEngine::RenderBest() : sauvegarde rendu enter...\n");
    // Corners are inclusive: an 800 by 600 target gives 0, 0, 799, 599.
    const CRect all(0, 0, int32_t(target.Width()) - 1, int32_t(target.Height()) - 1);
    const CRect entry(0, 0, int32_t(m_pEnterImage->Width()) - 1,
                      int32_t(m_pEnterImage->Height()) - 1);
    CWarpMan::CopyImageRect(*m_pEnterImage, entry, target, all);
    m_bSaveEnterRender = false;
  }
}

// A second call keeps the first image and the first flag, and still returns true.
bool CGEngine::EnableEnterRender(bool flag) {
  if (m_bEnterRender) {
    Trace("** WARNING: CGEngine::EnableEnterRender() : rendu d\xE9j\xE0 actif...\n");
    return true;
  }
  int32_t x = 0, y = 0, width = ScreenWidth, height = ScreenHeight;
  if (m_pRender) m_pRender->GetViewRect(x, y, width, height);
  // Negative sizes become 0 before the cast; -1 would otherwise turn into 4294967295.
  m_pEnterImage = new CMipImage(uint32_t(width > 0 ? width : 0), uint32_t(height > 0 ? height : 0),
                                ScreenPixelFormat, 0, 1);
  m_bEnterRender = true;
  m_bEnterRenderFlag = flag;
  return true;
}

void CGEngine::Pause() {
  // This test and its twin in Resume keep freezes and releases paired however often either is
  // called.
  if (m_bPaused) return;
  m_pDecMan->StopSounds();
  m_pObjMan->FreezeTime();
  m_bPaused = true;
  for (CNode* n = m_Timers.GetHead(); n; n = n->GetNext()) PauseTimer(uint32_t(n->m_nId), false);
}

void CGEngine::Resume() {
  if (!m_bPaused) return;
  m_pObjMan->UnFreezeTime();
  m_bPaused = false;
  for (CNode* n = m_Timers.GetHead(); n; n = n->GetNext()) ResumeTimer(uint32_t(n->m_nId), false);
  // Idle time restarts from now, so the length of the pause does not count as inactivity.
  if (CEntite* first = m_pObjMan->GetFirstEntite(-1, false, false, false))
    first->m_dIdleSince = Vexagen::GetTime();
}

bool CGEngine::NewQuete(int32_t quest, bool loadFirstPlace) {
  m_pObjMan->ResetTime();
  m_pObjMan->FreezeTime();
  // The tracker is set up only when the first place is loaded too; without it, success leaves the
  // tracker as it was and LoadArea has to follow before a first Run can do anything.
  if (!m_pDecMan->NewQuete(quest, loadFirstPlace) || (loadFirstPlace && !InitTracker())) {
    m_pObjMan->UnFreezeTime();
    return false;
  }
  m_pObjMan->UnFreezeTime();
  return true;
}

bool CGEngine::LoadArea(int32_t place, bool keep, bool keepOld) {
  m_pObjMan->ResetTime();
  m_pObjMan->FreezeTime();
  // InitTracker needs the place LoadArea has just made current, so the order matters; the rolloff
  // is read only once both have succeeded.
  if (!m_pDecMan->LoadArea(place, keep, keepOld) || !InitTracker()) {
    m_pObjMan->UnFreezeTime();
    return false;
  }
  SetRolloff();
  m_pObjMan->UnFreezeTime();
  return true;
}

bool CGEngine::InitTracker() {
  int32_t place = -1;
  if (!m_pDecMan->CurrentArea(place)) {
    Trace("** WARNING: CGEngine::InitTracker() : aucun lieu charg\xE9...\n");
    return false;
  }
  CNodeList* modules = m_pDecMan->GetModuleCopies();
  // An existing tracker is kept and given the new module list, so pointers to it stay valid from
  // place to place.
  if (m_pTracker)
    m_pTracker->SetModules(modules);
  else
    m_pTracker = new CTracker(modules, m_pWarpMan, ScreenWidth, ScreenHeight, nullptr);
  // Decor objects and doors belong to the loaded place, so they are bound again after each load.
  m_pObjMan->BindDecorObjects(m_pDecMan->GetFixedDecorObjects(), m_pDecMan->GetDecorObjects(),
                              place);
  m_pObjMan->BindDoors(m_pDecMan->GetDoors(), place);
  return true;
}

// The controlled character is the head of the character list; an empty list gives -1.
int32_t CGEngine::PlayerID() const {
  auto* first = static_cast<CEntite*>(m_pObjMan->m_Lists[LIST_CHARACTERS].GetHead());
  return first ? first->m_nId : -1;
}

// Lists are searched in ascending order, so the lowest list wins if an id occurs twice. Here -1 is
// an id like the rest, not a name for the controlled character.
CEntite* CGEngine::FindListed(int32_t id) const {
  for (int32_t list = 0; list < LIST_ALTER_EGOS; ++list)
    if (CEntite* e = m_pObjMan->FindInList(list, id)) return e;
  return nullptr;
}

bool CGEngine::Track(int32_t id) {
  CEntite* entity = FindListed(id);
  if (!entity) {
    Trace("** WARNING: CGEngine::Track (%u) : entit\xE9 #%u inexistante...\n", uint32_t(id),
          uint32_t(id));
    return false;
  }
  // Without a tracker, TheTrackedEntite is left alone too, so it changes only together with the
  // tracker's target.
  if (!m_pTracker) return false;
  m_pTracker->SetTarget(entity);
  TheTrackedEntite = entity;
  return true;
}

bool CGEngine::GetTrackTarget(int32_t& id) const {
  if (!m_pTracker || !m_pTracker->Target()) return false;
  id = m_pTracker->Target()->m_nId;
  return true;
}

CGCamera* CGEngine::CurrentCamera() const {
  return m_pTracker ? m_pTracker->CurrentCamera() : nullptr;
}

bool CGEngine::HasTrackerCamera() const { return m_pTracker && m_pTracker->CurrentCamera(); }

// An unknown id reads as not paused.
bool CGEngine::EntiteInPause(int32_t id) const {
  CEntite* entity = FindListed(id);
  return entity && entity->InPause();
}

void CGEngine::SetViewRect(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (m_pRender) m_pRender->SetViewRect(x, y, width, height);
}

// Without a renderer the four values stay as the caller set them, which is why EnableEnterRender
// fills in the screen size first.
void CGEngine::GetViewRect(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const {
  if (m_pRender) m_pRender->GetViewRect(x, y, width, height);
}

void CGEngine::AddAlphaRect(uint32_t id, const CRect& rect, int32_t level) {
  if (m_pRender) m_pRender->AddAlphaRect(id, rect, level);
}

bool CGEngine::RemAlphaRect(uint32_t id) { return m_pRender && m_pRender->RemAlphaRect(id); }

bool CGEngine::GetAlphaRect(uint32_t id, CRect& rect) const {
  return m_pRender && m_pRender->GetAlphaRect(id, rect);
}

void CGEngine::ShowCursor(bool show) {
  // Both the function and the task it returns may be missing; either way the call does nothing.
  if (IMouseTask* mouse = m_Services.mouse ? m_Services.mouse() : nullptr) mouse->SetVisible(show);
}

void CGEngine::MouseActivate(bool active) {
  if (IMouseTask* mouse = m_Services.mouse ? m_Services.mouse() : nullptr) mouse->SetActive(active);
}

bool CGEngine::ColliObjet(int32_t object, int32_t module, bool enable) {
  // The cast gives null both for a module without a collision base and for a base of another
  // class, and the result is then false.
  auto* base = dynamic_cast<CColBase*>(m_pDecMan->GetColBase(module));
  return base && base->EnableObjet(uint32_t(object), enable);
}

bool CGEngine::EnableColliObjet(int32_t object, int32_t module) {
  return ColliObjet(object, module, true);
}

bool CGEngine::DisableColliObjet(int32_t object, int32_t module) {
  return ColliObjet(object, module, false);
}

bool CGEngine::LockCamera() { return m_pTracker && m_pTracker->LockCamera(true); }
bool CGEngine::UnlockCamera() { return m_pTracker && m_pTracker->LockCamera(false); }
bool CGEngine::FixCamera() { return m_pTracker && m_pTracker->FixCamera(true); }
bool CGEngine::UnfixCamera() { return m_pTracker && m_pTracker->FixCamera(false); }

// The flag is read from the current camera, so the answer can change when the tracker moves to
// another one.
bool CGEngine::CameraLocked() const {
  const CGCamera* camera = CurrentCamera();
  return camera && camera->m_bLocked;
}

bool CGEngine::CameraFixed() const {
  const CGCamera* camera = CurrentCamera();
  return camera && camera->m_bFixed;
}

bool CGEngine::ForceCamera(int32_t camera, int32_t module, bool retarget) {
  if (!m_pTracker) return false;
  m_pObjMan->FreezeTime();
  // The result is held so that time is released before returning, whether or not the camera was
  // forced.
  const bool forced = m_pTracker->ForceCamera(camera, module, retarget);
  m_pObjMan->UnFreezeTime();
  return forced;
}

bool CGEngine::RetargetCamera(bool flag) { return m_pTracker && m_pTracker->Retarget(flag); }

bool CGEngine::CameraActive(int32_t id) const {
  const CGCamera* camera = CurrentCamera();
  return camera && camera->m_nId == id;
}

// The module comes first here but second in the tracker: EnableCamera(3, 7) asks it for camera 7
// of module 3.
bool CGEngine::EnableCamera(int32_t module, int32_t camera) {
  return m_pTracker && m_pTracker->EnableCamera(camera, module, true);
}

bool CGEngine::DisableCamera(int32_t module, int32_t camera) {
  return m_pTracker && m_pTracker->EnableCamera(camera, module, false);
}

bool CGEngine::CameraTriggerActive(int32_t id) const {
  if (!m_pTracker) return false;
  const CTrigger* trigger = m_pTracker->CurrentTrigger();
  return trigger && trigger->m_nId == id;
}

// The decor manager goes first, and its refusal leaves the tracker untouched. Before a tracker
// exists, its acceptance alone is a success.
bool CGEngine::EnableCameraTrigger(int32_t trigger, int32_t second) {
  if (!m_pDecMan->EnableCameraTrigger(trigger, true)) return false;
  return !m_pTracker || m_pTracker->EnableTrigger(trigger, second, true);
}

bool CGEngine::DisableCameraTrigger(int32_t trigger, int32_t second) {
  if (!m_pDecMan->EnableCameraTrigger(trigger, false)) return false;
  return !m_pTracker || m_pTracker->EnableTrigger(trigger, second, false);
}
