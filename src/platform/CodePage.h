#pragma once
// The narrow code page of the game is Windows-1252 everywhere; wide text is UTF-16.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Every byte maps to one UTF-16 unit. The five bytes that Windows-1252 leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control of the same value, so they round-trip.
char16_t Cp1252ToUnicode(uint8_t byte);

// The Windows-1252 byte of a UTF-16 unit, or -1 when the code page has none.
int UnicodeToCp1252(char16_t unit);

std::u16string NarrowToWide(std::string_view narrow);
// Units with no Windows-1252 byte become the replacement byte.
std::string WideToNarrow(std::u16string_view wide, char replacement = '?');

// UTF-8 for the host (terminal, file names on Linux) from Windows-1252 and back.
std::string Cp1252ToUtf8(std::string_view narrow);
std::string Utf16ToUtf8(std::u16string_view wide);
std::u16string Utf8ToUtf16(std::string_view utf8);

}  // namespace platform
