/*
 * Unpacks a stream in which control bits and whole bytes share one read position. BitReader hands
 * out both, and Decompress uses the bits to choose between a literal, a short match, a long match
 * and the end token, copying matches from output already written.
 */
#include "image/Decompress.h"

namespace {

class BitReader {
 public:
  BitReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

  // False when the input ends.
  bool Bit(uint32_t& bit) {
    // A new control word is fetched only when a bit is needed and none is left, never earlier.
    // Fetching ahead would swallow literal bytes lying before the word.
    if (m_left == 0) {
      if (m_size - m_pos < 4) return false;
      m_word = uint32_t(m_data[m_pos]) | uint32_t(m_data[m_pos + 1]) << 8 |
               uint32_t(m_data[m_pos + 2]) << 16 | uint32_t(m_data[m_pos + 3]) << 24;
      m_pos += 4;
      m_left = 32;
    }
    --m_left;
    bit = (m_word >> m_left) & 1;
    return true;
  }
  bool Byte(uint32_t& value) {
    if (m_pos >= m_size) return false;
    value = m_data[m_pos++];
    return true;
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
  uint32_t m_word = 0;
  uint32_t m_left = 0;

 public:
  size_t Position() const { return m_pos; }
};

}  // namespace

int64_t Decompress(const uint8_t* packed, size_t packedSize, uint8_t* output, size_t capacity) {
  size_t consumed = 0;
  return Decompress(packed, packedSize, output, capacity, consumed);
}

int64_t Decompress(const uint8_t* packed, size_t packedSize, uint8_t* output, size_t capacity,
                   size_t& consumed) {
  BitReader in(packed, packedSize);
  size_t out = 0;
  for (;;) {
    uint32_t bit;
    if (!in.Bit(bit)) return DecompressError;
    if (bit) {
      uint32_t v;
      if (!in.Byte(v) || out >= capacity) return DecompressError;
      output[out++] = uint8_t(v);
      continue;
    }
    if (!in.Bit(bit)) return DecompressError;
    size_t distance, length;
    if (bit == 0) {
      uint32_t h, l, o;
      if (!in.Bit(h) || !in.Bit(l) || !in.Byte(o)) return DecompressError;
      // Short match: offset byte 255 means distance 1 and 0 means 256; the two bits give lengths 2
      // to 5.
      distance = 256 - o;
      length = 2 * h + l + 2;
    } else {
      uint32_t lo, hi;
      if (!in.Byte(lo) || !in.Byte(hi)) return DecompressError;
      const uint32_t w = lo | hi << 8;
      // Long match: 13 bits give distances 1 to 8192. Nonzero low bits give lengths 3 to 9;
      // otherwise an extra byte gives 3 to 257, or ends the stream when 0.
      distance = 8192 - (w >> 3);
      if ((w & 7) != 0) {
        length = (w & 7) + 2;
      } else {
        uint32_t c;
        if (!in.Byte(c)) return DecompressError;
        if (c == 0) {
          consumed = in.Position();
          return int64_t(out);
        }
        length = c + 2;
      }
    }
    if (distance > out || length > capacity - out) return DecompressError;
    // Byte by byte: a distance shorter than the length repeats the last bytes.
    const uint8_t* from = output + out - distance;
    for (size_t i = 0; i < length; ++i) output[out + i] = from[i];
    out += length;
  }
}
