#pragma once
// A fixed set of threads that run one job over band numbers 0..bands-1 at a time; the calling
// thread takes part, so a pool of one runs everything in place. Between jobs the threads sleep:
// a job wakes only as many of them as it has bands to share.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

class WorkerPool {
 public:
  // `threads` counts the calling thread: 1 starts no thread.
  explicit WorkerPool(uint32_t threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  uint32_t Threads() const { return uint32_t(m_workers.size()) + 1; }
  // Runs job(band) for every band in [0, bands), each once, and returns when all are done. A
  // job of one band runs in place; no more threads than bands take part.
  void Run(uint32_t bands, const std::function<void(uint32_t band)>& job);
  // Jobs of more than one band run since the pool was made: the ones that woke the threads.
  uint64_t SharedJobs() const { return m_sharedJobs; }

 private:
  void Work();
  void Take();

  std::vector<std::thread> m_workers;
  std::mutex m_mutex;
  std::condition_variable m_wake, m_done;
  const std::function<void(uint32_t)>* m_job = nullptr;
  uint32_t m_bands = 0, m_next = 0;
  // Read without the mutex by threads that look a moment before sleeping.
  std::atomic<uint32_t> m_finished{0};
  std::atomic<uint64_t> m_generation{0};
  uint32_t m_sleeping = 0;
  uint64_t m_sharedJobs = 0;
  bool m_stop = false;
  const bool m_yield;  // more threads than the process has cores to run them on
};

// The number of threads the reference device draws with by default: the cores this process may
// use (its affinity mask and CPU quota; see platform/UsableCores.h), not every core the machine
// has.
uint32_t MachineThreads();

}  // namespace platform
