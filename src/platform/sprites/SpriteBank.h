#pragma once
// The layout of our sprite banks in memory: the bank file without its 8-byte magic.
//
//   flags            uint32
//   first palette    512 bytes, when flags & SPR_FLAG_PALETTE32
//   second palette   1024 bytes, when flags & SPR_FLAG_PALETTE16
//   frames area      tag "SPRF", area length (uint32, bytes from the tag to the area's end),
//                    frame count (uint32), count frame offsets (uint32, from the tag), then per
//                    frame: hot spot x, y (int32), width, height (uint16), width x height ARGB8888
//                    pixels (uint32), top row first; alpha 0 transparent, 255 opaque.
//
// Everything is little-endian. The palette blocks are kept for banks that carry them; our
// frames never use them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::sprites {

inline constexpr uint32_t SPR_FLAG_PALETTE32 = 0x4;
inline constexpr uint32_t SPR_FLAG_PALETTE16 = 0x8;
inline constexpr uint32_t SPR_FLAG_CONVERT64 = 0x80;
inline constexpr size_t kPalette32Size = 512;
inline constexpr size_t kPalette16Size = 1024;
inline constexpr char kFramesTag[4] = {'S', 'P', 'R', 'F'};
inline constexpr size_t kFramesHeaderSize = 12;  // tag, area length, frame count
inline constexpr size_t kFrameHeaderSize = 12;   // hot spot x, y, width, height

// Offset of the frames area from the flags word.
size_t FramesAreaOffset(uint32_t flags);

// One frame of a checked bank.
struct FrameView {
  int32_t hotX = 0;
  int32_t hotY = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  const uint8_t* pixels = nullptr;  // width x height little-endian ARGB words, top row first
};

// Whether `size` bytes from the flags word hold a complete bank: the palette blocks its flags
// announce, a frames area whose length fits, whose count fits its offset table, and whose every
// frame lies inside the area. All arithmetic is done in 64 bits.
bool CheckBank(const uint8_t* bank, size_t size);

// The frame count of a bank, read from its frames header; the area's own length bounds the count
// (0 for an area whose tag or count is wrong). The bank's memory is trusted to hold the area its
// header gives: the loader checked it against the file.
int32_t FrameCount(const uint8_t* bank);
// One frame, checked against the area length; false for a frame number out of range or a frame
// that does not fit.
bool GetFrame(const uint8_t* bank, int32_t frame, FrameView& view);

// The ARGB pixel at (x, y) of a frame.
inline uint32_t FramePixel(const FrameView& view, uint32_t x, uint32_t y) {
  const uint8_t* p = view.pixels + (size_t(y) * view.width + x) * 4;
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// What the `spr` tool writes: a frame to be packed.
struct BankFrame {
  int32_t hotX = 0;
  int32_t hotY = 0;
  uint32_t width = 0;          // at most 65535
  uint32_t height = 0;         // at most 65535
  std::vector<uint32_t> argb;  // width x height, top row first
};

// The bank in memory (flags word first). Palette blocks, when flagged, are written as given or
// zero-filled to their size.
std::vector<uint8_t> BuildBank(uint32_t flags, const std::vector<BankFrame>& frames,
                               const std::vector<uint8_t>& palette32 = {},
                               const std::vector<uint8_t>& palette16 = {});

}  // namespace platform::sprites
