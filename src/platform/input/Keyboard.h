#pragma once
// Keyboard translation of the stand-in: the state of every virtual key, virtual keys to scan
// codes and back, and the characters keys type under a keyboard layout (US by default). The
// backends report the host's keys here by scan code (the DirectInput scan-code numbering, extended
// keys with bit 0x80: 0xC8 for the up arrow).
#include <cstdint>
#include <string>

namespace platform {

// Virtual keys that the translation itself tests.
enum : uint8_t {
  VK_BACK = 0x08,
  VK_TAB = 0x09,
  VK_RETURN = 0x0D,
  VK_SHIFT = 0x10,
  VK_CONTROL = 0x11,
  VK_MENU = 0x12,
  VK_CAPITAL = 0x14,
  VK_ESCAPE = 0x1B,
  VK_SPACE = 0x20,
  VK_F4 = 0x73,
  VK_NUMLOCK = 0x90,
  VK_LSHIFT = 0xA0,
  VK_RSHIFT = 0xA1,
  VK_LCONTROL = 0xA2,
  VK_RCONTROL = 0xA3,
  VK_LMENU = 0xA4,
  VK_RMENU = 0xA5,
};

// MapVirtualKey translations.
enum : uint32_t { MAPVK_VK_TO_VSC = 0, MAPVK_VSC_TO_VK = 1 };

enum class KeyboardLayout {
  Us,               // United States: no dead keys, no AltGr characters
  UsInternational,  // ' ` ~ ^ " are dead keys; AltGr (Ctrl+Alt) types accented letters
};
void SetKeyboardLayout(KeyboardLayout layout);

// The state of the 256 virtual keys: bit 0x80 while down, bit 0x01 toggled (Caps Lock, Num Lock).
void GetKeyboardState(uint8_t state[256]);
// MAPVK_VK_TO_VSC: the scan code of a virtual key (the left key's for Shift, Control and Alt);
// MAPVK_VSC_TO_VK: the virtual key of a scan code (the generic Shift, Control and Alt for the
// modifier keys). 0 when there is none.
uint32_t MapVirtualKey(uint32_t code, uint32_t mapType);
// The character(s) the key types under the layout, the given key states and a pending dead key:
// 1 or 2 characters written to `out`, 0 for none, -1 for a dead key (its spacing accent is
// written and kept for the next key). Bit 0x8000 of `scanCode` marks a release (nothing typed).
int ToAscii(uint32_t virtualKey, uint32_t scanCode, const uint8_t state[256], uint16_t out[2],
            uint32_t flags);

// The backends' side: a host key went down or up (scan code as above). Updates the key state and
// the keyboard devices, and posts the window's key messages.
void HostKey(uint32_t scanCode, bool down);
// The host's name of a scan code ("escape", "a", "leftShift", "up"), empty for none, and back
// (any case; "0x1C" and decimal numbers name scan codes too). -1 when unknown.
std::string ScanCodeName(uint32_t scanCode);
int ScanCodeFromName(const std::string& name);

// Back to no key down, nothing toggled, the US layout, no pending dead key (tests).
void ResetKeyboard();

}  // namespace platform
