/*
 * Runs at each tick of the window's dispatch timer: the input hooks' own dispatch when set, else a
 * loop that empties the message queue.
 */
#include "framework/WindowInput.h"

#include "framework/Application.h"
#include "framework/Input.h"
#include "framework/Timer.h"
#include "platform/display/Window.h"

namespace Vexagen {

WindowInputHooks& InputHooks() {
  static WindowInputHooks hooks = DirectInputHooks();
  return hooks;
}

void PumpWindowMessages(CTimer&) {
  platform::Msg msg;
  // PeekMessage does not wait, so an empty queue returns at once.
  while (platform::PeekMessage(msg, nullptr, 0, 0, platform::PM_REMOVE)) {
    if (msg.message == platform::WM_QUIT) ExitApplication(0);
    platform::TranslateMessage(msg);
    platform::DispatchMessage(msg);
  }
}

void DXDispatch(CTimer& timer) {
  if (InputHooks().dispatch)
    InputHooks().dispatch(timer);
  else
    PumpWindowMessages(timer);
}

}  // namespace Vexagen
