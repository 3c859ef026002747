/*
 * Checks the memory order of CRect and two ways of intersecting rectangles whose edges are
 * inclusive. IntersectRects finds any overlap and returns its first input when there is none.
 * CRect::IntersectRect works from corners lying inside the other rectangle and leaves its target
 * alone when it reports false.
 */
#include <gtest/gtest.h>

#include "image/Rect.h"

namespace {

TEST(CRect, StoresTopBottomRightLeft) {
  const CRect r(1, 2, 3, 4);
  // The constructor takes left, top, right, bottom, but the members lie in memory as top, bottom,
  // right, left.
  const int32_t* words = reinterpret_cast<const int32_t*>(&r);
  EXPECT_EQ(words[0], 2);
  EXPECT_EQ(words[1], 4);
  EXPECT_EQ(words[2], 3);
  EXPECT_EQ(words[3], 1);
}

// Rectangles written as x min, x max, y max, y min, the order the cases were stated in.
CRect FromBounds(int32_t xmin, int32_t xmax, int32_t ymax, int32_t ymin) {
  return CRect(xmin, ymin, xmax, ymax);
}

TEST(IntersectRects, EdgeCases) {
  struct Case {
    CRect a, b;
    bool meets;
    CRect result;
  };
  // Since edges are inclusive, rectangles that share x = 10 and y = 10 meet in the one-point
  // rectangle (10, 10, 10, 10), while edges at 10 and 11 do not meet.
  const Case cases[] = {
      // A single shared corner counts.
      {FromBounds(0, 10, 10, 0), FromBounds(10, 20, 20, 10), true, FromBounds(10, 10, 10, 10)},
      // No overlap: rectangle a comes back unchanged.
      {FromBounds(0, 10, 10, 0), FromBounds(11, 20, 20, 11), false, FromBounds(0, 10, 10, 0)},
      {CRect(0, 0, 9, 9), CRect(-5, 3, 4, 20), true, CRect(0, 3, 4, 9)},
      {CRect(0, 0, 9, 9), CRect(2, 2, 5, 5), true, CRect(2, 2, 5, 5)},
      {CRect(0, 0, 9, 9), CRect(0, 10, 9, 12), false, CRect(0, 0, 9, 9)},
  };
  for (const Case& c : cases) {
    // Start values found in no case show that the result is written on a miss too.
    CRect result(99, 99, 99, 99);
    EXPECT_EQ(IntersectRects(result, c.a, c.b), c.meets);
    EXPECT_EQ(result, c.result);
  }
}

TEST(CRectIntersectRect, CornerClipCases) {
  struct Case {
    const char* what;
    CRect a, b;
    bool applies;
    CRect result;
  };
  const CRect untouched(-1, -1, -1, -1);
  const Case cases[] = {
      {"B's top-left inside A", CRect(0, 0, 10, 10), CRect(5, 5, 20, 20), true,
       CRect(5, 5, 10, 10)},
      {"B's bottom-right inside A", CRect(5, 5, 20, 20), CRect(0, 0, 10, 10), true,
       CRect(5, 5, 10, 10)},
      {"A's top-left inside B", CRect(0, 0, 10, 10), CRect(-5, -5, 20, 20), true,
       CRect(0, 0, 10, 10)},
      {"a cross: overlap but no corner inside", CRect(0, 4, 10, 6), CRect(4, 0, 6, 10), false,
       untouched},
      {"side by side", CRect(5, 5, 8, 8), CRect(0, 0, 4, 20), false, untouched},
  };
  for (const Case& c : cases) {
    // Here the start value must survive whenever the call returns false.
    CRect result = untouched;
    EXPECT_EQ(result.IntersectRect(c.a, c.b), c.applies) << c.what;
    EXPECT_EQ(result, c.result) << c.what;
  }
}

}  // namespace
