#pragma once
// The events that make the hero act on an object: the pick (turn, one of four pick animations by
// the object's height, items and notices at two states of it), the explore (the first half of a
// pick, then items and notices) and the generic action (an automaton event sent to an actor,
// then a wait for a named state).
#include <cstdint>
#include <utility>
#include <vector>

#include "adventure/Event.h"
#include "adventure/EvtState.h"

class CPerso;

class CEvtPick : public CEvent {
 public:
  using Pair = std::pair<int32_t, int32_t>;  // item id, inventory id
  enum : int32_t { kWaitFirst = 1, kFirstReached = 5, kWaitSecond = 6, kSecondReached = 7 };
  static constexpr int32_t kHeights = 4;

  // A height outside 0..3 is taken as 2, with a warning.
  CEvtPick(IAdvWorld& world, const CEventDesc& desc, int32_t object, std::vector<Pair> items,
           int32_t height);

  int32_t Run(CLinker* player, CDialScript* script, float elapsed, bool action, bool browse,
              int32_t* pair, bool skip) override;
  virtual bool Callback(int32_t id);
  int32_t Step(CLinker* player, int32_t* pair) override;
  int32_t StepIdle(int32_t a, int32_t c) override;
  int32_t StepActive(int32_t, int32_t, int32_t, int32_t) override { return 0; }
  // Busy while its subtitle is still the engine's line (it never ends the line itself).
  bool IsBusy() const override { return m_bSubTitleShowing && LineRunning(); }

  // The states of the pick animation of a height: the way in and the way back.
  static const char* WayIn(int32_t height);
  static const char* WayOut(int32_t height);

  int32_t m_nObject;
  std::vector<Pair> m_Items;
  int32_t m_nHeight;

 protected:
  // Whether the actor already holds one of the items (a missing inventory warns and is skipped).
  bool HoldsAnItem(CLinker* player, int32_t actor) const;
  // The requests at the start of a run (the line's flag brought up to date first): a disable
  // request disables the event, a reset request returns it to idle unless keepOnReset. True when
  // the run ends there.
  bool Requests(bool keepOnReset);
  // A refused filing: what was filed comes off, and the pick goes on without animation.
  void Refused(const char* owner, const char* state);
  // Puts the items into the player's inventories (kind 1 each).
  void PutItems();

  CStateCallbacks m_Callbacks;

 private:
  int32_t PickStep(CLinker* player, bool action);
  bool m_bNoAnimation = false;
};

// The explore event: a pick with only the first half of the animation. Without an object it
// hands out its items and notices when the callback arrives.
class CEvtExplore : public CEvtPick {
 public:
  enum : int32_t { kObjectEffects = 8, kObjectClosing = 9 };
  CEvtExplore(IAdvWorld& world, const CEventDesc& desc, int32_t object, std::vector<Pair> items,
              int32_t height);

  int32_t Run(CLinker* player, CDialScript* script, float elapsed, bool action, bool browse,
              int32_t* pair, bool skip) override;
  bool Callback(int32_t id) override;
  int32_t RunSpec(CLinker* player, bool action);
};

// The generic action: the actor (its own, else the player's character) is sent an automaton
// event and the action ends when the actor reaches the named state (at once without a state).
class CEvtActGen : public CEvent {
 public:
  CEvtActGen(IAdvWorld& world, const CEventDesc& desc, int32_t code, const char* state,
             bool releaseActor, int32_t actor);

  int32_t Run(CLinker* player, CDialScript* script, float elapsed, bool action, bool browse,
              int32_t* pair, bool skip) override;
  virtual bool Callback(int32_t id);
  int32_t Step(CLinker* player, int32_t* pair) override;
  int32_t StepIdle(int32_t, int32_t) override { return kResultIdle; }
  int32_t StepActive(int32_t, int32_t, int32_t, int32_t) override { return kResultIdle; }
  bool GetActor(int32_t& id) const override {
    id = m_nActor;
    return true;
  }

  int32_t m_nCode;
  CStrn m_State;
  uint8_t m_bReleaseActor;
  int32_t m_nActor;

 private:
  CStateCallbacks m_Callbacks;
  bool m_bAction = false;
};
