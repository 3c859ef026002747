// The depth pyramid's base and chain built with SSE2: the base from the 32-bit image sixteen
// values of each of four rows per step (signed saturating pack, word minimum), the chain with the
// signed word maximum and minimum, eight base values or four texels of each of two rows per step.
// The small sizes and hosts without SSE2 use the scalar members, which compute the same values.
#include <algorithm>
#include <cstddef>

#include "geometry3d/DepthPyramid.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace {

// Level 1 from the base: each 2 x 2 block gives (complement of its minimum) << 16 | maximum.
void FirstLevel(const uint16_t* base, uint32_t side, uint32_t* out) {
  const __m128i low = _mm_set1_epi32(0xFFFF);
  const __m128i ones = _mm_set1_epi32(-1);
  for (uint32_t y = 0; y < side / 2; ++y) {
    const uint16_t* r0 = base + size_t(2 * y) * side;
    const uint16_t* r1 = r0 + side;
    uint32_t* o = out + size_t(y) * (side / 2);
    for (uint32_t x = 0; x < side; x += 8) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + x));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + x));
      __m128i mx = _mm_max_epi16(a, b), mn = _mm_min_epi16(a, b);
      // Neighbouring columns: the odd word onto the even one.
      mx = _mm_max_epi16(mx, _mm_srli_epi32(mx, 16));
      mn = _mm_min_epi16(mn, _mm_srli_epi32(mn, 16));
      const __m128i texels =
          _mm_or_si128(_mm_and_si128(mx, low), _mm_slli_epi32(_mm_xor_si128(mn, ones), 16));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + x / 2), texels);
    }
  }
}

// A further level: each half of a texel is the maximum of the four halves below it.
void NextLevel(const uint32_t* in, uint32_t inSide, uint32_t* out) {
  for (uint32_t y = 0; y < inSide / 2; ++y) {
    const uint32_t* r0 = in + size_t(2 * y) * inSide;
    const uint32_t* r1 = r0 + inSide;
    uint32_t* o = out + size_t(y) * (inSide / 2);
    for (uint32_t x = 0; x < inSide; x += 4) {
      __m128i v = _mm_max_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + x)),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + x)));
      v = _mm_max_epi16(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
      // Texels 0 and 2 hold the two results.
      o[x / 2] = uint32_t(_mm_cvtsi128_si32(v));
      o[x / 2 + 1] = uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 2, 2))));
    }
  }
}

// Four base texels from a band of four rows of the 32-bit image, sixteen values per row: the high
// halves packed to words with signed saturation (0x8000 and up become 0x7FFF), the smallest of
// each 4 x 4 block.
void ReduceFour(const uint32_t* band, ptrdiff_t pitch, uint16_t* out) {
  __m128i lo = _mm_set1_epi16(0x7FFF), hi = lo;
  for (int dy = 0; dy < 4; ++dy) {
    const __m128i* row = reinterpret_cast<const __m128i*>(band + dy * pitch);
    const __m128i a = _mm_srli_epi32(_mm_loadu_si128(row), 16);
    const __m128i b = _mm_srli_epi32(_mm_loadu_si128(row + 1), 16);
    const __m128i c = _mm_srli_epi32(_mm_loadu_si128(row + 2), 16);
    const __m128i d = _mm_srli_epi32(_mm_loadu_si128(row + 3), 16);
    lo = _mm_min_epi16(lo, _mm_packs_epi32(a, b));
    hi = _mm_min_epi16(hi, _mm_packs_epi32(c, d));
  }
  // Words 0 and 4 of each vector take the smallest of their group of four.
  lo = _mm_min_epi16(lo, _mm_srli_epi64(lo, 32));
  lo = _mm_min_epi16(lo, _mm_srli_epi64(lo, 16));
  hi = _mm_min_epi16(hi, _mm_srli_epi64(hi, 32));
  hi = _mm_min_epi16(hi, _mm_srli_epi64(hi, 16));
  out[0] = uint16_t(_mm_extract_epi16(lo, 0));
  out[1] = uint16_t(_mm_extract_epi16(lo, 4));
  out[2] = uint16_t(_mm_extract_epi16(hi, 0));
  out[3] = uint16_t(_mm_extract_epi16(hi, 4));
}

}  // namespace

void CDepthPyramid::ReduceDepth32(const uint32_t* depth32, int32_t pitch) {
  // Four base texels per step.
  if (size < 4 || depth32 == nullptr) return ReduceDepth32_C(depth32, pitch);
  for (uint32_t y = 0; y < size; ++y) {
    const uint32_t* band = depth32 + ptrdiff_t(4 * y) * pitch;
    uint16_t* out = Base() + (y << levelShifts[0]);
    for (uint32_t x = 0; x < size; x += 4) ReduceFour(band + 4 * x, pitch, out + x);
  }
}

void CDepthPyramid::BuildChain() {
  // The wide steps need eight base values, or four texels, per row.
  if (size < 16) return BuildChain_C();
  FirstLevel(Base(), size, Level(1));
  int l = 2;
  for (; l <= m_levels && (size >> (l - 1)) >= 4; ++l)
    NextLevel(Level(l - 1), size >> (l - 1), Level(l));
  if (l > m_levels) return;
  // The last small levels, as the scalar member builds them.
  for (; l <= m_levels; ++l) {
    const uint32_t side = size >> l;
    for (uint32_t y = 0; y < side; ++y)
      for (uint32_t x = 0; x < side; ++x) {
        const uint32_t* r0 = Level(l - 1) + size_t(2 * y) * (2 * side);
        const uint32_t* r1 = r0 + 2 * side;
        const uint32_t t[4] = {r0[2 * x], r0[2 * x + 1], r1[2 * x], r1[2 * x + 1]};
        int16_t hi = int16_t(t[0]), notLo = int16_t(t[0] >> 16);
        for (uint32_t k = 1; k < 4; ++k) {
          hi = std::max(hi, int16_t(t[k]));
          notLo = std::max(notLo, int16_t(t[k] >> 16));
        }
        Level(l)[(y << levelShifts[l]) + x] = uint32_t(uint16_t(notLo)) << 16 | uint16_t(hi);
      }
  }
}

#else

void CDepthPyramid::ReduceDepth32(const uint32_t* depth32, int32_t pitch) {
  ReduceDepth32_C(depth32, pitch);
}
void CDepthPyramid::BuildChain() { BuildChain_C(); }

#endif
