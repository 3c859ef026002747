#pragma once
// The frame times of a run, for the report at the end of a headless run: how long each frame
// took on the host (real time, whatever clock the game runs on), kept as a histogram of 10 µs
// steps up to one second, so a run of any length needs the same small memory.
#include <cstdint>
#include <vector>

class CFrameTimes {
 public:
  static constexpr uint32_t kStepMicros = 10;
  static constexpr uint32_t kSteps = 100000;  // one second

  CFrameTimes();
  // A frame ended at the host time `micros`: the time since the previous end is one frame time
  // (the first call only starts the count).
  void FrameEnded(uint64_t micros);
  void Add(uint64_t micros);
  void Reset();
  uint64_t Count() const { return m_count; }
  // The nearest-rank percentile (0 < p <= 100) in milliseconds, to the 10 µs step below; a
  // frame over a second counts as the longest frame measured. 0 without frames.
  double PercentileMs(double p) const;

 private:
  std::vector<uint32_t> m_histogram;  // kSteps steps, then one for longer frames
  uint64_t m_count = 0;
  uint64_t m_longest = 0;
  uint64_t m_last = 0;
  bool m_started = false;
};
