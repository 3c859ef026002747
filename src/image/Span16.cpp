/*
 * Fills, blends, darkens and fades 16-bit pixels in rectangles, spans and columns. Row work
 * handles two pixels per 32-bit word where it can and finishes odd pixels singly, while columns go
 * one pixel at a time. The fades add up entries of one shared table set, so BuildFadeTables has to
 * run for the screen layout first; until the tables are filled their entries are zero and a fade
 * writes black. Rows advance by signed pitches, so a negative pitch walks upwards.
 */
#include "image/Span16.h"

#include <cstring>

namespace {

// Going through memcpy keeps the access valid at any pixel address; the fade loops rely on this,
// as they do no alignment step.
inline uint32_t Load32(const uint16_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Store32(uint16_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Blend of a doubled colour into two pixels at once; the mask clears the bits that would carry
// from one half into the other.
inline uint32_t Blend32(uint32_t pixels, uint32_t colourHalf, uint32_t mask2) {
  return ((pixels & mask2) >> 1) + colourHalf;
}

// Two pixels per 32-bit access where the row allows, a single pixel at either end.
void FillRun(uint16_t* p, uint32_t count, uint32_t colour) {
  const uint16_t c = uint16_t(colour);
  if (count == 0) return;
  // Bit 1 of the address is set when the pixel is the second half of a 4-byte word. Storing it
  // alone lets the pair loop start on a word boundary.
  if (reinterpret_cast<uintptr_t>(p) & 2) {
    *p++ = c;
    --count;
  }
  const uint32_t doubled = uint32_t(c) | uint32_t(c) << 16;
  for (; count >= 2; count -= 2, p += 2) Store32(p, doubled);
  if (count) *p = c;
}

void BlendRun(uint16_t* p, uint32_t count, uint32_t colour, uint32_t mask) {
  if (count == 0) return;
  if (reinterpret_cast<uintptr_t>(p) & 2) {
    *p = Blend16(*p, colour, mask);
    ++p;
    --count;
  }
  const uint32_t mask2 = (mask & 0xFFFF) | (mask & 0xFFFF) << 16;
  // The colour's half of the blend is the same for the whole run, so it is masked and halved once.
  // With mask 0xF7DE, 0xFFFF becomes 0x7BEF, and blending it over 0xFFFF gives 0xF7DE.
  const uint32_t half = ((colour & mask) >> 1) & 0xFFFF;
  const uint32_t half2 = half | half << 16;
  for (; count >= 2; count -= 2, p += 2) Store32(p, Blend32(Load32(p), half2, mask2));
  if (count) *p = Blend16(*p, colour, mask);
}

// Halves every channel, the same result as blending with colour 0. The mask has to clear each
// channel's lowest bit, or the shift would move it into the channel below, and in the pair loop
// into the neighbouring pixel.
void DarkenRun(uint16_t* p, uint32_t count, uint32_t mask) {
  if (count == 0) return;
  if (reinterpret_cast<uintptr_t>(p) & 2) {
    *p = uint16_t((*p & mask) >> 1);
    ++p;
    --count;
  }
  const uint32_t mask2 = (mask & 0xFFFF) | (mask & 0xFFFF) << 16;
  for (; count >= 2; count -= 2, p += 2) Store32(p, (Load32(p) & mask2) >> 1);
  if (count) *p = uint16_t((*p & mask) >> 1);
}

// The three indexes overlap in pixel bits; the table entries already ignore the bits outside their
// own channel, so the parts can simply be added.
inline uint32_t FadePart(const FadeTables& t, uint32_t level, uint32_t p) {
  return t.low[level][p & 0xFF] + t.high[level][(p >> 8) & 0xFF] + t.middle[level][(p >> 5) & 0xFF];
}

// Pairs of pixels: both halves of a 32-bit word are faded from one load and stored with one write.
template <int Parity>  // -1 every pixel, 0 even (x + y), 1 odd (x + y)
void CrossFadeRows(uint16_t* d, int32_t dp, const uint16_t* a, int32_t ap, const uint16_t* b,
                   int32_t bp, uint32_t width, uint32_t height, uint32_t level) {
  const FadeTables& t = SharedFadeTables();
  const uint32_t lb = level & 31;
  // The two weights add up to 31, so a channel sum stays inside its field: two 5-bit values of 31
  // at levels 16 and 15 give 15 + 14 = 29. Level 31 drops a entirely, and level 32 wraps to 0.
  const uint32_t la = 31 - lb;
  for (uint32_t y = 0; y < height; ++y, d += dp, a += ap, b += bp) {
    if constexpr (Parity < 0) {
      uint32_t x = 0;
      for (; x + 2 <= width; x += 2) {
        // Both sources are loaded before the store, so the destination may be the same rows as a
        // or b.
        const uint32_t pa = Load32(a + x);
        const uint32_t pb = Load32(b + x);
        const uint32_t lo = (FadePart(t, lb, pb & 0xFFFF) + FadePart(t, la, pa & 0xFFFF)) >> 16;
        const uint32_t hi = (FadePart(t, lb, pb >> 16) + FadePart(t, la, pa >> 16)) >> 16;
        Store32(d + x, lo | hi << 16);
      }
      if (x < width) d[x] = uint16_t((FadePart(t, lb, b[x]) + FadePart(t, la, a[x])) >> 16);
    } else {
      // The starting column alternates with y, giving a checkerboard. Stores are single pixels
      // because the skipped neighbours must keep their contents.
      for (uint32_t x = (y + Parity) & 1; x < width; x += 2) {
        d[x] = uint16_t((FadePart(t, lb, b[x]) + FadePart(t, la, a[x])) >> 16);
      }
    }
  }
}

template <int Parity>
void FadeToColorRows(uint16_t* d, int32_t dp, const uint16_t* s, int32_t sp, uint32_t colour,
                     uint32_t width, uint32_t height, uint32_t level) {
  const FadeTables& t = SharedFadeTables();
  const uint32_t lc = level & 31;
  const uint32_t ls = 31 - lc;
  // The target colour's contribution is constant, so it is looked up once for all pixels.
  const uint32_t part = FadePart(t, lc, colour & 0xFFFF);
  for (uint32_t y = 0; y < height; ++y, d += dp, s += sp) {
    if constexpr (Parity < 0) {
      uint32_t x = 0;
      for (; x + 2 <= width; x += 2) {
        const uint32_t ps = Load32(s + x);
        const uint32_t lo = (part + FadePart(t, ls, ps & 0xFFFF)) >> 16;
        const uint32_t hi = (part + FadePart(t, ls, ps >> 16)) >> 16;
        Store32(d + x, lo | hi << 16);
      }
      if (x < width) d[x] = uint16_t((part + FadePart(t, ls, s[x])) >> 16);
    } else {
      for (uint32_t x = (y + Parity) & 1; x < width; x += 2) {
        d[x] = uint16_t((part + FadePart(t, ls, s[x])) >> 16);
      }
    }
  }
}

}  // namespace

void FillRect16(uint16_t* destination, int32_t pitch, uint32_t width, uint32_t height,
                uint32_t colour) {
  for (uint32_t y = 0; y < height; ++y, destination += pitch) FillRun(destination, width, colour);
}

void DarkenRect16(uint16_t* destination, int32_t pitch, uint32_t width, uint32_t height,
                  uint32_t mask) {
  for (uint32_t y = 0; y < height; ++y, destination += pitch) DarkenRun(destination, width, mask);
}

void FillSpan16(uint16_t* destination, uint32_t count, uint32_t colour) {
  FillRun(destination, count, colour);
}

void BlendSpan16(uint16_t* destination, uint32_t count, uint32_t colour, uint32_t mask) {
  BlendRun(destination, count, colour, mask);
}

void FillColumn16(uint16_t* destination, int32_t pitch, uint32_t count, uint32_t colour) {
  for (uint32_t i = 0; i < count; ++i, destination += pitch) *destination = uint16_t(colour);
}

void BlendColumn16(uint16_t* destination, int32_t pitch, uint32_t count, uint32_t colour,
                   uint32_t mask) {
  for (uint32_t i = 0; i < count; ++i, destination += pitch) {
    *destination = Blend16(*destination, colour, mask);
  }
}

void StorePixel16(uint16_t* destination, uint32_t colour) { *destination = uint16_t(colour); }

void BlendStore16(uint16_t* destination, uint32_t colour, uint32_t mask) {
  *destination = Blend16(*destination, colour, mask);
}

// The rows are copied with memcpy, so the two blocks must not overlap; flipping in place is not
// possible here. With 3 rows, row 0 lands at offset 2 * bytesPerRow.
void CopyRowsFlipped(const void* source, void* destination, size_t bytesPerRow, uint32_t rows) {
  const uint8_t* s = static_cast<const uint8_t*>(source);
  uint8_t* d = static_cast<uint8_t*>(destination);
  for (uint32_t i = 0; i < rows; ++i) {
    std::memcpy(d + (rows - 1 - i) * bytesPerRow, s + i * bytesPerRow, bytesPerRow);
  }
}

FadeTables& SharedFadeTables() {
  static FadeTables tables{};
  return tables;
}

void BuildFadeTables(bool r5g6b5) {
  FadeTables& t = SharedFadeTables();
  const int layout = r5g6b5 ? 1 : 0;
  // One set serves both layouts, so a change of layout overwrites all entries, and fades of the
  // former layout need a rebuild.
  if (t.layout == layout) return;
  for (uint32_t i = 0; i < 32; ++i) {
    for (uint32_t j = 0; j < 256; ++j) {
      t.low[i][j] = ((i * (j & 0x1F)) >> 5) << 16;
      if (r5g6b5) {
        // The mask does the division by 32 and leaves green at bit 5 in one step: level 16 with
        // green 63 gives 1008, masked to 992, which is 31 << 5.
        t.middle[i][j] = ((i * (j & 0x3F)) & 0x7E0) << 16;
        t.high[i][j] = (((i * (j >> 3)) >> 5) & 0x1F) << 27;
      } else {
        t.middle[i][j] = ((i * (j & 0x1F)) & 0x3E0) << 16;
        // In r5g5b5 red occupies bits 2-6 of the high byte, so the top bit is masked off and the
        // result goes to bit 10 + 16.
        t.high[i][j] = (((i * ((j >> 2) & 0x1F)) >> 5) & 0x1F) << 26;
      }
    }
  }
  t.layout = layout;
}

void CrossFade16(uint16_t* d, int32_t dp, const uint16_t* a, int32_t ap, const uint16_t* b,
                 int32_t bp, uint32_t width, uint32_t height, uint32_t level) {
  CrossFadeRows<-1>(d, dp, a, ap, b, bp, width, height, level);
}
// Writes only pixels where x + y is even; together with the odd variant at the same level it
// covers each pixel once.
void CrossFade16Even(uint16_t* d, int32_t dp, const uint16_t* a, int32_t ap, const uint16_t* b,
                     int32_t bp, uint32_t width, uint32_t height, uint32_t level) {
  CrossFadeRows<0>(d, dp, a, ap, b, bp, width, height, level);
}
void CrossFade16Odd(uint16_t* d, int32_t dp, const uint16_t* a, int32_t ap, const uint16_t* b,
                    int32_t bp, uint32_t width, uint32_t height, uint32_t level) {
  CrossFadeRows<1>(d, dp, a, ap, b, bp, width, height, level);
}
void FadeToColor16(uint16_t* d, int32_t dp, const uint16_t* s, int32_t sp, uint32_t colour,
                   uint32_t width, uint32_t height, uint32_t level) {
  FadeToColorRows<-1>(d, dp, s, sp, colour, width, height, level);
}
void FadeToColor16Even(uint16_t* d, int32_t dp, const uint16_t* s, int32_t sp, uint32_t colour,
                       uint32_t width, uint32_t height, uint32_t level) {
  FadeToColorRows<0>(d, dp, s, sp, colour, width, height, level);
}
void FadeToColor16Odd(uint16_t* d, int32_t dp, const uint16_t* s, int32_t sp, uint32_t colour,
                      uint32_t width, uint32_t height, uint32_t level) {
  FadeToColorRows<1>(d, dp, s, sp, colour, width, height, level);
}
