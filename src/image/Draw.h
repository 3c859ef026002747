#pragma once
// Direct 2-D drawing on images of 8, 16, 24 and 32 bits per pixel, paletted or RGB: rectangles,
// clearing, pixels, clipped lines, text in the built-in font and a checkerboard.
#include <cstdint>

#include "image/Image.h"
#include "image/Rect.h"

struct CPoint {
  int32_t x = 0;
  int32_t y = 0;
};

// Locks for writing, fills the rectangle (clipped to the image) with the packed colour, unlocks.
void FillRect(CImage& image, const CRect& rect, const CColor32& colour);
void FillRect32(CImage& image, const CRect& rect, uint32_t packed);
void ClearImage(CImage& image, const CColor32& colour);

// The drawing routines below do not lock: the caller does.
void PutPixel(CImage& image, const CPoint& point, const CRect& clip, const CColor32& colour);
void PutPixelClipped(CImage& image, const CPoint& point, const CColor32& colour);

void DrawText(CImage& image, const CPoint& position, const char* text, const CRect& clip,
              const CColor32& colour);
void DrawTextClipped(CImage& image, const CPoint& position, const char* text,
                     const CColor32& colour);
void DrawText16(CImage& image, int32_t x, int32_t y, const char* text, const CRect& clip,
                uint32_t packed);
void DrawText24(CImage& image, int32_t x, int32_t y, const char* text, const CRect& clip,
                uint32_t packed);
void DrawText32(CImage& image, int32_t x, int32_t y, const char* text, const CRect& clip,
                uint32_t packed);

// Clips the segment to the rectangle in place; 1 when a visible part remains, else 0.
int ClipLine(const CRect& rect, int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1);
void DrawLine(CImage& image, const CPoint& p0, const CPoint& p1, const CRect& clip,
              const CColor32& colour);
void DrawLine8(CImage& image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const CRect& clip,
               uint32_t packed);
void DrawLine16(CImage& image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const CRect& clip,
                uint32_t packed);
void DrawLine24(CImage& image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const CRect& clip,
                uint32_t packed);
void DrawLine32(CImage& image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const CRect& clip,
                uint32_t packed);

// Sets every byte of the pixels of the rectangle (clipped to the image) that lie outside the
// top-left width x height block: what a smaller picture drawn at the image's corner leaves
// uncovered. Does not lock.
void FillBeyond(CImage& image, const CRect& rect, int32_t width, int32_t height, uint8_t byte);

// Black and white cells of the given size, the top-left cell white.
void DrawCheckerboard(CImage& image, uint32_t cellSize);
