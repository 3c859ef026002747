/*
 * Switches the cursor and the widgets' frames as the pointer enters and leaves them.
 */
#include "puzzle/PuzzleRollover.h"

#include "ui/widgets/GestionInt.h"
#include "ui/widgets/Widget.h"

namespace puzzle {

void OnScreenRollover(CWidgetObjet* widget, int32_t a, int32_t b, CWidgetObjet*& remembered) {
  ui::IInterfaceShell& shell = ui::InterfaceShell();
  if (b == 0) {
    shell.SetCursor(kCursorPointer);
    if (widget) widget->SetFrame(0);
    return;
  }
  if (a <= 99) return;
  shell.SetCursor(a);
  if (widget) widget->NextFrame();
  // Leaving keeps the widget remembered, so re-entering it must not undo its new frame.
  if (remembered && remembered != widget) remembered->SetFrame(0);
  remembered = widget;
}

}  // namespace puzzle
