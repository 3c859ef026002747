#pragma once
// The `bgbake` command, callable from tests: arguments without the program name.
//   bgbake SCENE.db CAMERA NAME [--size WxH] [--raw] [--tga]
//   bgbake --picture P.tga --depth D.zbf NAME [--raw] [--tga]
//   bgbake --dump NAME DIR
// Returns the exit status: 0 done, 1 failed (message on stderr), 2 usage.
#include <string>
#include <vector>

namespace bgbake {

int BgBakeCommand(const std::vector<std::string>& args);

}  // namespace bgbake
