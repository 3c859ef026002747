/*
 * Turns key, button, motion and pointer reports from the host into what a program reads through
 * buffered or immediate device calls. Devices register themselves in one process-wide record at
 * creation and leave it when destroyed; the host functions walk that list and pass each report to
 * the devices of the matching type. A device must have a data format before it can be acquired,
 * and its format and buffer size can change only while it is not acquired. Most device calls first
 * consult a shared call counter, which lets a test make a chosen call fail before it has any other
 * effect on the device.
 */
#include "platform/input/DirectInput.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/DirectXErrors.h"
#include "platform/input/Keyboard.h"

namespace platform {

namespace {

struct InputFault {
  InputCall call;
  // An absolute call number in the counter's terms, not an offset from the moment of injection.
  int first;
  // Negative means from `first` onwards without end; 0 never matches.
  int times;
  int32_t code;
};

struct InputSystem {
  bool keyboardAttached = true;
  bool mouseAttached = true;
  bool foreground = true;
  // The host's pointer as a window backend last gave it (a mouse made later starts there).
  bool pointerKnown = false;
  int32_t pointerX = 0, pointerY = 0;
  // Plain pointers that own nothing: CreateDevice adds them, and the device's destructor must take
  // them out or the host functions would call a dead device.
  std::vector<DirectInputDevice*> devices;  // alive, in creation order
  std::array<int, size_t(InputCall::Count)> counts{};
  std::vector<InputFault> faults;
};

// Never destroyed: devices held by static objects are released during exit.
InputSystem& Inputs() {
  static InputSystem* system = new InputSystem;
  return *system;
}

// Counts the call, failed or not, then returns the code of the earliest injected fault whose range
// covers it. With first = 5 and times = 2, calls 5 and 6 fail and call 7 passes. Callers treat a
// zero result as no fault.
int32_t InputFault(InputCall call) {
  InputSystem& system = Inputs();
  int n = ++system.counts[size_t(call)];
  for (const auto& fault : system.faults) {
    if (fault.call != call || n < fault.first) continue;
    if (fault.times < 0 || n < fault.first + fault.times) return fault.code;
  }
  return DI_OK;
}

// The type is added to the first field, so a mouse (2) gets 0x6F1D2B62 and a keyboard (3)
// 0x6F1D2B63. CreateDevice recognises a device by rebuilding this value, so enumeration and
// creation must both use it.
Guid DeviceGuid(uint32_t type) {
  Guid guid;
  guid.data1 = 0x6F1D2B60 + type;
  guid.data2 = 0xD5A0;
  guid.data3 = 0x11CF;
  guid.data4 = {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00};
  return guid;
}

DIDeviceInstance Instance(uint32_t type, const char* name) {
  DIDeviceInstance record;
  record.guidInstance = DeviceGuid(type);
  record.guidProduct = DeviceGuid(type);
  // Gives 0x403 for the keyboard and 0x202 for the mouse.
  record.dwDevType = type | (type == DIDEVTYPE_KEYBOARD ? 0x400 : 0x200);  // with a subtype
  // The copy stops one byte short of the array, which starts zeroed, so even a cut name stays
  // terminated.
  std::strncpy(record.tszInstanceName, name, sizeof(record.tszInstanceName) - 1);
  std::strncpy(record.tszProductName, name, sizeof(record.tszProductName) - 1);
  return record;
}

// A few quick clicks between two reads are all reported; past this many changes waiting, pairs
// of them (a press and its release) are dropped so that a stalled reader catches up.
constexpr uint8_t kMaxPendingChanges = 8;

}  // namespace

// ---------------------------------------------------------------------------------------------

void DirectInputDevice::Latch::Set(bool down) {
  // Compares with the state after all waiting changes, not with the last one reported, so a
  // repeated press adds nothing.
  if (down == Down()) return;
  ++pending;
  // Dropping two keeps the parity and with it the final state: a ninth change leaves 7 waiting,
  // still odd.
  if (pending > kMaxPendingChanges) pending -= 2;
}

// Hands out one waiting change per call. After a press and a release between reads, pending is 2:
// the first read gives 0x80, the second 0, and later reads stay at 0.
uint8_t DirectInputDevice::Latch::Read() {
  if (pending) {
    reported = reported ? 0 : 0x80;
    --pending;
  }
  return reported;
}

DirectInputDevice::~DirectInputDevice() { std::erase(Inputs().devices, this); }

int32_t DirectInputDevice::SetDataFormat(DIDataFormat format) {
  if (int32_t fault = InputFault(InputCall::SetDataFormat)) return fault;
  if (m_acquired) return DIERR_ACQUIRED;
  m_format = format;
  return DI_OK;
}

int32_t DirectInputDevice::SetCooperativeLevel(Window* /*window*/, uint32_t flags) {
  if (int32_t fault = InputFault(InputCall::SetCooperativeLevel)) return fault;
  bool exclusive = flags & DISCL_EXCLUSIVE, nonExclusive = flags & DISCL_NONEXCLUSIVE;
  bool foreground = flags & DISCL_FOREGROUND, background = flags & DISCL_BACKGROUND;
  // Exactly one flag of each pair is required; both or neither is refused.
  if (exclusive == nonExclusive || foreground == background) return DIERR_INVALIDPARAM;
  // The keyboard cannot be held exclusively in the background.
  if (m_type == DIDEVTYPE_KEYBOARD && exclusive && background) return E_NOTIMPL;
  m_cooperative = flags;
  return DI_OK;
}

int32_t DirectInputDevice::SetBufferSize(uint32_t events) {
  if (int32_t fault = InputFault(InputCall::SetProperty)) return fault;
  if (m_acquired) return DIERR_ACQUIRED;
  m_bufferSize = events;
  m_buffer.clear();
  return DI_OK;
}

int32_t DirectInputDevice::Acquire() {
  if (int32_t fault = InputFault(InputCall::Acquire)) return fault;
  if (m_format == DIDataFormat::None) return DIERR_INVALIDPARAM;
  // With no cooperative level set yet, the flags are 0 and this test does not apply.
  if ((m_cooperative & DISCL_FOREGROUND) && !Inputs().foreground) return DIERR_OTHERAPPHASPRIO;
  if (m_acquired) return S_FALSE;
  m_acquired = true;
  m_lost = false;
  // Events, motion and button changes left from an earlier acquisition must not appear in the new
  // one.
  m_buffer.clear();
  m_overflow = false;
  m_mouse = DIMouseState{};
  m_buttons = {};
  return DI_OK;
}

int32_t DirectInputDevice::Unacquire() {
  if (!m_acquired) return S_FALSE;  // DI_NOEFFECT
  m_acquired = false;
  return DI_OK;
}

int32_t DirectInputDevice::GetDeviceData(uint32_t recordSize, DIDeviceObjectData* out,
                                         uint32_t& count, bool peek) {
  uint32_t wanted = count;
  // Cleared before any check, so a failed read reports zero events.
  count = 0;
  if (int32_t fault = InputFault(InputCall::GetDeviceData)) return fault;
  if (recordSize != sizeof(DIDeviceObjectData)) return DIERR_INVALIDPARAM;
  if (m_bufferSize == 0) return DIERR_NOTBUFFERED;
  // Tested before m_acquired, because HostLost clears that flag too. The loss is told once, by
  // whichever read comes first; later reads answer DIERR_NOTACQUIRED until Acquire.
  if (m_lost) {
    m_lost = false;
    return DIERR_INPUTLOST;
  }
  if (!m_acquired) return DIERR_NOTACQUIRED;
  uint32_t n = std::min<uint32_t>(wanted, uint32_t(m_buffer.size()));
  // A null `out` without `peek` still removes the events, which lets a caller discard up to
  // `count` of them.
  if (out) std::copy_n(m_buffer.begin(), n, out);
  if (!peek) m_buffer.erase(m_buffer.begin(), m_buffer.begin() + n);
  count = n;
  bool overflow = m_overflow;
  // A peek leaves the mark standing, so the next removing read still reports the lost events.
  if (!peek) m_overflow = false;
  return overflow ? DI_BUFFEROVERFLOW : DI_OK;
}

int32_t DirectInputDevice::GetDeviceState(uint32_t size, void* out) {
  if (int32_t fault = InputFault(InputCall::GetDeviceState)) return fault;
  if (m_lost) {
    m_lost = false;
    return DIERR_INPUTLOST;
  }
  if (!m_acquired) return DIERR_NOTACQUIRED;
  if (m_format == DIDataFormat::Mouse) {
    // Checked before any latch is read, so a refused call uses up no waiting change.
    if (size != sizeof(DIMouseState) || !out) return DIERR_INVALIDPARAM;
    for (size_t i = 0; i < m_buttons.size(); ++i) m_mouse.rgbButtons[i] = m_buttons[i].Read();
    std::memcpy(out, &m_mouse, sizeof m_mouse);
    // Motion is relative and starts again from zero, while the button bytes are refreshed from the
    // latches at each read.
    m_mouse.lX = m_mouse.lY = m_mouse.lZ = 0;
    return DI_OK;
  }
  if (m_format == DIDataFormat::Keyboard) {
    if (size != m_keys.size() || !out) return DIERR_INVALIDPARAM;
    auto* bytes = static_cast<uint8_t*>(out);
    for (size_t i = 0; i < m_keys.size(); ++i) bytes[i] = m_keys[i].Read();
    return DI_OK;
  }
  return DIERR_INVALIDPARAM;
}

void DirectInputDevice::HostLost() {
  // A device that was not acquired has nothing to lose, and its next read must not report a loss.
  if (!m_acquired) return;
  m_acquired = false;
  m_lost = true;
}

void DirectInputDevice::PushEvent(uint32_t offset, uint32_t data) {
  if (!m_acquired || m_bufferSize == 0) return;
  if (m_buffer.size() >= m_bufferSize) {
    // The buffer keeps the oldest events: newer ones are lost and the next read says so.
    m_overflow = true;
    return;
  }
  DIDeviceObjectData event;
  event.dwOfs = offset;
  event.dwData = data;
  // Numbers are given only to stored events, so dropped ones leave no gap. The count goes on
  // across acquisitions.
  event.dwSequence = ++m_sequence;
  m_buffer.push_back(event);
}

void DirectInputDevice::AddMotion(int32_t dx, int32_t dy, int32_t dz) {
  if (!m_acquired) return;
  m_mouse.lX += dx;
  m_mouse.lY += dy;
  m_mouse.lZ += dz;
}

void DirectInputDevice::SetButton(int button, bool down) {
  if (button < 0 || button > 3) return;
  if (m_acquired) m_buttons[size_t(button)].Set(down);
  // Offset 12 is where rgbButtons begins in DIMouseState, after three 4-byte axes; button 1 is
  // thus reported at 13. The event is queued even when the latch sees no change.
  PushEvent(uint32_t(12 + button), down ? 0x80 : 0);
}

void DirectInputDevice::SetKey(uint32_t scan, bool down) {
  // Keeps the index inside the 256 latches: 0x1C8 becomes 0xC8.
  scan &= 0xFF;
  if (m_acquired) m_keys[scan].Set(down);
  PushEvent(scan, down ? 0x80 : 0);
}

void DirectInputDevice::SetPointer(bool known, int32_t x, int32_t y) {
  // The position is the host's, kept while the device is not acquired; only the motion to it
  // is an event, heard while acquired.
  if (known && m_pointerKnown)
    AddMotion(int32_t(int64_t(x) - m_pointerX), int32_t(int64_t(y) - m_pointerY), 0);
  // Updated after the motion is computed, which needs the old position. The first known position
  // after an unknown one gives no motion, so the pointer's reappearance causes no jump.
  m_pointerKnown = known;
  if (known) {
    m_pointerX = x;
    m_pointerY = y;
  }
}

bool DirectInputDevice::PointerPosition(int32_t& x, int32_t& y) const {
  if (!m_pointerKnown) return false;
  x = m_pointerX;
  y = m_pointerY;
  return true;
}

// ---------------------------------------------------------------------------------------------

int32_t DirectInput::EnumDevices(uint32_t type,
                                 const std::function<int(const DIDeviceInstance&)>& callback,
                                 uint32_t /*flags*/) {
  InputSystem& system = Inputs();
  std::vector<DIDeviceInstance> records;
  if (system.mouseAttached && (type == 0 || type == DIDEVTYPE_MOUSE))
    records.push_back(Instance(DIDEVTYPE_MOUSE, "Mouse"));
  if (system.keyboardAttached && (type == 0 || type == DIDEVTYPE_KEYBOARD))
    records.push_back(Instance(DIDEVTYPE_KEYBOARD, "Keyboard"));
  // The records are complete before the first callback, so a callback that changes the attached
  // devices does not alter this pass. Stopping early still answers DI_OK.
  for (const DIDeviceInstance& record : records)
    if (callback && callback(record) != DIENUM_CONTINUE) break;
  return DI_OK;
}

int32_t DirectInput::CreateDevice(const Guid& instance, DirectInputDevicePtr& device) {
  // Emptied first, so the caller holds no device after a failure.
  device.reset();
  if (int32_t fault = InputFault(InputCall::CreateDevice)) return fault;
  InputSystem& system = Inputs();
  // 0 is no device type and marks a GUID that is unknown or whose device is detached.
  uint32_t type = 0;
  if (instance == DeviceGuid(DIDEVTYPE_KEYBOARD) && system.keyboardAttached)
    type = DIDEVTYPE_KEYBOARD;
  else if (instance == DeviceGuid(DIDEVTYPE_MOUSE) && system.mouseAttached)
    type = DIDEVTYPE_MOUSE;
  if (!type) return DIERR_DEVICENOTREG;
  device = std::make_shared<DirectInputDevice>(type);
  if (type == DIDEVTYPE_MOUSE)
    device->SetPointer(system.pointerKnown, system.pointerX, system.pointerY);
  system.devices.push_back(device.get());
  return DI_OK;
}

int32_t DirectInputCreate(const void* /*instance*/, uint32_t version, DirectInputPtr& out) {
  out.reset();
  if (int32_t fault = InputFault(InputCall::Create)) return fault;
  // Version 0x700 and lower are accepted; 0x800 is refused.
  if (version > DIRECTINPUT_VERSION_7) return DIERR_OLDDIRECTINPUTVERSION;
  out = std::make_shared<DirectInput>();
  return DI_OK;
}

// Affects later enumeration and creation; devices already made keep working.
void SetAttachedDevices(bool keyboard, bool mouse) {
  Inputs().keyboardAttached = keyboard;
  Inputs().mouseAttached = mouse;
}

void SetInputForeground(bool foreground) {
  InputSystem& system = Inputs();
  system.foreground = foreground;
  // Returning to the foreground acquires nothing: the program must call Acquire again.
  if (foreground) return;
  for (DirectInputDevice* device : system.devices) device->HostLost();
}

bool InputForeground() { return Inputs().foreground; }

void HostMouseMove(int32_t dx, int32_t dy) {
  for (DirectInputDevice* device : Inputs().devices)
    if (device->Type() == DIDEVTYPE_MOUSE) device->AddMotion(dx, dy, 0);
}

void HostMouseWheel(int32_t dz) {
  for (DirectInputDevice* device : Inputs().devices)
    if (device->Type() == DIDEVTYPE_MOUSE) device->AddMotion(0, 0, dz);
}

void HostMouseButton(int button, bool down) {
  for (DirectInputDevice* device : Inputs().devices)
    if (device->Type() == DIDEVTYPE_MOUSE) device->SetButton(button, down);
}

// Stores the position for mice created later as well as passing it to the existing ones.
void HostPointerAt(int32_t x, int32_t y) {
  InputSystem& system = Inputs();
  system.pointerKnown = true;
  system.pointerX = x;
  system.pointerY = y;
  for (DirectInputDevice* device : system.devices)
    if (device->Type() == DIDEVTYPE_MOUSE) device->SetPointer(true, x, y);
}

void HostPointerReleased() {
  Inputs().pointerKnown = false;
  for (DirectInputDevice* device : Inputs().devices)
    if (device->Type() == DIDEVTYPE_MOUSE) device->SetPointer(false, 0, 0);
}

bool MouseHeldExclusively() {
  for (DirectInputDevice* device : Inputs().devices)
    if (device->Type() == DIDEVTYPE_MOUSE && device->Acquired() && device->Exclusive()) return true;
  return false;
}

void DeliverKeyToDevices(uint32_t scanCode, bool down) {
  for (DirectInputDevice* device : Inputs().devices)
    if (device->Type() == DIDEVTYPE_KEYBOARD) device->SetKey(scanCode, down);
}

void InjectInputFault(InputCall call, int nth, int32_t code, int times) {
  InputSystem& system = Inputs();
  // Counts from the calls already made: after 3 calls, nth = 2 gives first = 5. Values below 1
  // mean the next call.
  int first = system.counts[size_t(call)] + (nth < 1 ? 1 : nth);
  system.faults.push_back({call, first, times, code});
}

int InputCallCount(InputCall call) { return Inputs().counts[size_t(call)]; }

void ResetInputSystem() {
  InputSystem& system = Inputs();
  // Devices still held by someone stay alive but deaf: they leave the list.
  system.devices.clear();
  system.keyboardAttached = system.mouseAttached = true;
  system.foreground = true;
  system.pointerKnown = false;
  system.counts = {};
  system.faults.clear();
  ResetKeyboard();
}

}  // namespace platform
