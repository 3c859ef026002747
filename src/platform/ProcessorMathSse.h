#pragma once
// The SSE reciprocal estimate model of ProcessorMath.h computed four lanes at once, bit for bit
// RcpEstimateSse, for the routines that run their lanes in SSE instructions. It must be called
// under round-toward-zero (the kernels' control word, or a ScopedRoundTowardZero): the single
// quotient is then truncated, and the 12-bit rounding (half of the last kept bit added, the rest
// cleared) only asks whether the quotient reaches a midpoint of 13 significant bits, which the
// truncated single does exactly when the exact value does, as long as the quotient is a normal
// single (|x| within 2^-125 .. 2^125). The estimate of 0, an infinity or NaN is the quotient
// itself (as the model gives it); any other lane out of that range takes the scalar model.
#include "platform/ProcessorMath.h"

#if defined(__SSE2__)
#include <emmintrin.h>

#include <limits>

namespace platform {

inline __m128 RcpEstimateSse4(__m128 x) {
  const __m128 magnitude = _mm_and_ps(x, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
  const __m128 normal = _mm_and_ps(_mm_cmpge_ps(magnitude, _mm_set1_ps(0x1p-125f)),
                                   _mm_cmple_ps(magnitude, _mm_set1_ps(0x1p125f)));
  const __m128 special = _mm_or_ps(
      _mm_or_ps(_mm_cmpeq_ps(magnitude, _mm_setzero_ps()),
                _mm_cmpeq_ps(magnitude, _mm_set1_ps(std::numeric_limits<float>::infinity()))),
      _mm_cmpunord_ps(x, x));
  if (_mm_movemask_ps(_mm_or_ps(normal, special)) != 0xF) {
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, x);
    for (float& lane : lanes) lane = RcpEstimateSse(lane);
    return _mm_load_ps(lanes);
  }
  const __m128 q = _mm_div_ps(_mm_set1_ps(1.0f), x);
  const __m128 rounded = _mm_castsi128_ps(_mm_and_si128(
      _mm_add_epi32(_mm_castps_si128(q), _mm_set1_epi32(0x800)), _mm_set1_epi32(~0xFFF)));
  return _mm_or_ps(_mm_and_ps(special, q), _mm_andnot_ps(special, rounded));
}

}  // namespace platform

#endif
