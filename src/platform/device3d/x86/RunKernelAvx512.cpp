// The run loop in AVX-512 instructions (F, BW, VL and DQ), sixteen pixels at a time: a run of 16
// pixels is one step, and a run's short last group is a mask, so that no pixel outside the run is
// read or written. Only these functions are compiled for AVX-512 (target attributes), and
// Avx512RunKernels hands them out only when the processor has it.
//
// The arithmetic is the AVX2 loop's, lane for lane: channels travel in pairs in 32-bit lanes, red
// with blue and alpha with green (0x00RR00BB, 0x00AA00GG), so that one 16-bit product serves two
// channels as the portable loop's 16-bit lanes do, and no sum exceeds 16 bits.
#include "platform/device3d/RunKernel.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <type_traits>

// The compiler's own AVX-512 headers start vectors from "undefined" values it then warns about.
// (g++'s warning; clang knows only the second and would report the first as unknown.)
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#pragma GCC diagnostic ignored "-Wuninitialized"

#define WENDRIK_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq")))

namespace platform {

namespace {

struct Pair {
  __m512i rb, ag;
};

// Channels c and d of the pixels (their 16 bits at the bottom of each lane; what lies above is
// left out) widened to 8 bits in the high and the low half of each lane: one product for both.
WENDRIK_AVX512 inline __m512i Widen(__m512i pixels, const KernelChannel& c,
                                    const KernelChannel& d) {
  const __m512i placed = _mm512_or_si512(
      _mm512_and_si512(_mm512_slli_epi32(pixels, c.up), _mm512_set1_epi32(int(c.top))),
      _mm512_and_si512(_mm512_slli_epi32(pixels, d.up), _mm512_set1_epi32(int(d.top))));
  return _mm512_or_si512(
      _mm512_mulhi_epu16(placed, _mm512_set1_epi32(int(c.scale << 16 | d.scale))),
      _mm512_set1_epi32(int(c.absent << 16 | d.absent)));
}

template <class F>
WENDRIK_AVX512 inline Pair Decode(__m512i pixels, const F& f) {
  return {Widen(pixels, f[1], f[3]), Widen(pixels, f[0], f[2])};
}

WENDRIK_AVX512 inline __m512i Place(__m512i v, const KernelChannel& c) {
  return _mm512_slli_epi32(_mm512_srli_epi32(v, c.narrow), c.shift);
}
template <class F>
WENDRIK_AVX512 inline __m512i Encode(const Pair& p, const F& f) {
  const __m512i low = _mm512_set1_epi32(0xFFFF);
  return _mm512_or_si512(_mm512_or_si512(Place(_mm512_srli_epi32(p.ag, 16), f[0]),
                                         Place(_mm512_srli_epi32(p.rb, 16), f[1])),
                         _mm512_or_si512(Place(_mm512_and_si512(p.ag, low), f[2]),
                                         Place(_mm512_and_si512(p.rb, low), f[3])));
}

// (a x (256 - f) + b x f + 128) / 256 in each 16-bit half; f in both halves.
WENDRIK_AVX512 inline __m512i Lerp(__m512i a, __m512i b, __m512i f) {
  const __m512i full = _mm512_set1_epi16(256), half = _mm512_set1_epi16(128);
  __m512i sum =
      _mm512_add_epi16(_mm512_mullo_epi16(a, _mm512_sub_epi16(full, f)), _mm512_mullo_epi16(b, f));
  return _mm512_srli_epi16(_mm512_add_epi16(sum, half), 8);
}
WENDRIK_AVX512 inline Pair Lerp(const Pair& a, const Pair& b, __m512i f) {
  return {Lerp(a.rb, b.rb, f), Lerp(a.ag, b.ag, f)};
}

// (x + 128 + ((x + 128) >> 8)) >> 8 in each 16-bit half: x / 255 rounded, for x up to 255 x 255.
WENDRIK_AVX512 inline __m512i Div255(__m512i x) {
  x = _mm512_add_epi16(x, _mm512_set1_epi16(128));
  return _mm512_srli_epi16(_mm512_add_epi16(x, _mm512_srli_epi16(x, 8)), 8);
}
WENDRIK_AVX512 inline __m512i Modulate(__m512i a, __m512i b) {
  return Div255(_mm512_mullo_epi16(a, b));
}

// A value in both 16-bit halves of each lane.
WENDRIK_AVX512 inline __m512i Both(__m512i v) {
  return _mm512_or_si512(v, _mm512_slli_epi32(v, 16));
}

// The 16-bit texels at (x, row): each read as the aligned pair of texels holding it, which lies
// inside the row because a row has an even number of texels.
WENDRIK_AVX512 inline __m512i Fetch(const uint8_t* texels, __m512i rowOffset, __m512i x) {
  const __m512i pairOffset = _mm512_add_epi32(
      rowOffset, _mm512_slli_epi32(_mm512_andnot_si512(_mm512_set1_epi32(1), x), 1));
  __m512i pairs = _mm512_i32gather_epi32(pairOffset, texels, 1);
  pairs = _mm512_srlv_epi32(pairs, _mm512_slli_epi32(_mm512_and_si512(x, _mm512_set1_epi32(1)), 4));
  return _mm512_and_si512(pairs, _mm512_set1_epi32(0xFFFF));
}

// The texels at (x, row) and (x + 1 wrapped, row), in the low and the high 16 bits: one read of
// two neighbours, from the column before where x is the last one (which then wraps to 0).
WENDRIK_AVX512 inline __m512i FetchNeighbours(const uint8_t* texels, __m512i rowOffset, __m512i x,
                                              __m512i maskU) {
  const __m512i from = _mm512_min_epu32(x, _mm512_sub_epi32(maskU, _mm512_set1_epi32(1)));
  const __m512i pairs =
      _mm512_i32gather_epi32(_mm512_add_epi32(rowOffset, _mm512_slli_epi32(from, 1)), texels, 1);
  const __mmask16 last = _mm512_cmpeq_epi32_mask(x, maskU);
  if (!last) return pairs;
  const __m512i first = _mm512_i32gather_epi32(rowOffset, texels, 1);
  const __m512i wrapped =
      _mm512_or_si512(_mm512_srli_epi32(pairs, 16), _mm512_slli_epi32(first, 16));
  return _mm512_mask_blend_epi32(last, pairs, wrapped);
}

inline int PairOf(uint32_t high, uint32_t low) {
  return int((high & 0xFFFF) << 16 | (low & 0xFFFF));
}

// Colour channels in 8.8 fixed point, stepped modulo 2^16 as the portable loop's lanes (blue,
// red, green, alpha) are: lane i of the group holds the value after i steps.
struct Gradient {
  __m512i rb, ag;
  uint16_t step[4];
  WENDRIK_AVX512 Gradient(const uint16_t value[4], const uint16_t steps[4]) {
    for (int lane = 0; lane < 4; ++lane) step[lane] = steps[lane];
    const __m512i index =
        Both(_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    rb = _mm512_add_epi16(_mm512_set1_epi32(PairOf(value[1], value[0])),
                          _mm512_mullo_epi16(index, Times(1)));
    ag = _mm512_add_epi16(_mm512_set1_epi32(PairOf(value[3], value[2])),
                          _mm512_mullo_epi16(index, TimesAG(1)));
  }
  WENDRIK_AVX512 __m512i Times(uint32_t n) const {
    return _mm512_set1_epi32(PairOf(step[1] * n, step[0] * n));
  }
  WENDRIK_AVX512 __m512i TimesAG(uint32_t n) const {
    return _mm512_set1_epi32(PairOf(step[3] * n, step[2] * n));
  }
  // The 8-bit channels.
  WENDRIK_AVX512 Pair Channels() const {
    return {_mm512_srli_epi16(rb, 8), _mm512_srli_epi16(ag, 8)};
  }
};

// ALPHAFUNC on small non-negative values.
WENDRIK_AVX512 inline __mmask16 Passes(uint32_t func, __m512i a, __m512i ref) {
  switch (func) {
    case 1:  // NEVER
      return 0;
    case 2:  // LESS
      return _mm512_cmplt_epi32_mask(a, ref);
    case 3:  // EQUAL
      return _mm512_cmpeq_epi32_mask(a, ref);
    case 4:  // LESSEQUAL
      return _mm512_cmple_epi32_mask(a, ref);
    case 5:  // GREATER
      return _mm512_cmpgt_epi32_mask(a, ref);
    case 6:  // NOTEQUAL
      return _mm512_cmpneq_epi32_mask(a, ref);
    case 7:  // GREATEREQUAL
      return _mm512_cmpge_epi32_mask(a, ref);
    default:  // ALWAYS and values outside the set
      return 0xFFFF;
  }
}

// trunc(clamp(z, 0, 1) x 65535); a z that is not a number gives 0.
WENDRIK_AVX512 inline __m256i DepthOf(__m512d z) {
  z = _mm512_min_pd(_mm512_max_pd(z, _mm512_setzero_pd()), _mm512_set1_pd(1.0));
  return _mm512_cvttpd_epi32(_mm512_mul_pd(z, _mm512_set1_pd(65535.0)));
}

template <bool kLinear, bool kSpecular, class TextureFormat, class TargetFormat>
WENDRIK_AVX512 uint64_t DrawRunAvx512(const RunKernelState& s, RunKernelSpan& r,
                                      const TextureFormat& texture, const TargetFormat& target) {
  const __m512i index = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m512i ff = _mm512_set1_epi32(255);
  const __m128i shiftU = _mm_cvtsi32_si128(int(r.shiftU)),
                shiftV = _mm_cvtsi32_si128(int(r.shiftV));
  const __m512i maskU = _mm512_set1_epi32(int(r.maskU)), maskV = _mm512_set1_epi32(int(r.maskV));
  const __m512i pitch = _mm512_set1_epi32(r.pitch);
  const __m512i alphaRef = _mm512_set1_epi32(int(s.alphaRef));
  // Lane i holds pixel i of the group: the portable loop's values after i steps, modulo 2^32
  // for coordinates and 2^16 for colours, as its own stepping wraps.
  __m512i u = _mm512_add_epi32(_mm512_set1_epi32(int(r.u)),
                               _mm512_mullo_epi32(index, _mm512_set1_epi32(r.du)));
  __m512i v = _mm512_add_epi32(_mm512_set1_epi32(int(r.v)),
                               _mm512_mullo_epi32(index, _mm512_set1_epi32(r.dv)));
  const __m512i du16 = _mm512_set1_epi32(int(uint32_t(r.du) * 16u)),
                dv16 = _mm512_set1_epi32(int(uint32_t(r.dv) * 16u));
  Gradient diffuse(r.diffuse, r.diffuseStep), specular(r.specular, r.specularStep);
  const __m512i diffuseRB16 = diffuse.Times(16), diffuseAG16 = diffuse.TimesAG(16);
  const __m512i specularRB16 = specular.Times(16), specularAG16 = specular.TimesAG(16);
  const Pair white{_mm512_set1_epi32(0x00FF00FF), _mm512_set1_epi32(0x00FF00FF)};

  uint64_t written = 0;
  double z = r.z;
  const double dz = r.dz;
  const int64_t end = r.x + r.n;
  for (int64_t x = r.x; x < end; x += 16) {
    const int count = end - x < 16 ? int(end - x) : 16;
    // The run's pixels of this group; loads and stores of the others are suppressed.
    const __mmask16 lanes = __mmask16((1u << count) - 1);
    uint16_t* const depthCells = s.depth ? reinterpret_cast<uint16_t*>(r.depthRow) + x : nullptr;
    uint16_t* const targetCells = reinterpret_cast<uint16_t*>(r.row) + x;
    // Depth is stepped one pixel after the other, exactly as the portable loop steps it; lanes
    // past the run take further steps and are left out.
    const double z0 = z, z1 = z0 + dz, z2 = z1 + dz, z3 = z2 + dz, z4 = z3 + dz, z5 = z4 + dz,
                 z6 = z5 + dz, z7 = z6 + dz, z8 = z7 + dz, z9 = z8 + dz, z10 = z9 + dz,
                 z11 = z10 + dz, z12 = z11 + dz, z13 = z12 + dz, z14 = z13 + dz, z15 = z14 + dz;
    if (count == 16) {
      z = z15 + dz;
    } else {
      for (int i = 0; i < count; ++i) z += dz;
    }
    const __m512i depth = _mm512_inserti64x4(
        _mm512_castsi256_si512(DepthOf(_mm512_setr_pd(z0, z1, z2, z3, z4, z5, z6, z7))),
        DepthOf(_mm512_setr_pd(z8, z9, z10, z11, z12, z13, z14, z15)), 1);
    __mmask16 pass = lanes;
    if (s.depth) {
      const __m512i stored = _mm512_cvtepu16_epi32(_mm256_maskz_loadu_epi16(lanes, depthCells));
      pass = _mm512_mask_cmple_epu32_mask(lanes, depth, stored);
    }
    if (pass) {
      // The texture sample (opaque white without a texture).
      __m512i lu = _mm512_srl_epi32(u, shiftU), lv = _mm512_srl_epi32(v, shiftV);
      Pair texel = white;
      if (!s.sampling) {
      } else if constexpr (kLinear) {
        const __m512i centre = _mm512_set1_epi32(128 - 32768);
        lu = _mm512_add_epi32(lu, centre);
        lv = _mm512_add_epi32(lv, centre);
        const __m512i x0 = _mm512_and_si512(_mm512_srli_epi32(lu, 16), maskU);
        const __m512i y0 = _mm512_and_si512(_mm512_srli_epi32(lv, 16), maskV);
        const __m512i y1 = _mm512_and_si512(_mm512_add_epi32(y0, _mm512_set1_epi32(1)), maskV);
        const __m512i fx = Both(_mm512_and_si512(_mm512_srli_epi32(lu, 8), ff));
        const __m512i fy = Both(_mm512_and_si512(_mm512_srli_epi32(lv, 8), ff));
        const __m512i row0 = _mm512_mullo_epi32(y0, pitch), row1 = _mm512_mullo_epi32(y1, pitch);
        const __m512i top = FetchNeighbours(r.texels, row0, x0, maskU);
        const __m512i bottom = FetchNeighbours(r.texels, row1, x0, maskU);
        // Decoding reads the low 16 bits only.
        const Pair c00 = Decode(top, texture);
        const Pair c10 = Decode(_mm512_srli_epi32(top, 16), texture);
        const Pair c01 = Decode(bottom, texture);
        const Pair c11 = Decode(_mm512_srli_epi32(bottom, 16), texture);
        texel = Lerp(Lerp(c00, c10, fx), Lerp(c01, c11, fx), fy);
      } else {
        const __m512i half = _mm512_set1_epi32(128);
        const __m512i tx =
            _mm512_and_si512(_mm512_srli_epi32(_mm512_add_epi32(lu, half), 16), maskU);
        const __m512i ty =
            _mm512_and_si512(_mm512_srli_epi32(_mm512_add_epi32(lv, half), 16), maskV);
        texel = Decode(Fetch(r.texels, _mm512_mullo_epi32(ty, pitch), tx), texture);
      }
      // The stage: texture x diffuse or the diffuse colour, alpha as chosen.
      const Pair colour = diffuse.Channels();
      Pair product{};
      if (s.modulate || s.alphaFrom == 2)
        product = {Modulate(texel.rb, colour.rb), Modulate(texel.ag, colour.ag)};
      const Pair& rgb = s.modulate ? product : colour;
      const __m512i alpha = s.alphaFrom == 0 ? colour.ag : s.alphaFrom == 1 ? texel.ag : product.ag;
      Pair src{rgb.rb, _mm512_mask_blend_epi16(0xAAAAAAAA, rgb.ag, alpha)};
      if constexpr (kSpecular) {  // the specular colour added, held at 255 (its alpha lane stays 0)
        const Pair add = specular.Channels();
        const __m512i top = _mm512_set1_epi16(255);
        src = {_mm512_min_epu16(_mm512_add_epi16(src.rb, add.rb), top),
               _mm512_min_epu16(_mm512_add_epi16(src.ag, add.ag), top)};
      }
      const __m512i srcAlpha = _mm512_srli_epi32(src.ag, 16);
      if (s.alphaTest) pass &= Passes(s.alphaFunc, srcAlpha, alphaRef);
      if (pass) {
        if (s.depth && s.depthWrite)
          _mm256_mask_storeu_epi16(depthCells, pass, _mm512_cvtepi32_epi16(depth));
        if (s.blend != 0) {
          const __m512i old = _mm512_cvtepu16_epi32(_mm256_maskz_loadu_epi16(pass, targetCells));
          const Pair dst = Decode(old, target);
          if (s.blend == 1) {
            const __m512i f = Both(s.invertAlpha ? _mm512_sub_epi32(ff, srcAlpha) : srcAlpha);
            const __m512i g = _mm512_sub_epi16(_mm512_set1_epi16(255), f);
            src = {Div255(_mm512_add_epi16(_mm512_mullo_epi16(src.rb, f),
                                           _mm512_mullo_epi16(dst.rb, g))),
                   Div255(_mm512_add_epi16(_mm512_mullo_epi16(src.ag, f),
                                           _mm512_mullo_epi16(dst.ag, g)))};
          } else {
            const __m512i top = _mm512_set1_epi16(255);
            src = {_mm512_min_epu16(_mm512_add_epi16(src.rb, dst.rb), top),
                   _mm512_min_epu16(_mm512_add_epi16(src.ag, dst.ag), top)};
          }
        }
        _mm256_mask_storeu_epi16(targetCells, pass, _mm512_cvtepi32_epi16(Encode(src, target)));
        written += uint64_t(__builtin_popcount(pass));
      }
    }
    u = _mm512_add_epi32(u, du16);
    v = _mm512_add_epi32(v, dv16);
    diffuse.rb = _mm512_add_epi16(diffuse.rb, diffuseRB16);
    diffuse.ag = _mm512_add_epi16(diffuse.ag, diffuseAG16);
    if constexpr (kSpecular) {
      specular.rb = _mm512_add_epi16(specular.rb, specularRB16);
      specular.ag = _mm512_add_epi16(specular.ag, specularAG16);
    }
  }
  r.z = z;
  return written;
}

struct Avx512Family {
  // Formats known here are compiled in; others are read from the state.
  template <class TextureFormat, class TargetFormat>
  WENDRIK_AVX512 static uint64_t Draw(const RunKernelState& s, RunKernelSpan& r) {
    TextureFormat texture;
    TargetFormat target;
    if constexpr (std::is_same_v<TextureFormat, AnyFormat>) texture.format = s.texture;
    if constexpr (std::is_same_v<TargetFormat, AnyFormat>) target.format = s.target;
    if (s.specular)
      return r.linear ? DrawRunAvx512<true, true>(s, r, texture, target)
                      : DrawRunAvx512<false, true>(s, r, texture, target);
    return r.linear ? DrawRunAvx512<true, false>(s, r, texture, target)
                    : DrawRunAvx512<false, false>(s, r, texture, target);
  }
};

// A value in a fixed-point range that stepping cannot overflow: the run loop's floor, with its
// clamp to +-2^61 (a value that is not a number goes to -2^61).
WENDRIK_AVX512 inline __m512i FixedFloor(__m512d value) {
  const __m512d limit = _mm512_set1_pd(2305843009213693952.0);
  const __m512d below = _mm512_sub_pd(_mm512_setzero_pd(), limit);
  const __mmask8 above = _mm512_cmp_pd_mask(value, below, _CMP_GT_OQ);
  value = _mm512_mask_blend_pd(_mm512_cmp_pd_mask(value, limit, _CMP_LT_OQ), limit, value);
  value = _mm512_mask_blend_pd(above, below, value);
  const __m512i whole = _mm512_cvttpd_epi64(value);
  const __mmask8 over = _mm512_cmp_pd_mask(_mm512_cvtepi64_pd(whole), value, _CMP_GT_OQ);
  return _mm512_mask_sub_epi64(whole, over, whole, _mm512_set1_epi64(1));
}

// A colour channel over w, times w, as 8.8 fixed point held in [0, 255.996] (not a number: 0).
WENDRIK_AVX512 inline __m256i ChannelFixed(__m512d c) {
  __m512d f = _mm512_add_pd(_mm512_mul_pd(c, _mm512_set1_pd(256.0)), _mm512_set1_pd(128.0));
  f = _mm512_min_pd(_mm512_max_pd(f, _mm512_setzero_pd()), _mm512_set1_pd(65535.0));
  return _mm512_cvttpd_epi32(f);
}

// The steps of fixed-point coordinates from each lane to the next: the difference times the
// inverse, held within 32 bits, truncated.
WENDRIK_AVX512 inline __m256i CoordinateStep(__m512i fixed, __m512d inverse) {
  const __m512i next = _mm512_alignr_epi64(fixed, fixed, 1);
  __m512d d = _mm512_mul_pd(_mm512_cvtepi64_pd(_mm512_sub_epi64(next, fixed)), inverse);
  d = _mm512_min_pd(_mm512_max_pd(d, _mm512_set1_pd(-2147483647.0)), _mm512_set1_pd(2147483647.0));
  return _mm512_cvttpd_epi32(d);
}
// The same for 8.8 colour values (differences that need no bound).
WENDRIK_AVX512 inline __m256i ColourStep(__m256i fixed, __m512d inverse) {
  const __m256i next = _mm256_alignr_epi32(fixed, fixed, 1);
  return _mm512_cvttpd_epi32(
      _mm512_mul_pd(_mm512_cvtepi32_pd(_mm256_sub_epi32(next, fixed)), inverse));
}

// 1 / n x kRunInverseScale for the lanes' numbers of steps n, 0 for none and outside `lanes`: the
// run loop's table of inverses, computed with the same operations (a divide costs less here than
// a gather from the table, which holds up everything after it).
WENDRIK_AVX512 inline __m512d Inverses(__m512i steps, __mmask8 lanes) {
  const __mmask8 some = _mm512_mask_cmpneq_epi64_mask(lanes, steps, _mm512_setzero_si512());
  const __m512d inverse = _mm512_div_pd(_mm512_set1_pd(1.0), _mm512_cvtepi64_pd(steps));
  return _mm512_maskz_mul_pd(some, inverse, _mm512_set1_pd(kRunInverseScale));
}
WENDRIK_AVX512 inline __m256d Inverses(__m256i steps, __mmask8 lanes) {
  const __mmask8 some = _mm256_mask_cmpneq_epi64_mask(lanes, steps, _mm256_setzero_si256());
  const __m256d inverse = _mm256_div_pd(_mm256_set1_pd(1.0), _mm256_cvtepi64_pd(steps));
  return _mm256_maskz_mul_pd(some, inverse, _mm256_set1_pd(kRunInverseScale));
}

// Attribute k at the offsets: start + step x o.
struct RowAttribute {
  const RunPointsRow& row;
  __m512d o;
  WENDRIK_AVX512 __m512d operator()(int k) const {
    return _mm512_add_pd(_mm512_set1_pd(row.start[k]),
                         _mm512_mul_pd(_mm512_set1_pd(row.step[k]), o));
  }
};

WENDRIK_AVX512 uint32_t RunPointsAvx512(const RunPointsRow& row, const RunEnds& ends, int64_t first,
                                        RunPoints& out) {
  const __m512i j =
      _mm512_add_epi64(_mm512_set1_epi64(first), _mm512_setr_epi64(0, 1, 2, 3, 4, 5, 6, 7));
  const __m512i offsets = _mm512_mask_blend_epi64(
      _mm512_cmple_epi64_mask(j, _mm512_set1_epi64(ends.fullRuns)),
      _mm512_set1_epi64(ends.lastOffset), _mm512_mullo_epi64(j, _mm512_set1_epi64(kRunPixels)));
  const __m512d o = _mm512_cvtepi64_pd(offsets);
  const RowAttribute at{row, o};
  const __m512d q = at(0);
  const uint32_t ok = _mm512_cmp_pd_mask(q, _mm512_setzero_pd(), _CMP_GT_OQ);
  const __m512d w = _mm512_div_pd(_mm512_set1_pd(1.0), q);
  const __m512d u = _mm512_mul_pd(at(1), w), v = _mm512_mul_pd(at(2), w);
  // The steps of the run from end i to end i + 1: lane i + 1 less lane i, over the run's steps
  // (none for a row of one pixel: its steps are 0). The last lane's steps are left out.
  const __m512i steps = _mm512_min_epi64(
      _mm512_max_epi64(_mm512_sub_epi64(_mm512_alignr_epi64(offsets, offsets, 1), offsets),
                       _mm512_setzero_si512()),
      _mm512_set1_epi64(31));
  const __m512d inverse = Inverses(steps, 0x7F);
  _mm512_storeu_pd(out.w, w);
  _mm512_storeu_pd(out.u, u);
  _mm512_storeu_pd(out.v, v);
  const __m512i fu = FixedFloor(_mm512_mul_pd(u, _mm512_set1_pd(row.scaleU)));
  const __m512i fv = FixedFloor(_mm512_mul_pd(v, _mm512_set1_pd(row.scaleV)));
  _mm512_storeu_si512(out.fu, fu);
  _mm512_storeu_si512(out.fv, fv);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.du), CoordinateStep(fu, inverse));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.dv), CoordinateStep(fv, inverse));
  for (int lane = 0; lane < 4; ++lane) {
    const __m256i c = ChannelFixed(_mm512_mul_pd(at(3 + lane), w));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.colour[lane]), c);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.colourStep[lane]), ColourStep(c, inverse));
  }
  for (int lane = 0; row.specular && lane < 3; ++lane) {
    const __m256i c = ChannelFixed(_mm512_mul_pd(at(7 + lane), w));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.specular[lane]), c);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.specularStep[lane]), ColourStep(c, inverse));
  }
  return ok;
}

// The same for four ends (rows of up to three runs, the most common), in 256-bit vectors.
WENDRIK_AVX512 inline __m256i FixedFloor(__m256d value) {
  const __m256d limit = _mm256_set1_pd(2305843009213693952.0);
  const __m256d below = _mm256_sub_pd(_mm256_setzero_pd(), limit);
  const __mmask8 above = _mm256_cmp_pd_mask(value, below, _CMP_GT_OQ);
  value = _mm256_mask_blend_pd(_mm256_cmp_pd_mask(value, limit, _CMP_LT_OQ), limit, value);
  value = _mm256_mask_blend_pd(above, below, value);
  const __m256i whole = _mm256_cvttpd_epi64(value);
  const __mmask8 over = _mm256_cmp_pd_mask(_mm256_cvtepi64_pd(whole), value, _CMP_GT_OQ);
  return _mm256_mask_sub_epi64(whole, over, whole, _mm256_set1_epi64x(1));
}
WENDRIK_AVX512 inline __m128i ChannelFixed(__m256d c) {
  __m256d f = _mm256_add_pd(_mm256_mul_pd(c, _mm256_set1_pd(256.0)), _mm256_set1_pd(128.0));
  f = _mm256_min_pd(_mm256_max_pd(f, _mm256_setzero_pd()), _mm256_set1_pd(65535.0));
  return _mm256_cvttpd_epi32(f);
}
WENDRIK_AVX512 inline __m128i CoordinateStep(__m256i fixed, __m256d inverse) {
  const __m256i next = _mm256_alignr_epi64(fixed, fixed, 1);
  __m256d d = _mm256_mul_pd(_mm256_cvtepi64_pd(_mm256_sub_epi64(next, fixed)), inverse);
  d = _mm256_min_pd(_mm256_max_pd(d, _mm256_set1_pd(-2147483647.0)), _mm256_set1_pd(2147483647.0));
  return _mm256_cvttpd_epi32(d);
}
WENDRIK_AVX512 inline __m128i ColourStep(__m128i fixed, __m256d inverse) {
  const __m128i next = _mm_alignr_epi32(fixed, fixed, 1);
  return _mm256_cvttpd_epi32(
      _mm256_mul_pd(_mm256_cvtepi32_pd(_mm_sub_epi32(next, fixed)), inverse));
}
struct RowAttribute4 {
  const RunPointsRow& row;
  __m256d o;
  WENDRIK_AVX512 __m256d operator()(int k) const {
    return _mm256_add_pd(_mm256_set1_pd(row.start[k]),
                         _mm256_mul_pd(_mm256_set1_pd(row.step[k]), o));
  }
};

WENDRIK_AVX512 uint32_t RunPoints4Avx512(const RunPointsRow& row, const RunEnds& ends,
                                         int64_t first, RunPoints& out) {
  const __m256i j = _mm256_add_epi64(_mm256_set1_epi64x(first), _mm256_setr_epi64x(0, 1, 2, 3));
  const __m256i offsets = _mm256_mask_blend_epi64(
      _mm256_cmple_epi64_mask(j, _mm256_set1_epi64x(ends.fullRuns)),
      _mm256_set1_epi64x(ends.lastOffset), _mm256_mullo_epi64(j, _mm256_set1_epi64x(kRunPixels)));
  const __m256d o = _mm256_cvtepi64_pd(offsets);
  const RowAttribute4 at{row, o};
  const __m256d q = at(0);
  const uint32_t ok = _mm256_cmp_pd_mask(q, _mm256_setzero_pd(), _CMP_GT_OQ);
  const __m256d w = _mm256_div_pd(_mm256_set1_pd(1.0), q);
  const __m256d u = _mm256_mul_pd(at(1), w), v = _mm256_mul_pd(at(2), w);
  const __m256i steps = _mm256_min_epi64(
      _mm256_max_epi64(_mm256_sub_epi64(_mm256_alignr_epi64(offsets, offsets, 1), offsets),
                       _mm256_setzero_si256()),
      _mm256_set1_epi64x(31));
  const __m256d inverse = Inverses(steps, 0x7);
  _mm256_storeu_pd(out.w, w);
  _mm256_storeu_pd(out.u, u);
  _mm256_storeu_pd(out.v, v);
  const __m256i fu = FixedFloor(_mm256_mul_pd(u, _mm256_set1_pd(row.scaleU)));
  const __m256i fv = FixedFloor(_mm256_mul_pd(v, _mm256_set1_pd(row.scaleV)));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.fu), fu);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.fv), fv);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out.du), CoordinateStep(fu, inverse));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out.dv), CoordinateStep(fv, inverse));
  for (int lane = 0; lane < 4; ++lane) {
    const __m128i c = ChannelFixed(_mm256_mul_pd(at(3 + lane), w));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out.colour[lane]), c);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out.colourStep[lane]), ColourStep(c, inverse));
  }
  for (int lane = 0; row.specular && lane < 3; ++lane) {
    const __m128i c = ChannelFixed(_mm256_mul_pd(at(7 + lane), w));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out.specular[lane]), c);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out.specularStep[lane]), ColourStep(c, inverse));
  }
  return ok;
}

bool HasAvx512() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq");
}

}  // namespace

RunPointsKernel Avx512RunPoints() { return HasAvx512() ? &RunPointsAvx512 : nullptr; }
RunPointsKernel Avx512RunPoints4() { return HasAvx512() ? &RunPoints4Avx512 : nullptr; }

RunKernelPicker Avx512RunKernels() { return HasAvx512() ? &PickByFormats<Avx512Family> : nullptr; }

}  // namespace platform

#else

namespace platform {
RunKernelPicker Avx512RunKernels() { return nullptr; }
RunPointsKernel Avx512RunPoints() { return nullptr; }
RunPointsKernel Avx512RunPoints4() { return nullptr; }
}  // namespace platform

#endif
