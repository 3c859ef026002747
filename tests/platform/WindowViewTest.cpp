// How a window shows the game: the picture fitted with its proportions kept, the host pointer's
// place in the picture, and presents paced to the refresh.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/backend/sdl/WindowView.h"

namespace {

using namespace platform;
using namespace std::chrono_literals;

TEST(WindowViewTest, ThePictureFillsOneSideAndIsCentredOnTheOther) {
  struct Row {
    int32_t outWidth, outHeight;
    ViewRect view;
  };
  const Row rows[] = {
      {800, 600, {0, 0, 800, 600}},       // its own size
      {1200, 900, {0, 0, 1200, 900}},     // scaled, same proportions
      {1280, 720, {160, 0, 960, 720}},    // a wide screen: bars left and right
      {1024, 1024, {0, 128, 1024, 768}},  // a tall window: bars above and below
      {640, 480, {0, 0, 640, 480}},       // smaller than the picture
      {801, 600, {0, 0, 800, 600}},       // an odd pixel over: left of centre
      {1, 1000, {0, 499, 1, 1}},          // never nothing
      {0, 600, {}},
  };
  for (const Row& r : rows)
    EXPECT_EQ(FitPicture(800, 600, r.outWidth, r.outHeight), r.view)
        << r.outWidth << " x " << r.outHeight;
  EXPECT_EQ(FitPicture(0, 600, 800, 600), ViewRect{});
}

TEST(WindowViewTest, TheHostPointerLandsOnThePicturesPixel) {
  struct Row {
    ViewRect view;
    int32_t px, py, x, y;
  };
  const Row rows[] = {
      {{0, 0, 800, 600}, 150, 450, 150, 450},    // one for one
      {{0, 0, 1200, 900}, 300, 690, 200, 460},   // scaled by 1.5
      {{0, 0, 1200, 900}, 1199, 899, 799, 599},  // the last host pixel, the last game pixel
      {{160, 0, 960, 720}, 160, 0, 0, 0},        // the picture's corner beside a bar
      {{160, 0, 960, 720}, 159, 719, -1, 599},   // on the bar: just outside
      {{160, 0, 960, 720}, 1120, 0, 800, 0},     // the bar on the right
      {{160, 0, 960, 720}, 0, -30, -134, -25},   // beyond the window: floor, not toward zero
  };
  for (const Row& r : rows) {
    int32_t x = 0, y = 0;
    PictureFromOutput(r.view, 800, 600, r.px, r.py, x, y);
    EXPECT_EQ(x, r.x) << r.px << "," << r.py;
    EXPECT_EQ(y, r.y) << r.px << "," << r.py;
  }
}

TEST(WindowViewTest, PresentsArePacedToTheRefresh) {
  PresentPacer pacer;
  EXPECT_EQ(pacer.Period(), std::chrono::duration_cast<PresentPacer::Clock::duration>(
                                std::chrono::duration<double>(1.0 / 60)));
  pacer.SetRefresh(0);  // unknown: 60 Hz
  auto period = pacer.Period();
  pacer.SetRefresh(75);
  EXPECT_LT(pacer.Period(), period);
  pacer.SetRefresh(5000);  // nonsense: 60 Hz
  EXPECT_EQ(pacer.Period(), period);

  PresentPacer::Clock::time_point t{};
  EXPECT_EQ(pacer.Pace(t), 0ns);  // the first present starts the cadence
  // Frames drawn in 1 ms: each waits for the rest of its period, on a steady cadence.
  for (int i = 1; i <= 3; ++i) {
    t += 1ms;
    auto wait = pacer.Pace(t);
    EXPECT_EQ(wait, period - 1ms) << i;
    t += wait;
  }
  // A frame a little late waits for nothing and keeps the cadence; the next one catches up.
  auto due = pacer.Next();
  t = due + 5ms;
  EXPECT_EQ(pacer.Pace(t), 0ns);
  EXPECT_EQ(pacer.Next(), due + period);
  t += 1ms;
  EXPECT_EQ(pacer.Pace(t), due + period - t);
  // A frame more than a period late starts the cadence again from itself.
  t = pacer.Next() + 3 * period;
  EXPECT_EQ(pacer.Pace(t), 0ns);
  EXPECT_EQ(pacer.Next(), t + period);
  // Where the present itself waited for the refresh, the wait is nil.
  t = pacer.Next();
  EXPECT_EQ(pacer.Pace(t), 0ns);
}

}  // namespace
