#pragma once
// Scale arithmetic of frames: a zero result stands for "no scale" and becomes 1.0.

// out = a x b, or 1.0 when the product is exactly 0.
inline float& ScaleMul(float& out, float a, float b) {
  out = a * b;
  if (out == 0.0f) out = 1.0f;
  return out;
}
// out = (1 / a) x b, or 1.0 when the result is exactly 0. Multiplying by the reciprocal, not
// dividing, is what the callers' values are tuned to: b / a rounds differently in float.
inline float& ScaleDiv(float& out, float a, float b) {
  out = (1.0f / a) * b;
  if (out == 0.0f) out = 1.0f;
  return out;
}
