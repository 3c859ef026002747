/*
 * Counts calls per operation and answers an injected code when a call's number falls inside an
 * armed window. Counters and windows live in one shared state, so clearing drops both.
 */
#include "platform/display/DisplayFaults.h"

#include <array>
#include <cstddef>
#include <vector>

namespace platform {

namespace {
struct ArmedFault {
  DisplayCall call;
  int first;
  int times;
  int32_t code;
};
struct DisplayFaultState {
  std::array<int, size_t(DisplayCall::Count)> counts{};
  std::vector<ArmedFault> faults;
};
DisplayFaultState& DisplayFaults() {
  static DisplayFaultState* state = new DisplayFaultState;  // never destroyed: used during exit
  return *state;
}
}  // namespace

void InjectDisplayFault(DisplayCall call, int nth, int32_t code, int times) {
  DisplayFaultState& state = DisplayFaults();
  // The window is kept as an absolute call number: after 3 calls, nth 2 with times 2 covers calls
  // 5 and 6.
  int first = state.counts[size_t(call)] + (nth < 1 ? 1 : nth);
  state.faults.push_back({call, first, times, code});
}

void ClearDisplayFaults() { DisplayFaults() = DisplayFaultState{}; }

int DisplayCallCount(DisplayCall call) { return DisplayFaults().counts[size_t(call)]; }

int32_t DisplayFault(DisplayCall call) {
  DisplayFaultState& state = DisplayFaults();
  int n = ++state.counts[size_t(call)];
  for (const ArmedFault& fault : state.faults) {
    if (fault.call != call || n < fault.first) continue;
    // Where windows overlap, the fault armed first wins.
    if (fault.times < 0 || n < fault.first + fault.times) return fault.code;
  }
  return 0;
}

}  // namespace platform
