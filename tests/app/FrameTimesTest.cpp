// Frame times of a headless run: nearest-rank percentiles to the 10 µs step, the first frame end
// only starting the count, frames over a second and a clock that goes back.
#include <gtest/gtest.h>

#include <vector>

#include "app/FrameTimes.h"

namespace {

TEST(FrameTimes, NearestRankPercentiles) {
  struct Case {
    const char* name;
    std::vector<uint64_t> micros;
    double p50, p99;
  };
  std::vector<uint64_t> hundred;  // 1 ms to 100 ms, out of order
  for (uint64_t i = 100; i >= 1; --i) hundred.push_back(i * 1000);
  std::vector<uint64_t> spike(199, 16667);
  spike.push_back(250000);
  const Case cases[] = {
      {"no frame", {}, 0.0, 0.0},
      {"one frame", {16667}, 16.66, 16.66},
      {"1 to 100 ms", hundred, 50.0, 99.0},
      {"one slow frame of 200 is past the 99th percentile", spike, 16.66, 16.66},
      {"two of ten slow", {5, 5, 5, 5, 5, 5, 5, 5, 30000, 40000}, 0.0, 40.0},
      {"over a second: the longest measured", {1000, 1000, 2500000, 3000000}, 1.0, 3000.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFrameTimes times;
    for (uint64_t m : c.micros) times.Add(m);
    EXPECT_EQ(times.Count(), c.micros.size());
    EXPECT_NEAR(times.PercentileMs(50), c.p50, 1e-9);
    EXPECT_NEAR(times.PercentileMs(99), c.p99, 1e-9);
  }
}

TEST(FrameTimes, FrameEndsGiveTheTimesBetweenThem) {
  CFrameTimes times;
  times.FrameEnded(1000000);  // only starts
  EXPECT_EQ(times.Count(), 0u);
  times.FrameEnded(1020000);  // 20 ms
  times.FrameEnded(1010000);  // the clock went back: no frame time, the count goes on from here
  times.FrameEnded(1015000);  // 5 ms
  EXPECT_EQ(times.Count(), 2u);
  EXPECT_DOUBLE_EQ(times.PercentileMs(50), 5.0);
  EXPECT_DOUBLE_EQ(times.PercentileMs(100), 20.0);
  times.Reset();
  times.FrameEnded(5000000);
  EXPECT_EQ(times.Count(), 0u);
  EXPECT_EQ(times.PercentileMs(50), 0.0);
}

}  // namespace
