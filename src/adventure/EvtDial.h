#pragma once
// The dialogue event: a conversation between the hero and one character. It stops the
// interlocutor, turns both toward each other, brackets the conversation with dialogue on and off
// for the interface, plays its sub-dialogues (the greeting, the return line, a topic, a given or
// used object) and, after each, offers the player the choice of going on, asking or giving. The
// script drives it through control codes and reads its state through queries.
#include <cstdint>

#include "adventure/DialSeams.h"
#include "adventure/Event.h"
#include "adventure/SubDial.h"

class CEvtDial : public CEvent, public IEvtDial {
 public:
  enum Status : int32_t {
    kIdle = 0,
    kOpen = 1,
    kApproach = 2,
    kClosing = 3,
    kReturning = 4,
    kTalking = 5
  };
  static constexpr int32_t kChoice = 1;  // Mode while the player chooses

  CEvtDial(IAdvWorld& world, const CEventDesc& desc, int32_t interlocutor, bool returnToAutonomy);
  ~CEvtDial() override;

  int32_t Run(CLinker* player, CDialScript* script, float elapsed, bool action, bool browse,
              int32_t* pair, bool skip) override;
  int32_t RunTimed(int32_t a, int32_t b, float elapsed, int32_t packed, int32_t d,
                   int32_t e) override;
  int32_t Step(CLinker*, int32_t*) override { return 0; }
  int32_t StepIdle(int32_t, int32_t) override { return kResultIdle; }
  int32_t StepActive(int32_t, int32_t, int32_t, int32_t) override { return kResultIdle; }
  bool IsDialog() const override { return true; }
  // Disabling while the conversation runs waits for a safe point.
  void Enable(bool on) override;
  bool Callback(int32_t id);

  // IEvtDial.
  bool Command(uint32_t code, uint32_t value1, uint32_t value2) override;
  bool State(int32_t kind, uint32_t value, uint32_t& word) override;
  CNodeList& SubDials(int32_t type) override { return m_Lists[type]; }
  int32_t Interlocutor() const override { return m_nInterlocutor; }
  void SetInventories(int32_t object, int32_t topic) override {
    m_nInvObject = object;
    m_nInvTopic = topic;
  }

  void Abort();
  // Starts straight at a sub-dialogue: type in the high 16 bits, id in the low 16.
  void StartAt(uint32_t packed);
  // Message kind 3 for each topic (only the active ones when asked).
  void ListTopics(bool activeOnly);
  // The first active sub-dialogue of the type; with the inventory flag (topics, given and used
  // objects) the first whose id is an item the actor holds in its inventory.
  CSubDial* FindActive(int32_t type, CLinker* actor, bool withInventory);
  CSubDial* Find(int32_t type, uint32_t id) const;

  bool SaveEvent() override;
  bool RestoreEvent() override;

  int32_t m_nInterlocutor;
  int32_t m_nMode = 0;
  uint32_t m_nSub = 0;
  uint8_t m_bGone = 1;
  uint8_t m_bOnce = 0;
  int32_t m_nInvObject = 0;
  int32_t m_nInvTopic = 1;
  uint8_t m_bCallbacks[5] = {};
  uint8_t m_bQuit = 0;
  uint8_t m_bAuto;
  uint8_t m_bDisablePending = 0;

 private:
  // The conversation's step; statuses are tested in the order 0, 2, 3, 4, 1, 5.
  int32_t DialStep(CLinker* player, float elapsed, bool action, bool browse, const int32_t* pair,
                   bool skip);
  // The status-1 part: the turn, the stance, the first sub-dialogue. Answers the run's result
  // when the run ends there, -1 to go on.
  int32_t OpenStep(CLinker* player, int32_t actor, bool action, bool& browse, const int32_t* pair);
  // The status-5 part: steps the sub-dialogue in progress; false when it let the hero go.
  bool SubStep(CLinker* player, int32_t actor, float elapsed, bool& browse, bool skip,
               const int32_t* pair);
  void OfferChoice(CLinker* player);
  // The three ways to begin; false when nothing could begin (the attempt is over).
  bool BeginDefault(int32_t actor);
  bool BeginWithItem(int32_t actor, int32_t item, int32_t inventory);
  bool BeginSubDial(int32_t actor, CSubDial* sub);
  // The game data left nothing to begin: the attempt ends.
  void EndAttempt(int32_t actor, const char* why);
  // Disable pending carried out: the event is disabled and the hero released.
  void DisableNow(int32_t actor);
  void DialOff();
  bool ValidMode() const { return m_nMode >= 0 && m_nMode < CSubDialBase::kTypes; }
  int32_t Partner() const;
  bool Holds(int32_t actor) const;
  bool SetActive(int32_t type, uint32_t id, bool on);

  CNodeList m_Lists[CSubDialBase::kTypes];
  bool m_bDialOn = false;  // a dialogue on was sent and no dialogue off since
};
