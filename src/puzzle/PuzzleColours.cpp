/*
 * Moves a highlight colour one frame up or down by a constant factor, then snaps it to a grey once
 * red, green and blue have all passed the limit. It also converts decoded depths to clamped
 * integers. No state is kept here, so the caller's colour carries the fade between frames.
 */
#include "puzzle/PuzzleColours.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kNormal = 102.0f / 255.0f;
constexpr float kBright = 170.0f / 255.0f;

void Scale(CColor& c, float by) {
  c.r *= by;
  c.g *= by;
  c.b *= by;
  c.a *= by;
}

void Set(CColor& c, float v) { c = CColor(v, v, v, v); }

}  // namespace

namespace taquin {

void HighlightStep(CColor& colour, bool highlighted) {
  if (highlighted) {
    Scale(colour, 1.1f);
    if (colour.r > kBright && colour.g > kBright && colour.b > kBright) Set(colour, kBright);
  } else {
    // From 170/255 the fifth step gives about 0.394, below 0.4, and snaps to 102/255.
    Scale(colour, 0.9f);
    if (colour.r < kNormal && colour.g < kNormal && colour.b < kNormal) Set(colour, kNormal);
  }
}

uint16_t EndingDepth16(float v) {
  // A v of 0 gives about 65537.6, hence the upper clamp.
  const double depth = (1.00004 - 20.0008 * double(v)) * 65535.0;
  if (!(depth > 0.0)) return 0;  // NaN included
  return depth >= 65535.0 ? 65535 : uint16_t(depth);
}

uint32_t EndingDepth32(float v) {
  const double depth = double(v) * 2147483648.0;
  if (!(depth > 0.0)) return 0;
  return depth >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(depth);
}

}  // namespace taquin

namespace runes {

void HighlightStep(CColor& colour, bool highlighted) {
  if (highlighted) {
    Scale(colour, 1.1f);
    if (colour.r > 1.0f && colour.g > 1.0f && colour.b > 1.0f) Set(colour, 1.0f);
  } else {
    Scale(colour, 0.9f);
    if (colour.r < 0.6666667f && colour.g < 0.6666667f && colour.b < 0.6666667f)
      Set(colour, kBright);
  }
}

}  // namespace runes
