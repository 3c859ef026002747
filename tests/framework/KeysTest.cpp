/*
 * Checks the key tables, their reverse maps, the mode switch and the translation of the last key
 * into a character. A key code indexes a table to give a device code, and the reverse map leads
 * back from device code to key code; SetKeyCodeMode points both at the virtual-key set for 0 or
 * the scan-code set for 1. KeyToAscii takes no argument: it reads the global LastKey as a device
 * code of the current mode. Because all of this is process-wide state, the fixture resets it
 * around each test.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "framework/Input.h"
#include "framework/Keys.h"
#include "platform/input/DirectInput.h"
#include "platform/input/Keyboard.h"

namespace {

using namespace Vexagen;

class KeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetInputSystem();
    SetKeyCodeMode(0);
  }
  void TearDown() override {
    platform::ResetInputSystem();
    SetKeyCodeMode(0);
    LastKey = 0;
  }
};

TEST_F(KeysTest, TablesHoldTheDeviceCodesOfEachKey) {
  struct Row {
    int code;
    const char* name;
    int virtualKey;
    int scanCode;
  };
  // Device codes are not unique: 83 and 104 share virtual key 0x6E, and 29 and 121 share scan code
  // 0x1D. That is why the reverse maps need a rule for ties.
  const Row rows[] = {
      {1, "escape", 0x1B, 0x01},        {12, "minus", 255, 0x0C},
      {29, "leftControl", 0xA2, 0x1D},  {42, "leftShift", 0xA0, 0x2A},
      {63, "f5", 0x74, 0x3F},           {83, "numapdDecimal", 0x6E, 0x53},
      {84, "f11", 0x7A, 0x57},          {89, "kana", 255, 0x70},
      {102, "numpadEnter", 0x6C, 0x9C}, {104, "numpadComma", 0x6E, 0xB3},
      {117, "erase", 0x2E, 0xD3},       {121, "control", 0x11, 0x1D},
      {122, "alt", 0x12, 0x38},         {123, "shift", 0x10, 0x2A},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(VirtualKeyTable[r.code], r.virtualKey);
    EXPECT_EQ(ScanCodeTable[r.code], r.scanCode);
    EXPECT_STREQ(KeyNameTable.Name(r.code), r.name);
    EXPECT_EQ(KeyNameTable.Code(r.name), r.code);
  }
  EXPECT_EQ(VirtualKeyTable[0], 0);
  EXPECT_EQ(ScanCodeTable[0], 0);
  // Codes 1 to 83 are their own scan codes.
  for (int code = 1; code <= 83; ++code) EXPECT_EQ(ScanCodeTable[code], code) << code;
  // 123 distinct names.
  std::set<std::string> names;
  // Starts at 1 because Name(0) is null, and building a std::string from a null pointer is
  // undefined.
  for (int code = 1; code < kKeyCodeCount; ++code) names.insert(KeyNameTable.Name(code));
  EXPECT_EQ(names.size(), 123u);
  EXPECT_EQ(KeyNameTable.Name(0), nullptr);
  EXPECT_EQ(KeyNameTable.Code("F5"), 0);  // exact spelling
  EXPECT_EQ(KeyNameTable.Code("numpadDecimal"), 0);
}

TEST_F(KeysTest, ReverseMapsLetTheHighestKeyWin) {
  struct Row {
    int mode;
    int device;
    int code;
  };
  // Where several keys share a device code the highest key code is kept: 0x6E belongs to 83 and
  // 104 and gives 104, and scan code 0x1D belongs to 29 and 121 and gives 121. A device code that
  // no key has, such as scan code 0x54, gives 0.
  const Row rows[] = {
      {0, 255, 106},  {0, 0x6E, 104}, {0, 0x10, 123}, {0, 0xA0, 42},  {0, 0x41, 30},
      {0, 0x00, 0},   {0, 0x07, 0},   {1, 0x1D, 121}, {1, 0x9D, 103}, {1, 0x38, 122},
      {1, 0x2A, 123}, {1, 0x36, 54},  {1, 0x54, 0},   {1, 0x01, 1},   {1, 0xB8, 107},
  };
  for (const Row& r : rows) {
    SetKeyCodeMode(r.mode);
    EXPECT_EQ(KeyCodeReverseMap[r.device], r.code) << "mode " << r.mode << " code " << r.device;
  }
}

TEST_F(KeysTest, ModeSelectsTheTablesAndIgnoresOtherValues) {
  // Mode 1 is set first so that an ignored value can be told from a fall back to the default mode
  // 0.
  SetKeyCodeMode(1);
  EXPECT_EQ(KeyCodeMode, 1);
  EXPECT_EQ(KeyCodeTable, ScanCodeTable);
  EXPECT_EQ(KeyCodeReverseMap, ScanCodeReverseMap);
  SetKeyCodeMode(2);
  EXPECT_EQ(KeyCodeMode, 1);
  EXPECT_EQ(KeyCodeTable, ScanCodeTable);
  SetKeyCodeMode(-1);
  EXPECT_EQ(KeyCodeMode, 1);
  SetKeyCodeMode(0);
  EXPECT_EQ(KeyCodeTable, VirtualKeyTable);
  EXPECT_EQ(KeyCodeReverseMap, VirtualKeyReverseMap);
}

TEST_F(KeysTest, KeyToAsciiTranslatesUnderTheLayout) {
  using platform::KeyboardLayout;
  struct Row {
    const char* what;
    KeyboardLayout layout;
    int mode;
    std::vector<int> held;    // scan codes held down (toggle keys pressed and released)
    std::vector<int> before;  // scan codes tapped before (dead keys)
    int lastKey;
    int expected;
  };
  const KeyboardLayout us = KeyboardLayout::Us, intl = KeyboardLayout::UsInternational;
  // In Latin-1, 0xE9 is e acute and 0xD1 is N tilde. They are reached by a dead accent or by
  // AltGr, held here as left control 0x1D with right alt 0xB8; the US layout gives 0 for the same
  // chord.
  const Row rows[] = {
      {"a, scan code", us, 1, {}, {}, 0x1E, 'a'},
      {"a, virtual key", us, 0, {}, {}, 0x41, 'a'},
      {"shift a", us, 1, {0x2A}, {}, 0x1E, 'A'},
      {"right shift 1", us, 1, {0x36}, {}, 0x02, '!'},
      {"f1", us, 1, {}, {}, 0x3B, 0},
      {"f1, virtual key", us, 0, {}, {}, 0x70, 0},
      {"space", us, 1, {}, {}, 0x39, ' '},
      {"enter", us, 1, {}, {}, 0x1C, 0},
      {"escape", us, 1, {}, {}, 0x01, 0},
      {"control a", us, 1, {0x1D}, {}, 0x1E, 0},
      {"numpad divide", us, 1, {}, {}, 0xB5, '/'},
      {"up arrow", us, 1, {}, {}, 0xC8, 0},
      {"unused scan code", us, 1, {}, {}, 0x54, 0},
      {"apostrophe, us", us, 1, {}, {}, 0x28, '\''},
      {"dead apostrophe", intl, 1, {}, {}, 0x28, 0},
      {"dead apostrophe then e", intl, 1, {}, {0x28}, 0x12, 0xE9},
      {"dead grave then x", intl, 1, {}, {0x29}, 0x2D, 0},  // two characters
      {"altgr e", intl, 1, {0x1D, 0xB8}, {}, 0x12, 0xE9},
      {"altgr shift n", intl, 1, {0x1D, 0xB8, 0x2A}, {}, 0x31, 0xD1},
      {"altgr e, us", us, 1, {0x1D, 0xB8}, {}, 0x12, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Keys held and accents left pending by one row must not reach the next: a pending apostrophe
    // would combine with the following letter.
    platform::ResetInputSystem();
    platform::SetKeyboardLayout(r.layout);
    SetKeyCodeMode(r.mode);
    for (int key : r.held) platform::HostKey(uint32_t(key), true);
    for (int key : r.before) {
      // The taps are listed as scan codes, so mode 0 needs them mapped to virtual keys before
      // KeyToAscii can read them.
      LastKey = r.mode == 1 ? key : int(platform::MapVirtualKey(uint32_t(key), 1));
      // Called for its side effect: a dead key leaves its accent pending for the next translation.
      KeyToAscii();
    }
    LastKey = r.lastKey;
    EXPECT_EQ(int(KeyToAscii()), r.expected);
  }
}

TEST_F(KeysTest, CapsLockTogglesLettersOnly) {
  SetKeyCodeMode(1);
  // Press and release together flip the toggle, so the lock stays on with no key held.
  platform::HostKey(0x3A, true);
  platform::HostKey(0x3A, false);
  LastKey = 0x1E;
  EXPECT_EQ(KeyToAscii(), 'A');
  LastKey = 0x02;
  EXPECT_EQ(KeyToAscii(), '1');
  // Shift held over an active lock cancels it for letters, hence the lower-case result.
  platform::HostKey(0x2A, true);
  LastKey = 0x1E;
  EXPECT_EQ(KeyToAscii(), 'a');
}

}  // namespace
