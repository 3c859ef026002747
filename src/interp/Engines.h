#pragma once
// What the interpreter asks of the engines around it: the adventure engine (with its event
// server), the game-world engine (with its object manager, decor manager, camera tracker and
// script timers), the stream sound channels and the "Mouse" task. Those engines are built after
// the interpreter, so they implement these interfaces; the tests use recording fakes.
//
// Operations are named after the engine's own ones. Ids and values are 32-bit words as the
// scripts give them; texts are plain narrow (Windows-1252) strings valid during the call.
#include <cstdint>
#include <string>
#include <vector>

#include "common/CallbackNode.h"
#include "common/Node.h"

class CInterp;

namespace interp {
// The "none" value of ids and results.
constexpr uint32_t kUndefined = 0x8888888;
}  // namespace interp

// One adventure event as the interpreter sees it.
class IAdvEvent {
 public:
  virtual ~IAdvEvent() = default;
  virtual uint32_t GetCount() const = 0;  // times it happened
  virtual bool IsBusy() const = 0;
  virtual void Enable(bool enable) = 0;
  virtual uint32_t GetSubSelection() const = 0;
  virtual bool EnableSubEvent(uint32_t subEvent, bool enable) = 0;
};

// One confrontation of a chapter: a node whose id is the confrontation id, owned by the chapter
// scope; the adventure engine's active list only refers to it.
class IConfrontation : public CNode {
 public:
  explicit IConfrontation(int32_t id) : CNode(id) {}
  virtual void Activate(bool active) = 0;
  virtual bool Run() = 0;  // false when it has finished
  virtual bool IsActive() const = 0;
  virtual bool IsFinished() const = 0;
  virtual int32_t GetKind() const = 0;
};

// What the script says of one confrontation (a COMBATS block), values in block order; unset
// values keep their defaults. The adventure engine builds its confrontation from it.
struct CConfDesc {
  static constexpr uint32_t U = interp::kUndefined;

  // A TIR, CHARGE or ATTACK sub-block; each uses the fields its block accepts.
  struct CAttack {
    bool present = false;
    uint32_t id = U;
    uint32_t animEntity = U;  // ANIM: the entity and its animation
    std::string animName;
    uint32_t access = U;
    uint32_t dist = U;
    uint32_t trigger = U;  // the TRIGGER of its PRIMTRIG
    uint32_t delay = 0;
    uint32_t random = 0;
    uint32_t vitesse = 1000;
  };

  uint32_t id = U;
  uint32_t entite = U;
  uint32_t access = U;
  uint32_t fps = 30;
  uint32_t vie = 0;
  uint32_t timer[2] = {0, 0};
  CAttack tir;
  CAttack charge;
  CAttack attack;
  std::vector<std::vector<uint32_t>> pic;    // MECA rows of eight values
  std::vector<std::vector<uint32_t>> lance;  // MECA pairs
};

// One adventure event of an EVENTS section, resolved. Each factory of the event server reads the
// fields its kind takes, in the order the kind lists them; texts are copied by the engine.
struct CEvtDesc {
  static constexpr uint32_t U = interp::kUndefined;

  uint32_t id = U;
  uint32_t area = U;
  uint32_t camera = U;
  uint32_t trigger = U;  // the trigger pair: (U, DIST) without TRIGGER, else (TRIGGER, U); TIR
  uint32_t dist = U;     // takes both as written
  uint32_t triggerEntity = U;
  int32_t orientation = 0;
  uint32_t entite = U;
  std::vector<int32_t> items;  // (first, second) pairs, then the end mark -1, -1
  int32_t itemCount = 0;       // pairs before the end mark
  int32_t height = 2;
  bool status = true;
  bool action = false;
  uint32_t comment = U;
  bool pre = false;  // COMMENT's PRE switch
  std::string sound1;
  uint32_t sound2 = 100;
  std::string sound3;
  uint32_t fx = U;
  std::string fxFrame;
  bool fxAccess = false;
  std::string fxSync[2];
  uint32_t baseJeu = U;
  uint32_t baseDoc = U;
  bool persist = false;
  uint32_t random = 100;
  uint32_t delay = 0;
  uint32_t anim1 = U;  // a number, or the id of the entity named by a quoted text
  std::string anim2;
  std::string animTir;
  std::string sync[2];
  bool pause = false;
  uint32_t perso = U;
  uint32_t curseur1 = 103;
  bool curseur2 = false;
  bool reactif = false;
};

// A DIALOG entry, resolved, for CreateEvtDial. Both trigger places always hold U.
struct CDialDesc {
  static constexpr uint32_t U = interp::kUndefined;

  uint32_t id = U;
  uint32_t area = U;
  uint32_t camera = U;
  uint32_t entite = U;
  uint32_t trigger1 = U;
  uint32_t dist1 = U;  // PRIMTRIG
  uint32_t trigger2 = U;
  uint32_t dist2 = U;  // SECTRIG
  uint32_t triggerEntity = U;
  int32_t orientation1 = 0;
  int32_t orientation2 = 0;
  bool status = true;
  bool action = true;
  uint32_t curseur1 = 103;
  bool curseur2 = false;
  bool reactif = false;
  bool aauto = true;
};

// One exchange list of a sub-dialogue (a TALK line), numbered from 1 in order, with the pairs of
// the ITEM lines that name it.
struct CExchangeDesc {
  std::vector<uint32_t> values;
  std::vector<int32_t> pairs;
};

// One sub-dialogue for AddSubDial. kind: 0 STAND, 2 RETOUR, 3 FIN, 4 SUJET, 5 GIVE, and kUse for
// the USE sub-dialogue; the fields each kind takes follow the engine's constructors.
struct CSubDialDesc {
  static constexpr uint32_t U = interp::kUndefined;
  static constexpr int32_t kUse = -1;

  int32_t kind = 0;
  uint32_t id = U;
  uint32_t entite = U;  // the dialogue's
  std::vector<CExchangeDesc> exchanges;
  std::string text;  // STAND to GIVE: the text (GIVE: its first SOUND), number and FX
  uint32_t number = 0;
  uint32_t fx = U;
  uint32_t baseDoc = U;
  uint32_t baseJeu = U;
  bool brk = false;
  bool status = true;
  int32_t height = 2;   // GIVE
  uint32_t access = U;  // GIVE, USE
  uint32_t anim1 = U;   // USE from here on
  std::string anim2;
  std::string sync[2];
  std::string sound1;
  uint32_t sound2 = 100;
  std::string sound3;
  std::string fxFrame;
  bool fxAccess = false;
  std::string fxSync[2];
};

class IAEngine {
 public:
  virtual ~IAEngine() = default;

  // Progression (quest and chapter boundaries).
  virtual void NewQuest(uint32_t quest, uint32_t flag) = 0;
  virtual void LoadArea(uint32_t area) = 0;
  virtual void OpenChapter(uint32_t chapter) = 0;
  virtual void CloseChapter() = 0;
  virtual uint32_t CurrentArea() = 0;
  virtual void FreezeTime() = 0;
  virtual void UnFreezeTime() = 0;

  // Event server.
  virtual IAdvEvent* GetEvent(uint32_t id) = 0;  // null when no area list holds it
  virtual bool DialCommand(uint32_t event, uint32_t area, uint32_t code, uint32_t value,
                           uint32_t value2) = 0;
  virtual bool DialState(uint32_t dialog, int32_t type, uint32_t sub, uint32_t& count) = 0;
  // The event server's factories; the server owns the event it makes.
  virtual void CreateEvtPick(int32_t level, const CEvtDesc& event) = 0;
  virtual void CreateEvtExplore(int32_t level, const CEvtDesc& event) = 0;
  virtual void CreateEvtGive(int32_t level, const CEvtDesc& event) = 0;
  virtual void CreateEvtUse(int32_t level, const CEvtDesc& event) = 0;
  virtual void CreateEvtTir(int32_t level, const CEvtDesc& event) = 0;
  virtual void CreateEvtActGen(int32_t level, const CEvtDesc& event) = 0;
  virtual void CreateEvtComme(int32_t level, const CEvtDesc& event) = 0;
  virtual void CreateEvtSound(int32_t level, const CEvtDesc& event) = 0;
  virtual void CreateEvtSave(int32_t level, const CEvtDesc& event) = 0;
  virtual void CreateEvtDial(int32_t level, const CDialDesc& dialog) = 0;
  virtual void AddSubDial(int32_t level, uint32_t dialog, uint32_t area,
                          const CSubDialDesc& sub) = 0;
  // The id of the entity of that name; -1 when none bears it.
  virtual int32_t GetEntiteID(const char* name) = 0;

  // Confrontations: the engine's list of active ones.
  virtual void AddActiveConf(IConfrontation* conf) = 0;
  virtual void RemoveActiveConf(IConfrontation* conf) = 0;
  virtual void ForgetActiveConfs() = 0;  // empties the list without deleting anything
  virtual int32_t ActiveConfCount() = 0;
  // The confrontation flags the game task reads and clears: started (the confrontation mode),
  // running (the second mode flag), ended, and the current confrontation kind.
  virtual void SetConfStarted(bool flag) = 0;
  virtual void SetConfRunning(bool flag) = 0;
  virtual void SetConfEnded(bool flag) = 0;
  virtual void SetConfKind(int32_t kind) = 0;
  // Builds the confrontation of a COMBATS block (owned by the caller); null when it cannot.
  virtual IConfrontation* NewConfrontation(const CConfDesc& desc, CInterp& interp) = 0;

  // System, narration, game bases, control.
  virtual void RequestAutoSave() = 0;
  virtual uint32_t CurrentSubTitle() = 0;  // kUndefined when none is on screen
  virtual uint32_t CurrentComment() = 0;   // kUndefined when no spoken comment plays
  virtual void Comment(uint32_t text, uint32_t speaker) = 0;
  virtual void ActivateBaseDoc(uint32_t document) = 0;
  virtual void ActivateBaseJeu(uint32_t entry, uint32_t event, uint32_t subEvent, bool reserved,
                               bool confrontation) = 0;
  virtual bool ControlPerso(uint32_t character) = 0;
  virtual int32_t GetPlayerID() = 0;

  // Characters and objects.
  virtual bool PersoActive(uint32_t character) = 0;
  virtual bool PersoReady(uint32_t character) = 0;
  virtual bool SetEntiteAmbient(uint32_t entity, const uint32_t* six) = 0;
  virtual bool SetEntiteDiffuse(uint32_t entity, uint32_t value) = 0;
  virtual bool ViseeActive(uint32_t entity, bool flag) = 0;
  virtual bool IllumineEntite(uint32_t entity, bool flag) = 0;
  virtual bool SetAATarget(uint32_t character, uint32_t target) = 0;
  virtual bool EnablePerso(uint32_t character, bool enable) = 0;
  virtual bool ShowPerso(uint32_t character) = 0;
  virtual bool HidePerso(uint32_t character) = 0;
  virtual bool LoadPerso(int32_t scope, uint32_t character, uint32_t box, uint32_t area,
                         uint32_t leftHand, uint32_t rightHand, bool enabled, bool visible,
                         bool decorCollisions) = 0;
  virtual bool LoadAccess(int32_t scope, uint32_t object, bool enabled) = 0;
  virtual bool UnloadPerso(uint32_t character) = 0;
  virtual bool UnloadAccess(int32_t scope, uint32_t object) = 0;
  virtual bool SendEvent(const char* entityName, uint32_t code) = 0;
  virtual bool MoveToBox(uint32_t character, uint32_t box) = 0;
  virtual bool MoveToObj(uint32_t entity, uint32_t target) = 0;
  // The character's three collision switches: with entities, with the decor, with boxes.
  virtual bool EnableColliEnt(uint32_t character, bool enable) = 0;
  virtual bool EnableColliDec(uint32_t character, bool enable) = 0;
  virtual bool EnableColliBox(uint32_t character, bool enable) = 0;
  virtual bool EnableObjetDecor(int32_t scope, uint32_t object, uint32_t area, bool flag) = 0;

  // Inventories.
  virtual bool HasItemInvent(uint32_t character, uint32_t inventory, uint32_t item) = 0;
  virtual bool HasInvent(uint32_t character, uint32_t inventory) = 0;
  virtual bool RemItemInvent(uint32_t character, uint32_t inventory, uint32_t item) = 0;
  virtual bool PutItemPlayer(uint32_t inventory, uint32_t item, bool quiet) = 0;
  virtual bool RemItemPlayer(uint32_t inventory, uint32_t item) = 0;
  virtual bool AddItem(uint32_t character, uint32_t inventory) = 0;
  virtual bool DelItem(uint32_t character, uint32_t inventory) = 0;
  virtual bool AddItemInvent(uint32_t character, uint32_t inventory, uint32_t item) = 0;

  // Camera tracking, doors, exits.
  virtual void Track(uint32_t entity) = 0;
  virtual bool DoorLocked(uint32_t door, uint32_t area) = 0;
  virtual bool LockDoor(int32_t scope, uint32_t door, uint32_t area) = 0;
  virtual bool UnlockDoor(int32_t scope, uint32_t door, uint32_t area) = 0;
  virtual bool OpenDoor(int32_t scope, uint32_t door, uint32_t area, bool atOnce) = 0;
  virtual bool CloseDoor(int32_t scope, uint32_t door, uint32_t area, bool atOnce) = 0;
  virtual bool EnableExitMod(int32_t scope, uint32_t trigger, uint32_t area, bool flag) = 0;

  // Effects.
  virtual bool VFXDone(uint32_t effect) = 0;
  virtual bool VFXPaused(uint32_t effect) = 0;
  virtual bool StartVFX(uint32_t effect) = 0;
  virtual bool StopVFX(uint32_t effect) = 0;
  virtual bool PauseVFX(uint32_t effect) = 0;
  virtual bool ResumeVFX(uint32_t effect) = 0;
  // The character's own effect becomes that effect.
  virtual bool LoadVFX(int32_t scope, uint32_t effect, uint32_t character) = 0;
  virtual bool LoadVFXBox(int32_t scope, uint32_t effect, uint32_t box, uint32_t area,
                          bool flag) = 0;
  virtual bool LoadVFXLink(int32_t scope, uint32_t effect, uint32_t character, const char* frame,
                           bool flag) = 0;
  virtual bool UnloadVFX(uint32_t effect) = 0;
  virtual bool LoadVFXFloat(int32_t scope, uint32_t effect) = 0;
  virtual bool LinkVFX(uint32_t effect, uint32_t character, const char* frame) = 0;
  virtual bool UnlinkVFX(uint32_t effect, uint32_t character) = 0;

  // Sounds and music.
  virtual bool GetMusicVolume(uint32_t& volume) = 0;
  virtual bool EnableDecSound(int32_t scope, uint32_t sound, uint32_t area, bool flag) = 0;
  virtual bool LoadSound2D(int32_t scope, const char* name, uint32_t sound) = 0;
  virtual bool LoadSound3D(int32_t scope, const char* name, uint32_t sound, uint32_t box,
                           uint32_t area) = 0;
  virtual bool UnloadSound(uint32_t sound) = 0;
  virtual bool PlaySound(uint32_t sound, uint32_t volume, bool loop) = 0;
  virtual bool StopSound(uint32_t sound) = 0;
  virtual bool PlayMusic(const char* name, uint32_t volume, uint32_t flags) = 0;
  virtual bool StopMusic(bool fade) = 0;
  virtual bool SetMusicVolume(uint32_t volume, bool fade) = 0;
  virtual bool RestoreMusicVolume(bool fade) = 0;
};

// A callback object of a wait node, handed to the object manager. Once registered (true) the
// manager owns it; it calls it once (the keep word is 0) and then deletes it. Which fields count
// depends on the registration: the name is the watched state for a state callback.
class CWaitCallback : public CCallbackNode {
 public:
  CWaitCallback(const char* name, int32_t id, void* owner) : CCallbackNode(name, id, 0, owner, 0) {}
  // source: the entity or effect instance that calls back; owner: GetOwner().
  virtual bool Call(uint32_t source, void* owner) = 0;

  bool m_bWide = false;      // state callbacks: loose matching of the state name
  bool m_bBegin = false;     // state callbacks: on entering the state (else at its animation's end)
  double m_dTime = -1.0;     // effect callbacks: seconds of play; negative: the end of the instance
  uint32_t m_nInstance = 0;  // effect callbacks: the effect instance
};

class IGEngine {
 public:
  virtual ~IGEngine() = default;

  // The "Mouse" task, through the engine.
  virtual void ShowCursor(bool show) = 0;
  virtual void MouseActivate(bool active) = 0;

  // Object manager.
  virtual void GoZI(uint32_t a, uint32_t b, uint32_t c) = 0;
  virtual bool IsGoZIPending() = 0;  // the interface request flag
  // The three commands that search the first seven entity lists themselves; nothing happens
  // when no list holds the entity.
  virtual void RangeArc(uint32_t entity) = 0;
  virtual void PrendArc(uint32_t entity, bool flag) = 0;
  virtual void ForcePause(uint32_t entity, int32_t state, bool flag) = 0;
  virtual void SetEntiteObjType(uint32_t entity, uint32_t type) = 0;
  virtual void SetEntiteState(uint32_t entity, const char* state) = 0;
  virtual bool AccessMain(uint32_t character, uint32_t slot) = 0;
  virtual bool AccessLinked(uint32_t object) = 0;
  virtual void AttachMain(uint32_t character, uint32_t object, uint32_t slot) = 0;
  virtual void DetachMain(uint32_t character, uint32_t slot) = 0;
  virtual void BeginOrientationEntiteVersEntite(uint32_t entity, uint32_t target) = 0;
  virtual void BeginOrientationEntiteVersBox(uint32_t entity, uint32_t box) = 0;
  virtual void EntiteGoBox(uint32_t entity, uint32_t box, uint32_t distance, uint32_t flag) = 0;
  virtual void EntiteGoIBox(uint32_t entity, uint32_t box, uint32_t distance, uint32_t flag) = 0;
  virtual void EntiteGoEntite(uint32_t entity, uint32_t target, uint32_t distance,
                              uint32_t flag) = 0;
  // The wait nodes' callbacks: true when registered (the manager then owns the node); false
  // leaves it with the caller.
  virtual bool EntiteCallback(CWaitCallback* callback, uint32_t entity) = 0;
  virtual bool RegisterVFXCallback(CWaitCallback* callback) = 0;
  virtual bool EntiteSyncCallback(CWaitCallback* callback, uint32_t entity) = 0;
  virtual bool EntiteGotoCallback(CWaitCallback* callback, uint32_t entity) = 0;
  // Drop a registered callback by its id; the manager deletes it.
  virtual bool UnregisterEntiteCallback(int32_t id, uint32_t entity) = 0;
  virtual bool UnregisterVFXCallback(int32_t id, uint32_t instance) = 0;
  virtual bool UnregisterEntiteSyncCallback(int32_t id, uint32_t entity) = 0;
  virtual bool UnregisterEntiteGotoCallback(int32_t id, uint32_t entity) = 0;

  // Camera tracker.
  virtual bool CameraLocked() = 0;
  virtual bool CameraFixed() = 0;
  virtual bool CameraActive(uint32_t camera) = 0;
  virtual bool CameraTriggerActive(uint32_t trigger) = 0;
  virtual bool LockCamera() = 0;
  virtual bool UnlockCamera() = 0;
  virtual bool FixCamera() = 0;
  virtual bool UnfixCamera() = 0;
  virtual bool ForceCamera(uint32_t camera, int32_t module, bool retarget) = 0;
  virtual bool EnableCamera(uint32_t camera, int32_t module) = 0;
  virtual bool DisableCamera(uint32_t camera, int32_t module) = 0;
  virtual bool EnableCameraTrigger(uint32_t trigger, int32_t module) = 0;
  virtual bool DisableCameraTrigger(uint32_t trigger, int32_t module) = 0;
  virtual bool RetargetCamera(bool flag) = 0;

  // Decor manager.
  virtual bool CurrentArea(uint32_t& area) = 0;  // false (area unchanged) with no area loaded
  virtual int32_t GetAreaType() = 0;             // 2: an interest zone
  virtual void SetAreaParent(uint32_t area) = 0;
  virtual bool ResetExitToMod(uint32_t exit) = 0;
  virtual void EnableColliObjet(uint32_t object, uint32_t module) = 0;
  virtual void DisableColliObjet(uint32_t object, uint32_t module) = 0;

  // Script timers.
  virtual void CreateTimer(uint32_t timer) = 0;
  virtual void ReleaseTimer(uint32_t timer) = 0;
  virtual void StartTimer(uint32_t timer) = 0;
  virtual void StopTimer(uint32_t timer) = 0;
  virtual void PauseTimer(uint32_t timer, uint32_t value) = 0;
  virtual void ResumeTimer(uint32_t timer, uint32_t value) = 0;
  virtual uint32_t TimerValue(uint32_t timer) = 0;
  virtual bool TimerRunning(uint32_t timer) = 0;
  virtual bool TimerPaused(uint32_t timer) = 0;
};

// The stream sound channels: 0 voices, 1 music.
class ISndStream {
 public:
  enum State : int32_t { kNone = 0, kStopped = 1, kPlaying = 2, kPaused = 3 };
  virtual ~ISndStream() = default;
  virtual bool IsInitialized() = 0;
  virtual int32_t GetChannelState(int32_t channel) = 0;  // kNone when the slot is empty
};

// The resident "Mouse" task.
class IMouseTask {
 public:
  virtual ~IMouseTask() = default;
  virtual void SetVisible(bool visible) = 0;
  virtual void SetActive(bool active) = 0;
};
