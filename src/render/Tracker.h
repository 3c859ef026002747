#pragma once
// The camera tracker: follows one entity through the copies of the current place's modules
// (CModuleCopy) and chooses, every frame, the camera whose trigger holds it, switching the
// background through the background manager when the camera changes. The current module is kept
// at the head of the module list. Cameras can be forced, locked, fixed, enabled and disabled;
// their flags and the triggers' are saved with the game.
#include <cstdint>
#include <memory>

#include "common/Node.h"
#include "render/ModuleCopy.h"

class CEntite;
class CGCamera;
class CTrigger;
class CWarpMan;

class CTracker {
 public:
  // Takes the module list (of CModuleCopy); runs SetupCameras.
  CTracker(CNodeList* modules, CWarpMan* warpMan, int32_t width, int32_t height, CEntite* target);
  ~CTracker();
  CTracker(const CTracker&) = delete;
  CTracker& operator=(const CTracker&) = delete;

  // Gives every camera the tracker's screen size, centre, viewport and projection.
  void SetupCameras();
  // Makes module n current (the head of the list); false with a warning when there is none.
  bool SetModule(int32_t n);
  // The per-frame camera choice; false only when a camera switch failed to load its background.
  bool SearchZone();
  // The first Active camera of the current module, unless a current camera still holds.
  bool SetDefaultCamera();
  // Turns the current camera toward the target; force freezes the aim instead, for good.
  bool Retarget(bool force);
  bool LockCamera(bool on);
  bool FixCamera(bool on);
  bool IsFixed() const;
  // Makes the camera current (module -1: the current module) and locks it there.
  bool ForceCamera(int32_t id, int32_t module, bool retarget);
  // module < 0: the current module.
  bool EnableCamera(int32_t id, int32_t module, bool on);
  bool EnableTrigger(int32_t id, int32_t module, bool on);
  // Loads the camera's background ("<module name><id, two digits>") and makes it current.
  bool SwitchCamera(CModuleCopy* module, CGCamera* camera, CTrigger* trigger);
  // The "Tracker" block of the save archive's current section.
  bool Save() const;
  // Reads the block the reader stands in; false when it has no "Mod".
  bool Restore();

  // A new place: the module list is replaced, the camera and trigger cleared (the module number
  // is kept).
  void SetModules(CNodeList* modules);
  // A module change made by the world engine: the module, and no camera or trigger.
  void ChangeModule(int32_t n);

  void SetTarget(CEntite* target) { m_pTarget = target; }
  CEntite* Target() const { return m_pTarget; }
  CGCamera* CurrentCamera() const { return m_pCamera; }
  // The camera the player will see that module through: the one the next SearchZone leaves
  // current (a game just loaded has none yet) when it films the module, else the module's first
  // active camera; null when it has none.
  CGCamera* ViewCamera(int32_t module) const;
  // The camera the next SearchZone leaves current, with its module and trigger: the current one
  // while it holds the target, else the camera of the first qualifying trigger holding the
  // target, else what SetDefaultCamera would leave (the current one while it has a trigger, else
  // the head module's first Active camera); null when none.
  CGCamera* NextCamera(CModuleCopy*& module, CTrigger*& trigger) const;
  CTrigger* CurrentTrigger() const { return m_pTrigger; }
  CModuleCopy* CurrentModuleCopy() const { return m_pModule; }
  int32_t CurrentModule() const { return m_nModule; }
  const CNodeList& Modules() const { return *m_pModules; }
  bool AimFrozen() const { return m_bAimFrozen; }

 private:
  CModuleCopy* FindModule(int32_t n) const;
  // The head when module is negative (or -1 for ForceCamera), else the record with that number.
  CModuleCopy* ModuleOrHead(int32_t module) const;
  // True when the current camera stays whatever the search finds: Active, and Locked or its
  // trigger holding the target.
  bool Holds() const;
  // The head module's first Active camera, with that module and its trigger (may be null).
  CGCamera* DefaultCamera(CModuleCopy*& module, CTrigger*& trigger) const;
  // The first qualifying trigger from the head module on, and the module it was found in.
  CTrigger* FindZone(CModuleCopy*& module) const;
  // Switches the camera or trigger with that id in the module's list on or off.
  bool EnableNode(CNodeList CModuleCopy::*list, const char* operation, int32_t id, int32_t module,
                  bool on);
  // Restores the saved flags of the cameras and triggers that follow the "Mod" key.
  void RestoreFlags();

  CEntite* m_pTarget;
  std::unique_ptr<CNodeList> m_pModules;
  CGCamera* m_pCamera = nullptr;
  CTrigger* m_pTrigger = nullptr;
  CWarpMan* m_pWarpMan;
  CModuleCopy* m_pModule = nullptr;
  int32_t m_nModule = -1;
  int32_t m_nWidth;
  int32_t m_nHeight;
  bool m_bAimFrozen = false;
};
