// The SDL sound output against the null output: under SDL's file-writing driver (no sound card),
// the bytes it writes are those the null output captures of the same sounds.
#if WENDRIK_HAVE_SDL_AUDIO
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "TestSupport.h"
#include "platform/Clock.h"
#include "platform/audio/DirectSound.h"
#include "platform/backend/headless/NullAudio.h"
#include "platform/backend/sdl/SdlAudio.h"

namespace {

using namespace platform;

char windowToken;

// Two sounds started before the output: a one-shot 16-bit stereo ramp at 22050 Hz and a looping
// 8-bit mono tone at 11025 Hz, quieter and panned.
std::vector<SoundBufferPtr> StartSounds(const DirectSoundPtr& ds) {
  std::vector<SoundBufferPtr> buffers;
  auto make = [&](uint32_t rate, uint16_t bits, uint16_t channels,
                  const std::vector<uint8_t>& bytes) {
    WaveFormatEx f = PcmFormat(rate, bits, channels);
    DSBufferDesc desc;
    desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY;
    desc.dwBufferBytes = uint32_t(bytes.size());
    desc.lpwfxFormat = &f;
    SoundBufferPtr b;
    EXPECT_EQ(ds->CreateSoundBuffer(desc, b), DS_OK);
    void *p1, *p2;
    uint32_t n1, n2;
    EXPECT_EQ(b->Lock(0, desc.dwBufferBytes, &p1, &n1, &p2, &n2, 0), DS_OK);
    std::memcpy(p1, bytes.data(), n1);
    EXPECT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
    buffers.push_back(b);
    return b;
  };
  std::vector<uint8_t> ramp(4 * 3000);
  for (int i = 0; i < 3000; ++i) {
    int16_t l = int16_t(i * 11 - 16000), r = int16_t(12000 - i * 7);
    std::memcpy(&ramp[4 * i], &l, 2);
    std::memcpy(&ramp[4 * i + 2], &r, 2);
  }
  std::vector<uint8_t> tone(441);
  for (int i = 0; i < 441; ++i) tone[i] = uint8_t(128 + (i % 21) * 6 - 60);
  SoundBufferPtr a = make(22050, 16, 2, ramp);
  SoundBufferPtr b = make(11025, 8, 1, tone);
  EXPECT_EQ(b->SetVolume(-800), DS_OK);
  EXPECT_EQ(b->SetPan(-1500), DS_OK);
  EXPECT_EQ(a->Play(0, 0, 0), DS_OK);
  EXPECT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  return buffers;
}

TEST(PlatformSdlAudioTest, WritesWhatTheNullOutputCaptures) {
  testsupport::TempDir dir;
  std::string file = dir / "sdl.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "0", 1);
  SetClockMode(ClockMode::Real);

  // What the SDL output writes: at least 0.2 s of sound.
  SetAudioOutput(nullptr);
  ResetSoundSystem(DefaultSoundConfig("sdl"));
  DirectSoundPtr ds;
  ASSERT_EQ(DirectSoundCreate(nullptr, ds), DS_OK);
  ASSERT_EQ(ds->SetCooperativeLevel(reinterpret_cast<Window*>(&windowToken), DSSCL_EXCLUSIVE),
            DS_OK);
  std::vector<SoundBufferPtr> sounds = StartSounds(ds);
  std::string error;
  std::unique_ptr<IAudioOutput> sdl = OpenSdlAudio(error);
  ASSERT_TRUE(sdl) << error;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::error_code ec;
  while (MixedBytes() < 4 * (4410 + 512) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  sdl.reset();
  sounds.clear();
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> written((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(written.size() % 4, 0u);
  // SDL's thread writes silence while the device is still paused, before the first callback;
  // the sounds begin with a frame that is not silent.
  size_t start = 0;
  while (start < written.size() && !written[start] && !written[start + 1] && !written[start + 2] &&
         !written[start + 3])
    start += 4;
  written.erase(written.begin(), written.begin() + std::ptrdiff_t(start));
  // Closing pauses the device before its thread stops: a thread that had already begun its next
  // block (likelier on a loaded machine) writes that block as silence after the last mixed one.
  // Trailing silent frames are cut; the mixed frames before them are compared in full.
  size_t end = written.size();
  while (end >= 4 && !written[end - 4] && !written[end - 3] && !written[end - 2] &&
         !written[end - 1])
    end -= 4;
  written.resize(end);
  ASSERT_GE(written.size(), 4u * 4410);

  // The same sounds through the null output, for as many frames.
  SetClockMode(ClockMode::Virtual);
  ResetVirtualClock(0);
  ResetSoundSystem(DefaultSoundConfig());
  auto output = std::make_unique<NullAudioOutput>(true);
  NullAudioOutput* null = output.get();
  SetAudioOutput(std::move(output));
  ASSERT_EQ(DirectSoundCreate(nullptr, ds), DS_OK);
  ASSERT_EQ(ds->SetCooperativeLevel(reinterpret_cast<Window*>(&windowToken), DSSCL_EXCLUSIVE),
            DS_OK);
  sounds = StartSounds(ds);
  std::vector<uint8_t> captured;
  while (captured.size() < written.size()) {
    AdvanceVirtualClock(5000);
    std::vector<uint8_t> more = null->TakeCaptured();
    captured.insert(captured.end(), more.begin(), more.end());
  }
  captured.resize(written.size());
  EXPECT_TRUE(captured == written);
  SetAudioOutput(nullptr);
  SetClockMode(ClockMode::Real);
}

}  // namespace
#endif
