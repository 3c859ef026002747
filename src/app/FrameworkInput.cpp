/*
 * Adapts the framework's global input state to the router's IInputSource interface: the queries
 * read the state of the moment, and the hooks go into the framework's handler variables.
 */
#include "app/FrameworkInput.h"

#include "framework/Input.h"
#include "framework/Keys.h"
#include "framework/Window.h"

using namespace Vexagen;

bool CFrameworkInputSource::IsKeyDown(int keyCode) { return KeyHeld(keyCode); }

int CFrameworkInputSource::LastKeyCode() {
  // Only 0 to 255 is used as an index into the map; other values give 0.
  return LastKey >= 0 && LastKey < 256 ? KeyCodeReverseMap[LastKey] : 0;
}

int CFrameworkInputSource::LastKeyCharacter() { return KeyToAscii(); }
int CFrameworkInputSource::MouseX() { return MousePosition.x; }
int CFrameworkInputSource::MouseY() { return MousePosition.y; }
// Qualified because the bare name would find this method, not the framework's variable.
uint32_t CFrameworkInputSource::MouseButtons() { return uint32_t(Vexagen::MouseButtons); }
uint32_t CFrameworkInputSource::MouseButtonsChanged() {
  return uint32_t(Vexagen::MouseButtonsChanged);
}

void CFrameworkInputSource::SetMouseSensitivity(float x, float y) {
  MouseSensitivity.x = x;
  MouseSensitivity.y = y;
}

void CFrameworkInputSource::InstallHooks(const Hooks& hooks) {
  // The hooks read the globals: their event argument carries nothing.
  auto wrap = [](void (*hook)()) {
    // A null hook becomes an empty callback, so a new installation also clears the handlers it
    // leaves out.
    return hook ? CInputCallback([hook](const CInputEvent&) { hook(); }) : CInputCallback();
  };
  KeyUpHandler = wrap(hooks.keyUp);
  KeyDownHandler = wrap(hooks.keyDown);
  MouseDownHandler = wrap(hooks.mouseDown);
  MouseUpHandler = wrap(hooks.mouseUp);
  MouseMoveHandler = wrap(hooks.mouseMove);
}

void CFrameworkInputSource::Dispatch() { DXDispatch(DispatchTimer); }

CFrameworkInputSource& FrameworkInput() {
  static CFrameworkInputSource source;
  return source;
}
