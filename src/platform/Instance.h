#pragma once
// Named markers that tell whether another copy of the program runs: an advisory lock on a file in
// the per-user runtime folder (WENDRIK_RUNTIME_DIR, else $XDG_RUNTIME_DIR, else
// /tmp/wendrik-<user id>), which must be a folder of the user that others cannot write. When it is
// not (shared, another user's, a link, missing, or the marker's name taken by a folder), the marker
// goes to "<overlay>/run", made private, then to /tmp/wendrik-<user id>; only when none can be had
// does the marker fail (with a warning in the trace). The system drops the lock when the process
// ends, however it ends.
#include <string>

namespace platform {

// Creates (or joins) the marker of that name and keeps it until CloseInstanceMarker. Gives the
// marker id (0 on failure, with the error) and sets alreadyExisted when another holder has it.
int CreateInstanceMarker(const std::string& name, bool& alreadyExisted);
void CloseInstanceMarker(int marker);
// The folder in which the last CreateInstanceMarker found its marker held by another copy; empty
// when it was free (or could not be had).
std::string MarkerHeldElsewhereIn();

// Empty text restores the default folder.
void SetRuntimeFolder(const std::string& hostFolder);
std::string GetRuntimeFolder();

}  // namespace platform
