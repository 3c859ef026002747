/*
 * Draws the ARGB frames of sprite banks onto 16-bit or 32-bit targets and hands its functions out
 * as a table of untyped addresses. SprDllInit stores the screen mode; AffSpr then looks a frame up
 * with GetFrame, has Place clip it, and lets DrawFrame run a row routine per visible line for that
 * mode's pixel kind. GetSprZ goes through the same Place, so its rectangle is the area AffSpr
 * would cover. The mode, the draw path and the call record are plain globals without a lock, so
 * calls from several threads need outside ordering.
 */
#include "platform/sprites/SpriteLibrary.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

#include "platform/sprites/SpriteBank.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define WENDRIK_SPRITES_SSE2 1
#else
#define WENDRIK_SPRITES_SSE2 0
#endif
#if WENDRIK_SPRITES_SSE2 && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define WENDRIK_SPRITES_AVX2 1
// Compiles just the marked functions for AVX2, so the build needs no AVX2 switch; in exchange they
// may run only after HostHasAvx2 has said yes.
#define WENDRIK_AVX2 __attribute__((target("avx2")))
#else
#define WENDRIK_SPRITES_AVX2 0
#endif

namespace platform::sprites {

namespace {

// The screen the library was started for; 16-bit r5g6b5 until told otherwise.
uint8_t g_mode = 0;

SpriteDrawPath g_path = SpriteDrawPath::Best;

SpriteLibraryRecord g_record;

// The part of a frame that shows on a target, in target and frame coordinates.
struct Placement {
  int32_t left = 0, top = 0, right = -1, bottom = -1;  // target, inclusive
  uint32_t frameX = 0, frameY = 0;                     // frame texel at (left, top)
};

// Clips the frame to the target's inclusive area; false, with out untouched, when nothing shows. A
// frame 10 wide with hotX 3 drawn at x = 5 covers columns 2 to 11; on a target showing 4 to 8 that
// gives left 4, right 8 and frameX 2.
bool Place(const FrameView& view, const SprTarget& target, int32_t x, int32_t y, Placement& out) {
  int64_t left, top;
  // Both must hold the marker: one of them alone counts as an ordinary, very distant coordinate.
  if (x == kUseBankPosition && y == kUseBankPosition) {
    left = view.hotX;
    top = view.hotY;
  } else {
    // Widened first, because a 32-bit x - hotX can overflow when both are large and of opposite
    // sign.
    left = int64_t(x) - view.hotX;
    top = int64_t(y) - view.hotY;
  }
  const int64_t right = left + int64_t(view.width) - 1, bottom = top + int64_t(view.height) - 1;
  const int64_t l = std::max<int64_t>(left, target.left), t = std::max<int64_t>(top, target.top);
  const int64_t r = std::min<int64_t>(right, target.right);
  const int64_t b = std::min<int64_t>(bottom, target.bottom);
  if (view.width == 0 || view.height == 0 || r < l || b < t) return false;
  out.left = int32_t(l);
  out.top = int32_t(t);
  out.right = int32_t(r);
  out.bottom = int32_t(b);
  out.frameX = uint32_t(l - left);
  out.frameY = uint32_t(t - top);
  return true;
}

inline uint32_t Load32(const uint8_t* p) {
  if constexpr (std::endian::native == std::endian::little) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  } else {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
}

// One channel of 8 bits mixed by alpha, rounded to nearest.
inline uint32_t Mix(uint32_t source, uint32_t destination, uint32_t alpha) {
  // Source 200 over 100 at alpha 128: (25600 + 12700 + 127) / 255 = 150. Alpha 255 gives the
  // source and alpha 0 the destination exactly.
  return (source * alpha + destination * (255 - alpha) + 127) / 255;
}

// Target pixel kinds: packing an ARGB word and reading a pixel back as 8-bit channels (narrow
// channels widened by repeating their top bits).
struct R5G6B5 {
  using Pixel = uint16_t;
  static Pixel Pack(uint32_t c) {
    // Drops alpha and the low bits without rounding: 0x00FF8040 becomes 0xF800 | 0x0400 | 0x0008 =
    // 0xFC08.
    return Pixel((c >> 8 & 0xF800) | (c >> 5 & 0x07E0) | (c >> 3 & 0x001F));
  }
  static uint32_t Unpack(Pixel p) {
    const uint32_t r = p >> 11 & 31, g = p >> 5 & 63, b = p & 31;
    // 31 widens to 248 | 7 = 255 and 16 to 128 | 4 = 132, so full intensity stays full. Pack takes
    // the same top bits back, so an unpacked pixel repacks unchanged.
    return (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
  }
};
struct R5G5B5 {
  using Pixel = uint16_t;
  static Pixel Pack(uint32_t c) {
    return Pixel((c >> 9 & 0x7C00) | (c >> 6 & 0x03E0) | (c >> 3 & 0x001F));
  }
  static uint32_t Unpack(Pixel p) {
    const uint32_t r = p >> 10 & 31, g = p >> 5 & 31, b = p & 31;
    return (r << 3 | r >> 2) << 16 | (g << 3 | g >> 2) << 8 | (b << 3 | b >> 2);
  }
};
struct X8R8G8B8 {
  using Pixel = uint32_t;
  static Pixel Pack(uint32_t c) { return c & 0x00FFFFFF; }
  static uint32_t Unpack(Pixel p) { return p & 0x00FFFFFF; }
};

// One row of texels onto n target pixels, one pixel at a time.
template <class Kind>
void DrawRow(const uint8_t* src, typename Kind::Pixel* dst, int32_t n) {
  // Walks the row in runs: clear texels are skipped without touching the target, opaque ones are
  // packed without reading it, and the rest are mixed one by one. Byte 3 of each texel is its
  // alpha because the words are little-endian.
  int32_t i = 0;
  while (i < n) {
    const uint32_t alpha = src[4 * i + 3];
    if (alpha == 0) {
      do ++i;
      while (i < n && src[4 * i + 3] == 0);
    } else if (alpha == 255) {
      int32_t end = i + 1;
      while (end < n && src[4 * end + 3] == 255) ++end;
      for (; i < end; ++i) dst[i] = Kind::Pack(Load32(src + 4 * i));
    } else {
      const uint32_t s = Load32(src + 4 * i), d = Kind::Unpack(dst[i]);
      const uint32_t r = Mix(s >> 16 & 255, d >> 16 & 255, alpha);
      const uint32_t g = Mix(s >> 8 & 255, d >> 8 & 255, alpha);
      const uint32_t b = Mix(s & 255, d & 255, alpha);
      dst[i] = Kind::Pack(r << 16 | g << 8 | b);
      ++i;
    }
  }
}

#if WENDRIK_SPRITES_SSE2
// Eight texels at a time onto a 16-bit target, in 16-bit lanes. The mix is the scalar one:
// (s x a + d x (255 - a) + 127) / 255, the division done exactly as (x + 1 + (x >> 8)) >> 8,
// which holds for every x up to 65534 (the largest here is 65152). Clear groups are skipped and
// opaque groups never read the target.
template <bool Green6>
void DrawRow16Sse2(const uint8_t* src, uint16_t* dst, int32_t n) {
  const __m128i low8 = _mm_set1_epi32(0xFF), zero = _mm_setzero_si128();
  const __m128i full = _mm_set1_epi16(255), round = _mm_set1_epi16(127), one = _mm_set1_epi16(1);
  const __m128i mask5 = _mm_set1_epi16(31), mask6 = _mm_set1_epi16(63);
  // Takes the byte at shift from each of eight texels, a's four before b's. The values stay within
  // 255, so the signed saturation of the pack never alters them.
  auto channel = [&](__m128i a, __m128i b, int shift) {
    return _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(a, shift), low8),
                           _mm_and_si128(_mm_srli_epi32(b, shift), low8));
  };
  auto widen5 = [](__m128i c) { return _mm_or_si128(_mm_slli_epi16(c, 3), _mm_srli_epi16(c, 2)); };
  auto widen6 = [](__m128i c) { return _mm_or_si128(_mm_slli_epi16(c, 2), _mm_srli_epi16(c, 4)); };
  // The low 16 bits of each product suffice: the sum is at most 65152, and x + 1 + (x >> 8) then
  // reaches 65407, so no lane wraps. For 200 over 100 at alpha 128, x = 38427 and (38427 + 1 +
  // 150) >> 8 = 150, as the scalar Mix gives.
  auto mix = [&](__m128i s, __m128i d, __m128i a, __m128i na) {
    __m128i x = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(s, a), _mm_mullo_epi16(d, na)), round);
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, one), _mm_srli_epi16(x, 8)), 8);
  };
  auto pack = [&](__m128i r, __m128i g, __m128i b) {
    const __m128i red = Green6 ? _mm_slli_epi16(_mm_srli_epi16(r, 3), 11)
                               : _mm_slli_epi16(_mm_srli_epi16(r, 3), 10);
    const __m128i green =
        Green6 ? _mm_slli_epi16(_mm_srli_epi16(g, 2), 5) : _mm_slli_epi16(_mm_srli_epi16(g, 3), 5);
    return _mm_or_si128(_mm_or_si128(red, green), _mm_srli_epi16(b, 3));
  };

  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i));
    const __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i + 16));
    const __m128i a = channel(s0, s1, 24);
    // Needed beyond speed: a clear texel mixed into an r5g5b5 pixel would lose that pixel's bit 15
    // in the repacking, while DrawRow leaves it alone.
    const __m128i clear = _mm_cmpeq_epi16(a, zero);
    if (_mm_movemask_epi8(clear) == 0xFFFF) continue;
    const __m128i r = channel(s0, s1, 16), g = channel(s0, s1, 8), b = channel(s0, s1, 0);
    __m128i out;
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(a, full)) == 0xFFFF) {
      out = pack(r, g, b);
    } else {
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
      const __m128i na = _mm_sub_epi16(full, a);
      const __m128i dr = widen5(_mm_and_si128(_mm_srli_epi16(d, Green6 ? 11 : 10), mask5));
      const __m128i dg = Green6 ? widen6(_mm_and_si128(_mm_srli_epi16(d, 5), mask6))
                                : widen5(_mm_and_si128(_mm_srli_epi16(d, 5), mask5));
      const __m128i db = widen5(_mm_and_si128(d, mask5));
      out = pack(mix(r, dr, a, na), mix(g, dg, a, na), mix(b, db, a, na));
      // Clear texels leave their pixel exactly as it was.
      out = _mm_or_si128(_mm_andnot_si128(clear, out), _mm_and_si128(clear, d));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), out);
  }
  // The last n % 8 texels go through the scalar routine, so nothing is read or written past the
  // row: 19 texels make two groups and a rest of 3.
  if (i < n) {
    if constexpr (Green6)
      DrawRow<R5G6B5>(src + 4 * i, dst + i, n - i);
    else
      DrawRow<R5G5B5>(src + 4 * i, dst + i, n - i);
  }
}
#endif

#if WENDRIK_SPRITES_AVX2
// The same as DrawRow16Sse2, sixteen texels at a time. The 256-bit packs work within each
// 128-bit half, which interleaves the pixels' quarters; the target is read and written through
// the same (self-inverse) quarter swap, so every lane still pairs a texel with its pixel.
WENDRIK_AVX2 inline __m256i Channel(__m256i a, __m256i b, int shift) {
  const __m256i low8 = _mm256_set1_epi32(0xFF);
  return _mm256_packs_epi32(_mm256_and_si256(_mm256_srl_epi32(a, _mm_cvtsi32_si128(shift)), low8),
                            _mm256_and_si256(_mm256_srl_epi32(b, _mm_cvtsi32_si128(shift)), low8));
}
WENDRIK_AVX2 inline __m256i Widen(__m256i c, int bits) {
  // Repeats the top bits: 5 bits shift left 3 and right 2, 6 bits shift left 2 and right 4.
  return _mm256_or_si256(_mm256_sll_epi16(c, _mm_cvtsi32_si128(8 - bits)),
                         _mm256_srl_epi16(c, _mm_cvtsi32_si128(2 * bits - 8)));
}
WENDRIK_AVX2 inline __m256i Mix(__m256i s, __m256i d, __m256i a, __m256i na) {
  const __m256i x =
      _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(s, a), _mm256_mullo_epi16(d, na)),
                       _mm256_set1_epi16(127));
  return _mm256_srli_epi16(
      _mm256_add_epi16(_mm256_add_epi16(x, _mm256_set1_epi16(1)), _mm256_srli_epi16(x, 8)), 8);
}

template <bool Green6>
WENDRIK_AVX2 void DrawRow16Avx2(const uint8_t* src, uint16_t* dst, int32_t n) {
  const __m256i zero = _mm256_setzero_si256(), full = _mm256_set1_epi16(255);
  const __m256i mask5 = _mm256_set1_epi16(31), mask6 = _mm256_set1_epi16(63);
  constexpr int redShift = Green6 ? 11 : 10, greenBits = Green6 ? 6 : 5;
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m256i s0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * i));
    const __m256i s1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * i + 32));
    // Shifting by 24 leaves only the alpha byte, so no mask is needed. Of texels 0 to 15 the lanes
    // now hold 0-3, 8-11, 4-7, 12-15.
    const __m256i a = _mm256_packs_epi32(_mm256_srli_epi32(s0, 24), _mm256_srli_epi32(s1, 24));
    const __m256i clear = _mm256_cmpeq_epi16(a, zero);
    if (_mm256_movemask_epi8(clear) == -1) continue;
    const __m256i r = Channel(s0, s1, 16), g = Channel(s0, s1, 8), b = Channel(s0, s1, 0);
    __m256i out;
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi16(a, full)) != -1) {
      // Selector 0xD8 picks quarters 0, 2, 1, 3, which brings the pixels into the texels' lane
      // order. Without it the middle eight texels would mix with the wrong pixels.
      const __m256i d = _mm256_permute4x64_epi64(
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i)), 0xD8);
      const __m256i na = _mm256_sub_epi16(full, a);
      const __m256i dr = Widen(_mm256_and_si256(_mm256_srli_epi16(d, redShift), mask5), 5);
      const __m256i dg =
          Widen(_mm256_and_si256(_mm256_srli_epi16(d, 5), Green6 ? mask6 : mask5), greenBits);
      const __m256i db = Widen(_mm256_and_si256(d, mask5), 5);
      const __m256i mr = Mix(r, dr, a, na), mg = Mix(g, dg, a, na), mb = Mix(b, db, a, na);
      out = _mm256_or_si256(
          _mm256_or_si256(_mm256_slli_epi16(_mm256_srli_epi16(mr, 3), redShift),
                          _mm256_slli_epi16(_mm256_srli_epi16(mg, 8 - greenBits), 5)),
          _mm256_srli_epi16(mb, 3));
      out = _mm256_or_si256(_mm256_andnot_si256(clear, out), _mm256_and_si256(clear, d));
    } else {
      out = _mm256_or_si256(
          _mm256_or_si256(_mm256_slli_epi16(_mm256_srli_epi16(r, 3), redShift),
                          _mm256_slli_epi16(_mm256_srli_epi16(g, 8 - greenBits), 5)),
          _mm256_srli_epi16(b, 3));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_permute4x64_epi64(out, 0xD8));
  }
  // Up to 15 texels remain; a rest of 15 becomes one SSE2 group and 7 single texels.
  if (i < n) DrawRow16Sse2<Green6>(src + 4 * i, dst + i, n - i);
}

bool HostHasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

template <class Kind>
void DrawFrame(const FrameView& view, const SprTarget& target, const Placement& at) {
  using Pixel = typename Kind::Pixel;
  const int32_t n = at.right - at.left + 1;
  for (int32_t row = at.top; row <= at.bottom; ++row) {
    const uint8_t* src =
        view.pixels + (size_t(at.frameY + uint32_t(row - at.top)) * view.width + at.frameX) * 4;
    // pixels is the target's (0, 0), not the corner of its clip area. The pitch counts pixels, so
    // the typed pointer scales it to bytes; the 64-bit product keeps row * pitch from overflowing.
    Pixel* dst = static_cast<Pixel*>(target.pixels) + int64_t(row) * target.pitch + at.left;
#if WENDRIK_SPRITES_SSE2
    // Must be resolved at compile time: the 16-bit routines take uint16_t pointers and would not
    // compile for X8R8G8B8.
    if constexpr (std::is_same_v<Kind, R5G6B5> || std::is_same_v<Kind, R5G5B5>) {
      constexpr bool green6 = std::is_same_v<Kind, R5G6B5>;
#if WENDRIK_SPRITES_AVX2
      if (g_path == SpriteDrawPath::Best && HostHasAvx2()) {
        DrawRow16Avx2<green6>(src, dst, n);
        continue;
      }
#endif
      if (g_path != SpriteDrawPath::Portable) {
        DrawRow16Sse2<green6>(src, dst, n);
        continue;
      }
    }
#endif
    DrawRow<Kind>(src, dst, n);
  }
}

// Returns 0 when the mode is taken, -1 without a screen description and 1 for a mode above 2;
// after a refusal g_mode keeps its earlier value. The call is recorded either way. screen must
// point to at least kScreenDescriptionSize bytes, as they are copied before the mode is checked.
int8_t SprDllInit(const char* processor, const uint8_t* screen, int32_t option) {
  ++g_record.inits;
  std::memset(g_record.processor, 0, sizeof g_record.processor);
  // One byte less than the field, which was just zeroed, so a long name is cut at 31 characters
  // and still terminated.
  if (processor) std::strncpy(g_record.processor, processor, sizeof g_record.processor - 1);
  g_record.option = option;
  if (!screen) return -1;
  std::memcpy(g_record.screen, screen, kScreenDescriptionSize);
  if (screen[0] > 2) return 1;
  g_mode = screen[0];
  return 0;
}

// Only counts: the mode and the draw path outlast it.
void SprDllFree() { ++g_record.frees; }

// Returns 0 without a target or its pixels, or when GetFrame refuses the frame; a frame clipped
// away entirely is a success and returns 1.
int32_t AffSpr(uint8_t* bank, const SprTarget* target, int32_t x, int32_t y, int32_t frame) {
  FrameView view;
  if (!target || !target->pixels || !GetFrame(bank, frame, view)) return 0;
  Placement at;
  if (!Place(view, *target, x, y, at)) return 1;
  switch (g_mode) {
    case 1:
      DrawFrame<R5G5B5>(view, *target, at);
      break;
    case 2:
      DrawFrame<X8R8G8B8>(view, *target, at);
      break;
    default:
      DrawFrame<R5G6B5>(view, *target, at);
      break;
  }
  return 1;
}

// Works out where AffSpr would draw without drawing, so target->pixels may be null.
int32_t GetSprZ(uint8_t* bank, const SprTarget* target, int32_t x, int32_t y, int32_t frame,
                int32_t* rectangle) {
  if (!rectangle) return 0;
  // Set before the checks, so a caller reads the empty rectangle after a failure too.
  rectangle[0] = rectangle[1] = 0;
  rectangle[2] = rectangle[3] = -1;
  FrameView view;
  if (!target || !GetFrame(bank, frame, view)) return 0;
  Placement at;
  if (Place(view, *target, x, y, at)) {
    rectangle[0] = at.left;
    rectangle[1] = at.top;
    rectangle[2] = at.right;
    rectangle[3] = at.bottom;
  }
  return 1;
}

// size is written even when the frame is refused, so callers go by the return value.
int32_t GetSprT(uint8_t* bank, int32_t frame, int32_t* size) {
  if (!size) return 0;
  FrameView view;
  const bool ok = GetFrame(bank, frame, view);
  size[0] = int32_t(view.width);
  size[1] = int32_t(view.height);
  return ok ? 1 : 0;
}

int32_t GetNbSpr(uint8_t* bank) { return FrameCount(bank); }

int32_t GetSprOff(uint8_t* bank, int32_t frame, int32_t* offset) {
  if (!offset) return 0;
  FrameView view;
  const bool ok = GetFrame(bank, frame, view);
  offset[0] = view.hotX;
  offset[1] = view.hotY;
  return ok ? 1 : 0;
}

// Frames are converted as they are drawn: the bank stays as loaded.
int32_t ConvPal32(uint8_t* data) {
  g_record.convertPalette32 = data;
  return 1;
}
int32_t ConvPal16(uint8_t* data) {
  g_record.convertPalette16 = data;
  return 1;
}
int32_t ConvSpr3264(uint8_t* data) {
  g_record.convert64 = data;
  return 1;
}

// The entry points the game binds but never calls: they answer 0 and draw nothing.
int32_t NotProvided() { return 0; }

template <class F>
ProcAddress Address(F function) {
  // The signature is lost here; a caller has to cast back to the matching Proc type of
  // SpriteLibrary.h before calling.
  return reinterpret_cast<ProcAddress>(function);
}

}  // namespace

// Builds a fresh table on each call. The ten implemented functions get their own address, while
// the other fifteen names share NotProvided.
ModuleExports SpriteLibraryExports() {
  const ProcAddress none = Address(&NotProvided);
  return {
      {"SprDll_Init", Address(&SprDllInit)},
      {"SprDll_Free", Address(&SprDllFree)},
      {"AFF_SPR", Address(&AffSpr)},
      {"AFF_SPRZOOM", none},
      {"AFF_SPW", none},
      {"AFF_SPRTRS50", none},
      {"AFF_SPRTRS", none},
      {"AFF_SPRALPHA", none},
      {"AFF_SPRECL", none},
      {"AFF_SPROMB", none},
      {"SPR_CONVPAL32", Address(&ConvPal32)},
      {"SPR_CONVPAL16", Address(&ConvPal16)},
      {"GET_SPRZ", Address(&GetSprZ)},
      {"GET_SPWZ", none},
      {"GET_SPRT", Address(&GetSprT)},
      {"MOD_SPROFF", none},
      {"GET_SPROFF", Address(&GetSprOff)},
      {"GET_NBSPR", Address(&GetNbSpr)},
      {"CONV_SPR32_64", Address(&ConvSpr3264)},
      {"SPR_RESTOPAL", none},
      {"SPR_SAVPAL", none},
      {"SPR_OMBREPAL", none},
      {"SPR_REPAL", none},
      {"SPR_COLLISION", none},
      {"SPW_COLLISION", none},
  };
}

SpriteLibraryRecord& LastSpriteLibraryCalls() { return g_record; }

void SetSpriteDrawPath(SpriteDrawPath path) { g_path = path; }

// Without AVX2, Best draws with a routine already listed, so adding it would compare that routine
// with itself.
std::vector<SpriteDrawPath> AvailableSpriteDrawPaths() {
  std::vector<SpriteDrawPath> paths{SpriteDrawPath::Portable};
#if WENDRIK_SPRITES_SSE2
  paths.push_back(SpriteDrawPath::Sse2);
#if WENDRIK_SPRITES_AVX2
  if (HostHasAvx2()) paths.push_back(SpriteDrawPath::Best);
#endif
#endif
  return paths;
}

// The screen mode and the draw path are not part of the record and stay set.
void ResetSpriteLibraryRecord() { g_record = SpriteLibraryRecord{}; }

}  // namespace platform::sprites
