// Cell size of the built-in bitmap font (its glyphs are the platform's console glyphs).
#include "image/BuiltinFont.h"

const uint32_t BuiltinFontCellWidth = 10;
const uint32_t BuiltinFontCellHeight = 16;

