// The span walk and the opaque pixel operations of the MMX-class rows. The walk works on
// U = u * 64 and V = v * 64 modulo 2^32, a 32-bit depth stepped over every pixel and two 16-bit
// intensity lanes stepped in pairs with signed saturation. The perspective walk is exact at every
// 32nd pixel (logical-shift steps between boundaries) and ends with a run of 1 to 32 pixels whose
// far end is its own last pixel.
#include <bit>
#include <cfenv>

#include "platform/ProcessorMath.h"
#include "raster/mmx_p2/MxRoutines.h"
#include "raster/mmx_p2/MxWalker.h"

using namespace mxwalk;

namespace {

#ifdef RASTER_MX_SSE2
MxPixelPath s_path = MxPixelPath::Sse2;
#else
MxPixelPath s_path = MxPixelPath::Scalar;
#endif

inline float Store(double value) { return float(value); }

}  // namespace

bool MxSse2Available() {
#ifdef RASTER_MX_SSE2
  return true;
#else
  return false;
#endif
}

void SetMxPixelPath(MxPixelPath path) { s_path = MxSse2Available() ? path : MxPixelPath::Scalar; }
MxPixelPath GetMxPixelPath() { return s_path; }

uint16_t MxShadeTexel(uint16_t texel, uint32_t level, uint16_t redBlueMask, uint16_t greenMask) {
  return ShadeTexel(texel, level, redBlueMask, greenMask);
}

uint16_t MxAddSaturate(uint16_t lane, uint16_t step) {
  return uint16_t(platform::Lanes<platform::LanePath::Scalar>::AddsS16(lane, step));
}

void MxShadeTexelPairSse2(const uint16_t texels[2], const uint32_t levels[2], uint16_t redBlueMask,
                          uint16_t greenMask, uint16_t out[2]) {
#ifdef RASTER_MX_SSE2
  // Lanes (32-bit): pixel 0, pixel 1. Low half red-and-blue, high half green.
  const __m128i t = _mm_setr_epi32(texels[0], texels[1], 0, 0);
  const __m128i rb = _mm_set1_epi32(redBlueMask), gm = _mm_set1_epi32(greenMask);
  const __m128i l32 = _mm_setr_epi32(int(levels[0] & 0xffff), int(levels[1] & 0xffff), 0, 0);
  const __m128i l16 = _mm_or_si128(l32, _mm_slli_epi32(l32, 16));  // level in both halves
  const __m128i a = _mm_and_si128(t, rb), g = _mm_and_si128(t, gm);
  const __m128i green = _mm_and_si128(_mm_srli_epi16(_mm_mullo_epi16(g, l16), 5), gm);
  const __m128i w = _mm_slli_epi32(_mm_or_si128(_mm_slli_epi32(g, 16), a), 5);
  const __m128i redBlue = _mm_and_si128(_mm_srli_epi32(_mm_mullo_epi16(w, l16), 10), rb);
  const __m128i result = _mm_or_si128(green, redBlue);
  out[0] = uint16_t(_mm_cvtsi128_si32(result));
  out[1] = uint16_t(_mm_cvtsi128_si32(_mm_srli_si128(result, 4)));
#else
  for (int i = 0; i < 2; ++i) out[i] = MxShadeTexel(texels[i], levels[i], redBlueMask, greenMask);
#endif
}

uint16_t MxBlendPixel(MxBlend mode, uint16_t d, uint16_t t, const MxBlendInputs& in,
                      MxPixelPath path) {
  // The spans blend with the plain integer form; the lane form is its twin, kept for the
  // SSE2 path so the two are checked against each other and the closed forms.
  if (path == MxPixelPath::Sse2 && MxSse2Available())
    return BlendLanes<platform::LanePath::Sse2>(mode, d, t, in);
  return BlendDirect(mode, d, t, in);
}

namespace {

template <bool Tex8, bool Z, bool P, bool Opacity, bool Gouraud, MxBlend Mode, bool Sse2>
void SpanPath(int32_t first, int32_t end, RasterEdge* left) {
  Walker<Tex8, Z, Opacity, Gouraud, Sse2, Mode> w;
  InitWalker(w, first);
  const RasterContext& c = Raster;
  RasterScratch& s = MxScratch;

  s.spanStart = first + 1;
  const int32_t n = end - first;
  const double dx = double(s.spanStart) - double(left->x);
  if constexpr (Gouraud) {
    const int32_t start = RasterTrunc(double(left->intensity) + double(c.didx) * dx);
    w.laneA = uint16_t(start);
    w.laneB = uint16_t((uint32_t(start) + s.intensityStepFixed) | (uint32_t(start) >> 16));
    w.laneStep = s.intensityStepQuad[0];
  }
  if constexpr (Z) w.zStep = s.zStepFixed;
  int32_t k = 0;
  if constexpr (!P) {
    const int32_t spanU = RasterTrunc(double(left->u) + double(c.dudx) * dx);
    const int32_t spanV = RasterTrunc(double(left->v) + double(c.dvdx) * dx);
    if constexpr (Z) w.depth = uint32_t(RasterTrunc(double(left->z) + double(c.dzdx) * dx));
    w.Run(uint32_t(spanU) << 6, uint32_t(spanV) << 6, s.uStepFixed, s.vStepFixed, n, k);
  } else {
    double q = double(left->z) + double(c.dzdx) * dx;
    double Pu = double(left->u) + double(c.dudx) * dx;
    double Sv = double(left->v) + double(c.dvdx) * dx;
    double r = 1.0 / q;
    double u = r * Pu, v = r * Sv;
    uint32_t entryU = uint32_t(RasterTrunc(u)), entryV = uint32_t(RasterTrunc(v));
    float lastRunU = Store(u), lastRunV = Store(v);
    if constexpr (Z) w.depth = uint32_t(RasterTrunc(double(Store(q)) * 2147483648.0));
    int32_t fullRuns = 0, m = n;
    if (n > 32) {
      fullRuns = n / 32;
      m = n % 32;
      if (m == 0) --fullRuns, m = 32;
    }
    // Boundaries do not depend on pixels, so each is computed one run ahead: its division
    // overlaps the pixels of the run before it, and any width draws what an unbounded boundary
    // array would.
    struct Boundary {
      double q, Pu, Sv, u, v;
      uint32_t U, V;
    };
    const auto advance = [](Boundary b) {
      const RasterContext& c = Raster;
      b.q = b.q + double(c.dzdx32);
      b.Pu = b.Pu + double(c.dudx32);
      b.Sv = b.Sv + double(c.dvdx32);
      const double rb = 1.0 / b.q;
      b.u = rb * b.Pu;
      b.v = rb * b.Sv;
      b.U = uint32_t(RasterTrunc(b.u));
      b.V = uint32_t(RasterTrunc(b.v));
      return b;
    };
    Boundary entry{q, Pu, Sv, u, v, entryU, entryV};
    Boundary next = fullRuns > 0 ? advance(entry) : entry;
    for (int32_t run = 1; run <= fullRuns; ++run) {
      const Boundary after = run < fullRuns ? advance(next) : next;
      const uint32_t du = 64u * ((next.U >> 5) - (entry.U >> 5));
      const uint32_t dv = 64u * ((next.V >> 5) - (entry.V >> 5));
      w.Run(entry.U << 6, entry.V << 6, du, dv, 32, k);
      entry = next;
      next = after;
    }
    if (fullRuns > 0) lastRunU = Store(entry.u), lastRunV = Store(entry.v);
    q = entry.q;
    Pu = entry.Pu;
    Sv = entry.Sv;
    entryU = entry.U;
    entryV = entry.V;
    const double t = double(kRuns.lengths[m - 1]);
    const double qe = q + double(c.dzdx) * t;
    const double re = 1.0 / qe;
    const double ue = (Pu + double(c.dudx) * t) * re;
    const double ve = (Sv + double(c.dvdx) * t) * re;
    const double reciprocal = double(kRuns.reciprocals[m - 1]);
    const uint32_t du = uint32_t(RasterTrunc((ue - double(lastRunU)) * reciprocal)) << 6;
    const uint32_t dv = uint32_t(RasterTrunc((ve - double(lastRunV)) * reciprocal)) << 6;
    w.Run(entryU << 6, entryV << 6, du, dv, m, k);
  }
}

template <bool Tex8, bool Z, bool P, bool Opacity, bool Gouraud, MxBlend Mode = MxBlend::Opaque>
void Span(int32_t first, int32_t end, RasterEdge* left) {
  // A span called on its own (tests, benchmarks) computes under the same rounding as under its
  // triangle routine, which has already set it.
  if (!platform::RoundingTowardZero()) {
    platform::ScopedRoundTowardZero rounding;
    Span<Tex8, Z, P, Opacity, Gouraud, Mode>(first, end, left);
    return;
  }
  if (s_path == MxPixelPath::Sse2)
    SpanPath<Tex8, Z, P, Opacity, Gouraud, Mode, true>(first, end, left);
  else
    SpanPath<Tex8, Z, P, Opacity, Gouraud, Mode, false>(first, end, left);
}

constexpr bool HasWord(const char* name, const char* word) {
  for (const char* p = name; *p; ++p) {
    const char *a = p, *b = word;
    while (*a && *b && *a == *b) ++a, ++b;
    if (!*b) return true;
  }
  return false;
}

}  // namespace

#define RASTER_MX_DEFINE_SPAN(group, name)                                                  \
  void name(int32_t first, int32_t end, RasterEdge* left, RasterEdge*) {                    \
    Span<HasWord(#name, "Texture8"), HasWord(#name, "Zi32"), HasWord(#name, "Perspective"), \
         HasWord(#name, "Opacity"), HasWord(#name, "Gouraud")>(first, end, left);           \
  }
RASTER_MX_OPAQUE_SPANS(RASTER_MX_DEFINE_SPAN)
#undef RASTER_MX_DEFINE_SPAN

#define RASTER_MX_DEFINE_BLEND_SPAN(flags, group, name)                                       \
  void name(int32_t first, int32_t end, RasterEdge* left, RasterEdge*) {                      \
    Span<((flags)&0x8000) != 0, ((flags)&0x100) != 0, ((flags)&0x200000) != 0,                \
         ((flags)&0x400000) != 0, ((flags)&0x100000) != 0, BlendOf(flags)>(first, end, left); \
  }
RASTER_MX_BLEND_SPANS(RASTER_MX_DEFINE_BLEND_SPAN)
#undef RASTER_MX_DEFINE_BLEND_SPAN

namespace {

// Start depths of 1.0 or more do not fit the signed conversion and give 0x80000000 (0x8000 in a
// 16-bit entry), as the processor's conversion does.
template <typename Entry>
void DepthOnlySpan(int32_t first, int32_t end, RasterEdge* left) {
  if (!platform::RoundingTowardZero()) {
    platform::ScopedRoundTowardZero rounding;
    DepthOnlySpan<Entry>(first, end, left);
    return;
  }
  const RasterContext& c = Raster;
  RasterScratch& s = MxScratch;
  s.spanStart = first + 1;
  uint32_t z = uint32_t(
      RasterTrunc(double(left->z) + double(c.dzdx) * (double(s.spanStart) - double(left->x))));
  Entry* row = reinterpret_cast<Entry*>(s.zLineAddress);
  for (int32_t x = first; x < end; ++x, z += s.zStepFixed) {
    const Entry value = sizeof(Entry) == 2 ? Entry(z >> 16) : Entry(z);
    if (value >= row[x]) row[x] = value;
  }
}

}  // namespace

void Zi32b15AsmMMX3(int32_t first, int32_t end, RasterEdge* left, RasterEdge*) {
  DepthOnlySpan<uint16_t>(first, end, left);
}
void Zi32b32AsmMMX3(int32_t first, int32_t end, RasterEdge* left, RasterEdge*) {
  DepthOnlySpan<uint32_t>(first, end, left);
}
