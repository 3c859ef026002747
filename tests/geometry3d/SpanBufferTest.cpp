// The dirty-cell span buffer: cell sizes, masks, polygons clipped to the buffer, clearing.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "geometry3d/SpanBuffer.h"

namespace {

TEST(SpanBufferTest, CellSizeAndLastColumnFromTheWidth) {
  const struct {
    int32_t width;
    uint32_t cellSize;
  } cases[] = {{640, 16}, {1024, 16}, {800, 16}, {512, 8}, {1056, 32}, {40, 1}, {100, 2}};
  for (auto c : cases) {
    CSpanBuffer buffer;
    buffer.Resize(c.width, 10);
    EXPECT_EQ(buffer.cellSize, c.cellSize) << c.width;
    EXPECT_EQ(buffer.lastColumn, c.width - 1);
    EXPECT_EQ(buffer.rows.size(), 10u);
    EXPECT_EQ(buffer.dirty, 0);
    // The last column always lands in a cell of the mask.
    EXPECT_LE(uint32_t(buffer.lastColumn) / buffer.cellSize, 63u) << c.width;
  }
}

TEST(SpanBufferTest, RectangleMasksAndBounds) {
  CSpanBuffer buffer;
  buffer.Resize(640, 480);
  buffer.AddRect(CRect(0, 5, 0, 5));
  EXPECT_EQ(buffer.rows[5], 1ull << 63);
  buffer.AddRect(CRect(639, 7, 639, 7));
  EXPECT_EQ(buffer.rows[7], 1ull << 24);
  buffer.AddRect(CRect(20, 9, 47, 11));  // cells 1 and 2
  EXPECT_EQ(buffer.rows[9], 3ull << 61);
  EXPECT_EQ(buffer.rows[11], 3ull << 61);
  EXPECT_EQ(buffer.rows[8], 0u);
  EXPECT_EQ(buffer.topRow, 5);
  EXPECT_EQ(buffer.bottomRow, 11);
  EXPECT_EQ(buffer.leftColumn, 0);
  EXPECT_EQ(buffer.rightColumn, 639);
  EXPECT_EQ(buffer.dirty, 1);
  // A rectangle reaching outside is clipped: no row or cell beyond the buffer.
  buffer.AddRect(CRect(-50, -3, 5000, 1));
  EXPECT_EQ(buffer.rows[0], CSpanBuffer::CellMask(0, 39));
  EXPECT_EQ(buffer.topRow, 0);
  EXPECT_EQ(buffer.rightColumn, 639);
}

std::vector<uint64_t> Marked(const std::vector<CPoint>& outline, int32_t width = 640,
                             int32_t height = 480) {
  CSpanBuffer buffer;
  buffer.Resize(width, height);
  buffer.AddPolygon(outline.data(), int(outline.size()));
  return buffer.rows;
}

TEST(SpanBufferTest, PolygonsAreScanConvertedIntoCells) {
  // A triangle 0..100 wide on row 10, narrowing to its apex at row 20.
  const std::vector<uint64_t> rows = Marked({{0, 10}, {100, 10}, {50, 20}});
  EXPECT_EQ(rows[9], 0u);
  EXPECT_EQ(rows[10], CSpanBuffer::CellMask(0, 6));  // columns 0..100
  EXPECT_EQ(rows[20], CSpanBuffer::CellMask(3, 3));  // the apex, column 50
  EXPECT_EQ(rows[21], 0u);
  for (int y = 11; y < 20; ++y) EXPECT_NE(rows[size_t(y)], 0u) << y;
}

TEST(SpanBufferTest, PolygonsAreClippedToTheBuffer) {
  CSpanBuffer buffer;
  buffer.Resize(640, 480);
  const CPoint above[] = {{100, -1000000}, {300, 40}, {-5000, 60}};
  buffer.AddPolygon(above, 3);
  EXPECT_EQ(buffer.topRow, 0);
  EXPECT_EQ(buffer.bottomRow, 60);
  EXPECT_EQ(buffer.leftColumn, 0);
  EXPECT_NE(buffer.rows[0], 0u);
  EXPECT_EQ(buffer.rows[61], 0u);

  CSpanBuffer clean;
  clean.Resize(640, 480);
  const CPoint outside[] = {{700, 10}, {900, 10}, {800, 50}};
  clean.AddPolygon(outside, 3);
  const CPoint below[] = {{10, 480}, {90, 500}, {50, 600}};
  clean.AddPolygon(below, 3);
  EXPECT_EQ(clean.dirty, 0);
  EXPECT_EQ(clean.topRow, INT_MAX);
  for (uint64_t row : clean.rows) EXPECT_EQ(row, 0u);
}

TEST(SpanBufferTest, AConcaveOutlineIsTheUnionOfItsFanTriangles) {
  // An arrow head: down, up, down, up around from the top: not monotone in y.
  const std::vector<CPoint> outline = {{100, 10}, {300, 200}, {100, 100}, {20, 300}};
  std::vector<uint64_t> expected(480, 0);
  for (size_t k = 1; k + 1 < outline.size(); ++k) {
    const std::vector<uint64_t> part = Marked({outline[0], outline[k], outline[k + 1]});
    for (size_t y = 0; y < expected.size(); ++y) expected[y] |= part[y];
  }
  EXPECT_EQ(Marked(outline), expected);
  // A convex quad is scan-converted whole: the same cells as its fan here too.
  const std::vector<CPoint> quad = {{100, 10}, {300, 100}, {200, 300}, {20, 200}};
  std::vector<uint64_t> fan(480, 0);
  for (size_t k = 1; k + 1 < quad.size(); ++k) {
    const std::vector<uint64_t> part = Marked({quad[0], quad[k], quad[k + 1]});
    for (size_t y = 0; y < fan.size(); ++y) fan[y] |= part[y];
  }
  EXPECT_EQ(Marked(quad), fan);
}

TEST(SpanBufferTest, ClearTouchesOnlyTheBoundedRows) {
  CSpanBuffer buffer;
  buffer.Resize(640, 480);
  EXPECT_FALSE(buffer.Clear());  // clean: nothing changes
  EXPECT_EQ(buffer.topRow, INT_MAX);
  EXPECT_EQ(buffer.bottomRow, INT_MIN);
  buffer.AddRect(CRect(0, 10, 100, 12));
  buffer.rows[300] = 1;  // outside the bounds: Clear leaves it
  EXPECT_FALSE(buffer.Clear());
  EXPECT_EQ(buffer.rows[10], 0u);
  EXPECT_EQ(buffer.rows[12], 0u);
  EXPECT_EQ(buffer.rows[300], 1u);
  EXPECT_EQ(buffer.dirty, 0);
  EXPECT_EQ(buffer.leftColumn, INT_MAX);
  EXPECT_EQ(buffer.rightColumn, INT_MIN);
}

}  // namespace
