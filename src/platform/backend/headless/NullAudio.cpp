/*
 * Turns passing clock time into mixed sound without a device, and holds the one output the program
 * uses. A clock tick calls Step, which works out how many frames are due, lets MixSound fill a
 * block and hands it to the memory capture and the WAV file. The tick and the callers of the
 * capture methods share that state under m_lock. StartAudio picks an output by name: the old one
 * is removed, the sound system reset, and then the new one installed. The slot has its own lock.
 */
#include "platform/backend/headless/NullAudio.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

#include "platform/Clock.h"
#include "platform/audio/DirectSound.h"
#include "platform/audio/Multimedia.h"

namespace platform {

namespace {

uint64_t ClockMicros() {
  if (GetClockMode() == ClockMode::Virtual) return VirtualClockNow();
  using namespace std::chrono;
  return uint64_t(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

void Put16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

}  // namespace

NullAudioOutput::NullAudioOutput(bool keep, const std::string& wavPath) : m_keep(keep) {
  if (!wavPath.empty()) {
    m_wav = std::fopen(wavPath.c_str(), "wb");
    m_good = m_wav != nullptr;
  }
  // Set before the tick exists, since a tick may run at once on the timer thread and would
  // otherwise count from time 0.
  m_last = ClockMicros();
  m_tick = AddClockTick(5, [this] { Step(ClockMicros()); });
}

NullAudioOutput::~NullAudioOutput() {
  // Must come before the lock is taken: it waits for a running tick, and that tick needs m_lock to
  // finish.
  RemoveClockTick(m_tick);
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_wav) {
    WriteHeader();
    std::fclose(m_wav);
  }
}

std::vector<uint8_t> NullAudioOutput::TakeCaptured() {
  std::lock_guard<std::mutex> guard(m_lock);
  return std::exchange(m_captured, {});
}

WaveFormatEx NullAudioOutput::Format() const {
  std::lock_guard<std::mutex> guard(m_lock);
  // Until the first mixing step fixes the capture's format, the current primary format stands in.
  return m_started ? m_format : PrimaryFormat();
}

void NullAudioOutput::Step(uint64_t micros) {
  std::lock_guard<std::mutex> guard(m_lock);
  WaveFormatEx format = PrimaryFormat();
  if (micros <= m_last) return;
  uint64_t elapsed = micros - m_last;
  m_last = micros;
  // The division's rest is carried so that no time is lost. At 22050 Hz a 5 ms step gives
  // 110250000: 110 frames and 250000 over; the fourth such step reaches 111000000 and mixes 111
  // frames.
  uint64_t total = elapsed * format.nSamplesPerSec + m_remainder;
  uint32_t frames = uint32_t(total / 1000000);
  m_remainder = total % 1000000;
  if (!frames) return;
  m_block.resize(size_t(frames) * format.nBlockAlign);
  // Mixed even when nothing is kept or the capture has ended, because mixing is what moves the
  // buffers' cursors.
  MixSound(m_block.data(), frames);
  if (!m_started) {
    m_started = true;
    m_format = format;
  } else if (format != m_format) {
    // Stays set, so a return to the first format does not resume the capture: one header can
    // describe only one format.
    m_ended = true;
  }
  if (m_ended) return;
  if (m_keep) m_captured.insert(m_captured.end(), m_block.begin(), m_block.end());
  if (m_wav) {
    // Reserves the 44 header bytes, so that the samples land behind them.
    if (m_wavBytes == 0) WriteHeader();
    std::fwrite(m_block.data(), 1, m_block.size(), m_wav);
    m_wavBytes += m_block.size();
    WriteHeader();  // the sizes stay right however the run ends
  }
}

void NullAudioOutput::WriteHeader() {
  if (!m_wav) return;
  WaveFormatEx f = m_started ? m_format : PrimaryFormat();
  // Capped so that 36 + data, the RIFF size, still fits in 32 bits.
  uint32_t data = uint32_t(std::min<uint64_t>(m_wavBytes, 0xFFFFFFFFu - 36));
  uint8_t h[44];
  std::memcpy(h, "RIFF", 4);
  Put32(h + 4, 36 + data);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put16(h + 20, WAVE_FORMAT_PCM);
  Put16(h + 22, f.nChannels);
  Put32(h + 24, f.nSamplesPerSec);
  Put32(h + 28, f.nAvgBytesPerSec);
  Put16(h + 32, f.nBlockAlign);
  Put16(h + 34, f.wBitsPerSample);
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, data);
  std::fseek(m_wav, 0, SEEK_SET);
  std::fwrite(h, 1, sizeof h, m_wav);
  // Back to the end, or the next block would overwrite the samples after the header.
  std::fseek(m_wav, 0, SEEK_END);
  std::fflush(m_wav);
}

// ---------------------------------------------------------------------------------------------
// The output in use.

namespace {
struct OutputState {
  std::mutex lock;
  std::unique_ptr<IAudioOutput> output;
  std::map<std::string, AudioOutputFactory> factories;
  // Tells an output deliberately set to null from one never set; without it AudioOutput would
  // install a null output after "none" was chosen.
  bool chosen = false;
};
OutputState& Outputs() {
  static OutputState* state = new OutputState;  // never destroyed: used during exit
  return *state;
}
}  // namespace

// The caller borrows the pointer: the next SetAudioOutput destroys the object.
IAudioOutput* AudioOutput() {
  OutputState& s = Outputs();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.chosen) {
    s.chosen = true;
    s.output = std::make_unique<NullAudioOutput>();
  }
  return s.output.get();
}

void SetAudioOutput(std::unique_ptr<IAudioOutput> output) {
  // Moved out under the lock but destroyed outside it, as the destructor may wait for a running
  // tick. Meanwhile AudioOutput returns null.
  std::unique_ptr<IAudioOutput> old;
  {
    OutputState& s = Outputs();
    std::lock_guard<std::mutex> guard(s.lock);
    s.chosen = true;
    old = std::move(s.output);
  }
  old.reset();  // the old output stops before the new one starts
  OutputState& s = Outputs();
  std::lock_guard<std::mutex> guard(s.lock);
  s.output = std::move(output);
}

// Goes through AudioOutput, so asking installs the default output if none was chosen yet.
NullAudioOutput* NullAudio() { return dynamic_cast<NullAudioOutput*>(AudioOutput()); }

void RegisterAudioOutput(const std::string& name, AudioOutputFactory factory) {
  OutputState& s = Outputs();
  std::lock_guard<std::mutex> guard(s.lock);
  s.factories[name] = std::move(factory);
}

// The returned text is an error, set only when the capture file cannot be created; a fallback to
// the null output is told in message and returns empty.
std::string StartAudio(const Options& options, std::string& message) {
  message.clear();
  std::string name = options.audio;
  if (name.empty()) name = options.headless ? "null" : "sdl";
  if (name == "none") {
    SetAudioOutput(nullptr);
    ResetSoundSystem(DefaultSoundConfig("none"));
    return {};
  }
  if (name != "null" && options.headless) {
    message = "a headless run plays no sound on the host: the null sound output is used";
    name = "null";
  }
  if (name != "null") {
    // Copied out so that the factory runs without the lock held.
    AudioOutputFactory factory;
    {
      OutputState& s = Outputs();
      std::lock_guard<std::mutex> guard(s.lock);
      auto it = s.factories.find(name);
      if (it != s.factories.end()) factory = it->second;
    }
    std::string error = "not built in";
    std::unique_ptr<IAudioOutput> output = factory ? factory(options, error) : nullptr;
    if (output) {
      SetAudioOutput(nullptr);
      ResetSoundSystem(DefaultSoundConfig(name));
      SetAudioOutput(std::move(output));
      return {};
    }
    message = "no " + name + " sound output (" + error + "): the null sound output is used";
  }
  SetAudioOutput(nullptr);
  ResetSoundSystem(DefaultSoundConfig("null"));
  // Built after the reset, because its constructor already starts the ticks.
  auto null = std::make_unique<NullAudioOutput>(false, options.audioCapture);
  if (!null->Good()) {
    std::string error = "cannot write the sound capture '" + options.audioCapture + "'";
    SetAudioOutput(std::make_unique<NullAudioOutput>());
    return error;
  }
  SetAudioOutput(std::move(null));
  return {};
}

}  // namespace platform
