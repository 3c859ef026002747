/*
 * Checks the input source between the application and the framework: key codes go through the
 * framework's current table, pointer values pass unchanged, and hooks given to the source are
 * called from the framework's handlers. The framework's input state is global, so the fixture
 * resets it before and after each test.
 */
#include <gtest/gtest.h>

#include "app/FrameworkInput.h"
#include "framework/Input.h"
#include "framework/Keys.h"

namespace {

class FrameworkInputTest : public ::testing::Test {
 protected:
  void SetUp() override { Vexagen::ResetInput(); }
  void TearDown() override { Vexagen::ResetInput(); }
  CFrameworkInputSource source;
};

TEST_F(FrameworkInputTest, KeysAreReadThroughTheCurrentKeyTable) {
  for (int mode : {0, 1}) {
    Vexagen::SetKeyCodeMode(mode);
    const int code = Vexagen::KeyNameTable.Code("j");
    ASSERT_GT(code, 0);
    // KeyState and LastKey hold device codes while the source is asked by key code. The table
    // leads from key to device, and LastKeyCode has to find the way back.
    const int device = Vexagen::KeyCodeTable[code];
    Vexagen::KeyState[device] = 1;
    Vexagen::LastKey = device;
    EXPECT_TRUE(source.IsKeyDown(code)) << "mode " << mode;
    EXPECT_EQ(source.LastKeyCode(), code) << "mode " << mode;
    Vexagen::KeyState[device] = 0;
    EXPECT_FALSE(source.IsKeyDown(code));
  }
  // Codes outside the table are never down and never read out of it.
  for (int code : {-1, 0, Vexagen::kKeyCodeCount, 100000}) EXPECT_FALSE(source.IsKeyDown(code));
  // A last key that lies far outside the table reads back as code 0.
  Vexagen::LastKey = 100000;
  EXPECT_EQ(source.LastKeyCode(), 0);
}

TEST_F(FrameworkInputTest, PointerButtonsAndSensitivityAreTheFrameworksOwn) {
  Vexagen::MousePosition = {120, 45};
  Vexagen::MouseButtons = 5;
  Vexagen::MouseButtonsChanged = 4;
  EXPECT_EQ(source.MouseX(), 120);
  EXPECT_EQ(source.MouseY(), 45);
  EXPECT_EQ(source.MouseButtons(), 5u);
  EXPECT_EQ(source.MouseButtonsChanged(), 4u);
  source.SetMouseSensitivity(2.0f, 1.5f);
  EXPECT_EQ(Vexagen::MouseSensitivity.x, 2.0f);
  EXPECT_EQ(Vexagen::MouseSensitivity.y, 1.5f);
}

// At namespace scope so that the hooks can count without capturing anything; the test therefore
// clears it first.
int calls[5];
TEST_F(FrameworkInputTest, TheRoutersHooksBecomeTheFrameworksHooks) {
  std::fill(std::begin(calls), std::end(calls), 0);
  source.InstallHooks({[] { ++calls[0]; }, [] { ++calls[1]; }, [] { ++calls[2]; },
                       [] { ++calls[3]; }, nullptr});
  Vexagen::CInputEvent event;
  Vexagen::KeyUpHandler(event);
  Vexagen::KeyDownHandler(event);
  Vexagen::KeyDownHandler(event);
  Vexagen::MouseDownHandler(event);
  Vexagen::MouseUpHandler(event);
  Vexagen::MouseMoveHandler(event);  // empty: nothing happens
  EXPECT_EQ(calls[0], 1);
  EXPECT_EQ(calls[1], 2);
  EXPECT_EQ(calls[2], 1);
  EXPECT_EQ(calls[3], 1);
}

}  // namespace
