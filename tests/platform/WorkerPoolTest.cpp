// The worker pool runs every band of a job exactly once, whatever the number of threads and of
// bands, job after job (the threads sleeping or still looking between them), and wakes its
// threads only for jobs of more than one band.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/device3d/WorkerPool.h"

namespace {

using platform::WorkerPool;

TEST(WorkerPoolTest, RunsEveryBandOnceForAnyThreadsAndBands) {
  struct Case {
    uint32_t threads, bands;
  };
  const Case cases[] = {{1, 5}, {4, 1}, {4, 3}, {4, 4}, {4, 9}, {8, 2}, {8, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.threads << " threads, " << c.bands << " bands");
    WorkerPool pool(c.threads);
    EXPECT_EQ(pool.Threads(), c.threads);
    constexpr int kJobs = 300;
    for (int job = 0; job < kJobs; ++job) {
      std::vector<std::atomic<int>> runs(c.bands);
      pool.Run(c.bands, [&](uint32_t band) { runs[band].fetch_add(1); });
      for (uint32_t band = 0; band < c.bands; ++band) ASSERT_EQ(runs[band].load(), 1) << band;
    }
    EXPECT_EQ(pool.SharedJobs(), c.threads > 1 && c.bands > 1 ? uint64_t(kJobs) : 0u);
  }
}

// A job's bands may run on several threads at once: a band that waits for another to start
// finishes only when at least two threads take part.
TEST(WorkerPoolTest, BandsRunSideBySide) {
  WorkerPool pool(4);
  for (int job = 0; job < 20; ++job) {
    std::atomic<int> started{0};
    pool.Run(2, [&](uint32_t) {
      started.fetch_add(1);
      while (started.load() < 2) {
      }
    });
    EXPECT_EQ(started.load(), 2);
  }
}

}  // namespace
