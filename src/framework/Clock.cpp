#include "framework/Clock.h"

#include <atomic>
#include <cstdint>

#include "framework/Cpu.h"
#include "framework/Exceptions.h"
#include "platform/Clock.h"
#include "platform/Processor.h"

namespace Vexagen {

namespace {

struct ClockState {
  bool useTimeStampCounter = false;
  double ticksPerSecond = 1.0;             // of the counter in use
  double performanceTicksPerSecond = 1.0;  // of the performance counter
};
ClockState s_clock;
// The last time-stamp read: a thread moved to a core whose counter lags must not see time go
// back, since the scheduler orders its timers by the clock.
std::atomic<uint64_t> s_lastStamp{0};

struct ClockInitializer {
  ClockInitializer() { InitClock(); }
};
const ClockInitializer s_clockInitializer;

}  // namespace

void InitClock() {
  platform::IProcessor& cpu = platform::Processor();
  ClockState state;
  const uint64_t frequency = cpu.QueryPerformanceFrequency();
  if (frequency) state.performanceTicksPerSecond = double(frequency);
  if (HasCpuid() && (CpuFeatures & kCpuTimeStampCounter)) {
    const CpuClockMeasurement measured = MeasureCpuClock();
    // A speed that could not be measured (no performance counter) leaves the counter unused
    // rather than dividing by zero ticks per second.
    if (measured.mhz) {
      state.useTimeStampCounter = true;
      state.ticksPerSecond = double(measured.mhz) * 1000000.0;
    }
  }
  if (!state.useTimeStampCounter) {
    if (!frequency) throw CException("Win32 clock initialization failed.");
    state.ticksPerSecond = double(frequency);
  }
  s_clock = state;
  s_lastStamp = 0;
}

double GetTime() {
  platform::IProcessor& cpu = platform::Processor();
  if (s_clock.useTimeStampCounter && platform::GetClockMode() == platform::ClockMode::Real) {
    uint64_t stamp = cpu.ReadTimeStampCounter();
    const uint64_t last = s_lastStamp.load(std::memory_order_relaxed);
    if (stamp < last)
      stamp = last;
    else
      s_lastStamp.store(stamp, std::memory_order_relaxed);
    return double(stamp) / s_clock.ticksPerSecond;
  }
  return double(cpu.QueryPerformanceCounter()) / s_clock.performanceTicksPerSecond;
}

}  // namespace Vexagen
