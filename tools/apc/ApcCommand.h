#pragma once
// The `apc` command, callable from tests: arguments without the program name.
//   encode IN.wav OUT.apc   16-bit PCM WAV (mono or stereo) to APC
//   decode IN.apc OUT.wav   APC to 16-bit PCM WAV
// Returns the exit status: 0 done, 1 failed (message on stderr), 2 usage.
#include <string>
#include <vector>

namespace apctool {

int ApcCommand(const std::vector<std::string>& args);

}  // namespace apctool
