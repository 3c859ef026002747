#pragma once
// A left click as the player makes one: the pointer moves onto the point, the button goes down,
// then up at the same place. Either straight into a widget, screen or task (ClickOn), or through
// the framework's input dispatch as the shell routes the mouse to its tasks (DispatchClick), at
// once or one event a frame (DispatchClickStep). Header only: the tests that use the dispatch
// link the framework.
#include <cstdint>

#include "framework/GTask.h"

namespace testsupport {

template <class Target>
void ClickOn(Target& target, int32_t x, int32_t y) {
  target.OnMouseMove(x, y, 0);
  target.OnLButtonDown(x, y, 0);
  target.OnLButtonUp(x, y, 0);
}

// Step 0 moves the pointer, 1 presses the left button, 2 releases it; other steps do nothing.
inline void DispatchClickStep(int step, int32_t x, int32_t y) {
  if (step == 0) InputDispatch(5, 0, x, y, 0);
  if (step == 1) InputDispatch(2, 2, x, y, 0);
  if (step == 2) InputDispatch(2, 1, x, y, 0);
}

inline void DispatchClick(int32_t x, int32_t y) {
  for (int step = 0; step < 3; ++step) DispatchClickStep(step, x, y);
}

}  // namespace testsupport
