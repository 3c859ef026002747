// Decoding an 800 x 600 packed depth buffer (a background's) against a memcpy of the 480,000
// decoded floats in the same run. items_per_second is pixels per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "BenchBaseline.h"
#include "render/Zbf3.h"
#include "zbf3/Zbf3Tool.h"

WENDRIK_BENCH_BASELINE("BM_UnpackZBuffer800x600 against BM_MemcpyDecoded800x600");

namespace {

constexpr uint32_t kWidth = 800, kHeight = 600;

// A room: floor and walls as planes, furniture as boxes with sharp edges, some texture noise, so
// that the file has smooth blocks, blocks with byte corrections and blocks with word ones.
const std::vector<uint8_t>& RoomFile() {
  static const std::vector<uint8_t> file = [] {
    zbf3tool::DepthImage depth;
    depth.view.width = kWidth;
    depth.view.height = kHeight;
    uint32_t noise = 12345;
    for (uint32_t y = 0; y < kHeight; ++y) {
      for (uint32_t x = 0; x < kWidth; ++x) {
        double z = y > 350 ? 300.0 + 9000.0 / double(y - 340)
                           : 2500.0 + 0.5 * std::fabs(double(x) - 400.0);
        if (x > 120 && x < 300 && y > 280 && y < 470) z = 700.0 - 0.3 * double(y - 280);
        if ((x - 560) * (x - 560) + (y - 330) * (y - 330) < 70 * 70) z = 900.0;
        noise = noise * 214013u + 2531011u;
        if ((noise >> 16) % 40 == 0) z *= 0.98;
        depth.pixels.push_back(float(1.0 / z));
      }
    }
    std::vector<uint8_t> out;
    std::string error;
    if (!zbf3tool::EncodeDepth(depth, {}, out, error)) {
      std::fprintf(stderr, "zbf3 bench: %s\n", error.c_str());
      std::abort();
    }
    return out;
  }();
  return file;
}

void BM_UnpackZBuffer800x600(benchmark::State& state) {
  const std::vector<uint8_t>& file = RoomFile();
  CZbf3Header header;
  header.Read(file.data());
  const uint8_t* payload = file.data() + CZbf3Header::kSize;
  const size_t payloadSize = file.size() - CZbf3Header::kSize;
  for (auto _ : state) {
    std::unique_ptr<float[]> out;
    if (UnpackZBuffer(payload, payloadSize, out, &header) != ZBF3_OK) state.SkipWithError("decode");
    benchmark::DoNotOptimize(out.get());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
  state.counters["file_bytes"] = double(file.size());
}
BENCHMARK(BM_UnpackZBuffer800x600)->Unit(benchmark::kMicrosecond);

// Baseline: copying the decoded floats into a new array of the same size.
void BM_MemcpyDecoded800x600(benchmark::State& state) {
  std::vector<float> decoded(size_t(kWidth) * kHeight, 0.001f);
  for (auto _ : state) {
    std::unique_ptr<float[]> out(new float[decoded.size()]);
    std::memcpy(out.get(), decoded.data(), decoded.size() * sizeof(float));
    benchmark::DoNotOptimize(out.get());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_MemcpyDecoded800x600)->Unit(benchmark::kMicrosecond);

}  // namespace
