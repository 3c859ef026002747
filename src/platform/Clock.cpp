#include "platform/Clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace platform {

namespace {
std::atomic<ClockMode> mode{ClockMode::Real};
std::atomic<uint64_t> virtualTicks{0};
constexpr uint64_t kFrameMicros = 16667;
}  // namespace

void SetClockMode(ClockMode m) { mode = m; }
ClockMode GetClockMode() { return mode; }

uint64_t QueryPerformanceCounter() {
  if (mode == ClockMode::Virtual) return ++virtualTicks;
  using namespace std::chrono;
  return uint64_t(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

uint64_t QueryPerformanceFrequency() { return 1000000; }

void AdvanceVirtualClock(uint64_t microseconds) {
  if (mode == ClockMode::Virtual) virtualTicks += microseconds;
}

void ResetVirtualClock(uint64_t microseconds) { virtualTicks = microseconds; }

void SleepMs(unsigned milliseconds) {
  if (mode == ClockMode::Virtual) {
    virtualTicks += uint64_t(milliseconds) * 1000;
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void ClockFramePresented() { AdvanceVirtualClock(kFrameMicros); }

}  // namespace platform
