// Mixing N voices for 10 s of 22050 Hz stereo, in the 512-frame blocks an output asks for,
// against a memcpy of the same voices' bytes measured in the same run ("vs_memcpy" is the ratio
// of the two processor times). Mixed volumes and pans; in the resampled runs every other voice
// plays at 11025 Hz. The goal: at most 10x the baseline at equal rates, 20x resampled.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstring>
#include <vector>

#include "BenchBaseline.h"
#include "platform/audio/DirectSound.h"

WENDRIK_BENCH_BASELINE(
    "BM_MixEqualRates and BM_MixHalfResampled against BM_MemcpyBaseline of the same argument (also "
    "their counter vs_memcpy)");

namespace {

using namespace platform;

constexpr uint32_t kRate = 22050;
constexpr uint32_t kSeconds = 10;
constexpr uint32_t kBlock = 512;
constexpr uint32_t kVoiceFrames = kRate;  // one second of sound, looping

char windowToken;

// The thread's processor time: the machine may be shared, and waiting is not the mixer's cost.
double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Voices {
  DirectSoundPtr ds;
  std::vector<SoundBufferPtr> buffers;
  std::vector<std::vector<uint8_t>> bytes;

  Voices(int count, bool resampled) {
    ResetSoundSystem(DefaultSoundConfig());
    DirectSoundCreate(nullptr, ds);
    ds->SetCooperativeLevel(reinterpret_cast<Window*>(&windowToken), DSSCL_EXCLUSIVE);
    WaveFormatEx f = PcmFormat(kRate, 16, 2);
    for (int v = 0; v < count; ++v) {
      std::vector<uint8_t> data(kVoiceFrames * 4);
      uint32_t x = 1234567u + uint32_t(v);
      for (size_t i = 0; i < data.size(); ++i) {
        x = x * 1103515245u + 12345u;
        data[i] = uint8_t(x >> 16);
      }
      DSBufferDesc desc;
      desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY;
      desc.dwBufferBytes = uint32_t(data.size());
      desc.lpwfxFormat = &f;
      SoundBufferPtr b;
      ds->CreateSoundBuffer(desc, b);
      void *p1, *p2;
      uint32_t n1, n2;
      b->Lock(0, desc.dwBufferBytes, &p1, &n1, &p2, &n2, 0);
      std::memcpy(p1, data.data(), n1);
      b->Unlock(p1, n1, p2, n2);
      b->SetVolume(-int32_t(v % 5) * 300);
      b->SetPan((v % 3 - 1) * 2000);
      if (resampled && v % 2) b->SetFrequency(kRate / 2);
      b->Play(0, 0, DSBPLAY_LOOPING);
      buffers.push_back(b);
      bytes.push_back(std::move(data));
    }
  }
};

// The baseline: copying each voice's bytes for the same span, block by block.
double MemcpySeconds(const Voices& voices) {
  std::vector<uint8_t> out(kBlock * 4);
  double start = CpuSeconds();
  for (uint32_t done = 0; done < kSeconds * kRate; done += kBlock)
    for (const auto& data : voices.bytes) {
      size_t at = size_t(done % kVoiceFrames) * 4;
      size_t n = std::min<size_t>(out.size(), data.size() - at);
      std::memcpy(out.data(), data.data() + at, n);
      benchmark::DoNotOptimize(out.data());
    }
  return CpuSeconds() - start;
}

void Mix(benchmark::State& state, bool resampled) {
  Voices voices(int(state.range(0)), resampled);
  std::vector<uint8_t> out(kBlock * 4);
  double baseline = 0;
  for (int i = 0; i < 3; ++i) baseline += MemcpySeconds(voices);
  baseline /= 3;
  double mixing = 0;
  for (auto _ : state) {
    double start = CpuSeconds();
    for (uint32_t done = 0; done < kSeconds * kRate; done += kBlock) {
      MixSound(out.data(), kBlock);
      benchmark::DoNotOptimize(out.data());
    }
    mixing += CpuSeconds() - start;
  }
  state.counters["vs_memcpy"] = mixing / double(state.iterations()) / baseline;
  state.SetBytesProcessed(int64_t(state.iterations()) * kSeconds * kRate * 4 * state.range(0));
}

void BM_MixEqualRates(benchmark::State& state) { Mix(state, false); }
void BM_MixHalfResampled(benchmark::State& state) { Mix(state, true); }
void BM_MemcpyBaseline(benchmark::State& state) {
  Voices voices(int(state.range(0)), false);
  for (auto _ : state) benchmark::DoNotOptimize(MemcpySeconds(voices));
  state.SetBytesProcessed(int64_t(state.iterations()) * kSeconds * kRate * 4 * state.range(0));
}

BENCHMARK(BM_MixEqualRates)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixHalfResampled)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyBaseline)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);

}  // namespace
