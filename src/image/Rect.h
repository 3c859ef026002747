#pragma once
// The integer rectangle of the interface toolkit, with inclusive bounds. Its words are kept in the
// order top, bottom, right, left, which callers that read rectangles as raw words rely on.
#include <cstdint>

struct CRect {
  int32_t top = 0;
  int32_t bottom = 0;
  int32_t right = 0;
  int32_t left = 0;

  CRect() = default;
  CRect(int32_t l, int32_t t, int32_t r, int32_t b) : top(t), bottom(b), right(r), left(l) {}

  bool operator==(const CRect&) const = default;

  // Corner clip used by the text renderer: tries B's top-left corner inside A, then B's
  // bottom-right corner inside A, then A's top-left corner inside B. Stores the result in this
  // rectangle and returns true for the first case that applies; false (this unchanged) otherwise.
  // Two rectangles that cross without a corner inside the other give false.
  bool IntersectRect(const CRect& a, const CRect& b);
};
static_assert(sizeof(CRect) == 16);

// Intersection of two rectangles, touching edges included. True with the intersection in result;
// false with rectangle a copied into result when they do not meet.
bool IntersectRects(CRect& result, const CRect& a, const CRect& b);
