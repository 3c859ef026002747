#pragma once
// The SSE estimate models computed in the lanes, bit for bit the scalar models of
// platform/ProcessorMath.h: the exact value in double, rounded to 12 significant bits by adding
// half of the last kept bit and clearing the rest. An unordered value passes unchanged, as the
// scalar model returns it.
#if defined(__SSE2__)
#include <emmintrin.h>

#include "platform/ProcessorMathSse.h"

namespace kernels::sse {

inline __m128d Round12(__m128d v) {
  const __m128i half = _mm_set1_epi64x(int64_t(1) << 40);
  const __m128i keep = _mm_set1_epi64x(~((int64_t(1) << 41) - 1));
  const __m128d rounded =
      _mm_castsi128_pd(_mm_and_si128(_mm_add_epi64(_mm_castpd_si128(v), half), keep));
  const __m128d nan = _mm_cmpunord_pd(v, v);
  return _mm_or_pd(_mm_and_pd(nan, v), _mm_andnot_pd(nan, rounded));
}

// rcpps: four lanes (under the kernels' control word, which rounds toward zero).
inline __m128 RcpModel(__m128 x) { return platform::RcpEstimateSse4(x); }

// rcpps: the two low lanes (the upper two of the result are 0).
inline __m128 RcpModel2(__m128 x) {
  return _mm_cvtpd_ps(Round12(_mm_div_pd(_mm_set1_pd(1.0), _mm_cvtps_pd(x))));
}

// rsqrtss: the low lane (0 gives an infinity of its sign, as 1 / sqrt(+-0) does).
inline __m128 RsqrtModel1(__m128 x) {
  const __m128d d = _mm_cvtss_sd(_mm_setzero_pd(), x);
  return _mm_cvtsd_ss(_mm_setzero_ps(), Round12(_mm_div_sd(_mm_set1_pd(1.0), _mm_sqrt_sd(d, d))));
}

}  // namespace kernels::sse

#endif
