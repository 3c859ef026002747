#include "platform/device3d/WorkerPool.h"

namespace platform {

WorkerPool::WorkerPool(uint32_t threads) {
  for (uint32_t i = 1; i < threads; ++i) m_workers.emplace_back([this] { Work(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  m_wake.notify_all();
  for (std::thread& t : m_workers) t.join();
}

// Takes bands of the current job until none is left; called with the mutex free.
void WorkerPool::Take() {
  for (;;) {
    uint32_t band;
    const std::function<void(uint32_t)>* job;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (!m_job || m_next >= m_bands) return;
      band = m_next++;
      job = m_job;
    }
    (*job)(band);
    bool last;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      last = ++m_finished == m_bands;
    }
    if (last) m_done.notify_all();
  }
}

void WorkerPool::Work() {
  uint64_t seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_wake.wait(lock, [&] { return m_stop || m_generation != seen; });
      if (m_stop) return;
      seen = m_generation;
    }
    Take();
  }
}

void WorkerPool::Run(uint32_t bands, const std::function<void(uint32_t)>& job) {
  if (bands == 0) return;
  if (m_workers.empty() || bands == 1) {
    for (uint32_t b = 0; b < bands; ++b) job(b);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_job = &job;
    m_bands = bands;
    m_next = 0;
    m_finished = 0;
    ++m_generation;
  }
  m_wake.notify_all();
  Take();
  std::unique_lock<std::mutex> lock(m_mutex);
  m_done.wait(lock, [&] { return m_finished == m_bands; });
  m_job = nullptr;
}

uint32_t MachineThreads() {
  uint32_t n = std::thread::hardware_concurrency();
  return n ? n : 1;
}

}  // namespace platform
