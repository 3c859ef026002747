#pragma once
// The DirectInput stand-in: the input object, the attached devices (one keyboard, one mouse) and
// their device objects. The keyboard keeps a buffer of press and release events (the size the
// program asks for; past it the newest events are lost and the read answers DI_BUFFEROVERFLOW);
// the mouse accumulates its movement and wheel between two reads and keeps its four buttons.
// The immediate state never loses a press: each change of a key or button since the last read
// is reported, one change per read, so a click made between two reads is down at the first and
// up at the next (a program that reads once per frame sees every click, however quick).
// In a window the mouse may also carry the host's pointer position (PointerPosition).
// Devices hear the host only while acquired; a foreground device is lost when the program goes
// to the background. Every call that can fail can be made to fail (InjectInputFault).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/display/DisplayTypes.h"

namespace platform {

class Window;

constexpr int32_t DI_BUFFEROVERFLOW = 1;  // S_FALSE: a success
constexpr uint32_t DIRECTINPUT_VERSION_7 = 0x700;

enum : uint32_t { DIDEVTYPE_DEVICE = 1, DIDEVTYPE_MOUSE = 2, DIDEVTYPE_KEYBOARD = 3 };
enum : uint32_t { DIEDFL_ALLDEVICES = 0, DIEDFL_ATTACHEDONLY = 1 };
enum : uint32_t {
  DISCL_EXCLUSIVE = 0x1,
  DISCL_NONEXCLUSIVE = 0x2,
  DISCL_FOREGROUND = 0x4,
  DISCL_BACKGROUND = 0x8,
};
enum : int { DIENUM_STOP = 0, DIENUM_CONTINUE = 1 };

// The device instance record: 580 bytes on the platform.
struct DIDeviceInstance {
  uint32_t dwSize = 580;
  Guid guidInstance;
  Guid guidProduct;
  uint32_t dwDevType = 0;
  char tszInstanceName[260] = {};
  char tszProductName[260] = {};
  Guid guidFFDriver;
  uint16_t wUsagePage = 0;
  uint16_t wUsage = 0;
};

// One buffered event: 16 bytes on the platform (offset, data, time stamp, sequence).
struct DIDeviceObjectData {
  uint32_t dwOfs = 0;
  uint32_t dwData = 0;
  uint32_t dwTimeStamp = 0;
  uint32_t dwSequence = 0;
};
static_assert(sizeof(DIDeviceObjectData) == 16);

struct DIMouseState {
  int32_t lX = 0, lY = 0, lZ = 0;
  uint8_t rgbButtons[4] = {};
};
static_assert(sizeof(DIMouseState) == 16);

enum class DIDataFormat { None, Keyboard, Mouse };

class DirectInputDevice;
using DirectInputDevicePtr = std::shared_ptr<DirectInputDevice>;

class DirectInputDevice {
 public:
  explicit DirectInputDevice(uint32_t type) : m_type(type) {}
  ~DirectInputDevice();
  uint32_t Type() const { return m_type; }

  int32_t SetDataFormat(DIDataFormat format);
  int32_t SetCooperativeLevel(Window* window, uint32_t flags);
  // DIPROP_BUFFERSIZE for the whole device.
  int32_t SetBufferSize(uint32_t events);
  // DI_OK; S_FALSE when already acquired; DIERR_OTHERAPPHASPRIO for a foreground device while
  // the program is in the background.
  int32_t Acquire();
  int32_t Unacquire();
  // Buffered read: up to `count` events into `out` (removed from the buffer unless `peek`);
  // `count` becomes the number read. DI_BUFFEROVERFLOW when events were lost since the last read.
  int32_t GetDeviceData(uint32_t recordSize, DIDeviceObjectData* out, uint32_t& count,
                        bool peek = false);
  // Immediate read: the keyboard's 256 key bytes, or the mouse's DIMouseState (the movement and
  // wheel since the last read, then zeroed). A key or button that changed since the last read
  // shows its first change not yet reported (see the header's note).
  int32_t GetDeviceState(uint32_t size, void* out);
  // The host's pointer, for a mouse in a window whose pointer the program does not hold: where
  // it was last seen, in the window's client pixels. False while the host gives only motion.
  bool PointerPosition(int32_t& x, int32_t& y) const;

  bool Acquired() const { return m_acquired; }
  bool Exclusive() const { return (m_cooperative & DISCL_EXCLUSIVE) != 0; }

  // Host side.
  void HostLost();  // the device was taken away (background, another program)
  void PushEvent(uint32_t offset, uint32_t data);
  void AddMotion(int32_t dx, int32_t dy, int32_t dz);
  void SetButton(int button, bool down);
  void SetKey(uint32_t scan, bool down);
  void SetPointer(bool known, int32_t x, int32_t y);

  // One key or button of the immediate state: the value the last read reported and the changes
  // the host made since that the reads have not reported yet (they alternate, so their count
  // says all).
  struct Latch {
    uint8_t reported = 0;
    uint8_t pending = 0;
    bool Down() const { return (reported != 0) != ((pending & 1) != 0); }
    void Set(bool down);
    uint8_t Read();
  };

 private:
  uint32_t m_type;
  DIDataFormat m_format = DIDataFormat::None;
  uint32_t m_cooperative = 0;
  bool m_acquired = false;
  bool m_lost = false;
  uint32_t m_bufferSize = 0;
  std::vector<DIDeviceObjectData> m_buffer;
  bool m_overflow = false;
  uint32_t m_sequence = 0;
  std::array<Latch, 256> m_keys{};
  std::array<Latch, 4> m_buttons{};
  DIMouseState m_mouse;
  bool m_pointerKnown = false;
  int32_t m_pointerX = 0, m_pointerY = 0;
};

class DirectInput {
 public:
  // Calls `callback` with each attached device of `type` (0 = all), in order, while it answers
  // DIENUM_CONTINUE.
  int32_t EnumDevices(uint32_t type, const std::function<int(const DIDeviceInstance&)>& callback,
                      uint32_t flags);
  int32_t CreateDevice(const Guid& instance, DirectInputDevicePtr& device);
};
using DirectInputPtr = std::shared_ptr<DirectInput>;

int32_t DirectInputCreate(const void* instance, uint32_t version, DirectInputPtr& out);

// The devices the machine has (both by default; tests take one away).
void SetAttachedDevices(bool keyboard, bool mouse);

// Backends: the program is in the foreground (its devices may be acquired) or not (foreground
// devices are lost). Mouse input from the host. Keys come through HostKey (Keyboard.h).
void SetInputForeground(bool foreground);
bool InputForeground();
void HostMouseMove(int32_t dx, int32_t dy);
void HostMouseWheel(int32_t dz);              // 120 per notch, upward positive
void HostMouseButton(int button, bool down);  // 0 left, 1 right, 2 middle, 3 fourth
// A window backend whose pointer is free (not held): the host's pointer is at (x, y) of the
// window's client area, in the program's pixels (outside it when it left the picture). The mouse
// then carries the position (PointerPosition) and the motion to it. HostPointerReleased: the host
// gives only motion again (the pointer is held, or the window went full screen).
void HostPointerAt(int32_t x, int32_t y);
void HostPointerReleased();
// True while a mouse device is acquired in exclusive mode: a window backend then hides and holds
// the host's pointer and reports relative motion.
bool MouseHeldExclusively();
// Called by HostKey: gives the key to every keyboard device.
void DeliverKeyToDevices(uint32_t scanCode, bool down);

// Fault injection: from the `nth` next call of `call`, `times` calls (< 0: all) answer `code`.
enum class InputCall {
  Create,
  CreateDevice,
  SetDataFormat,
  SetCooperativeLevel,
  SetProperty,
  Acquire,
  GetDeviceData,
  GetDeviceState,
  Count
};
void InjectInputFault(InputCall call, int nth, int32_t code, int times = 1);
int InputCallCount(InputCall call);

// Forgets devices, faults, counters, key states and the foreground (tests).
void ResetInputSystem();

}  // namespace platform
