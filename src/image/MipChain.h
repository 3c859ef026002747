#pragma once
// Box filter that fills every lower mip level of a 16 or 32-bit image from level 0.
#include "image/Image.h"

// Each level's pixel is the per-channel average (truncated) of a 2 x 2 block of the level above,
// for the red, green and blue masks; every other bit, alpha included, comes out 0. Images of
// other depths, or with a single level, are left alone.
void MakeMipLevel(CImage& image);
