/*
 * Packs bytes into a stream of literals and back references, with control bits and payload bytes
 * interleaved. Pack searches for matches and chooses the token; CPackWriter encodes it and refuses
 * values its form can't hold. End must be the last token.
 */
#include "lzpack/LzPack.h"

#include <algorithm>
#include <stdexcept>

namespace lzpack {

namespace {

constexpr uint32_t LongWindow = 8192;
constexpr uint32_t ShortWindow = 256;
constexpr uint32_t MaxLength = 257;

}  // namespace

void CPackWriter::Bit(uint32_t bit) {
  // Room for 32 control bits is reserved when the first is needed, and payload bytes then land
  // behind it. So a token's bits must be written before its bytes.
  if (m_bitsLeft == 0) {
    m_wordPos = m_out.size();
    m_out.insert(m_out.end(), 4, 0);
    m_bitsLeft = 32;
  }
  --m_bitsLeft;
  // Bits fill a little-endian word from the top: the first one is 0x80 in the fourth byte.
  if (bit) m_out[m_wordPos + (m_bitsLeft / 8)] |= uint8_t(1u << (m_bitsLeft % 8));
}

void CPackWriter::Literal(uint8_t value) {
  Bit(1);
  Byte(value);
}

void CPackWriter::ShortMatch(uint32_t distance, uint32_t length) {
  if (distance < 1 || distance > ShortWindow || length < 2 || length > 5) {
    throw std::invalid_argument("short match out of range");
  }
  const uint32_t code = length - 2;
  Bit(0);
  Bit(0);
  Bit(code >> 1);
  Bit(code & 1);
  // Distance 1 is stored as 255 and distance 256 as 0, so the range fits one byte.
  Byte(ShortWindow - distance);
}

void CPackWriter::LongMatch(uint32_t distance, uint32_t length, bool forceCountByte) {
  if (distance < 1 || distance > LongWindow || length < 3 || length > MaxLength) {
    throw std::invalid_argument("long match out of range");
  }
  const uint32_t high = (LongWindow - distance) << 3;
  Bit(0);
  Bit(1);
  // Lengths 3 to 9 fit the low three bits as 1 to 7. Zero there announces a count byte, which
  // holds 8 for length 10 and 255 for 257.
  if (length <= 9 && !forceCountByte) {
    const uint32_t w = high | (length - 2);
    Byte(w & 0xFF);
    Byte(w >> 8);
  } else {
    Byte(high & 0xFF);
    Byte(high >> 8);
    Byte(length - 2);
  }
}

// A long match with a count byte of 0, which no real match produces, as its length is at least 3.
void CPackWriter::End() {
  Bit(0);
  Bit(1);
  Byte(0);
  Byte(0);
  Byte(0);
}

std::vector<uint8_t> Pack(const uint8_t* data, size_t size, const PackOptions& options) {
  CPackWriter writer;
  // Chains of earlier positions by their first two bytes, newest first.
  std::vector<int64_t> head(65536, -1);
  std::vector<int64_t> previous(size, -1);
  auto key = [&](size_t i) { return uint32_t(data[i]) | uint32_t(data[i + 1]) << 8; };
  auto insert = [&](size_t i) {
    if (i + 1 >= size) return;
    const uint32_t k = key(i);
    previous[i] = head[k];
    head[k] = int64_t(i);
  };
  size_t pos = 0;
  while (pos < size) {
    uint32_t bestLength = 0;
    uint32_t bestDistance = 0;
    if (options.maxCandidates > 0 && pos + 1 < size) {
      const uint32_t limit = uint32_t(std::min<size_t>(MaxLength, size - pos));
      uint32_t tries = options.maxCandidates;
      for (int64_t c = head[key(pos)]; c >= 0 && tries > 0; c = previous[size_t(c)], --tries) {
        const uint32_t distance = uint32_t(pos - size_t(c));
        // The chain runs from newest to oldest, so all later candidates are farther still.
        if (distance > LongWindow) break;
        uint32_t length = 0;
        while (length < limit && data[size_t(c) + length] == data[pos + length]) ++length;
        // Two bytes are worth a match only within reach of the short form.
        const bool usable = length >= 3 || (length == 2 && distance <= ShortWindow);
        // The strict comparison keeps the nearest of equally long matches. A match may run past
        // pos into its own output: "aaaa" becomes one literal and a match of distance 1, length 3.
        if (usable && length > bestLength) {
          bestLength = length;
          bestDistance = distance;
          if (length == limit) break;
        }
      }
    }
    if (bestLength == 0) {
      writer.Literal(data[pos]);
      insert(pos);
      ++pos;
      continue;
    }
    if (bestDistance <= ShortWindow && bestLength <= 5) {
      writer.ShortMatch(bestDistance, bestLength);
    } else {
      writer.LongMatch(bestDistance, bestLength);
    }
    // Positions inside the match are entered too, so later matches can start there.
    for (uint32_t i = 0; i < bestLength; ++i) insert(pos + i);
    pos += bestLength;
  }
  writer.End();
  return writer.Bytes();
}

size_t MaxUnpackedSize(size_t packedSize) {
  // The densest token, a 257-byte long match, costs three payload bytes and two control bits.
  return packedSize * 86 + 64;
}

}  // namespace lzpack
