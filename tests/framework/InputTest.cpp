/*
 * Checks the path from host input through DirectInput to the hooks and the input globals. The
 * fixture resets the input system, installs hooks that write one text per event, and opens a
 * window, which opens the devices. A test then feeds host events or a script and calls Pass, one
 * run of DXDispatch, before it compares the texts, the pointer or the key states. Events fed in
 * wait until the next pass.
 */
#include <string>
#include <vector>

#include "DisplayFixture.h"
#include "framework/Input.h"
#include "framework/Keys.h"
#include "platform/input/DirectInput.h"
#include "platform/input/InputScript.h"
#include "platform/input/Keyboard.h"

namespace {

using namespace platform;
using Vexagen::CDirectDrawWindow;
using Vexagen::MouseButtonsChanged;
using Vexagen::MousePosition;

// What the hooks saw, with the globals of the moment.
struct Seen {
  // Shared by all tests in the process, so the fixture clears it in SetUp.
  static inline std::vector<std::string> events;
  static void Record(const char* kind) {
    std::string e = kind;
    // Key events start with k and carry the key with its state, such as "kdown 30 1". Moves carry
    // the deltas, wheel and position, and the rest are buttons with the changed bit.
    if (e[0] == 'k')
      e += " " + std::to_string(Vexagen::LastKey) + " " +
           std::to_string(Vexagen::KeyState[Vexagen::LastKey]);
    else if (e == "move")
      e += " " + std::to_string(Vexagen::MouseDelta.x) + "," +
           std::to_string(Vexagen::MouseDelta.y) + " w" + std::to_string(Vexagen::MouseWheelDelta) +
           " at " + std::to_string(MousePosition.x) + "," + std::to_string(MousePosition.y);
    else
      e += " " + std::to_string(MouseButtonsChanged);
    events.push_back(e);
  }
};

class InputTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    ResetInputSystem();
    SetInputScript(nullptr);
    Vexagen::ResetInput();
    // Has to follow DisplayTest::SetUp, which empties the input hooks; without them, opening a
    // window would not open the devices.
    Vexagen::InputHooks() = Vexagen::DirectInputHooks();
    Seen::events.clear();
    Vexagen::KeyDownHandler = [](const Vexagen::CInputEvent&) { Seen::Record("kdown"); };
    Vexagen::KeyUpHandler = [](const Vexagen::CInputEvent&) { Seen::Record("kup"); };
    Vexagen::MouseMoveHandler = [](const Vexagen::CInputEvent&) { Seen::Record("move"); };
    Vexagen::MouseDownHandler = [](const Vexagen::CInputEvent&) { Seen::Record("bdown"); };
    Vexagen::MouseUpHandler = [](const Vexagen::CInputEvent&) { Seen::Record("bup"); };
  }
  void TearDown() override {
    Vexagen::ResetInput();
    ResetInputSystem();
    SetInputScript(nullptr);
    DisplayTest::TearDown();
  }
  // The default flags hold the mouse exclusively; adding 4 leaves it shared.
  void OpenWindow(int flags = 2) {
    Choose();
    window.Open(640, 480, CPixelFormat(PFID_R5G5B5), flags, CPixelFormat(PFID_D16), "Wendrik");
  }
  void Pass() { Vexagen::DXDispatch(Vexagen::DispatchTimer); }

  CDirectDrawWindow window;
};

TEST_F(InputTest, OpeningTheWindowOpensTheDevicesInScanCodeMode) {
  EXPECT_EQ(Vexagen::KeyCodeMode, 0);
  OpenWindow();
  EXPECT_EQ(Vexagen::KeyCodeMode, 1);
  ASSERT_TRUE(Vexagen::KeyboardDevice.m_device);
  ASSERT_TRUE(Vexagen::MouseDevice.m_device);
  EXPECT_TRUE(Vexagen::KeyboardDevice.m_device->Acquired());
  EXPECT_TRUE(MouseHeldExclusively());
  // The clamp includes its edges, so a 640 by 480 window ends at 639 and 479.
  EXPECT_EQ(Vexagen::MouseClamp, CRect(0, 0, 639, 479));
  // A second open keeps the devices.
  auto keyboard = Vexagen::KeyboardDevice.m_device;
  OpenWindow(2 | 4);
  EXPECT_EQ(Vexagen::KeyboardDevice.m_device, keyboard);
}

TEST_F(InputTest, NonExclusiveMouseFlagLeavesThePointerFree) {
  OpenWindow(2 | 4);
  EXPECT_FALSE(MouseHeldExclusively());
}

TEST_F(InputTest, AMachineWithoutKeyboardRunsWithoutOne) {
  // Takes away the keyboard and keeps the mouse. The key code mode then stays 0, and the mouse
  // works on its own.
  SetAttachedDevices(false, true);
  OpenWindow();
  EXPECT_FALSE(Vexagen::KeyboardDevice.m_device);
  EXPECT_EQ(Vexagen::KeyCodeMode, 0);
  HostMouseMove(3, 0);
  Pass();
  EXPECT_EQ(MousePosition.x, 3);
}

TEST_F(InputTest, FailingCreationRaises) {
  InjectInputFault(InputCall::Create, 1, DIERR_OUTOFMEMORY);
  try {
    OpenWindow();
    ADD_FAILURE() << "no exception";
  } catch (const Vexagen::CDirectInputException& e) {
    EXPECT_EQ(e.Code(), DIERR_OUTOFMEMORY);
    EXPECT_NE(std::string(e.what()).find("CDirectInput::DriverBegin"), std::string::npos);
  }
}

// The cases tell truncation from rounding down: -3 times 0.5 is -1.5 and moves -1, not -2, and -3
// times 1.5 is -4.5 and moves -4.
TEST_F(InputTest, SensitivityProductIsTruncatedTowardZero) {
  struct Row {
    float sensitivity;
    int counts;
    int moved;
  };
  const Row rows[] = {{2.0f, 3, 6}, {0.5f, -3, -1}, {0.5f, 3, 1},   {1.0f, -7, -7},
                      {0.5f, 1, 0}, {0.5f, -1, 0},  {1.5f, -3, -4}, {2.0f, 0, 0}};
  OpenWindow();
  for (const Row& r : rows) {
    Vexagen::MouseSensitivity = {r.sensitivity, r.sensitivity};
    // Starting each row in the middle keeps the clamp out of the result and drops what the last
    // row moved.
    MousePosition = {320, 240};
    HostMouseMove(r.counts, r.counts);
    Pass();
    EXPECT_EQ(MousePosition, (Vexagen::CPoint{320 + r.moved, 240 + r.moved}))
        << r.sensitivity << " x " << r.counts;
  }
}

TEST_F(InputTest, PointerStaysWithinTheClamp) {
  OpenWindow();
  Vexagen::MouseSensitivity = {2.0f, 2.0f};
  HostMouseMove(100000, 100000);
  Pass();
  EXPECT_EQ(MousePosition, (Vexagen::CPoint{639, 479}));
  // Times 2 this is -4000000000, below what a 32-bit int can hold, and the pointer must still end
  // at 0.
  HostMouseMove(-2000000000, -2000000000);  // no overflow either
  Pass();
  EXPECT_EQ(MousePosition, (Vexagen::CPoint{0, 0}));
  // The axes are clamped separately: x would be -10 and stays at 0, while y moves by 7 times 2 to
  // 14.
  HostMouseMove(-5, 7);
  Pass();
  EXPECT_EQ(MousePosition, (Vexagen::CPoint{0, 14}));
  // An all-zero clamp (as before any window) keeps the pointer at (0, 0).
  Vexagen::MouseClamp = {};
  HostMouseMove(50, 50);
  Pass();
  EXPECT_EQ(MousePosition, (Vexagen::CPoint{0, 0}));
}

// The hook runs before the pointer is moved, so the first event still reads 0,0 and the wheel
// event then reads 10,20.
TEST_F(InputTest, MoveHookSeesThePreviousPositionAndWheelAloneMoves) {
  OpenWindow();
  HostMouseMove(10, 20);
  Pass();
  HostMouseWheel(120);
  Pass();
  Pass();  // nothing moved: no hook
  EXPECT_EQ(Seen::events,
            (std::vector<std::string>{"move 10,20 w0 at 0,0", "move 0,0 w120 at 10,20"}));
  EXPECT_EQ(Vexagen::MouseWheel, 120);
  HostMouseWheel(-360);
  Pass();
  // MouseWheel adds up over the passes, 120 - 360 = -240, while the delta holds the last pass
  // alone.
  EXPECT_EQ(Vexagen::MouseWheel, -240);
  EXPECT_EQ(Vexagen::MouseWheelDelta, -360);
}

// Within a pass, buttons are reported by rising number and not in the order the host sent them:
// button 1 went down before button 0, yet "bdown 1" comes first. The number in the text is the
// button's bit, so button 3 shows as 8.
TEST_F(InputTest, ButtonsAreReportedInOrder) {
  OpenWindow();
  HostMouseButton(1, true);
  HostMouseButton(0, true);
  Pass();
  EXPECT_EQ(Vexagen::MouseButtons, 3);
  HostMouseButton(0, false);
  HostMouseButton(3, true);
  HostMouseButton(2, true);
  Pass();
  // Buttons 1, 2 and 3 are held: 2 + 4 + 8.
  EXPECT_EQ(Vexagen::MouseButtons, 0xE);
  EXPECT_EQ(Seen::events,
            (std::vector<std::string>{"bdown 1", "bdown 2", "bup 1", "bdown 4", "bdown 8"}));
  EXPECT_EQ(Vexagen::PreviousMouseButtons, 0xE);
}

// A click whose press and release both fall between two passes: pressed at the first, released
// at the next, whether it came from the host or from a script's one pass.
TEST_F(InputTest, AQuickClickIsPressedAtOnePassAndReleasedAtTheNext) {
  OpenWindow();
  HostMouseButton(0, true);
  HostMouseButton(0, false);
  Pass();
  EXPECT_EQ(Vexagen::MouseButtons, 1);
  Pass();
  EXPECT_EQ(Vexagen::MouseButtons, 0);
  // A further pass with nothing to report, which must not repeat the release.
  Pass();
  std::string error;
  SetInputScript(InputScript::Parse("mouse down right\nmouse up right\nwait 3\n", "s", error));
  Pass();
  Pass();
  Pass();
  EXPECT_EQ(Seen::events, (std::vector<std::string>{"bdown 1", "bup 1", "bdown 2", "bup 2"}));
}

// In a window that leaves the host pointer free, the pointer is the host's, pixel for pixel
// within the clamp, whatever the sensitivity, and the move hook sees it already there; once the
// host gives only motion again, counts times the sensitivity move it from where it was.
TEST_F(InputTest, AFreeHostPointerIsFollowedPixelForPixel) {
  OpenWindow();
  Vexagen::MouseSensitivity = {2.0f, 2.0f};
  // The first position has no earlier one to compare with, so its event carries a delta of 0,0.
  HostPointerAt(101, 51);
  Pass();
  HostPointerAt(102, 51);
  Pass();
  Pass();  // nothing moved: no hook
  // The delta is taken before the clamp: from 102,51 to -5,900 is -107,849, while the pointer
  // itself stops at 0,479.
  HostPointerAt(-5, 900);
  Pass();
  EXPECT_EQ(Seen::events, (std::vector<std::string>{"move 0,0 w0 at 101,51",
                                                     "move 1,0 w0 at 102,51",
                                                     "move -107,849 w0 at 0,479"}));
  HostPointerAt(300, 200);
  HostMouseButton(0, true);
  Pass();
  EXPECT_EQ(Seen::events.back(), "bdown 1");
  EXPECT_EQ(MousePosition, (Vexagen::CPoint{300, 200}));
  HostPointerReleased();
  // Counts are scaled again from here: 300 + 3 * 2 = 306 and 200 - 1 * 2 = 198.
  HostMouseMove(3, -1);
  Pass();
  EXPECT_EQ(MousePosition, (Vexagen::CPoint{306, 198}));
}

// Both changes of one key within a pass reach the hooks in order, and each hook sees the state of
// its own event, 1 and then 0.
TEST_F(InputTest, KeyPressedAndReleasedInOnePass) {
  OpenWindow();
  HostKey(0x1E, true);
  HostKey(0x1E, false);
  HostKey(0x2A, true);
  Pass();
  EXPECT_EQ(Seen::events, (std::vector<std::string>{"kdown 30 1", "kup 30 0", "kdown 42 1"}));
  EXPECT_EQ(Vexagen::KeyState[0x1E], 0);
  EXPECT_EQ(Vexagen::KeyState[0x2A], 1);
  EXPECT_EQ(Vexagen::KeyCodeReverseMap[Vexagen::LastKey], 123);  // "shift"
}

TEST_F(InputTest, MoreEventsThanTheBufferLosesTheNewest) {
  OpenWindow();
  // Makes 300 events, more than the 256 that are delivered. Presses and releases alternate, so the
  // 256th is a release, which is why the last text is "kup 16 0".
  for (int i = 0; i < 150; ++i) {
    HostKey(0x10, true);
    HostKey(0x10, false);
  }
  HostKey(0x11, true);  // the 301st event: lost
  Pass();
  EXPECT_EQ(Seen::events.size(), 256u);
  EXPECT_EQ(Seen::events.back(), "kup 16 0");
  Seen::events.clear();
  // The overflow must not turn up a pass later.
  Pass();
  EXPECT_TRUE(Seen::events.empty());
}

// The hook is overwritten while it is still running, so the dispatch must allow for that. The
// second key of the same pass already goes to the new hook.
TEST_F(InputTest, AHookMayReplaceTheHooks) {
  OpenWindow();
  Vexagen::KeyDownHandler = [](const Vexagen::CInputEvent&) {
    Seen::events.push_back("first");
    Vexagen::KeyDownHandler = [](const Vexagen::CInputEvent&) { Seen::events.push_back("second"); };
  };
  HostKey(0x10, true);
  HostKey(0x11, true);
  Pass();
  EXPECT_EQ(Seen::events, (std::vector<std::string>{"first", "second"}));
}

TEST_F(InputTest, InactiveWindowReadsNothingButPumpsMessages) {
  testsupport::TerminatorThrows terminator;
  OpenWindow();
  SetInputForeground(false);
  InjectActivation(false);
  // Sent while in the background, so it must be lost and not reported later: the only event after
  // the return is key 17.
  HostKey(0x10, true);
  HostMouseMove(5, 5);
  Pass();
  EXPECT_FALSE(window.m_bActive);
  EXPECT_TRUE(Seen::events.empty());
  EXPECT_EQ(MousePosition, (Vexagen::CPoint{0, 0}));
  // Back in front: the devices are acquired again and read.
  SetInputForeground(true);
  InjectActivation(true);
  // Gives the dispatch a pass to acquire the devices again before the next key is sent.
  Pass();
  HostKey(0x11, true);
  Pass();
  EXPECT_EQ(Seen::events, (std::vector<std::string>{"kdown 17 1"}));
  // Closed while inactive: the quit message ends the program with 0.
  SetInputForeground(false);
  InjectActivation(false);
  InjectClose();
  try {
    Pass();
    ADD_FAILURE() << "the dispatch went on";
  } catch (const testsupport::ProcessExit& exit) {
    EXPECT_EQ(exit.code, 0);
  }
}

TEST_F(InputTest, AltF4ClosesTheWindowAndEndsTheProgram) {
  testsupport::TerminatorThrows terminator;
  OpenWindow();
  HostKey(0x3E, true);  // F4 alone: nothing
  HostKey(0x3E, false);
  Pass();
  EXPECT_TRUE(IsWindow(window.m_hWnd));
  // Alt is sent first, so that it counts as held when F4 is handled in the same pass.
  HostKey(0x38, true);
  HostKey(0x3E, true);
  try {
    Pass();
    ADD_FAILURE() << "the dispatch went on";
  } catch (const testsupport::ProcessExit& exit) {
    EXPECT_EQ(exit.code, 0);
  }
  EXPECT_FALSE(IsWindow(window.m_hWnd));
}

TEST_F(InputTest, RefusedAcquisitionSkipsThePassInsteadOfEndingTheGame) {
  OpenWindow();
  HostKey(0x10, true);
  // The device was taken by another program and cannot be had back this pass.
  InjectInputFault(InputCall::GetDeviceData, 1, DIERR_INPUTLOST);
  // The read finds the device lost and the attempt to get it back fails too. That skips the
  // keyboard for this pass, while the mouse is still read.
  InjectInputFault(InputCall::Acquire, 1, DIERR_OTHERAPPHASPRIO);
  HostMouseMove(4, 0);
  EXPECT_NO_THROW(Pass());
  EXPECT_EQ(Seen::events, (std::vector<std::string>{"move 4,0 w0 at 0,0"}));
  Pass();
  // The key pressed before the loss was still waiting and arrives one pass late.
  EXPECT_EQ(Seen::events.back(), "kdown 16 1");
}

TEST_F(InputTest, ADeviceThatStaysLostIsRetriedABoundedNumberOfTimes) {
  OpenWindow();
  int before = InputCallCount(InputCall::GetDeviceState);
  // With -1 the fault stays for every further call, so only the limit on attempts can end the
  // pass.
  InjectInputFault(InputCall::GetDeviceState, 1, DIERR_INPUTLOST, -1);
  EXPECT_NO_THROW(Pass());
  EXPECT_EQ(InputCallCount(InputCall::GetDeviceState) - before, Vexagen::kMaxInputReadAttempts);
}

TEST_F(InputTest, AFailingReadRaises) {
  OpenWindow();
  // Unlike a lost device, this error is not retried or skipped but raised. The keyboard is read
  // through GetDeviceData and the mouse through GetDeviceState, so each fault picks its reader.
  InjectInputFault(InputCall::GetDeviceData, 1, DIERR_GENERIC);
  try {
    Pass();
    ADD_FAILURE() << "no exception";
  } catch (const Vexagen::CDirectInputException& e) {
    EXPECT_EQ(e.Code(), DIERR_GENERIC);
    EXPECT_NE(std::string(e.what()).find("DXDispatch, keyboard handling"), std::string::npos);
  }
  InjectInputFault(InputCall::GetDeviceState, 1, DIERR_INVALIDPARAM);
  try {
    Pass();
    ADD_FAILURE() << "no exception";
  } catch (const Vexagen::CDirectInputException& e) {
    EXPECT_NE(std::string(e.what()).find("DXDispatch, mouse handling"), std::string::npos);
  }
}

// The steps fall on these passes: the escape tap on 1, the move and press on 3, the release and
// two keys on 4, the deactivation on 6, the activation on 7, and the quit on 8.
TEST_F(InputTest, AScriptDrivesTheHooksPassByPass) {
  testsupport::TerminatorThrows terminator;
  const char* text =
      "# a short session\n"
      "key tap escape\n"
      "pass 3\n"
      "mouse move 4 -2\n"
      "mouse down left\n"
      "wait 1\n"
      "mouse up left\n"
      "key down leftShift\n"
      "key down 0x1E  # a, as a scan code\n"
      "wait 2\n"
      "deactivate\n"
      "key tap a      # not read: in the background\n"
      "wait 1\n"
      "activate\n";
  std::string error;
  auto script = InputScript::Parse(text, "session", error);
  ASSERT_TRUE(script) << error;
  SetInputScript(std::move(script));
  OpenWindow();
  Vexagen::MousePosition = {100, 100};
  Vexagen::KeyDownHandler = [](const Vexagen::CInputEvent&) {
    // KeyToAscii gives 0 for escape and shift. With shift held, the a key gives 65, the capital
    // letter.
    Seen::events.push_back(
        "pass " + std::to_string(InputPasses()) + " key " +
        Vexagen::KeyNameTable.Name(Vexagen::KeyCodeReverseMap[Vexagen::LastKey]) + " " +
        std::to_string(Vexagen::KeyToAscii()));
  };
  int code = -1;
  // The limit of 20 passes ends the loop even if the script's quit does not come; code then stays
  // -1 and the check below fails.
  for (int i = 0; i < 20 && code < 0; ++i) {
    try {
      Pass();
    } catch (const testsupport::ProcessExit& exit) {
      code = exit.code;
    }
  }
  EXPECT_EQ(code, 0);
  EXPECT_EQ(InputPasses(), 8u);  // the quit comes one pass after the last step
  // Each pass reads the keyboard before the mouse.
  EXPECT_EQ(Seen::events, (std::vector<std::string>{
                              "pass 1 key escape 0", "kup 1 0", "move 4,-2 w0 at 100,100",
                              "bdown 1", "pass 4 key shift 0", "pass 4 key a 65", "bup 1"}));
  EXPECT_EQ(MousePosition, (Vexagen::CPoint{104, 98}));
}

}  // namespace
