#pragma once
// A fixed set of threads that run one job over band numbers 0..bands-1 at a time; the calling
// thread takes part, so a pool of one runs everything in place.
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
  // Runs job(band) for every band in [0, bands), each once, and returns when all are done.
  void Run(uint32_t bands, const std::function<void(uint32_t band)>& job);

 private:
  void Work();
  void Take();

  std::vector<std::thread> m_workers;
  std::mutex m_mutex;
  std::condition_variable m_wake, m_done;
  const std::function<void(uint32_t)>* m_job = nullptr;
  uint32_t m_bands = 0, m_next = 0;
  // Read without the mutex by threads that wait a moment before sleeping: a frame's draw calls
  // follow each other closely, and waking a sleeping thread costs more than a short wait.
  std::atomic<uint32_t> m_finished{0};
  std::atomic<uint64_t> m_generation{0};
  uint32_t m_sleeping = 0;
  bool m_stop = false;
};

// The number of threads the reference device draws with by default: the machine's cores.
uint32_t MachineThreads();

}  // namespace platform
