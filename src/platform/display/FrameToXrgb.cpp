/*
 * Turns a presented frame into 32-bit pixels with red, green and blue below a top byte of 0xFF.
 * Convert picks one path for the whole frame: plain arithmetic for the two common 16-bit formats,
 * lookup tables for other formats, or solid black when the pixels cannot be read. Prepare builds
 * the tables, which stay in the object and serve later frames until a table-driven frame arrives
 * in another format.
 */
#include "platform/display/FrameToXrgb.h"

#include <cstring>

namespace platform {

namespace {

// The position of a channel mask and its width in bits.
void MaskShape(uint32_t mask, int& shift, int& bits) {
  shift = bits = 0;
  // A zero mask would never leave the first loop; the width of 0 makes Expand answer 0.
  if (!mask) return;
  while (!(mask & 1)) mask >>= 1, ++shift;
  while (mask & 1) mask >>= 1, ++bits;
}

uint32_t Expand(uint32_t value, int bits) {
  if (bits <= 0) return 0;
  if (bits >= 8) return (value >> (bits - 8)) & 0xFF;
  // Repeat the high bits into the low ones: 5-bit 31 gives 255.
  uint32_t v = value << (8 - bits);
  v |= v >> bits;
  // One repeat fills only six bits from a 3-bit channel, hence the second: 5 becomes 0xA0, 0xB4,
  // then 0xB6.
  if (bits < 4) v |= v >> (2 * bits);
  return v & 0xFF;
}

// The two display formats in plain arithmetic, which the compiler turns into vector code: each
// channel widened by repeating its high bits, as the tables do for any other format.
template <bool Green6>
void Widen16(const uint8_t* __restrict p, uint32_t* __restrict row, size_t width) {
  for (size_t x = 0; x < width; ++x) {
    uint16_t pixel;  // the surfaces hold their pixels in the host's (little-endian) order
    std::memcpy(&pixel, p + 2 * x, 2);
    const uint32_t v = pixel;
    const uint32_t r = (v >> (Green6 ? 11 : 10)) & 31, b = v & 31;
    const uint32_t g = (v >> 5) & (Green6 ? 63 : 31);
    const uint32_t g8 = Green6 ? (g << 2 | g >> 4) : (g << 3 | g >> 2);
    row[x] = 0xFF000000u | (r << 3 | r >> 2) << 16 | g8 << 8 | (b << 3 | b >> 2);
  }
}

bool IsFormat(const DDPixelFormat& f, uint32_t r, uint32_t g, uint32_t b) {
  return f.dwRGBBitCount == 16 && f.dwRBitMask == r && f.dwGBitMask == g && f.dwBBitMask == b;
}

}  // namespace

void FrameToXrgb::Prepare(const DDPixelFormat& format) {
  if (m_prepared && std::memcmp(&format, &m_format, sizeof format) == 0) return;
  int rs, rb, gs, gb, bs, bb;
  MaskShape(format.dwRBitMask, rs, rb);
  MaskShape(format.dwGBitMask, gs, gb);
  MaskShape(format.dwBBitMask, bs, bb);
  for (uint32_t byte = 0; byte < 4; ++byte) {
    for (uint32_t value = 0; value < 256; ++value) {
      const uint32_t v = value << (8 * byte);
      // A channel may straddle bytes. Expand only shifts and masks, so its parts, expanded byte by
      // byte and ORed together in Convert, equal the whole channel expanded at once.
      const uint32_t r = Expand((v & format.dwRBitMask) >> rs, rb);
      const uint32_t g = Expand((v & format.dwGBitMask) >> gs, gb);
      const uint32_t b = Expand((v & format.dwBBitMask) >> bs, bb);
      m_bytes[byte][value] = 0xFF000000u | r << 16 | g << 8 | b;
    }
  }
  m_format = format;
  m_prepared = true;
}

void FrameToXrgb::Convert(const PresentedFrame& frame, uint8_t* out, size_t pitch) {
  const size_t width = frame.width, height = frame.height;
  const uint32_t bytes = frame.format.dwRGBBitCount / 8;
  // The tables cover four bytes at most, and a short buffer would be read past its end: 4 × 2
  // pixels of 16 bits need 16 bytes.
  const bool usable = bytes >= 1 && bytes <= 4 && frame.pixels.size() >= width * height * bytes;
  const bool r5g6b5 = usable && IsFormat(frame.format, 0xF800, 0x07E0, 0x001F);
  const bool r5g5b5 = usable && IsFormat(frame.format, 0x7C00, 0x03E0, 0x001F);
  if (usable && !r5g6b5 && !r5g5b5) Prepare(frame.format);
  const uint8_t* p = frame.pixels.data();
  for (size_t y = 0; y < height; ++y) {
    // The pitch counts bytes and must be at least width × 4; anything beyond the pixels of a row
    // is left untouched.
    uint32_t* row = reinterpret_cast<uint32_t*>(out + y * pitch);
    if (!usable) {
      for (size_t x = 0; x < width; ++x) row[x] = 0xFF000000u;
      continue;
    }
    if (r5g6b5 || r5g5b5) {
      if (r5g6b5)
        Widen16<true>(p, row, width);
      else
        Widen16<false>(p, row, width);
      // Widen16 gets its own copy of the pointer, so the step to the next row happens here; the
      // table loops advance it themselves.
      p += width * 2;
      continue;
    }
    switch (bytes) {
      case 2: {
        const auto& low = m_bytes[0];
        const auto& high = m_bytes[1];
        for (size_t x = 0; x < width; ++x, p += 2) row[x] = low[p[0]] | high[p[1]];
        break;
      }
      default:
        for (size_t x = 0; x < width; ++x, p += bytes) {
          uint32_t pixel = m_bytes[0][p[0]];
          for (uint32_t k = 1; k < bytes; ++k) pixel |= m_bytes[k][p[k]];
          row[x] = pixel;
        }
        break;
    }
  }
}

}  // namespace platform
