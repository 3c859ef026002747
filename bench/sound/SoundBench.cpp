// The refill of a stream ring: StreamRefillCallback reads one 2,760-byte segment (690 stereo
// frames) of an .apc file through the channel's ReadADPCM and copies it into the ring with
// CopyToBuffer. The baseline, measured in the same run on the same frames: the bare decoder on
// codes in memory, then a memcpy of the segment. Counter vs_baseline = refill time / baseline
// time (goal: at most 1.5). The file is read from the system's page cache after the first pass.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "ApcCodec.h"
#include "BenchBaseline.h"
#include "platform/Clock.h"
#include "platform/Drives.h"
#include "platform/Path.h"
#include "platform/audio/DirectSound.h"
#include "platform/backend/headless/NullAudio.h"
#include "sound/SndStream.h"
#include "sound/SoundMan.h"

WENDRIK_BENCH_BASELINE(
    "BM_RefillVsBaseline times the refill and its baseline (the bare decoder and a memcpy) in "
    "turn: its counter vs_baseline is the ratio");

namespace {

constexpr uint32_t kRate = 22050;
constexpr uint32_t kSegment = 2760;
constexpr uint32_t kSegmentFrames = kSegment / 4;
constexpr int kBatch = 256;  // refills per timed batch

char windowToken;

// Thirty seconds of stereo music, encoded.
const apctool::ApcEncoded& Music() {
  static const apctool::ApcEncoded encoded = [] {
    apctool::PcmSound sound;
    sound.channels = 2;
    sound.rate = kRate;
    for (uint32_t i = 0; i < kRate * 30; ++i) {
      const double t = double(i) / kRate;
      sound.samples.push_back(int16_t(9000 * std::sin(6.2831853 * 220 * t)));
      sound.samples.push_back(int16_t(7000 * std::sin(6.2831853 * 330 * t + 1)));
    }
    apctool::ApcEncoded out;
    std::string error;
    apctool::EncodeApc(sound, out, error);
    return out;
  }();
  return encoded;
}

struct Setup {
  std::filesystem::path folder;
  CSndStream::CChannel* channel = nullptr;
  SoundManager* sm = nullptr;
  BufferRecord* ring = nullptr;

  Setup() {
    folder = std::filesystem::temp_directory_path() / "wendrik-bench-sound";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "music.apc").string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(Music().file.data(), 1, Music().file.size(), f);
    std::fclose(f);
    platform::ClearDrives();
    platform::SetDrive({'C', platform::DriveType::Fixed, folder.string(), "BENCH", true, true});
    platform::SetCurrentDirectory("C:\\");
    // The virtual clock never moves here: the ring's own poll never runs, the bench refills.
    platform::SetClockMode(platform::ClockMode::Virtual);
    platform::ResetVirtualClock(0);
    platform::ResetSoundSystem(platform::DefaultSoundConfig());
    platform::SetAudioOutput(std::make_unique<platform::NullAudioOutput>(false));
    CSoundMan::Initialize(3.0f, 30.0f, 1.0f);
    CSoundMan::OpenDevice(reinterpret_cast<platform::Window*>(&windowToken), 0, false);
    CSndStream::Initialize();
    CSndStream::InitChannel(0, "C:\\music.apc", 0, 100, 0, nullptr);
    CSndStream::PlayChannel(0, false);
    channel = CSndStream::GetChannel(0);
    sm = CSoundMan::GetSoundManager();
    ring = channel && channel->m_pStream ? channel->m_pStream->ring : nullptr;
  }
  ~Setup() {
    CSoundMan::Terminate();
    platform::SetAudioOutput(nullptr);
    platform::ClearDrives();
    std::filesystem::remove_all(folder);
  }
};

void BM_RefillVsBaseline(benchmark::State& state) {
  Setup setup;
  if (!setup.ring) {
    state.SkipWithError("the stream did not open");
    return;
  }
  const auto& file = Music().file;
  std::vector<uint8_t> ringCopy(kSegment * 32);
  std::vector<int16_t> staging(kSegmentFrames * 2);
  Adpcm_Init(ADPCM_LIB_VERSION);
  AdpcmStreamData decoder{};
  Adpcm_InitDecodeStream(file.data(), &decoder);
  using Clock = std::chrono::steady_clock;
  Clock::duration refill{}, baseline{};
  int32_t k = 0, b = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      StreamRefillCallback(setup.sm, setup.ring, int32_t((k % 32 + 1) * kSegment - 1));
      ++k;
    }
    const auto t1 = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      if (decoder.remaining < int32_t(kSegmentFrames))
        Adpcm_InitDecodeStream(file.data(), &decoder);
      int16_t* out = staging.data();
      uint32_t missing = 0;
      Adpcm_DecodeStream(&out, &decoder, kSegmentFrames, &missing);
      std::memcpy(ringCopy.data() + size_t(b % 32) * kSegment, staging.data(), kSegment);
      ++b;
      benchmark::DoNotOptimize(ringCopy.data());
      benchmark::ClobberMemory();
    }
    const auto t2 = Clock::now();
    refill += t1 - t0;
    baseline += t2 - t1;
  }
  state.counters["vs_baseline"] =
      baseline.count() ? double(refill.count()) / double(baseline.count()) : 0.0;
  state.SetItemsProcessed(int64_t(state.iterations()) * kBatch);
}
BENCHMARK(BM_RefillVsBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace
