#pragma once
// The input pump: once per scheduler pass, DXDispatch reads the keyboard (buffered: every press
// and release in order) and the mouse (its movement, wheel and four buttons since the last read)
// through DirectInput, updates the input globals and calls the five input hooks, then drains the
// window message queue. The pointer position is the framework's own: it starts at (0, 0), moves
// by the mouse counts times the sensitivity and stays within MouseClamp. In a window that leaves
// the host's pointer free, the mouse device carries that pointer's place and the position is it
// (within MouseClamp); the move hook then runs after the position is set.
#include <cstdint>
#include <list>

#include "framework/Callback.h"
#include "framework/WindowInput.h"
#include "image/Rect.h"
#include "platform/input/DirectInput.h"

namespace Vexagen {

class CTimer;

struct CPoint {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const CPoint&) const = default;
};
struct CPointF {
  float x = 1.0f;
  float y = 1.0f;
};

// A hook's argument carries nothing: the hook reads the input globals.
struct CInputEvent {};
using CInputCallback = CCallback<const CInputEvent&>;

// The shared DirectInput side.
class CDirectInput {
 public:
  using DeviceList = std::list<platform::DIDeviceInstance>;
  // Creates the interface and lists the attached devices on the first call; the first device.
  // A failing creation raises "CDirectInput::DriverBegin".
  static DeviceList::iterator DriverBegin();
  static DeviceList::iterator DriverEnd();
  // Forgets the interface and the device list (tests; the exit).
  static void Release();
};
extern platform::DirectInputPtr DirectInputInterface;
CDirectInput::DeviceList& InputDevices();

class CDirectInputDevice {
 public:
  CDirectInputDevice() = default;
  ~CDirectInputDevice() { Release(); }
  CDirectInputDevice(const CDirectInputDevice&) = delete;
  CDirectInputDevice& operator=(const CDirectInputDevice&) = delete;

  // Creates the device of the record; failure raises "CDirectInputDevice::Driver".
  void Driver(const platform::DIDeviceInstance& record);
  // Unacquires and releases the device, when there is one.
  void Release();

  platform::DirectInputDevicePtr m_device;
};
extern CDirectInputDevice KeyboardDevice;
extern CDirectInputDevice MouseDevice;

// Input globals.
extern uint8_t KeyState[256];
extern int LastKey;
extern CPoint MouseDelta;
extern int MouseWheelDelta;
extern CPoint MousePosition;
extern CPointF MouseSensitivity;
extern CRect MouseClamp;
extern int MouseWheel;
extern int MouseButtons;
extern int PreviousMouseButtons;
extern int MouseButtonsChanged;

// Hooks.
extern CInputCallback KeyDownHandler;
extern CInputCallback KeyUpHandler;
extern CInputCallback MouseMoveHandler;
extern CInputCallback MouseDownHandler;
extern CInputCallback MouseUpHandler;

// The keyboard buffer holds this many events; the device reads stop retrying a lost device after
// this many attempts and skip that device for the pass.
constexpr uint32_t kKeyboardBufferSize = 256;
constexpr int kMaxInputReadAttempts = 4;

// The input module's window hooks (installed by default).
WindowInputHooks DirectInputHooks();
// One input pass and one message pump (the tick of the dispatch timer).
void DirectInputDispatch(CTimer& timer);
void OpenKeyboardDevice(CDirectDrawWindow& window, int flags);
void OpenMouseDevice(CDirectDrawWindow& window, int flags);
void AcquireInputDevices(bool acquire);

// Back to the start-up state: devices released, globals and hooks cleared, virtual-key mode.
void ResetInput();

}  // namespace Vexagen
