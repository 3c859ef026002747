#include "geometry3d/SpanBuffer.h"

#include <algorithm>
#include <bit>

#include "raster/RasterContext.h"

void CSpanBuffer::ResetBounds() {
  topRow = INT_MAX;
  bottomRow = INT_MIN;
  rightColumn = INT_MIN;
  leftColumn = INT_MAX;
}

void CSpanBuffer::Resize(int32_t width, int32_t rowCount) {
  rows.assign(size_t(std::max(rowCount, 0)), 0);
  ResetBounds();
  dirty = 0;
  // Rounded up, so that no column lands beyond cell 63 whatever the width (a 1056-pixel row
  // divided down would need 66 cells of 16); every width the game uses gives the same size.
  const uint32_t q = (uint32_t(std::max(width, 1)) + cellCount - 1) / cellCount;
  cellSize = std::bit_ceil(q);
  lastColumn = width - 1;
}

void CSpanBuffer::AddRect(const CRect& rect) {
  const int32_t rowCount = int32_t(rows.size());
  const int32_t top = std::max(rect.top, 0), bottom = std::min(rect.bottom, rowCount - 1);
  const int32_t left = std::max(rect.left, 0), right = std::min(rect.right, lastColumn);
  if (top > bottom || left > right) return;
  topRow = std::min(topRow, top);
  bottomRow = std::max(bottomRow, bottom);
  leftColumn = std::min(leftColumn, left);
  rightColumn = std::max(rightColumn, right);
  const uint64_t mask = CellMask(uint32_t(left) / cellSize, uint32_t(right) / cellSize);
  dirty = 1;
  for (int32_t y = top; y <= bottom; ++y) rows[size_t(y)] |= mask;
}

void CSpanBuffer::MarkRow(int32_t row, float lo, float hi) {
  if (lo > hi) std::swap(lo, hi);
  if (!(lo <= float(lastColumn) && hi >= 0.0f)) return;
  lo = std::max(lo, 0.0f);
  hi = std::min(hi, float(lastColumn));
  const float inverse = 1.0f / float(cellSize);
  const int32_t k0 = RasterTrunc(lo * inverse), k1 = RasterTrunc(hi * inverse);
  rows[size_t(row)] |= CellMask(uint32_t(k0), uint32_t(std::max(k0, k1)));
}

void CSpanBuffer::AddPolygon(const CPoint* points, int count) {
  if (!points || count < 1 || rows.empty()) return;
  const int32_t rowCount = int32_t(rows.size());
  int32_t minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
  int top = 0;
  for (int i = 1; i < count; ++i) {
    minX = std::min(minX, points[i].x);
    maxX = std::max(maxX, points[i].x);
    if (points[i].y < minY) {
      minY = points[i].y;
      top = i;
    }
    maxY = std::max(maxY, points[i].y);
  }
  if (!(minY < rowCount && minX < lastColumn && maxY > 0 && maxX > 0)) return;

  if (count > 3) {
    // Changes of vertical direction around the polygon from its top: one for a y-monotone one.
    int changes = 0, direction = 0, previous = top;
    for (int i = 1; i <= count; ++i) {
      const int j = (top + i) % count;
      const int32_t dy = points[j].y - points[previous].y;
      if (dy == 0) continue;
      const int d = dy > 0 ? 1 : -1;
      if (direction != 0 && d != direction) ++changes;
      direction = d;
      previous = j;
    }
    if (changes > 1) {
      for (int k = 1; k + 1 < count; ++k) {
        const CPoint triangle[3] = {points[0], points[k], points[k + 1]};
        AddPolygon(triangle, 3);
      }
      return;
    }
  }
  AddMonotone(points, count, top, minY, maxY);
  dirty = 1;
  topRow = std::min(topRow, std::max(minY, 0));
  bottomRow = std::max(bottomRow, std::min(maxY, rowCount - 1));
  leftColumn = std::min(leftColumn, std::max(minX, 0));
  rightColumn = std::max(rightColumn, std::min(maxX, lastColumn));
}

namespace {

// One chain of edges walked down from the top vertex, toward lower or higher indices.
struct Chain {
  const CPoint* points;
  int count;
  int step;    // -1 through the previous vertices, +1 through the next
  int vertex;  // start of the current edge
  int walked;  // edges taken, so a degenerate outline cannot loop
  float x = 0;
  float slope = 0;
  int32_t endY = 0;  // row of the current edge's lower end

  int Next(int i) const { return (i + step + count) % count; }
  // Moves to the next edge that goes down; horizontal edges give their end x directly.
  void Advance() {
    while (walked < count) {
      const int n = Next(vertex);
      ++walked;
      const CPoint& a = points[vertex];
      const CPoint& b = points[n];
      vertex = n;
      if (b.y < a.y) {  // going up: the chain is over
        walked = count;
        x = float(a.x);
        endY = a.y;
        return;
      }
      if (b.y == a.y) {
        x = float(b.x);
        endY = b.y;
        continue;
      }
      x = float(a.x);
      slope = float(b.x - a.x) / float(b.y - a.y);
      endY = b.y;
      return;
    }
  }
};

}  // namespace

void CSpanBuffer::AddMonotone(const CPoint* points, int count, int top, int32_t minY,
                              int32_t maxY) {
  const int32_t rowCount = int32_t(rows.size());
  Chain left{points, count, -1, top, 0}, right{points, count, +1, top, 0};
  left.x = right.x = float(points[top].x);
  left.endY = right.endY = minY;
  const int32_t lastRow = std::min(maxY, rowCount - 1);
  // Rows above the buffer are not walked one by one: each chain is taken to the first visible row.
  const int32_t firstRow = std::max(minY, 0);
  for (Chain* chain : {&left, &right}) {
    while (chain->endY <= firstRow && chain->walked < count && chain->endY < maxY) chain->Advance();
    const CPoint& start = points[(chain->vertex - chain->step + count) % count];
    if (chain->endY > firstRow && start.y < firstRow)
      chain->x = float(start.x) + chain->slope * float(firstRow - start.y);
  }
  for (int32_t y = firstRow; y <= lastRow; ++y) {
    for (Chain* chain : {&left, &right})
      while (y >= chain->endY && chain->endY < maxY && chain->walked < count) chain->Advance();
    MarkRow(y, left.x, right.x);
    left.x += left.slope;
    right.x += right.slope;
  }
}

bool CSpanBuffer::Clear() {
  if (dirty && !rows.empty()) {
    const int32_t first = std::max(topRow, 0);
    const int32_t last = std::min(bottomRow, int32_t(rows.size()) - 1);
    for (int32_t y = first; y <= last; ++y) rows[size_t(y)] = 0;
  }
  ResetBounds();
  dirty = 0;
  return false;
}
