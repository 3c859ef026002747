/*
 * Reads keyboard and mouse through DirectInput and turns what changed into updates of the input
 * globals and calls of the hooks. The window code gets its entry points from DirectInputHooks: the
 * open functions find a device in the enumerated list and configure it, and DirectInputDispatch
 * then reads both devices and pumps the window messages. Hooks get an empty event and look at the
 * globals, so the order in which a read updates globals and calls hooks is part of the contract.
 * Devices are made from the shared interface, which has to exist before them.
 */
#include "framework/Input.h"

#include <algorithm>

#include "common/Log.h"
#include "framework/Application.h"
#include "framework/Exceptions.h"
#include "framework/Keys.h"
#include "framework/Timer.h"
#include "framework/Window.h"
#include "platform/DirectXErrors.h"
#include "platform/display/Window.h"
#include "platform/input/InputScript.h"

namespace Vexagen {

// Defined before the two devices, so at program end they are destroyed first, while the interface
// still exists.
platform::DirectInputPtr DirectInputInterface;
CDirectInputDevice KeyboardDevice;
CDirectInputDevice MouseDevice;

// Indexed by the code the device reports, not by the framework key code; 1 while the key is down.
uint8_t KeyState[256];
int LastKey = 0;
CPoint MouseDelta;
int MouseWheelDelta = 0;
CPoint MousePosition;
CPointF MouseSensitivity;
CRect MouseClamp;
int MouseWheel = 0;
int MouseButtons = 0;
int PreviousMouseButtons = 0;
// Holds the single bit of the latest button change and is not cleared afterwards, so it has a
// meaning only inside a button hook.
int MouseButtonsChanged = 0;

CInputCallback KeyDownHandler;
CInputCallback KeyUpHandler;
CInputCallback MouseMoveHandler;
CInputCallback MouseDownHandler;
CInputCallback MouseUpHandler;

namespace {

// A flag of its own, because an empty device list is a valid result: testing the list for
// emptiness would create the interface again on a machine without devices.
bool& DeviceListMade() {
  static bool made = false;
  return made;
}

// A hook may replace the hooks while it runs: call a copy, and read the global again each time.
void CallHook(const CInputCallback& hook) {
  if (hook.IsEmpty()) return;
  CInputCallback copy = hook;
  copy(CInputEvent{});
}

bool Lost(int32_t result) {
  return result == platform::DIERR_INPUTLOST || result == platform::DIERR_NOTACQUIRED;
}

// Reads a device, acquiring it again while it is found lost or unacquired. False when the pass
// must go without this device: it cannot be acquired (another program holds it, or the program
// is in the background) or it stays lost after kMaxInputReadAttempts reads. A failing read
// raises with `handling`.
template <class Read>
bool ReadDevice(platform::DirectInputDevice& device, Read read, const char* handling) {
  // Starts as lost only to enter the loop. With four attempts allowed, reads happen at attempts 0
  // to 3, and attempt 4 gives up.
  int32_t result = platform::DIERR_INPUTLOST;
  for (int attempt = 0; Lost(result); ++attempt) {
    if (attempt >= kMaxInputReadAttempts) return false;
    result = read();
    if (!Lost(result)) break;
    int32_t acquired = device.Acquire();
    // S_FALSE means the device was already acquired, which is as good as DI_OK for another read.
    if (acquired != platform::DI_OK && acquired != platform::S_FALSE) return false;
  }
  if (platform::Failed(result)) RaiseDirectInputError(handling, result);
  return true;
}

void ReadKeyboard() {
  platform::DirectInputDevice* device = KeyboardDevice.m_device.get();
  if (!device) return;
  platform::DIDeviceObjectData events[kKeyboardBufferSize];
  uint32_t count = 0;
  auto read = [&] {
    // The call replaces the capacity in count with the number of events it read, so a retry has to
    // set it again.
    count = kKeyboardBufferSize;
    return device->GetDeviceData(sizeof(platform::DIDeviceObjectData), events, count);
  };
  if (!ReadDevice(*device, read, "DXDispatch, keyboard handling")) return;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t offset = events[i].dwOfs & 0xFF;
    // State and LastKey are set before the hook runs, so it sees the keyboard as of this event. A
    // key pressed and released within one pass gives KeyDownHandler with state 1, then
    // KeyUpHandler with state 0.
    KeyState[offset] = events[i].dwData ? 1 : 0;
    LastKey = int(offset);
    CallHook((events[i].dwData & 0x80) ? KeyDownHandler : KeyUpHandler);
  }
}

// The pointer moves by counts times sensitivity, the product truncated toward zero; it stays
// within the clamp (a product too large for the screen is as good as the bound).
int32_t MovePointer(int32_t position, int32_t counts, float sensitivity, int32_t low,
                    int32_t high) {
  double step = double(float(counts) * sensitivity);
  // Converting a double beyond the range of int64_t is undefined, so the step is bounded first;
  // the 64-bit sum then cannot overflow. From position 100, 3 counts at sensitivity 1.5 make 4.5,
  // cut to 4, giving 104; -3 counts give 96.
  step = std::clamp(step, -1e9, 1e9);
  int64_t moved = int64_t(position) + int64_t(step);
  if (moved < low) return low;
  if (moved > high) return high;
  return int32_t(moved);
}

void ReadMouse() {
  platform::DirectInputDevice* device = MouseDevice.m_device.get();
  if (!device) return;
  platform::DIMouseState state;
  auto read = [&] {
    state = platform::DIMouseState{};
    return device->GetDeviceState(sizeof state, &state);
  };
  if (!ReadDevice(*device, read, "DXDispatch, mouse handling")) return;
  MouseDelta = {state.lX, state.lY};
  MouseWheelDelta = state.lZ;
  if (int32_t x, y; device->PointerPosition(x, y)) {
    // In a window the host's pointer is the pointer: the game's sits under it (within the
    // clamp), and the move hook sees where it went, so the cursor drawn is never a move behind.
    CPoint before = MousePosition;
    // Start 0 and sensitivity 1 make MovePointer a plain clamp here; MouseSensitivity has no say
    // over the host's pointer.
    MousePosition.x = MovePointer(0, x, 1.0f, MouseClamp.left, MouseClamp.right);
    MousePosition.y = MovePointer(0, y, 1.0f, MouseClamp.top, MouseClamp.bottom);
    if (!(MousePosition == before) || state.lX || state.lY || state.lZ)
      CallHook(MouseMoveHandler);
  } else {
    // Here the hook runs before the position moves: it sees the new MouseDelta but the old
    // MousePosition. In both branches MouseButtons and MouseWheel still hold the values of the
    // previous read.
    if (state.lX || state.lY || state.lZ) CallHook(MouseMoveHandler);
    // Runs even without movement, so a pointer left outside a changed MouseClamp is brought inside
    // by the next read.
    MousePosition.x = MovePointer(MousePosition.x, state.lX, MouseSensitivity.x, MouseClamp.left,
                                  MouseClamp.right);
    MousePosition.y = MovePointer(MousePosition.y, state.lY, MouseSensitivity.y, MouseClamp.top,
                                  MouseClamp.bottom);
  }
  // Adding as unsigned lets the running total wrap around, where signed overflow would be
  // undefined.
  MouseWheel = int(uint32_t(MouseWheel) + uint32_t(state.lZ));
  MouseButtons = 0;
  for (int i = 0; i < 4; ++i)
    if (state.rgbButtons[i] & 0x80) MouseButtons |= 1 << i;
  // The full new set is built before any button hook runs. Going from 1 to 6 calls MouseUpHandler
  // with changed bit 1, then MouseDownHandler with bit 2 and again with bit 4.
  for (int i = 0; i < 4; ++i) {
    int bit = 1 << i;
    bool now = MouseButtons & bit, before = PreviousMouseButtons & bit;
    if (now == before) continue;
    MouseButtonsChanged = bit;
    CallHook(now ? MouseDownHandler : MouseUpHandler);
  }
  PreviousMouseButtons = MouseButtons;
}

void PumpMessages() {
  platform::Msg msg;
  // Peeking first keeps GetMessage from blocking on an empty queue. GetMessage returns 0 for the
  // quit message, which ends the program.
  while (platform::PeekMessage(msg, nullptr, 0, 0, platform::PM_NOREMOVE)) {
    if (!platform::GetMessage(msg, nullptr, 0, 0)) ExitApplication(0);
    platform::TranslateMessage(msg);
    platform::DispatchMessage(msg);
  }
}

// The first attached device of a type, or the end of the list.
CDirectInput::DeviceList::iterator FindDevice(uint32_t type) {
  // DriverBegin has to be called before DriverEnd, because it is the one that fills the list. The
  // low byte of dwDevType is the type; the bytes above it carry subtype and flags.
  for (auto it = CDirectInput::DriverBegin(); it != CDirectInput::DriverEnd(); ++it)
    if ((it->dwDevType & 0xFF) == type) return it;
  return CDirectInput::DriverEnd();
}

}  // namespace

CDirectInput::DeviceList& InputDevices() {
  static auto* devices =
      new CDirectInput::DeviceList;  // never destroyed: devices are released during exit
  return *devices;
}

CDirectInput::DeviceList::iterator CDirectInput::DriverBegin() {
  if (!DeviceListMade()) {
    int32_t result = platform::DirectInputCreate(AppInstance, 0x700, DirectInputInterface);
    if (result != platform::DI_OK) RaiseDirectInputError("CDirectInput::DriverBegin", result);
    // Set only once creation has succeeded, so after a failure the next call tries again.
    DeviceListMade() = true;
    DirectInputInterface->EnumDevices(
        0,
        [](const platform::DIDeviceInstance& record) {
          InputDevices().push_back(record);
          return int(platform::DIENUM_CONTINUE);
        },
        platform::DIEDFL_ATTACHEDONLY);
  }
  return InputDevices().begin();
}

CDirectInput::DeviceList::iterator CDirectInput::DriverEnd() { return InputDevices().end(); }

void CDirectInput::Release() {
  InputDevices().clear();
  DeviceListMade() = false;
  DirectInputInterface.reset();
}

// Needs the interface, so CDirectInput::DriverBegin must have run. The old device is gone even if
// creating the new one fails.
void CDirectInputDevice::Driver(const platform::DIDeviceInstance& record) {
  Release();
  if (!DirectInputInterface)
    RaiseDirectInputError("CDirectInputDevice::Driver", platform::DIERR_NOTINITIALIZED);
  int32_t result = DirectInputInterface->CreateDevice(record.guidInstance, m_device);
  if (result != platform::DI_OK) RaiseDirectInputError("CDirectInputDevice::Driver", result);
}

void CDirectInputDevice::Release() {
  if (!m_device) return;
  m_device->Unacquire();
  m_device.reset();
}

void OpenKeyboardDevice(CDirectDrawWindow& window, int /*flags*/) {
  if (KeyboardDevice.m_device) return;
  auto it = FindDevice(platform::DIDEVTYPE_KEYBOARD);
  if (it == CDirectInput::DriverEnd()) {
    // A machine without a keyboard runs without one.
    Trace("DirectInput : no keyboard\n");
    return;
  }
  // DirectInput takes format, cooperative level and buffer size only while the device is
  // unacquired, so Acquire comes last. Its result is not needed: ReadDevice acquires again when a
  // read finds the device unacquired.
  KeyboardDevice.Driver(*it);
  platform::DirectInputDevice& device = *KeyboardDevice.m_device;
  device.SetDataFormat(platform::DIDataFormat::Keyboard);
  device.SetCooperativeLevel(window.m_hWnd,
                             platform::DISCL_NONEXCLUSIVE | platform::DISCL_FOREGROUND);
  device.SetBufferSize(kKeyboardBufferSize);
  device.Acquire();
  // The events carry scan codes, so the key tables must switch to them for KeyHeld to look in the
  // right place of KeyState.
  SetKeyCodeMode(1);
}

void OpenMouseDevice(CDirectDrawWindow& window, int flags) {
  if (MouseDevice.m_device) return;
  auto it = FindDevice(platform::DIDEVTYPE_MOUSE);
  if (it == CDirectInput::DriverEnd()) {
    Trace("DirectInput : no mouse\n");
    return;
  }
  MouseDevice.Driver(*it);
  platform::DirectInputDevice& device = *MouseDevice.m_device;
  // No buffer is set up, since ReadMouse takes the current state rather than a list of events.
  device.SetDataFormat(platform::DIDataFormat::Mouse);
  uint32_t level = (flags & WF_MOUSE_NONEXCLUSIVE)
                       ? platform::DISCL_NONEXCLUSIVE | platform::DISCL_FOREGROUND
                       : platform::DISCL_EXCLUSIVE | platform::DISCL_FOREGROUND;
  device.SetCooperativeLevel(window.m_hWnd, level);
  device.Acquire();
}

void AcquireInputDevices(bool acquire) {
  for (CDirectInputDevice* device : {&KeyboardDevice, &MouseDevice}) {
    if (!device->m_device) continue;
    if (acquire)
      device->m_device->Acquire();
    else
      device->m_device->Unacquire();
  }
}

// The messages are pumped even when the devices are not read; otherwise an inactive or opening
// window would stop responding.
void DirectInputDispatch(CTimer&) {
  platform::BeginInputPass();
  if (TheWindow && TheWindow->m_bActive && !TheWindow->m_bOpening) {
    ReadKeyboard();
    ReadMouse();
  }
  PumpMessages();
}

WindowInputHooks DirectInputHooks() {
  WindowInputHooks hooks;
  hooks.openKeyboard = OpenKeyboardDevice;
  hooks.openMouse = OpenMouseDevice;
  hooks.acquire = AcquireInputDevices;
  hooks.setMouseClamp = [](const CRect& clamp) { MouseClamp = clamp; };
  hooks.dispatch = DirectInputDispatch;
  return hooks;
}

// Devices go before the interface that made them. An empty CPointF is (1, 1), so the sensitivity
// returns to 1, not 0.
void ResetInput() {
  KeyboardDevice.Release();
  MouseDevice.Release();
  CDirectInput::Release();
  std::fill(std::begin(KeyState), std::end(KeyState), uint8_t(0));
  LastKey = 0;
  MouseDelta = {};
  MouseWheelDelta = 0;
  MousePosition = {};
  MouseSensitivity = {};
  MouseClamp = {};
  MouseWheel = MouseButtons = PreviousMouseButtons = MouseButtonsChanged = 0;
  KeyDownHandler = {};
  KeyUpHandler = {};
  MouseMoveHandler = {};
  MouseDownHandler = {};
  MouseUpHandler = {};
  SetKeyCodeMode(0);
}

}  // namespace Vexagen
