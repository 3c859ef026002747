#include <gtest/gtest.h>

#include <vector>

#include "image/Image.h"
#include "image/Span16.h"
#include "platform/Clock.h"
#include "render/Fade16.h"

namespace {

// A 16-bit picture whose pixels a test can read and write by position.
class Picture {
 public:
  Picture(uint32_t width, uint32_t height, uint32_t format, uint16_t fill, int32_t pitch = 0)
      : m_Image(width, height, CPixelFormat(format), pitch, 1) {
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x) At(x, y) = fill;
  }
  uint16_t& At(uint32_t x, uint32_t y) {
    return *reinterpret_cast<uint16_t*>(m_Image.PixelAddress(int32_t(x), int32_t(y)));
  }
  CImage& Image() { return m_Image; }

 private:
  CMipImage m_Image;
};

// The screen formats with white and white weighted by 15/32 and 31/32 (each channel truncated).
struct Format {
  const char* name;
  uint32_t id;
  bool r5g6b5;
  uint16_t white;
  uint16_t level15;
  uint16_t level31;
};
const Format kFormats[] = {
    {"r5g6b5", PFID_R5G6B5, true, 0xFFFF, 0x73AE, 0xF7BE},
    {"r5g5b5", PFID_R5G5B5, false, 0x7FFF, 0x39CE, 0x7BDE},
};

class Fade16Test : public ::testing::Test {
 protected:
  void SetUp() override {
    m_mode = platform::GetClockMode();
    platform::SetClockMode(platform::ClockMode::Virtual);
    At(0);
    ResetFadeTables();
  }
  void TearDown() override {
    ResetFadeTables();
    platform::SetClockMode(m_mode);
  }
  // The clock reads this many milliseconds (plus the tick of the read).
  static void At(uint64_t milliseconds) { platform::ResetVirtualClock(milliseconds * 1000); }

 private:
  platform::ClockMode m_mode = platform::ClockMode::Real;
};

TEST_F(Fade16Test, TimedCrossFadeRunsThroughLevelsThenDrawsTheFinalFrame) {
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.name);
    ResetFadeTables();
    Picture a(2, 2, f.id, 0), b(2, 2, f.id, f.white), screen(2, 2, f.id, 0x1234);
    CFade16 fade(f.r5g6b5);
    fade.SetFade(1000, false);
    struct Frame {
      uint64_t ms;
      bool running;
      uint16_t pixel;
    };
    const Frame frames[] = {
        {0, true, 0},              // the first step is level 0: picture A only
        {500, true, f.level15},    // level 15
        {1010, true, f.level31},   // level 31 still runs: B at 31/32
        {1032, true, f.level31},   // just below 1000 x 32 / 31 ms
        {1033, false, f.level31},  // level 32: the final frame
    };
    for (const Frame& frame : frames) {
      At(frame.ms);
      EXPECT_EQ(fade.Step(screen.Image(), a.Image(), &b.Image(), nullptr), frame.running)
          << frame.ms << " ms";
      EXPECT_EQ(screen.At(1, 1), frame.pixel) << frame.ms << " ms";
    }
  }
}

TEST_F(Fade16Test, ColourFadesEndOnTheirOwnSide) {
  const Format& f = kFormats[0];
  struct Case {
    const char* name;
    bool fromColour;
    uint16_t first;  // level 0
    uint16_t last;   // the final frame
  };
  // Picture A white, colour black.
  const Case cases[] = {
      {"from the colour into A", true, 0, f.level31},
      {"from A out to the colour", false, f.level31, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Picture a(3, 1, f.id, f.white), screen(3, 1, f.id, 0x1234);
    CFade16 fade(true);
    if (c.fromColour)
      fade.SetFadeFromColor(100, false, 0);
    else
      fade.SetFadeToColor(100, false, 0);
    At(0);
    EXPECT_TRUE(fade.Step(screen.Image(), a.Image(), nullptr, nullptr));
    EXPECT_EQ(screen.At(2, 0), c.first);
    At(200);
    EXPECT_FALSE(fade.Step(screen.Image(), a.Image(), nullptr, nullptr));
    EXPECT_EQ(screen.At(2, 0), c.last);
  }
}

TEST_F(Fade16Test, OneLevelPerStepLastsTheLevelsPlusTwoSteps) {
  for (bool fine : {false, true}) {
    SCOPED_TRACE(fine ? "63 levels" : "31 levels");
    Picture a(2, 2, PFID_R5G6B5, 0), b(2, 2, PFID_R5G6B5, 0xFFFF), screen(2, 2, PFID_R5G6B5, 0);
    CFade16 fade(true);
    fade.SetFade(-1, fine);
    int steps = 1;
    while (fade.Step(screen.Image(), a.Image(), &b.Image(), nullptr) && steps < 1000) ++steps;
    EXPECT_EQ(steps, (fine ? 63 : 31) + 2);
    // A later Set starts over at level 0.
    fade.SetFade(-1, fine);
    EXPECT_TRUE(fade.Step(screen.Image(), a.Image(), &b.Image(), nullptr));
    EXPECT_EQ(fade.Level(), 0);
  }
}

TEST_F(Fade16Test, FineLevelsDrawHalfThePixelsByParity) {
  // With 63 levels, level 0 draws the even pixels (x + y) at 0, and the final frame (63) the odd
  // ones at 31; the others keep what the screen held.
  Picture a(2, 2, PFID_R5G6B5, 0), b(2, 2, PFID_R5G6B5, 0xFFFF), screen(2, 2, PFID_R5G6B5, 0x1234);
  CFade16 fade(true);
  fade.SetFade(1000, true);
  At(0);
  EXPECT_TRUE(fade.Step(screen.Image(), a.Image(), &b.Image(), nullptr));
  EXPECT_EQ(screen.At(0, 0), 0);
  EXPECT_EQ(screen.At(1, 1), 0);
  EXPECT_EQ(screen.At(1, 0), 0x1234);
  EXPECT_EQ(screen.At(0, 1), 0x1234);
  At(5000);
  EXPECT_FALSE(fade.Step(screen.Image(), a.Image(), &b.Image(), nullptr));
  EXPECT_EQ(screen.At(1, 0), 0xF7BE);
  EXPECT_EQ(screen.At(0, 1), 0xF7BE);
  EXPECT_EQ(screen.At(0, 0), 0);
}

TEST_F(Fade16Test, DurationWithoutTimeEndsAtTheFirstStep) {
  for (int32_t duration : {0, -5, -1000}) {
    SCOPED_TRACE(duration);
    Picture a(2, 1, PFID_R5G6B5, 0), b(2, 1, PFID_R5G6B5, 0xFFFF), screen(2, 1, PFID_R5G6B5, 0);
    CFade16 fade(true);
    fade.SetFade(duration, false);
    At(0);
    EXPECT_FALSE(fade.Step(screen.Image(), a.Image(), &b.Image(), nullptr));
    EXPECT_EQ(screen.At(0, 0), 0xF7BE);
  }
}

TEST_F(Fade16Test, ClipRectangleLimitsThePixelsDrawn) {
  Picture a(4, 3, PFID_R5G6B5, 0xFFFF), screen(4, 3, PFID_R5G6B5, 0x1234);
  CFade16 fade(true);
  fade.SetFadeToColor(100, false, 0);
  const CRect clip(1, 1, 2, 1);  // left, top, right, bottom, inclusive
  At(0);
  EXPECT_TRUE(fade.Step(screen.Image(), a.Image(), nullptr, &clip));
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 4; ++x)
      EXPECT_EQ(screen.At(x, y), (y == 1 && (x == 1 || x == 2)) ? 0xF7BE : 0x1234) << x << "," << y;
}

TEST_F(Fade16Test, PicturesAreReadThroughTheirOwnPitch) {
  // Destination rows 8 pixels apart, A packed (4), B 6 apart: each row must come from the same
  // row of each picture.
  Picture a(4, 2, PFID_R5G6B5, 0), screen(4, 2, PFID_R5G6B5, 0x1234, 8);
  Picture wideB(4, 2, PFID_R5G6B5, 0, 6);
  for (uint32_t x = 0; x < 4; ++x) wideB.At(x, 1) = 0xFFFF;
  CFade16 fade(true);
  fade.SetFade(0, false);  // the final frame at once: B at 31/32
  const CRect clip(1, 0, 3, 1);
  EXPECT_FALSE(fade.Step(screen.Image(), a.Image(), &wideB.Image(), &clip));
  for (uint32_t x = 0; x < 4; ++x) {
    EXPECT_EQ(screen.At(x, 0), x == 0 ? 0x1234 : 0) << x;
    EXPECT_EQ(screen.At(x, 1), x == 0 ? 0x1234 : 0xF7BE) << x;
  }
}

TEST_F(Fade16Test, AreaOutsideAPictureIsNotDrawn) {
  // A clip rectangle larger than the pictures, or a picture missing, draws only what exists.
  Picture a(2, 2, PFID_R5G6B5, 0xFFFF), screen(3, 3, PFID_R5G6B5, 0x1234);
  CFade16 fade(true);
  fade.SetFadeToColor(0, false, 0);
  const CRect clip(-1, -1, 9, 9);
  EXPECT_FALSE(fade.Step(screen.Image(), a.Image(), nullptr, &clip));
  EXPECT_EQ(screen.At(1, 1), 0);
  EXPECT_EQ(screen.At(2, 2), 0x1234);
  fade.SetFade(0, false);  // picture to picture without picture B
  EXPECT_FALSE(fade.Step(screen.Image(), a.Image(), nullptr, nullptr));
  EXPECT_EQ(screen.At(2, 2), 0x1234);
}

TEST_F(Fade16Test, LaterFadeForTheOtherFormatSwitchesEveryFade) {
  CFade16 first(true);
  EXPECT_EQ(SharedFadeTables().layout, 1);
  CFade16 second(false);
  EXPECT_EQ(SharedFadeTables().layout, 0);
  const Format& f = kFormats[1];
  Picture a(1, 1, f.id, 0), b(1, 1, f.id, f.white), screen(1, 1, f.id, 0);
  first.SetFade(0, false);
  EXPECT_FALSE(first.Step(screen.Image(), a.Image(), &b.Image(), nullptr));
  EXPECT_EQ(screen.At(0, 0), f.level31);
}

}  // namespace
