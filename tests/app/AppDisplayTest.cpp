/*
 * Checks the program's display against a simulated machine: opening, window icon, flip, clear and
 * fade. Each test calls Start to choose the machine and list its drivers, then opens the display
 * and reads the result back through the framework's globals, the platform's call counts or the
 * pixels themselves. The framework state is global, so the fixture resets it around each test and
 * Start resets it again for tests that open several displays in a loop.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>

#include "../framework/DisplayFixture.h"
#include "app/AppDisplay.h"
#include "common/System.h"
#include "framework/Direct3D.h"
#include "framework/DirectDraw.h"
#include "image/Draw.h"
#include "platform/Clock.h"
#include "platform/WindowIcon.h"
#include "render/Display.h"
#include "render/Fade16.h"

namespace {

using namespace platform;

// The program's display over the display set-up, on a fresh machine with its drivers listed.
class AppDisplayTest : public DisplayTest {
 protected:
  // The clock mode is saved before the switch to virtual time, so that TearDown can put back what
  // the process had.
  void SetUp() override {
    ResetDisplayGlobals();
    ResetFadeTables();
    DisplayTest::SetUp();
    m_clock = GetClockMode();
    SetClockMode(ClockMode::Virtual);
    ResetVirtualClock(1000000);
  }
  void TearDown() override {
    // The hook is global and would otherwise outlive the display of the test that set it.
    SetFlipToGDIHook(nullptr);
    SetClockMode(m_clock);
    ResetDisplayGlobals();
    ResetFadeTables();
    DisplayTest::TearDown();
  }
  // The machine must be configured before the drivers are listed, since the listing describes that
  // machine and Open picks a driver by name.
  void Start(const DisplayConfig& config) {
    ResetDisplayGlobals();
    Machine(config);
    EnumDisplayDrivers();
  }
  // Lets the window take the activation that makes it ready.
  void Activate() {
    InjectActivation(true);
    Msg msg;
    while (PeekMessage(msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(msg);
  }

  CAppDisplay display;
  ClockMode m_clock = ClockMode::Real;
};

TEST_F(AppDisplayTest, OpensInTheAskedModeAndFormat) {
  struct Case {
    const char* name;
    bool r5g6b5;
    bool hal;
    int mode;
    bool device;
  };
  // A 3D device needs both mode 0 and a hardware driver. Without the driver, mode 0 still opens
  // and is still reported as 0, only with no device.
  const Case cases[] = {
      {"3D", true, true, 0, true},
      {"software by choice", true, true, 3, false},
      {"no hardware device", true, false, 0, false},
      {"r5g5b5 screen", false, true, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(DefaultDisplayConfig(c.r5g6b5, c.hal));
    ASSERT_TRUE(display.Open("display", 640, 480, true, "Wendrik", 1, c.mode));
    EXPECT_TRUE(display.Exists());
    EXPECT_EQ(display.Width(), 640);
    EXPECT_EQ(display.Height(), 480);
    EXPECT_EQ(display.Mode(), c.mode);
    EXPECT_EQ(display.DriverName(), "display");
    EXPECT_EQ(display.PixelFormat().GetId(), c.r5g6b5 ? PFID_R5G6B5 : PFID_R5G5B5);
    // The cast makes both sides CImage pointers, so the same base object is compared.
    EXPECT_EQ(&display.BackBuffer(), static_cast<CImage*>(&Vexagen::BackBuffer));
    EXPECT_EQ(Vexagen::D3DDeviceInterface != nullptr, c.device);
    display.MarkClosed();
    EXPECT_FALSE(DisplayOpened);
  }
}

// Start-up and each reopen of the display give the window the game's icon, the program's icon
// resource 102 (which the platform shows the window backend).
TEST_F(AppDisplayTest, GivesTheWindowTheGamesIcon) {
  Start(DefaultDisplayConfig());
  display.SetWindowIconBig();  // no display yet: nothing to give it to
  // The height follows at 4:3, giving 640x480 and then 800x600.
  for (int width : {640, 800}) {
    SCOPED_TRACE(width);
    ASSERT_TRUE(display.Open("display", width, width * 3 / 4, false, "Demo_Wendrik", 1, 0));
    Window* window = DisplayWindow.m_hWnd;
    ASSERT_NE(window, nullptr);
    // Forgetting the icons first proves that the 102 read below comes from this call and not from
    // Open.
    ForgetWindowIcons(window);
    display.SetWindowIconBig();
    EXPECT_EQ(GetWindowIcon(window, true), 102);
    ForgetWindowIcons(window);
    display.MarkClosed();
  }
}

TEST_F(AppDisplayTest, PresentIsTheDisplayFlip) {
  Start(DefaultDisplayConfig());
  ASSERT_TRUE(display.Open("display", 640, 480, true, "Wendrik", 1, 3));  // two back buffers
  Activate();
  ASSERT_TRUE(display.IsReady());
  // With two back buffers the index alternates: 0 becomes 1, and 1 wraps to 0.
  uint32_t before = CurrentBackBuffer;
  int flips = DisplayCallCount(DisplayCall::Flip);
  display.Present();
  EXPECT_EQ(CurrentBackBuffer, (before + 1) % 2);
  EXPECT_EQ(DisplayCallCount(DisplayCall::Flip), flips + 1);
  // Message boxes now show the system's surface first.
  ErrorBox("%s", "box");
  EXPECT_EQ(DisplayCallCount(DisplayCall::FlipToGDISurface), 1);
}

// The game's clear after the intro video is the window's: with a 3D device it clears the depth
// buffer too (to the far plane), without one the picture alone.
TEST_F(AppDisplayTest, ClearIsTheWindowsClearAndTakesTheDepthWithADevice) {
  struct Case {
    const char* name;
    int mode;
    bool device;
  } cases[] = {{"3D", 0, true}, {"software", 3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(DefaultDisplayConfig());
    ASSERT_TRUE(display.Open("display", 640, 480, true, "Wendrik", 1, c.mode));
    ASSERT_EQ(Vexagen::D3DViewportInterface != nullptr, c.device);
    CImage& back = display.BackBuffer();
    // White first, so that a black pixel afterwards can only come from Clear.
    ClearImage(back, 0xFFFFFF);
    CImage& depth = Vexagen::ZBuffer;
    if (c.device) ClearImage(depth, 0);  // everything at the near plane
    display.Clear(0);
    back.Lock(IMAGE_LOCK_READ, 0);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{639, 479}, std::pair{320, 240}})
      EXPECT_EQ(*reinterpret_cast<const uint16_t*>(back.PixelAddress(x, y)), 0) << x << "," << y;
    back.UnlockAll();
    if (c.device) {
      // The far plane is all bits set at the buffer's pixel size: 0xFFFF for two bytes, 0xFFFFFFFF
      // otherwise.
      const uint32_t far = depth.BytesPerPixel() == 2 ? 0xFFFFu : 0xFFFFFFFFu;
      depth.Lock(IMAGE_LOCK_READ, 0);
      for (auto [x, y] : {std::pair{0, 0}, std::pair{639, 479}, std::pair{320, 240}}) {
        // Zeroed because a 16-bit depth fills only two of the four bytes.
        uint32_t v = 0;
        std::memcpy(&v, depth.PixelAddress(x, y), depth.BytesPerPixel());
        EXPECT_EQ(v, far) << x << "," << y;
      }
      depth.UnlockAll();
    }
    display.MarkClosed();
  }
}

TEST_F(AppDisplayTest, FadeOutDrawsEveryLevelDownToTheColour) {
  Start(DefaultDisplayConfig());
  ASSERT_TRUE(display.Open("display", 640, 480, true, "Wendrik", 1, 0));
  CImage& back = display.BackBuffer();
  ClearImage(back, 0xFFFFFF);
  // The fade reads its source from this copy, since each step overwrites the back buffer.
  CMipImage copy(640, 480, display.PixelFormat(), 0, 1);
  ClearImage(copy, 0xFFFFFF);
  std::unique_ptr<IFade16> fade = display.CreateFade16(true);
  ASSERT_TRUE(fade);
  fade->SetFadeToColor(100, false, 0);
  std::vector<uint16_t> pixels;
  bool running = true;
  // The limit of 100 frames stops a fade that never ends; the check on running then fails instead
  // of the test hanging.
  for (int frame = 0; running && frame < 100; ++frame) {
    back.Lock(IMAGE_LOCK_WRITE, 0);
    running = fade->Step(back, &copy, nullptr);
    pixels.push_back(*reinterpret_cast<uint16_t*>(back.PixelAddress(320, 240)));
    back.UnlockAll();
    // Time is moved by hand between steps, so the levels don't depend on the speed of the host.
    AdvanceVirtualClock(10000);
  }
  ASSERT_FALSE(running);
  ASSERT_GE(pixels.size(), 3u);
  // In 5-6-5, white is 31, 63, 31; times 31/32 and rounded down that is 30, 61, 30, which packs to
  // 0xF7BE.
  EXPECT_EQ(pixels.front(), 0xF7BE);  // white at 31/32
  EXPECT_EQ(pixels.back(), 0);        // the colour
  // Packed values can be compared directly here: when no channel rises, the 16-bit number can't
  // rise either.
  for (size_t i = 1; i < pixels.size(); ++i) EXPECT_LE(pixels[i], pixels[i - 1]) << i;
  EXPECT_FALSE(fade->Step(back, nullptr, nullptr));  // nothing to fade from
}

}  // namespace
