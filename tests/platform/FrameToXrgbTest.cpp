// A presented frame as a window's 32-bit texture pixels: every 16-bit value of both display
// formats widened as the channels say, other pixel sizes, the texture's row pitch, and frames
// that cannot be read.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/display/FrameToXrgb.h"

namespace {

using platform::PresentedFrame;

PresentedFrame Frame(uint32_t width, uint32_t height, uint32_t bits, uint32_t r, uint32_t g,
                     uint32_t b) {
  PresentedFrame frame;
  frame.width = width;
  frame.height = height;
  frame.format.dwRGBBitCount = bits;
  frame.format.dwRBitMask = r;
  frame.format.dwGBitMask = g;
  frame.format.dwBBitMask = b;
  frame.pixels.resize(size_t(width) * height * bits / 8);
  return frame;
}

// A channel of `bits` bits widened to 8 by repeating its high bits.
uint32_t Widened(uint32_t value, int bits) {
  uint32_t out = 0;
  for (int i = 0; i < 8; ++i) out |= ((value >> ((bits - 1 - i % bits) % bits)) & 1) << (7 - i);
  return out;
}

// Both display formats, and another 16-bit one (read through the per-byte tables).
TEST(FrameToXrgbTest, EverySixteenBitValueOfBothDisplayFormats) {
  struct Format {
    const char* name;
    uint32_t r, g, b;
    int rBits, gBits, gShift, rShift;
  };
  for (const Format& f : {Format{"r5g6b5", 0xF800, 0x07E0, 0x001F, 5, 6, 5, 11},
                          Format{"r5g5b5", 0x7C00, 0x03E0, 0x001F, 5, 5, 5, 10},
                          Format{"r4g4b4", 0x0F00, 0x00F0, 0x000F, 4, 4, 4, 8}}) {
    SCOPED_TRACE(f.name);
    PresentedFrame frame = Frame(256, 256, 16, f.r, f.g, f.b);
    for (uint32_t v = 0; v < 65536; ++v) {
      frame.pixels[v * 2] = uint8_t(v);
      frame.pixels[v * 2 + 1] = uint8_t(v >> 8);
    }
    std::vector<uint32_t> out(65536);
    platform::FrameToXrgb().Convert(frame, reinterpret_cast<uint8_t*>(out.data()), 256 * 4);
    int wrong = 0;
    for (uint32_t v = 0; v < 65536 && wrong < 5; ++v) {
      const uint32_t expected = 0xFF000000u | Widened((v & f.r) >> f.rShift, f.rBits) << 16 |
                                Widened((v & f.g) >> f.gShift, f.gBits) << 8 |
                                Widened(v & f.b, f.rBits == 4 ? 4 : 5);
      if (out[v] != expected) {
        ++wrong;
        ADD_FAILURE() << std::hex << v << " gives " << out[v] << ", not " << expected;
      }
    }
    EXPECT_EQ(out[(f.r | f.g | f.b)], 0xFFFFFFFFu);  // white stays white
    EXPECT_EQ(out[0], 0xFF000000u);
  }
}

TEST(FrameToXrgbTest, OtherPixelSizesAndTheRowPitch) {
  // 32-bit x8r8g8b8 pixels and 24-bit ones with red in the first byte, into rows 3 pixels wider
  // than the picture.
  PresentedFrame wide = Frame(2, 2, 32, 0xFF0000, 0xFF00, 0xFF);
  const uint32_t values[] = {0x00123456, 0xAA000000, 0x00FFFFFF, 0x00010203};
  std::memcpy(wide.pixels.data(), values, sizeof values);
  PresentedFrame packed = Frame(2, 2, 24, 0xFF, 0xFF00, 0xFF0000);
  const uint8_t bytes[] = {0x12, 0x34, 0x56, 0, 0, 0, 0xFF, 0xFF, 0xFF, 1, 2, 3};
  std::memcpy(packed.pixels.data(), bytes, sizeof bytes);
  platform::FrameToXrgb convert;  // one converter for both: its tables follow the format
  std::vector<uint32_t> out(10, 0x5A5A5A5Au);
  convert.Convert(wide, reinterpret_cast<uint8_t*>(out.data()), 5 * 4);
  EXPECT_EQ(out,
            (std::vector<uint32_t>{0xFF123456, 0xFF000000, 0x5A5A5A5A, 0x5A5A5A5A, 0x5A5A5A5A,
                                   0xFFFFFFFF, 0xFF010203, 0x5A5A5A5A, 0x5A5A5A5A, 0x5A5A5A5A}));
  convert.Convert(packed, reinterpret_cast<uint8_t*>(out.data()), 5 * 4);
  EXPECT_EQ(out[0], 0xFF123456u);
  EXPECT_EQ(out[1], 0xFF000000u);
  EXPECT_EQ(out[5], 0xFFFFFFFFu);
  EXPECT_EQ(out[6], 0xFF010203u);
}

TEST(FrameToXrgbTest, AFrameThatCannotBeReadComesOutBlack) {
  PresentedFrame shorter = Frame(4, 2, 16, 0xF800, 0x07E0, 0x001F);
  std::fill(shorter.pixels.begin(), shorter.pixels.end(), 0xFF);
  shorter.pixels.pop_back();
  PresentedFrame noSize = Frame(4, 2, 16, 0xF800, 0x07E0, 0x001F);
  noSize.format.dwRGBBitCount = 0;
  for (const PresentedFrame* frame : {&shorter, &noSize}) {
    std::vector<uint32_t> out(8, 0x5A5A5A5Au);
    platform::FrameToXrgb().Convert(*frame, reinterpret_cast<uint8_t*>(out.data()), 4 * 4);
    EXPECT_EQ(out, std::vector<uint32_t>(8, 0xFF000000u));
  }
}

}  // namespace
