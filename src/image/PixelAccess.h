/*
 * Moves pixels between memory and the low bits of a 32-bit value, with the size fixed at compile
 * time or, in the N versions, chosen at run time. The 2 and 4-byte cases copy in the machine's own
 * byte order, so they agree with the 3-byte case on little-endian machines.
 */
#pragma once
// Reading and writing one pixel of 1 to 4 bytes, lowest byte first, at any alignment.
#include <cstdint>
#include <cstring>

template <int Bytes>
inline uint32_t ReadPixel(const uint8_t* p) {
  if constexpr (Bytes == 1) {
    return p[0];
  } else if constexpr (Bytes == 2) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
  } else if constexpr (Bytes == 3) {
    // Reads exactly three bytes, so the last pixel of a buffer touches nothing beyond it; 33 22 11
    // in memory gives 0x112233.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
  } else {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
}

template <int Bytes>
inline void WritePixel(uint8_t* p, uint32_t v) {
  if constexpr (Bytes == 1) {
    p[0] = uint8_t(v);
  } else if constexpr (Bytes == 2) {
    const uint16_t w = uint16_t(v);
    std::memcpy(p, &w, 2);
  } else if constexpr (Bytes == 3) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
  } else {
    std::memcpy(p, &v, 4);
  }
}

inline uint32_t ReadPixelN(const uint8_t* p, uint32_t bytes) {
  switch (bytes) {
    case 1:
      return ReadPixel<1>(p);
    case 2:
      return ReadPixel<2>(p);
    case 3:
      return ReadPixel<3>(p);
    // Any count other than 1, 2 or 3 ends up here and reads four bytes, 0 included, so
    // block-compressed formats must not be passed in.
    default:
      return ReadPixel<4>(p);
  }
}

inline void WritePixelN(uint8_t* p, uint32_t bytes, uint32_t v) {
  switch (bytes) {
    case 1:
      WritePixel<1>(p, v);
      break;
    case 2:
      WritePixel<2>(p, v);
      break;
    case 3:
      WritePixel<3>(p, v);
      break;
    default:
      WritePixel<4>(p, v);
      break;
  }
}
