#pragma once
// The rollover of the puzzles' screens: the cursor follows the widget under the pointer, which
// shows its next frame, and one remembered widget (per screen class) goes back to its first frame
// when the pointer enters another.
#include <cstdint>

class CWidgetObjet;

namespace puzzle {

// Handles a WIDGET_ROLLOVER event (a: the widget's cursor, b: entered when non-zero). Cursors up
// to 99 belong to other uses of the rollover and are ignored.
void OnScreenRollover(CWidgetObjet* widget, int32_t a, int32_t b, CWidgetObjet*& remembered);

// The pointer's cursor outside the active widgets.
constexpr int32_t kCursorPointer = 103;
// The cursor over an active widget.
constexpr int32_t kCursorActive = 104;

}  // namespace puzzle
