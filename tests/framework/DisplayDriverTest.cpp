/*
 * Checks how a display driver and a Direct3D device are chosen by name, which drivers and devices
 * get listed, and what the choice writes to the debug output. Tests describe a machine in a
 * DisplayConfig, start over on it with Machine, select, and then read the current driver, the
 * lists and the captured log. Machine has to come first, since it forgets the drivers listed
 * before.
 */
#include <string>

#include "DisplayFixture.h"
#include "platform/MessageBox.h"

namespace {

using DisplayDriverTest = DisplayTest;

// The second driver is a copy of the first and keeps its name, so a search by name meets two
// matches. Only the guid and description tell them apart.
platform::DisplayConfig TwoDisplayDrivers() {
  platform::DisplayConfig config = platform::DefaultDisplayConfig();
  platform::DisplayDriverConfig second = config.drivers[0];
  second.guid = platform::Guid{0x1234, 1, 2, {}};
  second.description = "Second Adapter";
  config.drivers.push_back(second);
  return config;
}

TEST_F(DisplayDriverTest, BelowDirectX6TheBoxIsShownAndTheStartFailsWithCodeOne) {
  testsupport::TerminatorThrows terminator;
  // The highest value that is still below the limit of 0x600.
  Vexagen::DirectXVersion = 0x5FF;
  try {
    SelectDisplayDriver("display");
    ADD_FAILURE() << "the program went on";
  } catch (const testsupport::ProcessExit& exit) {
    EXPECT_EQ(exit.code, 1);
  }
  auto boxes = platform::TakeBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Requires Direct X 6.0...");
  EXPECT_EQ(boxes[0].caption, u"Error");
  EXPECT_EQ(boxes[0].buttons, platform::BoxButtons::Ok);
  // The version is checked before a driver is picked, so the refused start leaves none selected.
  EXPECT_EQ(Vexagen::CDirectDraw::CurrentDriver(), nullptr);

  Vexagen::DirectXVersion = 0x600;
  EXPECT_TRUE(SelectDisplayDriver("display"));
  EXPECT_TRUE(platform::TakeBoxRecords().empty());
}

TEST_F(DisplayDriverTest, NamesCompareExactlyAndTheFirstOfTwoWins) {
  // A different capital letter is enough to miss, and a null name is answered with false as well.
  // Neither writes to the log or selects a driver.
  EXPECT_FALSE(SelectDisplayDriver("Display"));
  EXPECT_FALSE(SelectDisplayDriver(nullptr));
  EXPECT_EQ(platform::TakeDebugCapture(), "");
  EXPECT_EQ(Vexagen::CDirectDraw::CurrentDriver(), nullptr);

  Machine(TwoDisplayDrivers());
  ASSERT_TRUE(SelectDisplayDriver("display"));
  ASSERT_NE(Vexagen::CDirectDraw::CurrentDriver(), nullptr);
  EXPECT_EQ(Vexagen::CDirectDraw::CurrentDriver()->description, "Primary Display Driver");
  // The second adapter was given a guid, so an empty one also shows that the first entry was
  // taken.
  EXPECT_FALSE(Vexagen::CDirectDraw::CurrentDriver()->guid.has_value());
  EXPECT_EQ(Vexagen::DirectDrawDrivers->size(), 2u);
}

TEST_F(DisplayDriverTest, TheChoiceWritesTheseLinesToTheDebugOutput) {
  // The expected text fixes the order too: driver, its resolutions, then the device and its depth
  // formats.
  ASSERT_TRUE(SelectDisplayDriver3D("display", "Direct3D HAL"));
  EXPECT_EQ(platform::TakeDebugCapture(),
            "Driver Direct Draw : Primary Display Driver - display\n"
            "Resolutions disponibles : \n"
            "640x480 r5g6b5\n"
            "800x600 r5g6b5\n"
            "1024x768 r5g6b5\n"
            "Device Direct 3D : Microsoft Direct3D Hardware acceleration through Direct3D HAL - "
            "Direct3D HAL\n"
            "Formats disponibles pour le ZBuffer : \n"
            "d16\n");
  ASSERT_NE(Vexagen::CDirect3D::CurrentDevice(), nullptr);
  EXPECT_TRUE(Vexagen::CDirect3D::CurrentDevice()->IsHardware());

  // This machine lists its modes as r5g5b5. Without the 3D selection the log ends after the
  // resolutions.
  Machine(platform::DefaultDisplayConfig(false));
  ASSERT_TRUE(SelectDisplayDriver("display"));
  EXPECT_EQ(platform::TakeDebugCapture(),
            "Driver Direct Draw : Primary Display Driver - display\n"
            "Resolutions disponibles : \n"
            "640x480 r5g5b5\n"
            "800x600 r5g5b5\n"
            "1024x768 r5g5b5\n");
}

TEST_F(DisplayDriverTest, WithoutAHardwareDeviceTheDriverIsSelectedAndLoggedThenFalse) {
  // The second argument leaves out the hardware device.
  Machine(platform::DefaultDisplayConfig(true, false));
  EXPECT_FALSE(SelectDisplayDriver3D("display", "Direct3D HAL"));
  std::string log = platform::TakeDebugCapture();
  // Position 0 means that the log starts with this line.
  EXPECT_EQ(log.find("Driver Direct Draw : Primary Display Driver - display\n"), 0u);
  EXPECT_NE(log.find("1024x768 r5g6b5\n"), std::string::npos);
  EXPECT_EQ(log.find("Device Direct 3D"), std::string::npos);
  // False does not mean that nothing happened: the driver and its interface stay selected, and
  // only the device is absent.
  EXPECT_NE(Vexagen::CDirectDraw::CurrentDriver(), nullptr);
  EXPECT_NE(Vexagen::DDInterface, nullptr);
  EXPECT_EQ(Vexagen::CDirect3D::CurrentDevice(), nullptr);
}

TEST_F(DisplayDriverTest, DriversAreEnumeratedOnceAndUnmakeableOnesSkipped) {
  platform::DisplayConfig config = TwoDisplayDrivers();
  // Can be created but offers no DirectDraw4, which is enough to keep it off the list. The broken
  // one below cannot be created at all, so one of three remains.
  config.drivers[1].hasDirectDraw4 = false;
  platform::DisplayDriverConfig broken = config.drivers[0];
  broken.guid = platform::Guid{0x99, 0, 0, {}};
  broken.name = "broken";
  broken.creatable = false;
  config.drivers.push_back(broken);
  Machine(config);
  Vexagen::CDirectDraw::DriverBegin();
  // Taken after the first enumeration, so any rise would mean that the second DriverBegin created
  // drivers again.
  int creations = platform::DisplayCallCount(platform::DisplayCall::CreateDirectDraw);
  Vexagen::CDirectDraw::DriverBegin();
  EXPECT_EQ(platform::DisplayCallCount(platform::DisplayCall::CreateDirectDraw), creations);
  ASSERT_EQ(Vexagen::DirectDrawDrivers->size(), 1u);
  EXPECT_EQ(Vexagen::DirectDrawDrivers->front().hardwareCaps.dwSize, 380u);
  EXPECT_TRUE(Vexagen::DirectDrawDrivers->front().hardwareCaps.dwCaps2 &
              platform::DDCAPS2_CANRENDERWINDOWED);
}

TEST_F(DisplayDriverTest, TheDeviceListStopsAtTheNullDeviceAndAtAMissingDescription) {
  platform::DisplayConfig config = platform::DefaultDisplayConfig();
  platform::Direct3DDeviceConfig hal = config.drivers[0].devices[0];
  platform::Direct3DDeviceConfig null = hal;
  null.nullDevice = true;
  null.name = "Null device";
  platform::Direct3DDeviceConfig later = hal;
  later.guid = platform::Guid{7, 7, 7, {}};
  later.name = "Later";
  // The entry after the null device is a valid one, so a list of size 1 shows that the enumeration
  // ended there rather than skipping one entry.
  config.drivers[0].devices = {hal, null, later};
  Machine(config);
  Choose(false);
  ASSERT_EQ(Vexagen::Direct3DDevices->size(), 1u);

  platform::Direct3DDeviceConfig noEmulation = later;
  noEmulation.emulation.reset();
  // The incomplete device comes first this time, so the good one behind it is not reached and the
  // list is empty.
  config.drivers[0].devices = {noEmulation, hal};
  Machine(config);
  Choose(false);
  EXPECT_TRUE(Vexagen::Direct3DDevices->empty());
}

TEST_F(DisplayDriverTest, DriverFailuresRaiseWithTheirContext) {
  // Fills the driver list before the fault is set; otherwise the enumeration, which creates
  // drivers as well, would meet the fault first.
  Vexagen::CDirectDraw::DriverBegin();
  platform::InjectDisplayFault(platform::DisplayCall::CreateDirectDraw, 1,
                               platform::DDERR_NODIRECTDRAWHW);
  EXPECT_DD_ERROR(Vexagen::CDirectDraw::Driver(Vexagen::DirectDrawDrivers->front()),
                  "CDirectDraw::Driver", platform::DDERR_NODIRECTDRAWHW);
  platform::InjectDisplayFault(platform::DisplayCall::QueryDirect3D, 1,
                               platform::DDERR_INVALIDOBJECT);
  // The same call now gets past the creation and fails while setting up Direct3D, so the message
  // names CDirect3D::Initialize instead.
  EXPECT_DD_ERROR(Vexagen::CDirectDraw::Driver(Vexagen::DirectDrawDrivers->front()),
                  "CDirect3D::Initialize", platform::DDERR_INVALIDOBJECT);
}

}  // namespace
