#pragma once
// The process's command line as a Windows program sees it: one line, program name first.
#include <string>
#include <vector>

namespace platform {

// Show commands given to the entry.
constexpr int SW_SHOWNORMAL = 1;

// The whole command line (program name included); empty until set.
const char* GetCommandLine();
void SetCommandLine(const std::string& line);

// Joins arguments into one line that the entry's splitter gives back unchanged: an argument
// holding a blank or a tab, or an empty one, is put between double quotes. The splitter has no
// escape for a double quote, so quotes inside an argument are dropped.
std::string JoinCommandLine(const std::vector<std::string>& arguments);

}  // namespace platform
