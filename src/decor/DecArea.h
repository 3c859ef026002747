#pragma once
// A place of a quest: every decor module of its ZINTER section, the current one at the head of
// the module list, the place's ambient sounds and waypoints, and the decor objects, fixed decor
// objects and doors of all its modules, gathered for the object manager.
#include <cstdint>
#include <memory>

#include "common/Node.h"
#include "decor/Decor.h"
#include "render/ModuleCopy.h"

class CDecorSounds;
class CGFrameNode;
class CScriptDec;
class CTrigger;

class CDecArea : public CNode {
 public:
  // Name = the first NAME line of the place's block def 1; flag byte = keep.
  CDecArea(int32_t place, CScriptDec* script, const char* moduleFolder, bool keep);
  ~CDecArea() override;

  bool Load();
  bool LoadAmbientSounds();
  CDecor* CreateModule(int32_t number);
  void SetCurrentModule(int32_t module, bool force);
  void DeactivateCurrentModule();
  bool Update(double t);

  // Module look-ups: -1 the current module (the head).
  CDecor* GetModule(int32_t module) const;
  CDecor* CurrentModule() const { return static_cast<CDecor*>(m_Modules.GetHead()); }
  CTrigger* GetTrigger(int32_t id, int32_t module) const;
  CGFrameNode* GetPosBox(int32_t id, int32_t module) const;
  CGFrameNode* GetInBox(int32_t id, int32_t module) const;
  CExitToMod* FindExitToMod(int32_t id, int32_t module) const;
  CGFrameNode* GetFirstPosBox(int32_t module) const;
  CGFrameNode* GetFirstInBox(int32_t module) const;
  bool InTrigger(CGFrameNode& entity, int32_t id) const;
  bool TriggerModule(int32_t id, int32_t& module) const;
  CExitToMod* FindExitContaining(CGFrameNode& entity) const;
  CExitToMod* GetExitAt(CGFrameNode& entity, CFrame& frame) const;
  bool EnableExitToMod(int32_t id, bool on) const;
  bool ExitToModActive(int32_t id) const;
  CNodeList* GetModuleExits(int32_t module) const;
  bool IsModuleLinked(int32_t b, int32_t a) const;
  bool EnableCameraTrigger(int32_t id, bool on) const;
  CColModule* GetColBase(int32_t module) const;
  bool PurgeCollisionsLists() const;
  bool EnableSound(int32_t id, bool on) const;
  bool SoundActive(int32_t id) const;
  void StopSounds();
  bool GetModuleDoorsAngle(int32_t module, uint32_t& angle) const;
  bool ModuleSoundDistances(float& minimum, float& maximum, int32_t module) const;
  int32_t ModuleAudioEnv(int32_t module) const;
  int32_t ModuleRotSpeed(int32_t module) const;
  int32_t ModuleRotSpeedIni(int32_t module) const;
  int32_t ModuleAntenna(int32_t module) const;
  int32_t ModuleShadowLevel(int32_t module) const;
  bool ModuleRolloff(float& rolloff) const;
  CGLight* GetAmbientLight(int32_t module) const;
  CGLight* GetFirstLight(int32_t module) const;
  CGLight* GetNextLight(int32_t module) const;
  CGLight* GetFirstMapLight(int32_t module) const;
  CGLight* GetNextMapLight(int32_t module) const;
  bool ShadowFrame(int32_t module, CFrame& frame, float& factor) const;
  bool ShadowLightFrame(int32_t module, CFrame& frame) const;
  bool ShadeMap(int32_t module) const;
  bool Shaded(const CVector& point, int32_t module) const;
  // A new list of CModuleCopy, one per module in list order, owned by the caller.
  CNodeList* GetModuleCopies() const;

  // The place's block of a saved game: New, the current module and every module's switched-off
  // collision objects; Restore reads it back (the reader inside the place's block).
  bool Save() const;
  bool Restore();
  bool RestoreMeshColli();

  CScriptDec* m_pScript;
  int32_t m_nSectionKind = CScriptDec::SECTION_ZINTER;
  int32_t m_nFirstModule = -1;
  const char* m_pModuleFolder;
  CNodeList m_Modules;  // CDecor; the head is the current module
  CNodeList m_DecorObjects;
  CNodeList m_FixedObjects;
  CNodeList m_Doors;
  bool m_bNew = true;
  CWayPointTable m_WayPoints;
  std::unique_ptr<CDecorSounds> m_pAmbient;
  double m_dPrevTime = 0.0;

 private:
  // The module's value, or 0 with the "module pas chargé" trace.
  int32_t ModuleInt(int32_t module, int32_t CDecor::*field) const;
};

// The latest constructed place (cleared when it is destroyed).
extern CDecArea* g_pDecArea;
