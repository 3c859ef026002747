#pragma once
// The `worldcheck` command, callable from tests: arguments without the program name.
//   worldcheck DATA_DIR QUEST [PLACE] [--perso ID@BOX]... [--frames N]
// DATA_DIR is an installation (the folder the game sees as drive C:). Prints the summary on
// standard output and returns the exit status: 0 done, 1 failed (a fatal error of the data or a
// missing file, message on stderr), 2 usage.
#include <string>
#include <vector>

namespace worldcheck {

int WorldCheckCommand(const std::vector<std::string>& args);

}  // namespace worldcheck
