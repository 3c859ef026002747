#pragma once
// The `vid` command, callable from tests: arguments without the program name.
//   vid make OUT --size WxH --fps N (--frames N --pattern counter|bars | --tga FIRST.tga...)
//       [--wav IN.wav]
//   vid info FILE
// Returns the exit status: 0 done, 1 failed (message on stderr), 2 usage.
#include <string>
#include <vector>

namespace vidtool {

int VidCommand(const std::vector<std::string>& args);

}  // namespace vidtool
