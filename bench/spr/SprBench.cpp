// A 256 x 256 sprite frame drawn into an 800 x 600 r5g6b5 target by our sprite library, against
// memcpy of the frame's 131,072 bytes at 16 bits a pixel in the same run. The frame is a disc of
// opaque texels with a soft half-alpha rim on a transparent square, as a background overlay is.
// Goal: at most 8x the memcpy's time. items_per_second is frame pixels per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "BenchBaseline.h"
#include "platform/sprites/SpriteBank.h"
#include "platform/sprites/SpriteLibrary.h"

WENDRIK_BENCH_BASELINE("BM_DrawSprite256OnR5G6B5 against BM_MemcpyBaseline");

namespace {

using namespace platform::sprites;

constexpr int kSide = 256, kWidth = 800, kHeight = 600;

template <class F>
F Export(const char* name) {
  for (const auto& [exportName, address] : SpriteLibraryExports())
    if (exportName == name) return reinterpret_cast<F>(address);
  return nullptr;
}

// Frame 0: the disc; frame 1: all opaque; frame 2: all clear.
const std::vector<uint8_t>& Bank() {
  static const std::vector<uint8_t> bank = [] {
    std::vector<BankFrame> frames(3);
    for (int f = 0; f < 3; ++f) {
      BankFrame& frame = frames[f];
      frame.width = frame.height = kSide;
      for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
          const double r = std::hypot(x - 127.5, y - 127.5);
          const uint32_t alpha = f == 1 ? 255 : f == 2 ? 0 : r < 110 ? 255 : r < 118 ? 128 : 0;
          frame.argb.push_back(alpha << 24 | uint32_t(x) << 16 | uint32_t(y) << 8 | 0x40);
        }
    }
    return BuildBank(0, frames);
  }();
  return bank;
}

void BM_DrawSprite256OnR5G6B5(benchmark::State& state) {
  const int32_t frame = int32_t(state.range(0));
  std::vector<uint8_t> bank = Bank();
  const uint8_t screen[7] = {0, 0, 5, 0, 6, 0, 5};
  Export<SprDll_InitProc>("SprDll_Init")("PentiumII", screen, 0);
  const auto draw = Export<AFF_SPRProc>("AFF_SPR");
  std::vector<uint16_t> target(size_t(kWidth) * kHeight, 0x1234);
  SprTarget t;
  t.pixels = target.data();
  t.pitch = kWidth;
  t.top = 0;
  t.bottom = kHeight - 1;
  t.left = 0;
  t.right = kWidth - 1;
  for (auto _ : state) {
    draw(bank.data(), &t, 300, 200, frame);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
// The disc (the goal), then an opaque and a clear square for comparison.
BENCHMARK(BM_DrawSprite256OnR5G6B5)->Arg(0)->Arg(1)->Arg(2);

void BM_MemcpyBaseline(benchmark::State& state) {
  std::vector<uint16_t> source(size_t(kSide) * kSide, 0x5678);
  std::vector<uint16_t> target(size_t(kWidth) * kHeight, 0x1234);
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), source.size() * 2);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_MemcpyBaseline);

}  // namespace
