#pragma once
// A confrontation: a scripted fight between the hero and one opponent, built by the chapter's
// compile from a COMBATS block, activated by the script, stepped every frame by the interpreter
// and ended when its step answers false. The behaviour is keyed by the opponent's entity id: the
// opponents 3, 6, 8, 9, 15 and 2170 each have their own preparation, watch rule, reaction to
// shots and end sequences; any other opponent uses the generic approach and strike attacks and
// is lost when the hero's life points reach 0.
//
// It lives in the interpreter's chapter list; the adventure engine only refers to it (its active
// list and its current confrontation) and forwards the shot results (kind 21) and the completed
// events (kind 22) to it.
#include <cstdint>
#include <vector>

#include "adventure/AEngine.h"
#include "adventure/EvtState.h"
#include "common/Strn.h"
#include "interp/Engines.h"

class CInterp;
class CConfrontation;

// One attack description of a COMBATS block: the approach (a projectile shot from a trigger
// zone), the strike (a blow within reach) or the third one.
struct CConfAttack {
  int32_t step = 0;
  int32_t id = 0;      // the approach's callback id
  int32_t code = 0;    // the automaton event the attack plays
  int32_t entity = 0;  // the projectile (approach) or the accessory in hand (strike)
  CStrn state;         // the state that ends the attack's animation
  int32_t zone = 0;    // the approach's trigger zone
  double delay = 0.0;  // seconds
  uint32_t speed = 1000;
  int32_t reach = 0;  // the strike's reach
};

// A callback node of a confrontation (state, effect, arrival or shot). A confrontation that goes
// away first detaches its nodes, which then reach nobody.
class CConfLink {
 public:
  explicit CConfLink(CConfrontation* conf);
  virtual ~CConfLink();
  CConfLink(const CConfLink&) = delete;
  CConfLink& operator=(const CConfLink&) = delete;

 protected:
  friend class CConfrontation;
  CConfrontation* m_pConf;
};

class CConfrontation : public IConfrontation, public IAdvConfHandler {
 public:
  enum : int32_t {
    kWatch = 0,
    kApproach = 2,
    kRopeShot = 3,
    kVolley = 4,
    kArrival = 5,
    kGoToGroup = 6,
    kAtGroup = 7,
    kShowGroup = 8,
    kHideGroup = 9,
    kStrike = 14,
    kEnd = 15,
    kPrepare = 16
  };

  // The script values are ACCESS, FPS, VIE, and the two TIMER values: the life points (third)
  // and the first timer (fourth) decide the mode, 1 for a fight to the death and 2 for a timed
  // one. interp may be null (the variables are then left alone).
  CConfrontation(CAEngine& engine, const CConfDesc& desc, CInterp* interp);
  ~CConfrontation() override;

  void Activate(bool on) override;
  bool Run() override;
  bool IsActive() const override { return m_bActive != 0; }
  bool IsFinished() const override { return m_bFinished != 0; }
  int32_t GetKind() const override { return m_nPriority; }
  // The two timed kinds, for which the game suspends the interface's input.
  bool IsKind() const { return m_nOpponent == 2170 || m_nOpponent == 15; }

  bool PlayVictoire();
  bool PlayDefaite();
  void OnShotResult(uint32_t projectile, uint32_t target, bool hit) override;
  void OnEventDone(uint32_t event) override;
  void OnCallback(int32_t id);

  // The frame-rate probe counts frames over the whole program run; a new run starts it afresh.
  static void ResetFrameProbe();

  int32_t State() const { return m_nState; }
  int32_t Pending() const { return m_nPending; }
  bool Busy() const { return m_bBusy != 0; }
  int32_t Hits() const { return m_nHits; }
  const CConfAttack* Approach() const { return m_pAttack[0]; }
  const CConfAttack* Strike() const { return m_pAttack[1]; }

 private:
  friend class CConfLink;
  struct Group {
    int32_t entity = 0;
    bool alive = false;
    bool shown = false;
    bool ropes[3] = {false, false, false};
    bool crystals[4] = {false, false, false, false};
  };

  double Now() const;
  double StepTime() const { return Now() - m_dStart; }
  void RestartStep() { m_dStart = Now(); }
  void End(bool victory);
  void Speak(uint32_t line);
  void SetVar(uint32_t index, uint32_t value);
  void AddUpProgress();
  // The hero is hit when its move can be stopped.
  void HitHero();
  // An integer distance between the entities; none counts as infinitely far.
  int64_t Distance(int32_t a, int32_t b);
  bool OnState(int32_t entity, const char* state, int32_t id);
  bool OnEffect(uint32_t effect);
  // Opponent 9: the awaited bursts that stopped without a report count as ended.
  void SettleBursts();
  void Shoot(int32_t projectile, int32_t target, uint32_t speed, int32_t callbackId,
             bool withCallback = true);
  void ResetAttack();

  void ProbeFrameRate();
  bool PreStep();
  void Watch();
  void WatchStrike(bool walkCloser);
  void WatchSpikesAndSpears();
  void Prepare();
  void RunApproach();
  void RunStrike();
  void RunRopeShot();
  void RunVolley();
  void ChooseGroup();
  void ShowGroupAttack(int32_t group, bool appear);
  void HideGroups();
  void CutRope();
  bool CommonEnd(int32_t zone);
  void RestoreShadows();

  CAEngine& m_Engine;
  IAdvWorld& m_World;
  CInterp* m_pInterp;
  int32_t m_nOpponent;  // the behaviour's key and the opponent's own callback id
  int32_t m_nFoe;       // the opponent's entity (-1 resolved at construction)
  int32_t m_nHero;
  int32_t m_nValues[5];
  uint8_t m_bActive = 0;
  uint8_t m_bFinished = 0;
  uint8_t m_bBroken = 0;  // built from a block the fight cannot run with
  CConfAttack* m_pAttack[3] = {nullptr, nullptr, nullptr};

  double m_dStart = 0.0;
  double m_dTimer2 = 0.0;
  int32_t m_nState = kPrepare;
  int32_t m_nVictoryStep = 0;
  uint8_t m_bPlayVictory = 0;
  uint8_t m_bVictoryDone = 0;
  uint8_t m_bBusy = 0;
  uint8_t m_bEndLogged = 0;
  uint8_t m_bSentAgain = 0;
  int32_t m_nPending = 0;
  int32_t m_nHits = 0;
  int32_t m_nSubStep = 0;
  uint8_t m_bStrikeWarned = 0;

  // Opponent 9: the six targets, and the jammed ones' last bursts still awaited, by cog.
  bool m_bTargets[6] = {false, false, false, false, false, false};
  bool m_bBursts[6] = {false, false, false, false, false, false};
  // Opponent 15: the three groups, the one attacking and the one before.
  Group m_Groups[3];
  int32_t m_nGroup = 0;
  int32_t m_nPrevious = 0;
  uint8_t m_bAttackNow = 0;
  double m_dNextAttack = 20.0;
  // Opponent 8: the spike rows (the spike, then up to seven trigger zones) and the spears with
  // their boxes.
  std::vector<std::vector<uint32_t>> m_Spikes;
  std::vector<std::vector<uint32_t>> m_Spears;
  int32_t m_nSpikeRow = -1;  // the raised spike's row, -1 when none
  int32_t m_nSpikeSlot = 0;
  double m_dSpikeTimer = 0.0;
  int32_t m_nSpear = -1;  // the spear in the air, -1 when none
  int32_t m_nNextSpear = 0;
  double m_dSpearTimer = 0.0;
  // Opponent 2170: the progress timer.
  double m_dProgressStart = 0.0;
  double m_dProgressTotal = 0.0;
  uint8_t m_bProgress = 0;

  uint8_t m_bProbe = 1;
  uint8_t m_bShadowRestored = 0;

  CStateCallbacks m_Callbacks;      // on the opponent and the hero
  CStateCallbacks m_PartCallbacks;  // on the spikes and spears
  std::vector<CConfLink*> m_Links;  // effect, arrival and shot nodes still out
};
