#pragma once
// printf-style formatting of UTF-16 text with the conventions the game's wide formats were
// written for: in a wide format "%s" and "%c" take wide (char16_t) arguments while "%S", "%C",
// "%hs" and "%hc" take narrow Windows-1252 ones ("%ls", "%ws", "%lc" are wide again).
// Numbers follow the C library's rules for flags, width and precision. "%n" writes nothing.
#include <cstdarg>
#include <string>

namespace platform {

std::u16string FormatWide(const char16_t* format, va_list args);
std::u16string FormatWideF(const char16_t* format, ...);

}  // namespace platform
