/*
 * Opens a display on a pretend machine and checks the globals and recorded device calls the
 * opening leaves behind. A DisplayConfig describes the machine; Start clears the globals, installs
 * that machine, lists its drivers and throws away the text of the listing, after which OpenDisplay
 * picks a driver by name and a drawing mode by number. The tests share the process-wide display
 * state, so a preset global or an injected fault has to come after Start and before the opening.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../framework/DisplayFixture.h"
#include "TestSupport.h"
#include "common/System.h"
#include "framework/DebugStream.h"
#include "platform/device3d/D3DStates.h"
#include "platform/display/Direct3D.h"
#include "render/Display.h"

namespace {

using namespace platform;

// The bit count comes first, then the masks of red, green, blue and alpha: 0x7C00, 0x03E0 and
// 0x001F hold five bits each, which leaves the single bit 0x8000 for alpha.
const DDPixelFormat kA1R5G5B5 = RgbFormat(16, 0x7C00, 0x03E0, 0x001F, 0x8000);
const DDPixelFormat kA4R4G4B4 = RgbFormat(16, 0x0F00, 0x00F0, 0x000F, 0xF000);
const DDPixelFormat kA8R8G8B8 = RgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);

// The reference points into the config passed in, so edits made through it change the machine that
// Start later installs. A config without a driver or device makes at() throw.
Direct3DDeviceConfig& Hal(DisplayConfig& config) { return config.drivers.at(0).devices.at(0); }

// The display set-up on a fresh machine: no driver list, no window, every global as after start.
class DisplaySetUpTest : public DisplayTest {
 protected:
  void SetUp() override {
    ResetDisplayGlobals();
    DisplayTest::SetUp();
  }
  // The hook goes first: it is process-wide, and one left installed would make the message boxes
  // of a later test switch surfaces.
  void TearDown() override {
    SetFlipToGDIHook(nullptr);
    ResetDisplayGlobals();
    DisplayTest::TearDown();
  }
  // A machine, its drivers listed, the debug output of the listing dropped.
  void Start(const DisplayConfig& config) {
    // Clearing here as well as in SetUp lets a test call Start once per table row without carrying
    // over the display of the row before.
    ResetDisplayGlobals();
    Machine(config);
    EnumDisplayDrivers();
    TakeDebugCapture();
  }
  CDisplayDriver* Driver() { return static_cast<CDisplayDriver*>(DisplayDrivers.GetHead()); }
  // Null when no 3D device is open or when it is not a recording one, so check the result before
  // reading its calls.
  RecordingDevice* Device() {
    return dynamic_cast<RecordingDevice*>(Vexagen::D3DDeviceInterface.get());
  }
};

TEST_F(DisplaySetUpTest, OpensInTheModeTheDeviceAllows) {
  struct Case {
    const char* name;
    std::function<void(DisplayConfig&)> machine;
    int mode;
    bool listed3D;  // the driver record's hardware 3D flag
    // Can differ from listed3D: the listing looks at the capabilities of the device, while a
    // missing texture format for the screen is found only by the opening.
    bool device;    // a 3D device is open
    bool software;  // SoftwareRendering
    bool narrow;    // NarrowTextureDevice (true before the opening)
    // Zero skips this check too.
    uint32_t keyed = 0;
    uint32_t alpha = 0;  // 0: not checked
    bool r5g6b5 = true;
  };
  auto noChange = [](DisplayConfig&) {};
  // The formats are captured by value because the returned function runs long after this call has
  // ended.
  auto textures = [](std::vector<DDPixelFormat> formats) {
    return [formats](DisplayConfig& c) { Hal(c).textureFormats = formats; };
  };
  auto width = [](uint32_t w) {
    return [w](DisplayConfig& c) { Hal(c).hardware->dwMaxTextureWidth = w; };
  };
  // Mode 0 takes the 3D device if it can, mode 2 opens it yet still reports software rendering,
  // and mode 3 opens none. The keyed format prefers one alpha bit even when a 4-bit format is met
  // first, and the alpha format prefers eight bits over four; with only A4R4G4B4 on offer, that
  // one serves both. The narrow flag turns between widths 511 and 512.
  const Case cases[] = {
      {"default", noChange, 0, true, true, false, false, PFID_A1R5G5B5, PFID_A4R4G4B4},
      {"r5g5b5 screen", noChange, 0, true, true, false, false, PFID_A1R5G5B5, PFID_A4R4G4B4, false},
      {"no 16-bit z-buffer",
       [](DisplayConfig& c) { Hal(c).hardware->dwDeviceZBufferBitDepth = 0x200; }, 0, false, false,
       true, true},
      {"no alpha compare",
       [](DisplayConfig& c) { Hal(c).hardware->dpcTriCaps.dwAlphaCmpCaps = 0x18; }, 0, false, false,
       true, true},
      {"no texture format of the screen", textures({R5G5B5(), kA1R5G5B5}), 0, true, false, true,
       true},
      {"4-bit alpha met before 1-bit", textures({R5G6B5(), kA4R4G4B4, kA1R5G5B5}), 0, true, true,
       false, false, PFID_A1R5G5B5, PFID_A4R4G4B4},
      {"8-bit alpha too", textures({R5G6B5(), kA4R4G4B4, kA1R5G5B5, kA8R8G8B8}), 0, true, true,
       false, false, PFID_A1R5G5B5, PFID_A8R8G8B8},
      {"no 1-bit alpha", textures({R5G6B5(), kA4R4G4B4}), 0, true, true, false, false,
       PFID_A4R4G4B4, PFID_A4R4G4B4},
      {"textures up to 511", width(511), 0, true, true, false, true},
      {"textures up to 512", width(512), 0, true, true, false, false},
      {"no hardware description", [](DisplayConfig& c) { Hal(c).hardware->dwFlags = 0; }, 0, true,
       true, false, true},
      {"mode 1", noChange, 1, true, true, false, true},
      {"mode 2", noChange, 2, true, true, true, false},
      {"mode 3", noChange, 3, true, false, true, true},
      {"r5g5b5 screen, mode 3", noChange, 3, true, false, true, true, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh config per row keeps one row's change to the hardware out of the next.
    DisplayConfig config = DefaultDisplayConfig(c.r5g6b5);
    c.machine(config);
    Start(config);
    ASSERT_TRUE(Driver());
    EXPECT_EQ(Driver()->m_bHardware3D, c.listed3D);
    // Starting from true makes the rows that expect false prove that the opening cleared the flag.
    // It must follow Start, which resets the globals.
    NarrowTextureDevice = true;
    ASSERT_TRUE(OpenDisplay("display", 640, 480, true, "Wendrik", c.mode));
    EXPECT_EQ(Vexagen::D3DDeviceInterface != nullptr, c.device);
    EXPECT_EQ(SoftwareRendering, c.software);
    EXPECT_EQ(NarrowTextureDevice, c.narrow);
    EXPECT_EQ(ScreenPixelFormat.GetId(), c.r5g6b5 ? PFID_R5G6B5 : PFID_R5G5B5);
    EXPECT_EQ(ScreenPixelFormat, Vexagen::BackBuffer.Format());
    if (c.keyed) EXPECT_EQ(KeyedTexturePixelFormat.GetId(), c.keyed);
    if (c.alpha) EXPECT_EQ(AlphaTexturePixelFormat.GetId(), c.alpha);
    EXPECT_EQ(DisplayMode, c.mode);
    EXPECT_EQ(ScreenWidth, 640);
    EXPECT_EQ(ScreenHeight, 480);
    EXPECT_TRUE(Fullscreen);
    EXPECT_TRUE(DisplayOpened);
    EXPECT_STREQ(DisplayDriverName.GetBuffer(), "display");
  }
}

TEST_F(DisplaySetUpTest, EmptyHardwareDescriptionLeavesTheNarrowFlag) {
  DisplayConfig config = DefaultDisplayConfig();
  Hal(config).hardware->dwFlags = 0;
  // Both starting values are needed: a single one could not tell a flag left alone from a flag set
  // to that same value.
  for (bool before : {false, true}) {
    Start(config);
    NarrowTextureDevice = before;
    ASSERT_TRUE(OpenDisplay("display", 640, 480, true, "Wendrik", 0));
    EXPECT_TRUE(Vexagen::D3DDeviceInterface);
    EXPECT_EQ(NarrowTextureDevice, before);
  }
}

TEST_F(DisplaySetUpTest, RefusedOpeningsFallBackThenFail) {
  struct Case {
    const char* name;
    DisplayCall call;
    bool opens;
  };
  const Case cases[] = {
      {"3D device refused", DisplayCall::CreateDevice, true},
      {"every surface refused", DisplayCall::CreateSurface, false},
      {"driver refused", DisplayCall::CreateDirectDraw, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(DefaultDisplayConfig());
    // Injected after Start, so that the listing runs undisturbed and the opening is what meets the
    // refusal.
    InjectDisplayFault(c.call, 1, DDERR_GENERIC, -1);
    // Losing the 3D device still leaves a software display, whereas losing the surfaces or the
    // driver makes the opening return false with DisplayOpened unset.
    EXPECT_EQ(OpenDisplay("display", 640, 480, true, "Wendrik", 0), c.opens);
    EXPECT_EQ(DisplayOpened, c.opens);
    if (c.opens) {
      EXPECT_TRUE(SoftwareRendering);
      EXPECT_FALSE(Vexagen::D3DDeviceInterface);
    }
  }
}

TEST_F(DisplaySetUpTest, UnknownDriverOpensNothing) {
  Start(DefaultDisplayConfig());
  // A failed lookup leaves the driver list usable, as the successful opening from the same list
  // shows afterwards.
  EXPECT_FALSE(OpenDisplay("elsewhere", 640, 480, true, "Wendrik", 0));
  EXPECT_FALSE(DisplayExists());
  // The listed spelling is found whatever the case.
  EXPECT_TRUE(OpenDisplay("DISPLAY", 640, 480, true, "Wendrik", 0));
  EXPECT_TRUE(Vexagen::D3DDeviceInterface);
}

TEST_F(DisplaySetUpTest, DriverListFlagsTheUsableHardwareDevice) {
  DisplayConfig config = DefaultDisplayConfig();
  // A second driver without any 3D side, and one whose first "Direct3D HAL" fails the test
  // though a later one would pass.
  DisplayDriverConfig plain = config.drivers[0];
  plain.guid = Guid{1};
  plain.name = "plain";
  plain.hasDirect3D = false;
  DisplayDriverConfig twoHals = config.drivers[0];
  twoHals.guid = Guid{2};
  twoHals.name = "two";
  // The first device is doubled before the front copy is spoiled below, so the good one moves to
  // second place.
  twoHals.devices.insert(twoHals.devices.begin(), twoHals.devices[0]);
  twoHals.devices[0].guid = Guid{3};
  twoHals.devices[0].hardware->dwDeviceZBufferBitDepth = 0;
  config.drivers.push_back(plain);
  config.drivers.push_back(twoHals);
  Start(config);
  // A hard stop, because the walk below follows GetNext three times and needs three nodes.
  ASSERT_EQ(DisplayDrivers.GetCount(), 3);
  struct Expected {
    const char* name;
    bool hardware3D;
  };
  const Expected expected[] = {{"display", true}, {"plain", false}, {"two", false}};
  CNode* node = DisplayDrivers.GetHead();
  for (const Expected& e : expected) {
    auto* driver = static_cast<CDisplayDriver*>(node);
    EXPECT_STREQ(driver->GetName(), e.name);
    EXPECT_STREQ(driver->m_sDescription.GetBuffer(), "Primary Display Driver");
    EXPECT_EQ(driver->m_bHardware3D, e.hardware3D) << e.name;
    node = node->GetNext();
  }
  // The driver whose first device fails still opens, in software.
  EXPECT_TRUE(OpenDisplay("two", 640, 480, true, "Wendrik", 0));
  // Mode 0 asks for 3D, but the flag recorded for this driver is false, so no hardware device is
  // used.
  EXPECT_TRUE(SoftwareRendering);

  Start(DisplayConfig{});
  // Start has already listed this empty machine once; the second call is made for its return
  // value.
  EXPECT_FALSE(EnumDisplayDrivers());
  EXPECT_EQ(DisplayDrivers.GetCount(), 0);
}

TEST_F(DisplaySetUpTest, OpeningSetsTheDeviceDefaultsInOrder) {
  Start(DefaultDisplayConfig());
  ASSERT_TRUE(OpenDisplay("display", 640, 480, true, "Wendrik", 0));
  ASSERT_TRUE(Device());
  struct State {
    DeviceCall::Kind kind;
    uint32_t a, b, c;
    bool operator==(const State&) const = default;
  };
  // Other calls are left out, so the test fixes the order of the states among themselves and not
  // their place between textures or draws.
  std::vector<State> states;
  for (const DeviceCall& call : Device()->Calls())
    if (call.kind == DeviceCall::SetRenderState || call.kind == DeviceCall::SetTextureStageState)
      states.push_back({call.kind, call.a, call.b, call.c});
  const auto rs = DeviceCall::SetRenderState;
  const auto ts = DeviceCall::SetTextureStageState;
  // The columns depend on the kind: a render state row holds state, value and 0, while a texture
  // stage row holds stage, state and value.
  const std::vector<State> expected = {
      {rs, D3DRENDERSTATE_TEXTUREPERSPECTIVE, 1, 0},
      {rs, D3DRENDERSTATE_CULLMODE, 1, 0},
      {ts, 0, D3DTSS_COLOROP, 2},
      {ts, 0, D3DTSS_COLORARG1, 2},
      {ts, 0, D3DTSS_COLORARG2, 0},
      {ts, 0, D3DTSS_MAGFILTER, 2},
      {ts, 0, D3DTSS_MINFILTER, 2},
      {ts, 0, D3DTSS_ADDRESS, 2},
  };
  // Comparing whole vectors makes an extra, missing or moved state fail alike.
  EXPECT_TRUE(states == expected) << states.size() << " states";
}

TEST_F(DisplaySetUpTest, ThreeClearsAndFlipsAdvanceTheBackBuffer) {
  struct Case {
    const char* name;
    bool fullscreen;
    int mode;
    const char* line;
    // Windowed, the debug line reports 0 while the count ends at 1, which also keeps the modulo
    // below defined.
    uint32_t count;
    uint32_t current;  // 3 modulo the count
    int flips;         // flips of a flip chain
  };
  const Case cases[] = {
      {"full screen 3D", true, 0, "BackBufferCount 1\n", 1, 0, 3},
      {"full screen software", true, 3, "BackBufferCount 2\n", 2, 1, 3},
      {"windowed", false, 0, "BackBufferCount 0\n", 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(DefaultDisplayConfig());
    Vexagen::DebugStream << "earlier line" << std::endl;
    // Emptying the capture here means the text searched below was written during the opening.
    TakeDebugCapture();
    ASSERT_TRUE(OpenDisplay("display", 640, 480, c.fullscreen, "Wendrik", c.mode));
    EXPECT_NE(TakeDebugCapture().find(c.line), std::string::npos);
    EXPECT_EQ(BackBufferCount, c.count);
    EXPECT_EQ(CurrentBackBuffer, c.current);
    // The windowed row makes no chain flip at all, though it clears and locks three times like the
    // others.
    EXPECT_EQ(DisplayCallCount(DisplayCall::Flip), c.flips);
    EXPECT_EQ(DisplayCallCount(DisplayCall::Lock), 3);  // each clear locks the back buffer once
    // A show count below zero is what hides the cursor in Windows.
    EXPECT_EQ(CursorShowCount(), -1);
    EXPECT_EQ(CurrentCursor(), 0);
    // Every later flip of the display keeps counting.
    FlipDisplay();
    // With two buffers the fourth flip returns to index 0, since 4 % 2 is 0; with one buffer the
    // index stays 0.
    EXPECT_EQ(CurrentBackBuffer, 4 % c.count);
  }
}

TEST_F(DisplaySetUpTest, ReopeningAfterPreparation) {
  Start(DefaultDisplayConfig());
  ASSERT_TRUE(OpenDisplay("display", 640, 480, true, "Wendrik", 0));
  PrepareDisplayReopen();
  EXPECT_FALSE(DisplayOpened);
  PrepareDisplayReopen();  // nothing open to prepare: no check
  ASSERT_TRUE(OpenDisplay("display", 800, 600, true, "Wendrik", 3));
  EXPECT_TRUE(DisplayOpened);
  EXPECT_EQ(ScreenWidth, 800);
  EXPECT_EQ(Vexagen::BackBuffer.Width(), 800u);
  EXPECT_TRUE(SoftwareRendering);
  // This opening replaces a display that is still open, without a preparation before it.
  ASSERT_TRUE(OpenDisplay("display", 640, 480, false, "Wendrik", 0));
  EXPECT_FALSE(SoftwareRendering);
  EXPECT_FALSE(Fullscreen);
}

TEST_F(DisplaySetUpTest, OperationsWithoutADisplayAreChecked) {
  testsupport::AssertionsThrow assertions;
  Start(DefaultDisplayConfig());
  // The one operation here that answers false instead of asserting when no display exists.
  EXPECT_FALSE(FlipToGDI());
  EXPECT_THROW(GetDisplayDC(), testsupport::AssertionFailure);
  EXPECT_THROW(ReleaseDisplayDC(nullptr), testsupport::AssertionFailure);
  EXPECT_THROW(FlipDisplay(), testsupport::AssertionFailure);
  EXPECT_THROW(ClearDisplay(0), testsupport::AssertionFailure);
  // Setting the flag by hand gets past the early return for a closed display, so the call reaches
  // its check with nothing behind it.
  DisplayOpened = true;
  EXPECT_THROW(PrepareDisplayReopen(), testsupport::AssertionFailure);
}

TEST_F(DisplaySetUpTest, DeviceContextAndSwitchToTheSystemSurface) {
  Start(DefaultDisplayConfig());
  ASSERT_TRUE(OpenDisplay("display", 640, 480, true, "Wendrik", 0));
  DeviceContext* dc = GetDisplayDC();
  ASSERT_TRUE(dc);
  ReleaseDisplayDC(dc);

  EXPECT_TRUE(FlipToGDI());
  InjectDisplayFault(DisplayCall::FlipToGDISurface, 1, DDERR_GENERIC);
  EXPECT_FALSE(FlipToGDI());
  // Message boxes switch first once the hook is installed.
  SetFlipToGDIHook(FlipToGDI);
  ErrorBox("%s", "box");
  // The refused call counts as well: one success, one injected failure and one made by ErrorBox
  // through the hook.
  EXPECT_EQ(DisplayCallCount(DisplayCall::FlipToGDISurface), 3);
}

}  // namespace
