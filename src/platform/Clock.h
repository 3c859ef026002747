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

// The processor's time-stamp counter in virtual mode: a processor of kVirtualCpuMHz whose count
// follows the virtual clock (and rises with it on every read, as the performance counter does).
// Measuring the processor's speed against the real counter would take a different number of
// trials, hence of virtual clock reads, from run to run.
constexpr uint64_t kVirtualCpuMHz = 450;
uint64_t VirtualTimeStampCounter();

// Virtual clock only: moves the counter forward; does nothing in real mode.
void AdvanceVirtualClock(uint64_t microseconds);
void ResetVirtualClock(uint64_t microseconds = 0);

// The host's monotonic clock in microseconds, in either mode: for measuring how long the
// program's own work takes (frame times), never for the game's time.
uint64_t HostMicroseconds();

// Real mode: suspends the thread. Virtual mode: advances the clock by that much at once.
void SleepMs(unsigned milliseconds);
// A frame was presented: the virtual clock moves by one 60 Hz frame.
void ClockFramePresented();

// The virtual clock's reading without the rise of a read, and a forward move to a given time
// (a time already passed leaves the clock where it is).
uint64_t VirtualClockNow();
void MoveVirtualClockTo(uint64_t microseconds);

// Who moves the virtual clock when asked to advance: the timer service, which runs the timers
// and the sound mixing that fall due on the way, in time order, and lets its worker threads
// sleep on the virtual clock. Without one the clock just moves.
class IVirtualClockDriver {
 public:
  virtual ~IVirtualClockDriver() = default;
  // Moves the clock to `target`, running what falls due up to it.
  virtual void AdvanceTo(uint64_t target) = 0;
  // A sleep until `target`: true when the driver handled it (the calling thread waited for
  // another thread to move the clock there), false when the caller should advance the clock.
  virtual bool SleepUntil(uint64_t target) = 0;
};
void SetVirtualClockDriver(IVirtualClockDriver* driver);

}  // namespace platform
