#pragma once
// The `din` command, callable from tests: arguments without the program name.
//   check SCRIPT.din [CATALOG.cat [VOICEDIR]]
// One line per entry ("<id> <flag> <hero|other> <voice or ->"), then one line per finding:
// a duplicated id, an id without a catalog string, a voice file that is missing or whose header
// the codec refuses. Returns 0 clean, 1 findings or an unreadable file, 2 usage.
#include <ostream>
#include <string>
#include <vector>

namespace dintool {

int DinCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace dintool
