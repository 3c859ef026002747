#include "platform/audio/Multimedia.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/Clock.h"
#include "platform/audio/AudioFaults.h"

namespace platform {

class SyncEvent {
 public:
  SyncEvent(bool manual, bool signalled) : manual(manual), signalled(signalled) {}
  bool manual;
  bool signalled;
};

class CriticalSection {
 public:
  std::recursive_mutex mutex;
};

namespace {

// A worker thread blocked on the virtual clock: sleeping until a time, waiting for an event, or
// both (a timed wait).
struct Blocked {
  uint64_t until = UINT64_MAX;  // virtual microseconds; UINT64_MAX: no time limit
  SyncEvent* event = nullptr;
  uint64_t worker = 0;      // the blocked worker's turn number (0: a thread that takes no turns)
  bool* granted = nullptr;  // set when the worker is given its turn again
  bool woken = false;
  bool signalled = false;  // woken by its event rather than by the time
};

struct Job {
  uint32_t periodMs = 0;
  uint64_t due = 0;  // microseconds of the clock the job was made on
  bool periodic = false;
  bool tick = false;  // the platform's own work: before timers at equal times
  TimerProc proc = nullptr;
  uintptr_t user = 0;
  std::function<void()> work;
};

// Per thread: started by BeginThread, and its turn number among the workers of the virtual clock
// (0: started on the real clock, it takes no turns).
thread_local bool isWorker = false;
thread_local uint64_t turnNumber = 0;
// The thread is running due jobs of a virtual advance: a nested advance only moves the clock.
thread_local bool dispatching = false;

constexpr uint64_t kStepMicros = 5000;

uint64_t RealMicros() {
  using namespace std::chrono;
  return uint64_t(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

bool Virtual() { return GetClockMode() == ClockMode::Virtual; }
uint64_t NowMicros() { return Virtual() ? VirtualClockNow() : RealMicros(); }

class Scheduler : public IVirtualClockDriver {
 public:
  Scheduler() { SetVirtualClockDriver(this); }

  std::mutex mutex;
  std::condition_variable changed;  // anything changed: jobs, events, workers, the clock

  // --- jobs

  uint32_t Add(Job job) {
    std::unique_lock<std::mutex> lock(mutex);
    uint32_t id = m_nextId++;
    if (m_nextId == 0) m_nextId = 1;
    job.due = NowMicros() + uint64_t(job.periodMs) * 1000;
    m_jobs.emplace(id, std::move(job));
    if (!Virtual() && !m_threadStarted) {
      m_threadStarted = true;
      std::thread(&Scheduler::TimerThread, this).detach();
    }
    changed.notify_all();
    return id;
  }

  uint32_t Kill(uint32_t id) {
    std::unique_lock<std::mutex> lock(mutex);
    auto it = m_jobs.find(id);
    if (it == m_jobs.end()) return MMSYSERR_INVALPARAM;
    m_jobs.erase(it);
    changed.notify_all();
    // A callback of this timer running on another thread must be over before the caller frees
    // what it uses; from inside the callback itself there is nothing to wait for.
    while (m_runningId == id && m_runningThread != std::this_thread::get_id()) changed.wait(lock);
    return TIMERR_NOERROR;
  }

  int LiveJobs(bool ticks) {
    std::lock_guard<std::mutex> lock(mutex);
    int n = 0;
    for (auto& [id, job] : m_jobs) n += job.tick == ticks;
    return n;
  }

  // --- the virtual clock

  void AdvanceTo(uint64_t target) override {
    // A worker moving the clock sleeps until then: only the clock's own thread moves it.
    if (isWorker && SleepUntil(target)) return;
    if (dispatching) {
      // A callback advancing the clock: workers still get their turns, jobs wait for the outer
      // advance.
      MoveVirtualClockTo(target);
      std::unique_lock<std::mutex> lock(mutex);
      WakeSleepers(lock);
      return;
    }
    dispatching = true;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      // Workers just started or woken take their step before the time moves.
      Settle(lock);
      uint64_t next = target;
      auto job = NextJob();
      if (job != m_jobs.end()) next = std::min(next, job->second.due);
      for (Blocked* b : m_blocked)
        if (!b->woken) next = std::min(next, b->until);
      MoveVirtualClockTo(next);
      WakeSleepers(lock);
      job = NextJob();
      if (job != m_jobs.end() && job->second.due <= VirtualClockNow()) {
        Run(lock, job);
        continue;
      }
      if (next >= target) break;
    }
    dispatching = false;
  }

  bool SleepUntil(uint64_t target) override {
    if (!isWorker) return false;
    std::unique_lock<std::mutex> lock(mutex);
    Blocked b;
    b.until = target;
    Block(lock, b);
    return true;
  }

  // --- events

  uint32_t Wait(SyncEvent* event, uint32_t ms) {
    std::unique_lock<std::mutex> lock(mutex);
    if (Take(event)) return WAIT_OBJECT_0;
    if (ms == 0) return WAIT_TIMEOUT;
    if (!Virtual()) {
      auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
      for (;;) {
        if (ms == INFINITE)
          changed.wait(lock);
        else if (changed.wait_until(lock, deadline) == std::cv_status::timeout)
          return Take(event) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
        if (Take(event)) return WAIT_OBJECT_0;
      }
    }
    uint64_t start = VirtualClockNow();
    uint64_t until = ms == INFINITE ? UINT64_MAX : start + uint64_t(ms) * 1000;
    if (isWorker) {
      Blocked b;
      b.until = until;
      b.event = event;
      Block(lock, b);
      return b.signalled ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
    }
    // The clock's own thread: let virtual time pass until the event comes or the time is up.
    // With nothing left that could signal it in virtual time (no worker, no timer), only another
    // real thread can: then it waits for real.
    for (;;) {
      Settle(lock);
      if (Take(event)) return WAIT_OBJECT_0;
      uint64_t now = VirtualClockNow();
      if (now >= until) return WAIT_TIMEOUT;
      if (m_liveWorkers == 0 && m_ready.empty() && m_jobs.empty()) {
        if (ms == INFINITE) {
          changed.wait(lock);
          continue;
        }
        MoveVirtualClockTo(until);
        return Take(event) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
      }
      lock.unlock();
      AdvanceTo(std::min(until, now + kStepMicros));
      lock.lock();
    }
  }

  void Set(SyncEvent* event) {
    std::lock_guard<std::mutex> lock(mutex);
    event->signalled = true;
    // Hand the signal to blocked workers here, so they are ready before the caller moves on (they
    // run at the clock thread's next settling): an auto-reset event releases one waiter and is
    // cleared by it.
    for (Blocked* b : m_blocked) {
      if (b->event != event || b->woken) continue;
      Wake(*b);
      b->signalled = true;
      if (!event->manual) {
        event->signalled = false;
        break;
      }
    }
    changed.notify_all();
  }

  void Reset(SyncEvent* event) {
    std::lock_guard<std::mutex> lock(mutex);
    event->signalled = false;
  }

  // --- workers

  // The creator of a worker in virtual mode gives it its turn number and makes it ready before
  // it starts, so a virtual advance right after waits for its first step. 0 on the real clock.
  uint64_t CountStarting() {
    std::lock_guard<std::mutex> lock(mutex);
    ++m_liveWorkers;
    if (!Virtual()) return 0;
    uint64_t number = m_nextTurnNumber++;
    m_ready.emplace(number, nullptr);
    return number;
  }
  void StartFailed(uint64_t number) {
    std::lock_guard<std::mutex> lock(mutex);
    --m_liveWorkers;
    m_ready.erase(number);
    changed.notify_all();
  }
  // A worker of the virtual clock takes its first step only when given the turn.
  void WorkerBegins(uint64_t number) {
    std::unique_lock<std::mutex> lock(mutex);
    turnNumber = number;
    if (number == 0) return;
    bool granted = false;
    m_ready[number] = &granted;
    changed.notify_all();
    while (!granted) changed.wait(lock);
  }
  void WorkerEnded() {
    std::lock_guard<std::mutex> lock(mutex);
    --m_liveWorkers;
    if (turnNumber != 0 && m_turn == turnNumber) m_turn = 0;
    turnNumber = 0;
    changed.notify_all();
  }
  int LiveWorkers() {
    std::lock_guard<std::mutex> lock(mutex);
    return m_liveWorkers;
  }

 private:
  std::map<uint32_t, Job>::iterator NextJob() {
    auto best = m_jobs.end();
    for (auto it = m_jobs.begin(); it != m_jobs.end(); ++it) {
      if (best == m_jobs.end() || it->second.due < best->second.due ||
          (it->second.due == best->second.due && it->second.tick && !best->second.tick))
        best = it;
    }
    return best;
  }

  // Runs one due job with the lock released, then schedules its next time.
  void Run(std::unique_lock<std::mutex>& lock, std::map<uint32_t, Job>::iterator it) {
    uint32_t id = it->first;
    Job& job = it->second;
    TimerProc proc = job.proc;
    uintptr_t user = job.user;
    std::function<void()> work = job.tick ? job.work : nullptr;
    if (job.periodic) {
      job.due += uint64_t(job.periodMs) * 1000;
      // A real clock that fell far behind (a debugger, a loaded machine) does not catch up in
      // a burst.
      uint64_t now = NowMicros();
      if (!Virtual() && job.due + uint64_t(job.periodMs) * 1000 < now)
        job.due = now + uint64_t(job.periodMs) * 1000;
    } else {
      m_jobs.erase(it);
    }
    m_runningId = id;
    m_runningThread = std::this_thread::get_id();
    lock.unlock();
    if (work)
      work();
    else
      proc(id, 0, user, 0, 0);
    lock.lock();
    m_runningId = 0;
    m_runningThread = std::thread::id();
    changed.notify_all();
  }

  void TimerThread() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      if (Virtual() || m_jobs.empty()) {
        changed.wait_for(lock, std::chrono::milliseconds(50));
        continue;
      }
      auto job = NextJob();
      uint64_t now = RealMicros();
      if (job->second.due > now) {
        changed.wait_for(lock, std::chrono::microseconds(job->second.due - now));
        continue;
      }
      Run(lock, job);
    }
  }

  // Consumes the event's signal when it is there.
  static bool Take(SyncEvent* event) {
    if (!event->signalled) return false;
    if (!event->manual) event->signalled = false;
    return true;
  }

  // A worker blocks: it gives back its turn until it is woken (by the time or its event) and
  // given the turn again.
  void Block(std::unique_lock<std::mutex>& lock, Blocked& b) {
    if (b.event && Take(b.event)) {
      b.signalled = true;
      return;
    }
    bool granted = false;
    b.worker = turnNumber;
    b.granted = &granted;
    m_blocked.push_back(&b);
    if (turnNumber != 0 && m_turn == turnNumber) m_turn = 0;
    changed.notify_all();
    while (!b.woken || (b.worker != 0 && !granted)) changed.wait(lock);
    m_blocked.remove(&b);
  }

  // A blocked worker's wait is over: it is ready for its turn.
  void Wake(Blocked& b) {
    b.woken = true;
    if (b.worker != 0) m_ready.emplace(b.worker, b.granted);
  }

  // Wakes the workers whose time has come and lets every ready worker take its turn.
  void WakeSleepers(std::unique_lock<std::mutex>& lock) {
    uint64_t now = VirtualClockNow();
    for (Blocked* b : m_blocked)
      if (!b->woken && b->until <= now) Wake(*b);
    changed.notify_all();
    Settle(lock);
  }

  // The clock's thread lets the ready workers run one at a time, in the order of their turn
  // numbers (their creation order), each until it blocks again or ends, and returns when none is
  // left: whatever the host's thread timing, the workers' steps interleave with each other and
  // with the clock's thread in one order, so virtual runs repeat.
  void Settle(std::unique_lock<std::mutex>& lock) {
    for (;;) {
      while (m_turn != 0) changed.wait(lock);
      if (m_ready.empty()) return;
      auto next = m_ready.begin();
      if (next->second == nullptr) {  // its thread has not started yet
        changed.wait(lock);
        continue;
      }
      *next->second = true;
      m_turn = next->first;
      m_ready.erase(next);
      changed.notify_all();
    }
  }

  std::map<uint32_t, Job> m_jobs;
  uint32_t m_nextId = 1;
  uint32_t m_runningId = 0;
  std::thread::id m_runningThread;
  bool m_threadStarted = false;
  std::list<Blocked*> m_blocked;
  // Workers of the virtual clock ready to run, by turn number, with the flag that gives them the
  // turn (null until the thread has started); the worker holding the turn (0: none).
  std::map<uint64_t, bool*> m_ready;
  uint64_t m_turn = 0;
  uint64_t m_nextTurnNumber = 1;
  int m_liveWorkers = 0;
};

// Made on first use (it then drives the virtual clock); never destroyed: its thread outlives
// exit.
std::atomic<Scheduler*> made{nullptr};
Scheduler& TheScheduler() {
  static Scheduler* scheduler = made = new Scheduler;
  return *scheduler;
}

struct ThreadExit {};

}  // namespace

uint32_t timeGetTime() {
  if (Virtual()) return uint32_t(VirtualClockNow() / 1000);
  return uint32_t(RealMicros() / 1000);
}

uint32_t timeSetEvent(uint32_t delayMs, uint32_t, TimerProc proc, uintptr_t user, uint32_t flags) {
  if (AudioFault(AudioCall::TimeSetEvent) != 0) return 0;
  if (!proc || delayMs == 0) return 0;
  Job job;
  job.periodMs = delayMs;
  job.periodic = (flags & TIME_PERIODIC) != 0;
  job.proc = proc;
  job.user = user;
  return TheScheduler().Add(std::move(job));
}

uint32_t timeKillEvent(uint32_t id) { return TheScheduler().Kill(id); }

// Counting makes no scheduler: a process that never used one has nothing alive.
int LiveTimerCount() { return made ? made.load()->LiveJobs(false) : 0; }
int LiveClockTickCount() { return made ? made.load()->LiveJobs(true) : 0; }

uint32_t AddClockTick(uint32_t periodMs, std::function<void()> tick) {
  Job job;
  job.periodMs = periodMs ? periodMs : 1;
  job.periodic = true;
  job.tick = true;
  job.work = std::move(tick);
  return TheScheduler().Add(std::move(job));
}

void RemoveClockTick(uint32_t id) { TheScheduler().Kill(id); }

EventHandle CreateEvent(bool manualReset, bool initialState) {
  if (AudioFault(AudioCall::CreateEvent) != 0) return nullptr;
  TheScheduler();
  return new SyncEvent(manualReset, initialState);
}

bool SetEvent(EventHandle event) {
  if (!event) return false;
  TheScheduler().Set(event);
  return true;
}

bool ResetEvent(EventHandle event) {
  if (!event) return false;
  TheScheduler().Reset(event);
  return true;
}

bool CloseHandle(EventHandle event) {
  if (!event) return false;
  std::lock_guard<std::mutex> lock(TheScheduler().mutex);
  delete event;
  return true;
}

uint32_t WaitForSingleObject(EventHandle event, uint32_t milliseconds) {
  if (!event) return WAIT_FAILED;
  return TheScheduler().Wait(event, milliseconds);
}

uintptr_t BeginThread(ThreadStart start, unsigned, void* argument) {
  if (!start || AudioFault(AudioCall::BeginThread) != 0) return kNoThread;
  Scheduler& scheduler = TheScheduler();
  // Counted before it starts, so a virtual advance right after this call waits for its first
  // step.
  const uint64_t number = scheduler.CountStarting();
  static std::atomic<uintptr_t> nextHandle{1};
  uintptr_t handle = nextHandle++;
  try {
    std::thread([start, argument, number, &scheduler] {
      isWorker = true;
      scheduler.WorkerBegins(number);
      try {
        start(argument);
      } catch (const ThreadExit&) {
      }
      scheduler.WorkerEnded();
    }).detach();
  } catch (const std::system_error&) {
    scheduler.StartFailed(number);
    return kNoThread;
  }
  return handle;
}

void EndThread() { throw ThreadExit{}; }

int LiveThreadCount() { return made ? made.load()->LiveWorkers() : 0; }

CriticalSection* CreateCriticalSection() {
  if (AudioFault(AudioCall::CreateCriticalSection) != 0) return nullptr;
  return new CriticalSection;
}
void EnterCriticalSection(CriticalSection* section) { section->mutex.lock(); }
void LeaveCriticalSection(CriticalSection* section) { section->mutex.unlock(); }
void DeleteCriticalSection(CriticalSection* section) { delete section; }

}  // namespace platform
