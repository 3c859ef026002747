// The puzzles' highlight fades frame by frame, and the sliding-block ending's depth values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "puzzle/PuzzleColours.h"

namespace {

// The lit level lies 5/3 above the resting one, which sets the frame counts expected below.
constexpr float kNormal = 102.0f / 255.0f;
constexpr float kBright = 170.0f / 255.0f;

// Frames until every component equals `target`.
int FramesTo(CColor colour, bool highlighted, float target, void (*step)(CColor&, bool)) {
  // The step runs before the comparison, so a colour already at the target gives 1. Exact equality
  // is reached only if the step ends by setting the end value itself.
  for (int frame = 1; frame <= 100; ++frame) {
    step(colour, highlighted);
    if (colour.r == target && colour.g == target && colour.b == target && colour.a == target)
      return frame;
  }
  // Not settled within 100 frames; -1 fails both the exact counts and the greater-than-zero
  // checks.
  return -1;
}

TEST(PuzzleColours, SlidingBlockHighlightRisesInSixFramesAndFallsInFive) {
  const CColor normal(kNormal, kNormal, kNormal, kNormal);
  const CColor bright(kBright, kBright, kBright, kBright);
  // A lit frame multiplies by 1.1 and an unlit one by 0.9. From 0.4, five frames give 0.644 and
  // the sixth 0.709, past the cap of 0.667; from 0.667, four frames give 0.437 and the fifth
  // 0.394, under the floor of 0.4.
  EXPECT_EQ(FramesTo(normal, true, kBright, taquin::HighlightStep), 6);
  EXPECT_EQ(FramesTo(bright, false, kNormal, taquin::HighlightStep), 5);
  // Held at either end.
  CColor c = bright;
  taquin::HighlightStep(c, true);
  EXPECT_FLOAT_EQ(c.r, kBright);
  c = normal;
  taquin::HighlightStep(c, false);
  EXPECT_FLOAT_EQ(c.g, kNormal);
}

// Coloured materials: the cap and the floor wait until red, green and blue all pass them.
TEST(PuzzleColours, SlidingBlockHighlightCapsAndFloorsOnAllThreeChannels) {
  // Alpha is scaled or set with the others but does not decide. In the last case it would only
  // fall to 0.45, above the floor, yet it is set to the floor too.
  struct Case {
    const char* what;
    CColor from;
    bool highlighted;
    CColor to;
  } cases[] = {
      {"one channel above the cap", {0.9f, 0.5f, 0.5f, 1.0f}, true, {0.99f, 0.55f, 0.55f, 1.1f}},
      {"all three above the cap",
       {0.7f, 0.7f, 0.62f, 1.0f},
       true,
       {kBright, kBright, kBright, kBright}},
      {"one channel below the floor", {0.3f, 0.6f, 0.6f, 1.0f}, false, {0.27f, 0.54f, 0.54f, 0.9f}},
      {"all three below the floor",
       {0.44f, 0.3f, 0.3f, 0.5f},
       false,
       {kNormal, kNormal, kNormal, kNormal}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CColor colour = c.from;
    taquin::HighlightStep(colour, c.highlighted);
    EXPECT_FLOAT_EQ(colour.r, c.to.r);
    EXPECT_FLOAT_EQ(colour.g, c.to.g);
    EXPECT_FLOAT_EQ(colour.b, c.to.b);
    EXPECT_FLOAT_EQ(colour.a, c.to.a);
  }
}

TEST(PuzzleColours, RuneHighlightGoesToWhiteAndBackTo170) {
  const CColor bright(kBright, kBright, kBright, kBright);
  EXPECT_GT(FramesTo(bright, true, 1.0f, runes::HighlightStep), 0);
  CColor white(1, 1, 1, 1);
  EXPECT_GT(FramesTo(white, false, kBright, runes::HighlightStep), 0);
  // One component still bright keeps the fade going.
  CColor mixed(0.9f, 0.5f, 0.5f, 1.0f);
  // Green and blue drop to 0.45, already under 170/255, but red at 0.81 holds the floor off.
  runes::HighlightStep(mixed, false);
  EXPECT_FLOAT_EQ(mixed.r, 0.81f);
}

TEST(PuzzleColours, EndingDepth) {
  struct Case {
    float v;
    uint16_t depth16;
  } cases[] = {
      {0.05f, 0},       // (1.00004 - 1.00004) x 65535
      {0.0f, 65535},    // 1.00004 x 65535 is clamped
      {0.025f, 32768},  // half way
      {1.0f, 0},        // nearer than near: clamped
      {-1.0f, 65535},  {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) EXPECT_NEAR(taquin::EndingDepth16(c.v), c.depth16, 1) << c.v;
  // This depth grows with the value, unlike the 16-bit one: negatives end at 0 and large values at
  // the maximum, without wrapping.
  EXPECT_EQ(taquin::EndingDepth32(0.5f), 1u << 30);
  EXPECT_EQ(taquin::EndingDepth32(-0.5f), 0u);
  EXPECT_EQ(taquin::EndingDepth32(4.0f), 0xFFFFFFFFu);
}

}  // namespace
