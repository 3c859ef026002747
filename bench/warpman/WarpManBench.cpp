// The background manager's restores at 800 x 600 in r5g6b5 and d16, as the renderer asks for them
// every frame: the full restore (the clip rectangle of the colour and of the depth image) against
// a memcpy of the same 1.92 MB, and the partial restore of a typical dirty set (the rectangles of
// a few entities, with the cells they cover) against a memcpy of exactly the dirty bytes. Goals:
// the full restore within 1.5 times its baseline, the partial within 2 times.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "BenchBaseline.h"
#include "geometry3d/SpanBuffer.h"
#include "image/Image.h"
#include "image/Rect.h"
#include "render/WarpMan.h"

WENDRIK_BENCH_BASELINE(
    "BM_FullRestore against BM_FullRestoreMemcpyBaseline; BM_PartialRestore against "
    "BM_PartialRestoreMemcpyBaseline");

namespace {

constexpr uint32_t kWidth = 800, kHeight = 600;

struct Images {
  Images()
      : colour(kWidth, kHeight, CPixelFormat(PFID_R5G6B5), 0, 1),
        depth(kWidth, kHeight, CPixelFormat(PFID_D16), 0, 1),
        screen(kWidth, kHeight, CPixelFormat(PFID_R5G6B5), 0, 1),
        zbuffer(kWidth, kHeight, CPixelFormat(PFID_D16), 0, 1) {
    for (CMipImage* image : {&colour, &depth, &screen, &zbuffer}) {
      image->Lock(IMAGE_LOCK_READ | IMAGE_LOCK_WRITE, 0);
      std::memset(image->Pixels(), 0x5A, size_t(image->RowStep()) * kHeight);
    }
  }
  ~Images() {
    for (CMipImage* image : {&colour, &depth, &screen, &zbuffer}) image->UnlockAll();
  }
  CMipImage colour, depth, screen, zbuffer;
};

// A hero, two other characters, an object and the mouse pointer's neighbourhood.
CSpanBuffer TypicalDirtySet() {
  CSpanBuffer spans;
  spans.Resize(int32_t(kWidth), int32_t(kHeight));
  for (const CRect& r :
       {CRect(350, 180, 450, 470), CRect(120, 220, 190, 420), CRect(600, 200, 680, 440),
        CRect(500, 400, 560, 450), CRect(30, 40, 60, 80)})
    spans.AddRect(r);
  return spans;
}

void BM_FullRestore(benchmark::State& state) {
  Images images;
  const CRect clip(0, 0, kWidth - 1, kHeight - 1);
  for (auto _ : state) {
    CWarpMan::CopyImageRect(images.screen, clip, images.colour, clip);
    CWarpMan::CopyImageRect(images.zbuffer, clip, images.depth, clip);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_FullRestore);

void BM_FullRestoreMemcpyBaseline(benchmark::State& state) {
  Images images;
  const size_t bytes = size_t(kWidth) * kHeight * 2;
  for (auto _ : state) {
    std::memcpy(images.screen.Pixels(), images.colour.Pixels(), bytes);
    std::memcpy(images.zbuffer.Pixels(), images.depth.Pixels(), bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_FullRestoreMemcpyBaseline);

void BM_PartialRestore(benchmark::State& state) {
  Images images;
  const CSpanBuffer spans = TypicalDirtySet();
  for (auto _ : state) {
    CWarpMan::CopySpans(images.screen, spans, images.colour);
    CWarpMan::CopySpans(images.zbuffer, spans, images.depth);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PartialRestore);

// The same dirty bytes, one memcpy per run of cells, the runs found beforehand.
void BM_PartialRestoreMemcpyBaseline(benchmark::State& state) {
  Images images;
  const CSpanBuffer spans = TypicalDirtySet();
  struct Run {
    size_t offset, bytes;
  };
  std::vector<Run> runs;
  for (int32_t row = spans.topRow; row <= spans.bottomRow; ++row) {
    const uint64_t mask = spans.rows[size_t(row)];
    for (uint32_t cell = 0; cell < 64;) {
      if (!(mask >> (63 - cell) & 1)) {
        ++cell;
        continue;
      }
      uint32_t end = cell;
      while (end < 64 && (mask >> (63 - end) & 1)) ++end;
      const uint32_t x0 = cell * spans.cellSize, x1 = std::min(end * spans.cellSize, kWidth);
      runs.push_back({(size_t(row) * kWidth + x0) * 2, size_t(x1 - x0) * 2});
      cell = end;
    }
  }
  for (auto _ : state) {
    for (const Run& r : runs) {
      std::memcpy(images.screen.Pixels() + r.offset, images.colour.Pixels() + r.offset, r.bytes);
      std::memcpy(images.zbuffer.Pixels() + r.offset, images.depth.Pixels() + r.offset, r.bytes);
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PartialRestoreMemcpyBaseline);

}  // namespace
