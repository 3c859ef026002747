#pragma once
// A fresh machine for each display test: the default hardware (or the one a test gives), no
// window, a fresh headless backend, no input hooks, DirectX 7, debug output captured.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "framework/DXVersion.h"
#include "framework/Direct3D.h"
#include "framework/DirectDraw.h"
#include "framework/DisplayDriver.h"
#include "framework/Exceptions.h"
#include "framework/Window.h"
#include "framework/WindowInput.h"
#include "platform/DebugOutput.h"
#include "platform/DirectXErrors.h"
#include "platform/backend/headless/HeadlessDisplay.h"
#include "platform/display/Direct3D.h"
#include "platform/display/Window.h"

class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override { Machine(platform::DefaultDisplayConfig()); }
  void TearDown() override {
    Vexagen::DispatchTimer.Stop();
    Vexagen::CDirectDraw::ForgetDrivers();
    platform::ResetWindows();
    platform::ResetDisplaySystem(platform::DefaultDisplayConfig());
    Vexagen::DirectXVersion = 0x700;
  }

  // Starts over on another machine.
  void Machine(const platform::DisplayConfig& config) {
    Vexagen::CDirectDraw::ForgetDrivers();
    platform::ResetWindows();
    platform::ResetDisplaySystem(config);
    platform::SetDisplayBackend(nullptr);
    Vexagen::InputHooks() = {};
    Vexagen::ActivationHandler = {};
    Vexagen::DisplayChangeHandler = {};
    Vexagen::WindowMessageHook = nullptr;
    Vexagen::DirectXVersion = 0x700;
    platform::TakeDebugCapture();
  }

  // Selects the driver "display" and, when asked, the device "Direct3D HAL".
  void Choose(bool direct3D = true) {
    if (direct3D)
      ASSERT_TRUE(SelectDisplayDriver3D("display", "Direct3D HAL"));
    else
      ASSERT_TRUE(SelectDisplayDriver("display"));
    platform::TakeDebugCapture();
  }

  platform::HeadlessDisplay& Screen() { return *platform::Headless(); }

  testsupport::QuietPlatform quiet;
};

// A recorded device call reduced to the words a test compares (which words depends on the test).
struct DeviceState {
  platform::DeviceCall::Kind kind;
  uint32_t a, b, c;
  bool operator==(const DeviceState&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const DeviceState& s) {
  return os << "{" << int(s.kind) << ", " << s.a << ", " << s.b << ", " << s.c << "}";
}

// The code and message of the display exception a statement raises.
#define EXPECT_DD_ERROR(statement, expectedContext, expectedCode)                                  \
  do {                                                                                             \
    try {                                                                                          \
      statement;                                                                                   \
      ADD_FAILURE() << "no exception from " #statement;                                            \
    } catch (const Vexagen::CDirectDrawException& e) {                                             \
      EXPECT_EQ(e.Code(), int32_t(expectedCode));                                                  \
      if (const char* ctx_ = (expectedContext))                                                    \
        EXPECT_NE(std::string(e.what()).find(std::string(" : ") + ctx_ + "\n"), std::string::npos) \
            << e.what();                                                                           \
    }                                                                                              \
  } while (0)
