#pragma once
// CGTimer: a stopwatch of the narrative scripts, kept by the world engine under its number. It
// counts while it runs and neither of its two pauses (the script's and the system's) holds.
#include <cstdint>

#include "common/Node.h"

class CGTimer : public CNode {
 public:
  explicit CGTimer(int32_t id) : CNode(id, 0) {}

  // Times are seconds of the program clock.
  void Start(double now);
  void Stop(double now);
  void Pause(bool system, double now);
  void Resume(bool system, double now);
  // Milliseconds counted, truncated.
  int32_t Value(double now) const;
  bool Counting() const { return m_bRunning && !m_bPaused && !m_bSysPaused; }

  double m_dStart = 0.0;
  double m_dAccumulated = 0.0;
  bool m_bRunning = false;
  bool m_bPaused = false;
  bool m_bSysPaused = false;
};
