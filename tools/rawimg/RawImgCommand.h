#pragma once
// The `rawimg` command, callable from tests: arguments without the program name.
//   encode IN.tga OUT.raw [--format r5g6b5|r5g5b5]   a TGA picture to a ".raw" picture
//   decode IN.raw OUT.tga [--format r5g6b5|r5g5b5]   back to a 32-bit TGA picture
// Returns the exit status: 0 done, 1 failed (message on stderr), 2 usage.
#include <string>
#include <vector>

namespace rawimg {

int RawImgCommand(const std::vector<std::string>& args);

}  // namespace rawimg
