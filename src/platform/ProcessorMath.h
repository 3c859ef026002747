#pragma once
// The processor's arithmetic as the processor-specific routine sets expect it: the SSE control
// word they run under, and deterministic models of the reciprocal and reciprocal-square-root
// estimate instructions. The hardware estimates differ between processor makers, so wherever a
// result is checked the models stand in for them; 3DNow! instructions do not exist here at all.
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>

namespace platform {

// The SSE control word of the vertex pipeline's kernels: all exceptions masked, round toward
// zero, no flush to zero.
constexpr uint32_t kKernelMxcsr = 0x7F80;

// Loads a control word into the SSE unit for the lifetime of the guard and puts the caller's back
// afterwards, so the rest of the process keeps rounding to nearest. Code running under it that
// must honour the rounding mode is built with -frounding-math.
class ScopedMxcsr {
 public:
  explicit ScopedMxcsr(uint32_t value = kKernelMxcsr);
  ~ScopedMxcsr();
  ScopedMxcsr(const ScopedMxcsr&) = delete;
  ScopedMxcsr& operator=(const ScopedMxcsr&) = delete;

 private:
  uint32_t m_saved;
};

// Rounds every double operation toward zero (53-bit, as the x87 under control word 0x0E7F) for
// the lifetime of the guard, then puts the caller's rounding mode and status flags back (the SSE
// control word whole where double arithmetic runs in SSE, else the floating-point environment).
// Code that relies on it is built with -frounding-math so the compiler neither folds nor moves its
// arithmetic across the guard.
class ScopedRoundTowardZero {
 public:
  ScopedRoundTowardZero();
  ~ScopedRoundTowardZero();
  ScopedRoundTowardZero(const ScopedRoundTowardZero&) = delete;
  ScopedRoundTowardZero& operator=(const ScopedRoundTowardZero&) = delete;

 private:
  alignas(16) unsigned char m_saved[64];
};

// True while double arithmetic rounds toward zero (under a ScopedRoundTowardZero).
bool RoundingTowardZero();

// The same toward-zero operations without touching the floating-point environment (they must be
// called with the default rounding to nearest): the nearest result, stepped one unit toward zero
// when the exact value lies nearer zero.
double AddTowardZero(double a, double b);
double SubTowardZero(double a, double b);
double MulTowardZero(double a, double b);
double DivTowardZero(double a, double b);

// A float's exponent raised by the given count through its bits (2^31 from 0x0F800000 means
// adding 31): a zero becomes 2^-(127-count) instead of staying zero, as the processor routines
// rely on.
float AddToExponentBits(float value, uint32_t bits);

// The SSE control word now (0x1F80 by default on the host; 0 where there is no SSE unit).
uint32_t GetMxcsr();

// x rounded to the nearest float toward zero.
float RoundTowardZero(double x);

// x rounded to the given number of significant bits (to nearest, halves away from zero), the
// same under every rounding mode. Inline: the per-pixel and per-run estimates call it.
inline float RoundToBits(double x, int bits) {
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

// SSE rcpps / rsqrtps: 12 significant bits; 1/0 and 1/sqrt(0) give an infinity of the input's
// sign, a negative input to the square root NaN.
inline float RcpEstimateSse(float x) { return RoundToBits(1.0 / double(x), 12); }
float RsqrtEstimateSse(float x);
// 3DNow! pfrcp (14 bits) and pfrsqrt (15 bits, of |x|): for 0 the largest finite float of the
// input's sign, as the instructions saturate instead of producing infinities.
// The processor's own estimate bits are not known; these models meet the documented error
// bounds (relative error below 2^-14 and 2^-15), which is all a result may rely on.
inline float RcpEstimate3DNow(float x) {
  if (x == 0.0f) return std::copysign(FLT_MAX, x);
  return RoundToBits(1.0 / double(x), 14);
}
float RsqrtEstimate3DNow(float x);

// 3DNow! pf2id: toward zero, saturating by sign beyond the 32-bit range (2147483647 or
// -2147483648); a NaN gives -2147483648, as the other conversions of the routines do.
inline int32_t TruncSaturate(float x) {
  if (std::isnan(x)) return INT32_MIN;
  if (x >= 2147483648.0f) return INT32_MAX;
  if (x <= -2147483648.0f) return INT32_MIN;
  return int32_t(x);
}

}  // namespace platform
