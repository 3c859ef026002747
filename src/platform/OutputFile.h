#pragma once
// Where an output file is written. ReplaceHostFile (File.h) and the tools' writers resolve their
// output names here, so a device, a FIFO or a link is treated alike everywhere.
#include <string>

namespace platform {

// Where an output named `hostPath` is written. Symbolic links are followed, a missing last one
// included, so the file they name is written (and its temporary goes beside it). A regular file
// or a new name is replaced through a temporary beside it; an existing device or FIFO is written
// in place (`inPlace`): renaming over it would put a regular file where the node was. A folder,
// or a chain of links that does not end, is refused with `reason` saying why (no file named).
struct OutputTarget {
  std::string path;
  bool inPlace = false;
};
bool ResolveOutputTarget(const std::string& hostPath, OutputTarget& target, std::string& reason);

}  // namespace platform
