/*
 * Stores one process-wide command line and builds such a line from separate arguments.
 */
#include "platform/CommandLine.h"

namespace platform {

namespace {
std::string& TheLine() {
  static std::string line;
  return line;
}
}  // namespace

// The pointer is into the stored string, so a later SetCommandLine can invalidate it.
const char* GetCommandLine() { return TheLine().c_str(); }

void SetCommandLine(const std::string& line) { TheLine() = line; }

std::string JoinCommandLine(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments) {
    std::string text;
    for (char c : argument)
      if (c != '"') text += c;
    // An empty argument is written as a pair of quotes, so line is empty only before the first
    // one.
    if (!line.empty()) line += ' ';
    if (text.empty() || text.find_first_of(" \t") != std::string::npos)
      line += '"' + text + '"';
    else
      line += text;
  }
  return line;
}

}  // namespace platform
