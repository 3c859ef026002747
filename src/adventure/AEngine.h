#pragma once
// CAEngine: the adventure engine, one per game. It owns the event server with the message queue,
// the area-keyed linker families, the floating effects, accessories and 2D sounds of each scope,
// the three sound sessions, the quest callbacks, the adventure clock, the spoken line with its
// voice and subtitle, the music, and the notice lists that the game task and the interface read.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "adventure/AEngineMsg.h"
#include "adventure/AdvDoor.h"
#include "adventure/AdvFX.h"
#include "adventure/AdvServices.h"
#include "adventure/AdvSound.h"
#include "adventure/LinkDecor.h"
#include "adventure/Linker.h"
#include "adventure/Perso.h"
#include "adventure/SrvEvt.h"
#include "common/Node.h"
#include "common/Strn.h"
#include "interp/Engines.h"

class CCatalog;
class CDialScript;

// A quest callback: the node's id is its number. Called with the quest and its value when a quest
// starts (or ends); one without the keep flag is deleted after its call.
class CQuestCallback : public CNode {
 public:
  CQuestCallback(uint32_t number, uint32_t value, bool keep)
      : CNode(static_cast<int32_t>(number)), m_nValue(value), m_bKeep(keep ? 1 : 0) {}
  virtual void Call(uint32_t quest, uint32_t value) = 0;

  uint32_t m_nValue;
  uint8_t m_bKeep;
};

// What a confrontation does with the shot and use messages the engine forwards to it.
class IAdvConfHandler {
 public:
  virtual ~IAdvConfHandler() = default;
  virtual void OnShotResult(uint32_t projectile, uint32_t target, bool hit) = 0;
  virtual void OnEventDone(uint32_t event) = 0;
};

class CAEngine {
 public:
  static constexpr int32_t kScopes = 3;  // game, quest, chapter
  static constexpr uint32_t kExitOn = 2048;
  static constexpr uint32_t kExitOff = 32;

  // Folders end with their separator. The subtitle switch and the voice level are the settings'
  // [Display] "Sous Titres" and [Sound] "Voices". Makes the game's sound session when the device
  // is open.
  CAEngine(const char* dialogueDir, const char* catalogDir, const char* voicesDir,
           const char* soundsDir, bool subTitles, int32_t voicesLevel,
           const CAdvServices& services);
  ~CAEngine();
  CAEngine(const CAEngine&) = delete;
  CAEngine& operator=(const CAEngine&) = delete;

  // The three inventory numbers (the game passes 0, 1, 2), also given to the event server.
  bool Init(int32_t objectInventory, int32_t topicInventory, int32_t thirdInventory);
  // The frame step: 2 when a modal event answered exactly 1, else the world's frame result (1:
  // the area changed and ChangeLieu has run).
  int32_t Run();
  void FreezeTime();
  void UnFreezeTime();
  bool IsTimeFrozen() const { return m_bFrozen != 0; }

  // Story position.
  bool NewQuest(uint32_t quest);
  void CloseQuest();
  void OpenChapter(uint32_t chapter);
  void CloseChapter();
  bool LoadArea(uint32_t area);
  // Follows the decor manager's current area: what leaves is released, what walked along is
  // transferred, the new area's linkers are applied.
  void ChangeLieu();
  void AddQuestStartCallback(CQuestCallback* callback) { m_QuestStart.Insert(callback); }
  void AddQuestEndCallback(CQuestCallback* callback) { m_QuestEnd.Insert(callback); }

  // Accessory objects of a scope.
  bool LoadAccess(int32_t scope, uint32_t object, bool enabled);
  bool UnloadAccess(int32_t scope, uint32_t object);

  // Messages: appended to the queue that the next drain handles.
  void PostMessage(int32_t kind, uint32_t value1 = 0, uint32_t value2 = 0, uint32_t value3 = 0);
  CNodeList& Queue() { return m_Queue; }
  // A spoken comment (NAR.COMMENT): queues the subtitle in the speaker's colour (narrator when
  // undefined, the player's own, or another speaker's, who becomes the current interlocutor).
  void Comment(uint32_t text, int32_t speaker);

  // Voices, subtitles, music.
  void PlayVoice(float& countdown);
  void UpdateDialogue(bool force);
  bool GetSubTitle(CStrnW& text, uint32_t& colour);
  void EnableSubTitles();
  void DisableSubTitles();
  bool SubTitlesOn() const { return m_bSubTitles; }
  bool PlayMusic(const char* name, uint32_t volume, uint32_t mode);
  bool StopMusic(bool fade);
  void ReleaseMusic();
  bool SetMusicVolume(uint32_t volume, bool fade);
  bool RestoreMusicVolume(bool fade);
  bool GetMusicVolume(uint32_t& volume);
  bool ApplyMusicLevel(bool fade);
  bool SendEvent(int32_t entity, uint32_t code) { return m_pWorld->SendEvent(code, entity); }
  // The scripts name the entity: its id comes from the object manager's name table. An unknown
  // name is warned and sends nothing (its id -1 would reach the controlled character).
  bool SendEvent(const char* name, uint32_t code);
  // The id of the entity of that name; -1 when none bears it.
  int32_t GetEntiteID(const char* name);

  // The confrontations in progress (owned elsewhere).
  void AddActiveConf(IConfrontation* conf);
  void RemoveActiveConf(IConfrontation* conf);
  void ForgetActiveConfs() { m_ActiveConfs.clear(); }
  const std::vector<IConfrontation*>& ActiveConfs() const { return m_ActiveConfs; }
  // The confrontation of a COMBATS block (owned by the caller).
  IConfrontation* NewConfrontation(const CConfDesc& desc, CInterp& interp);
  // The program clock in seconds.
  double Now() const;

  int32_t GetPlayerID();
  uint32_t CurrentArea();  // 0 when no area is loaded

  // Scope boundaries of the linker families. The quest or chapter closed is the engine's
  // current one: its characters, accessories, events, effects (with the floating ones of that
  // scope), doors, exits, 2D and 3D sounds are deleted, then the scope's sound session.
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

  // Saved games: the "Adv" section. Restore patches the objects that the interpreter's replay of
  // the scripts re-created; RestorePass2 re-attaches the effects of the current area's characters
  // once the world has restored its entities.
  bool Save();
  bool Restore();
  bool RestorePass2();
  bool RestoreDoors();
  bool RestoreExitsMod();
  bool RestoreObjetsDecor();
  bool RestoreDecSounds();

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
  CAdvServices m_Services;

  // The message queue and the event server that feeds it.
  CNodeList m_Queue;
  CSrvEvt m_SrvEvt;
  CNodeList m_Access[kScopes];  // id nodes of the accessory objects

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

  CNodeList m_QuestStart;
  CNodeList m_QuestEnd;

  // The adventure clock.
  double m_dFrozenElapsed = 0.0;
  double m_dLastStamp = 0.0;
  double m_dTimeOffset = 0.0;
  uint8_t m_bFrozen = 0;

  // Inputs of the game task.
  uint8_t m_bAction = 0;
  uint8_t m_bBrowse = 0;
  uint8_t m_bSkip = 0;
  int32_t m_nSelected[2] = {-1, -1};  // item, inventory

  uint32_t m_nQuest;
  uint32_t m_nChapter;
  uint32_t m_nArea;

  // The spoken line.
  std::unique_ptr<CCatalog> m_pCatalog;
  uint32_t m_nSubTitle;
  uint32_t m_nSubTitleColour = 0xFFFFFF;
  uint32_t m_nPendingEntry;
  double m_dSubTitleTime = 0.0;
  uint8_t m_bNoVoice = 0;
  float m_fVoiceCountdown = 0.0f;
  std::unique_ptr<CDialScript> m_pDialScript;
  uint8_t m_bHold = 0;
  uint8_t m_bDialOn = 0;
  uint8_t m_bDialOff = 0;
  uint32_t m_nPartner;
  bool m_bSubTitles;
  int32_t m_nVoicesLevel;
  uint32_t m_nMusicVolume = 100;

  // The confrontation handshake with the game task.
  uint8_t m_bConfBegun = 0;
  uint8_t m_bConfInProgress = 0;
  uint8_t m_bConfEnded = 0;
  int32_t m_nConfKind = 0;
  // The confrontation last activated, and the turn that opens the timed fight of opponent 2170.
  IConfrontation* m_pCurrentConf = nullptr;
  uint8_t m_bConfTurning = 0;

  int32_t m_nInvTopic = 1;
  int32_t m_nInvObject = 0;
  int32_t m_nInvThird = 2;

  // Outputs, read and cleared by the game task.
  uint8_t m_bAutoSave = 0;
  uint8_t m_bEventInControl = 0;
  uint8_t m_bPlayerReleased = 0;

  std::vector<IConfrontation*> m_ActiveConfs;

 private:
  double Elapsed() const;
  void Restamp();
  // Handles one message taken from the queue; true when it went on to a notice list.
  bool HandleMessage(CAEngineMsg* msg, bool& nextBrowse);
  void RunCallbacks(CNodeList& list, uint32_t quest, bool start);
  void CloseScope(int32_t scope);
  void ReleaseAccessories(int32_t scope);
  void ChangePersos(uint32_t from, uint32_t to);
  void ChangeEffects(uint32_t from, uint32_t to);
  // The voice file's length in whole seconds; 0 when it cannot be read.
  uint32_t VoiceSeconds(const char* path);
  int32_t GeneralLevel() const;
  int32_t MusicLevel() const;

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
  bool RestorePersos();
  bool RestoreDecor(const char* object, const char* className, const char* log,
                    bool (CAEngine::*apply)(int32_t, uint32_t, uint32_t, bool));
  void RestorePersoFX(CPerso* perso);
  void ReleaseFloatFX(int32_t scope);
  void DeleteSounds2D(int32_t scope);
  // The linker of that id in the area (any scope), or a new one added with the current quest
  // and chapter; null (the new one deleted) when the add fails.
  template <typename T>
  T* GetOrMakeDecor(CNodeList& family, int32_t scope, uint32_t id, uint32_t area);
};

// The engine while it exists.
extern CAEngine* TheAEngine;
