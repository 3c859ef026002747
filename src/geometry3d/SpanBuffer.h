#pragma once
// Which parts of the screen were drawn over during a frame, cell by cell: every row is one 64-bit
// mask of at most 64 cells of a power-of-two width, cell c being bit 63 - c. Rectangles and
// convex outlines are added during a frame; the renderer reads the masks and the bounds, then
// clears only the rows between the bounds.
#include <climits>
#include <cstdint>
#include <vector>

#include "image/Draw.h"
#include "image/Rect.h"

class CSpanBuffer {
 public:
  CSpanBuffer() = default;

  // That many rows, all clear; cell size the power of two at or above width / 64.
  void Resize(int32_t width, int32_t rowCount);
  // Marks the cells a rectangle (inclusive bounds) covers on its rows; clipped to the buffer.
  void AddRect(const CRect& rect);
  // Marks the cells a polygon of pixel points covers, clipped to the buffer. A polygon that is not
  // monotone in y is added as the fan of its first point.
  void AddPolygon(const CPoint* points, int count);
  // Zeroes the rows between the bounds when something was added; the bounds become none. Always
  // false.
  bool Clear();

  // The mask of cells c0..c1 (0 <= c0 <= c1 <= 63).
  static uint64_t CellMask(uint32_t c0, uint32_t c1) {
    return uint64_t(int64_t(INT64_MIN) >> (c1 - c0)) >> c0;
  }

  std::vector<uint64_t> rows;
  int32_t topRow = INT_MAX;
  int32_t bottomRow = INT_MIN;
  int32_t rightColumn = INT_MIN;
  int32_t leftColumn = INT_MAX;
  uint32_t cellSize = 1;
  int32_t lastColumn = -1;
  uint32_t cellCount = 64;
  uint8_t dirty = 0;

 private:
  void ResetBounds();
  void MarkRow(int32_t row, float lo, float hi);
  void AddMonotone(const CPoint* points, int count, int top, int32_t minY, int32_t maxY);
};
