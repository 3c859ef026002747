/*
 * Gives scripts their access to the game world by implementing IGEngine on top of one CGEngine.
 * The interpreter calls through the interface with plain words, and the implementation converts
 * them and forwards the call at once, so nothing is queued or remembered here. Operations with a
 * bool result generally report the answer of the engine or a manager, while a void operation gives
 * the script no sign of failure.
 */
#pragma once
// The interpreter's view of the game world (IGEngine) over the world engine, its object manager
// and its decor manager: each operation goes to the engine operation of its name.
#include "interp/Engines.h"

// A forward declaration is enough because only a reference is held; the implementation includes
// the full class.
class CGEngine;

class CInterpWorld : public IGEngine {
 public:
  // The engine is borrowed, not owned, and must outlive this object.
  explicit CInterpWorld(CGEngine& engine) : m_Engine(engine) {}

  void ShowCursor(bool show) override;
  void MouseActivate(bool active) override;

  void GoZI(uint32_t a, uint32_t b, uint32_t c) override;
  bool IsGoZIPending() override;
  // This and the next two do nothing when the entity is not found.
  void RangeArc(uint32_t entity) override;
  void PrendArc(uint32_t entity, bool flag) override;
  void ForcePause(uint32_t entity, int32_t state, bool flag) override;
  void SetEntiteObjType(uint32_t entity, uint32_t type) override;
  void SetEntiteState(uint32_t entity, const char* state) override;
  bool AccessMain(uint32_t character, uint32_t slot) override;
  bool AccessLinked(uint32_t object) override;
  void AttachMain(uint32_t character, uint32_t object, uint32_t slot) override;
  void DetachMain(uint32_t character, uint32_t slot) override;
  void BeginOrientationEntiteVersEntite(uint32_t entity, uint32_t target) override;
  void BeginOrientationEntiteVersBox(uint32_t entity, uint32_t box) override;
  void EntiteGoBox(uint32_t entity, uint32_t box, uint32_t distance, uint32_t flag) override;
  void EntiteGoIBox(uint32_t entity, uint32_t box, uint32_t distance, uint32_t flag) override;
  void EntiteGoEntite(uint32_t entity, uint32_t target, uint32_t distance, uint32_t flag) override;
  // The four registrations take ownership of the callback only when they return true. After false,
  // or for a null callback, the caller keeps what it passed.
  bool EntiteCallback(CWaitCallback* callback, uint32_t entity) override;
  bool RegisterVFXCallback(CWaitCallback* callback) override;
  bool EntiteSyncCallback(CWaitCallback* callback, uint32_t entity) override;
  bool EntiteGotoCallback(CWaitCallback* callback, uint32_t entity) override;
  bool UnregisterEntiteCallback(int32_t id, uint32_t entity) override;
  bool UnregisterVFXCallback(int32_t id, uint32_t instance) override;
  bool UnregisterEntiteSyncCallback(int32_t id, uint32_t entity) override;
  bool UnregisterEntiteGotoCallback(int32_t id, uint32_t entity) override;

  bool CameraLocked() override;
  bool CameraFixed() override;
  bool CameraActive(uint32_t camera) override;
  bool CameraTriggerActive(uint32_t trigger) override;
  bool LockCamera() override;
  bool UnlockCamera() override;
  bool FixCamera() override;
  bool UnfixCamera() override;
  bool ForceCamera(uint32_t camera, int32_t module, bool retarget) override;
  bool EnableCamera(uint32_t camera, int32_t module) override;
  bool DisableCamera(uint32_t camera, int32_t module) override;
  bool EnableCameraTrigger(uint32_t trigger, int32_t module) override;
  bool DisableCameraTrigger(uint32_t trigger, int32_t module) override;
  bool RetargetCamera(bool flag) override;

  // The area is meaningful only when the result is true.
  bool CurrentArea(uint32_t& area) override;
  // A constant, which does not depend on the current area.
  int32_t GetAreaType() override;
  void SetAreaParent(uint32_t area) override;
  bool ResetExitToMod(uint32_t exit) override;
  void EnableColliObjet(uint32_t object, uint32_t module) override;
  void DisableColliObjet(uint32_t object, uint32_t module) override;

  void CreateTimer(uint32_t timer) override;
  void ReleaseTimer(uint32_t timer) override;
  void StartTimer(uint32_t timer) override;
  void StopTimer(uint32_t timer) override;
  // The value has no effect, here or in ResumeTimer; the interface requires the parameter.
  void PauseTimer(uint32_t timer, uint32_t value) override;
  void ResumeTimer(uint32_t timer, uint32_t value) override;
  uint32_t TimerValue(uint32_t timer) override;
  bool TimerRunning(uint32_t timer) override;
  bool TimerPaused(uint32_t timer) override;

 private:
  CGEngine& m_Engine;
};
