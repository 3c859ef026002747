// The run loop in AVX2 instructions, eight pixels at a time. Only these functions are compiled
// for AVX2 (target attributes), and Avx2RunKernels hands them out only when the processor has it,
// so the program still runs on any x86-64.
//
// Channels travel in pairs in 32-bit lanes, red with blue and alpha with green (0x00RR00BB,
// 0x00AA00GG), so that one 16-bit product serves two channels as the portable loop's 16-bit lanes
// do: no sum below exceeds 16 bits, and every step is the portable loop's own arithmetic.
#include "platform/device3d/RunKernel.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <type_traits>

#define WENDRIK_AVX2 __attribute__((target("avx2")))

namespace platform {

namespace {

struct Pair {
  __m256i rb, ag;
};

// Channels c and d of the pixels (their 16 bits at the bottom of each lane; what lies above is
// left out) widened to 8 bits in the high and the low half of each lane: one product for both.
WENDRIK_AVX2 inline __m256i Widen(__m256i pixels, const KernelChannel& c, const KernelChannel& d) {
  const __m256i placed = _mm256_or_si256(
      _mm256_and_si256(_mm256_slli_epi32(pixels, c.up), _mm256_set1_epi32(int(c.top))),
      _mm256_and_si256(_mm256_slli_epi32(pixels, d.up), _mm256_set1_epi32(int(d.top))));
  return _mm256_or_si256(
      _mm256_mulhi_epu16(placed, _mm256_set1_epi32(int(c.scale << 16 | d.scale))),
      _mm256_set1_epi32(int(c.absent << 16 | d.absent)));
}

template <class F>
WENDRIK_AVX2 inline Pair Decode(__m256i pixels, const F& f) {
  return {Widen(pixels, f[1], f[3]), Widen(pixels, f[0], f[2])};
}

WENDRIK_AVX2 inline __m256i Place(__m256i v, const KernelChannel& c) {
  return _mm256_slli_epi32(_mm256_srli_epi32(v, int(c.narrow)), int(c.shift));
}
template <class F>
WENDRIK_AVX2 inline __m256i Encode(const Pair& p, const F& f) {
  const __m256i low = _mm256_set1_epi32(0xFFFF);
  return _mm256_or_si256(_mm256_or_si256(Place(_mm256_srli_epi32(p.ag, 16), f[0]),
                                         Place(_mm256_srli_epi32(p.rb, 16), f[1])),
                         _mm256_or_si256(Place(_mm256_and_si256(p.ag, low), f[2]),
                                         Place(_mm256_and_si256(p.rb, low), f[3])));
}

// (a x (256 - f) + b x f + 128) / 256 in each 16-bit half; f in both halves.
WENDRIK_AVX2 inline __m256i Lerp(__m256i a, __m256i b, __m256i f) {
  const __m256i full = _mm256_set1_epi16(256), half = _mm256_set1_epi16(128);
  __m256i sum =
      _mm256_add_epi16(_mm256_mullo_epi16(a, _mm256_sub_epi16(full, f)), _mm256_mullo_epi16(b, f));
  return _mm256_srli_epi16(_mm256_add_epi16(sum, half), 8);
}
WENDRIK_AVX2 inline Pair Lerp(const Pair& a, const Pair& b, __m256i f) {
  return {Lerp(a.rb, b.rb, f), Lerp(a.ag, b.ag, f)};
}

// (x + 128 + ((x + 128) >> 8)) >> 8 in each 16-bit half: x / 255 rounded, for x up to 255 x 255.
WENDRIK_AVX2 inline __m256i Div255(__m256i x) {
  x = _mm256_add_epi16(x, _mm256_set1_epi16(128));
  return _mm256_srli_epi16(_mm256_add_epi16(x, _mm256_srli_epi16(x, 8)), 8);
}
WENDRIK_AVX2 inline __m256i Modulate(__m256i a, __m256i b) {
  return Div255(_mm256_mullo_epi16(a, b));
}

// A value in both 16-bit halves of each lane.
WENDRIK_AVX2 inline __m256i Both(__m256i v) { return _mm256_or_si256(v, _mm256_slli_epi32(v, 16)); }

// The 16-bit texels at (x, row): each read as the aligned pair of texels holding it, which lies
// inside the row because a row has an even number of texels.
WENDRIK_AVX2 inline __m256i Fetch(const uint8_t* texels, __m256i rowOffset, __m256i x) {
  const __m256i pairOffset = _mm256_add_epi32(
      rowOffset, _mm256_slli_epi32(_mm256_andnot_si256(_mm256_set1_epi32(1), x), 1));
  __m256i pairs = _mm256_i32gather_epi32(reinterpret_cast<const int*>(texels), pairOffset, 1);
  pairs = _mm256_srlv_epi32(pairs, _mm256_slli_epi32(_mm256_and_si256(x, _mm256_set1_epi32(1)), 4));
  return _mm256_and_si256(pairs, _mm256_set1_epi32(0xFFFF));
}

inline int PairOf(uint32_t high, uint32_t low) {
  return int((high & 0xFFFF) << 16 | (low & 0xFFFF));
}

// Colour channels in 8.8 fixed point, stepped modulo 2^16 as the portable loop's lanes (blue,
// red, green, alpha) are: lane i of the group holds the value after i steps.
struct Gradient {
  __m256i rb, ag;
  uint16_t step[4];
  WENDRIK_AVX2 Gradient(const uint16_t value[4], const uint16_t steps[4]) {
    for (int lane = 0; lane < 4; ++lane) step[lane] = steps[lane];
    const __m256i index = Both(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    rb = _mm256_add_epi16(_mm256_set1_epi32(PairOf(value[1], value[0])),
                          _mm256_mullo_epi16(index, Times(1)));
    ag = _mm256_add_epi16(_mm256_set1_epi32(PairOf(value[3], value[2])),
                          _mm256_mullo_epi16(index, TimesAG(1)));
  }
  WENDRIK_AVX2 __m256i Times(uint32_t n) const {
    return _mm256_set1_epi32(PairOf(step[1] * n, step[0] * n));
  }
  WENDRIK_AVX2 __m256i TimesAG(uint32_t n) const {
    return _mm256_set1_epi32(PairOf(step[3] * n, step[2] * n));
  }
  WENDRIK_AVX2 void Back(uint32_t n) {
    rb = _mm256_sub_epi16(rb, Times(n));
    ag = _mm256_sub_epi16(ag, TimesAG(n));
  }
  // The 8-bit channels.
  WENDRIK_AVX2 Pair Channels() const {
    return {_mm256_srli_epi16(rb, 8), _mm256_srli_epi16(ag, 8)};
  }
};

// The texels at (x, row) and (x + 1 wrapped, row), in the low and the high 16 bits: one read of
// two neighbours, from the column before where x is the last one (which then wraps to 0).
WENDRIK_AVX2 inline __m256i FetchNeighbours(const uint8_t* texels, __m256i rowOffset, __m256i x,
                                            __m256i maskU) {
  const __m256i from = _mm256_min_epu32(x, _mm256_sub_epi32(maskU, _mm256_set1_epi32(1)));
  const __m256i pairs =
      _mm256_i32gather_epi32(reinterpret_cast<const int*>(texels),
                             _mm256_add_epi32(rowOffset, _mm256_slli_epi32(from, 1)), 1);
  const __m256i last = _mm256_cmpeq_epi32(x, maskU);
  if (_mm256_testz_si256(last, last)) return pairs;
  const __m256i first = _mm256_i32gather_epi32(reinterpret_cast<const int*>(texels), rowOffset, 1);
  const __m256i wrapped =
      _mm256_or_si256(_mm256_srli_epi32(pairs, 16), _mm256_slli_epi32(first, 16));
  return _mm256_blendv_epi8(pairs, wrapped, last);
}

// ALPHAFUNC on small non-negative values.
WENDRIK_AVX2 inline __m256i Passes(uint32_t func, __m256i a, __m256i ref) {
  const __m256i all = _mm256_set1_epi32(-1);
  switch (func) {
    case 1:  // NEVER
      return _mm256_setzero_si256();
    case 2:  // LESS
      return _mm256_cmpgt_epi32(ref, a);
    case 3:  // EQUAL
      return _mm256_cmpeq_epi32(a, ref);
    case 4:  // LESSEQUAL
      return _mm256_xor_si256(_mm256_cmpgt_epi32(a, ref), all);
    case 5:  // GREATER
      return _mm256_cmpgt_epi32(a, ref);
    case 6:  // NOTEQUAL
      return _mm256_xor_si256(_mm256_cmpeq_epi32(a, ref), all);
    case 7:  // GREATEREQUAL
      return _mm256_xor_si256(_mm256_cmpgt_epi32(ref, a), all);
    default:  // ALWAYS and values outside the set
      return all;
  }
}

// Eight 32-bit lanes to eight 16-bit values.
WENDRIK_AVX2 inline __m128i Narrow(__m256i v) {
  return _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi32(v, v), 0x08));
}

// trunc(clamp(z, 0, 1) x 65535); a z that is not a number gives 0.
WENDRIK_AVX2 inline __m128i DepthOf(__m256d z) {
  z = _mm256_min_pd(_mm256_max_pd(z, _mm256_setzero_pd()), _mm256_set1_pd(1.0));
  return _mm256_cvttpd_epi32(_mm256_mul_pd(z, _mm256_set1_pd(65535.0)));
}

template <bool kLinear, bool kSpecular, class TextureFormat, class TargetFormat>
WENDRIK_AVX2 uint64_t DrawRunAvx2(const RunKernelState& s, RunKernelSpan& r,
                                  const TextureFormat& texture, const TargetFormat& target) {
  const __m256i index = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i low = _mm256_set1_epi32(0xFFFF), ff = _mm256_set1_epi32(255);
  const __m128i shiftU = _mm_cvtsi32_si128(int(r.shiftU)),
                shiftV = _mm_cvtsi32_si128(int(r.shiftV));
  const __m256i maskU = _mm256_set1_epi32(int(r.maskU)), maskV = _mm256_set1_epi32(int(r.maskV));
  const __m256i pitch = _mm256_set1_epi32(r.pitch);
  const __m256i alphaRef = _mm256_set1_epi32(int(s.alphaRef));
  // Lane i holds pixel i of the group: the portable loop's values after i steps, modulo 2^32
  // for coordinates and 2^16 for colours, as its own stepping wraps.
  __m256i u = _mm256_add_epi32(_mm256_set1_epi32(int(r.u)),
                               _mm256_mullo_epi32(index, _mm256_set1_epi32(r.du)));
  __m256i v = _mm256_add_epi32(_mm256_set1_epi32(int(r.v)),
                               _mm256_mullo_epi32(index, _mm256_set1_epi32(r.dv)));
  const __m256i du8 = _mm256_set1_epi32(int(uint32_t(r.du) * 8u)),
                dv8 = _mm256_set1_epi32(int(uint32_t(r.dv) * 8u));
  Gradient diffuse(r.diffuse, r.diffuseStep), specular(r.specular, r.specularStep);
  const __m256i diffuseRB8 = diffuse.Times(8), diffuseAG8 = diffuse.TimesAG(8);
  const __m256i specularRB8 = specular.Times(8), specularAG8 = specular.TimesAG(8);
  const Pair white{_mm256_set1_epi32(0x00FF00FF), _mm256_set1_epi32(0x00FF00FF)};

  uint64_t written = 0;
  double z = r.z;
  const double dz = r.dz;
  const int64_t end = r.x + r.n;
  for (int64_t x = r.x; x < end; x += 8) {
    const int count = end - x < 8 ? int(end - x) : 8;
    // A short last group reads and writes back unchanged the pixels after the run where the
    // row has them; else, in a run of eight pixels or more, it ends on the run's last pixel, its
    // first lanes (drawn already) left out; else it works on copies of its pixels. Nothing
    // outside the row's own pixels is read or written.
    const bool ahead = count < 8 && x + 8 <= r.limit;
    const int back = count < 8 && !ahead && r.n >= 8 ? 8 - count : 0;
    alignas(16) uint16_t depthCopy[8] = {}, targetCopy[8] = {};
    uint16_t* depthCells =
        s.depth ? reinterpret_cast<uint16_t*>(r.depthRow) + (x - back) : depthCopy;
    uint16_t* targetCells = reinterpret_cast<uint16_t*>(r.row) + (x - back);
    const bool copies = count < 8 && !ahead && !back;
    if (copies) {
      for (int i = 0; i < count; ++i) {
        if (s.depth) depthCopy[i] = depthCells[i];
        targetCopy[i] = targetCells[i];
      }
      depthCells = depthCopy;
      targetCells = targetCopy;
    }
    // Depth is stepped one pixel after the other, exactly as the portable loop steps it.
    __m256i depth;
    if (!back) {  // lanes past the run take further steps and are left out
      const double z0 = z, z1 = z0 + dz, z2 = z1 + dz, z3 = z2 + dz, z4 = z3 + dz, z5 = z4 + dz,
                   z6 = z5 + dz, z7 = z6 + dz;
      if (count == 8) {
        z = z7 + dz;
      } else {
        for (int i = 0; i < count; ++i) z += dz;
      }
      depth = _mm256_set_m128i(DepthOf(_mm256_setr_pd(z4, z5, z6, z7)),
                               DepthOf(_mm256_setr_pd(z0, z1, z2, z3)));
    } else {
      alignas(32) double zs[8] = {};
      for (int i = 0; i < count; ++i, z += dz) zs[back + i] = z;
      depth = _mm256_set_m128i(DepthOf(_mm256_load_pd(zs + 4)), DepthOf(_mm256_load_pd(zs)));
    }
    const __m256i stored =
        _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(depthCells)));
    const __m256i lanes =
        _mm256_andnot_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(back), index),
                            _mm256_cmpgt_epi32(_mm256_set1_epi32(back + count), index));
    __m256i pass = s.depth ? _mm256_andnot_si256(_mm256_cmpgt_epi32(depth, stored), lanes) : lanes;
    if (back) {  // lane i is pixel x - back + i
      const uint32_t b = uint32_t(back);
      u = _mm256_sub_epi32(u, _mm256_set1_epi32(int(uint32_t(r.du) * b)));
      v = _mm256_sub_epi32(v, _mm256_set1_epi32(int(uint32_t(r.dv) * b)));
      diffuse.Back(b);
      if constexpr (kSpecular) specular.Back(b);
    }
    if (!_mm256_testz_si256(pass, pass)) {
      // The texture sample (opaque white without a texture).
      __m256i lu = _mm256_srl_epi32(u, shiftU), lv = _mm256_srl_epi32(v, shiftV);
      Pair texel = white;
      if (!s.sampling) {
      } else if constexpr (kLinear) {
        const __m256i centre = _mm256_set1_epi32(128 - 32768);
        lu = _mm256_add_epi32(lu, centre);
        lv = _mm256_add_epi32(lv, centre);
        const __m256i x0 = _mm256_and_si256(_mm256_srli_epi32(lu, 16), maskU);
        const __m256i y0 = _mm256_and_si256(_mm256_srli_epi32(lv, 16), maskV);
        const __m256i y1 = _mm256_and_si256(_mm256_add_epi32(y0, _mm256_set1_epi32(1)), maskV);
        const __m256i fx = Both(_mm256_and_si256(_mm256_srli_epi32(lu, 8), ff));
        const __m256i fy = Both(_mm256_and_si256(_mm256_srli_epi32(lv, 8), ff));
        const __m256i row0 = _mm256_mullo_epi32(y0, pitch), row1 = _mm256_mullo_epi32(y1, pitch);
        const __m256i top = FetchNeighbours(r.texels, row0, x0, maskU);
        const __m256i bottom = FetchNeighbours(r.texels, row1, x0, maskU);
        // Decoding reads the low 16 bits only.
        const Pair c00 = Decode(top, texture);
        const Pair c10 = Decode(_mm256_srli_epi32(top, 16), texture);
        const Pair c01 = Decode(bottom, texture);
        const Pair c11 = Decode(_mm256_srli_epi32(bottom, 16), texture);
        texel = Lerp(Lerp(c00, c10, fx), Lerp(c01, c11, fx), fy);
      } else {
        const __m256i half = _mm256_set1_epi32(128);
        const __m256i tx =
            _mm256_and_si256(_mm256_srli_epi32(_mm256_add_epi32(lu, half), 16), maskU);
        const __m256i ty =
            _mm256_and_si256(_mm256_srli_epi32(_mm256_add_epi32(lv, half), 16), maskV);
        texel = Decode(Fetch(r.texels, _mm256_mullo_epi32(ty, pitch), tx), texture);
      }
      // The stage: texture x diffuse or the diffuse colour, alpha as chosen.
      const Pair colour = diffuse.Channels();
      Pair product{};
      if (s.modulate || s.alphaFrom == 2)
        product = {Modulate(texel.rb, colour.rb), Modulate(texel.ag, colour.ag)};
      const Pair& rgb = s.modulate ? product : colour;
      const __m256i alpha = s.alphaFrom == 0 ? colour.ag : s.alphaFrom == 1 ? texel.ag : product.ag;
      Pair src{rgb.rb, _mm256_blend_epi16(rgb.ag, alpha, 0xAA)};
      if constexpr (kSpecular) {  // the specular colour added, held at 255 (its alpha lane stays 0)
        const Pair add = specular.Channels();
        const __m256i top = _mm256_set1_epi16(255);
        src = {_mm256_min_epu16(_mm256_add_epi16(src.rb, add.rb), top),
               _mm256_min_epu16(_mm256_add_epi16(src.ag, add.ag), top)};
      }
      const __m256i srcAlpha = _mm256_srli_epi32(src.ag, 16);
      if (s.alphaTest) pass = _mm256_and_si256(pass, Passes(s.alphaFunc, srcAlpha, alphaRef));
      if (!_mm256_testz_si256(pass, pass)) {
        if (s.depth && s.depthWrite) {
          const __m256i kept = _mm256_blendv_epi8(stored, depth, pass);
          _mm_storeu_si128(reinterpret_cast<__m128i*>(depthCells), Narrow(kept));
        }
        const __m256i old =
            _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(targetCells)));
        if (s.blend != 0) {
          const Pair dst = Decode(old, target);
          if (s.blend == 1) {
            const __m256i f = Both(s.invertAlpha ? _mm256_sub_epi32(ff, srcAlpha) : srcAlpha);
            const __m256i g = _mm256_sub_epi16(_mm256_set1_epi16(255), f);
            src = {Div255(_mm256_add_epi16(_mm256_mullo_epi16(src.rb, f),
                                           _mm256_mullo_epi16(dst.rb, g))),
                   Div255(_mm256_add_epi16(_mm256_mullo_epi16(src.ag, f),
                                           _mm256_mullo_epi16(dst.ag, g)))};
          } else {
            const __m256i top = _mm256_set1_epi16(255);
            src = {_mm256_min_epu16(_mm256_add_epi16(src.rb, dst.rb), top),
                   _mm256_min_epu16(_mm256_add_epi16(src.ag, dst.ag), top)};
          }
        }
        const __m256i packed = _mm256_and_si256(Encode(src, target), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(targetCells),
                         Narrow(_mm256_blendv_epi8(old, packed, pass)));
        written += uint64_t(__builtin_popcount(_mm256_movemask_ps(_mm256_castsi256_ps(pass))));
      }
    }
    if (copies) {
      for (int i = 0; i < count; ++i) {
        if (s.depth) reinterpret_cast<uint16_t*>(r.depthRow)[x + i] = depthCopy[i];
        reinterpret_cast<uint16_t*>(r.row)[x + i] = targetCopy[i];
      }
    }
    u = _mm256_add_epi32(u, du8);
    v = _mm256_add_epi32(v, dv8);
    diffuse.rb = _mm256_add_epi16(diffuse.rb, diffuseRB8);
    diffuse.ag = _mm256_add_epi16(diffuse.ag, diffuseAG8);
    if constexpr (kSpecular) {
      specular.rb = _mm256_add_epi16(specular.rb, specularRB8);
      specular.ag = _mm256_add_epi16(specular.ag, specularAG8);
    }
  }
  r.z = z;
  return written;
}

struct Avx2Family {
  // Formats known here are compiled in; others are read from the state.
  template <class TextureFormat, class TargetFormat>
  WENDRIK_AVX2 static uint64_t Draw(const RunKernelState& s, RunKernelSpan& r) {
    TextureFormat texture;
    TargetFormat target;
    if constexpr (std::is_same_v<TextureFormat, AnyFormat>) texture.format = s.texture;
    if constexpr (std::is_same_v<TargetFormat, AnyFormat>) target.format = s.target;
    if (s.specular)
      return r.linear ? DrawRunAvx2<true, true>(s, r, texture, target)
                      : DrawRunAvx2<false, true>(s, r, texture, target);
    return r.linear ? DrawRunAvx2<true, false>(s, r, texture, target)
                    : DrawRunAvx2<false, false>(s, r, texture, target);
  }
};

}  // namespace

RunKernelPicker Avx2RunKernels() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? &PickByFormats<Avx2Family> : nullptr;
}

}  // namespace platform

#else

namespace platform {
RunKernelPicker Avx2RunKernels() { return nullptr; }
}  // namespace platform

#endif
