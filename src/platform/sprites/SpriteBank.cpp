/*
 * Reads, checks and builds sprite banks: a little-endian flags word, the palettes its bits
 * announce, then a tagged frames area with a table of offsets and the frames. CheckBank compares a
 * bank with the real size of its memory and has to succeed before the other readers are used,
 * because those receive no size and rely on the lengths stored in the bank. BuildBank writes the
 * same layout that the readers expect.
 */
#include "platform/sprites/SpriteBank.h"

#include <algorithm>
#include <cstring>

namespace platform::sprites {

namespace {

uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

void Put32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(uint8_t(value));
  out.push_back(uint8_t(value >> 8));
}

// The frames area of a bank and its own length, or null when the tag is wrong.
const uint8_t* FramesArea(const uint8_t* bank, uint64_t& length, uint64_t& count) {
  // Reads the flags and the area's header without knowing the size of the memory, so the caller
  // must have made sure that both are there.
  const uint8_t* area = bank + FramesAreaOffset(U32(bank));
  if (std::memcmp(area, kFramesTag, 4) != 0) return nullptr;
  length = U32(area + 4);
  count = U32(area + 8);
  // The first test keeps the subtraction from wrapping below zero; the second makes sure that the
  // whole offset table fits into the stated length.
  if (length < kFramesHeaderSize || count > (length - kFramesHeaderSize) / 4) return nullptr;
  return area;
}

// A frame of an area whose header was checked: inside the area or false.
bool FrameAt(const uint8_t* area, uint64_t length, uint64_t count, uint64_t index,
             FrameView& view) {
  if (index >= count) return false;
  const uint64_t offset = U32(area + kFramesHeaderSize + 4 * index);
  // A frame must start behind the offset table, and its header must fit before width and height
  // can be read from it.
  if (offset < kFramesHeaderSize + 4 * count || offset + kFrameHeaderSize > length) return false;
  const uint8_t* frame = area + offset;
  const uint64_t width = U16(frame + 8), height = U16(frame + 10);
  // Needs 64 bits: 65535 x 65535 pixels of 4 bytes are about 17 billion bytes, which would wrap in
  // 32.
  if (offset + kFrameHeaderSize + width * height * 4 > length) return false;
  view.hotX = int32_t(U32(frame));
  view.hotY = int32_t(U32(frame + 4));
  view.width = uint32_t(width);
  view.height = uint32_t(height);
  // Points into the bank itself, so the view is valid only as long as the bank's memory. The view
  // is filled after the last check and stays untouched on failure.
  view.pixels = frame + kFrameHeaderSize;
  return true;
}

}  // namespace

size_t FramesAreaOffset(uint32_t flags) {
  return 4 + (flags & SPR_FLAG_PALETTE32 ? kPalette32Size : 0) +
         (flags & SPR_FLAG_PALETTE16 ? kPalette16Size : 0);
}

bool CheckBank(const uint8_t* bank, size_t size) {
  if (!bank || size < 4) return false;
  const uint64_t start = FramesAreaOffset(U32(bank));
  // Has to precede FramesArea, which reads the area's header straight away.
  if (uint64_t(size) < start + kFramesHeaderSize) return false;
  uint64_t length = 0, count = 0;
  const uint8_t* area = FramesArea(bank, length, count);
  // Up to here the length is just what the bank claims; this holds it against the memory that is
  // really there.
  if (!area || start + length > size) return false;
  FrameView view;
  for (uint64_t i = 0; i < count; ++i)
    if (!FrameAt(area, length, count, i, view)) return false;
  return true;
}

int32_t FrameCount(const uint8_t* bank) {
  uint64_t length = 0, count = 0;
  if (!bank || !FramesArea(bank, length, count)) return 0;
  return int32_t(std::min<uint64_t>(count, INT32_MAX));
}

// Checks the frame again on each call, but only against the bank's own length.
bool GetFrame(const uint8_t* bank, int32_t frame, FrameView& view) {
  uint64_t length = 0, count = 0;
  if (!bank || frame < 0) return false;
  const uint8_t* area = FramesArea(bank, length, count);
  return area && FrameAt(area, length, count, uint64_t(frame), view);
}

std::vector<uint8_t> BuildBank(uint32_t flags, const std::vector<BankFrame>& frames,
                               const std::vector<uint8_t>& palette32,
                               const std::vector<uint8_t>& palette16) {
  std::vector<uint8_t> out;
  Put32(out, flags);
  auto block = [&](const std::vector<uint8_t>& data, size_t size) {
    // Cuts or pads with zeros to the fixed size, because readers find the frames area from the
    // flags alone.
    std::vector<uint8_t> padded(data.begin(), data.begin() + std::min(data.size(), size));
    padded.resize(size, 0);
    out.insert(out.end(), padded.begin(), padded.end());
  };
  if (flags & SPR_FLAG_PALETTE32) block(palette32, kPalette32Size);
  if (flags & SPR_FLAG_PALETTE16) block(palette16, kPalette16Size);

  const size_t area = out.size();
  out.insert(out.end(), kFramesTag, kFramesTag + 4);
  Put32(out, 0);  // the length, once known
  Put32(out, uint32_t(frames.size()));
  const size_t table = out.size();
  // Reserves the table as zeros; the offsets are filled in as the frames are appended and their
  // positions become known.
  out.resize(out.size() + 4 * frames.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    const BankFrame& f = frames[i];
    // Counted from the area's tag, not from the start of the bank. With two frames the first lies
    // at 12 + 8 = 20; if it has 2 x 1 pixels it takes 12 + 8 bytes, so the second lies at 40.
    const uint32_t offset = uint32_t(out.size() - area);
    for (int b = 0; b < 4; ++b) out[table + 4 * i + b] = uint8_t(offset >> (8 * b));
    Put32(out, uint32_t(f.hotX));
    Put32(out, uint32_t(f.hotY));
    Put16(out, f.width);
    Put16(out, f.height);
    // Missing pixels become 0 and surplus ones are dropped, so the data matches the stated width
    // and height.
    for (size_t p = 0; p < size_t(f.width) * f.height; ++p)
      Put32(out, p < f.argb.size() ? f.argb[p] : 0);
  }
  const uint32_t length = uint32_t(out.size() - area);
  for (int b = 0; b < 4; ++b) out[area + 4 + b] = uint8_t(length >> (8 * b));
  return out;
}

}  // namespace platform::sprites
