/*
 * Gives the script interpreter one object through which a chapter script acts on the game. A
 * script command arrives as a virtual call on IAEngine, with its operands as plain numbers, names
 * and descriptions, and goes on to the CAEngine bound at construction. That reference is the only
 * data kept here, so whatever a command changes lives on in the engine and not in this object.
 * Doors, effects and sounds are addressed by number. Many commands answer with a bool, and values
 * to read come back as results or through reference parameters.
 */
#pragma once
// The adventure engine as the script interpreter drives it: the commands and variables of the
// chapter scripts, the event factories and sub-dialogues of a chapter's compile, the triggers'
// queries and the confrontation handshake, each passed on to the engine or its event server with
// the script's values. The interpreter holds this object; the engine stays the game task's.
#include <cstdint>

#include "interp/Engines.h"

class CAEngine;

class CAEngineScript final : public IAEngine {
 public:
  // The engine has to outlive this object, since the reference is neither owned nor checked. Being
  // explicit, the constructor does not turn a CAEngine into a script interface by silent
  // conversion.
  explicit CAEngineScript(CAEngine& engine) : m_Engine(engine) {}

  CAEngine& Engine() { return m_Engine; }

  void NewQuest(uint32_t quest, uint32_t flag) override;
  void LoadArea(uint32_t area) override;
  // CAEngine::OpenChapter builds its file names from the quest number as well as the chapter, so
  // the quest has to be set before a chapter is opened. The catalog is loaded only with subtitles
  // on, the dialogue script in either case.
  void OpenChapter(uint32_t chapter) override;
  void CloseChapter() override;
  uint32_t CurrentArea() override;
  void FreezeTime() override;
  void UnFreezeTime() override;

  IAdvEvent* GetEvent(uint32_t id) override;
  bool DialCommand(uint32_t event, uint32_t area, uint32_t code, uint32_t value,
                   uint32_t value2) override;
  bool DialState(uint32_t dialog, int32_t type, uint32_t sub, uint32_t& count) override;
  void CreateEvtPick(int32_t level, const CEvtDesc& event) override;
  void CreateEvtExplore(int32_t level, const CEvtDesc& event) override;
  void CreateEvtGive(int32_t level, const CEvtDesc& event) override;
  void CreateEvtUse(int32_t level, const CEvtDesc& event) override;
  void CreateEvtTir(int32_t level, const CEvtDesc& event) override;
  void CreateEvtActGen(int32_t level, const CEvtDesc& event) override;
  void CreateEvtComme(int32_t level, const CEvtDesc& event) override;
  void CreateEvtSound(int32_t level, const CEvtDesc& event) override;
  void CreateEvtSave(int32_t level, const CEvtDesc& event) override;
  void CreateEvtDial(int32_t level, const CDialDesc& dialog) override;
  // Takes the parent dialogue as a number and an area, so the caller needs no pointer to what
  // CreateEvtDial made; that call returns nothing.
  void AddSubDial(int32_t level, uint32_t dialog, uint32_t area, const CSubDialDesc& sub) override;
  int32_t GetEntiteID(const char* name) override;

  void AddActiveConf(IConfrontation* conf) override;
  void RemoveActiveConf(IConfrontation* conf) override;
  void ForgetActiveConfs() override;
  int32_t ActiveConfCount() override;
  void SetConfStarted(bool flag) override;
  void SetConfRunning(bool flag) override;
  void SetConfEnded(bool flag) override;
  void SetConfKind(int32_t kind) override;
  IConfrontation* NewConfrontation(const CConfDesc& desc, CInterp& interp) override;

  void RequestAutoSave() override;
  uint32_t CurrentSubTitle() override;
  uint32_t CurrentComment() override;
  void Comment(uint32_t text, uint32_t speaker) override;
  void ActivateBaseDoc(uint32_t document) override;
  void ActivateBaseJeu(uint32_t entry, uint32_t event, uint32_t subEvent, bool reserved,
                       bool confrontation) override;
  bool ControlPerso(uint32_t character) override;
  int32_t GetPlayerID() override;

  bool PersoActive(uint32_t character) override;
  bool PersoReady(uint32_t character) override;
  // The array's length is not part of the pointer type: callers have to pass as many values as the
  // parameter's name says, as the signature cannot check it.
  bool SetEntiteAmbient(uint32_t entity, const uint32_t* six) override;
  bool SetEntiteDiffuse(uint32_t entity, uint32_t value) override;
  bool ViseeActive(uint32_t entity, bool flag) override;
  bool IllumineEntite(uint32_t entity, bool flag) override;
  bool SetAATarget(uint32_t character, uint32_t target) override;
  bool EnablePerso(uint32_t character, bool enable) override;
  bool ShowPerso(uint32_t character) override;
  bool HidePerso(uint32_t character) override;
  // Character, box, area and the two hands share one type, as do the three flags, so a swapped
  // pair still compiles; follow the declared order with care.
  bool LoadPerso(int32_t scope, uint32_t character, uint32_t box, uint32_t area, uint32_t leftHand,
                 uint32_t rightHand, bool enabled, bool visible, bool decorCollisions) override;
  bool LoadAccess(int32_t scope, uint32_t object, bool enabled) override;
  bool UnloadPerso(uint32_t character) override;
  bool UnloadAccess(int32_t scope, uint32_t object) override;
  bool SendEvent(const char* entityName, uint32_t code) override;
  bool MoveToBox(uint32_t character, uint32_t box) override;
  bool MoveToObj(uint32_t entity, uint32_t target) override;
  bool EnableColliEnt(uint32_t character, bool enable) override;
  bool EnableColliDec(uint32_t character, bool enable) override;
  bool EnableColliBox(uint32_t character, bool enable) override;
  bool EnableObjetDecor(int32_t scope, uint32_t object, uint32_t area, bool flag) override;

  bool HasItemInvent(uint32_t character, uint32_t inventory, uint32_t item) override;
  bool HasInvent(uint32_t character, uint32_t inventory) override;
  bool RemItemInvent(uint32_t character, uint32_t inventory, uint32_t item) override;
  bool PutItemPlayer(uint32_t inventory, uint32_t item, bool quiet) override;
  bool RemItemPlayer(uint32_t inventory, uint32_t item) override;
  bool AddItem(uint32_t character, uint32_t inventory) override;
  bool DelItem(uint32_t character, uint32_t inventory) override;
  bool AddItemInvent(uint32_t character, uint32_t inventory, uint32_t item) override;

  void Track(uint32_t entity) override;
  bool DoorLocked(uint32_t door, uint32_t area) override;
  bool LockDoor(int32_t scope, uint32_t door, uint32_t area) override;
  bool UnlockDoor(int32_t scope, uint32_t door, uint32_t area) override;
  bool OpenDoor(int32_t scope, uint32_t door, uint32_t area, bool atOnce) override;
  bool CloseDoor(int32_t scope, uint32_t door, uint32_t area, bool atOnce) override;
  bool EnableExitMod(int32_t scope, uint32_t trigger, uint32_t area, bool flag) override;

  bool VFXDone(uint32_t effect) override;
  bool VFXPaused(uint32_t effect) override;
  bool StartVFX(uint32_t effect) override;
  bool StopVFX(uint32_t effect) override;
  bool PauseVFX(uint32_t effect) override;
  bool ResumeVFX(uint32_t effect) override;
  bool LoadVFX(int32_t scope, uint32_t effect, uint32_t character) override;
  bool LoadVFXBox(int32_t scope, uint32_t effect, uint32_t box, uint32_t area, bool flag) override;
  bool LoadVFXLink(int32_t scope, uint32_t effect, uint32_t character, const char* frame,
                   bool flag) override;
  bool UnloadVFX(uint32_t effect) override;
  bool LoadVFXFloat(int32_t scope, uint32_t effect) override;
  bool LinkVFX(uint32_t effect, uint32_t character, const char* frame) override;
  bool UnlinkVFX(uint32_t effect, uint32_t character) override;

  // The variable holds a volume only when this answers true. CAEngine::GetMusicVolume gives 0 and
  // true with the stream manager down, and false, leaving the variable alone, when no music is
  // playing.
  bool GetMusicVolume(uint32_t& volume) override;
  bool EnableDecSound(int32_t scope, uint32_t sound, uint32_t area, bool flag) override;
  bool LoadSound2D(int32_t scope, const char* name, uint32_t sound) override;
  bool LoadSound3D(int32_t scope, const char* name, uint32_t sound, uint32_t box,
                   uint32_t area) override;
  bool UnloadSound(uint32_t sound) override;
  bool PlaySound(uint32_t sound, uint32_t volume, bool loop) override;
  bool StopSound(uint32_t sound) override;
  // CAEngine::PlayMusic calls the last argument mode and hands it unchanged to the channel. The
  // name must be bare: the engine adds the sounds folder and the .apc extension itself.
  bool PlayMusic(const char* name, uint32_t volume, uint32_t flags) override;
  // A true answer does not prove that music was stopped: CAEngine::StopMusic also gives true when
  // no stream manager is up.
  bool StopMusic(bool fade) override;
  bool SetMusicVolume(uint32_t volume, bool fade) override;
  bool RestoreMusicVolume(bool fade) override;

 private:
  // A reference cannot be rebound, so this object serves one engine for life and cannot be
  // assigned to; a copy would drive the same engine.
  CAEngine& m_Engine;
};
