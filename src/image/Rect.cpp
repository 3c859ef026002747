/*
 * Clips integer rectangles with inclusive edges in two ways: a chain of corner tests whose first
 * hit decides the result, and a general overlap test that takes the larger left and top and the
 * smaller right and bottom.
 */
#include "image/Rect.h"

#include <algorithm>

namespace {

bool Contains(const CRect& r, int32_t x, int32_t y) {
  return r.left <= x && x <= r.right && r.top <= y && y <= r.bottom;
}

}  // namespace

bool CRect::IntersectRect(const CRect& a, const CRect& b) {
  if (Contains(a, b.left, b.top)) {
    *this = CRect(b.left, b.top, std::min(a.right, b.right), std::min(a.bottom, b.bottom));
    return true;
  }
  if (Contains(a, b.right, b.bottom)) {
    *this = CRect(std::max(a.left, b.left), std::max(a.top, b.top), b.right, b.bottom);
    return true;
  }
  if (Contains(b, a.left, a.top)) {
    *this = a;
    return true;
  }
  return false;
}

bool IntersectRects(CRect& result, const CRect& a, const CRect& b) {
  // Equal edges count as meeting: right 5 against left 5 leaves a strip one pixel wide.
  if (b.left <= a.right && b.right >= a.left && b.bottom >= a.top && b.top <= a.bottom) {
    result = CRect(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                   std::min(a.bottom, b.bottom));
    return true;
  }
  result = a;
  return false;
}
