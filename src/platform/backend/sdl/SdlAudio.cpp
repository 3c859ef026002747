/*
 * Plays the mixer's sound on the host's audio device. SDL asks for bytes through a callback, which
 * mixes blocks in the current primary format, puts them into a conversion stream and takes out
 * bytes in the device's format. Once the device runs, only the callback touches the stream and the
 * block, so they have no lock of their own. A static object registers the opener by name, for
 * StartAudio to find.
 */
#include "platform/backend/sdl/SdlAudio.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/audio/DirectSound.h"

namespace platform {

namespace {

constexpr uint32_t kMaxFrames = 512;

class SdlAudioOutput : public IAudioOutput {
 public:
  SdlAudioOutput() = default;
  ~SdlAudioOutput() override {
    if (m_device) SDL_CloseAudioDevice(m_device);  // waits for a running callback
    // Freed only after the device is closed, since the callback uses the stream.
    if (m_stream) SDL_FreeAudioStream(m_stream);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  const char* Name() const override { return "sdl"; }

  bool Open(std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      error = SDL_GetError();
      return false;
    }
    WaveFormatEx primary = PrimaryFormat();
    SDL_AudioSpec want{};
    want.freq = int(primary.nSamplesPerSec);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kMaxFrames;
    want.callback = &SdlAudioOutput::Callback;
    want.userdata = this;
    // The device may settle on another rate, format or channel count; m_have receives what it
    // really takes, and Fill converts to that.
    m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &m_have, SDL_AUDIO_ALLOW_ANY_CHANGE);
    if (!m_device) {
      error = SDL_GetError();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    // SDL opens a device paused; callbacks start here, when m_have is filled in.
    SDL_PauseAudioDevice(m_device, 0);
    return true;
  }

 private:
  static void Callback(void* user, Uint8* out, int bytes) {
    static_cast<SdlAudioOutput*>(user)->Fill(out, bytes);
  }

  void Fill(Uint8* out, int bytes) {
    WaveFormatEx primary = PrimaryFormat();
    // Made on first use and again when the primary format changes; bytes still queued in the old
    // stream are dropped.
    if (!m_stream || primary != m_streamFormat) {
      if (m_stream) SDL_FreeAudioStream(m_stream);
      m_streamFormat = primary;
      m_stream = SDL_NewAudioStream(primary.wBitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16SYS,
                                    Uint8(primary.nChannels), int(primary.nSamplesPerSec),
                                    m_have.format, m_have.channels, m_have.freq);
    }
    // Silence for this callback; the next one tries to make the stream again.
    if (!m_stream) {
      std::memset(out, m_have.silence, size_t(bytes));
      return;
    }
    const int deviceBlock = SDL_AUDIO_BITSIZE(m_have.format) / 8 * m_have.channels;
    while (SDL_AudioStreamAvailable(m_stream) < bytes) {
      // Just the frames the device still lacks, at most 512 per mix.
      int missing = (bytes - SDL_AudioStreamAvailable(m_stream) + deviceBlock - 1) / deviceBlock;
      // Device frames to primary frames, rounded up so as not to fall short: 1024 missing at 48000
      // Hz from a 22050 Hz primary are 470.4, so 471.
      uint64_t frames = (uint64_t(missing) * primary.nSamplesPerSec + uint32_t(m_have.freq) - 1) /
                        uint32_t(m_have.freq);
      uint32_t n = uint32_t(std::clamp<uint64_t>(frames, 1, kMaxFrames));
      m_block.resize(size_t(n) * primary.nBlockAlign);
      MixSound(m_block.data(), n);
      if (SDL_AudioStreamPut(m_stream, m_block.data(), int(m_block.size())) != 0) break;
      // Flushes only after a block that was not cut to 512 and should have sufficed, and only when
      // the rates differ; if bytes are still lacking, the loop mixes more.
      if (n == frames && SDL_AudioStreamAvailable(m_stream) < bytes &&
          m_have.freq != int(primary.nSamplesPerSec))
        SDL_AudioStreamFlush(m_stream);  // a resampler keeps a tail back: let it out
    }
    int got = SDL_AudioStreamGet(m_stream, out, bytes);
    // A failed get returns a negative count, taken as 0, so the whole buffer becomes silence.
    if (got < bytes)
      std::memset(out + std::max(got, 0), m_have.silence, size_t(bytes - std::max(got, 0)));
  }

  SDL_AudioDeviceID m_device = 0;
  SDL_AudioSpec m_have{};
  SDL_AudioStream* m_stream = nullptr;
  WaveFormatEx m_streamFormat;
  std::vector<uint8_t> m_block;
};

// Runs during static initialisation; the order among files does not matter, because the factory
// table is made on first use.
struct RegisterSdlAudio {
  RegisterSdlAudio() {
    RegisterAudioOutput("sdl",
                        [](const Options&, std::string& error) { return OpenSdlAudio(error); });
  }
} registerSdlAudio;

}  // namespace

std::unique_ptr<IAudioOutput> OpenSdlAudio(std::string& error) {
  auto output = std::make_unique<SdlAudioOutput>();
  if (!output->Open(error)) return nullptr;
  return output;
}

}  // namespace platform
