#pragma once
// The scheduler: the program's main loop. Timers wait in one list ordered by due time; each pass
// reads the clock once and runs every timer whose due time has passed. Passes follow each other
// with no sleep until the list is empty.
#include <cstdint>
#include <limits>
#include <list>

#include "framework/Callback.h"

namespace Vexagen {

class CTimer;
using CTimerCallback = CCallback<CTimer&>;

// Scheduled timers, by ascending due time; among equal due times the higher order key first,
// among equal keys in insertion order. The list refers to the timers; it does not own them.
using CTimerList = std::list<CTimer*>;
CTimerList& TimerList();

// Time of the current pass, in seconds since RunTimers began (0 before the first pass).
extern double SchedulerTime;
// The clock value (GetTime) when RunTimers began.
extern double SchedulerStart;

class CTimer {
 public:
  // A duration of this value means endless.
  static constexpr double kEndless = std::numeric_limits<double>::max();

  CTimer() = default;
  ~CTimer();
  // A scheduled timer has a place in the list: it cannot be copied.
  CTimer(const CTimer&) = delete;
  CTimer& operator=(const CTimer&) = delete;

  // Schedules a new run `delay` seconds after the current pass time; a scheduled timer is moved.
  void Start(double delay);
  void StartNow() { Start(0.0); }
  // Takes the timer out of the list without calling anything.
  void Stop();
  // Puts the timer at its place in the list.
  void Insert();

  // Times in seconds on the scheduler's clock.
  double end = kEndless;  // the run ends at this time (kEndless: never)
  double due = 0.0;       // the next run
  double lastRun = 0.0;   // when a callback last ran, for the callbacks to read
  double duration = kEndless;
  double period = 0.0;  // between two ticks; 0 = every pass
  CTimerList::iterator position{};
  CTimerCallback startCallback;  // once, at the first run after each Start
  CTimerCallback tickCallback;   // at each run before the end
  CTimerCallback endCallback;    // once, when the end time is reached
  uint8_t scheduled = 0;
  uint8_t started = 0;
  int32_t key = 0;  // tie-break among equal due times: higher first

 private:
  friend void RunTimersOnce();
  // Counts the calls of Start, so a pass sees a restart made by the timer's own callback.
  uint32_t m_starts = 0;
};

// One scheduler pass.
void RunTimersOnce();
// Passes back to back until the list is empty. Runs once in the life of the process: a second
// call returns at once.
void RunTimers();

}  // namespace Vexagen
