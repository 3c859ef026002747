#include "platform/ProcessorMath.h"

#include <bit>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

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

// With SSE all double arithmetic runs in the SSE unit: its control word alone sets the rounding,
// and putting it back whole restores the caller's mode and status flags (the x87 is not touched).
ScopedRoundTowardZero::ScopedRoundTowardZero() {
#ifdef WENDRIK_HAS_MXCSR
  const uint32_t csr = _mm_getcsr();
  std::memcpy(m_saved, &csr, sizeof csr);
  _mm_setcsr(csr | 0x6000u);
#else
  static_assert(sizeof(std::fenv_t) <= sizeof(m_saved));
  std::fenv_t env;
  std::fegetenv(&env);
  std::memcpy(m_saved, &env, sizeof env);
  std::fesetround(FE_TOWARDZERO);
#endif
}

ScopedRoundTowardZero::~ScopedRoundTowardZero() {
#ifdef WENDRIK_HAS_MXCSR
  uint32_t csr;
  std::memcpy(&csr, m_saved, sizeof csr);
  _mm_setcsr(csr);
#else
  std::fenv_t env;
  std::memcpy(&env, m_saved, sizeof env);
  std::fesetenv(&env);
#endif
}

bool RoundingTowardZero() {
#ifdef WENDRIK_HAS_MXCSR
  return (_mm_getcsr() & 0x6000u) == 0x6000u;
#else
  return std::fegetround() == FE_TOWARDZERO;
#endif
}

namespace {
// r is the nearest value of an exact result whose difference from r is err (same units): step
// toward zero when r lies further from zero than the exact value.
double TowardZero(double r, double err) {
  if (err == 0.0 || std::isnan(r)) return r;
  if (std::isinf(r)) return r;
  if ((r > 0.0) != (err > 0.0)) return std::nextafter(r, 0.0);
  return r;
}
}  // namespace

double AddTowardZero(double a, double b) {
  const double s = a + b;
  if (std::isinf(s) && !std::isinf(a) && !std::isinf(b))
    return std::copysign(std::numeric_limits<double>::max(), s);
  if (std::isinf(s) || std::isnan(s)) return s;
  // Two-sum: the exact error of the rounded sum.
  const double bb = s - a;
  const double err = (a - (s - bb)) + (b - bb);
  if (s == 0.0) return s;
  return TowardZero(s, err);
}

double SubTowardZero(double a, double b) { return AddTowardZero(a, -b); }

double MulTowardZero(double a, double b) {
  const double p = a * b;
  if (std::isinf(p) && !std::isinf(a) && !std::isinf(b))
    return std::copysign(std::numeric_limits<double>::max(), p);
  if (std::isinf(p) || std::isnan(p)) return p;
  if (std::fabs(p) < 0x1p-969) {
    // Near the subnormal range the error term itself would round: compare on scaled operands.
    if (std::fabs(a) > std::fabs(b)) std::swap(a, b);  // scale the smaller: it cannot overflow
    const double as = std::ldexp(a, 200);
    const double hi = as * b;
    const double lo = std::fma(as, b, -hi);
    return TowardZero(p, (hi - std::ldexp(p, 200)) + lo);
  }
  const double err = std::fma(a, b, -p);
  return TowardZero(p, err);
}

double DivTowardZero(double a, double b) {
  const double q = a / b;
  if (std::isinf(q) && !std::isinf(a) && b != 0.0)
    return std::copysign(std::numeric_limits<double>::max(), q);
  if (std::isinf(q) || std::isnan(q) || q == 0.0 || std::isinf(b)) return q;
  if (std::fabs(q) < 0x1p-969 || std::fabs(a) < 0x1p-969) {
    // Scaled so the remainder stays exact.
    const double as = std::ldexp(a, 400);
    const double qs = as / b;
    const double r = std::fma(-qs, b, as);
    const double back = std::ldexp(qs, -400);
    if (std::ldexp(back, 400) != qs) {
      // The scaled quotient does not fit the subnormal result: compare the unscaled one.
      const double diff = qs - std::ldexp(q, 400);
      return TowardZero(q, diff != 0.0 ? diff : (b > 0 ? r : -r));
    }
    return TowardZero(q, b > 0 ? r : -r);
  }
  const double r = std::fma(-q, b, a);  // exact: a - q*b
  return TowardZero(q, b > 0 ? r : -r);
}

float AddToExponentBits(float value, uint32_t bits) {
  return std::bit_cast<float>(std::bit_cast<uint32_t>(value) + bits);
}

float RoundTowardZero(double x) {
  const float f = float(x);  // nearest
  if (std::isnan(x) || std::isinf(x) || double(f) == x) return f;
  // The nearest float lies beyond x: step one float back toward zero.
  if (std::fabs(double(f)) > std::fabs(x)) return std::nextafter(f, 0.0f);
  return f;
}

float RsqrtEstimateSse(float x) {
  if (x == 0.0f) return std::copysign(std::numeric_limits<float>::infinity(), x);
  return RoundToBits(1.0 / std::sqrt(double(x)), 12);
}

float RsqrtEstimate3DNow(float x) {
  if (x == 0.0f) return std::copysign(FLT_MAX, x);
  return RoundToBits(1.0 / std::sqrt(std::fabs(double(x))), 15);
}

}  // namespace platform
