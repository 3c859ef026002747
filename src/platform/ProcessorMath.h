#pragma once
// The processor's arithmetic as the processor-specific routine sets expect it: the SSE control
// word they run under, and deterministic models of the reciprocal and reciprocal-square-root
// estimate instructions. The hardware estimates differ between processor makers, so wherever a
// result is checked the models stand in for them; 3DNow! instructions do not exist here at all.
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

// The SSE control word now (0x1F80 by default on the host; 0 where there is no SSE unit).
uint32_t GetMxcsr();

// x rounded to the nearest float toward zero.
float RoundTowardZero(double x);

// x rounded to the given number of significant bits (to nearest, halves away from zero), the
// same under every rounding mode.
float RoundToBits(double x, int bits);

// SSE rcpps / rsqrtps: 12 significant bits; 1/0 and 1/sqrt(0) give an infinity of the input's
// sign, a negative input to the square root NaN.
float RcpEstimateSse(float x);
float RsqrtEstimateSse(float x);
// 3DNow! pfrcp (14 bits) and pfrsqrt (15 bits, of |x|): for 0 the largest finite float of the
// input's sign, as the instructions saturate instead of producing infinities.
float RcpEstimate3DNow(float x);
float RsqrtEstimate3DNow(float x);

}  // namespace platform
