// Speed of making an 800 x 600 16-bit frame ready for a window (32-bit pixels for its texture),
// in both display formats, beside a plain copy of the frame and beside the channel-by-channel
// widening it replaces.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "BenchBaseline.h"
#include "platform/display/FrameToXrgb.h"

WENDRIK_BENCH_BASELINE(
    "BM_FrameToXrgb/0 (r5g6b5), BM_FrameToXrgb/1 (r5g5b5) and BM_FramePerChannel/0 against "
    "BM_CopyFrame");

namespace {

constexpr uint32_t Width = 800;
constexpr uint32_t Height = 600;
constexpr size_t Pixels = size_t(Width) * Height;

platform::PresentedFrame Frame(bool r5g6b5) {
  platform::PresentedFrame frame;
  frame.width = Width;
  frame.height = Height;
  frame.format.dwFlags = 0x40;  // RGB
  frame.format.dwRGBBitCount = 16;
  // r5g6b5 gives green six bits and starts red at bit 11; r5g5b5 gives each channel five, starts
  // red at bit 10 and leaves the top bit outside the masks.
  frame.format.dwRBitMask = r5g6b5 ? 0xF800 : 0x7C00;
  frame.format.dwGBitMask = r5g6b5 ? 0x07E0 : 0x03E0;
  frame.format.dwBBitMask = 0x001F;
  frame.pixels.resize(Pixels * 2);
  for (size_t i = 0; i < Pixels; ++i) {
    // Keeps bits 16 to 31 of the product, so neighbouring pixels differ widely yet each run gets
    // the same frame: pixel 1 is 0x9E37, pixel 2 is 0x3C6E.
    const uint16_t v = uint16_t(i * 2654435761u >> 16);
    std::memcpy(&frame.pixels[i * 2], &v, 2);
  }
  return frame;
}

// Baseline: the frame's bytes copied with memcpy.
void BM_CopyFrame(benchmark::State& state) {
  const platform::PresentedFrame frame = Frame(true);
  std::vector<uint8_t> out(frame.pixels.size());
  for (auto _ : state) {
    std::memcpy(out.data(), frame.pixels.data(), out.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.pixels.size()));
}
BENCHMARK(BM_CopyFrame);

void BM_FrameToXrgb(benchmark::State& state) {
  const platform::PresentedFrame frame = Frame(state.range(0) == 0);
  std::vector<uint32_t> out(Pixels);
  platform::FrameToXrgb convert;
  for (auto _ : state) {
    convert.Convert(frame, reinterpret_cast<uint8_t*>(out.data()), Width * 4);
    benchmark::ClobberMemory();
  }
  // Counts the 960,000 source bytes, not the 1,920,000 written, so the rate compares directly with
  // BM_CopyFrame.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.pixels.size()));
}
BENCHMARK(BM_FrameToXrgb)->Arg(0)->Arg(1);

// What a window did before: each pixel read whole and its three channels widened one by one.
void BM_FramePerChannel(benchmark::State& state) {
  const platform::PresentedFrame frame = Frame(true);
  std::vector<uint32_t> out(Pixels);
  // Finds a channel's lowest bit and width: 0x07E0 gives shift 5 and bits 6. The mask must not be
  // zero, or the first loop would never end.
  auto shape = [](uint32_t mask, int& shift, int& bits) {
    shift = bits = 0;
    while (!(mask & 1)) mask >>= 1, ++shift;
    while (mask & 1) mask >>= 1, ++bits;
  };
  // Moves the value to the top of a byte and fills the low bits with its own high bits, so full
  // scale reaches 255: five-bit 0x15 becomes 0xA8, then 0xAD. Widths above 8 would make the shift
  // negative.
  auto expand = [](uint32_t value, int bits) {
    uint32_t v = value << (8 - bits);
    v |= v >> bits;
    // Two copies of a three-bit value fill only six bits, so a third is needed; the five- and
    // six-bit channels here skip this.
    if (bits < 4) v |= v >> (2 * bits);
    return uint8_t(v);
  };
  for (auto _ : state) {
    int rs, rb, gs, gb, bs, bb;
    shape(frame.format.dwRBitMask, rs, rb);
    shape(frame.format.dwGBitMask, gs, gb);
    shape(frame.format.dwBBitMask, bs, bb);
    const uint8_t* p = frame.pixels.data();
    for (size_t i = 0; i < Pixels; ++i, p += 2) {
      uint32_t v = 0;
      // Fills the low half of the zeroed v, which relies on a little-endian host.
      std::memcpy(&v, p, 2);
      const uint32_t r = expand((v & frame.format.dwRBitMask) >> rs, rb);
      const uint32_t g = expand((v & frame.format.dwGBitMask) >> gs, gb);
      const uint32_t b = expand((v & frame.format.dwBBitMask) >> bs, bb);
      // Alpha is set to opaque, so pure red 0xF800 becomes 0xFFFF0000.
      out[i] = 0xFF000000u | r << 16 | g << 8 | b;
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.pixels.size()));
}
// The argument is not read; it gives the benchmark the /0 name used in the baseline text.
BENCHMARK(BM_FramePerChannel)->Arg(0);

}  // namespace
