#pragma once
// The decor manager: loads the decor script of a quest, loads and keeps places, runs the decor's
// clock and the place-change callbacks, and answers the world's look-ups through the current
// place.
#include <cstdint>
#include <memory>

#include "common/Node.h"
#include "decor/Decor.h"
#include "world/EntityDecor.h"

class CDecArea;
class CExitToMod;
class CGLight;
class CScriptDec;
class CTrigger;

// A place-change callback, owned by the manager once added; the game driver derives it.
class CAreaCallback : public CNode {
 public:
  CAreaCallback(int32_t priority, int32_t user, bool keep, int32_t place)
      : CNode(0, priority), m_nUser(user), m_bKeep(keep), m_nPlace(place) {}
  virtual void Run(int32_t place, int32_t entryBox, int32_t user) = 0;

  int32_t m_nUser;
  bool m_bKeep;
  int32_t m_nPlace;  // -1: any place
};

class CDecMan : public IEntityDecor {
 public:
  CDecMan(const char* scriptFolder, const char* moduleFolder);
  ~CDecMan() override;

  void Reset();
  bool NewQuete(int32_t quest, bool loadFirstPlace);
  bool LoadArea(int32_t place, bool keep, bool keepOld);
  void DropArea(bool discard);
  void FinalizeArea();
  void AddAreaCallback(CAreaCallback* node);
  // Kept but never run by the decor.
  void AddModuleCallback(CAreaCallback* node);
  bool Update();
  // The "DecMan" block of a saved game (inside the engine's section); Restore reads it back with
  // the place already loaded and never loads one.
  bool Save() const;
  bool Restore();

  bool CurrentArea(int32_t& place) const override;
  bool CurrentModule(int32_t& module) const override;
  void SetCurrentModule(int32_t module) override;
  // False while the current place has not had a module activated yet (a place just loaded).
  bool CurrentModuleActive() const;

  // IEntityDecor
  CGFrameNode* GetPosBox(uint32_t id, int32_t module) override;
  CGFrameNode* GetInBox(uint32_t id, int32_t module) override;
  bool Shaded(const CVector& position, int32_t module) override;
  bool ShadowFrame(int32_t module, CFrame& frame, float& factor) override;
  IColModule* GetColBase(int32_t module) override;
  int32_t TriggerContains(int32_t trigger, const CVector& point) override;
  bool ModuleSoundDistances(float& minimum, float& maximum, int32_t module) override;
  int32_t ModuleAudioEnv(int32_t module) override;
  // ROTSPEED, ROTSPEEDINI and LGANTENNE of the module; fallback for other keys; 1 without place.
  float ModuleValue(int32_t module, const char* key, float fallback) override;

  CGFrameNode* GetFirstInBox(int32_t module) override;
  CGFrameNode* GetFirstPosBox(int32_t module) override;
  bool AreaDoorsAngle(int32_t module, uint32_t& angle) override;
  bool InTrigger(CGFrameNode& entity, int32_t trigger) override;
  bool TriggerModule(int32_t trigger, int32_t& module);
  CTrigger* GetTrigger(int32_t trigger, int32_t module);
  bool EnableCameraTrigger(int32_t id, bool on);
  bool EnableExitToMod(int32_t id, bool on);
  bool ExitToModActive(int32_t id);
  // True when the exit's crossed flag was set; it is cleared.
  bool ResetExitToMod(int32_t id);
  CExitToMod* FindExitContaining(CGFrameNode& entity);
  CExitToMod* GetExitAt(CGFrameNode& entity, CFrame& frame);
  // The object manager's view of FindExitContaining: the exit value (fifth TODEC value, when
  // above 0) names the door, the exit flag (fourth) keeps the entity's position.
  bool FindExitUnder(CGFrameNode& entity, CExitInfo& exit) override;
  bool MarkExitCrossed(int32_t id) override;
  CNodeList* GetModuleExits(int32_t module);
  bool IsModuleLinked(int32_t b, int32_t a) override;
  bool PurgeCollisionsLists() override;
  bool EnableSound(int32_t id, bool on);
  bool SoundActive(int32_t id);
  bool StopSounds();
  bool ModuleRolloff(float& rolloff);
  CGLight* GetAmbientLight(int32_t module);
  CGLight* GetFirstLight(int32_t module);
  CGLight* GetNextLight(int32_t module);
  CGLight* GetFirstMapLight(int32_t module);
  CGLight* GetNextMapLight(int32_t module);
  bool ShadowLightFrame(int32_t module, CFrame& frame);
  bool ShadeMap(int32_t module);
  CNodeList* GetModuleCopies();
  CNodeList* GetDecorObjects();
  CNodeList* GetFixedDecorObjects() override;
  CNodeList* GetDoors();
  CWayPointTable* GetWayPoints();
  int32_t ModuleRotSpeed(int32_t module);
  int32_t ModuleRotSpeedIni(int32_t module);
  int32_t ModuleAntenna(int32_t module);
  int32_t ModuleShadowLevel(int32_t module);

  const char* m_pScriptFolder;
  const char* m_pModuleFolder;
  std::unique_ptr<CScriptDec> m_pScript;
  int32_t m_nQuest = -1;
  int32_t m_nPlace = -1;
  int32_t m_nParent = 0;
  std::unique_ptr<CDecArea> m_pArea;
  CNodeList m_KeptAreas;
  CNodeList m_AreaCallbacks;
  CNodeList m_ModuleCallbacks;
  bool m_bClockStarted = false;
  double m_dClockStart = 0.0;
  int32_t m_nLastInBox = -1;
};

extern CDecMan* g_pDecMan;
