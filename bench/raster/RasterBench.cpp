// FlatC and Zi32b32C over full 640-pixel rows against memset of the same bytes in the same run
// (the goal: FlatC at least half the memset rate), and flat triangles of 4, 16 and 64 pixels, which
// measure the set-up cost per triangle.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "image/Image.h"
#include "image/PixelFormat.h"
#include "raster/RasterRoutines.h"
#include "raster/RasterState.h"

namespace {

constexpr int kWidth = 640, kRows = 480;

struct Images {
  std::vector<uint16_t> pixels = std::vector<uint16_t>(kWidth * kRows);
  std::vector<uint32_t> depth = std::vector<uint32_t>(kWidth * kRows);
  CMemoryImage target, zBuffer;
  Images() {
    target.Attach(kWidth, kRows, CPixelFormat(PFID_R5G6B5), pixels.data());
    zBuffer.Attach(kWidth, kRows, CPixelFormat(PFID_Z32), depth.data());
  }
};

void SetRowSpan(Images& images, int row) {
  static RasterEdge edge;
  edge.x = 1.0f;
  edge.z = 1e6f;
  Raster.curLeftEdge = &edge;
  Raster.spanStart = 0;
  Raster.spanEnd = kWidth;
  Raster.rowPtr = reinterpret_cast<uint8_t*>(images.pixels.data() + row * kWidth);
  Raster.zRowPtr = reinterpret_cast<uint8_t*>(images.depth.data() + row * kWidth);
  Raster.dzdx = 1.0f;
  Raster.dzdxFixed = 1;
}

void BM_MemsetRow16(benchmark::State& state) {
  Images images;
  int row = 0;
  for (auto _ : state) {
    std::memset(images.pixels.data() + row * kWidth, row, kWidth * 2);
    benchmark::ClobberMemory();
    row = (row + 1) % kRows;
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * 2);
}
BENCHMARK(BM_MemsetRow16);

void BM_FlatC(benchmark::State& state) {
  Images images;
  Raster.packedColor = 0xf81f;
  int row = 0;
  for (auto _ : state) {
    SetRowSpan(images, row);
    FlatC(0, kWidth, nullptr, nullptr);
    benchmark::ClobberMemory();
    row = (row + 1) % kRows;
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * 2);
}
BENCHMARK(BM_FlatC);

void BM_MemsetRow32(benchmark::State& state) {
  Images images;
  int row = 0;
  for (auto _ : state) {
    std::memset(images.depth.data() + row * kWidth, row, kWidth * 4);
    benchmark::ClobberMemory();
    row = (row + 1) % kRows;
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * 4);
}
BENCHMARK(BM_MemsetRow32);

void BM_Zi32b32C(benchmark::State& state) {
  Images images;
  int row = 0;
  for (auto _ : state) {
    SetRowSpan(images, row);
    Zi32b32C(0, kWidth, nullptr, nullptr);
    benchmark::ClobberMemory();
    row = (row + 1) % kRows;
    if (row == 0) std::fill(images.depth.begin(), images.depth.end(), 0u);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * 4);
}
BENCHMARK(BM_Zi32b32C);

// Right triangles of about n pixels (legs of sqrt(2n)), spread over the target.
void BM_FlatTriangle(benchmark::State& state) {
  Images images;
  ResetRasterContext();
  RasterState raster;
  raster.SetCpuClass(0);
  raster.SetTarget(&images.target);
  raster.SetClipRect(CRect(0, 0, kWidth - 1, kRows - 1));
  raster.SetColor(0xffffffff);
  raster.Begin();
  raster.SelectRoutine(RASTER_FLAT);
  const float leg = float(std::sqrt(2.0 * double(state.range(0))));
  int n = 0;
  for (auto _ : state) {
    const float x = float((n * 37) % (kWidth - 20)), y = float((n * 53) % (kRows - 20));
    Raster.ClearVertices();
    Raster.AddVertex({x, y});
    Raster.AddVertex({x + leg, y});
    Raster.AddVertex({x, y + leg});
    Raster.triangleRoutine();
    ++n;
  }
  raster.End();
  state.SetItemsProcessed(state.iterations());
  state.counters["triangles/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FlatTriangle)->Arg(4)->Arg(16)->Arg(64);

}  // namespace
