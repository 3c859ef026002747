// Decoding one hour of 22,050 Hz mono APC, in the segment-sized calls of a stream refill, against
// a memcpy of the same PCM bytes in the same chunks. items_per_second is samples per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ApcCodec.h"
#include "BenchBaseline.h"
#include "sound/Adpcm.h"

WENDRIK_BENCH_BASELINE("BM_DecodeHourMono against BM_MemcpyHourPcm");

namespace {

constexpr uint32_t kRate = 22050;
constexpr uint32_t kFrames = kRate * 3600;
constexpr uint32_t kSegmentFrames = 2730 / 2;  // one refill segment of the stream ring

// An hour of codes: ten seconds of encoded speech-like sound, repeated.
const std::vector<uint8_t>& HourFile() {
  static const std::vector<uint8_t> file = [] {
    apctool::PcmSound clip;
    clip.channels = 1;
    clip.rate = kRate;
    const uint32_t clipFrames = kRate * 10;
    for (uint32_t i = 0; i < clipFrames; ++i) {
      double t = double(i) / kRate;
      double envelope = 0.5 + 0.5 * std::sin(2 * 3.14159265 * 3 * t);
      clip.samples.push_back(int16_t(envelope * (9000 * std::sin(2 * 3.14159265 * 220 * t) +
                                                 4000 * std::sin(2 * 3.14159265 * 1870 * t))));
    }
    apctool::ApcEncoded enc;
    std::string error;
    apctool::EncodeApc(clip, enc, error);
    std::vector<uint8_t> codes(enc.file.begin() + ADPCM_HEADER_SIZE, enc.file.end());
    std::vector<uint8_t> out = apctool::MakeApcHeader(kFrames, kRate, 0, 0, 0);
    out.reserve(ADPCM_HEADER_SIZE + kFrames / 2);
    while (out.size() < ADPCM_HEADER_SIZE + kFrames / 2)
      out.insert(out.end(), codes.begin(), codes.end());
    out.resize(ADPCM_HEADER_SIZE + kFrames / 2);
    return out;
  }();
  return file;
}

void BM_DecodeHourMono(benchmark::State& state) {
  const auto& file = HourFile();
  Adpcm_Init(ADPCM_LIB_VERSION);
  std::vector<int16_t> segment(kSegmentFrames);
  for (auto _ : state) {
    AdpcmStreamData s{};
    Adpcm_InitDecodeStream(file.data(), &s);
    uint32_t missing = 0;
    while (s.remaining > 0) {
      int16_t* out = segment.data();
      Adpcm_DecodeStream(&out, &s, kSegmentFrames, &missing);
      benchmark::DoNotOptimize(segment.data());
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
  state.SetBytesProcessed(int64_t(state.iterations()) * kFrames * 2);
}
BENCHMARK(BM_DecodeHourMono)->Unit(benchmark::kMillisecond);

// Baseline: copying the hour's PCM bytes (already decoded) segment by segment.
void BM_MemcpyHourPcm(benchmark::State& state) {
  std::vector<int16_t> pcm(kFrames, 1);
  std::vector<int16_t> segment(kSegmentFrames);
  for (auto _ : state) {
    for (uint32_t done = 0; done < kFrames; done += kSegmentFrames) {
      uint32_t n = std::min(kSegmentFrames, kFrames - done);
      std::memcpy(segment.data(), pcm.data() + done, n * sizeof(int16_t));
      benchmark::DoNotOptimize(segment.data());
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
  state.SetBytesProcessed(int64_t(state.iterations()) * kFrames * 2);
}
BENCHMARK(BM_MemcpyHourPcm)->Unit(benchmark::kMillisecond);

}  // namespace
