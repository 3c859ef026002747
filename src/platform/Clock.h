#pragma once
// Time sources. Real: the host's monotonic clock. Virtual (headless): a counter that rises by one
// tick on every read and advances on each present and sleep, so runs are repeatable and never
// depend on the machine's speed.
#include <cstdint>

namespace platform {

enum class ClockMode { Real, Virtual };
void SetClockMode(ClockMode mode);
ClockMode GetClockMode();

// The performance counter, at QueryPerformanceFrequency ticks per second (1 MHz).
uint64_t QueryPerformanceCounter();
uint64_t QueryPerformanceFrequency();

// Virtual clock only: moves the counter forward; does nothing in real mode.
void AdvanceVirtualClock(uint64_t microseconds);
void ResetVirtualClock(uint64_t microseconds = 0);

// Real mode: suspends the thread. Virtual mode: advances the clock by that much at once.
void SleepMs(unsigned milliseconds);
// A frame was presented: the virtual clock moves by one 60 Hz frame.
void ClockFramePresented();

}  // namespace platform
