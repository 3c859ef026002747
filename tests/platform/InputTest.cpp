/*
 * Feeds host events and scripts into the input layer and checks what a program would read back
 * through DirectInput devices, window messages and key lookups. Device tests take an acquired
 * device from the fixture, send Host calls, then read the immediate state or the buffered events.
 * Script tests parse a text, and those that run it install the script and step it with
 * BeginInputPass. Devices, windows and the script are shared by the whole process, so the fixture
 * resets them around each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/DirectXErrors.h"
#include "platform/display/Window.h"
#include "platform/input/DirectInput.h"
#include "platform/input/InputScript.h"
#include "platform/input/Keyboard.h"

namespace {

using namespace platform;

class PlatformInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetInputSystem();
    ResetWindows();
    SetInputScript(nullptr);
  }
  void TearDown() override {
    SetInputScript(nullptr);
    ResetWindows();
    ResetInputSystem();
  }
  // Makes a device the way a program does: enumerate, keep the first match's GUID, create,
  // configure, acquire. Format, cooperative level and buffer size are set first because
  // DirectInput does not let them change while a device is acquired. With `buffer` 0 no buffer
  // size is set, which suits tests that only read the immediate state.
  DirectInputDevicePtr Device(uint32_t type, uint32_t buffer = 0) {
    DirectInputPtr input;
    EXPECT_EQ(DirectInputCreate(nullptr, 0x700, input), DI_OK);
    Guid guid;
    input->EnumDevices(
        type,
        [&](const DIDeviceInstance& d) {
          guid = d.guidInstance;
          return int(DIENUM_STOP);
        },
        DIEDFL_ATTACHEDONLY);
    DirectInputDevicePtr device;
    EXPECT_EQ(input->CreateDevice(guid, device), DI_OK);
    device->SetDataFormat(type == DIDEVTYPE_KEYBOARD ? DIDataFormat::Keyboard
                                                     : DIDataFormat::Mouse);
    device->SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    if (buffer) device->SetBufferSize(buffer);
    EXPECT_EQ(device->Acquire(), DI_OK);
    return device;
  }
};

TEST_F(PlatformInputTest, KeyboardBufferKeepsTheOldestAndReportsTheOverflow) {
  // Six events meet a buffer of four: 0x10 down and up and 0x11 down and up are kept, and both
  // events of 0x12 are dropped.
  auto keyboard = Device(DIDEVTYPE_KEYBOARD, 4);
  for (uint32_t scan : {0x10u, 0x11u, 0x12u}) {
    HostKey(scan, true);
    HostKey(scan, false);
  }
  DIDeviceObjectData events[8];
  uint32_t count = 8;
  EXPECT_EQ(keyboard->GetDeviceData(sizeof(DIDeviceObjectData), events, count), DI_BUFFEROVERFLOW);
  ASSERT_EQ(count, 4u);
  EXPECT_EQ(events[0].dwOfs, 0x10u);
  EXPECT_EQ(events[0].dwData, 0x80u);
  EXPECT_EQ(events[3].dwOfs, 0x11u);
  EXPECT_EQ(events[3].dwData, 0u);
  // `count` is capacity on the way in and events delivered on the way out, so it must be set again
  // before each read. The overflow is reported once; the next read is plain DI_OK with nothing
  // left.
  count = 8;
  EXPECT_EQ(keyboard->GetDeviceData(sizeof(DIDeviceObjectData), events, count), DI_OK);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(keyboard->GetDeviceData(8, events, count), DIERR_INVALIDPARAM);
}

// Axes are relative: each read returns the sum since the last one and clears it, here 3 + 4 = 7
// and -1 + 5 = 4. Buttons are levels and survive the read.
TEST_F(PlatformInputTest, MouseMovementAccumulatesBetweenReads) {
  auto mouse = Device(DIDEVTYPE_MOUSE);
  HostMouseMove(3, -1);
  HostMouseMove(4, 5);
  HostMouseWheel(-120);
  HostMouseButton(2, true);
  DIMouseState state;
  ASSERT_EQ(mouse->GetDeviceState(sizeof state, &state), DI_OK);
  EXPECT_EQ(state.lX, 7);
  EXPECT_EQ(state.lY, 4);
  EXPECT_EQ(state.lZ, -120);
  EXPECT_EQ(state.rgbButtons[2], 0x80);
  ASSERT_EQ(mouse->GetDeviceState(sizeof state, &state), DI_OK);
  EXPECT_EQ(state.lX, 0);
  EXPECT_EQ(state.lZ, 0);
  EXPECT_EQ(state.rgbButtons[2], 0x80);  // still down
}

// The immediate state against quick presses: P a press, R a release, '.' a read of the state;
// each read shows the next change not yet shown (D down, U up), so no press is ever lost.
TEST_F(PlatformInputTest, EveryPressBetweenReadsIsShownDownAtTheNextRead) {
  struct Row {
    const char* host;
    const char* reads;
  };
  // `reads` has one letter for each '.' in `host`. In "P.RP.." the first read shows D; the release
  // and second press then wait in line, so the next two show U and D. The storm makes 12 changes
  // and only the first 8 are shown, after which reads settle on the real state, up.
  const Row rows[] = {
      {".", "U"},
      {"PR..", "DU"},          // a click between two reads: down, then up
      {"P..R..", "DDUU"},      // held over two reads
      {"PRPR....", "DUDU"},    // two clicks: both shown
      {"P.RP..", "DUD"},       // released and pressed again between reads: both shown
      {"P.R.P.", "DUD"},
      {"PP.R.", "DU"},         // a second press while down is no change
      {"R.", "U"},             // a release while up is no change
      {"PRPRPRPRPRPR.........", "DUDUDUDUU"},  // a storm: the first four clicks, then up
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.host);
    ResetInputSystem();
    // The mouse has an event buffer and the keyboard has none, yet both must give the same
    // letters: what the immediate state shows does not depend on buffering.
    auto mouse = Device(DIDEVTYPE_MOUSE, 8);
    auto keyboard = Device(DIDEVTYPE_KEYBOARD);
    std::string buttons, keys;
    for (const char* c = r.host; *c; ++c) {
      if (*c == '.') {
        DIMouseState state;
        uint8_t states[256];
        ASSERT_EQ(mouse->GetDeviceState(sizeof state, &state), DI_OK);
        ASSERT_EQ(keyboard->GetDeviceState(sizeof states, states), DI_OK);
        // Any value other than 0x80 or 0 becomes '?', which matches no row, so a wrong bit pattern
        // fails as well as a wrong state.
        buttons += state.rgbButtons[0] == 0x80 ? 'D' : state.rgbButtons[0] == 0 ? 'U' : '?';
        keys += states[0x1E] == 0x80 ? 'D' : states[0x1E] == 0 ? 'U' : '?';
      } else {
        HostMouseButton(0, *c == 'P');
        HostKey(0x1E, *c == 'P');
      }
    }
    EXPECT_EQ(buttons, r.reads);
    EXPECT_EQ(keys, r.reads);
  }
  // The buffered data of the same click holds both events, in order.
  ResetInputSystem();
  auto mouse = Device(DIDEVTYPE_MOUSE, 8);
  HostMouseButton(0, true);
  HostMouseButton(0, false);
  DIDeviceObjectData events[4];
  uint32_t count = 4;
  ASSERT_EQ(mouse->GetDeviceData(sizeof(DIDeviceObjectData), events, count), DI_OK);
  ASSERT_EQ(count, 2u);
  // Offset 12 is the first button in the mouse state, after three 4-byte axes.
  EXPECT_EQ(events[0].dwOfs, 12u);
  EXPECT_EQ(events[0].dwData, 0x80u);
  EXPECT_EQ(events[1].dwData, 0u);
  // A click made while the device is not acquired is not heard; acquiring starts afresh.
  mouse->Unacquire();
  HostMouseButton(0, true);
  HostMouseButton(0, false);
  // Acquiring must also drop changes still waiting to be shown; otherwise this first read would
  // report the missed click as down.
  ASSERT_EQ(mouse->Acquire(), DI_OK);
  DIMouseState state;
  ASSERT_EQ(mouse->GetDeviceState(sizeof state, &state), DI_OK);
  EXPECT_EQ(state.rgbButtons[0], 0);
}

// A window backend gives the host pointer's place: the mouse carries it (a mouse made later
// starts there), with the motion to each new place while acquired, until the host gives only
// motion again.
TEST_F(PlatformInputTest, TheMouseCarriesTheHostPointerOfAWindow) {
  auto mouse = Device(DIDEVTYPE_MOUSE);
  int32_t x = -1, y = -1;
  EXPECT_FALSE(mouse->PointerPosition(x, y));
  HostPointerAt(100, 50);
  ASSERT_TRUE(mouse->PointerPosition(x, y));
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 50);
  // The first place gave no motion, having nothing to be measured from. From there x goes 100, 90,
  // -20, a sum of -120, and y goes 50, 70, 75, a sum of 25. Places may be negative.
  HostPointerAt(90, 70);
  HostPointerAt(-20, 75);
  DIMouseState state;
  ASSERT_EQ(mouse->GetDeviceState(sizeof state, &state), DI_OK);
  EXPECT_EQ(state.lX, -120);
  EXPECT_EQ(state.lY, 25);
  auto later = Device(DIDEVTYPE_MOUSE);
  ASSERT_TRUE(later->PointerPosition(x, y));
  EXPECT_EQ(x, -20);
  HostPointerReleased();
  EXPECT_FALSE(mouse->PointerPosition(x, y));
  EXPECT_FALSE(later->PointerPosition(x, y));
  HostPointerAt(5, 5);  // known again: no motion from a place that was forgotten
  ASSERT_EQ(mouse->GetDeviceState(sizeof state, &state), DI_OK);
  EXPECT_EQ(state.lX, 0);
  ResetInputSystem();
  // A full reset forgets the pointer's place as well, so a device made afterwards has none to
  // start from.
  EXPECT_FALSE(Device(DIDEVTYPE_MOUSE)->PointerPosition(x, y));
}

TEST_F(PlatformInputTest, ForegroundDevicesAreLostInTheBackground) {
  auto mouse = Device(DIDEVTYPE_MOUSE);
  SetInputForeground(false);
  HostMouseMove(5, 5);
  DIMouseState state;
  // The loss is told once as DIERR_INPUTLOST. The device is then simply not acquired, and
  // acquiring it fails until the foreground returns.
  EXPECT_EQ(mouse->GetDeviceState(sizeof state, &state), DIERR_INPUTLOST);
  EXPECT_EQ(mouse->GetDeviceState(sizeof state, &state), DIERR_NOTACQUIRED);
  EXPECT_EQ(mouse->Acquire(), DIERR_OTHERAPPHASPRIO);
  SetInputForeground(true);
  EXPECT_EQ(mouse->Acquire(), DI_OK);
  // Acquiring a device that is already acquired is not an error, but S_FALSE tells it apart from a
  // fresh acquisition.
  EXPECT_EQ(mouse->Acquire(), S_FALSE);
  ASSERT_EQ(mouse->GetDeviceState(sizeof state, &state), DI_OK);
  EXPECT_EQ(state.lX, 0);  // what moved meanwhile went elsewhere
}

TEST_F(PlatformInputTest, VirtualKeysAndScanCodes) {
  struct Row {
    uint32_t code;
    uint32_t type;
    uint32_t expected;
  };
  // The two directions are not inverses: VK_RSHIFT gives 0x36, but 0x36 gives back the general
  // VK_SHIFT. Likewise 0x9D, which is 0x1D with the high bit set, gives VK_CONTROL. A code without
  // a mapping gives 0.
  const Row rows[] = {
      {0x41, MAPVK_VK_TO_VSC, 0x1E},      {VK_SHIFT, MAPVK_VK_TO_VSC, 0x2A},
      {VK_RSHIFT, MAPVK_VK_TO_VSC, 0x36}, {VK_CONTROL, MAPVK_VK_TO_VSC, 0x1D},
      {0x1E, MAPVK_VSC_TO_VK, 0x41},      {0x2A, MAPVK_VSC_TO_VK, VK_SHIFT},
      {0x36, MAPVK_VSC_TO_VK, VK_SHIFT},  {0x9D, MAPVK_VSC_TO_VK, VK_CONTROL},
      {0x38, MAPVK_VSC_TO_VK, VK_MENU},   {0x54, MAPVK_VSC_TO_VK, 0},
      {0x0C, MAPVK_VSC_TO_VK, 0xBD},      {0xFF, MAPVK_VK_TO_VSC, 0},
  };
  for (const Row& r : rows)
    EXPECT_EQ(MapVirtualKey(r.code, r.type), r.expected) << r.code << " / " << r.type;
}

TEST_F(PlatformInputTest, KeyNamesOfScripts) {
  EXPECT_EQ(ScanCodeFromName("escape"), 0x01);
  EXPECT_EQ(ScanCodeFromName("LeftShift"), 0x2A);
  EXPECT_EQ(ScanCodeFromName("a"), 0x1E);
  EXPECT_EQ(ScanCodeFromName("A"), 0x1E);
  EXPECT_EQ(ScanCodeFromName("/"), 0x35);
  EXPECT_EQ(ScanCodeFromName("0x9C"), 0x9C);
  // Scan codes fit in one byte, so 0x100 is refused just like an unknown name. The failure value
  // is -1.
  EXPECT_EQ(ScanCodeFromName("0x100"), -1);
  EXPECT_EQ(ScanCodeFromName("nokey"), -1);
  EXPECT_EQ(ScanCodeName(0xC8), "up");
}

TEST_F(PlatformInputTest, ScriptErrorsNameTheLine) {
  struct Row {
    const char* text;
    const char* error;
  };
  const Row rows[] = {
      {"key down nokey\n", "s:1: unknown key 'nokey'"},
      {"\n# fine\nkey press a\n", "s:3: expected 'key down|up|tap KEY'"},
      {"pass 5\npass 2\n", "s:2: pass 2 lies before pass 5"},
      {"wait -1\n", "s:1: 'wait' needs a number of passes"},
      {"pass 0\n", "s:1: 'pass' needs a number of passes"},
      {"mouse move 1\n", "s:1: expected 'mouse move DX DY'"},
      {"mouse down thumb\n", "s:1: expected 'mouse down left|right|middle|fourth'"},
      {"answer maybe\n", "s:1: expected 'answer ok|cancel|yes|no|retry'"},
      {"quit\nclose\n", "s:2: nothing may follow 'quit'"},
      {"jump\n", "s:1: unknown statement 'jump'"},
      {"wait 99999999999\n", "s:1: 'wait' needs a number of passes"},
      {"screenshot\n", "s:1: expected 'screenshot NAME' (1 to 64 letters, digits, '_' or '-')"},
      {"screenshot a b\n", "s:1: expected 'screenshot NAME' (1 to 64 letters, digits, '_' or '-')"},
      {"screenshot ../up\n",
       "s:1: expected 'screenshot NAME' (1 to 64 letters, digits, '_' or '-')"},
      {"screenshot /tmp/x\n",
       "s:1: expected 'screenshot NAME' (1 to 64 letters, digits, '_' or '-')"},
  };
  for (const Row& r : rows) {
    std::string error;
    EXPECT_FALSE(InputScript::Parse(r.text, "s", error)) << r.text;
    EXPECT_EQ(error, r.error);
  }
  std::string error;
  EXPECT_FALSE(InputScript::Load("no/such/script.txt", error));
  EXPECT_EQ(
      error,
      "cannot use the input script: cannot read 'no/such/script.txt': No such file or directory");
}

TEST_F(PlatformInputTest, ScriptQuitsOnePassAfterItsLastStep) {
  struct Row {
    const char* text;
    uint64_t quitPass;
  };
  // A step in pass 1 quits in pass 2. A closing wait counts in full instead: 1 + 10 = 11, with no
  // extra pass. An empty script quits in pass 1, and a written "quit" acts in its own pass.
  const Row rows[] = {
      {"", 1},
      {"key tap a\n", 2},
      {"pass 4\nclose\n", 5},
      {"key tap a\nwait 10\n", 11},
      {"pass 3\nquit\n", 3},
  };
  for (const Row& r : rows) {
    std::string error;
    auto script = InputScript::Parse(r.text, "s", error);
    ASSERT_TRUE(script) << error;
    EXPECT_EQ(script->QuitPass(), r.quitPass) << r.text;
  }
  std::string error;
  SetInputScript(InputScript::Parse("pass 2\nmouse move 1 1\n", "s", error));
  Msg msg;
  // The move is due in pass 2, so the quit belongs to pass 3. The first peek, after two passes,
  // must still find the queue empty.
  BeginInputPass();
  BeginInputPass();
  EXPECT_FALSE(PeekMessage(msg, nullptr, 0, 0, PM_NOREMOVE));
  BeginInputPass();
  ASSERT_TRUE(PeekMessage(msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  BeginInputPass();  // once only
  EXPECT_FALSE(PeekMessage(msg, nullptr, 0, 0, PM_NOREMOVE));
}

TEST_F(PlatformInputTest, ScriptScreenshotsGoToTheWriterAtTheirPass) {
  std::vector<std::string> shots;
  std::vector<uint64_t> passes;
  // The writer refers to this test's local vectors, so it has to be taken out before they go out
  // of scope.
  SetScreenshotWriter([&](const std::string& name) {
    shots.push_back(name);
    passes.push_back(InputPasses());
  });
  std::string error;
  SetInputScript(InputScript::Parse("screenshot home\nwait 3\nscreenshot Menu_2-b\nscreenshot x\n",
                                    "s", error));
  ASSERT_EQ(error, "");
  for (int i = 0; i < 5; ++i) BeginInputPass();
  EXPECT_EQ(shots, (std::vector<std::string>{"home", "Menu_2-b", "x"}));
  // The wait moves the script from pass 1 to pass 4, and both statements after it run in that same
  // pass, in written order.
  EXPECT_EQ(passes, (std::vector<uint64_t>{1, 4, 4}));
  // Without a writer the statement does nothing.
  SetScreenshotWriter(nullptr);
  SetInputScript(InputScript::Parse("screenshot late\n", "s", error));
  BeginInputPass();
  EXPECT_EQ(shots.size(), 3u);

  EXPECT_TRUE(IsScreenshotName(std::string(64, 'a')));
  EXPECT_FALSE(IsScreenshotName(std::string(65, 'a')));
  EXPECT_FALSE(IsScreenshotName("a.b"));
}

}  // namespace
