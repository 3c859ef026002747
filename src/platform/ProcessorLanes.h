#pragma once
// Packed-integer operations on one 64-bit register's worth of lanes (eight bytes or four words),
// as the processor-specific pixel routines use them: saturating adds and subtracts, the low half
// of word products, shifts. Two implementations give the same bits: plain scalar code, and SSE2
// where the compiler targets it (every x86-64 does). The pixel code picks one per call site with
// the template argument, so tests can compare the two on the same operands.
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#define PLATFORM_LANES_SSE2 1
#endif

namespace platform {

enum class LanePath { Scalar, Sse2 };

// True where the SSE2 implementation is built in; elsewhere Lanes<LanePath::Sse2> is the scalar
// one.
constexpr bool kLanesSse2 =
#ifdef PLATFORM_LANES_SSE2
    true;
#else
    false;
#endif

namespace lanes_detail {

template <typename Lane, typename Op>
inline uint64_t Each(uint64_t a, uint64_t b, Op op) {
  constexpr int bits = int(sizeof(Lane)) * 8;
  constexpr uint64_t mask = (uint64_t(1) << bits) - 1;
  uint64_t out = 0;
  for (int at = 0; at < 64; at += bits) {
    const Lane x = Lane((a >> at) & mask), y = Lane((b >> at) & mask);
    out |= (uint64_t(op(x, y)) & mask) << at;
  }
  return out;
}

inline int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

struct Scalar {
  static uint64_t AddsU8(uint64_t a, uint64_t b) {
    return Each<uint8_t>(a, b, [](uint8_t x, uint8_t y) { return Clamp(x + y, 0, 0xFF); });
  }
  static uint64_t AddsU16(uint64_t a, uint64_t b) {
    return Each<uint16_t>(a, b, [](uint16_t x, uint16_t y) { return Clamp(x + y, 0, 0xFFFF); });
  }
  static uint64_t SubsU8(uint64_t a, uint64_t b) {
    return Each<uint8_t>(a, b, [](uint8_t x, uint8_t y) { return Clamp(x - y, 0, 0xFF); });
  }
  static uint64_t SubsU16(uint64_t a, uint64_t b) {
    return Each<uint16_t>(a, b, [](uint16_t x, uint16_t y) { return Clamp(x - y, 0, 0xFFFF); });
  }
  static uint64_t AddsS16(uint64_t a, uint64_t b) {
    return Each<uint16_t>(
        a, b, [](uint16_t x, uint16_t y) { return Clamp(int16_t(x) + int16_t(y), -32768, 32767); });
  }
  static uint64_t MulLo16(uint64_t a, uint64_t b) {
    return Each<uint16_t>(a, b, [](uint16_t x, uint16_t y) { return uint32_t(x) * y; });
  }
  // Shifts by a count common to every lane; counts past the lane's width give 0 (logical) or
  // the sign in every bit (arithmetic), as the processor's shifts do.
  static uint64_t Sll16(uint64_t a, unsigned n) {
    return Each<uint16_t>(a, 0,
                          [n](uint16_t x, uint16_t) { return n > 15 ? 0u : uint32_t(x) << n; });
  }
  static uint64_t Srl16(uint64_t a, unsigned n) {
    return Each<uint16_t>(a, 0,
                          [n](uint16_t x, uint16_t) { return n > 15 ? 0u : uint32_t(x) >> n; });
  }
  static uint64_t Sra16(uint64_t a, unsigned n) {
    return Each<uint16_t>(
        a, 0, [n](uint16_t x, uint16_t) { return int32_t(int16_t(x)) >> (n > 15 ? 15 : n); });
  }
  static uint64_t Sll32(uint64_t a, unsigned n) {
    return Each<uint32_t>(a, 0, [n](uint32_t x, uint32_t) { return n > 31 ? 0u : x << n; });
  }
  static uint64_t Srl32(uint64_t a, unsigned n) {
    return Each<uint32_t>(a, 0, [n](uint32_t x, uint32_t) { return n > 31 ? 0u : x >> n; });
  }
  static uint64_t Sra32(uint64_t a, unsigned n) {
    return Each<uint32_t>(
        a, 0, [n](uint32_t x, uint32_t) { return uint32_t(int32_t(x) >> (n > 31 ? 31 : n)); });
  }
};

#ifdef PLATFORM_LANES_SSE2
struct Sse2 {
  static __m128i In(uint64_t a) { return _mm_cvtsi64_si128(int64_t(a)); }
  static uint64_t Out(__m128i v) { return uint64_t(_mm_cvtsi128_si64(v)); }
  static __m128i Count(unsigned n) { return _mm_cvtsi32_si128(int(n)); }

  static uint64_t AddsU8(uint64_t a, uint64_t b) { return Out(_mm_adds_epu8(In(a), In(b))); }
  static uint64_t AddsU16(uint64_t a, uint64_t b) { return Out(_mm_adds_epu16(In(a), In(b))); }
  static uint64_t SubsU8(uint64_t a, uint64_t b) { return Out(_mm_subs_epu8(In(a), In(b))); }
  static uint64_t SubsU16(uint64_t a, uint64_t b) { return Out(_mm_subs_epu16(In(a), In(b))); }
  static uint64_t AddsS16(uint64_t a, uint64_t b) { return Out(_mm_adds_epi16(In(a), In(b))); }
  static uint64_t MulLo16(uint64_t a, uint64_t b) { return Out(_mm_mullo_epi16(In(a), In(b))); }
  static uint64_t Sll16(uint64_t a, unsigned n) { return Out(_mm_sll_epi16(In(a), Count(n))); }
  static uint64_t Srl16(uint64_t a, unsigned n) { return Out(_mm_srl_epi16(In(a), Count(n))); }
  static uint64_t Sra16(uint64_t a, unsigned n) { return Out(_mm_sra_epi16(In(a), Count(n))); }
  static uint64_t Sll32(uint64_t a, unsigned n) { return Out(_mm_sll_epi32(In(a), Count(n))); }
  static uint64_t Srl32(uint64_t a, unsigned n) { return Out(_mm_srl_epi32(In(a), Count(n))); }
  static uint64_t Sra32(uint64_t a, unsigned n) { return Out(_mm_sra_epi32(In(a), Count(n))); }
};
#endif

}  // namespace lanes_detail

template <LanePath P>
struct Lanes : lanes_detail::Scalar {};

#ifdef PLATFORM_LANES_SSE2
template <>
struct Lanes<LanePath::Sse2> : lanes_detail::Sse2 {};
#endif

}  // namespace platform
