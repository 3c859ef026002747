#pragma once
// What the window asks of the input module: open the keyboard and the mouse, acquire and release
// them on activation, bound the mouse to the window, and the dispatch that each scheduler pass
// runs (messages and input). They start as the input module's (DirectInputHooks, Input.h); with
// empty ones the window opens no device and the dispatch only pumps the window messages.
#include <cstdint>

#include "image/Rect.h"

namespace Vexagen {

class CTimer;
class CDirectDrawWindow;

struct WindowInputHooks {
  void (*openKeyboard)(CDirectDrawWindow& window, int flags) = nullptr;
  void (*openMouse)(CDirectDrawWindow& window, int flags) = nullptr;
  // Activation: acquire (true) or unacquire (false) the devices that exist.
  void (*acquire)(bool acquire) = nullptr;
  void (*setMouseClamp)(const CRect& clamp) = nullptr;
  // The tick of the dispatch timer.
  void (*dispatch)(CTimer& timer) = nullptr;
};

// The hooks in use; empty members are skipped (dispatch: PumpWindowMessages).
WindowInputHooks& InputHooks();

// The dispatch tick while the input module has not installed its own: every waiting window
// message goes to its window procedure; the quit message ends the program with code 0.
void PumpWindowMessages(CTimer& timer);

// The tick the window gives the dispatch timer: the installed dispatch, else the message pump.
void DXDispatch(CTimer& timer);

}  // namespace Vexagen
