#pragma once
// CGEngine: the facade of the game world, one per game. It owns the decor manager, the object
// manager, the renderer, the background manager and the camera tracker; the game task steps it
// and renders it once per frame, the adventure engine and the interpreter reach cameras,
// collisions, the controlled character and the script timers through it, and it writes and reads
// the world's part of a saved game.
#include <cstdint>
#include <functional>
#include <memory>

#include "common/Node.h"
#include "common/Strn.h"
#include "engine/GRender.h"
#include "world/FXMan.h"

class CDecMan;
class CEntite;
class CGCamera;
class CGTimer;
class CImage;
class CMipImage;
class CObjMan;
class CTracker;
class CWarpMan;
class IMouseTask;
class ISoundMan;

// The neighbours the engine works with; each may be left empty.
struct CGEngineServices {
  ISoundMan* sound = nullptr;          // listener, rolloff and commit (null: no sound)
  FXManFactory fx;                     // the object manager's effect manager
  GRenderFactory render;               // the renderer Init makes (empty: nothing is drawn)
  std::function<void()> streams;       // the stream channels' step (fades)
  std::function<IMouseTask*()> mouse;  // the resident "Mouse" task (null: none)
};

class CGEngine {
 public:
  // Folders end with a backslash; the ignored value is kept for the callers' argument order.
  CGEngine(const char* decorScripts, const char* decorModules, const char* objects,
           const char* backgrounds, const char* sounds, const char* automataFile,
           int32_t shadowMode, int32_t shadowSize, bool backgroundCache, bool softBilinear,
           int32_t ignored, bool softLighting, CGEngineServices services = {});
  ~CGEngine();
  CGEngine(const CGEngine&) = delete;
  CGEngine& operator=(const CGEngine&) = delete;

  bool Init();
  // One frame: 0, 2 when the tracked entity went into another module, -1 on a failure.
  int32_t Run();
  void RenderBest(CImage& target, CImage* depthTarget, uint32_t word);
  bool EnableEnterRender(bool flag);
  void Pause();
  void Resume();
  bool NewQuete(int32_t quest, bool loadFirstPlace);
  bool LoadArea(int32_t place, bool keep, bool keepOld);
  bool InitTracker();

  bool ControlPerso(int32_t id);
  int32_t PlayerID() const;
  bool MoveEntiteToIPBox(int32_t entity, int32_t box, bool orient, bool entry);
  bool Track(int32_t id);
  bool GetTrackTarget(int32_t& id) const;
  CGCamera* CurrentCamera() const;
  bool HasTrackerCamera() const;
  bool EntiteInPause(int32_t id) const;

  void SetViewRect(int32_t x, int32_t y, int32_t width, int32_t height);
  void GetViewRect(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const;
  void AddAlphaRect(uint32_t id, const CRect& rect, int32_t level);
  bool RemAlphaRect(uint32_t id);
  bool GetAlphaRect(uint32_t id, CRect& rect) const;
  void ShowCursor(bool show);
  void MouseActivate(bool active);
  bool EnableColliObjet(int32_t object, int32_t module);
  bool DisableColliObjet(int32_t object, int32_t module);

  // Camera forwarders: false without a tracker.
  bool LockCamera();
  bool UnlockCamera();
  bool CameraLocked() const;
  bool FixCamera();
  bool UnfixCamera();
  bool CameraFixed() const;
  bool ForceCamera(int32_t camera, int32_t module, bool retarget);
  bool RetargetCamera(bool flag);
  bool CameraActive(int32_t id) const;
  bool EnableCamera(int32_t module, int32_t camera);
  bool DisableCamera(int32_t module, int32_t camera);
  bool CameraTriggerActive(int32_t id) const;
  bool EnableCameraTrigger(int32_t trigger, int32_t second);
  bool DisableCameraTrigger(int32_t trigger, int32_t second);

  // Script timers, by number.
  bool CreateTimer(uint32_t id);
  bool ReleaseTimer(uint32_t id);
  bool StartTimer(uint32_t id);
  bool StopTimer(uint32_t id);
  bool PauseTimer(uint32_t id, bool system);
  bool ResumeTimer(uint32_t id, bool system);
  int32_t TimerValue(uint32_t id);
  bool TimerRunning(uint32_t id);
  bool TimerPaused(uint32_t id);

  // The section "Eng" of a saved game and the blocks of the managers; Restore reads them back
  // into a world whose place is loaded.
  bool Save();
  bool Restore();

  CDecMan* DecMan() const { return m_pDecMan; }
  CObjMan* ObjMan() const { return m_pObjMan; }
  CWarpMan* WarpMan() const { return m_pWarpMan; }
  CTracker* Tracker() const { return m_pTracker; }
  IGRender* Render() const { return m_pRender; }
  CMipImage* EnterImage() const { return m_pEnterImage; }
  const CNodeList& Timers() const { return m_Timers; }
  bool Paused() const { return m_bPaused; }

  CDecMan* m_pDecMan = nullptr;
  CObjMan* m_pObjMan = nullptr;
  CWarpMan* m_pWarpMan = nullptr;
  CTracker* m_pTracker = nullptr;
  IGRender* m_pRender = nullptr;
  CStrn m_ObjectsFolder;
  CStrn m_DecorScriptsFolder;
  CStrn m_DecorModulesFolder;
  CStrn m_SoundsFolder;
  CStrn m_BackgroundsFolder;
  bool m_bPaused = false;
  // Set by the adventure engine on an area change and by the game task at game start.
  bool m_bSaveEnterRender = false;
  bool m_bEnterRender = false;
  bool m_bEnterRenderFlag = false;
  CMipImage* m_pEnterImage = nullptr;
  CNodeList m_Timers;  // of CGTimer
  int32_t m_nShadowMode;
  int32_t m_nShadowWidth;
  int32_t m_nShadowHeight;
  bool m_bBackgroundCache;
  bool m_bSoftBilinear;
  bool m_bSoftLighting;

 private:
  CGTimer* FindTimer(uint32_t id);
  // The first entity with exactly this id in lists 0 to 6.
  CEntite* FindListed(int32_t id) const;
  // The background manager drops its backgrounds, the tracker goes to the module.
  void SwitchModule(int32_t module);
  void SetRolloff();
  bool ColliObjet(int32_t object, int32_t module, bool enable);
  bool RestoreTimers();
  // Reads one manager's block: the next object must have this class.
  bool RestoreBlock(const char* className, const std::function<bool()>& restore);
  // Whether the next object of the archive has this class; reads nothing.
  static bool NextObjectIs(const char* className);

  CGEngineServices m_Services;
};

// The current world engine, renderer and background manager (null when none).
extern CGEngine* TheGEngine;
extern IGRender* TheRender;
extern CWarpMan* TheWarpMan;
