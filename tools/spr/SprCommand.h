#pragma once
// The `spr` command, callable from tests: arguments without the program name.
//   pack OUT.spr FRAME.tga... [--hot X,Y] [--flags N] [--palettes] [--magic1]
//       every frame gets the hot spot (default 0,0); --palettes adds both palette blocks
//   list IN.spr          flags, frame count, then each frame's size and hot spot
//   unpack IN.spr DIR    the frames as 32-bit TGAs DIR/frame000.tga, ...
// Returns the exit status: 0 done, 1 failed (message on stderr), 2 usage.
#include <ostream>
#include <string>
#include <vector>

namespace sprtool {

int SprCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace sprtool
