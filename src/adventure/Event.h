#pragma once
// Adventure events: the objects of the story that react, while the actor stands in their zone,
// to the player's action on their object. The base holds the zone, the timers, the status and
// completion count and the message list the server hands to the engine's queue after each run;
// the classes' own behaviour lives in the step operations.
#include <cstdint>
#include <memory>

#include "adventure/AdvServices.h"
#include "adventure/Linker.h"
#include "common/Node.h"
#include "common/Strn.h"
#include "interp/Engines.h"

class CDialScript;
class CBaseJeuRecord;

// Releases a stream channel with the trace lines of the sound manager: the release, or the
// warning when the slot is empty.
void ReleaseStreamChannel(IAdvSound& sound, uint32_t channel);

// Reads one value of a key of the save block being restored; false (out untouched) when the key
// is missing or unreadable.
bool ReadSavedValue(const char* key, const char* format, uint32_t& out);

// An event's zone: a trigger zone (mode 0) or a distance below a threshold from the event's
// object (mode 1). The module of the zone is looked up once, on first use.
class CEvtCondition {
 public:
  CEvtCondition(int32_t zone, int32_t target, int32_t extra, int32_t mode);
  bool Test(IAdvWorld& world, int32_t entity) const;
  uint32_t Module(IAdvWorld& world);

  int32_t m_nZone;  // trigger zone (mode 0) or distance threshold (mode 1)
  int32_t m_nTarget;
  int32_t m_nExtra;
  int32_t m_nMode;
  uint32_t m_nModule;
};

// What a factory passes to the event base.
struct CEventDesc {
  int32_t scope = 0;
  uint32_t id = 0;
  uint32_t area = interp::kUndefined;
  int32_t paramF = 0;
  bool enabled = true;
  bool needsAction = false;
  int32_t subTitle = static_cast<int32_t>(interp::kUndefined);
  int32_t soundVolume = 100;
  uint32_t effect = interp::kUndefined;
  int32_t baseJeu = static_cast<int32_t>(interp::kUndefined);
  int32_t baseDoc = static_cast<int32_t>(interp::kUndefined);
  bool repeat = false;
  int32_t cursor = 100;
  bool ownCursor = false;
  uint8_t paramH = 0;
  int32_t paramD = 100;
  int32_t paramE = 0;
  // The server's session and the event's sound in it (empty: none).
  IAdvSound::ISession* session = nullptr;
  const char* soundName = "";
};

// Flags that every event of one kind shares within one engine (the event server owns them, so a
// new game starts with them clear): a click has started the hero's turn toward a pick, explore or
// action target; a conversation has started its turn, or is putting the hero into its stance.
struct CEvtShared {
  bool pickTurn = false;
  bool exploreTurn = false;
  bool actionTurn = false;
  bool dialTurn = false;
  bool dialStance = false;
  bool useTurn = false;
};

class CEvent : public CLinker, public IAdvEvent {
 public:
  enum : int32_t { kResultKeep = 4, kResultIdle = 16, kStatusIdle = 0, kStatusDone = 15 };

  CEvent(IAdvWorld& world, const CEventDesc& desc);
  ~CEvent() override;

  // Linker.
  bool IsEnabled() const override { return m_bFlag != 0; }
  void Enable(bool on) override;
  bool Update() override { return true; }

  // Interpreter's view.
  uint32_t GetCount() const override { return m_nCount; }
  bool IsBusy() const override { return m_bSubTitleShowing != 0; }
  uint32_t GetSubSelection() const override { return static_cast<uint32_t>(EventSubSelection()); }

  virtual bool GetActor(int32_t& id) const;
  // Called on an event whose registration failed, before it is deleted.
  virtual bool Check();
  virtual int32_t EventSubSelection() const { return 0; }
  virtual bool IsDialog() const { return false; }
  bool EnableSubEvent(uint32_t, bool) override { return false; }

  virtual int32_t Run(CLinker* player, CDialScript* script, float elapsed, bool action, bool browse,
                      int32_t* pair, bool skip);
  virtual int32_t RunTimed(int32_t a, int32_t b, float elapsed, int32_t c, int32_t d, int32_t e);
  virtual int32_t Step(CLinker* player, int32_t* pair) = 0;
  virtual int32_t StepIdle(int32_t a, int32_t c) = 0;
  virtual int32_t StepActive(int32_t a, int32_t c, int32_t d, int32_t e) = 0;

  // The "Event" block: id, status, count, enabled flag, then the class keys.
  bool Save() override;
  // Positioned inside the event's block; missing keys keep the constructed values.
  bool Restore();
  virtual bool SaveEvent() { return true; }
  virtual bool RestoreEvent() { return true; }

  // Ends the spoken line and the control it holds.
  void End(CDialScript* script, bool force);
  bool InZone(int32_t entity);
  // The game-base record of the event's notice, for the entity that made it happen.
  std::unique_ptr<CBaseJeuRecord> MakeBaseJeuEntry(int32_t entity);

  void SetCondition(CEvtCondition* condition);
  CEvtCondition* Condition() const { return m_pCondition; }
  CNodeList& Messages() { return m_Messages; }
  // The stream channels, for the voice of the event's line (set by the server).
  void SetStreams(IAdvSound* streams) { m_pStreams = streams; }
  void RequestDisable() { m_bDisableRequest = 1; }
  IAdvSound::ISession* SoundSession() const { return m_pSession; }
  IAdvSound::ISound* Sound() const { return m_pSound; }
  // The flags shared with the other events of the engine (set by the server; an event alone
  // keeps its own).
  void SetShared(CEvtShared* shared) { m_pShared = shared ? shared : &m_OwnShared; }
  CEvtShared& Shared() { return *m_pShared; }
  // Where the event's subtitle goes: the engine's queue and the engine's running line (the
  // subtitle id on screen, undefined when none). Set by the server.
  void SetLineSource(const CNodeList* queue, const uint32_t* running) {
    m_pLineQueue = queue;
    m_pRunningLine = running;
  }
  // Whether the event's subtitle is still on its way (in the event's or the engine's queue) or
  // is the engine's running line. Without a line source: whether the flag is set.
  bool LineRunning() const;

  int32_t m_nSubTitle;
  int32_t m_nBaseJeuNotice;
  int32_t m_nBaseDocNotice;
  uint8_t m_bNeedsAction;
  uint8_t m_bRepeat;
  int32_t m_nParamD;
  int32_t m_nParamE;
  int32_t m_nParamF;
  int32_t m_nSoundVolume;
  uint32_t m_nEffect;
  CStrn m_EffectFrame;
  int32_t m_nBaseJeu;
  uint8_t m_bSubTitleShowing = 0;
  uint8_t m_bSubTitleSet = 0;
  float m_fRunClock = -1.0f;
  float m_fLastClock = 0.0f;
  float m_fTimer1 = 0.0f;
  float m_fSubTitleTimer = 0.0f;
  float m_fTimer3 = 0.0f;
  int32_t m_nStatus = kStatusIdle;
  uint32_t m_nCount = 0;
  int32_t m_nKind = 0;
  uint8_t m_bOwnCursor;
  int32_t m_nCursor;
  uint8_t m_bParamH;
  uint8_t m_bResetRequest = 0;

 protected:
  // Advances the run clock; answers how much it moved.
  float Tick(float elapsed);
  // The entity that acts for the player: the player's character linker, else the controlled one.
  int32_t ActorId(CLinker* player) const;
  int32_t TargetId() const { return m_pCondition ? m_pCondition->m_nTarget : -1; }
  int32_t KeepWhileActive() const {
    return m_nStatus != kStatusIdle && m_nStatus != kStatusDone ? kResultKeep : 0;
  }
  // Message kind 5 with the subtitle in the narrator's colour (when defined): the subtitle timer
  // restarts and the showing and set-this-run flags are raised.
  void ShowLine();
  // The event's sound once at the event's volume (when it has one).
  void PlayOnce();
  // The defined notices: kind 7 (documents), kind 6 (game base, recorded for the entity).
  void PostNotices(int32_t entity);
  // The hero's turn toward the target, started by a click (the hero's pause forced at level 2);
  // true once it is over. started is the kind's shared flag.
  bool TurnToward(int32_t actor, int32_t target, bool action, bool& started);
  // A state callback the entity refused: the action goes on without animation.
  void WarnRefusedState(const char* owner, const char* state);
  // The subtitle-showing flag of the events that never end their own line counts as clear once
  // the line is no longer running.
  void ExpireLine() {
    if (m_bSubTitleShowing && !LineRunning()) m_bSubTitleShowing = 0;
  }

  IAdvWorld& m_World;
  IAdvSound* m_pStreams = nullptr;
  IAdvSound::ISession* m_pSession;
  IAdvSound::ISound* m_pSound = nullptr;
  CEvtCondition* m_pCondition = nullptr;
  CNodeList m_Messages;
  uint8_t m_bDisableRequest = 0;

 private:
  CEvtShared m_OwnShared;
  CEvtShared* m_pShared = &m_OwnShared;
  const CNodeList* m_pLineQueue = nullptr;
  const uint32_t* m_pRunningLine = nullptr;
};
