#pragma once
// Case-insensitive comparison of Windows-1252 text, as the platform's file system, profile files
// and registry compare names: letters of the code page (accented ones included) fold to upper case.
#include <string>
#include <string_view>

namespace platform {

char FoldUpper(char c);
bool EqualNoCase(std::string_view a, std::string_view b);
// <0, 0, >0 after folding; ties are not broken (use LessNoCaseStable for a total order).
int CompareNoCase(std::string_view a, std::string_view b);
// Folded order first, then the raw bytes: a stable total order for listings.
bool LessNoCaseStable(std::string_view a, std::string_view b);
std::string ToUpperNoCase(std::string_view text);

}  // namespace platform
