// Filling the polygon buffer with fans of 3 to 8 vertices up to its 65,535 records and flushing
// it into a device that keeps nothing, against a memcpy of the same 2.6 MB. Goal: at most 3x the
// memcpy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "BenchBaseline.h"
#include "NullDevice.h"
#include "render/PolyBuffer.h"

WENDRIK_BENCH_BASELINE("BM_FillAndFlush against BM_MemcpySameBytes");

namespace {

constexpr size_t kBytes = size_t(CD3DPolyBuffer::kCapacity) * sizeof(CD3DPolyBuffer::Vertex);

// Fan sizes 3, 4, ..., 8 over and over, 63 records a round, ending on exactly 65,535 records.
std::vector<int> FanSizes() {
  std::vector<int> sizes;
  uint32_t records = 0;
  for (int i = 0; records + 3 * (3 + i % 6 - 2) <= CD3DPolyBuffer::kCapacity - 15; ++i) {
    sizes.push_back(3 + i % 6);
    records += 3 * (3 + i % 6 - 2);
  }
  sizes.push_back(7);
  return sizes;
}

void BM_FillAndFlush(benchmark::State& state) {
  bench::NullDevice device;
  CD3DPolyBuffer buffer;
  buffer.SetDevice(&device);
  buffer.m_bAlphaOnly = 1;
  buffer.SetColor(0x80FFFFFF);
  const std::vector<int> sizes = FanSizes();
  for (auto _ : state) {
    float x = 0.0f;
    for (int n : sizes) {
      buffer.BeginFan();
      for (int k = 0; k < n; ++k) {
        buffer.Current().diffuse = 0x00FF8040u + uint32_t(k);
        buffer.SetUV0(float(k) * 0.125f, 0.5f);
        buffer.AddVertex(x, float(k), 0.5f, 0.25f);
        x += 1.0f;
      }
    }
    buffer.Flush();
  }
  if (device.drawn != uint64_t(state.iterations()) * CD3DPolyBuffer::kCapacity)
    state.SkipWithError("the fans did not fill the buffer exactly");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(BM_FillAndFlush);

void BM_MemcpySameBytes(benchmark::State& state) {
  std::vector<char> from(kBytes, 1), to(kBytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kBytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(BM_MemcpySameBytes);

}  // namespace
