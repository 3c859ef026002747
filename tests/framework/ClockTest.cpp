/*
 * Drives the clock code with a scripted processor, so that speeds and times come out as exact
 * numbers. The tests queue cycle rates for the speed trials, run the measurement or InitClock,
 * then queue raw counter values and compare what GetTime makes of them. Identification comes
 * before InitClock, because it decides whether the time-stamp counter is used. Counter readings
 * are queued after InitClock, so that they serve GetTime. The last test runs on the host's own
 * counters instead.
 */
#include <gtest/gtest.h>

#include <initializer_list>

#include "ScriptedCpu.h"
#include "framework/Clock.h"
#include "framework/Cpu.h"
#include "framework/Exceptions.h"
#include "platform/Clock.h"

using namespace Vexagen;

namespace {

constexpr uint32_t kPentiumFeatures = 0x000001BF;  // with the time-stamp counter

class MeasureCpuClockTest : public ScriptedCpuTest {
 protected:
  // One rate per trial, in cycles per 1000 performance-counter ticks (kHz at 1 MHz).
  void Rates(std::initializer_list<uint64_t> rates) { cpu.trialRates = rates; }
};

TEST_F(MeasureCpuClockTest, StopsWhenThreeTrialsAgree) {
  Rates({500000, 501000, 500000, 900000});
  CpuClockMeasurement m = MeasureCpuClock();
  EXPECT_EQ(cpu.priorityRaises, 3);
  EXPECT_EQ(cpu.priority, 0);  // restored after each trial
  // A trial of 1000 ticks at 1 MHz lasts 1000 microseconds. Three of them give 500000 + 501000 +
  // 500000 = 1501000 cycles in 3000 microseconds, about 500.3 MHz; the fourth rate stays unused.
  EXPECT_EQ(m.cycles, 1501000u);
  EXPECT_EQ(m.microseconds, 3000u);
  EXPECT_EQ(m.mhz, 500u);
  EXPECT_EQ(m.mhzRounded, 500u);
}

TEST_F(MeasureCpuClockTest, WaitsForTheLastThreeTrialsToAgree) {
  Rates({400000, 500000, 500000, 502000, 501000});
  CpuClockMeasurement m = MeasureCpuClock();
  // 400/500/500 and 500/500/502 disagree; 500/502/501 agree.
  EXPECT_EQ(cpu.priorityRaises, 5);
  // The totals cover all five trials, also the early one that did not agree: 2403000 cycles / 5000
  // microseconds = 480.6, which is cut to 480 and rounded to 481.
  EXPECT_EQ(m.cycles, 2403000u);
  EXPECT_EQ(m.microseconds, 5000u);
  EXPECT_EQ(m.mhz, 480u);
  EXPECT_EQ(m.mhzRounded, 481u);  // 480.6
}

TEST_F(MeasureCpuClockTest, GivesUpAfterTwentyTrials) {
  // Neighbouring rates lie 20 MHz apart, so no three in a row agree. Ten trials of each rate make
  // 10200000 cycles in 20000 microseconds, an average of 510.
  for (int i = 0; i < 30; ++i) cpu.trialRates.push_back(i % 2 ? 520000 : 500000);
  CpuClockMeasurement m = MeasureCpuClock();
  EXPECT_EQ(cpu.priorityRaises, 20);
  EXPECT_EQ(m.microseconds, 20000u);
  EXPECT_EQ(m.mhz, 510u);
}

// The rows close in on the limit: 500.55 still gives 500 while 500.56 gives 501, so this is not
// plain rounding at one half. The row at 999.96 checks the carry to 1000.
TEST_F(MeasureCpuClockTest, RoundsByTheFirstDecimalAfterTheSecond) {
  const struct {
    uint64_t rate;  // cycles per millisecond trial
    uint32_t mhz, rounded;
  } rows[] = {
      {500000, 500, 500},  {500499, 500, 500}, {500550, 500, 500}, {500560, 500, 501},
      {500590, 500, 501},  {500600, 500, 501}, {500950, 500, 501}, {500990, 500, 501},
      {999960, 999, 1000}, {1234, 1, 1},
  };
  for (const auto& r : rows) {
    // A fresh processor drops the raise count and the rates of the row before, so the new rates
    // must be set after it.
    cpu = platform::ScriptedProcessor{};
    Rates({r.rate, r.rate, r.rate});
    CpuClockMeasurement m = MeasureCpuClock();
    EXPECT_EQ(m.mhz, r.mhz) << r.rate;
    EXPECT_EQ(m.mhzRounded, r.rounded) << r.rate;
    EXPECT_EQ(cpu.priorityRaises, 3) << r.rate;
  }
}

TEST_F(MeasureCpuClockTest, WithoutAPerformanceCounterEverythingIsZero) {
  cpu.qpcFrequency = 0;
  CpuClockMeasurement m = MeasureCpuClock();
  EXPECT_EQ(m.cycles, 0u);
  EXPECT_EQ(m.microseconds, 0u);
  EXPECT_EQ(m.mhz, 0u);
  EXPECT_EQ(m.mhzRounded, 0u);
  EXPECT_EQ(cpu.tscReadCount, 0);
}

// A counter so fast that 1000 ticks are less than a microsecond, or so slow that its rate is
// below ten ticks a second, must neither divide by zero nor lose the speed.
TEST_F(MeasureCpuClockTest, FastAndSlowCountersStillMeasure) {
  // A millisecond is 10000000 ticks here; at 0.05 cycle per tick that makes 500000 cycles a trial.
  cpu.qpcFrequency = 10000000000ull;  // 10 GHz
  cpu.qpcStep = 1000;
  Rates({50, 50, 50});  // 0.05 cycle per tick: 500 MHz
  CpuClockMeasurement m = MeasureCpuClock();
  EXPECT_EQ(m.mhz, 500u);
  EXPECT_EQ(m.mhzRounded, 500u);
  EXPECT_EQ(m.microseconds, 3000u);  // each trial lasts one millisecond

  cpu = platform::ScriptedProcessor{};
  // At 5 ticks a second, 1000 ticks take 200 s, and 10^11 cycles in that time are 500 MHz. The
  // cycle counts no longer fit in 32 bits.
  cpu.qpcFrequency = 5;
  Rates({100000000000ull, 100000000000ull, 100000000000ull});  // 10^8 cycles per tick
  m = MeasureCpuClock();
  EXPECT_EQ(m.mhz, 500u);
  EXPECT_EQ(m.microseconds, 600000000u);  // three trials of 200 s
}

TEST_F(MeasureCpuClockTest, AStoppedTimeStampCounterMeasuresZero) {
  Rates({0, 0, 0});
  CpuClockMeasurement m = MeasureCpuClock();
  EXPECT_EQ(m.mhz, 0u);
  EXPECT_EQ(m.mhzRounded, 0u);
}

TEST_F(MeasureCpuClockTest, PriorityIsLeftAloneWhenItCannotBeRead) {
  cpu.priorityReadable = false;
  MeasureCpuClock();
  EXPECT_EQ(cpu.priorityRaises, 0);
  EXPECT_EQ(cpu.priority, 0);
}

TEST_F(MeasureCpuClockTest, CpuMHzMeasuresOnEveryCallWithATimeStampCounter) {
  Identify(Cpu("GenuineIntel", 5, 2, 5, kPentiumFeatures));
  // Three rates for each call: the second can return 200 only by measuring again. The first
  // returns the rounded speed, 501 for 500.56.
  Rates({500560, 500560, 500560, 200000, 200000, 200000});
  EXPECT_EQ(CpuMHz(), 501u);
  EXPECT_EQ(CpuMHz(), 200u);

  // Clearing bit 4 takes the time-stamp counter away. CpuMHz must then return 0 without starting a
  // trial, which the unchanged raise count shows.
  Identify(Cpu("GenuineIntel", 5, 2, 5, kPentiumFeatures & ~0x10u));
  const int raises = cpu.priorityRaises;
  EXPECT_EQ(CpuMHz(), 0u);
  EXPECT_EQ(cpu.priorityRaises, raises);
}

class GetTimeTest : public ScriptedCpuTest {};

TEST_F(GetTimeTest, UsesTheTimeStampCounterAtTheMeasuredSpeed) {
  Identify(Cpu("GenuineIntel", 5, 2, 5, kPentiumFeatures));
  cpu.trialRates = {500000, 500000, 500000};
  InitClock();
  // At 500 MHz, 1000000000 cycles are 2.0 s and 1250000000 cycles are 2.5 s.
  cpu.tscReads = {1000000000, 1250000000};
  EXPECT_DOUBLE_EQ(GetTime(), 2.0);
  EXPECT_DOUBLE_EQ(GetTime(), 2.5);
}

TEST_F(GetTimeTest, NeverGoesBack) {
  Identify(Cpu("GenuineIntel", 5, 2, 5, kPentiumFeatures));
  cpu.trialRates = {500000, 500000, 500000};
  InitClock();
  // The second reading would be 1.8 s, so GetTime repeats 2.0 until the counter has passed that
  // point; 1100000000 cycles then give 2.2 s.
  cpu.tscReads = {1000000000, 900000000, 1100000000};
  EXPECT_DOUBLE_EQ(GetTime(), 2.0);
  EXPECT_DOUBLE_EQ(GetTime(), 2.0);
  EXPECT_DOUBLE_EQ(GetTime(), 2.2);
}

TEST_F(GetTimeTest, VirtualClockDrivesTimeWhenHeadless) {
  Identify(Cpu("GenuineIntel", 5, 2, 5, kPentiumFeatures));
  cpu.trialRates = {500000, 500000, 500000};
  InitClock();
  platform::SetClockMode(platform::ClockMode::Virtual);
  const int stampReads = cpu.tscReadCount;
  cpu.qpcReads = {3000000};
  EXPECT_DOUBLE_EQ(GetTime(), 3.0);
  EXPECT_EQ(cpu.tscReadCount, stampReads);

  // With the platform's own provider the virtual clock itself is read.
  platform::SetProcessor(nullptr);
  // Each reading moves the virtual clock on by one microsecond: 5000001, then 5000002. Advancing
  // by 998 gives 5001000, and the next reading 5001001.
  platform::ResetVirtualClock(5000000);
  EXPECT_DOUBLE_EQ(GetTime(), 5.000001);
  EXPECT_DOUBLE_EQ(GetTime(), 5.000002);
  platform::AdvanceVirtualClock(998);
  EXPECT_DOUBLE_EQ(GetTime(), 5.001001);
}

TEST_F(GetTimeTest, HeadlessRunsMeasureTheSameSpeedWithTheSameClockReads) {
  // The host's processor and one named by WENDRIK_CPU both count cycles on the virtual clock in
  // a headless run: the speed is the virtual processor's, whatever the host's load, and the
  // measurement moves the clock as far every time.
  platform::DescribedProcessor described(*platform::ParseCpuDescription("pentium2"));
  for (platform::IProcessor* provider : {static_cast<platform::IProcessor*>(nullptr),
                                         static_cast<platform::IProcessor*>(&described)}) {
    platform::SetProcessor(provider);
    platform::SetClockMode(platform::ClockMode::Virtual);
    uint64_t firstEnd = 0;
    for (int run = 0; run < 2; ++run) {
      // Both runs must start from the same clock value, or their end values could not be compared.
      platform::ResetVirtualClock(0);
      const CpuClockMeasurement m = MeasureCpuClock();
      EXPECT_EQ(m.mhz, platform::kVirtualCpuMHz);
      EXPECT_EQ(m.mhzRounded, platform::kVirtualCpuMHz);
      if (run == 0) firstEnd = platform::VirtualClockNow();
    }
    EXPECT_EQ(platform::VirtualClockNow(), firstEnd);
    platform::SetClockMode(platform::ClockMode::Real);
  }
}

TEST_F(GetTimeTest, WithoutTimeStampCounterThePerformanceCounterIsUsed) {
  platform::CpuDescription none;
  none.hasCpuid = false;
  Identify(none);
  cpu.qpcFrequency = 2000000;
  InitClock();
  EXPECT_EQ(cpu.tscReadCount, 0);
  // 3000000 ticks at 2 MHz are 1.5 s.
  cpu.qpcReads = {3000000};
  EXPECT_DOUBLE_EQ(GetTime(), 1.5);
}

TEST_F(GetTimeTest, AnUnmeasurableSpeedFallsBackToThePerformanceCounter) {
  Identify(Cpu("GenuineIntel", 5, 2, 5, kPentiumFeatures));
  // A speed of zero cannot turn cycles into seconds, so GetTime has to leave the stamp unread and
  // use 4000000 ticks at 1 MHz, 4.0 s.
  cpu.trialRates = {0, 0, 0};
  InitClock();
  cpu.qpcReads = {4000000};
  const int stampReads = cpu.tscReadCount;
  EXPECT_DOUBLE_EQ(GetTime(), 4.0);
  EXPECT_EQ(cpu.tscReadCount, stampReads);
}

TEST_F(GetTimeTest, NoCounterAtAllFailsTheClock) {
  for (bool timeStampCounter : {false, true}) {
    // Feature word 1 lacks bit 4. With the bit set the clock still fails, because the stamp's
    // speed cannot be measured without a performance counter.
    Identify(Cpu("GenuineIntel", 5, 2, 5, timeStampCounter ? kPentiumFeatures : 1));
    cpu.qpcFrequency = 0;
    try {
      InitClock();
      // Unlike FAIL, this does not leave the test, so the second pass still runs.
      ADD_FAILURE() << "no exception";
    } catch (const CException& e) {
      EXPECT_STREQ(e.what(), "Win32 clock initialization failed.");
    }
  }
}

// The host's processor and counters.
TEST(GetTimeHost, IsMonotonic) {
  // There is no fixture here, so the test itself sets the real clock and the host's processor, and
  // clears the earlier identification before identifying again.
  platform::SetClockMode(platform::ClockMode::Real);
  platform::SetProcessor(nullptr);
  internal::ResetCpuIdentification();
  IdentifyCpu();
  InitClock();
  double last = GetTime();
  for (int i = 0; i < 100000; ++i) {
    const double now = GetTime();
    ASSERT_GE(now, last);
    last = now;
  }
}

}  // namespace
