// Multimedia timers, events, worker threads and critical sections, on the virtual clock (where
// everything is repeatable) and on the real one (where timer kills must wait for a running
// callback).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/audio/AudioFaults.h"
#include "platform/audio/Multimedia.h"

namespace {

using namespace platform;

class PlatformTimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetClockMode(ClockMode::Virtual);
    ResetVirtualClock(0);
    ClearAudioFaults();
  }
  void TearDown() override {
    EXPECT_EQ(LiveTimerCount(), 0);
    SetClockMode(ClockMode::Real);
    ClearAudioFaults();
  }
};

struct Record {
  std::mutex lock;
  std::vector<uint32_t> times;
  uint32_t killId = 0;  // the callback kills this timer (itself) on its third call
  uint32_t killResult = 99;
};

void RecordTime(uint32_t id, uint32_t, uintptr_t user, uintptr_t, uintptr_t) {
  auto* r = reinterpret_cast<Record*>(user);
  std::lock_guard<std::mutex> guard(r->lock);
  r->times.push_back(timeGetTime());
  if (r->killId == id && r->times.size() == 3) r->killResult = timeKillEvent(id);
}

TEST_F(PlatformTimerTest, VirtualTimersFireEveryPeriodOfAdvance) {
  Record periodic, once;
  uint32_t p =
      timeSetEvent(5, 0, RecordTime, reinterpret_cast<uintptr_t>(&periodic), TIME_PERIODIC);
  uint32_t o = timeSetEvent(12, 0, RecordTime, reinterpret_cast<uintptr_t>(&once), TIME_ONESHOT);
  ASSERT_NE(p, 0u);
  ASSERT_NE(o, 0u);
  // One advance of 27 ms runs every callback due on the way, each at its own time.
  AdvanceVirtualClock(27000);
  EXPECT_EQ(periodic.times, (std::vector<uint32_t>{5, 10, 15, 20, 25}));
  EXPECT_EQ(once.times, (std::vector<uint32_t>{12}));
  // A frame's worth and a sleep advance the same way.
  ClockFramePresented();  // to 43.667 ms
  SleepMs(2);
  EXPECT_EQ(periodic.times.back(), 45u);
  EXPECT_EQ(periodic.times.size(), 9u);
  EXPECT_EQ(timeKillEvent(p), TIMERR_NOERROR);
  EXPECT_EQ(timeKillEvent(p), MMSYSERR_INVALPARAM);
  EXPECT_EQ(timeKillEvent(o), MMSYSERR_INVALPARAM);  // a one-shot ends by itself
  AdvanceVirtualClock(20000);
  EXPECT_EQ(periodic.times.size(), 9u);
}

TEST_F(PlatformTimerTest, TimeGetTimeWrapsAndBadTimersAreRefused) {
  ResetVirtualClock((uint64_t(1) << 32) * 1000 + 7000);
  EXPECT_EQ(timeGetTime(), 7u);
  EXPECT_EQ(timeSetEvent(5, 0, nullptr, 0, TIME_PERIODIC), 0u);
  EXPECT_EQ(timeSetEvent(0, 0, RecordTime, 0, TIME_PERIODIC), 0u);
  InjectAudioFault(AudioCall::TimeSetEvent, 1, 1);
  Record r;
  EXPECT_EQ(timeSetEvent(5, 0, RecordTime, reinterpret_cast<uintptr_t>(&r), TIME_PERIODIC), 0u);
  EXPECT_EQ(LiveTimerCount(), 0);
}

TEST_F(PlatformTimerTest, KillFromInsideTheCallbackReturnsAtOnce) {
  for (ClockMode mode : {ClockMode::Virtual, ClockMode::Real}) {
    SetClockMode(mode);
    Record r;
    {
      // Held while the timer starts, so its first callback already knows its id.
      std::lock_guard<std::mutex> guard(r.lock);
      r.killId = timeSetEvent(1, 0, RecordTime, reinterpret_cast<uintptr_t>(&r), TIME_PERIODIC);
    }
    if (mode == ClockMode::Virtual) {
      AdvanceVirtualClock(10000);
    } else {
      while (LiveTimerCount() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::lock_guard<std::mutex> guard(r.lock);
    EXPECT_EQ(r.killResult, TIMERR_NOERROR);
    EXPECT_EQ(r.times.size(), 3u);
  }
}

// A real timer thread: a kill from another thread returns only after the running callback did.
struct Blocking {
  std::atomic<int> calls{0};
  std::atomic<bool> entered{false};
  std::atomic<bool> release{false};
  std::atomic<int> sequence{0};
  std::atomic<int> callbackDone{0};
};

void BlockOnce(uint32_t, uint32_t, uintptr_t user, uintptr_t, uintptr_t) {
  auto* b = reinterpret_cast<Blocking*>(user);
  if (b->calls++ > 0) return;
  b->entered = true;
  while (!b->release) std::this_thread::yield();
  b->callbackDone = ++b->sequence;
}

TEST_F(PlatformTimerTest, KillFromAnotherThreadWaitsForTheRunningCallback) {
  SetClockMode(ClockMode::Real);
  Blocking b;
  uint32_t id = timeSetEvent(1, 0, BlockOnce, reinterpret_cast<uintptr_t>(&b), TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  while (!b.entered) std::this_thread::yield();
  std::atomic<int> killReturned{0};
  std::thread killer([&] {
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    killReturned = ++b.sequence;
  });
  // The kill cannot be over while the callback runs.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(killReturned.load(), 0);
  b.release = true;
  killer.join();
  EXPECT_GT(killReturned.load(), b.callbackDone.load());
  int calls = b.calls;
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(b.calls.load(), calls);  // nothing after the kill
}

TEST_F(PlatformTimerTest, EventsReleaseWaitersAsTheirKindSays) {
  for (ClockMode mode : {ClockMode::Virtual, ClockMode::Real}) {
    SetClockMode(mode);
    EventHandle autoReset = CreateEvent(false, false);
    EventHandle manual = CreateEvent(true, true);
    ASSERT_TRUE(autoReset && manual);
    EXPECT_EQ(WaitForSingleObject(autoReset, 0), WAIT_TIMEOUT);
    ASSERT_TRUE(SetEvent(autoReset));
    EXPECT_EQ(WaitForSingleObject(autoReset, 0), WAIT_OBJECT_0);  // consumes the signal
    EXPECT_EQ(WaitForSingleObject(autoReset, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual, 10), WAIT_OBJECT_0);  // stays signalled
    ASSERT_TRUE(ResetEvent(manual));
    EXPECT_EQ(WaitForSingleObject(manual, 10), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(autoReset));
    EXPECT_TRUE(CloseHandle(manual));
  }
  // A timed wait on the virtual clock lets exactly that much time pass.
  SetClockMode(ClockMode::Virtual);
  ResetVirtualClock(0);
  EventHandle e = CreateEvent(false, false);
  EXPECT_EQ(WaitForSingleObject(e, 30), WAIT_TIMEOUT);
  EXPECT_EQ(timeGetTime(), 30u);
  CloseHandle(e);
  EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
  InjectAudioFault(AudioCall::CreateEvent, 1, 1);
  EXPECT_EQ(CreateEvent(false, false), nullptr);
}

// A worker that polls every 5 ms until told to stop, as a notification thread does.
struct Poller {
  EventHandle stop = nullptr;
  EventHandle ended = nullptr;
  std::vector<uint32_t> polls;  // written by the worker only; read after `ended`
};

void PollUntilStopped(void* argument) {
  auto* p = static_cast<Poller*>(argument);
  while (WaitForSingleObject(p->stop, 0) == WAIT_TIMEOUT) {
    p->polls.push_back(timeGetTime());
    SleepMs(5);
  }
  SetEvent(p->ended);
}

TEST_F(PlatformTimerTest, WorkersSleepOnTheVirtualClock) {
  Poller p;
  p.stop = CreateEvent(false, false);
  p.ended = CreateEvent(false, false);
  ASSERT_NE(BeginThread(PollUntilStopped, 0, &p), kNoThread);
  AdvanceVirtualClock(20000);
  SetEvent(p.stop);
  // The unbounded wait lets virtual time pass until the worker sees the stop and ends.
  EXPECT_EQ(WaitForSingleObject(p.ended, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(p.polls, (std::vector<uint32_t>{0, 5, 10, 15, 20}));
  EXPECT_EQ(timeGetTime(), 25u);
  while (LiveThreadCount() != 0) std::this_thread::yield();
  CloseHandle(p.stop);
  CloseHandle(p.ended);
}

// Workers that log their name and the virtual time at each 5 ms step, three steps each; each
// first checks that no other worker is in a step with it.
struct TurnLog {
  std::mutex lock;
  std::vector<std::string> steps;
  std::atomic<int> inside{0};
  std::atomic<bool> overlap{false};
  std::atomic<int> begun{0};
};
struct TurnTaker {
  TurnLog* log = nullptr;
  std::string name;
  EventHandle ended = nullptr;
};
void TakeTurns(void* argument) {
  auto* t = static_cast<TurnTaker*>(argument);
  ++t->log->begun;
  for (int step = 0; step < 3; ++step) {
    if (t->log->inside.fetch_add(1) != 0) t->log->overlap = true;
    std::this_thread::yield();  // a chance for another thread to run alongside, if it could
    {
      std::lock_guard<std::mutex> guard(t->log->lock);
      t->log->steps.push_back(t->name + std::to_string(timeGetTime()));
    }
    --t->log->inside;
    SleepMs(5);
  }
  SetEvent(t->ended);
}

TEST_F(PlatformTimerTest, VirtualWorkersTakeTurnsInTheOrderTheyStarted) {
  TurnLog log;
  std::vector<TurnTaker> takers(3);
  const char* names[] = {"a", "b", "c"};
  for (size_t i = 0; i < takers.size(); ++i) {
    takers[i] = {&log, names[i], CreateEvent(false, false)};
    ASSERT_NE(BeginThread(TakeTurns, 0, &takers[i]), kNoThread);
  }
  // Started, they wait for the clock's thread to let them run, however long it takes.
  for (int i = 0; i < 1000; ++i) std::this_thread::yield();
  EXPECT_EQ(log.begun, 0);
  AdvanceVirtualClock(12000);
  for (TurnTaker& t : takers) EXPECT_EQ(WaitForSingleObject(t.ended, INFINITE), WAIT_OBJECT_0);
  EXPECT_FALSE(log.overlap);
  EXPECT_EQ(log.steps,
            (std::vector<std::string>{"a0", "b0", "c0", "a5", "b5", "c5", "a10", "b10", "c10"}));
  while (LiveThreadCount() != 0) std::this_thread::yield();
  for (TurnTaker& t : takers) CloseHandle(t.ended);
}

// A worker that waits for an event, then notes the virtual time.
struct Waker {
  EventHandle go = nullptr;
  EventHandle ended = nullptr;
  uint64_t wokenAt = 0;
};
void NoteWakeTime(void* argument) {
  auto* w = static_cast<Waker*>(argument);
  WaitForSingleObject(w->go, INFINITE);
  w->wokenAt = VirtualClockNow();
  SetEvent(w->ended);
}

TEST_F(PlatformTimerTest, AVirtualWorkerWokenByAnEventRunsAtTheNextAdvance) {
  Waker w;
  w.go = CreateEvent(false, false);
  w.ended = CreateEvent(false, false);
  ASSERT_NE(BeginThread(NoteWakeTime, 0, &w), kNoThread);
  AdvanceVirtualClock(0);  // its first step: it waits for the event
  SetEvent(w.go);
  // Meanwhile the clock's thread reads the clock (each read moves it) alone, however the host
  // schedules threads: the worker runs when the clock's thread advances next.
  for (int i = 0; i < 1000; ++i) {
    QueryPerformanceCounter();
    std::this_thread::yield();
  }
  const uint64_t advanceAt = VirtualClockNow();
  AdvanceVirtualClock(0);
  EXPECT_EQ(WaitForSingleObject(w.ended, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(w.wokenAt, advanceAt);
  while (LiveThreadCount() != 0) std::this_thread::yield();
  CloseHandle(w.go);
  CloseHandle(w.ended);
}

struct Ender {
  std::atomic<bool> after{false};
};
void EndEarly(void* argument) {
  EndThread();
  static_cast<Ender*>(argument)->after = true;
}

TEST_F(PlatformTimerTest, ThreadsAndSectionsAndTheirFaults) {
  SetClockMode(ClockMode::Real);
  Ender e;
  ASSERT_NE(BeginThread(EndEarly, 0, &e), kNoThread);
  while (LiveThreadCount() != 0) std::this_thread::yield();
  EXPECT_FALSE(e.after);
  EXPECT_EQ(BeginThread(nullptr, 0, nullptr), kNoThread);
  InjectAudioFault(AudioCall::BeginThread, 1, 1);
  EXPECT_EQ(BeginThread(EndEarly, 0, &e), kNoThread);

  CriticalSection* section = CreateCriticalSection();
  ASSERT_NE(section, nullptr);
  int counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        EnterCriticalSection(section);
        EnterCriticalSection(section);  // recursive
        ++counter;
        LeaveCriticalSection(section);
        LeaveCriticalSection(section);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 4000);
  DeleteCriticalSection(section);
  InjectAudioFault(AudioCall::CreateCriticalSection, 1, 1);
  EXPECT_EQ(CreateCriticalSection(), nullptr);
}

}  // namespace
