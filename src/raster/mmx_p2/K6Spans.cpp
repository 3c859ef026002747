// The K6-3D span walk around the MMX class's pixel operations, the K6-3D depth-only spans, and
// the shadow test spans of the three processor classes (one test, three arithmetics).
//
// The walk works out its start values and perspective runs in single precision rounded to
// nearest: full runs of 32 pixels whenever 32 or more remain (the last one interpolates toward
// the column after the span), each run's step the float difference truncated and shifted right
// arithmetically by 5, a final run of 1 to 31 pixels ended at its last pixel through the run
// tables. Pixels come from the same Walker as the MMX spans, so equal texel indexes, depths and
// intensity lanes give equal pixels.
#include <cmath>
#include <type_traits>

#include "platform/ProcessorMath.h"
#include "platform/ProcessorMathSse.h"
#include "raster/mmx_p2/K6Routines.h"
#include "raster/mmx_p2/MxWalker.h"

using namespace mxwalk;

namespace {

inline float Recip(float d) { return platform::RcpEstimate3DNow(d); }
// Fixed-point texture coordinate: the truncated float times 64, modulo 2^32.
inline uint32_t Fixed(float value) { return uint32_t(platform::TruncSaturate(value)) << 6; }
// A full run's step: the difference truncated, then floor(/32) by an arithmetic shift, times 64.
inline uint32_t RunStep(float difference) {
  return uint32_t(platform::TruncSaturate(difference) >> 5) << 6;
}

template <bool Tex8, bool Z, bool P, bool Opacity, bool Gouraud, MxBlend Mode, bool Sse2>
void SpanPath(int32_t first, int32_t end, const RasterEdge* left) {
  Walker<Tex8, Z, Opacity, Gouraud, Sse2, Mode> w;
  InitWalker(w, first);
  const RasterContext& c = Raster;
  RasterScratch& s = MxScratch;
  const int32_t count = end - first;
  const float dx = float(first + 1) - left->x;
  if constexpr (Z) w.zStep = s.zStepFixed;
  int32_t start = 0;  // intensity at the first pixel
  if constexpr (Gouraud) {
    start = platform::TruncSaturate(left->intensity + dx * c.didx);
    w.laneA = uint16_t(start);
    w.laneStep = s.intensityStepQuad[0];
  }
  int32_t k = 0;
  if constexpr (!P) {
    // The second lane as the upper half of I0 | (I0 + step) << 16, as the MMX spans form it.
    if constexpr (Gouraud)
      w.laneB = uint16_t((uint32_t(start) + s.intensityStepFixed) | (uint32_t(start) >> 16));
    const float u = left->u + dx * c.dudx, v = left->v + dx * c.dvdx;
    if constexpr (Z) w.depth = uint32_t(platform::TruncSaturate(left->z + dx * c.dzdx));
    w.Run(Fixed(u), Fixed(v), s.uStepFixed, s.vStepFixed, count, k);
    return;
  }
  // Perspective: the second lane by a 16-bit sum.
  if constexpr (Gouraud) w.laneB = uint16_t(w.laneA + s.intensityStepFixed);
  float z = left->z + dx * c.dzdx;
  float U = left->u + dx * c.dudx, V = left->v + dx * c.dvdx;  // u z and v z
  const float r = Recip(z);
  float u = U * r, v = V * r;
  if constexpr (Z) w.depth = uint32_t(K6DepthScaled(z));
  uint32_t Fu = Fixed(u), Fv = Fixed(v);
  int32_t runs = count >= 32 ? count / 32 : 0;
  const int32_t n = count >= 32 ? count % 32 : count;
  // Each run's far end is worked out before the run before it is drawn, so its reciprocal
  // overlaps those pixels; the values are those of the plain order.
  struct End {
    float z, U, V, u, v;
  };
  const auto farEnd = [](float z0, float U0, float V0) {
    const RasterContext& c = Raster;
    End e{z0 + c.dzdx32, U0 + c.dudx32, V0 + c.dvdx32, 0, 0};
    const float r2 = Recip(e.z);
    e.u = e.U * r2, e.v = e.V * r2;
    return e;
  };
  End next = runs > 0 ? farEnd(z, U, V) : End{};
  for (; runs > 0; --runs) {
    const End end = next;
    if (runs > 1) next = farEnd(end.z, end.U, end.V);
    const uint32_t du = RunStep(end.u - u), dv = RunStep(end.v - v);
    s.uStepPair[0] = s.uStepPair[1] = 2 * du;
    s.vStepPair[0] = s.vStepPair[1] = 2 * dv;
    w.Run(Fu, Fv, du, dv, 32, k);
    // The next run starts afresh from the floats: the affine error never crosses a run.
    z = end.z, U = end.U, V = end.V, u = end.u, v = end.v;
    Fu = Fixed(u), Fv = Fixed(v);
  }
  if (n == 1) {
    w.Run(Fu, Fv, 0, 0, 1, k);
  } else if (n >= 2) {
    const float length = kRuns.lengths[n - 1], reciprocal = kRuns.reciprocals[n - 1];
    const float zl = z + length * c.dzdx;
    const float Ul = U + length * c.dudx, Vl = V + length * c.dvdx;
    const float rl = Recip(zl);
    const float ul = Ul * rl, vl = Vl * rl;
    const uint32_t du = uint32_t(platform::TruncSaturate((ul - u) * reciprocal)) << 6;
    const uint32_t dv = uint32_t(platform::TruncSaturate((vl - v) * reciprocal)) << 6;
    s.uStepPair[0] = s.uStepPair[1] = 2 * du;
    s.vStepPair[0] = s.vStepPair[1] = 2 * dv;
    w.Run(Fu, Fv, du, dv, n, k);
  }
}

template <uint32_t Flags>
void Span(int32_t first, int32_t end, const RasterEdge* left) {
  constexpr bool tex8 = Flags & 0x8000, z = Flags & 0x100, p = Flags & 0x200000;
  constexpr bool opacity = Flags & 0x400000, gouraud = Flags & 0x100000;
  if (GetMxPixelPath() == MxPixelPath::Sse2)
    SpanPath<tex8, z, p, opacity, gouraud, BlendOf(Flags), true>(first, end, left);
  else
    SpanPath<tex8, z, p, opacity, gouraud, BlendOf(Flags), false>(first, end, left);
}

template <typename Entry>
void DepthOnlySpan(int32_t first, int32_t end, const RasterEdge* left) {
  const RasterContext& c = Raster;
  const RasterScratch& s = MxScratch;
  // A start depth of 1.0 or more saturates at 2147483647 (0x7FFF in a 16-bit entry).
  uint32_t z = uint32_t(platform::TruncSaturate(left->z + (float(first + 1) - left->x) * c.dzdx));
  Entry* row = reinterpret_cast<Entry*>(s.zLineAddress);
  for (int32_t x = first; x < end; ++x, z += s.zStepFixed) {
    const Entry value = sizeof(Entry) == 2 ? Entry(z >> 16) : Entry(z);
    if (value >= row[x]) row[x] = value;
  }
}

// The arithmetic of a shadow span: 53 bits with exact divisions, or single precision with the
// SSE or the 3DNow! reciprocal estimate.
enum class ShadowMath { Exact, SseEstimate, K6Estimate };

template <ShadowMath M>
void ShadowSpan(int32_t first, int32_t end) {
  if constexpr (M != ShadowMath::K6Estimate) {
    // These two round toward zero; under their triangle routine the mode is already set.
    if (!platform::RoundingTowardZero()) {
      platform::ScopedRoundTowardZero rounding;
      ShadowSpan<M>(first, end);
      return;
    }
  }
  using Real = std::conditional_t<M == ShadowMath::Exact, double, float>;
  const RasterContext& c = Raster;
  const RasterScratch& s = MxScratch;
  const float* perColumn = c.shadowCoef[1];
  const float* T = c.shadowCoef[3];
  const auto recip = [](Real d) -> Real {
    if constexpr (M == ShadowMath::Exact)
      return 1.0 / d;
    else if constexpr (M == ShadowMath::SseEstimate)
      return platform::RcpEstimateSse(d);
    else
      return Recip(d);
  };
  const auto trunc = [](Real x) -> int32_t {
    if constexpr (M == ShadowMath::K6Estimate)
      return platform::TruncSaturate(x);
    else
      return RasterTrunc(double(x));
  };
  // The forms at the first column itself (no half-pixel offset), lanes 0, 2, 3 (lane 1 is 0).
  Real F0 = Real(first) * Real(perColumn[0]) + Real(c.shadowRow[0]);
  Real F2 = Real(first) * Real(perColumn[2]) + Real(c.shadowRow[2]);
  Real F3 = Real(first) * Real(perColumn[3]) + Real(c.shadowRow[3]);
  const uint32_t* zrow = reinterpret_cast<const uint32_t*>(s.zLineAddress);
  uint16_t* row = reinterpret_cast<uint16_t*>(s.lineAddress);
  const uint16_t colour = uint16_t(c.packedColor);
  for (int32_t x = first; x < end; ++x, F0 = F0 + Real(perColumn[0]), F2 = F2 + Real(perColumn[2]),
               F3 = F3 + Real(perColumn[3])) {
    const int32_t zd = int32_t(zrow[x]);
    // Nothing drawn there. (The other two reach the same end through a NaN column.)
    if constexpr (M == ShadowMath::K6Estimate)
      if (zd == 0) continue;
    Real w;
    if constexpr (M == ShadowMath::Exact)
      w = 2147483520.0 / double(zd);
    else
      w = recip(Real(zd)) * 2147483520.0f;
    const Real h = F0 * w + Real(T[0]);
    const Real q = recip(h);
    const int32_t u = trunc((F2 * w + Real(T[2])) * q + Real(c.shadowOffsetX));
    if (uint32_t(u) & c.texWidthNotMask) continue;
    const int32_t v = trunc((F3 * w + Real(T[3])) * q + Real(c.shadowOffsetY));
    if (uint32_t(v) & c.texHeightNotMask) continue;
    // Past the two mask tests u < width and v < height whatever the map's size (their bits lie
    // within those of width - 1 and height - 1).
    const uint16_t* mapRow =
        reinterpret_cast<const uint16_t*>(c.texPixels + (size_t(uint32_t(v)) << c.texPitchShift));
    const int32_t d = trunc(q * Real(32767.0f));
    // s - d as a signed 32-bit difference.
    if (int32_t(uint32_t(mapRow[u]) - uint32_t(d)) > c.shadowBias) row[x] = colour;
  }
}

#if defined(__SSE2__)

// "ShadowFlatP!!!" four columns at a time: the forms stepped column by column as the scalar span
// steps them, then the estimates, products and truncations of four columns in the lanes, each
// lane the scalar span's operations in the same order; the mask tests, map reads and writes
// column by column. The last columns of a span (fewer than four) go through the scalar span.
void ShadowSpanSse(int32_t first, int32_t end) {
  if (!platform::RoundingTowardZero()) {
    platform::ScopedRoundTowardZero rounding;
    ShadowSpanSse(first, end);
    return;
  }
  const RasterContext& c = Raster;
  const RasterScratch& s = MxScratch;
  const float* perColumn = c.shadowCoef[1];
  const float* T = c.shadowCoef[3];
  float F0 = float(first) * perColumn[0] + c.shadowRow[0];
  float F2 = float(first) * perColumn[2] + c.shadowRow[2];
  float F3 = float(first) * perColumn[3] + c.shadowRow[3];
  const uint32_t* zrow = reinterpret_cast<const uint32_t*>(s.zLineAddress);
  uint16_t* row = reinterpret_cast<uint16_t*>(s.lineAddress);
  const uint16_t colour = uint16_t(c.packedColor);
  const __m128 scale = _mm_set1_ps(2147483520.0f), depthScale = _mm_set1_ps(32767.0f);
  const __m128 t0 = _mm_set1_ps(T[0]), t2 = _mm_set1_ps(T[2]), t3 = _mm_set1_ps(T[3]);
  const __m128 offsetX = _mm_set1_ps(c.shadowOffsetX), offsetY = _mm_set1_ps(c.shadowOffsetY);
  int32_t x = first;
  for (; end - x >= 4; x += 4) {
    alignas(16) float f0[4], f2[4], f3[4];
    for (int k = 0; k < 4; ++k) {
      f0[k] = F0, f2[k] = F2, f3[k] = F3;
      F0 = F0 + perColumn[0], F2 = F2 + perColumn[2], F3 = F3 + perColumn[3];
    }
    const __m128 zd = _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(zrow + x)));
    const __m128 w = _mm_mul_ps(platform::RcpEstimateSse4(zd), scale);
    const __m128 q = platform::RcpEstimateSse4(_mm_add_ps(_mm_mul_ps(_mm_load_ps(f0), w), t0));
    const __m128 uf =
        _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_load_ps(f2), w), t2), q), offsetX);
    const __m128 vf =
        _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_load_ps(f3), w), t3), q), offsetY);
    // Out of range and NaN give 0x80000000, as RasterTrunc does.
    alignas(16) int32_t u[4], v[4], d[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(u), _mm_cvttps_epi32(uf));
    _mm_store_si128(reinterpret_cast<__m128i*>(v), _mm_cvttps_epi32(vf));
    _mm_store_si128(reinterpret_cast<__m128i*>(d), _mm_cvttps_epi32(_mm_mul_ps(q, depthScale)));
    for (int k = 0; k < 4; ++k) {
      if ((uint32_t(u[k]) & c.texWidthNotMask) || (uint32_t(v[k]) & c.texHeightNotMask)) continue;
      const uint16_t* mapRow = reinterpret_cast<const uint16_t*>(
          c.texPixels + (size_t(uint32_t(v[k])) << c.texPitchShift));
      if (int32_t(uint32_t(mapRow[u[k]]) - uint32_t(d[k])) > c.shadowBias) row[x + k] = colour;
    }
  }
  if (x < end) ShadowSpan<ShadowMath::SseEstimate>(x, end);
}

#endif

}  // namespace

#define RASTER_K6_DEFINE_SPAN(flags, group, name)                        \
  void name(int32_t first, int32_t end, RasterEdge* left, RasterEdge*) { \
    Span<flags>(first, end, left);                                       \
  }
RASTER_K6_SPANS(RASTER_K6_DEFINE_SPAN)
#undef RASTER_K6_DEFINE_SPAN

void Zi32b15K63D(int32_t first, int32_t end, RasterEdge* left, RasterEdge*) {
  DepthOnlySpan<uint16_t>(first, end, left);
}
void Zi32b32K63D(int32_t first, int32_t end, RasterEdge* left, RasterEdge*) {
  DepthOnlySpan<uint32_t>(first, end, left);
}

void ShadowFlatPII(int32_t first, int32_t end, RasterEdge*, RasterEdge*) {
  ShadowSpan<ShadowMath::Exact>(first, end);
}
void ShadowFlatP3(int32_t first, int32_t end, RasterEdge*, RasterEdge*) {
#if defined(__SSE2__)
  ShadowSpanSse(first, end);
#else
  ShadowSpan<ShadowMath::SseEstimate>(first, end);
#endif
}
void ShadowFlatP3_C(int32_t first, int32_t end, RasterEdge*, RasterEdge*) {
  ShadowSpan<ShadowMath::SseEstimate>(first, end);
}
void ShadowFlatK63D(int32_t first, int32_t end, RasterEdge*, RasterEdge*) {
  ShadowSpan<ShadowMath::K6Estimate>(first, end);
}
