/*
 * Translates between the framework's key codes, the codes a keyboard source reports, key names and
 * characters. One table of rows feeds two forward tables, two reverse maps and the name table, all
 * filled by a static object before main runs. SetKeyCodeMode chooses whether virtual keys or scan
 * codes are in force, and KeyHeld and KeyToAscii read KeyState and LastKey accordingly. The mode
 * therefore has to match the codes the input module writes there.
 */
#include "framework/Keys.h"

#include "framework/Input.h"
#include "platform/input/Keyboard.h"

namespace Vexagen {

int VirtualKeyTable[kKeyCodeCount];
int ScanCodeTable[kKeyCodeCount];
int VirtualKeyReverseMap[256];
int ScanCodeReverseMap[256];
int KeyCodeMode = 0;
// The forward table and reverse map in force; SetKeyCodeMode moves both together, so that a code
// translated one way can be translated back.
const int* KeyCodeTable = VirtualKeyTable;
const int* KeyCodeReverseMap = VirtualKeyReverseMap;
CKeyNameTable KeyNameTable;

namespace {

// The code serves directly as the index into both forward tables, so it must stay below
// kKeyCodeCount.
struct KeyRow {
  int code;
  const char* name;
  int virtualKey;
  int scanCode;
};

// Scan codes are the DirectInput constants; "control", "alt" and "shift" take the left keys'.
constexpr KeyRow kKeyRows[] = {
    {1, "escape", 0x1B, 0x01},
    {2, "one", 0x31, 0x02},
    {3, "two", 0x32, 0x03},
    {4, "three", 0x33, 0x04},
    {5, "four", 0x34, 0x05},
    {6, "five", 0x35, 0x06},
    {7, "six", 0x36, 0x07},
    {8, "seven", 0x37, 0x08},
    {9, "eight", 0x38, 0x09},
    {10, "nine", 0x39, 0x0A},
    {11, "zero", 0x30, 0x0B},
    {12, "minus", kNoVirtualKey, 0x0C},
    {13, "equals", kNoVirtualKey, 0x0D},
    {14, "backspace", 0x08, 0x0E},
    {15, "tab", 0x09, 0x0F},
    {16, "q", 0x51, 0x10},
    {17, "w", 0x57, 0x11},
    {18, "e", 0x45, 0x12},
    {19, "r", 0x52, 0x13},
    {20, "t", 0x54, 0x14},
    {21, "y", 0x59, 0x15},
    {22, "u", 0x55, 0x16},
    {23, "i", 0x49, 0x17},
    {24, "o", 0x4F, 0x18},
    {25, "p", 0x50, 0x19},
    {26, "leftBracket", kNoVirtualKey, 0x1A},
    {27, "rightBracket", kNoVirtualKey, 0x1B},
    {28, "enter", 0x0D, 0x1C},
    {29, "leftControl", 0xA2, 0x1D},
    {30, "a", 0x41, 0x1E},
    {31, "s", 0x53, 0x1F},
    {32, "d", 0x44, 0x20},
    {33, "f", 0x46, 0x21},
    {34, "g", 0x47, 0x22},
    {35, "h", 0x48, 0x23},
    {36, "j", 0x4A, 0x24},
    {37, "k", 0x4B, 0x25},
    {38, "l", 0x4C, 0x26},
    {39, "semicolon", kNoVirtualKey, 0x27},
    {40, "apostrophe", kNoVirtualKey, 0x28},
    {41, "grave", kNoVirtualKey, 0x29},
    {42, "leftShift", 0xA0, 0x2A},
    {43, "backslash", kNoVirtualKey, 0x2B},
    {44, "z", 0x5A, 0x2C},
    {45, "x", 0x58, 0x2D},
    {46, "c", 0x43, 0x2E},
    {47, "v", 0x56, 0x2F},
    {48, "b", 0x42, 0x30},
    {49, "n", 0x4E, 0x31},
    {50, "m", 0x4D, 0x32},
    {51, "comma", kNoVirtualKey, 0x33},
    {52, "period", kNoVirtualKey, 0x34},
    {53, "slash", kNoVirtualKey, 0x35},
    {54, "rightShift", 0xA1, 0x36},
    {55, "numpadMultiply", 0x6A, 0x37},
    {56, "leftAlt", 0xA4, 0x38},
    {57, "space", 0x20, 0x39},
    {58, "capital", 0x14, 0x3A},
    {59, "f1", 0x70, 0x3B},
    {60, "f2", 0x71, 0x3C},
    {61, "f3", 0x72, 0x3D},
    {62, "f4", 0x73, 0x3E},
    {63, "f5", 0x74, 0x3F},
    {64, "f6", 0x75, 0x40},
    {65, "f7", 0x76, 0x41},
    {66, "f8", 0x77, 0x42},
    {67, "f9", 0x78, 0x43},
    {68, "f10", 0x79, 0x44},
    {69, "numLock", 0x90, 0x45},
    {70, "scrollLock", 0x91, 0x46},
    {71, "numpadSeven", 0x67, 0x47},
    {72, "numpadEight", 0x68, 0x48},
    {73, "numpadNine", 0x69, 0x49},
    {74, "numpadSubtract", 0x6D, 0x4A},
    {75, "numpadFour", 0x64, 0x4B},
    {76, "numpadFive", 0x65, 0x4C},
    {77, "numpadSix", 0x66, 0x4D},
    {78, "numpadAdd", 0x6B, 0x4E},
    {79, "numpadOne", 0x61, 0x4F},
    {80, "numpadTwo", 0x62, 0x50},
    {81, "numpadThree", 0x63, 0x51},
    {82, "numpadZero", 0x60, 0x52},
    {83, "numapdDecimal", 0x6E, 0x53},
    {84, "f11", 0x7A, 0x57},
    {85, "f12", 0x7B, 0x58},
    {86, "f13", 0x7C, 0x64},
    {87, "f14", 0x7D, 0x65},
    {88, "f15", 0x7E, 0x66},
    {89, "kana", kNoVirtualKey, 0x70},
    {90, "convert", kNoVirtualKey, 0x79},
    {91, "noConvert", kNoVirtualKey, 0x7B},
    {92, "yen", kNoVirtualKey, 0x7D},
    {93, "numpadEquals", kNoVirtualKey, 0x8D},
    {94, "circumflex", kNoVirtualKey, 0x90},
    {95, "at", kNoVirtualKey, 0x91},
    {96, "colon", kNoVirtualKey, 0x92},
    {97, "underline", kNoVirtualKey, 0x93},
    {98, "kanji", kNoVirtualKey, 0x94},
    {99, "stop", kNoVirtualKey, 0x95},
    {100, "ax", kNoVirtualKey, 0x96},
    {101, "unlabeled", kNoVirtualKey, 0x97},
    {102, "numpadEnter", 0x6C, 0x9C},
    {103, "rightControl", 0xA3, 0x9D},
    {104, "numpadComma", 0x6E, 0xB3},
    {105, "numpadDivide", 0x6F, 0xB5},
    {106, "sysrq", kNoVirtualKey, 0xB7},
    {107, "rightAlt", 0xA5, 0xB8},
    {108, "home", 0x24, 0xC7},
    {109, "up", 0x26, 0xC8},
    {110, "pageUp", 0x21, 0xC9},
    {111, "left", 0x25, 0xCB},
    {112, "right", 0x27, 0xCD},
    {113, "end", 0x23, 0xCF},
    {114, "down", 0x28, 0xD0},
    {115, "pageDown", 0x22, 0xD1},
    {116, "insert", 0x2D, 0xD2},
    {117, "erase", 0x2E, 0xD3},
    {118, "leftWindows", 0x5B, 0xDB},
    {119, "rightWindows", 0x5C, 0xDC},
    {120, "appMenu", 0x5D, 0xDD},
    {121, "control", 0x11, 0x1D},
    {122, "alt", 0x12, 0x38},
    {123, "shift", 0x10, 0x2A},
};
// The rows carry codes 1 to 123 and code 0 stands for no key, so the count is 124. Adding a row
// means raising kKeyCodeCount with it.
static_assert(sizeof(kKeyRows) / sizeof(kKeyRows[0]) == kKeyCodeCount - 1);

// Walks the codes upward, so where several keys share a device code the highest one wins.
void BuildReverse(const int* table, int* reverse) {
  // A device code that no key has stays 0, the code for no key.
  for (int i = 0; i < 256; ++i) reverse[i] = 0;
  // Scan code 0x1D belongs to leftControl (29) and control (121), so its reverse entry ends as
  // 121. The mask keeps the index within the 256 entries, also for kNoVirtualKey.
  for (int code = 0; code < kKeyCodeCount; ++code) reverse[table[code] & 0xFF] = code;
}

// Fills the forward tables first, since BuildReverse reads them, and starts in virtual-key mode.
struct CBuildKeyTables {
  CBuildKeyTables() {
    for (uint8_t& key : KeyState) key = 0;
    VirtualKeyTable[0] = ScanCodeTable[0] = 0;
    for (const KeyRow& row : kKeyRows) {
      VirtualKeyTable[row.code] = row.virtualKey;
      ScanCodeTable[row.code] = row.scanCode;
    }
    BuildReverse(VirtualKeyTable, VirtualKeyReverseMap);
    BuildReverse(ScanCodeTable, ScanCodeReverseMap);
    SetKeyCodeMode(0);
    for (const KeyRow& row : kKeyRows) {
      KeyNameTable.names[row.code] = row.name;
      KeyNameTable.codes[row.name] = row.code;
    }
  }
};
// Must stay below KeyNameTable: objects in one source file are constructed in order of definition,
// and the constructor writes into its maps. Static objects of other files cannot count on the
// tables being filled yet.
CBuildKeyTables BuildKeyTables;

}  // namespace

// The pointer leads into the table's own string, so it holds only as long as that entry is left
// alone. Code 0 has no row and gives null.
const char* CKeyNameTable::Name(int code) const {
  auto it = names.find(code);
  return it == names.end() ? nullptr : it->second.c_str();
}

// An unknown name gives 0, which KeyHeld refuses, so the result can be passed on without a check.
int CKeyNameTable::Code(const std::string& name) const {
  auto it = codes.find(name);
  return it == codes.end() ? 0 : it->second;
}

// An unknown mode returns early and leaves tables and mode as they were. KeyState is not
// converted: entries written under the other mode keep their old index.
void SetKeyCodeMode(int mode) {
  if (mode == 0) {
    KeyCodeTable = VirtualKeyTable;
    KeyCodeReverseMap = VirtualKeyReverseMap;
  } else if (mode == 1) {
    KeyCodeTable = ScanCodeTable;
    KeyCodeReverseMap = ScanCodeReverseMap;
  } else {
    return;
  }
  KeyCodeMode = mode;
}

// The same key is looked up in different places by mode: space (57) reads KeyState[0x20] in mode 0
// and KeyState[0x39] in mode 1. The range check on the device code guards the index for table
// entries that are no real code.
bool KeyHeld(int keyCode) {
  if (keyCode <= 0 || keyCode >= kKeyCodeCount) return false;
  const int device = KeyCodeTable[keyCode];
  return device >= 0 && device < 256 && KeyState[device] != 0;
}

// Turns the last key into a character under the current keyboard layout, or 0 when there is none.
// ToAscii needs the system's keyboard state for shift and caps lock, which KeyState does not
// supply in its format.
uint8_t KeyToAscii() {
  uint8_t state[256];
  platform::GetKeyboardState(state);
  uint32_t key = uint32_t(LastKey) & 0xFF;
  uint32_t virtualKey, scanCode;
  // ToAscii wants both codes, but LastKey holds just one, and the mode tells which; the other is
  // looked up.
  if (KeyCodeMode == 0) {
    virtualKey = key;
    scanCode = platform::MapVirtualKey(key, platform::MAPVK_VK_TO_VSC);
  } else {
    virtualKey = platform::MapVirtualKey(key, platform::MAPVK_VSC_TO_VK);
    scanCode = key;
  }
  uint16_t out[2] = {0, 0};
  // A negative count means a dead key waiting for its letter and gives 0. With two characters, say
  // 0xB4 and 0x61, the word becomes 0x61B4, which is above 255 and so also gives 0.
  int count = platform::ToAscii(virtualKey, scanCode, state, out, 0);
  // Two characters (an accent that did not combine, then the key's) fill both bytes of the word,
  // which is then no single character.
  uint16_t character = count == 1 ? out[0] : count == 2 ? uint16_t(out[0] | out[1] << 8) : 0;
  // One printable character of the code page; as an unsigned byte, so 128 to 255 stay positive.
  if (character < 32 || character > 255) return 0;
  return uint8_t(character);
}

}  // namespace Vexagen
