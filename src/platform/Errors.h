#pragma once
// The error of the calling thread's last failed call of the path, drive, search, profile,
// registry and date services (the file calls keep theirs in GetLastFileError, File.h).
#include <cstdint>

#include "platform/ErrorCodes.h"

namespace platform {

uint32_t GetLastError();
void SetLastError(uint32_t code);

}  // namespace platform
