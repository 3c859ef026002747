#include "platform/device3d/WorkerPool.h"

#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace platform {

namespace {

void Relax() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#else
  std::this_thread::yield();
#endif
}

// How long a thread keeps looking for more work before it sleeps: long enough to bridge the
// gap between two draw calls of a frame (waking a sleeping thread takes a few hundred
// microseconds on some machines), short enough that an idle game burns next to nothing. After
// the first part of it the thread yields at every look, so on a machine with more threads
// running than cores, the waiting gives way to work.
constexpr auto SpinTime = std::chrono::microseconds(500);
constexpr auto BusyTime = std::chrono::microseconds(50);

// Waits up to SpinTime for `done()`; returns whether it came true.
template <typename Done>
bool SpinFor(Done done) {
  auto start = std::chrono::steady_clock::now();
  bool yielding = false;
  for (uint32_t i = 0;; ++i) {
    if (done()) return true;
    if (yielding) {
      std::this_thread::yield();
    } else {
      Relax();
    }
    if ((i & 31) == 31 || yielding) {
      auto spent = std::chrono::steady_clock::now() - start;
      if (spent >= SpinTime) return false;
      yielding = spent >= BusyTime;
    }
  }
}

}  // namespace

WorkerPool::WorkerPool(uint32_t threads) {
  for (uint32_t i = 1; i < threads; ++i) m_workers.emplace_back([this] { Work(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
    m_generation.fetch_add(1);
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
    if (m_finished.fetch_add(1) + 1 == m_bands) {
      // The caller may be asleep on m_done: take the mutex so the wake-up cannot fall between
      // its check and its wait.
      std::lock_guard<std::mutex> lock(m_mutex);
      m_done.notify_all();
    }
  }
}

void WorkerPool::Work() {
  uint64_t seen = 0;
  for (;;) {
    if (!SpinFor([&] { return m_generation.load(std::memory_order_acquire) != seen; })) {
      std::unique_lock<std::mutex> lock(m_mutex);
      ++m_sleeping;
      m_wake.wait(lock, [&] { return m_stop || m_generation.load() != seen; });
      --m_sleeping;
    }
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_stop) return;
      seen = m_generation.load();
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
  bool wake;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_job = &job;
    m_bands = bands;
    m_next = 0;
    m_finished.store(0);
    m_generation.fetch_add(1, std::memory_order_release);
    wake = m_sleeping != 0;
  }
  if (wake) m_wake.notify_all();
  Take();
  if (!SpinFor([&] { return m_finished.load(std::memory_order_acquire) == m_bands; })) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [&] { return m_finished.load() == m_bands; });
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_job = nullptr;
}

uint32_t MachineThreads() {
  uint32_t n = std::thread::hardware_concurrency();
  return n ? n : 1;
}

}  // namespace platform
