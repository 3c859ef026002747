/*
 * Lets a test dictate what each step of an event returns and see which flags reached it. Run keeps
 * the flags before handing over to the base class, and Step logs them and takes the next scripted
 * result. The log string and the deletion counter belong to the test and must outlive the event.
 */
#pragma once
// A test-only event class for the event server and the event base.
#include <deque>
#include <string>

#include "adventure/Event.h"

// An event whose steps answer a scripted list of results (then 0) and record what they saw.
class ScriptedEvent : public CEvent {
 public:
  ScriptedEvent(IAdvWorld& world, const CEventDesc& desc, std::string* log = nullptr,
                int* deleted = nullptr)
      : CEvent(world, desc), m_log(log), m_deleted(deleted) {}
  ~ScriptedEvent() override {
    if (m_deleted) ++*m_deleted;
  }
  int32_t Run(CLinker* player, CDialScript* script, float elapsed, bool action, bool browse,
              int32_t* pair, bool skip) override {
    // Step gets none of these flags as arguments, so they must be stored before the base Run is
    // entered.
    m_action = action;
    m_browse = browse;
    m_skip = skip;
    return CEvent::Run(player, script, elapsed, action, browse, pair, skip);
  }
  int32_t Step(CLinker*, int32_t*) override {
    // Event 14 run with action and skip but no browse adds "14A-S ".
    if (m_log)
      *m_log += std::to_string(Id()) + (m_action ? "A" : "-") + (m_browse ? "B" : "-") +
                (m_skip ? "S" : "-") + " ";
    ++steps;
    // Works once per request: the flag is cleared here, so a test sets it again for another line.
    if (showLine) {
      m_bSubTitleShowing = 1;
      m_bSubTitleSet = 1;
      m_fSubTitleTimer = 0.0f;
      showLine = false;
    }
    if (results.empty()) return 0;
    int32_t r = results.front();
    results.pop_front();
    return r;
  }
  int32_t StepIdle(int32_t, int32_t) override { return 16; }
  int32_t StepActive(int32_t, int32_t, int32_t, int32_t) override { return 1; }
  bool IsDialog() const override { return dialog; }
  bool GetActor(int32_t& id) const override {
    if (actor < 0) return false;
    id = actor;
    return true;
  }

  std::deque<int32_t> results;
  int steps = 0;
  bool showLine = false;
  bool dialog = false;
  int32_t actor = -1;

 private:
  std::string* m_log;
  int* m_deleted;
  bool m_action = false, m_browse = false, m_skip = false;
};
