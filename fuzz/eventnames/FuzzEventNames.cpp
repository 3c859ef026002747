// Fuzz target of the event-automaton script reader: a list, or std::domain_error.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "world/EventNames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    CEventNameList list(reinterpret_cast<const char*>(data), size);
    list.FindEvent("walk");
  } catch (const std::domain_error&) {
  }
  return 0;
}
