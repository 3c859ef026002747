#pragma once
// Screenshots of what the display backend last presented.
#include <string>

namespace Vexagen {

// Writes the last presented frame as a TGA picture; false when nothing was presented yet or the
// file cannot be written (then `error`, when given, says why).
bool SaveScreenshot(const std::string& path, std::string* error = nullptr);

}  // namespace Vexagen
