#pragma once
// The save block of a running effect (on an object or on a character): its class, its id and
// whether it had started. A restored effect that had started is over: it is not replayed.
#include <cstdint>

namespace fxsave {

bool SaveStarted(const char* classKey, const char* className, const char* idKey, int32_t id,
                 bool started);

// The "WasStarted" key of the block being read; false, with the class's warning, when missing.
bool RestoreStarted(const char* className);

}  // namespace fxsave
