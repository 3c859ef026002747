/*
 * Counts the calls of each operation and compares the count with the armed faults, all under one
 * lock.
 */
#include "platform/audio/AudioFaults.h"

#include <array>
#include <cstddef>
#include <mutex>
#include <vector>

namespace platform {

namespace {
struct Fault {
  AudioCall call;
  int first;
  int times;
  int32_t code;
};
struct FaultState {
  std::mutex lock;
  std::array<int, size_t(AudioCall::Count)> counts{};
  std::vector<Fault> faults;
};
FaultState& AudioFaults() {
  static FaultState* state = new FaultState;  // never destroyed: timer threads may outlive exit
  return *state;
}
}  // namespace

void InjectAudioFault(AudioCall call, int nth, int32_t code, int times) {
  FaultState& state = AudioFaults();
  std::lock_guard<std::mutex> guard(state.lock);
  // Made absolute here: after 3 calls, an nth of 2 gives 5. Anything below 1 means the next call.
  int first = state.counts[size_t(call)] + (nth < 1 ? 1 : nth);
  state.faults.push_back({call, first, times, code});
}

void ClearAudioFaults() {
  FaultState& state = AudioFaults();
  std::lock_guard<std::mutex> guard(state.lock);
  state.counts.fill(0);
  state.faults.clear();
}

int AudioCallCount(AudioCall call) {
  FaultState& state = AudioFaults();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.counts[size_t(call)];
}

// The call is counted even when no fault is armed, which keeps later nth values right.
int32_t AudioFault(AudioCall call) {
  FaultState& state = AudioFaults();
  std::lock_guard<std::mutex> guard(state.lock);
  int n = ++state.counts[size_t(call)];
  for (const Fault& fault : state.faults) {
    if (fault.call != call || n < fault.first) continue;
    // With first 5 and times 2, calls 5 and 6 answer the code. Where ranges overlap, the fault
    // armed earliest wins.
    if (fault.times < 0 || n < fault.first + fault.times) return fault.code;
  }
  return 0;
}

}  // namespace platform
