#pragma once
// The bitmap font that DrawText writes with: 256 glyphs of 16 rows, one byte per row.
#include <cstdint>

#include "platform/fonts/BitmapGlyphs.h"

// The same console glyphs the platform's bitmap font scales: one table for both.
inline const uint8_t (&BuiltinFont)[256][16] = platform::kConsoleGlyphs;
// Cell size of one character: glyphs are 8 pixels wide inside a 10-pixel cell.
extern const uint32_t BuiltinFontCellWidth;
extern const uint32_t BuiltinFontCellHeight;
