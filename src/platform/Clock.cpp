/*
 * Serves time in microseconds from the host's steady clock or from one shared atomic counter, as
 * the mode selects. Sleeps and presented frames move that counter through AdvanceVirtualClock,
 * which hands the move to a driver if one is set.
 */
#include "platform/Clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace platform {

namespace {
std::atomic<ClockMode> mode{ClockMode::Real};
std::atomic<uint64_t> virtualTicks{0};
constexpr uint64_t kFrameMicros = 16667;
std::atomic<IVirtualClockDriver*> driver{nullptr};
}  // namespace

void SetClockMode(ClockMode m) { mode = m; }
ClockMode GetClockMode() { return mode; }

uint64_t QueryPerformanceCounter() {
  if (mode == ClockMode::Virtual) return ++virtualTicks;
  using namespace std::chrono;
  return uint64_t(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

uint64_t QueryPerformanceFrequency() { return 1000000; }

uint64_t HostMicroseconds() {
  using namespace std::chrono;
  return uint64_t(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

// Shares the performance counter's ticks, so a read at 9 moves the clock to 10 and returns 4500.
uint64_t VirtualTimeStampCounter() { return ++virtualTicks * kVirtualCpuMHz; }

void AdvanceVirtualClock(uint64_t microseconds) {
  if (mode != ClockMode::Virtual) return;
  if (IVirtualClockDriver* d = driver.load())
    d->AdvanceTo(virtualTicks.load() + microseconds);
  else
    virtualTicks += microseconds;
}

uint64_t VirtualClockNow() { return virtualTicks.load(); }

void MoveVirtualClockTo(uint64_t microseconds) {
  uint64_t now = virtualTicks.load();
  // A failed exchange reloads now, so the loop ends once another thread has passed the requested
  // time; the clock never goes back here.
  while (now < microseconds && !virtualTicks.compare_exchange_weak(now, microseconds)) {
  }
}

void SetVirtualClockDriver(IVirtualClockDriver* d) { driver = d; }

void ResetVirtualClock(uint64_t microseconds) { virtualTicks = microseconds; }

void SleepMs(unsigned milliseconds) {
  if (mode == ClockMode::Virtual) {
    uint64_t micros = uint64_t(milliseconds) * 1000;
    IVirtualClockDriver* d = driver.load();
    // A refused sleep falls through to AdvanceVirtualClock, which still goes through the driver.
    if (d && d->SleepUntil(virtualTicks.load() + micros)) return;
    AdvanceVirtualClock(micros);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void ClockFramePresented() { AdvanceVirtualClock(kFrameMicros); }

}  // namespace platform
