#pragma once
// Per-frame highlight fades of the sliding-block and rune puzzles, and the depth of the sliding-
// block ending's pre-rendered picture.
#include <cstdint>

#include "geometry3d/Color.h"

namespace taquin {

// One frame of a cube's highlight: x 1.1 while highlighted, all four components set to 170/255
// once red, green and blue all exceed it; x 0.9 otherwise, all set to 102/255 once red, green and
// blue are all below it. A colour with a channel at 0 never reaches the cap: it keeps rising, and
// the colour packing clamps what is drawn.
void HighlightStep(CColor& colour, bool highlighted);

// A decoded ending depth value v (1/z): the 16-bit device depth (1.00004 - 20.0008 v) x 65535,
// clamped to 0..65535, and the software rasterizer's 32-bit depth v x 2^31.
uint16_t EndingDepth16(float v);
uint32_t EndingDepth32(float v);

}  // namespace taquin

namespace runes {

// One frame of a rune's highlight: x 1.1 (white once red, green and blue all exceed 1) while
// highlighted, else x 0.9 (170/255 once red, green and blue are all below 2/3).
void HighlightStep(CColor& colour, bool highlighted);

}  // namespace runes
