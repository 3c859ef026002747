#include "platform/device3d/WorkerPool.h"

#include <algorithm>
#include <chrono>

#include "platform/UsableCores.h"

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

// How long a thread that finished its share looks for the next job before it sleeps, and how
// long the caller looks for the other bands to finish before it sleeps. Jobs are handed out
// only in heavy scenes (see the reference device), where the time a frame takes counts: there
// the bands of one call end some hundreds of microseconds apart, and a thread that slept in
// between would start the next call late (a wake-up takes tens to hundreds of microseconds).
// Once the heavy scene is drawn, the threads sleep after this look.
constexpr auto WorkerLook = std::chrono::microseconds(500);
constexpr auto CallerLook = std::chrono::microseconds(500);

// Looks at `done()` for up to `time`; returns whether it came true. With more threads than
// usable cores, each look yields, so that the looking gives way to the threads with work.
template <typename Done>
bool LookFor(std::chrono::microseconds time, bool yield, Done done) {
  const auto start = std::chrono::steady_clock::now();
  for (uint32_t i = 0;; ++i) {
    if (done()) return true;
    if (yield)
      std::this_thread::yield();
    else
      Relax();
    if ((i & 15) == 15 && std::chrono::steady_clock::now() - start >= time) return done();
  }
}

}  // namespace

WorkerPool::WorkerPool(uint32_t threads) : m_yield(threads > UsableCores()) {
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
    uint32_t band, bands;
    const std::function<void(uint32_t)>* job;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (!m_job || m_next >= m_bands) return;
      band = m_next++;
      job = m_job;
      // Once this band is counted finished, the caller may return and set up the next job:
      // the count to compare with must be read before.
      bands = m_bands;
    }
    (*job)(band);
    if (m_finished.fetch_add(1) + 1 == bands) {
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
    if (!LookFor(WorkerLook, m_yield,
                 [&] { return m_generation.load(std::memory_order_acquire) != seen; })) {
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
  uint32_t wake;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_job = &job;
    m_bands = bands;
    m_next = 0;
    m_finished.store(0);
    m_generation.fetch_add(1, std::memory_order_release);
    ++m_sharedJobs;
    // The caller takes a band itself; a thread still looking takes one without a wake-up.
    wake = std::min(m_sleeping, bands - 1);
  }
  for (uint32_t i = 0; i < wake; ++i) m_wake.notify_one();
  Take();
  if (!LookFor(CallerLook, m_yield,
               [&] { return m_finished.load(std::memory_order_acquire) == m_bands; })) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [&] { return m_finished.load() == m_bands; });
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_job = nullptr;
}

uint32_t MachineThreads() { return UsableCores(); }

}  // namespace platform
