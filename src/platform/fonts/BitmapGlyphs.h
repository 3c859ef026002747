#pragma once
// The glyph shapes of the built-in bitmap font: 8 x 16 console glyphs, looked up by Unicode.
#include <array>
#include <cstdint>

namespace platform {

extern const uint8_t kConsoleGlyphs[256][16];

// The 16 rows (bit 7 leftmost) of the glyph of a character. Characters of the Windows-1252 set
// that the console set lacks (capitals with accents, the ligatures) are composed from a base
// letter and an accent drawn in the two top rows; anything else unknown draws as '?'.
std::array<uint8_t, 16> ConsoleGlyphRows(char32_t c);

}  // namespace platform
