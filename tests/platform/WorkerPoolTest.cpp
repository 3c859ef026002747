// The worker pool runs every band of a job exactly once, whatever the number of threads and of
// bands, job after job (the threads sleeping or still looking between them), and wakes its
// threads only for jobs of more than one band.
#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <thread>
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

// More threads than cores, as a player's --threads may ask: the threads are put off the
// processor at any point, between a band's end and the next job too, and each job still runs
// every band once. (Under ThreadSanitizer, this is where a thread that reads the job's state
// after its band's end races with the caller setting up the next one.)
TEST(WorkerPoolTest, MoreThreadsThanCores) {
  cpu_set_t mine;
  CPU_ZERO(&mine);
  ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
  std::thread held([&] {
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < 2; ++cpu)
      if (CPU_ISSET(cpu, &mine)) CPU_SET(cpu, &two), ++kept;
    sched_setaffinity(0, sizeof two, &two);  // the pool's threads are held with it
    WorkerPool pool(8);
    for (int job = 0; job < 3000; ++job) {
      const uint32_t bands = 2 + uint32_t(job % 7);
      std::vector<std::atomic<int>> runs(bands);
      pool.Run(bands, [&](uint32_t band) { runs[band].fetch_add(1); });
      for (uint32_t band = 0; band < bands; ++band) ASSERT_EQ(runs[band].load(), 1) << job;
    }
  });
  held.join();
}

// A job's bands may run on several threads at once: a band that waits for another to start
// finishes only when at least two threads take part. A band waits ten seconds at most, so that
// bands run one after the other fail here instead of hanging.
TEST(WorkerPoolTest, BandsRunSideBySide) {
  WorkerPool pool(4);
  for (int job = 0; job < 20; ++job) {
    std::atomic<int> started{0};
    std::atomic<bool> alone{false};
    pool.Run(2, [&](uint32_t) {
      started.fetch_add(1);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (started.load() < 2)
        if (std::chrono::steady_clock::now() > deadline) {
          alone = true;
          return;
        }
    });
    ASSERT_FALSE(alone.load()) << "job " << job << ": a band waited alone for the other";
    EXPECT_EQ(started.load(), 2);
  }
}

}  // namespace
