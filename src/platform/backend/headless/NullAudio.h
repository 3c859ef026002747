#pragma once
// The null sound output: no device. It mixes as the clock advances, in 5 ms steps (on the thread
// that advances the virtual clock, or on the timer thread with the real clock), so the buffers'
// cursors move as they would on a sound card. What it mixes can be kept in memory (tests) or
// written to a WAV file (--audio-capture); the capture has the primary format of its first step
// and ends at a change of that format.
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/AudioOutput.h"
#include "platform/audio/SoundTypes.h"

namespace platform {

class NullAudioOutput : public IAudioOutput {
 public:
  // `keep`: keep the mixed bytes in memory. `wavPath`: also write them to that WAV file.
  explicit NullAudioOutput(bool keep = false, const std::string& wavPath = {});
  ~NullAudioOutput() override;
  const char* Name() const override { return "null"; }

  // False when the WAV file could not be created.
  bool Good() const { return m_good; }
  // The bytes kept so far (and clears them), in the format of Format().
  std::vector<uint8_t> TakeCaptured();
  WaveFormatEx Format() const;

  // One step: mixes the frames due by `micros` of the clock.
  void Step(uint64_t micros);

 private:
  void WriteHeader();

  mutable std::mutex m_lock;
  uint32_t m_tick = 0;
  bool m_keep;
  bool m_good = true;
  bool m_started = false;
  bool m_ended = false;
  uint64_t m_last = 0;       // clock of the last step, microseconds
  uint64_t m_remainder = 0;  // frame fractions carried over, in frame-microseconds
  WaveFormatEx m_format;
  std::vector<uint8_t> m_captured;
  std::vector<uint8_t> m_block;
  std::FILE* m_wav = nullptr;
  uint64_t m_wavBytes = 0;
};

// The null output in use, or null when another output (or none) is installed.
NullAudioOutput* NullAudio();

}  // namespace platform
