/*
 * Counts time as a finished total plus the stretch since m_dStart, which is valid only while
 * Counting() holds. Started at 10 s, paused by the script at 12 and by the system at 13, resumed
 * by the script at 14 and by the system at 15, the timer reads 3000 ms at 16.
 */
#include "world/GTimer.h"

#include <cmath>
#include <limits>

// The pause flags are left alone: a timer started while paused stays at 0 until the last pause is
// lifted.
void CGTimer::Start(double now) {
  m_dAccumulated = 0.0;
  m_dStart = now;
  m_bRunning = true;
}

void CGTimer::Stop(double now) {
  if (Counting()) m_dAccumulated += now - m_dStart;
  m_bRunning = false;
}

void CGTimer::Pause(bool system, double now) {
  const bool otherPaused = system ? m_bPaused : m_bSysPaused;
  // Only the first of the two pauses stops the count.
  if (m_bRunning && !otherPaused && !(system ? m_bSysPaused : m_bPaused))
    m_dAccumulated += now - m_dStart;
  (system ? m_bSysPaused : m_bPaused) = true;
}

void CGTimer::Resume(bool system, double now) {
  bool& flag = system ? m_bSysPaused : m_bPaused;
  const bool otherPaused = system ? m_bPaused : m_bSysPaused;
  // Only a pause that stopped the count restarts it.
  if (m_bRunning && !otherPaused && flag) m_dStart = now;
  flag = false;
}

int32_t CGTimer::Value(double now) const {
  double seconds = m_dAccumulated;
  if (Counting()) seconds += now - m_dStart;
  const double ms = seconds * 1000.0;
  // NaN fails both comparisons below, and converting an out-of-range double to an integer is
  // undefined, so these cases are settled before the cast.
  if (std::isnan(ms)) return 0;
  if (ms >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (ms <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return int32_t(ms);
}
