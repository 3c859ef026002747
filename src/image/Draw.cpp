/*
 * Draws filled areas, single pixels, text and lines straight into an image's pixels. Colours are
 * packed once into the image's format, and templates on the pixel size then write the packed
 * value. FillRect and ClearImage lock the image themselves; the other routines take no lock and
 * need one that is already held. Fills are clipped to the image, whereas text, lines and pixels
 * are tested only against the clip rectangle they are given, so that rectangle must lie inside the
 * image. Rectangles include their right and bottom edges.
 */
#include "image/Draw.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "image/BuiltinFont.h"
#include "image/PixelAccess.h"

namespace {

// Guards the fills and PutPixel against formats that are neither paletted nor RGB, such as depth
// formats, and against pixel sizes the writers do not cover.
bool Drawable(const CImage& image) {
  const CPixelFormat& f = image.Format();
  const uint32_t bits = f.bitsPerPixel;
  if (f.flags & PF_PALETTED) return bits == 8 || bits == 16;
  if (f.flags & PF_RGB) return bits == 8 || bits == 16 || bits == 24 || bits == 32;
  return false;
}

CRect FullRect(const CImage& image) {
  return CRect(0, 0, int32_t(image.Width()) - 1, int32_t(image.Height()) - 1);
}

bool Inside(const CRect& r, int32_t x, int32_t y) {
  return r.left <= x && x <= r.right && r.top <= y && y <= r.bottom;
}

// Expects a rectangle already clipped and not empty: count is computed without a check, and
// addresses are taken directly from the corners.
void FillRows(CImage& image, const CRect& r, uint32_t packed) {
  const uint32_t bytes = image.BytesPerPixel();
  const size_t count = size_t(int64_t(r.right) - r.left + 1);
  for (int32_t y = r.top; y <= r.bottom; ++y) {
    uint8_t* p = image.PixelAddress(r.left, y);
    switch (bytes) {
      case 1:
        std::memset(p, int(packed & 0xFF), count);
        break;
      case 2:
        for (size_t x = 0; x < count; ++x) WritePixel<2>(p + 2 * x, packed);
        break;
      case 3:
        for (size_t x = 0; x < count; ++x) WritePixel<3>(p + 3 * x, packed);
        break;
      default:
        for (size_t x = 0; x < count; ++x) WritePixel<4>(p + 4 * x, packed);
        break;
    }
  }
}

// The part of the rectangle inside the image; false when nothing is left.
bool ClipToImage(const CImage& image, const CRect& rect, CRect& clipped) {
  // An inverted rectangle is refused before the intersection, and an empty image before FullRect
  // would give it a right or bottom edge of -1.
  if (rect.left > rect.right || rect.top > rect.bottom) return false;
  if (image.Width() == 0 || image.Height() == 0) return false;
  return IntersectRects(clipped, rect, FullRect(image));
}

template <int Bytes>
void DrawTextN(CImage& image, int32_t x, int32_t y, const char* text, const CRect& clip,
               uint32_t packed) {
  // Read as unsigned, so codes above 127 index the upper half of the font rather than a negative
  // position. Every byte up to the terminator is drawn as a glyph and moves x by one cell; a
  // newline does not start a new row.
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != 0; ++c) {
    const uint8_t* glyph = BuiltinFont[*c];
    for (int32_t j = 0; j < 16; ++j) {
      const uint32_t row = glyph[j];
      for (int32_t k = 0; k < 10; ++k) {
        if (!(k < 8 && (row >> k) & 1)) continue;
        // The lowest bit is the rightmost pixel: bit 0 lands on x + 10 and bit 7 on x + 3. Clear
        // bits write nothing, so the background shows through.
        const int32_t px = x + 10 - k;
        const int32_t py = y + j;
        if (Inside(clip, px, py)) WritePixel<Bytes>(image.PixelAddress(px, py), packed);
      }
    }
    x += int32_t(BuiltinFontCellWidth);
  }
}

// A crossing coordinate, computed in single precision and rounded by adding 0.5 and truncating.
int64_t Crossing(float slope, float distance, float start) {
  const float v = slope * distance + start + 0.5f;
  // Keeps the cast within the 64-bit range. NaN also fails the comparison and yields INT64_MIN,
  // and such extreme results then fail the edge tests in MoveEndPoint.
  if (!(std::fabs(v) < 4.0e18f)) return v > 0 ? INT64_MAX : INT64_MIN;
  return int64_t(v);
}

// One bit per side, two for a point beyond a corner, 0 inside. If the codes of two points share a
// bit, both lie beyond the same side and the segment cannot touch the rectangle.
int OutCode(const CRect& r, int32_t x, int32_t y) {
  int code = 0;
  if (x > r.right) code |= 0x1;
  if (x < r.left) code |= 0x2;
  if (y < r.top) code |= 0x4;
  if (y > r.bottom) code |= 0x8;
  return code;
}

// Tells which crossing was taken: xAccepted for a left or right edge, yAccepted for the top or
// bottom one.
struct Move {
  bool xAccepted = false;
  bool yAccepted = false;
};

// Moves (mx, my) toward the other point onto the rectangle's edge.
Move MoveEndPoint(const CRect& r, int32_t& mx, int32_t& my, int32_t ox, int32_t oy) {
  Move result;
  // Differences are taken in 64 bits, as two distant 32-bit coordinates could overflow. ClipLine
  // first rejects segments wholly beyond one side, so the divisor used for a crossed edge is not
  // zero.
  const float dx = float(int64_t(mx) - ox);
  const float dy = float(int64_t(my) - oy);
  bool haveX = false, haveY = false;
  int32_t xBoundary = 0, yBoundary = 0;
  int64_t yAtX = 0, xAtY = 0;
  if (mx > r.right || mx < r.left) {
    xBoundary = mx > r.right ? r.right : r.left;
    yAtX = Crossing(dy / dx, float(int64_t(xBoundary) - ox), float(oy));
    haveX = true;
  }
  if (my > r.bottom || my < r.top) {
    yBoundary = my > r.bottom ? r.bottom : r.top;
    xAtY = Crossing(dx / dy, float(int64_t(yBoundary) - oy), float(ox));
    haveY = true;
  }
  // Both crossings are computed before the point changes, and one counts only if it falls within
  // the edge. With a rectangle of 0 to 9 both ways, moving (20, 10) toward (0, 0) gives y = 5 on
  // the right edge, which is accepted, and x = 18 on the bottom edge, which is not; the point
  // becomes (9, 5).
  if (haveX && yAtX >= r.top && yAtX <= r.bottom) {
    mx = xBoundary;
    my = int32_t(yAtX);
    result.xAccepted = true;
  }
  if (haveY && xAtY >= r.left && xAtY <= r.right) {
    mx = int32_t(xAtY);
    my = yBoundary;
    result.yAccepted = true;
  }
  return result;
}

template <int Bytes>
void DrawLineN(CImage& image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const CRect& clip,
               uint32_t packed) {
  if (!ClipLine(clip, x0, y0, x1, y1)) return;
  auto plot = [&](int32_t x, int32_t y) { WritePixel<Bytes>(image.PixelAddress(x, y), packed); };
  const int64_t adx = std::llabs(int64_t(x1) - x0);
  const int64_t ady = std::llabs(int64_t(y1) - y0);
  // The loop runs along the longer axis, so each step plots one pixel and leaves no gaps. The ends
  // are swapped to make that axis ascend, which gives an unclipped segment the same pixels in both
  // directions.
  if (adx < ady) {
    if (y0 > y1) {
      std::swap(x0, x1);
      std::swap(y0, y1);
    }
    const int32_t step = x0 < x1 ? 1 : -1;
    int64_t d = 2 * adx - ady;
    int32_t x = x0;
    plot(x0, y0);
    for (int32_t y = y0 + 1; y <= y1; ++y) {
      if (d < 0) {
        d += 2 * adx;
      } else {
        x += step;
        d += 2 * (adx - ady);
      }
      plot(x, y);
    }
  } else {
    if (x0 > x1) {
      std::swap(x0, x1);
      std::swap(y0, y1);
    }
    const int32_t step = y0 < y1 ? 1 : -1;
    // The sign of d decides when the shorter axis steps. From (0, 0) to (4, 2) it starts at 0 and
    // alternates between -4 and 0, plotting (1, 1), (2, 1), (3, 2) and (4, 2) after the first
    // point.
    int64_t d = 2 * ady - adx;
    int32_t y = y0;
    plot(x0, y0);
    for (int32_t x = x0 + 1; x <= x1; ++x) {
      if (d >= 0) {
        y += step;
        d += 2 * (ady - adx);
      } else {
        d += 2 * ady;
      }
      plot(x, y);
    }
  }
}

}  // namespace

void FillRect32(CImage& image, const CRect& rect, uint32_t packed) {
  CRect r;
  if (!ClipToImage(image, rect, r)) return;
  FillRows(image, r, packed);
}

// Fills the part of the rectangle outside the top-left width by height area. With a rectangle of 0
// to 15 both ways, width 10 and height 12, rows 0 to 11 are filled from column 10 and rows 12 to
// 15 entirely. Every byte of a pixel gets the same value, so no colour is packed.
void FillBeyond(CImage& image, const CRect& rect, int32_t width, int32_t height, uint8_t byte) {
  CRect to;
  if (!image.Pixels() || !ClipToImage(image, rect, to)) return;
  const size_t bytes = image.BytesPerPixel();
  for (int32_t y = to.top; y <= to.bottom; ++y) {
    const int32_t left = y < height ? std::max(to.left, width) : to.left;
    if (left <= to.right)
      std::memset(image.PixelAddress(left, y), byte, size_t(to.right - left + 1) * bytes);
  }
}

void FillRect(CImage& image, const CRect& rect, const CColor32& colour) {
  CImageLockScope lock(image, IMAGE_LOCK_WRITE);
  if (!Drawable(image) || image.Pixels() == nullptr) return;
  const uint32_t packed = PackColor(image.Format(), colour);
  // The rectangle is clipped to the image: a rectangle reaching outside no longer writes past it.
  CRect r;
  if (!ClipToImage(image, rect, r)) return;
  if (image.Format().bitsPerPixel == 32) {
    FillRect32(image, r, packed);
  } else {
    FillRows(image, r, packed);
  }
}

void ClearImage(CImage& image, const CColor32& colour) {
  CImageLockScope lock(image, IMAGE_LOCK_WRITE);
  if (image.Pixels() == nullptr) return;
  // The quick path needs rows without gaps and works for any format, because it only writes zero
  // bytes. The other path goes through FillRect and leaves formats refused by Drawable unchanged.
  if (colour == 0 && image.Pitch() == int32_t(image.Width())) {
    std::memset(image.Pixels(), 0, size_t(image.Width()) * image.Height() * image.BytesPerPixel());
  } else {
    FillRect(image, FullRect(image), colour);
  }
}

void PutPixel(CImage& image, const CPoint& point, const CRect& clip, const CColor32& colour) {
  if (!Inside(clip, point.x, point.y) || !Drawable(image)) return;
  WritePixelN(image.PixelAddress(point.x, point.y), image.BytesPerPixel(),
              PackColor(image.Format(), colour));
}

void PutPixelClipped(CImage& image, const CPoint& point, const CColor32& colour) {
  PutPixel(image, point, FullRect(image), colour);
}

void DrawText16(CImage& image, int32_t x, int32_t y, const char* text, const CRect& clip,
                uint32_t packed) {
  DrawTextN<2>(image, x, y, text, clip, packed);
}
void DrawText24(CImage& image, int32_t x, int32_t y, const char* text, const CRect& clip,
                uint32_t packed) {
  DrawTextN<3>(image, x, y, text, clip, packed);
}
void DrawText32(CImage& image, int32_t x, int32_t y, const char* text, const CRect& clip,
                uint32_t packed) {
  DrawTextN<4>(image, x, y, text, clip, packed);
}

void DrawText(CImage& image, const CPoint& position, const char* text, const CRect& clip,
              const CColor32& colour) {
  if (text == nullptr) return;
  const uint32_t packed = PackColor(image.Format(), colour);
  switch (image.Format().bitsPerPixel) {
    case 8:
      DrawTextN<1>(image, position.x, position.y, text, clip, packed);
      break;
    case 16:
      DrawText16(image, position.x, position.y, text, clip, packed);
      break;
    case 24:
      DrawText24(image, position.x, position.y, text, clip, packed);
      break;
    case 32:
      DrawText32(image, position.x, position.y, text, clip, packed);
      break;
    default:
      break;
  }
}

void DrawTextClipped(CImage& image, const CPoint& position, const char* text,
                     const CColor32& colour) {
  DrawText(image, position, text, FullRect(image), colour);
}

// Returns 1 if part of the segment is inside and moves the outside ends onto the edges, changing
// the caller's coordinates; 0 means nothing to draw. The second end is moved first, and the first
// end is then moved toward that new position.
int ClipLine(const CRect& rect, int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1) {
  const int code0 = OutCode(rect, x0, y0);
  const int code1 = OutCode(rect, x1, y1);
  if (code0 == 0 && code1 == 0) return 1;
  if (code0 & code1) return 0;
  bool xAcceptedBefore = false;
  if (code1 != 0) {
    const Move m = MoveEndPoint(rect, x1, y1, x0, y0);
    if (!m.xAccepted && !m.yAccepted) return 0;
    xAcceptedBefore = m.xAccepted;
  }
  if (code0 == 0) return 1;
  const Move m = MoveEndPoint(rect, x0, y0, x1, y1);
  if (m.yAccepted) return 1;
  return (m.xAccepted || xAcceptedBefore) ? 1 : 0;
}

void DrawLine8(CImage& image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const CRect& clip,
               uint32_t packed) {
  DrawLineN<1>(image, x0, y0, x1, y1, clip, packed);
}
void DrawLine16(CImage& image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const CRect& clip,
                uint32_t packed) {
  DrawLineN<2>(image, x0, y0, x1, y1, clip, packed);
}
void DrawLine24(CImage& image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const CRect& clip,
                uint32_t packed) {
  DrawLineN<3>(image, x0, y0, x1, y1, clip, packed);
}
void DrawLine32(CImage& image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const CRect& clip,
                uint32_t packed) {
  DrawLineN<4>(image, x0, y0, x1, y1, clip, packed);
}

// Packs the colour and picks the routine by depth; other depths draw nothing. The ends are passed
// as copies, so clipping does not alter p0 or p1.
void DrawLine(CImage& image, const CPoint& p0, const CPoint& p1, const CRect& clip,
              const CColor32& colour) {
  const uint32_t packed = PackColor(image.Format(), colour);
  switch (image.Format().bitsPerPixel) {
    case 8:
      DrawLine8(image, p0.x, p0.y, p1.x, p1.y, clip, packed);
      break;
    case 16:
      DrawLine16(image, p0.x, p0.y, p1.x, p1.y, clip, packed);
      break;
    case 24:
      DrawLine24(image, p0.x, p0.y, p1.x, p1.y, clip, packed);
      break;
    case 32:
      DrawLine32(image, p0.x, p0.y, p1.x, p1.y, clip, packed);
      break;
    default:
      break;
  }
}

void DrawCheckerboard(CImage& image, uint32_t cellSize) {
  // A cell size of 0 has no cells to draw (and would divide by zero).
  if (cellSize == 0) return;
  for (uint32_t y = 0; y < image.Height(); ++y) {
    for (uint32_t x = 0; x < image.Width(); ++x) {
      // The parity of the cell column plus the cell row picks the colour. With cells of 8, pixel
      // (0, 0) gets 0xFFFFFFFF, (8, 0) has sum 1 and gets 0xFF000000, and (8, 8) has sum 2 and
      // gets the first colour again.
      const uint32_t colour = ((x / cellSize + y / cellSize) & 1) ? 0xFF000000u : 0xFFFFFFFFu;
      PutPixelClipped(image, CPoint{int32_t(x), int32_t(y)}, colour);
    }
  }
}
