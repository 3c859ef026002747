#pragma once
// The span walk's pixel machinery shared by the MMX-class and K6-3D spans: texel fetch, colour
// key, shading, the blends and the depth test, one pixel or one affine run at a time. The two
// families differ only in how they work out start values and perspective runs, so a pixel with
// the same texel index, depth and intensity lane comes out the same in both.
#include <algorithm>
#include <cassert>
#include <cstring>

#include "platform/ProcessorLanes.h"
#include "raster/mmx_p2/MxRoutines.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define RASTER_MX_SSE2 1
#endif

namespace mxwalk {

// Run length tables: entry k holds k and 1/k (entry 0 holds 0).
struct RunTables {
  float lengths[64];
  float reciprocals[64];
  constexpr RunTables() : lengths(), reciprocals() {
    for (int k = 0; k < 64; ++k) {
      lengths[k] = float(k);
      reciprocals[k] = k ? float(1.0 / k) : 0.0f;  // nearest, fixed when the program is built
    }
  }
};
inline constexpr RunTables kRuns;

// The blends work on one pixel in the low lanes of a 64-bit register: the red-and-blue part in
// word 0 and the green part in word 1, the layout of the factor words.
template <platform::LanePath P>
uint16_t BlendLanes(MxBlend mode, uint16_t d, uint16_t t, const MxBlendInputs& in) {
  using L = platform::Lanes<P>;
  const uint64_t m0 = in.redBlueMask, m1 = in.greenMask;
  const uint64_t dRB = d & m0, dG = d & m1;
  const auto join = [&](uint64_t rb, uint64_t g) { return uint16_t((rb & m0) | (g & m1)); };
  switch (mode) {
    case MxBlend::Opaque:
      return t;
    case MxBlend::Add:
      // The fills set the texel's bits above each channel within its byte or word, so a sum
      // past the channel's maximum carries out and saturates the whole byte or word.
      return join(L::AddsU8(dRB, t | in.redBlueFill), L::AddsU16(dG, t | in.greenFill));
    case MxBlend::SrcSub:
      return join(L::SubsU8(t & m0, dRB), L::SubsU16(t & m1, dG));
    case MxBlend::DestSub:
      return join(L::SubsU8(dRB, t & m0), L::SubsU16(dG, t & m1));
    case MxBlend::Interpolate:
      break;
    default: {
      // Weighted texel: green above red-and-blue, shifted left by 5 so red reaches the upper
      // half; blue times fb in the lower half, red times fr in the upper, then doubled bytewise.
      const uint64_t tRB = t & m0, tG = t & m1;
      const uint64_t w = ((tG << 16) | tRB) << 5 & 0xFFFFFFFFu;
      const uint64_t products = L::MulLo16(w, uint64_t(in.red) << 16 | in.blue);
      const uint64_t half = L::Srl32(products, 10) & m0;
      uint64_t rb = L::AddsU8(half, half);
      uint64_t g = L::Srl16(L::MulLo16(tG, in.green), 4);
      if (mode == MxBlend::AddVar)
        return join(L::AddsU8(dRB | in.redBlueFill, rb), L::AddsU16(dG | in.greenFill, g));
      // The subtractions clamp the terms at the channel maxima first.
      rb = L::AddsU8(rb, in.redBlueFill) & m0;
      g = L::AddsU16(g, in.greenFill) & m1;
      if (mode == MxBlend::SrcSubVar) return join(L::SubsU8(rb, dRB), L::SubsU16(g, dG));
      return join(L::SubsU8(dRB, rb), L::SubsU16(dG, g));
    }
  }
  // Interpolation: each channel's difference in a signed 16-bit lane (blue, green, red), times
  // its factor, shifted right arithmetically by 5 and added back to the target's channel. On a
  // 5-5-5 target red moves on its upper four bits and keeps the target's lowest red bit.
  const bool x555 = in.redBlueMask == 0x7C1F;
  const unsigned redAt = x555 ? 10 : 11;
  const uint32_t tR = (t >> redAt) & 31, dR = (d >> redAt) & 31;
  const uint32_t greenMax = x555 ? 31 : 63;
  const uint32_t tRed = x555 ? tR >> 1 : tR, dRed = x555 ? dR >> 1 : dR;
  const uint64_t tl = uint64_t(t & 31) | uint64_t((t >> 5) & greenMax) << 16 | uint64_t(tRed) << 32;
  const uint64_t dl = uint64_t(d & 31) | uint64_t((d >> 5) & greenMax) << 16 | uint64_t(dRed) << 32;
  const uint64_t factors = uint64_t(in.blue) | uint64_t(in.green) << 16 | uint64_t(in.red) << 32;
  // Lane differences wrap modulo 2^16: the signed value of each is the difference.
  const uint64_t diff = ((tl | 0x0000'8000'8000'8000ull) - dl) ^ 0x0000'8000'8000'8000ull;
  const uint64_t moved = L::Sra16(L::MulLo16(diff, factors), 5);
  // The sums lie within each channel's range: the saturation never acts.
  const uint64_t sum = L::AddsS16(dl, moved);
  const uint32_t blue = uint32_t(sum) & 0xFFFF, green = uint32_t(sum >> 16) & 0xFFFF;
  uint32_t red = uint32_t(sum >> 32) & 0xFFFF;
  if (x555) red = red << 1 | (dR & 1);
  return uint16_t(((red & 31) << redAt) | ((green & greenMax) << 5) | (blue & 31));
}

// The same blends in plain integer arithmetic on the packed pixel: only the low one or two lanes
// of each operation above ever hold anything, so the walk does per channel group what the lane
// operations do, for the same bits at a fraction of the cost of moving every pixel through
// vector registers.
namespace direct {
#define MX_INLINE [[gnu::always_inline]] inline
MX_INLINE uint32_t AddsU8(uint32_t a, uint32_t b) {
  const uint32_t lo = std::min((a & 0xFFu) + (b & 0xFFu), 0xFFu);
  const uint32_t hi = std::min((a >> 8 & 0xFFu) + (b >> 8 & 0xFFu), 0xFFu);
  return hi << 8 | lo;
}
MX_INLINE uint32_t SubsU8(uint32_t a, uint32_t b) {
  const uint32_t al = a & 0xFFu, bl = b & 0xFFu, ah = a >> 8 & 0xFFu, bh = b >> 8 & 0xFFu;
  return (ah > bh ? ah - bh : 0u) << 8 | (al > bl ? al - bl : 0u);
}
MX_INLINE uint32_t AddsU16(uint32_t a, uint32_t b) { return std::min(a + b, 0xFFFFu); }
MX_INLINE uint32_t SubsU16(uint32_t a, uint32_t b) { return a > b ? a - b : 0u; }
// d + (t - d) x f / 32 in a signed 16-bit lane, as the interpolation's lanes compute it.
MX_INLINE uint32_t Lerp(uint32_t t, uint32_t d, uint32_t f) {
  const int32_t moved = int16_t(uint16_t(uint32_t(uint16_t(t - d)) * f)) >> 5;
  return uint32_t(uint16_t(std::clamp(int32_t(d) + moved, -32768, 32767)));
}
}  // namespace direct

MX_INLINE uint16_t BlendDirect(MxBlend mode, uint16_t d, uint16_t t, const MxBlendInputs& in) {
  using namespace direct;
  const uint32_t m0 = in.redBlueMask, m1 = in.greenMask;
  const uint32_t dRB = d & m0, dG = d & m1;
  const auto join = [&](uint32_t rb, uint32_t g) { return uint16_t((rb & m0) | (g & m1)); };
  switch (mode) {
    case MxBlend::Opaque:
      return t;
    case MxBlend::Add:
      return join(AddsU8(dRB, t | in.redBlueFill), AddsU16(dG, uint32_t(t | in.greenFill)));
    case MxBlend::SrcSub:
      return join(SubsU8(t & m0, dRB), SubsU16(t & m1, dG));
    case MxBlend::DestSub:
      return join(SubsU8(dRB, t & m0), SubsU16(dG, t & m1));
    case MxBlend::Interpolate:
      break;
    default: {
      const uint32_t tRB = t & m0, tG = t & m1;
      const uint32_t w = ((tG << 16) | tRB) << 5;
      const uint32_t products =
          uint32_t(uint16_t((w >> 16) * in.red)) << 16 | uint16_t(uint16_t(w) * in.blue);
      const uint32_t half = (products >> 10) & m0;
      uint32_t rb = AddsU8(half, half);
      uint32_t g = uint32_t(uint16_t(tG * in.green)) >> 4;
      if (mode == MxBlend::AddVar)
        return join(AddsU8(dRB | in.redBlueFill, rb), AddsU16(dG | in.greenFill, g));
      rb = AddsU8(rb, in.redBlueFill) & m0;
      g = AddsU16(g, in.greenFill) & m1;
      if (mode == MxBlend::SrcSubVar) return join(SubsU8(rb, dRB), SubsU16(g, dG));
      return join(SubsU8(dRB, rb), SubsU16(dG, g));
    }
  }
  const bool x555 = in.redBlueMask == 0x7C1F;
  const unsigned redAt = x555 ? 10 : 11;
  const uint32_t tR = (t >> redAt) & 31, dR = (d >> redAt) & 31;
  const uint32_t greenMax = x555 ? 31 : 63;
  const uint32_t blue = Lerp(t & 31u, d & 31u, in.blue);
  const uint32_t green = Lerp((t >> 5) & greenMax, (d >> 5) & greenMax, in.green);
  uint32_t red = x555 ? Lerp(tR >> 1, dR >> 1, in.red) : Lerp(tR, dR, in.red);
  if (x555) red = red << 1 | (dR & 1);
  return uint16_t(((red & 31) << redAt) | ((green & greenMax) << 5) | (blue & 31));
}

// A 16-bit texel shaded by a level of 0..31 (32 = unchanged), each channel group times the level
// in 16-bit products.
MX_INLINE uint16_t ShadeTexel(uint16_t texel, uint32_t level, uint16_t redBlueMask,
                              uint16_t greenMask) {
  const uint16_t l = uint16_t(level);
  const uint32_t a = texel & redBlueMask;
  const uint32_t g = texel & greenMask;
  const uint16_t green = uint16_t(uint16_t(g * l) >> 5) & greenMask;
  // Green above red-and-blue, shifted so red reaches the upper half; each half times the level.
  const uint32_t w = ((g << 16) | a) << 5;
  const uint32_t lo = uint16_t(uint16_t(w) * l);
  const uint32_t hi = uint16_t(uint16_t(w >> 16) * l);
  const uint16_t redBlue = uint16_t(((hi << 16) | lo) >> 10) & redBlueMask;
  return green | redBlue;
}
#undef MX_INLINE

// What one pixel needs beyond its coordinates, read from the context once per span.
struct SpanInputs {
  const uint8_t* texels;
  uint32_t uMask, vMask;
  uint32_t texelShift;
  uint32_t colorKey;
  const uint16_t* palette;  // 8-bit texels: the 35 rows of 256 entries
  uint16_t redBlueMask, greenMask;
};

template <bool Tex8>
inline uint32_t Texel(const SpanInputs& in, uint32_t U, uint32_t V) {
  const uint64_t index = uint64_t((U & in.uMask) | (V & in.vMask)) >> in.texelShift;
  if constexpr (Tex8)
    return in.texels[index];
  else
    return reinterpret_cast<const uint16_t*>(in.texels)[index];
}

// The walk's state: pixel k of the span, coordinates of the current run, depth, lanes.
template <bool Tex8, bool Z, bool Opacity, bool Gouraud, bool Sse2, MxBlend Mode>
struct Walker {
  static constexpr bool kTex8 = Tex8, kZ = Z;
  SpanInputs in;
  MxBlendInputs blend;
  uint16_t* target;
  uint32_t* zrow;
  uint32_t depth = 0, zStep = 0;
  uint16_t laneA = 0, laneB = 0, laneStep = 0;

  // Draws m pixels from (U, V) with per-pixel steps (du, dv), pixel count k so far in the span.
  // k is the walk's only counter and stops at the run's end, so no count passes its bound.
  void Run(uint32_t U, uint32_t V, uint32_t du, uint32_t dv, int32_t m, int32_t& k) {
    const int32_t end = k + m;
#ifdef RASTER_MX_SSE2
    if constexpr (Sse2 && !Gouraud && Mode == MxBlend::Opaque) Blocks(U, V, du, dv, end, k);
    if constexpr (Sse2 && Mode != MxBlend::Opaque) BlendBlocks(U, V, du, dv, end, k);
#endif
    // Pixels in pairs: the lanes give pixel 2j lane A and 2j + 1 lane B, stepped after each pair.
    for (; k < end; ++k) {
      const bool second = (k & 1) != 0;
      Pixel(k, U, V, second ? laneB : laneA, second);
      U += du;
      V += dv;
      if (second) StepLanes();
    }
  }

#ifdef RASTER_MX_SSE2
  // Four pixels at a time (unshaded spans) while four remain before `end`: coordinates, texel
  // indexes and the depth test in SSE2 lanes, the same values the one-pixel walk gives. Advances
  // U, V and k past the pixels drawn.
  void Blocks(uint32_t& U, uint32_t& V, uint32_t du, uint32_t dv, int32_t end, int32_t& k) {
    if (end - k < 4) return;
    const int32_t start = k;
    __m128i vu = _mm_setr_epi32(int(U), int(U + du), int(U + 2 * du), int(U + 3 * du));
    __m128i vv = _mm_setr_epi32(int(V), int(V + dv), int(V + 2 * dv), int(V + 3 * dv));
    const __m128i su = _mm_set1_epi32(int(4 * du)), sv = _mm_set1_epi32(int(4 * dv));
    const __m128i um = _mm_set1_epi32(int(in.uMask)), vm = _mm_set1_epi32(int(in.vMask));
    const __m128i shift = _mm_cvtsi32_si128(int(in.texelShift));
    const uint32_t z0 = depth + uint32_t(k) * zStep;
    __m128i vz = _mm_setr_epi32(int(z0), int(z0 + zStep), int(z0 + 2 * zStep), int(z0 + 3 * zStep));
    const __m128i sz = _mm_set1_epi32(int(4 * zStep));
    const __m128i sign = _mm_set1_epi32(int(0x80000000u));
    for (; end - k >= 4; k += 4) {
      const __m128i index =
          _mm_srl_epi32(_mm_or_si128(_mm_and_si128(vu, um), _mm_and_si128(vv, vm)), shift);
      alignas(16) uint32_t ix[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(ix), index);
      uint32_t t[4];
      for (int j = 0; j < 4; ++j) {
        if constexpr (Tex8)
          t[j] = in.texels[ix[j]];
        else
          t[j] = reinterpret_cast<const uint16_t*>(in.texels)[ix[j]];
      }
      int draw = 0xF;
      if constexpr (Z) {
        const __m128i stored = _mm_loadu_si128(reinterpret_cast<const __m128i*>(zrow + k));
        const __m128i fails = _mm_cmpgt_epi32(_mm_xor_si128(stored, sign), _mm_xor_si128(vz, sign));
        draw &= ~_mm_movemask_ps(_mm_castsi128_ps(fails));
      }
      if constexpr (Opacity)
        for (int j = 0; j < 4; ++j)
          if (t[j] == in.colorKey) draw &= ~(1 << j);
      if (draw == 0xF) {
        uint64_t four = 0;
        for (int j = 0; j < 4; ++j)
          four |= uint64_t(Tex8 ? in.palette[t[j]] : uint16_t(t[j])) << (16 * j);
        std::memcpy(target + k, &four, sizeof four);
        if constexpr (Z) _mm_storeu_si128(reinterpret_cast<__m128i*>(zrow + k), vz);
      } else if (draw) {
        alignas(16) uint32_t z[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(z), vz);
        for (int j = 0; j < 4; ++j)
          if (draw & (1 << j)) {
            target[k + j] = Tex8 ? in.palette[t[j]] : uint16_t(t[j]);
            if constexpr (Z) zrow[k + j] = z[j];
          }
      }
      vu = _mm_add_epi32(vu, su);
      vv = _mm_add_epi32(vv, sv);
      vz = _mm_add_epi32(vz, sz);
    }
    U += uint32_t(k - start) * du;
    V += uint32_t(k - start) * dv;
  }
#endif

#ifdef RASTER_MX_SSE2
  // The blends eight pixels at a time: texels fetched, shaded and keyed one by one (the shading
  // lanes step as in the one-pixel walk), then the depth test and the blend in SSE2 lanes, with
  // the arithmetic of BlendDirect, while eight remain before `end`. Advances U, V and k past the
  // pixels drawn.
  void BlendBlocks(uint32_t& U, uint32_t& V, uint32_t du, uint32_t dv, int32_t end, int32_t& k) {
    const __m128i sign = _mm_set1_epi32(int(0x80000000u));
    for (; end - k >= 8; k += 8) {
      alignas(16) uint16_t colours[8];
      alignas(16) uint16_t keep[8];
      for (int j = 0; j < 8; ++j) {
        const bool second = ((k + j) & 1) != 0;
        const uint16_t lane = second ? laneB : laneA;
        const uint32_t t = Texel<Tex8>(in, U, V);
        U += du;
        V += dv;
        if (second) StepLanes();
        keep[j] = 0;
        if constexpr (Opacity) keep[j] = t == in.colorKey ? 0xFFFF : 0;
        if constexpr (Tex8)
          colours[j] = Gouraud ? in.palette[768 + 256 * ((lane >> 10) & 31) + t] : in.palette[t];
        else if constexpr (Gouraud)
          colours[j] = ShadeTexel(uint16_t(t), uint32_t(lane) >> 10, in.redBlueMask, in.greenMask);
        else
          colours[j] = uint16_t(t);
      }
      __m128i kept = _mm_load_si128(reinterpret_cast<const __m128i*>(keep));
      if constexpr (Z) {
        // A pixel whose stored depth is above its own keeps the target.
        const uint32_t z0 = depth + uint32_t(k) * zStep;
        alignas(16) uint32_t z[8];
        for (int j = 0; j < 8; ++j) z[j] = z0 + uint32_t(j) * zStep;
        const __m128i lo = _mm_load_si128(reinterpret_cast<const __m128i*>(z));
        const __m128i hi = _mm_load_si128(reinterpret_cast<const __m128i*>(z + 4));
        const __m128i storedLo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(zrow + k));
        const __m128i storedHi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(zrow + k + 4));
        const __m128i failLo =
            _mm_cmpgt_epi32(_mm_xor_si128(storedLo, sign), _mm_xor_si128(lo, sign));
        const __m128i failHi =
            _mm_cmpgt_epi32(_mm_xor_si128(storedHi, sign), _mm_xor_si128(hi, sign));
        kept = _mm_or_si128(kept, _mm_packs_epi32(failLo, failHi));
      }
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(target + k));
      const __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(colours));
      const __m128i blended = BlendEight(d, c);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(target + k),
                       _mm_or_si128(_mm_and_si128(kept, d), _mm_andnot_si128(kept, blended)));
    }
  }

  // BlendDirect on eight pixels, one per 16-bit lane.
  __m128i BlendEight(__m128i d, __m128i t) const {
    const __m128i m0 = _mm_set1_epi16(short(blend.redBlueMask));
    const __m128i m1 = _mm_set1_epi16(short(blend.greenMask));
    const __m128i fillRB = _mm_set1_epi16(short(blend.redBlueFill));
    const __m128i fillG = _mm_set1_epi16(short(blend.greenFill));
    const __m128i dRB = _mm_and_si128(d, m0), dG = _mm_and_si128(d, m1);
    const auto join = [&](__m128i rb, __m128i g) {
      return _mm_or_si128(_mm_and_si128(rb, m0), _mm_and_si128(g, m1));
    };
    if constexpr (Mode == MxBlend::Add) {
      return join(_mm_adds_epu8(dRB, _mm_or_si128(t, fillRB)),
                  _mm_adds_epu16(dG, _mm_or_si128(t, fillG)));
    } else if constexpr (Mode == MxBlend::SrcSub) {
      return join(_mm_subs_epu8(_mm_and_si128(t, m0), dRB),
                  _mm_subs_epu16(_mm_and_si128(t, m1), dG));
    } else if constexpr (Mode == MxBlend::DestSub) {
      return join(_mm_subs_epu8(dRB, _mm_and_si128(t, m0)),
                  _mm_subs_epu16(dG, _mm_and_si128(t, m1)));
    } else if constexpr (Mode == MxBlend::Interpolate) {
      const bool x555 = blend.redBlueMask == 0x7C1F;
      const __m128i redAt = _mm_cvtsi32_si128(x555 ? 10 : 11);
      const __m128i five = _mm_set1_epi16(31);  // a five-bit channel's maximum
      const __m128i greenMax = _mm_set1_epi16(short(x555 ? 31 : 63));
      const auto lerp = [](__m128i tc, __m128i dc, uint16_t f) {
        const __m128i moved =
            _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(tc, dc), _mm_set1_epi16(short(f))), 5);
        return _mm_adds_epi16(dc, moved);
      };
      const __m128i blue = lerp(_mm_and_si128(t, five), _mm_and_si128(d, five), blend.blue);
      const __m128i green = lerp(_mm_and_si128(_mm_srli_epi16(t, 5), greenMax),
                                 _mm_and_si128(_mm_srli_epi16(d, 5), greenMax), blend.green);
      const __m128i tR = _mm_and_si128(_mm_srl_epi16(t, redAt), five);
      const __m128i dR = _mm_and_si128(_mm_srl_epi16(d, redAt), five);
      __m128i red;
      if (x555) {
        red = lerp(_mm_srli_epi16(tR, 1), _mm_srli_epi16(dR, 1), blend.red);
        red = _mm_or_si128(_mm_slli_epi16(red, 1), _mm_and_si128(dR, _mm_set1_epi16(1)));
      } else {
        red = lerp(tR, dR, blend.red);
      }
      return _mm_or_si128(_mm_sll_epi16(_mm_and_si128(red, five), redAt),
                          _mm_or_si128(_mm_slli_epi16(_mm_and_si128(green, greenMax), 5),
                                       _mm_and_si128(blue, five)));
    } else {
      const __m128i tRB = _mm_and_si128(t, m0), tG = _mm_and_si128(t, m1);
      const __m128i low = _mm_slli_epi16(tRB, 5);
      const __m128i high = _mm_or_si128(_mm_slli_epi16(tG, 5), _mm_srli_epi16(tRB, 11));
      const __m128i lane0 = _mm_mullo_epi16(low, _mm_set1_epi16(short(blend.blue)));
      const __m128i lane1 = _mm_mullo_epi16(high, _mm_set1_epi16(short(blend.red)));
      const __m128i half =
          _mm_and_si128(_mm_or_si128(_mm_srli_epi16(lane0, 10), _mm_slli_epi16(lane1, 6)), m0);
      __m128i rb = _mm_adds_epu8(half, half);
      __m128i g = _mm_srli_epi16(_mm_mullo_epi16(tG, _mm_set1_epi16(short(blend.green))), 4);
      if constexpr (Mode == MxBlend::AddVar)
        return join(_mm_adds_epu8(_mm_or_si128(dRB, fillRB), rb),
                    _mm_adds_epu16(_mm_or_si128(dG, fillG), g));
      rb = _mm_and_si128(_mm_adds_epu8(rb, fillRB), m0);
      g = _mm_and_si128(_mm_adds_epu16(g, fillG), m1);
      if constexpr (Mode == MxBlend::SrcSubVar)
        return join(_mm_subs_epu8(rb, dRB), _mm_subs_epu16(g, dG));
      return join(_mm_subs_epu8(dRB, rb), _mm_subs_epu16(dG, g));
    }
  }
#endif

  void StepLanes() {
    if constexpr (Gouraud) {
      if constexpr (Sse2) {
#ifdef RASTER_MX_SSE2
        const uint32_t r = uint32_t(platform::Lanes<platform::LanePath::Sse2>::AddsS16(
            uint32_t(laneA) | uint32_t(laneB) << 16, uint32_t(laneStep) * 0x10001u));
        laneA = uint16_t(r);
        laneB = uint16_t(r >> 16);
        return;
#endif
      }
      laneA = MxAddSaturate(laneA, laneStep);
      laneB = MxAddSaturate(laneB, laneStep);
    }
  }

  void Pixel(int32_t k, uint32_t U, uint32_t V, uint16_t lane, bool) {
    const uint32_t z = depth + uint32_t(k) * zStep;
    if constexpr (Z)
      if (z < zrow[k]) return;
    const uint32_t t = Texel<Tex8>(in, U, V);
    if constexpr (Opacity)
      if (t == in.colorKey) return;
    uint16_t colour;
    if constexpr (Tex8) {
      colour = Gouraud ? in.palette[768 + 256 * ((lane >> 10) & 31) + t] : in.palette[t];
    } else if constexpr (Gouraud) {
      // One pixel at a time: the scalar form is the cheaper of the two that give these bits.
      colour = ShadeTexel(uint16_t(t), uint32_t(lane) >> 10, in.redBlueMask, in.greenMask);
    } else {
      colour = uint16_t(t);
    }
    if constexpr (Mode != MxBlend::Opaque) {
      // Blends read the target and leave the depth buffer as it was.
      target[k] = BlendDirect(Mode, target[k], colour, blend);
      return;
    }
    if constexpr (Z) zrow[k] = z;
    target[k] = colour;
  }
};

// Reads what the pixels of one span need from the context and the row addresses.
template <class W>
void InitWalker(W& w, int32_t first) {
  const RasterContext& c = Raster;
  RasterScratch& s = MxScratch;
  w.blend.redBlueMask = uint16_t(c.splitMask);
  w.blend.greenMask = uint16_t(c.splitMask >> 16);
  w.blend.redBlueFill = uint16_t(c.splitHighMask);
  w.blend.greenFill = uint16_t(c.splitHighMask >> 16);
  w.blend.red = c.blendRed;
  w.blend.green = c.blendGreen;
  w.blend.blue = c.blendBlue;
  w.in.texels = c.texPixels;
  w.in.uMask = uint32_t(c.uMask);
  w.in.vMask = uint32_t(c.vMask);
  w.in.texelShift = uint32_t(c.texelShift);
  w.in.colorKey = c.packedKey;
  w.in.palette = reinterpret_cast<const uint16_t*>(c.palettePixels);
  w.in.redBlueMask = uint16_t(c.splitMask);
  w.in.greenMask = uint16_t(c.splitMask >> 16);
  if constexpr (W::kTex8) {
    // The shaded palettes are read through the bound palette, which the state checked for
    // 35 rows of 256 entries; the context's own pointer to row 3 must agree.
    assert(c.paletteShaded == c.palettePixels + 768 * 2);
  }
  w.target = reinterpret_cast<uint16_t*>(s.lineAddress) + first;
  w.zrow = W::kZ ? reinterpret_cast<uint32_t*>(s.zLineAddress) + first : nullptr;
}

// The blend a row's flags ask for (the flags carry the mode: several stored names are cut short).
constexpr MxBlend BlendOf(uint32_t flags) {
  const bool var = flags & 0x10000000u;
  if (flags & 0x2000000u) return var ? MxBlend::AddVar : MxBlend::Add;
  if (flags & 0x4000000u) return var ? MxBlend::SrcSubVar : MxBlend::SrcSub;
  if (flags & 0x8000000u) return var ? MxBlend::DestSubVar : MxBlend::DestSub;
  return var ? MxBlend::Interpolate : MxBlend::Opaque;
}

}  // namespace mxwalk
