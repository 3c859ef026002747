/*
 * Checks the timer scheduler, mostly one pass at a time on a virtual clock. Started timers sit in
 * a global list ordered by due time, then by higher key, and a pass runs those whose due time lies
 * strictly before the pass time. A run calls the start callback once, then either ticks and goes
 * back into the list or, at the end time, calls the end callback and leaves it. Times are in
 * seconds and relative starts count from SchedulerTime, which a pass updates.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/Timer.h"
#include "platform/Clock.h"

namespace {

using namespace Vexagen;
using Log = std::vector<std::string>;

// Passes at chosen times on the virtual clock. Timers record their callbacks in `log`.
class SchedulerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetClockMode(platform::ClockMode::Virtual);
    platform::ResetVirtualClock();
    SchedulerStart = 0;
    SchedulerTime = 0;
    // The list is global, so a timer left over from another test would run in this one's passes.
    ASSERT_TRUE(TimerList().empty());
  }
  void TearDown() override {
    // Walks a copy, because Stop removes the timer from the list being walked.
    for (CTimer* timer : std::vector<CTimer*>(TimerList().begin(), TimerList().end()))
      timer->Stop();
    platform::SetClockMode(platform::ClockMode::Real);
  }

  // One pass at `seconds` (the clock is read once per pass, one tick after the reset).
  static void PassAt(double seconds) {
    // Rounds to whole microseconds and steps back one, which the read adds again: 0.1 becomes
    // 99999 and is read as 100000. The time must be at least one microsecond, or the unsigned
    // value would wrap.
    platform::ResetVirtualClock(uint64_t(seconds * 1e6 + 0.5) - 1);
    RunTimersOnce();
  }

  // Installs all three callbacks; a test may replace single ones afterwards. They capture the
  // fixture, so the timer must not run after it is gone.
  void Record(CTimer& timer, const std::string& name) {
    timer.startCallback = [this, name](CTimer&) { log.push_back(name + ":start"); };
    timer.tickCallback = [this, name](CTimer&) { log.push_back(name + ":tick"); };
    timer.endCallback = [this, name](CTimer&) { log.push_back(name + ":end"); };
  }

  static std::vector<const CTimer*> Order() { return {TimerList().begin(), TimerList().end()}; }

  // Tests the list's invariant: due times never fall, and among equal due times keys never rise.
  // Equal pairs may stand in either order.
  static bool IsOrdered() {
    const CTimer* previous = nullptr;
    for (const CTimer* timer : TimerList()) {
      if (previous && (timer->due < previous->due ||
                       (timer->due == previous->due && timer->key > previous->key)))
        return false;
      previous = timer;
    }
    return true;
  }

  Log log;
};

TEST_F(SchedulerTest, ATimerWithDurationZeroStartsAndEndsInOneRunWithoutATick) {
  CTimer timer;
  timer.duration = 0;
  Record(timer, "t");
  PassAt(0.010);
  // The delay counts from the pass just made, 0.010 + 0.020; that pass is there to set
  // SchedulerTime.
  timer.Start(0.020);  // due at 0.030
  PassAt(0.030);
  EXPECT_TRUE(log.empty()) << "not strictly later than its due time";
  PassAt(0.031);
  EXPECT_EQ(log, (Log{"t:start", "t:end"}));
  EXPECT_FALSE(timer.scheduled);
  EXPECT_DOUBLE_EQ(timer.lastRun, SchedulerTime);
  PassAt(0.040);
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(SchedulerTest, AFiniteTimerTicksUntilThePassBeforeItsEndThenOnlyEnds) {
  CTimer timer;
  timer.duration = 1.0;
  Record(timer, "t");
  timer.StartNow();  // at 0: ends at 1.0
  EXPECT_DOUBLE_EQ(timer.end, 1.0);
  PassAt(0.5);
  PassAt(0.999);
  EXPECT_EQ(log, (Log{"t:start", "t:tick", "t:tick"}));
  EXPECT_DOUBLE_EQ(timer.lastRun, 0.999);
  // Without a period the timer is due again at the time of the pass itself. As a due time must be
  // strictly earlier than the pass, it waits for the next one instead of looping in this one.
  EXPECT_DOUBLE_EQ(timer.due, 0.999);
  PassAt(1.0);  // at the end time: the end callback only
  EXPECT_EQ(log, (Log{"t:start", "t:tick", "t:tick", "t:end"}));
  EXPECT_FALSE(timer.scheduled);
  EXPECT_TRUE(TimerList().empty());
}

TEST_F(SchedulerTest, ThePeriodSpacesTheTicksAndTheEndCutsTheLastWait) {
  CTimer timer;
  timer.period = 0.25;
  timer.duration = 0.6;
  int ticks = 0;
  timer.tickCallback = [&ticks](CTimer&) { ++ticks; };
  timer.StartNow();
  PassAt(0.1);  // tick, next due 0.35
  // The period counts from the time of the pass, 0.1 + 0.25, and not from the earlier due time of
  // 0, so a late pass shifts the later ticks.
  EXPECT_DOUBLE_EQ(timer.due, 0.35);
  PassAt(0.2);
  EXPECT_EQ(ticks, 1);
  PassAt(0.4);  // tick, next due min(0.65, 0.6)
  EXPECT_EQ(ticks, 2);
  EXPECT_DOUBLE_EQ(timer.lastRun, 0.4);
  EXPECT_DOUBLE_EQ(timer.due, 0.6);
  PassAt(0.61);
  EXPECT_EQ(ticks, 2);
  EXPECT_FALSE(timer.scheduled);
}

TEST_F(SchedulerTest, ATimerStartedInsideATickWaitsForTheNextPass) {
  CTimer a, b;
  Record(a, "a");
  Record(b, "b");
  a.tickCallback = [this, &b](CTimer&) {
    log.push_back("a:tick");
    // Started at 0.1 during the pass at 0.1, b is not yet overdue and stays in the list. The check
    // keeps later ticks from restarting it.
    if (!b.scheduled) b.StartNow();
  };
  a.StartNow();
  PassAt(0.1);
  EXPECT_EQ(log, (Log{"a:start", "a:tick"}));
  PassAt(0.2);  // b was due first (a came back after it), so it runs first
  EXPECT_EQ(log, (Log{"a:start", "a:tick", "b:start", "b:tick", "a:tick"}));
}

TEST_F(SchedulerTest, EqualDueTimesRunByKeyThenInInsertionOrder) {
  struct Case {
    int keyX, keyY;
    bool xFirstIn;
    const char* expected;
  };
  // Each string covers two passes. With keys 5 and 2 the higher key runs first whichever was
  // started first; with equal keys the starting order decides and survives the reinsertion after
  // the first pass.
  const Case cases[] = {
      {5, 2, true, "XYXY"}, {2, 5, true, "YXYX"},  {5, 2, false, "XYXY"},
      {0, 0, true, "XYXY"}, {0, 0, false, "YXYX"}, {-1, -1, false, "YXYX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    std::string ran;
    CTimer x, y;
    x.key = c.keyX;
    y.key = c.keyY;
    x.tickCallback = [&ran](CTimer&) { ran += 'X'; };
    y.tickCallback = [&ran](CTimer&) { ran += 'Y'; };
    if (c.xFirstIn) {
      x.StartNow();
      y.StartNow();
    } else {
      y.StartNow();
      x.StartNow();
    }
    PassAt(0.1);
    PassAt(0.2);
    EXPECT_EQ(ran, c.expected);
    // Winds the time back for the next case, whose timers would otherwise be due at 0.2 and miss
    // its pass at 0.1.
    SchedulerTime = 0;
  }
}

// Three timers due at 1, 2 and 3 seconds; the middle one is moved.
TEST_F(SchedulerTest, AMovedTimerKeepsItsPlaceOnlyBetweenItsNeighbours) {
  struct Case {
    const char* name;
    double due;
    int key;
    const char* expected;
  };
  // A moved timer goes behind those with the same due time and key: at 3.0 it lands after the
  // third timer, giving ACB. At 1.0 it passes the first one only with a higher key, giving BAC.
  const Case cases[] = {
      {"before its predecessor", 0.5, 0, "BAC"},
      {"between its neighbours", 1.5, 0, "ABC"},
      {"after its successor", 3.5, 0, "ACB"},
      {"equal to its successor", 3.0, 0, "ACB"},
      {"equal to its predecessor, higher key", 1.0, 1, "BAC"},
      {"equal to its predecessor, same key", 1.0, 0, "ABC"},
      {"equal to its predecessor, lower key", 1.0, -1, "ABC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTimer a, b, c3;
    a.Start(1);
    b.Start(2);
    c3.Start(3);
    ASSERT_EQ(Order(), (std::vector<const CTimer*>{&a, &b, &c3}));
    // Setting the key does not move the timer; the Start that follows puts it in its new place.
    b.key = c.key;
    b.Start(c.due);
    std::string order;
    for (const CTimer* timer : TimerList()) order += timer == &a ? 'A' : timer == &b ? 'B' : 'C';
    EXPECT_EQ(order, c.expected);
    EXPECT_TRUE(IsOrdered());
    EXPECT_EQ(TimerList().size(), 3u);
    // The stored position must point at the timer's own entry after the move, since it is the
    // timer's handle into the list.
    EXPECT_EQ(*b.position, &b);
  }
}

TEST_F(SchedulerTest, StopTakesATimerOutSilentlyAndStartBeginsANewRun) {
  CTimer timer;
  Record(timer, "t");
  timer.Stop();  // not scheduled: nothing
  timer.StartNow();
  PassAt(0.1);
  // Stop calls no end callback and clears the started flag, so the next StartNow counts as a new
  // run with its own start callback.
  timer.Stop();
  EXPECT_FALSE(timer.scheduled);
  EXPECT_FALSE(timer.started);
  PassAt(0.2);
  timer.StartNow();
  PassAt(0.3);
  EXPECT_EQ(log, (Log{"t:start", "t:tick", "t:start", "t:tick"}));
  {
    CTimer scoped;
    scoped.StartNow();
    // The destructor unlinks a scheduled timer, which is why the count falls back to 1 after the
    // block.
    EXPECT_EQ(TimerList().size(), 2u);
  }
  EXPECT_EQ(TimerList().size(), 1u);
}

TEST_F(SchedulerTest, CallbacksMayStopRestartOrDeleteTheirOwnTimer) {
  CTimer stopper, restarter;
  stopper.tickCallback = [](CTimer& self) { self.Stop(); };
  int restarts = 0;
  restarter.tickCallback = [&restarts](CTimer& self) {
    ++restarts;
    // The restart inside the tick sets the due time to 0.1 + 0.5, and the pass must not replace it
    // with its own rescheduling.
    self.Start(0.5);
  };
  // Deleted by its own end callback, then by its own tick callback.
  auto* ending = new CTimer;
  ending->duration = 0;
  // Once this callback returns the timer no longer exists, so the pass may not touch it again. The
  // same holds for the tick callback below.
  ending->endCallback = [](CTimer& self) { delete &self; };
  auto* ticking = new CTimer;
  ticking->tickCallback = [](CTimer& self) { delete &self; };
  stopper.StartNow();
  restarter.StartNow();
  ending->StartNow();
  ticking->StartNow();
  PassAt(0.1);
  EXPECT_FALSE(stopper.scheduled);
  EXPECT_EQ(restarts, 1);
  EXPECT_DOUBLE_EQ(restarter.due, 0.6);
  EXPECT_EQ(Order(), (std::vector<const CTimer*>{&restarter}));
  PassAt(0.6);
  EXPECT_EQ(restarts, 1);
  PassAt(0.7);
  EXPECT_EQ(restarts, 2);
}

TEST_F(SchedulerTest, AStartCallbackThatRestartsItsTimerDefersTheRun) {
  CTimer timer;
  Record(timer, "t");
  timer.startCallback = [this](CTimer& self) {
    log.push_back("t:start");
    // Restarts on the first call only. The restart begins a new run, so the tick is put off and
    // the start callback is called a second time at 0.7.
    if (log.size() == 1) self.Start(0.5);
  };
  timer.StartNow();
  PassAt(0.1);
  EXPECT_EQ(log, (Log{"t:start"}));
  EXPECT_DOUBLE_EQ(timer.due, 0.6);
  PassAt(0.5);
  EXPECT_EQ(log.size(), 1u);
  PassAt(0.7);
  EXPECT_EQ(log, (Log{"t:start", "t:start", "t:tick"}));
}

TEST_F(SchedulerTest, RunTimersRunsOnceInTheLifeOfTheProcess) {
  // Uses up the single run that the process allows, even though the list is empty.
  RunTimers();  // empty list: returns at once
  CTimer timer;
  int ticks = 0;
  timer.tickCallback = [&ticks](CTimer&) { ++ticks; };
  timer.StartNow();
  RunTimers();  // second call: returns at once
  EXPECT_EQ(ticks, 0);
  EXPECT_TRUE(timer.scheduled);
}

// Runs the loop over two timers that end by themselves, then reports how it ended.
[[noreturn]] void RunTwoFiniteTimers() {
  platform::SetClockMode(platform::ClockMode::Virtual);
  // Starts the clock at five seconds to show that RunTimers measures from its own start. With
  // absolute time the first pass would already lie past both ends and there would be few ticks.
  platform::ResetVirtualClock(5000000);
  static int ticks = 0;
  static CTimer shortRun;
  static CTimer longRun;
  shortRun.duration = 0.0005;
  // The clock advances a microsecond per pass, so 0.002 seconds allow about 2000 ticks, well above
  // the 100 asked for below.
  longRun.duration = 0.002;
  longRun.tickCallback = [](CTimer&) { ++ticks; };
  shortRun.StartNow();
  longRun.StartNow();
  RunTimers();
  // Written to stderr because that is the stream EXPECT_EXIT matches its pattern against.
  std::fprintf(stderr, "returned after %s ticks, time %s\n", ticks > 100 ? "many" : "few",
               SchedulerTime >= 0.002 ? "past the end" : "early");
  std::exit(0);
}

TEST(SchedulerDeathTest, RunTimersLoopsUntilTheListIsEmpty) {
  // This style starts the child as a fresh process, so its one RunTimers call is still unused
  // whatever has run in the parent.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RunTwoFiniteTimers(), ::testing::ExitedWithCode(0),
              "returned after many ticks, time past the end");
}

}  // namespace
