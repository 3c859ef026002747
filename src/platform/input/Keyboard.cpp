/*
 * Keeps the state of the virtual keys and translates between scan codes, virtual keys, key names
 * and typed characters. HostKey is the way in: it updates the shared state, passes the key to the
 * input devices and then posts a message to the main window. ToAscii takes the key states from its
 * caller but shares the layout and the pending accent with the rest, so its result can depend on
 * the call before it. The lookups walk one constant key table from the top, which makes the order
 * of its rows matter where two rows match.
 */
#include "platform/input/Keyboard.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include "platform/NoCase.h"
#include "platform/display/Window.h"
#include "platform/input/DirectInput.h"

namespace platform {

namespace {

// Scan codes are unique in the table but virtual keys are not: "enter" and "numpadEnter" share
// 0x0D.
struct KeyRow {
  uint8_t scan;
  uint8_t vk;
  const char* name;
  char normal;   // character typed without Shift, 0 for none
  char shifted;  // with Shift
};

// The US keyboard, by scan code. Modifier keys carry their left/right virtual keys here; the
// generic ones (VK_SHIFT...) are what MapVirtualKey answers for them.
constexpr KeyRow kKeys[] = {
    {0x01, 0x1B, "escape", 27, 27},
    {0x02, '1', "one", '1', '!'},
    {0x03, '2', "two", '2', '@'},
    {0x04, '3', "three", '3', '#'},
    {0x05, '4', "four", '4', '$'},
    {0x06, '5', "five", '5', '%'},
    {0x07, '6', "six", '6', '^'},
    {0x08, '7', "seven", '7', '&'},
    {0x09, '8', "eight", '8', '*'},
    {0x0A, '9', "nine", '9', '('},
    {0x0B, '0', "zero", '0', ')'},
    {0x0C, 0xBD, "minus", '-', '_'},
    {0x0D, 0xBB, "equals", '=', '+'},
    {0x0E, 0x08, "backspace", 8, 8},
    {0x0F, 0x09, "tab", 9, 9},
    {0x10, 'Q', "q", 'q', 'Q'},
    {0x11, 'W', "w", 'w', 'W'},
    {0x12, 'E', "e", 'e', 'E'},
    {0x13, 'R', "r", 'r', 'R'},
    {0x14, 'T', "t", 't', 'T'},
    {0x15, 'Y', "y", 'y', 'Y'},
    {0x16, 'U', "u", 'u', 'U'},
    {0x17, 'I', "i", 'i', 'I'},
    {0x18, 'O', "o", 'o', 'O'},
    {0x19, 'P', "p", 'p', 'P'},
    {0x1A, 0xDB, "leftBracket", '[', '{'},
    {0x1B, 0xDD, "rightBracket", ']', '}'},
    {0x1C, 0x0D, "enter", 13, 13},
    {0x1D, 0xA2, "leftControl", 0, 0},
    {0x1E, 'A', "a", 'a', 'A'},
    {0x1F, 'S', "s", 's', 'S'},
    {0x20, 'D', "d", 'd', 'D'},
    {0x21, 'F', "f", 'f', 'F'},
    {0x22, 'G', "g", 'g', 'G'},
    {0x23, 'H', "h", 'h', 'H'},
    {0x24, 'J', "j", 'j', 'J'},
    {0x25, 'K', "k", 'k', 'K'},
    {0x26, 'L', "l", 'l', 'L'},
    {0x27, 0xBA, "semicolon", ';', ':'},
    {0x28, 0xDE, "apostrophe", '\'', '"'},
    {0x29, 0xC0, "grave", '`', '~'},
    {0x2A, 0xA0, "leftShift", 0, 0},
    {0x2B, 0xDC, "backslash", '\\', '|'},
    {0x2C, 'Z', "z", 'z', 'Z'},
    {0x2D, 'X', "x", 'x', 'X'},
    {0x2E, 'C', "c", 'c', 'C'},
    {0x2F, 'V', "v", 'v', 'V'},
    {0x30, 'B', "b", 'b', 'B'},
    {0x31, 'N', "n", 'n', 'N'},
    {0x32, 'M', "m", 'm', 'M'},
    {0x33, 0xBC, "comma", ',', '<'},
    {0x34, 0xBE, "period", '.', '>'},
    {0x35, 0xBF, "slash", '/', '?'},
    {0x36, 0xA1, "rightShift", 0, 0},
    {0x37, 0x6A, "numpadMultiply", '*', '*'},
    {0x38, 0xA4, "leftAlt", 0, 0},
    {0x39, 0x20, "space", ' ', ' '},
    {0x3A, 0x14, "capital", 0, 0},
    {0x3B, 0x70, "f1", 0, 0},
    {0x3C, 0x71, "f2", 0, 0},
    {0x3D, 0x72, "f3", 0, 0},
    {0x3E, 0x73, "f4", 0, 0},
    {0x3F, 0x74, "f5", 0, 0},
    {0x40, 0x75, "f6", 0, 0},
    {0x41, 0x76, "f7", 0, 0},
    {0x42, 0x77, "f8", 0, 0},
    {0x43, 0x78, "f9", 0, 0},
    {0x44, 0x79, "f10", 0, 0},
    {0x45, 0x90, "numLock", 0, 0},
    {0x46, 0x91, "scrollLock", 0, 0},
    {0x47, 0x67, "numpadSeven", '7', '7'},
    {0x48, 0x68, "numpadEight", '8', '8'},
    {0x49, 0x69, "numpadNine", '9', '9'},
    {0x4A, 0x6D, "numpadSubtract", '-', '-'},
    {0x4B, 0x64, "numpadFour", '4', '4'},
    {0x4C, 0x65, "numpadFive", '5', '5'},
    {0x4D, 0x66, "numpadSix", '6', '6'},
    {0x4E, 0x6B, "numpadAdd", '+', '+'},
    {0x4F, 0x61, "numpadOne", '1', '1'},
    {0x50, 0x62, "numpadTwo", '2', '2'},
    {0x51, 0x63, "numpadThree", '3', '3'},
    {0x52, 0x60, "numpadZero", '0', '0'},
    {0x53, 0x6E, "numpadDecimal", '.', '.'},
    {0x57, 0x7A, "f11", 0, 0},
    {0x58, 0x7B, "f12", 0, 0},
    {0x9C, 0x0D, "numpadEnter", 13, 13},
    {0x9D, 0xA3, "rightControl", 0, 0},
    {0xB5, 0x6F, "numpadDivide", '/', '/'},
    {0xB7, 0x2C, "sysrq", 0, 0},
    {0xB8, 0xA5, "rightAlt", 0, 0},
    {0xC5, 0x13, "pause", 0, 0},
    {0xC7, 0x24, "home", 0, 0},
    {0xC8, 0x26, "up", 0, 0},
    {0xC9, 0x21, "pageUp", 0, 0},
    {0xCB, 0x25, "left", 0, 0},
    {0xCD, 0x27, "right", 0, 0},
    {0xCF, 0x23, "end", 0, 0},
    {0xD0, 0x28, "down", 0, 0},
    {0xD1, 0x22, "pageDown", 0, 0},
    {0xD2, 0x2D, "insert", 0, 0},
    {0xD3, 0x2E, "erase", 0, 0},
    {0xDB, 0x5B, "leftWindows", 0, 0},
    {0xDC, 0x5C, "rightWindows", 0, 0},
    {0xDD, 0x5D, "appMenu", 0, 0},
};

// AltGr characters of the international layout (Windows-1252), by virtual key.
struct AltGrRow {
  uint8_t vk;
  // Zero in `shifted` means that the key has no shifted AltGr character.
  uint8_t normal, shifted;
};
constexpr AltGrRow kAltGr[] = {
    {'A', 0xE1, 0xC1}, {'E', 0xE9, 0xC9}, {'I', 0xED, 0xCD}, {'O', 0xF3, 0xD3},
    {'U', 0xFA, 0xDA}, {'N', 0xF1, 0xD1}, {'C', 0xA9, 0xA2}, {'Z', 0xE6, 0xC6},
    {'1', 0xA1, 0xB9}, {'S', 0xDF, 0xA7}, {0xBF, 0xBF, 0},  // AltGr+/ gives the inverted '?'
};

// Dead keys of the international layout and what they make of a following letter.
struct DeadRow {
  char accent;
  // This string and the next run in parallel: the letter at index i becomes the byte at index i,
  // so both must keep the same length and order. For '~', 'n' is at index 1 and gives 0xF1.
  const char* plain;     // letters that combine
  const char* combined;  // their results, Windows-1252
};
constexpr DeadRow kDead[] = {
    {'\'', "aeiouyAEIOUYc", "\xE1\xE9\xED\xF3\xFA\xFD\xC1\xC9\xCD\xD3\xDA\xDD\xE7"},
    {'`', "aeiouAEIOU", "\xE0\xE8\xEC\xF2\xF9\xC0\xC8\xCC\xD2\xD9"},
    {'^', "aeiouAEIOU", "\xE2\xEA\xEE\xF4\xFB\xC2\xCA\xCE\xD4\xDB"},
    {'~', "anoANO", "\xE3\xF1\xF5\xC3\xD1\xD5"},
    {'"', "aeiouyAEIOU", "\xE4\xEB\xEF\xF6\xFC\xFF\xC4\xCB\xCF\xD6\xDC"},
};

struct KeyboardState {
  std::array<uint8_t, 256> vkState{};
  KeyboardLayout layout = KeyboardLayout::Us;
  // The accent typed last and still waiting for its letter, or 0 for none.
  char pendingDead = 0;
};

KeyboardState& Keyboard() {
  static KeyboardState state;
  return state;
}

const KeyRow* RowOfScan(uint32_t scan) {
  for (const KeyRow& row : kKeys)
    if (row.scan == scan) return &row;
  return nullptr;
}

// The first match wins, so 0x0D yields the main Enter key (0x1C) and not the one on the number pad
// (0x9C). The generic Shift, Control and Alt have no row here, so they give null.
const KeyRow* RowOfVk(uint32_t vk) {
  for (const KeyRow& row : kKeys)
    if (row.vk == vk) return &row;
  return nullptr;
}

// The generic virtual key of a left or right modifier.
uint8_t Generic(uint8_t vk) {
  // Used wherever a caller should see a plain Shift, Control or Alt; other keys pass through
  // unchanged.
  switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT:
      return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL:
      return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU:
      return VK_MENU;
    default:
      return vk;
  }
}

bool Down(const uint8_t state[256], uint8_t vk) { return (state[vk] & 0x80) != 0; }

const DeadRow* DeadOf(char c) {
  for (const DeadRow& row : kDead)
    if (row.accent == c) return &row;
  return nullptr;
}

}  // namespace

void SetKeyboardLayout(KeyboardLayout layout) {
  Keyboard().layout = layout;
  // An accent typed under the old layout must not combine with a letter typed under the new one.
  Keyboard().pendingDead = 0;
}

void GetKeyboardState(uint8_t state[256]) { std::memcpy(state, Keyboard().vkState.data(), 256); }

uint32_t MapVirtualKey(uint32_t code, uint32_t mapType) {
  // The generic modifiers need their own cases because the table holds just the left and right
  // keys. The two directions are not exact inverses: right Shift (0x36) maps to VK_SHIFT, which
  // maps back to the left key, 0x2A.
  if (mapType == MAPVK_VK_TO_VSC) {
    switch (code) {
      case VK_SHIFT:
        return 0x2A;
      case VK_CONTROL:
        return 0x1D;
      case VK_MENU:
        return 0x38;
      default:
        break;
    }
    const KeyRow* row = RowOfVk(code);
    return row ? row->scan : 0;
  }
  if (mapType == MAPVK_VSC_TO_VK) {
    const KeyRow* row = RowOfScan(code);
    return row ? Generic(row->vk) : 0;
  }
  return 0;
}

// Decides in a fixed order: releases type nothing, then Control with Alt, then Control alone, then
// the plain or shifted character, and last the dead keys. `scanCode` serves only to recognise a
// release; the character comes from the virtual key.
int ToAscii(uint32_t virtualKey, uint32_t scanCode, const uint8_t state[256], uint16_t out[2],
            uint32_t /*flags*/) {
  KeyboardState& keyboard = Keyboard();
  // Leaving before the dead key code keeps the release of the accent key from using up the accent
  // it has just set.
  if (scanCode & 0x8000) return 0;
  const KeyRow* row = RowOfVk(virtualKey & 0xFF);
  if (!row) return 0;
  // The caller's array may mark the generic key or just one side, so all three are tested.
  bool shift = Down(state, VK_SHIFT) || Down(state, VK_LSHIFT) || Down(state, VK_RSHIFT);
  bool control = Down(state, VK_CONTROL) || Down(state, VK_LCONTROL) || Down(state, VK_RCONTROL);
  bool alt = Down(state, VK_MENU) || Down(state, VK_LMENU) || Down(state, VK_RMENU);
  bool international = keyboard.layout == KeyboardLayout::UsInternational;
  bool letter = row->vk >= 'A' && row->vk <= 'Z';

  uint8_t c = 0;
  // Must come before the test for Control alone, or AltGr combinations would turn into control
  // characters.
  if (control && alt) {
    // AltGr.
    if (!international) return 0;
    for (const AltGrRow& g : kAltGr)
      if (g.vk == row->vk) c = shift ? g.shifted : g.normal;
    if (!c) return 0;
    out[0] = c;
    return 1;
  }
  // Letters become codes 1 to 26, so Ctrl+C gives 'C' - 'A' + 1 = 3. The bracket and backslash
  // keys give 27 to 29, and other keys type nothing with Control.
  if (control) {
    if (letter)
      c = uint8_t(row->vk - 'A' + 1);
    else if (row->vk == 0xDB)
      c = 27;
    else if (row->vk == 0xDC)
      c = 28;
    else if (row->vk == 0xDD)
      c = 29;
    if (!c) return 0;
    out[0] = c;
    return 1;
  }
  bool upper = shift;
  // Caps Lock affects letters only and cancels out with Shift: both together type 'a', while '1'
  // stays '1' under Caps Lock.
  if (letter && (state[VK_CAPITAL] & 1)) upper = !upper;
  c = uint8_t(upper ? row->shifted : row->normal);
  // Keys without a character leave here before a pending accent is touched. That lets ' followed
  // by Shift and then E still produce 0xC9, even though the Shift press may come through this
  // function in between.
  if (!c) return 0;

  if (international) {
    if (keyboard.pendingDead) {
      char accent = keyboard.pendingDead;
      // Cleared up front because each way out of this block uses up the accent. A space gives the
      // accent alone and a matching letter gives the combined character.
      keyboard.pendingDead = 0;
      const DeadRow* dead = DeadOf(accent);
      if (c == ' ') {
        out[0] = uint8_t(accent);
        return 1;
      }
      for (size_t i = 0; dead && dead->plain[i]; ++i) {
        if (dead->plain[i] == char(c)) {
          out[0] = uint8_t(dead->combined[i]);
          return 1;
        }
      }
      // No combination exists, so both characters are typed: ' then t gives two. The same happens
      // with ' twice, since the second one is not taken as a new dead key.
      out[0] = uint8_t(accent);
      out[1] = c;
      return 2;
    }
    if (DeadOf(char(c))) {
      keyboard.pendingDead = char(c);
      out[0] = c;
      return -1;
    }
  }
  out[0] = c;
  return 1;
}

// The order matters: the state is updated first, so the choice of message below already sees this
// key as pressed or released.
void HostKey(uint32_t scanCode, bool down) {
  KeyboardState& keyboard = Keyboard();
  scanCode &= 0xFF;
  const KeyRow* row = RowOfScan(scanCode);
  bool wasDown = false;
  if (row) {
    // Read before the state changes; it tells a first press from a repeat, both for the toggle and
    // for bit 30 of the message.
    wasDown = (keyboard.vkState[row->vk] & 0x80) != 0;
    // Touches just the down bit, so the toggle bit of a lock key survives presses and releases.
    auto set = [&](uint8_t vk) {
      if (down)
        keyboard.vkState[vk] |= 0x80;
      else
        keyboard.vkState[vk] &= uint8_t(~0x80);
    };
    set(row->vk);
    uint8_t generic = Generic(row->vk);
    if (generic != row->vk) {
      // The generic key is down while either side is.
      uint8_t left = generic == VK_SHIFT     ? VK_LSHIFT
                     : generic == VK_CONTROL ? VK_LCONTROL
                                             : VK_LMENU;
      // The right key's code is the left one's plus 1 for all three modifiers. If both Shifts are
      // held and the right one is released, 0xA0 still has its bit and VK_SHIFT stays down.
      bool either = (keyboard.vkState[left] | keyboard.vkState[left + 1]) & 0x80;
      if (either)
        keyboard.vkState[generic] |= 0x80;
      else
        keyboard.vkState[generic] &= uint8_t(~0x80);
    }
    // Toggles on the first press only, so a held key that repeats does not flip the lock back and
    // forth.
    if (down && !wasDown && (row->vk == VK_CAPITAL || row->vk == VK_NUMLOCK || row->vk == 0x91))
      keyboard.vkState[row->vk] ^= 0x01;
  }
  // Devices get the key even if the table has no row for it; the window message below needs one
  // for its virtual key.
  DeliverKeyToDevices(scanCode, down);

  // The window hears the key too: a system key while Alt is held without Control (or F10).
  if (!row) return;
  Window* window = MainWindow();
  if (!window) return;
  bool alt = (keyboard.vkState[VK_MENU] & 0x80) != 0;
  bool control = (keyboard.vkState[VK_CONTROL] & 0x80) != 0;
  bool system = (alt && !control) || row->vk == 0x79;
  uint32_t message =
      down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
  // Standard key message layout: repeat count 1, scan code from bit 16, extended key in bit 24,
  // Alt in 29, previously down in 30, release in 31. A first press of the up arrow (0xC8) without
  // Alt gives 0x01480001, and its release gives 0xC1480001.
  uint32_t lParam = 1 | (scanCode & 0x7F) << 16 | ((scanCode & 0x80) ? 1u << 24 : 0) |
                    (alt ? 1u << 29 : 0) | (wasDown ? 1u << 30 : 0) | (down ? 0 : 1u << 31);
  PostMessage(window, message, Generic(row->vk), intptr_t(lParam));
}

std::string ScanCodeName(uint32_t scanCode) {
  const KeyRow* row = RowOfScan(scanCode);
  return row ? row->name : std::string();
}

// Tries key names, then single characters, then numbers. So "1" is the digit key (0x02) and not
// scan code 1, whereas "10" is read as scan code 10.
int ScanCodeFromName(const std::string& name) {
  if (name.empty()) return -1;
  for (const KeyRow& row : kKeys)
    if (EqualNoCase(name, row.name)) return row.scan;
  // Single characters name the key that types them unshifted ("a", "1", "/").
  if (name.size() == 1) {
    // Where two keys type the same character the earlier row wins: "1" and "/" mean the main keys
    // and not those of the number pad.
    for (const KeyRow& row : kKeys)
      if (row.normal == name[0] || (row.vk >= 'A' && row.vk <= 'Z' && row.shifted == name[0]))
        return row.scan;
  }
  const char* text = name.c_str();
  int base = 10;
  if (name.size() > 2 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X')) {
    text += 2;
    base = 16;
  }
  char* end = nullptr;
  long value = std::strtol(text, &end, base);
  // Rejects leftover text and numbers outside 1 to 255, the range that HostKey's mask keeps
  // intact. A number needs no row in the table, so a script can send such a key to the devices.
  if (!*text || *end || value < 1 || value > 255) return -1;
  return int(value);
}

void ResetKeyboard() { Keyboard() = KeyboardState{}; }

}  // namespace platform
