// Speed of the 16-bit span routines, the fades and a full-screen 800 x 600 conversion, measured
// beside memcpy of the same number of bytes in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "BenchBaseline.h"
#include "image/Blit.h"
#include "image/Span16.h"

// Times 16-bit fill, blend, darken and fade routines and two whole-image copies, with a memcpy of
// the screen or frame as the yardstick for each group. The 16-bit benchmarks share one lazily
// built set of buffers and the image copies share another, so setup stays outside the timed loops.
// Destinations are never reset, so a benchmark starts from whatever the previous one left there.
// Each reports its bytes through one helper, which makes the rates comparable.
WENDRIK_BENCH_BASELINE(
    "BM_FillRect16, BM_FillSpan16OddStart, BM_BlendSpan16, BM_DarkenRect16, BM_CrossFade16, "
    "BM_CrossFade16Even and BM_FadeToColor16 against BM_Memcpy16BitScreen; "
    "BM_ConvertX8R8G8B8ToR5G6B5 and BM_CopySameFormat against BM_Memcpy32BitFrame");

namespace {

constexpr uint32_t Width = 800;
constexpr uint32_t Height = 600;
constexpr size_t Pixels = size_t(Width) * Height;

struct Screens {
  std::vector<uint16_t> a = std::vector<uint16_t>(Pixels);
  std::vector<uint16_t> b = std::vector<uint16_t>(Pixels);
  std::vector<uint16_t> d = std::vector<uint16_t>(Pixels);
  Screens() {
    for (size_t i = 0; i < Pixels; ++i) {
      // The multiplication comes before the shift, and the cast keeps bits 16 to 31 of the
      // product: i = 1 gives 0x9E3779B1, so a[1] is 0x9E37 and b[1] its complement, 0x61C8.
      a[i] = uint16_t(i * 2654435761u >> 16);
      b[i] = uint16_t(~a[i]);
    }
    BuildFadeTables(true);
  }
};

// The static is built on the first call only, so callers must fetch it before their timed loop or
// the fill would be measured.
Screens& Shared() {
  static Screens screens;
  return screens;
}

// Takes the bytes of one iteration and must run after the loop, when the iteration count is final.
void Finish(benchmark::State& state, size_t bytes) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// Baseline: one 16-bit screen copied with memcpy.
void BM_Memcpy16BitScreen(benchmark::State& state) {
  Screens& s = Shared();
  for (auto _ : state) {
    std::memcpy(s.d.data(), s.a.data(), Pixels * 2);
    // Makes the compiler treat the written pixels as observed, so it cannot drop the stores as
    // dead.
    benchmark::ClobberMemory();
  }
  Finish(state, Pixels * 2);
}
BENCHMARK(BM_Memcpy16BitScreen);

void BM_FillRect16(benchmark::State& state) {
  Screens& s = Shared();
  for (auto _ : state) {
    FillRect16(s.d.data(), Width, Width, Height, 0x1234);
    benchmark::ClobberMemory();
  }
  Finish(state, Pixels * 2);
}
BENCHMARK(BM_FillRect16);

void BM_FillSpan16OddStart(benchmark::State& state) {
  Screens& s = Shared();
  for (auto _ : state) {
    // Starting at pixel 1 puts every span 2 bytes past a 4-byte boundary, since rows are 1,600
    // bytes long; Width - 1 stops it at the row's end.
    for (uint32_t y = 0; y < Height; ++y) FillSpan16(s.d.data() + y * Width + 1, Width - 1, 0x55);
    benchmark::ClobberMemory();
  }
  // One pixel per row is skipped: (480,000 - 600) * 2 = 958,800 bytes.
  Finish(state, (Pixels - Height) * 2);
}
BENCHMARK(BM_FillSpan16OddStart);

void BM_BlendSpan16(benchmark::State& state) {
  Screens& s = Shared();
  for (auto _ : state) {
    for (uint32_t y = 0; y < Height; ++y) {
      BlendSpan16(s.d.data() + y * Width, Width, 0xFFFF, BlendMask565);
    }
    benchmark::ClobberMemory();
  }
  Finish(state, Pixels * 2);
}
BENCHMARK(BM_BlendSpan16);

void BM_DarkenRect16(benchmark::State& state) {
  Screens& s = Shared();
  for (auto _ : state) {
    DarkenRect16(s.d.data(), Width, Width, Height, BlendMask565);
    benchmark::ClobberMemory();
  }
  Finish(state, Pixels * 2);
}
BENCHMARK(BM_DarkenRect16);

void BM_CrossFade16(benchmark::State& state) {
  Screens& s = Shared();
  for (auto _ : state) {
    CrossFade16(s.d.data(), Width, s.a.data(), Width, s.b.data(), Width, Width, Height, 13);
    benchmark::ClobberMemory();
  }
  // Counts one screen, not the two sources as well, to match how the memcpy baseline counts.
  Finish(state, Pixels * 2);
}
BENCHMARK(BM_CrossFade16);

void BM_CrossFade16Even(benchmark::State& state) {
  Screens& s = Shared();
  for (auto _ : state) {
    CrossFade16Even(s.d.data(), Width, s.a.data(), Width, s.b.data(), Width, Width, Height, 13);
    benchmark::ClobberMemory();
  }
  Finish(state, Pixels * 2);
}
BENCHMARK(BM_CrossFade16Even);

void BM_FadeToColor16(benchmark::State& state) {
  Screens& s = Shared();
  for (auto _ : state) {
    FadeToColor16(s.d.data(), Width, s.a.data(), Width, 0, Width, Height, 20);
    benchmark::ClobberMemory();
  }
  Finish(state, Pixels * 2);
}
BENCHMARK(BM_FadeToColor16);

// A full-screen conversion of a 32-bit frame to the 16-bit screen, and memcpy of the frame's
// bytes as its baseline.
struct Frames {
  CMipImage source{Width, Height, CPixelFormat(PFID_X8R8G8B8), 0, 1};
  CMipImage screen{Width, Height, CPixelFormat(PFID_R5G6B5), 0, 1};
  CMipImage copy{Width, Height, CPixelFormat(PFID_X8R8G8B8), 0, 1};
  Frames() {
    // The cast wraps modulo 256, so byte 9 holds 279 - 256 = 23 and the pattern repeats every 256
    // bytes, or 64 pixels.
    for (size_t i = 0; i < Pixels * 4; ++i) source.DataStart()[i] = uint8_t(i * 31);
  }
};

Frames& SharedFrames() {
  static Frames frames;
  return frames;
}

void BM_Memcpy32BitFrame(benchmark::State& state) {
  Frames& f = SharedFrames();
  for (auto _ : state) {
    std::memcpy(f.copy.DataStart(), f.source.DataStart(), Pixels * 4);
    benchmark::ClobberMemory();
  }
  Finish(state, Pixels * 4);
}
BENCHMARK(BM_Memcpy32BitFrame);

void BM_ConvertX8R8G8B8ToR5G6B5(benchmark::State& state) {
  Frames& f = SharedFrames();
  for (auto _ : state) {
    CopyImage(f.screen, f.source);
    benchmark::ClobberMemory();
  }
  // Counts the 4 source bytes per pixel, although the 16-bit screen holds only 2, so the rate
  // compares directly with copying the frame.
  Finish(state, Pixels * 4);
}
BENCHMARK(BM_ConvertX8R8G8B8ToR5G6B5);

void BM_CopySameFormat(benchmark::State& state) {
  Frames& f = SharedFrames();
  for (auto _ : state) {
    CopyImage(f.copy, f.source);
    benchmark::ClobberMemory();
  }
  Finish(state, Pixels * 4);
}
BENCHMARK(BM_CopySameFormat);

}  // namespace
