#pragma once
// CAEngine: the adventure engine, one per game. This part holds what the linkers, the notices
// and the story position need: the area-keyed linker families, the floating effects and 2D
// sounds of each scope, the three sound sessions and the six notice lists.
#include <cstdint>
#include <functional>
#include <memory>

#include "adventure/AEngineMsg.h"
#include "adventure/AdvDoor.h"
#include "adventure/AdvFX.h"
#include "adventure/AdvServices.h"
#include "adventure/AdvSound.h"
#include "adventure/LinkDecor.h"
#include "adventure/Linker.h"
#include "adventure/Perso.h"
#include "common/Node.h"
#include "common/Strn.h"

class CAEngine {
 public:
  static constexpr int32_t kScopes = 3;  // game, quest, chapter
  static constexpr uint32_t kExitOn = 2048;
  static constexpr uint32_t kExitOff = 32;

  // Folders end with their separator. Makes the game's sound session when the device is open.
  CAEngine(const char* dialogueDir, const char* catalogDir, const char* voicesDir,
           const char* soundsDir, const CAdvServices& services);
  ~CAEngine();
  CAEngine(const CAEngine&) = delete;
  CAEngine& operator=(const CAEngine&) = delete;

  int32_t GetPlayerID();
  uint32_t CurrentArea();  // 0 when no area is loaded

  // Scope boundaries of the linker families. The quest or chapter closed is the engine's
  // current one: its characters, effects (with the floating ones of that scope), doors, exits,
  // 2D and 3D sounds are deleted, then the scope's sound session.
  void CloseQuestLinkers();
  void CloseChapterLinkers();
  // A new sound session for a quest (1) or a chapter (2) when the sound device is open.
  void OpenScopeSession(int32_t scope);

  // Characters.
  bool LoadPerso(int32_t scope, uint32_t id, uint32_t box, uint32_t area, uint32_t leftHand,
                 uint32_t rightHand, bool enabled, bool visible, bool decorCollisions);
  bool UnloadPerso(uint32_t id);
  bool ShowPerso(uint32_t id);
  bool HidePerso(uint32_t id);
  bool EnableColliDec(uint32_t id, bool on);
  bool EnableColliEnt(uint32_t id, bool on);
  bool EnableColliBox(uint32_t id, bool on);
  bool EnablePerso(uint32_t id, bool on);
  bool PersoActive(uint32_t id);
  bool PersoReady(uint32_t id);
  bool MoveToBox(uint32_t id, uint32_t box);
  bool SetAATarget(uint32_t id, uint32_t box);
  bool ControlPerso(uint32_t id);
  CPerso* GetPerso(uint32_t id);  // in any area
  CPerso* GetPersoInArea(uint32_t id, uint32_t area);

  // Inventories.
  bool AddItemInvent(uint32_t id, int32_t inventory, int32_t item);
  bool RemItemInvent(uint32_t id, int32_t inventory, int32_t item);
  bool PutItemPlayer(int32_t inventory, int32_t item, bool quiet);
  bool RemItemPlayer(int32_t inventory, int32_t item);
  bool AddInvent(uint32_t id, int32_t number);
  bool DelInvent(uint32_t id, int32_t number);
  bool HasInvent(uint32_t id, int32_t number);
  bool HasItemInvent(uint32_t id, int32_t inventory, int32_t item);
  int32_t NbrItemsInvent(uint32_t id, int32_t inventory);
  // The item after position index (-1: the first); -1 past the end, 0 without the inventory.
  int32_t GetItemInvent(uint32_t id, int32_t inventory, int32_t index);

  // Effects carried by characters.
  bool LinkVFX(uint32_t effect, uint32_t character, const char* frame);
  bool UnlinkVFX(uint32_t effect, uint32_t character);
  bool LoadVFX(int32_t scope, uint32_t effect, uint32_t character);
  bool LoadVFXLink(int32_t scope, uint32_t effect, uint32_t character, const char* frame,
                   bool started);

  // Where the character loader's diagnostic lines go (the standard output by default).
  static void SetConsoleSink(std::function<void(const char*)> sink);

  // Doors.
  bool LockDoor(int32_t scope, uint32_t door, uint32_t area);
  bool UnlockDoor(int32_t scope, uint32_t door, uint32_t area);
  bool OpenDoor(int32_t scope, uint32_t door, uint32_t area, bool animated);
  bool CloseDoor(int32_t scope, uint32_t door, uint32_t area, bool animated);
  bool DoorLocked(uint32_t door, uint32_t area);
  CAdvDoor* GetOrMakeDoor(int32_t scope, uint32_t door, uint32_t area);
  CAdvDoor* GetAdvDoor(uint32_t door, uint32_t area);

  // Effects placed in areas, and floating effects.
  bool LoadVFXBox(int32_t scope, uint32_t effect, uint32_t box, uint32_t area, bool enabled);
  bool UnloadVFX(uint32_t effect);
  bool StartVFX(uint32_t effect);
  bool StopVFX(uint32_t effect);
  bool PauseVFX(uint32_t effect);
  bool ResumeVFX(uint32_t effect);
  bool VFXPaused(uint32_t effect);
  bool VFXDone(uint32_t effect);
  bool LoadVFXFloat(int32_t scope, uint32_t effect);
  CAdvFX* GetAdvFX(uint32_t effect);

  // Sounds.
  bool LoadSound2D(int32_t scope, const char* name, uint32_t id);
  bool LoadSound3D(int32_t scope, const char* name, uint32_t id, uint32_t box, uint32_t area);
  bool UnloadSound(uint32_t id);
  bool PlaySound(uint32_t id, uint32_t volume, bool loop);
  bool StopSound(uint32_t id);
  CAdvSound* GetSound3D(uint32_t id);
  CAdvSound* GetSound2D(uint32_t id);

  // Decor sounds, fixed decor objects, exits to other modules.
  bool EnableDecSound(int32_t scope, uint32_t id, uint32_t area, bool on);
  bool EnableObjetDecor(int32_t scope, uint32_t id, uint32_t area, bool on);
  bool EnableExitMod(int32_t scope, uint32_t id, uint32_t area, bool on);
  CLinkObjDec* GetLinkObjDec(uint32_t id, uint32_t area);

  // Game-base and document-base entries, appended straight to their notices.
  void ActivateBaseJeu(uint32_t entry, uint32_t event, uint32_t subEvent, bool flag1, bool flag2);
  void ActivateBaseDoc(uint32_t document);

  CStrn m_DialogueDir;
  CStrn m_CatalogDir;
  CStrn m_VoicesDir;
  CStrn m_SoundsDir;
  IAdvWorld* m_pWorld;
  IAdvSound* m_pSound;
  IAdvEffects* m_pEffects;

  // Linker families: lists of area nodes.
  CNodeList m_PersoLinkers;
  CNodeList m_FXLinkers;
  CNodeList m_FloatFX[kScopes];  // id nodes
  CNodeList m_DoorLinkers;
  CNodeList m_ExitLinkers;
  CNodeList m_DecSndLinkers;
  CNodeList m_ObjDecLinkers;
  CNodeList m_Sound3DLinkers;
  CNodeList m_Sounds2D[kScopes];
  std::unique_ptr<IAdvSound::ISession> m_pSessions[kScopes];

  // Notices, read and emptied by the game task and the in-game interface.
  CNodeList m_AddedItems;
  CNodeList m_RemovedItems;
  CNodeList m_ItemChecks;
  CNodeList m_GeneralNotices;
  CNodeList m_BaseDocNotices;
  CNodeList m_BaseJeuNotices;

  uint32_t m_nQuest;
  uint32_t m_nChapter;
  uint32_t m_nArea;

 private:
  bool AreaIsCurrent(uint32_t area);
  // The character's inventory, with the Part's warning naming the operation when it lacks it.
  CInventory* CheckedInvent(CPerso* perso, int32_t inventory, const char* operation, int32_t a,
                            int32_t b, bool withB);
  // Stores one of the character's flags and gives it to its entity when its area is current.
  bool SetPersoFlag(uint32_t id, uint8_t CPerso::*flag, bool on,
                    bool (IAdvWorld::*apply)(int32_t, bool));
  // Removes the item; false without the inventory. removed tells whether an item went.
  bool RemItem(uint32_t id, int32_t inventory, int32_t item, bool& removed);
  // Scopes index the per-scope lists: anything else is refused with a warning.
  static bool CheckScope(int32_t scope, const char* operation);
  void CloseFamilies(int32_t scope);
  void ReleaseFloatFX(int32_t scope);
  void DeleteSounds2D(int32_t scope);
  // The linker of that id in the area (any scope), or a new one added with the current quest
  // and chapter; null (the new one deleted) when the add fails.
  template <typename T>
  T* GetOrMakeDecor(CNodeList& family, int32_t scope, uint32_t id, uint32_t area);
};

// The engine while it exists.
extern CAEngine* TheAEngine;
