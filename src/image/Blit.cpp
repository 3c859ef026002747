/*
 * Copies the common top-left area of one image into another, changing the pixel format on the way.
 * The Blit and Copy functions lock the images and hand them to ConvertImage, which picks one path:
 * a byte copy for equal formats without a key, a routine from one of two tables indexed by depth,
 * or the depth conversion. The table routines are templates on bytes per pixel, so the depth is
 * settled before the pixel loops start. BlitRectTransparent stands apart: it clips and copies by
 * itself and leaves the destination untouched under key pixels, where the keyed conversions write
 * 0.
 */
#include "image/Blit.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>

#include "image/PixelAccess.h"

namespace {

// Taking the smaller size keeps the loops inside both images; the surplus of the larger one is
// neither read nor written.
uint32_t CommonWidth(const CImage& a, const CImage& b) { return std::min(a.Width(), b.Width()); }
uint32_t CommonHeight(const CImage& a, const CImage& b) { return std::min(a.Height(), b.Height()); }

// The channel rule for red, green and blue (and alpha when asked), computed once per call.
struct ColourMap {
  ChannelMap red, green, blue, alpha;
  // The destination mask goes first in each pair; swapping the two would map the channels in the
  // wrong direction.
  ColourMap(const CPixelFormat& d, const CPixelFormat& s)
      : red(d.redMask, s.redMask),
        green(d.greenMask, s.greenMask),
        blue(d.blueMask, s.blueMask),
        alpha(d.alphaMask, s.alphaMask) {}
  // Alpha stays out of this result, so that each caller can convert it, leave it 0 or set it
  // fully.
  uint32_t Rgb(uint32_t v) const { return red(v) | green(v) | blue(v); }
};

// Per-pixel variants of the RGB routines, chosen once per call.
enum RgbVariant { BothAlpha, SourceAlpha, Keyed, Opaque };

// The variant is a template argument, so the alpha and key decision costs nothing per pixel. Rows
// advance by RowStep and pixels by their byte counts, which lets the two images have different
// depths and row lengths.
template <int SrcBytes, int DstBytes, RgbVariant Variant>
void ConvertRgbRows(CImage& d, CImage& s, uint32_t key) {
  const uint32_t w = CommonWidth(d, s);
  const uint32_t h = CommonHeight(d, s);
  const ColourMap map(d.Format(), s.Format());
  // All alpha bits of the destination; 0 when its format has no alpha mask, and then the OR below
  // changes nothing.
  const uint32_t opaque = d.Format().alphaMask;
  uint8_t* dstRow = d.Pixels();
  const uint8_t* srcRow = s.Pixels();
  for (uint32_t y = 0; y < h; ++y) {
    uint8_t* dp = dstRow;
    const uint8_t* sp = srcRow;
    for (uint32_t x = 0; x < w; ++x, dp += DstBytes, sp += SrcBytes) {
      const uint32_t v = ReadPixel<SrcBytes>(sp);
      uint32_t out;
      if constexpr (Variant == BothAlpha) {
        out = map.Rgb(v) | map.alpha(v);
      } else if constexpr (Variant == SourceAlpha) {
        out = map.Rgb(v);
      } else if constexpr (Variant == Keyed) {
        // The key is compared with the raw source pixel, before any channel is converted. A match
        // still writes: the destination pixel becomes 0, alpha included, and does not keep its old
        // value.
        out = v == key ? 0 : map.Rgb(v) | opaque;
      } else {
        out = map.Rgb(v) | opaque;
      }
      WritePixel<DstBytes>(dp, out);
    }
    dstRow += d.RowStep();
    srcRow += s.RowStep();
  }
}

template <int SrcBytes, int DstBytes>
void ConvertRgb(CImage& d, CImage& s, bool useKey, uint32_t key) {
  // Source alpha takes precedence over the key: with it, useKey and key have no effect, and the
  // alpha is converted or dropped depending on the destination. Only sources without alpha reach
  // the keyed and opaque variants, which fill the destination's alpha bits.
  const bool sourceAlpha = (s.Format().flags & PF_ALPHA) != 0;
  const bool destinationAlpha = (d.Format().flags & PF_ALPHA) != 0;
  if (sourceAlpha && destinationAlpha) {
    ConvertRgbRows<SrcBytes, DstBytes, BothAlpha>(d, s, key);
  } else if (sourceAlpha) {
    ConvertRgbRows<SrcBytes, DstBytes, SourceAlpha>(d, s, key);
  } else if (useKey) {
    ConvertRgbRows<SrcBytes, DstBytes, Keyed>(d, s, key);
  } else {
    ConvertRgbRows<SrcBytes, DstBytes, Opaque>(d, s, key);
  }
}

// Source pixels are one-byte indices into the first row of p, whose entries lie PalBytes apart.
// For example, with a 24-bit palette index 5 reads the three bytes from offset 15. The colour map
// therefore runs from the palette's format to the destination's, and the source format only
// contributes its alpha flag.
template <int PalBytes, int DstBytes>
void ConvertPal(CImage& d, CImage& s, CImage* p, bool useKey, uint32_t key) {
  if (p == nullptr) return;
  const uint32_t w = CommonWidth(d, s);
  const uint32_t h = CommonHeight(d, s);
  const CPixelFormat& df = d.Format();
  const CPixelFormat& pf = p->Format();
  const ColourMap map(df, pf);
  const uint32_t opaque = df.alphaMask;
  // With equal formats an entry is already a finished destination pixel, so it is copied with its
  // own alpha bits instead of being made opaque.
  const bool passThrough = pf == df && !useKey;
  const bool rgbOnly = (s.Format().flags & PF_ALPHA) != 0 && useKey;
  const uint8_t* entries = p->Pixels();
  const uint32_t entryCount = p->Width();
  uint8_t* dstRow = d.Pixels();
  const uint8_t* srcRow = s.Pixels();
  for (uint32_t y = 0; y < h; ++y) {
    uint8_t* dp = dstRow;
    for (uint32_t x = 0; x < w; ++x, dp += DstBytes) {
      const uint32_t index = srcRow[x];
      // An index past the palette's entries has no colour: it gives 0.
      const uint32_t e = index < entryCount ? ReadPixel<PalBytes>(entries + index * PalBytes) : 0;
      uint32_t out;
      if (passThrough) {
        out = e;
      } else if (rgbOnly) {
        out = map.Rgb(e);
      } else if (index == key || index >= entryCount) {
        out = 0;
      } else {
        out = map.Rgb(e) | opaque;
      }
      WritePixel<DstBytes>(dp, out);
    }
    dstRow += d.RowStep();
    srcRow += s.RowStep();
  }
}

using RgbRoutine = void (*)(CImage&, CImage&, bool, uint32_t);
using PalRoutine = void (*)(CImage&, CImage&, CImage*, bool, uint32_t);

// Gives the table position of a depth; -1 marks a depth without routines, so callers must test the
// sign before indexing.
int DepthIndex(uint32_t bits) {
  switch (bits) {
    case 8:
      return 0;
    case 16:
      return 1;
    case 24:
      return 2;
    case 32:
      return 3;
    default:
      return -1;
  }
}

// Rows are the source depth and columns the destination depth, both in DepthIndex order: 16 to 32
// bits is [1][3]. A new depth needs a row, a column and a case in DepthIndex together.
const RgbRoutine RgbRoutines[4][4] = {
    {ConvertRgb<1, 1>, ConvertRgb8To16, ConvertRgb8To24, ConvertRgb8To32},
    {ConvertRgb16To8, ConvertRgb16To16, ConvertRgb16To24, ConvertRgb16To32},
    {ConvertRgb24To8, ConvertRgb24To16, ConvertRgb24To24, ConvertRgb24To32},
    {ConvertRgb32To8, ConvertRgb32To16, ConvertRgb32To24, ConvertRgb32To32},
};

// Rows: palette of 16, 24, 32 bits; columns: destination of 8, 16, 24, 32 bits.
const PalRoutine PalRoutines[3][4] = {
    {ConvertPal<2, 1>, ConvertPal16To16, ConvertPal16To24, ConvertPal16To32},
    {ConvertPal24To8, ConvertPal24To16, ConvertPal24To24, ConvertPal24To32},
    {ConvertPal32To8, ConvertPal32To16, ConvertPal32To24, ConvertPal32To32},
};

// Needs equal formats, since the destination's pixel size is used for both images. No pixel is
// interpreted, so it serves paletted and depth images as well as RGB ones.
void PlainCopy(CImage& d, CImage& s) {
  const uint32_t w = CommonWidth(d, s);
  const uint32_t h = CommonHeight(d, s);
  const size_t rowBytes = size_t(w) * d.BytesPerPixel();
  if (rowBytes == 0 || h == 0) return;
  // When both pitches equal the destination width and the full width is copied, the rows follow
  // each other without gaps and one move covers them all. Otherwise the bytes between rows must be
  // skipped, hence the loop.
  if (d.Pitch() == int32_t(d.Width()) && s.Pitch() == d.Pitch() && w == d.Width()) {
    std::memmove(d.Pixels(), s.Pixels(), rowBytes * h);
    return;
  }
  uint8_t* dp = d.Pixels();
  const uint8_t* sp = s.Pixels();
  for (uint32_t y = 0; y < h; ++y, dp += d.RowStep(), sp += s.RowStep()) {
    std::memmove(dp, sp, rowBytes);
  }
}

// Truncation toward zero to a 64-bit integer; a value the integer cannot hold (NaN included)
// gives the processor's "integer indefinite" value, whose low bits are all 0.
int64_t TruncateToInt64(double v) {
  // The test is written as a negation because comparisons with NaN are false, which sends NaN down
  // this path too. The cast below would be undefined for the values caught here.
  if (!(v > -9223372036854775808.0 && v < 9223372036854775808.0)) return INT64_MIN;
  return int64_t(v);
}

// Copying the bytes avoids an unaligned or wrongly typed access through the byte pointer.
float ReadFloat(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}

// Packs a depth into a 5-bit exponent and an 11-bit mantissa. The value is scaled by 2^31, e is
// the position of the highest set bit, and the 11 bits below that bit are kept. For 0.75, n is
// 0x60000000, e is 30, n >> 19 is 0xC00, the mask leaves 0x400 and the code is 0xF400. For 1.0, n
// is 2^31 and the code is 0xF800.
uint32_t DepthCode16(double v) {
  const uint32_t n = uint32_t(uint64_t(TruncateToInt64(v * 2147483648.0)));
  // Zero has no highest bit: e would become -1 and the shifts below would be invalid.
  if (n == 0) return 0;
  const int e = 31 - std::countl_zero(n);
  const uint32_t mantissa = (e >= 11 ? n >> (e - 11) : n << (11 - e)) & 0x7FF;
  return uint32_t(e) << 11 | mantissa;
}

}  // namespace

// These named entry points only fix the bytes per pixel, source first and destination second. They
// check neither formats nor locks, so images of another depth would be walked with the wrong step;
// ConvertImage chooses the matching one.
void ConvertRgb8To16(CImage& d, CImage& s, bool k, uint32_t key) { ConvertRgb<1, 2>(d, s, k, key); }
void ConvertRgb8To24(CImage& d, CImage& s, bool k, uint32_t key) { ConvertRgb<1, 3>(d, s, k, key); }
void ConvertRgb8To32(CImage& d, CImage& s, bool k, uint32_t key) { ConvertRgb<1, 4>(d, s, k, key); }
void ConvertRgb16To8(CImage& d, CImage& s, bool k, uint32_t key) { ConvertRgb<2, 1>(d, s, k, key); }
void ConvertRgb16To16(CImage& d, CImage& s, bool k, uint32_t key) {
  ConvertRgb<2, 2>(d, s, k, key);
}
void ConvertRgb16To24(CImage& d, CImage& s, bool k, uint32_t key) {
  ConvertRgb<2, 3>(d, s, k, key);
}
void ConvertRgb16To32(CImage& d, CImage& s, bool k, uint32_t key) {
  ConvertRgb<2, 4>(d, s, k, key);
}
void ConvertRgb24To8(CImage& d, CImage& s, bool k, uint32_t key) { ConvertRgb<3, 1>(d, s, k, key); }
void ConvertRgb24To16(CImage& d, CImage& s, bool k, uint32_t key) {
  ConvertRgb<3, 2>(d, s, k, key);
}
void ConvertRgb24To24(CImage& d, CImage& s, bool k, uint32_t key) {
  ConvertRgb<3, 3>(d, s, k, key);
}
void ConvertRgb24To32(CImage& d, CImage& s, bool k, uint32_t key) {
  ConvertRgb<3, 4>(d, s, k, key);
}
void ConvertRgb32To8(CImage& d, CImage& s, bool k, uint32_t key) { ConvertRgb<4, 1>(d, s, k, key); }
void ConvertRgb32To16(CImage& d, CImage& s, bool k, uint32_t key) {
  ConvertRgb<4, 2>(d, s, k, key);
}
void ConvertRgb32To24(CImage& d, CImage& s, bool k, uint32_t key) {
  ConvertRgb<4, 3>(d, s, k, key);
}
void ConvertRgb32To32(CImage& d, CImage& s, bool k, uint32_t key) {
  ConvertRgb<4, 4>(d, s, k, key);
}

// Here the first number is the depth of the palette entries, not of the source, which has one byte
// per pixel in all of these.
void ConvertPal16To16(CImage& d, CImage& s, CImage* p, bool k, uint32_t key) {
  ConvertPal<2, 2>(d, s, p, k, key);
}
void ConvertPal16To24(CImage& d, CImage& s, CImage* p, bool k, uint32_t key) {
  ConvertPal<2, 3>(d, s, p, k, key);
}
void ConvertPal16To32(CImage& d, CImage& s, CImage* p, bool k, uint32_t key) {
  ConvertPal<2, 4>(d, s, p, k, key);
}
void ConvertPal24To8(CImage& d, CImage& s, CImage* p, bool k, uint32_t key) {
  ConvertPal<3, 1>(d, s, p, k, key);
}
void ConvertPal24To16(CImage& d, CImage& s, CImage* p, bool k, uint32_t key) {
  ConvertPal<3, 2>(d, s, p, k, key);
}
void ConvertPal24To24(CImage& d, CImage& s, CImage* p, bool k, uint32_t key) {
  ConvertPal<3, 3>(d, s, p, k, key);
}
void ConvertPal24To32(CImage& d, CImage& s, CImage* p, bool k, uint32_t key) {
  ConvertPal<3, 4>(d, s, p, k, key);
}
void ConvertPal32To8(CImage& d, CImage& s, CImage* p, bool k, uint32_t key) {
  ConvertPal<4, 1>(d, s, p, k, key);
}
void ConvertPal32To16(CImage& d, CImage& s, CImage* p, bool k, uint32_t key) {
  ConvertPal<4, 2>(d, s, p, k, key);
}
void ConvertPal32To24(CImage& d, CImage& s, CImage* p, bool k, uint32_t key) {
  ConvertPal<4, 3>(d, s, p, k, key);
}
void ConvertPal32To32(CImage& d, CImage& s, CImage* p, bool k, uint32_t key) {
  ConvertPal<4, 4>(d, s, p, k, key);
}

void ConvertImage(CImage& destination, CImage& source, CImage* palette, bool useKey, uint32_t key) {
  const CPixelFormat& df = destination.Format();
  const CPixelFormat& sf = source.Format();
  if (destination.Pixels() == nullptr || source.Pixels() == nullptr) return;
  // Tested before the format kinds, so equal paletted formats copy their indices and ignore the
  // palette, and equal depth formats are copied here as well. A key forces the slower path even
  // when the formats match.
  if (df == sf && !useKey) {
    PlainCopy(destination, source);
    return;
  }
  if ((df.flags & PF_RGB) && (sf.flags & PF_RGB)) {
    const int si = DepthIndex(sf.bitsPerPixel);
    const int di = DepthIndex(df.bitsPerPixel);
    if (si >= 0 && di >= 0) RgbRoutines[si][di](destination, source, useKey, key);
    return;
  }
  if (palette != nullptr && (palette->Format().flags & PF_RGB) && (sf.flags & PF_PALETTED) &&
      (df.flags & PF_RGB)) {
    // The palette table starts at 16 bits, hence the shift by one: 16 gives 0 and 32 gives 2,
    // while 8-bit and unknown depths turn negative and are refused.
    const int pi = DepthIndex(palette->Format().bitsPerPixel) - 1;
    const int di = DepthIndex(df.bitsPerPixel);
    if (sf.bitsPerPixel == 8 && pi >= 0 && di >= 0 && palette->Pixels() != nullptr) {
      PalRoutines[pi][di](destination, source, palette, useKey, key);
    }
    return;
  }
  if ((df.flags & PF_DEPTH) && (sf.flags & PF_DEPTH)) ConvertDepthImage(destination, source);
}

// Reads each source pixel as a 32-bit float and writes an integer or the 16-bit floating code. The
// pixel pointers are not tested here; ConvertImage does that before calling.
void ConvertDepthImage(CImage& destination, CImage& source) {
  const CPixelFormat& df = destination.Format();
  const CPixelFormat& sf = source.Format();
  const bool dInt = (df.flags & PF_INTEGER) != 0;
  const bool sInt = (sf.flags & PF_INTEGER) != 0;
  if (dInt && sInt) return;
  if (sf.bitsPerPixel != 32) return;
  const uint32_t w = CommonWidth(destination, source);
  const uint32_t h = CommonHeight(destination, source);
  int mode;  // 0: integer 32, 1: integer 16, 2: 16-bit floating code
  if (dInt) {
    if (df.bitsPerPixel == 32) {
      mode = 0;
    } else if (df.bitsPerPixel == 16) {
      mode = 1;
    } else {
      return;
    }
  } else {
    if (df.bitsPerPixel != 16) return;
    mode = 2;
  }
  uint8_t* dstRow = destination.Pixels();
  const uint8_t* srcRow = source.Pixels();
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const double v = ReadFloat(srcRow + 4 * x);
      switch (mode) {
        case 0:
          // Scaling by 2^31 sends 1.0 to 0x80000000. Going through 64 bits matters because that
          // value does not fit a signed 32-bit integer.
          WritePixel<4>(dstRow + 4 * x, uint32_t(uint64_t(TruncateToInt64(v * 2147483648.0))));
          break;
        case 1:
          // The full 16-bit range is used: 1.0 gives 65535, and 0.5 gives 32767 after truncation.
          WritePixel<2>(dstRow + 2 * x, uint32_t(uint64_t(TruncateToInt64(v * 65535.0))));
          break;
        default:
          WritePixel<2>(dstRow + 2 * x, DepthCode16(v));
          break;
      }
    }
    dstRow += destination.RowStep();
    srcRow += source.RowStep();
  }
}

void BlitImage(CImage& destination, CImage& source, bool useKey, uint32_t key) {
  CImageLockScope d(destination, IMAGE_LOCK_WRITE);
  CImageLockScope s(source, IMAGE_LOCK_READ);
  ConvertImage(destination, source, nullptr, useKey, key);
  // Released by hand to unlock the destination first; leaving it to the scopes would unlock in
  // reverse order of declaration, the source first.
  d.Release();
  s.Release();
}

void CopyImage(CImage& destination, CImage& source) { BlitImage(destination, source, false, 0); }

// The key is a pixel value in the source's own format, not a colour to be packed.
void CopyImageKeyed(CImage& destination, CImage& source, uint32_t key) {
  BlitImage(destination, source, true, key);
}

void BlitPalettedImage(CImage& destination, CImage& source, CImage& palette, bool useKey,
                       uint32_t key) {
  // The palette is an image too, so its pixels need a read lock for as long as the conversion
  // looks up entries.
  CImageLockScope d(destination, IMAGE_LOCK_WRITE);
  CImageLockScope s(source, IMAGE_LOCK_READ);
  CImageLockScope p(palette, IMAGE_LOCK_READ);
  ConvertImage(destination, source, &palette, useKey, key);
  d.Release();
  s.Release();
  p.Release();
}

void CopyPalettedImage(CImage& destination, CImage& source, CImage& palette) {
  BlitPalettedImage(destination, source, palette, false, 0);
}

// The key is a palette index here, compared before the lookup, so two indices with the same colour
// remain distinct.
void CopyPalettedImageKeyed(CImage& destination, CImage& source, CImage& palette, uint32_t key) {
  BlitPalettedImage(destination, source, palette, true, key);
}

void BlitRectTransparent(CImage& destination, const CRect& destinationRect, CImage& source,
                         const CRect& sourceRect, const CColor32& keyColour) {
  CImageLockScope d(destination, IMAGE_LOCK_WRITE);
  CImageLockScope s(source, IMAGE_LOCK_READ);
  CRect dr, sr;
  // Rectangles include their right and bottom edges, hence the -1 here and the +1 in the sizes
  // below.
  const CRect dFull(0, 0, int32_t(destination.Width()) - 1, int32_t(destination.Height()) - 1);
  const CRect sFull(0, 0, int32_t(source.Width()) - 1, int32_t(source.Height()) - 1);
  if (!IntersectRects(dr, destinationRect, dFull)) return;
  if (!IntersectRects(sr, sourceRect, sFull)) return;
  // Cut to 16 bits to be comparable with the two-byte pixels read in the loop.
  const uint16_t key = uint16_t(PackColor(source.Format(), keyColour));
  // Only 16-bit pixels are handled: other depths would be read past their rows.
  if (!(destination.Format() == source.Format()) || source.Format().bitsPerPixel != 16) return;
  // Each rectangle was clipped on its own, so the smaller extent decides: columns 0 to 9 against 0
  // to 4 give min(9, 4) + 1 = 5 pixels. The 64-bit arithmetic keeps the differences from
  // overflowing.
  const int64_t w = std::min(int64_t(dr.right) - dr.left, int64_t(sr.right) - sr.left) + 1;
  const int64_t h = std::min(int64_t(dr.bottom) - dr.top, int64_t(sr.bottom) - sr.top) + 1;
  if (w <= 0 || h <= 0 || destination.Pixels() == nullptr || source.Pixels() == nullptr) return;
  for (int64_t y = 0; y < h; ++y) {
    uint8_t* dp = destination.PixelAddress(dr.left, dr.top + int32_t(y));
    const uint8_t* sp = source.PixelAddress(sr.left, sr.top + int32_t(y));
    for (int64_t x = 0; x < w; ++x) {
      const uint32_t v = ReadPixel<2>(sp + 2 * x);
      if (v != key) WritePixel<2>(dp + 2 * x, v);
    }
  }
}
