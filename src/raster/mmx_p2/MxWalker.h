#pragma once
// The span walk's pixel machinery shared by the MMX-class and K6-3D spans: texel fetch, colour
// key, shading, the blends and the depth test, one pixel or one affine run at a time. The two
// families differ only in how they work out start values and perspective runs, so a pixel with
// the same texel index, depth and intensity lane comes out the same in both.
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
  const uint64_t diff = (tl | 0x0000'8000'8000'8000ull) - dl ^ 0x0000'8000'8000'8000ull;
  const uint64_t moved = L::Sra16(L::MulLo16(diff, factors), 5);
  // The sums lie within each channel's range: the saturation never acts.
  const uint64_t sum = L::AddsS16(dl, moved);
  const uint32_t blue = uint32_t(sum) & 0xFFFF, green = uint32_t(sum >> 16) & 0xFFFF;
  uint32_t red = uint32_t(sum >> 32) & 0xFFFF;
  if (x555) red = red << 1 | (dR & 1);
  return uint16_t(((red & 31) << redAt) | ((green & greenMax) << 5) | (blue & 31));
}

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
  void Run(uint32_t U, uint32_t V, uint32_t du, uint32_t dv, int32_t m, int32_t& k) {
    int32_t i = 0;
#ifdef RASTER_MX_SSE2
    if constexpr (Sse2 && !Gouraud && Mode == MxBlend::Opaque) i = Blocks(U, V, du, dv, m, k);
#endif
    // Pixels in pairs: the lanes give pixel 2j lane A and 2j + 1 lane B, stepped after each pair.
    for (; i < m; ++i, ++k) {
      const bool second = (k & 1) != 0;
      Pixel(k, U, V, second ? laneB : laneA, second);
      U += du;
      V += dv;
      if (second) StepLanes();
    }
  }

#ifdef RASTER_MX_SSE2
  // Four pixels at a time (unshaded spans): coordinates, texel indexes and the depth test in
  // SSE2 lanes, the same values the one-pixel walk gives. Returns the pixels drawn; advances U,
  // V and k past them.
  int32_t Blocks(uint32_t& U, uint32_t& V, uint32_t du, uint32_t dv, int32_t m, int32_t& k) {
    if (m < 4) return 0;
    __m128i vu = _mm_setr_epi32(int(U), int(U + du), int(U + 2 * du), int(U + 3 * du));
    __m128i vv = _mm_setr_epi32(int(V), int(V + dv), int(V + 2 * dv), int(V + 3 * dv));
    const __m128i su = _mm_set1_epi32(int(4 * du)), sv = _mm_set1_epi32(int(4 * dv));
    const __m128i um = _mm_set1_epi32(int(in.uMask)), vm = _mm_set1_epi32(int(in.vMask));
    const __m128i shift = _mm_cvtsi32_si128(int(in.texelShift));
    const uint32_t z0 = depth + uint32_t(k) * zStep;
    __m128i vz = _mm_setr_epi32(int(z0), int(z0 + zStep), int(z0 + 2 * zStep), int(z0 + 3 * zStep));
    const __m128i sz = _mm_set1_epi32(int(4 * zStep));
    const __m128i sign = _mm_set1_epi32(int(0x80000000u));
    int32_t i = 0;
    for (; i + 4 <= m; i += 4, k += 4) {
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
    U += uint32_t(i) * du;
    V += uint32_t(i) * dv;
    return i;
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
      const uint32_t level = uint32_t(lane) >> 10;
      if constexpr (Sse2) {
        const uint16_t texels[2] = {uint16_t(t), 0};
        const uint32_t levels[2] = {level, 0};
        uint16_t out[2];
        MxShadeTexelPairSse2(texels, levels, in.redBlueMask, in.greenMask, out);
        colour = out[0];
      } else {
        colour = MxShadeTexel(uint16_t(t), level, in.redBlueMask, in.greenMask);
      }
    } else {
      colour = uint16_t(t);
    }
    if constexpr (Mode != MxBlend::Opaque) {
      // Blends read the target and leave the depth buffer as it was.
      constexpr auto path = Sse2 ? platform::LanePath::Sse2 : platform::LanePath::Scalar;
      target[k] = BlendLanes<path>(Mode, target[k], colour, blend);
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
