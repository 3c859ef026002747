#include "framework/Timer.h"

#include <algorithm>

#include "framework/Clock.h"

namespace Vexagen {

double SchedulerTime = 0.0;
double SchedulerStart = 0.0;

namespace {
bool timersRan = false;
// The timer whose callbacks run now, one record per pass in progress (a callback may run a
// pass of its own). A destroyed timer clears its records, so a callback may delete its timer.
struct RunningTimer;
RunningTimer* runningTimers = nullptr;
struct RunningTimer {
  CTimer* timer = nullptr;
  RunningTimer* outer = runningTimers;
  RunningTimer() { runningTimers = this; }
  ~RunningTimer() { runningTimers = outer; }  // also when a callback throws
  RunningTimer(const RunningTimer&) = delete;
  RunningTimer& operator=(const RunningTimer&) = delete;
};

// True when `timer` belongs before `other` in the list.
bool GoesBefore(const CTimer& timer, const CTimer& other) {
  return timer.due < other.due || (timer.due == other.due && timer.key > other.key);
}
}  // namespace

CTimerList& TimerList() {
  // Never destroyed: static timers stop themselves from their destructors at exit, in any order.
  static CTimerList* list = new CTimerList;
  return *list;
}

CTimer::~CTimer() {
  Stop();
  for (RunningTimer* r = runningTimers; r; r = r->outer)
    if (r->timer == this) r->timer = nullptr;
}

void CTimer::Start(double delay) {
  ++m_starts;
  started = 0;
  due = SchedulerTime + delay;
  end = duration == kEndless ? kEndless : due + duration;
  Insert();
}

void CTimer::Stop() {
  if (!scheduled) return;
  TimerList().erase(position);
  position = {};
  scheduled = 0;
  started = 0;
}

void CTimer::Insert() {
  CTimerList& list = TimerList();
  if (scheduled) {
    // The timer keeps its place only when it still lies between its neighbours.
    auto next = std::next(position);
    bool beforeNext = next != list.end() && due < (*next)->due;
    bool afterPrevious = position == list.begin() || !GoesBefore(*this, **std::prev(position));
    if (beforeNext && afterPrevious) return;
    list.erase(position);
  }
  auto at = std::find_if(list.begin(), list.end(),
                         [this](const CTimer* other) { return GoesBefore(*this, *other); });
  position = list.insert(at, this);
  scheduled = 1;
}

void RunTimersOnce() {
  RunningTimer running;
  SchedulerTime = GetTime() - SchedulerStart;
  CTimerList& list = TimerList();
  while (!list.empty()) {
    CTimer* timer = list.front();
    if (!(SchedulerTime > timer->due)) break;
    running.timer = timer;
    // A callback that restarts its own timer has placed it at its new time: the pass leaves it
    // there.
    const uint32_t starts = timer->m_starts;
    if (!timer->started) {
      timer->started = 1;
      timer->startCallback(*timer);
      if (running.timer != timer) continue;  // deleted by its callback
      if (timer->m_starts != starts) continue;
      timer->lastRun = SchedulerTime;
    }
    if (SchedulerTime >= timer->end) {
      timer->Stop();
      timer->endCallback(*timer);
      if (running.timer != timer) continue;
      timer->lastRun = SchedulerTime;
    } else if (timer->scheduled) {
      timer->due = SchedulerTime;
      timer->tickCallback(*timer);
      if (running.timer != timer) continue;
      if (timer->scheduled && timer->m_starts == starts) {
        timer->lastRun = timer->due;
        timer->due = std::min(SchedulerTime + timer->period, timer->end);
        timer->Insert();
      }
    }
  }
}

void RunTimers() {
  if (timersRan) return;
  timersRan = true;
  SchedulerStart = GetTime();
  while (!TimerList().empty()) RunTimersOnce();
}

}  // namespace Vexagen
