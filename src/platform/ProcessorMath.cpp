#include "platform/ProcessorMath.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define WENDRIK_HAS_MXCSR 1
#endif

namespace platform {

uint32_t GetMxcsr() {
#ifdef WENDRIK_HAS_MXCSR
  return _mm_getcsr();
#else
  return 0;
#endif
}

ScopedMxcsr::ScopedMxcsr(uint32_t value) : m_saved(GetMxcsr()) {
#ifdef WENDRIK_HAS_MXCSR
  _mm_setcsr(value);
#else
  (void)value;
#endif
}

ScopedMxcsr::~ScopedMxcsr() {
#ifdef WENDRIK_HAS_MXCSR
  _mm_setcsr(m_saved);
#endif
}

float RoundTowardZero(double x) {
  const float f = float(x);  // nearest
  if (std::isnan(x) || std::isinf(x) || double(f) == x) return f;
  // The nearest float lies beyond x: step one float back toward zero.
  if (std::fabs(double(f)) > std::fabs(x)) return std::nextafter(f, 0.0f);
  return f;
}

float RoundToBits(double x, int bits) {
  if (x == 0.0 || std::isnan(x) || std::isinf(x) || bits < 1 || bits > 52) return float(x);
  // Half an ulp of the kept bits added to the magnitude, the rest cleared: halves away from
  // zero, integer operations only, so no rounding mode changes it. A carry moves into the
  // exponent as it should.
  const int drop = 53 - bits;
  uint64_t b = std::bit_cast<uint64_t>(x);
  b += uint64_t(1) << (drop - 1);
  b &= ~((uint64_t(1) << drop) - 1);
  return float(std::bit_cast<double>(b));
}

float RcpEstimateSse(float x) { return RoundToBits(1.0 / double(x), 12); }

float RsqrtEstimateSse(float x) {
  if (x == 0.0f) return std::copysign(std::numeric_limits<float>::infinity(), x);
  return RoundToBits(1.0 / std::sqrt(double(x)), 12);
}

float RcpEstimate3DNow(float x) {
  if (x == 0.0f) return std::copysign(FLT_MAX, x);
  return RoundToBits(1.0 / double(x), 14);
}

float RsqrtEstimate3DNow(float x) {
  if (x == 0.0f) return std::copysign(FLT_MAX, x);
  return RoundToBits(1.0 / std::sqrt(std::fabs(double(x))), 15);
}

}  // namespace platform
