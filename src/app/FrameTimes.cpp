#include "app/FrameTimes.h"

#include <algorithm>
#include <cmath>

CFrameTimes::CFrameTimes() : m_histogram(kSteps + 1, 0) {}

void CFrameTimes::FrameEnded(uint64_t micros) {
  // A clock that went back gives no frame time; the count goes on from the new reading.
  if (m_started && micros >= m_last) Add(micros - m_last);
  m_last = micros;
  m_started = true;
}

void CFrameTimes::Add(uint64_t micros) {
  ++m_histogram[std::min<uint64_t>(micros / kStepMicros, kSteps)];
  ++m_count;
  m_longest = std::max(m_longest, micros);
}

void CFrameTimes::Reset() {
  std::fill(m_histogram.begin(), m_histogram.end(), 0u);
  m_count = 0;
  m_longest = 0;
  m_started = false;
}

double CFrameTimes::PercentileMs(double p) const {
  if (m_count == 0) return 0.0;
  p = std::clamp(p, 0.0, 100.0);
  // Multiplied first, so that a whole percentage of a whole count is exact (99 x 100 / 100).
  const double exact = p * double(m_count) / 100.0;
  const uint64_t rank = std::max<uint64_t>(1, uint64_t(std::ceil(exact - 1e-9)));
  uint64_t seen = 0;
  for (uint32_t step = 0; step < kSteps; ++step) {
    seen += m_histogram[step];
    if (seen >= rank) return double(step) * kStepMicros / 1000.0;
  }
  return double(m_longest) / 1000.0;
}
