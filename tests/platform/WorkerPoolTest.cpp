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

// The processors the process may run on.
std::vector<int> OwnCpus() {
  cpu_set_t mine;
  CPU_ZERO(&mine);
  std::vector<int> cpus;
  if (sched_getaffinity(0, sizeof mine, &mine) != 0) return cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &mine)) cpus.push_back(cpu);
  return cpus;
}

// Holds the calling thread to the first `count` of `cpus`; threads it starts afterwards are held
// with it.
void Hold(const std::vector<int>& cpus, size_t count) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (size_t i = 0; i < count && i < cpus.size(); ++i) CPU_SET(cpus[i], &set);
  sched_setaffinity(0, sizeof set, &set);
}

// Runs `jobs` jobs of two bands, each band waiting for the other to start: they finish only when
// two threads take part. A band waits ten seconds at most, so that bands run one after the other
// fail here instead of hanging. `band(job)` runs first in each band.
template <typename Band>
void RunBandsThatMeet(WorkerPool& pool, int jobs, Band band) {
  for (int job = 0; job < jobs; ++job) {
    std::atomic<int> started{0};
    std::atomic<bool> alone{false};
    pool.Run(2, [&](uint32_t) {
      band(job);
      started.fetch_add(1);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (started.load() < 2)
        if (std::chrono::steady_clock::now() > deadline) {
          alone = true;
          return;
        }
    });
    ASSERT_FALSE(alone.load()) << "job " << job << ": a band waited alone for the other";
    ASSERT_EQ(started.load(), 2) << job;
  }
}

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
// every band once.
TEST(WorkerPoolTest, MoreThreadsThanCores) {
  const std::vector<int> cpus = OwnCpus();
  ASSERT_FALSE(cpus.empty());
  std::thread held([&] {
    Hold(cpus, 2);  // the pool's threads are held with it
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

// A job's bands may run on several threads at once.
TEST(WorkerPoolTest, BandsRunSideBySide) {
  WorkerPool pool(4);
  RunBandsThatMeet(pool, 20, [](int) {});
}

// The caller and the pool's one thread, each held to a core of its own, end every job at the
// same moment; both then reach for the pool's mutex, and the caller may go on to set up the next
// job while the other thread is still on its way from its band's end. ThreadSanitizer sees a
// thread that reads the job's state there race with that set-up in a good part of these jobs on
// some machines, but so seldom on others whose two cores busy processes share that three hundred
// jobs let the race through in some runs: ten times as many meet it in every run, and take a
// fraction of a second. The other tests here bring that order about only now and then, and not
// at all while the two threads are put on one core, where their steps take turns.
TEST(WorkerPoolTest, TwoThreadsEndEveryJobTogether) {
  const std::vector<int> cpus = OwnCpus();
  if (cpus.size() < 2) GTEST_SKIP() << "the process may use only one core";
  std::thread held([&] {
    WorkerPool pool(2);
    const std::thread::id caller = std::this_thread::get_id();
    Hold(cpus, 1);
    RunBandsThatMeet(pool, 3000, [&](int job) {
      if (job == 0 && std::this_thread::get_id() != caller) Hold({cpus[1]}, 1);
    });
  });
  held.join();
}

}  // namespace
