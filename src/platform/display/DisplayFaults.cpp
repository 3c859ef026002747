#include "platform/display/DisplayFaults.h"

#include <array>
#include <cstddef>
#include <vector>

namespace platform {

namespace {
struct Fault {
  DisplayCall call;
  int first;
  int times;
  int32_t code;
};
struct FaultState {
  std::array<int, size_t(DisplayCall::Count)> counts{};
  std::vector<Fault> faults;
};
FaultState& State() {
  static FaultState* state = new FaultState;  // never destroyed: used during exit
  return *state;
}
}  // namespace

void InjectDisplayFault(DisplayCall call, int nth, int32_t code, int times) {
  FaultState& state = State();
  int first = state.counts[size_t(call)] + (nth < 1 ? 1 : nth);
  state.faults.push_back({call, first, times, code});
}

void ClearDisplayFaults() { State() = FaultState{}; }

int DisplayCallCount(DisplayCall call) { return State().counts[size_t(call)]; }

int32_t DisplayFault(DisplayCall call) {
  FaultState& state = State();
  int n = ++state.counts[size_t(call)];
  for (const Fault& fault : state.faults) {
    if (fault.call != call || n < fault.first) continue;
    if (fault.times < 0 || n < fault.first + fault.times) return fault.code;
  }
  return 0;
}

}  // namespace platform
