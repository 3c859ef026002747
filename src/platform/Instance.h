#pragma once
// Named markers that tell whether another copy of the program runs: an advisory lock on a file in
// the per-user runtime folder (WENDRIK_RUNTIME_DIR, else $XDG_RUNTIME_DIR, else
// /tmp/wendrik-<user id>). The system drops the lock when the process ends, however it ends.
#include <string>

namespace platform {

// Creates (or joins) the marker of that name and keeps it until CloseInstanceMarker. Gives the
// marker id (0 on failure, with the error) and sets alreadyExisted when another holder has it.
int CreateInstanceMarker(const std::string& name, bool& alreadyExisted);
void CloseInstanceMarker(int marker);

// Empty text restores the default folder.
void SetRuntimeFolder(const std::string& hostFolder);
std::string GetRuntimeFolder();

}  // namespace platform
