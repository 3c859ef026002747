#pragma once
// The framework's key codes 1 to 123 with their names, the tables from key code to the devices'
// codes (Windows virtual keys, DirectInput scan codes), the reverse maps, and the key-code mode
// that says which kind of code LastKey and KeyState use.
#include <cstdint>
#include <map>
#include <string>

namespace Vexagen {

constexpr int kKeyCodeCount = 124;  // codes 0 to 123; 0 is no key
constexpr int kNoVirtualKey = 255;

extern int VirtualKeyTable[kKeyCodeCount];
extern int ScanCodeTable[kKeyCodeCount];
extern int VirtualKeyReverseMap[256];
extern int ScanCodeReverseMap[256];
// 0: device codes are virtual keys (from start-up); 1: DirectInput scan codes (once the
// keyboard device is open).
extern int KeyCodeMode;
extern const int* KeyCodeTable;
extern const int* KeyCodeReverseMap;

struct CKeyNameTable {
  std::map<int, std::string> names;  // key code -> name
  std::map<std::string, int> codes;  // name -> key code

  // The name of a key code, or null.
  const char* Name(int code) const;
  // The key code of a name (exact spelling), or 0.
  int Code(const std::string& name) const;
};
extern CKeyNameTable KeyNameTable;

// Whether the key of a key code (1 to 123) is held: KeyState at the device code that the current
// table gives for it. Other codes, and keys without a device code, are not held.
bool KeyHeld(int keyCode);

// 0 selects the virtual-key table and map, 1 the scan-code ones; other values change nothing.
void SetKeyCodeMode(int mode);

// The character typed by the key in LastKey under the current layout and key states: 32 to 255
// (Windows-1252), or 0 when it types nothing printable.
uint8_t KeyToAscii();

}  // namespace Vexagen
