/*
 * Checks the version number that DetectDirectXVersion derives by asking an IDirectXSystem for the
 * Windows version and then for single steps. The fixture puts a scripted system in place for each
 * test; a test sets its answers first, calls the detection, and then reads back the number, the
 * captured debug text and the steps that were asked. One test works with
 * platform::InstalledDirectX in place of the scripted system.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "TestSupport.h"
#include "framework/DXVersion.h"
#include "platform/DebugOutput.h"
#include "platform/DirectXVersion.h"

using namespace Vexagen;
using platform::DirectXStep;

namespace {

class ScriptedDirectX : public platform::IDirectXSystem {
 public:
  bool versionReadable = true;
  platform::OsVersion os;
  std::set<DirectXStep> failing;
  // Holds which steps were asked, not their order or how often.
  std::set<DirectXStep> asked;

  bool GetVersion(platform::OsVersion& v) override {
    // The version is filled in even when the answer is false, so only the result tells a caller
    // that it cannot be read.
    v = os;
    return versionReadable;
  }
  bool Succeeds(DirectXStep step) override {
    asked.insert(step);
    // Steps succeed unless a test lists them, so an untouched object is a machine where everything
    // works, which the table expects as 0x700 on 9x.
    return !failing.count(step);
  }
};

class DirectXVersionTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetDirectXSystem(&system); }
  // The system is a member of the fixture, so the platform must let go of it before the fixture is
  // destroyed.
  void TearDown() override { platform::SetDirectXSystem(nullptr); }

  testsupport::QuietPlatform quiet;
  ScriptedDirectX system;
};

TEST_F(DirectXVersionTest, EachFailingStepFixesTheVersion) {
  const struct {
    bool nt;
    unsigned major;
    DirectXStep fails;
    // When false, nothing fails and the step in the row is only a filler.
    bool anyFailure;
    int version;
    const char* debugText;
  } rows[] = {
      // Windows 95/98.
      {false, 4, DirectXStep::DirectDrawLibrary, true, 0, ""},
      {false, 4, DirectXStep::DirectDrawCreate, true, 0, "Couldn't LoadLibrary DDraw\r\n"},
      {false, 4, DirectXStep::CreateDirectDraw, true, 0, "Couldn't create DDraw\r\n"},
      {false, 4, DirectXStep::DirectDraw2, true, 0x100, "Couldn't QI DDraw2\r\n"},
      {false, 4, DirectXStep::DirectInputLibrary, true, 0x200, "Couldn't LoadLibrary DInput\r\n"},
      {false, 4, DirectXStep::DirectInputCreate, true, 0x200,
       "Couldn't GetProcAddress DInputCreate\r\n"},
      {false, 4, DirectXStep::CooperativeLevel, true, 0, "Couldn't Set coop level\r\n"},
      {false, 4, DirectXStep::PrimarySurface, true, 0, "Couldn't CreateSurface\r\n"},
      {false, 4, DirectXStep::Surface3, true, 0x300, ""},
      {false, 4, DirectXStep::Surface4, true, 0x500, ""},
      {false, 4, DirectXStep::DirectMusic, true, 0x600, "Couldn't create CLSID_DirectMusic\r\n"},
      {false, 4, DirectXStep::DirectDrawCreateEx, true, 0x601, ""},
      {false, 4, DirectXStep::CreateDirectDraw7, true, 0x601, ""},
      {false, 4, DirectXStep::DirectDrawLibrary, false, 0x700, ""},
      // Windows NT 4: DirectInput decides between 2 and 3; DirectDraw is not asked.
      {true, 4, DirectXStep::DirectDrawLibrary, false, 0x300, ""},
      {true, 4, DirectXStep::DirectInputLibrary, true, 0x200, "Couldn't LoadLibrary DInput\r\n"},
      {true, 4, DirectXStep::DirectInputCreate, true, 0x200,
       "Couldn't GetProcAddress DInputCreate\r\n"},
      // Older NT has none; later NT probes as Windows 98 does.
      {true, 3, DirectXStep::DirectDrawLibrary, false, 0, ""},
      {true, 5, DirectXStep::DirectDrawLibrary, false, 0x700, ""},
      {true, 5, DirectXStep::Surface4, true, 0x500, ""},
  };
  for (const auto& r : rows) {
    // Assigning over the same object drops the last row's failures and asked steps, while the
    // pointer given to the platform in SetUp stays valid.
    system = ScriptedDirectX{};
    system.os.nt = r.nt;
    system.os.major = r.major;
    if (r.anyFailure) system.failing.insert(r.fails);
    // Discards text from before the call, so that the comparison below sees this row's output
    // alone.
    platform::TakeDebugCapture();
    const int version = DetectDirectXVersion();
    SCOPED_TRACE((r.nt ? "NT " : "9x ") + std::to_string(r.major) + " failing step " +
                 std::to_string(int(r.fails)) + (r.anyFailure ? "" : " (none)"));
    EXPECT_EQ(version, r.version);
    EXPECT_EQ(platform::TakeDebugCapture(), r.debugText);
    if (r.nt && r.major == 4) EXPECT_FALSE(system.asked.count(DirectXStep::DirectDrawLibrary));
  }
}

TEST_F(DirectXVersionTest, AnUnreadableSystemVersionMeansNone) {
  // With no readable version the detection has to stop before its first step, which the empty set
  // of asked steps proves.
  system.versionReadable = false;
  EXPECT_EQ(DetectDirectXVersion(), 0);
  EXPECT_TRUE(system.asked.empty());
}

// The stand-in presents each configured version exactly.
TEST_F(DirectXVersionTest, InstalledVersionIsFoundAgain) {
  for (int v : {0, 0x100, 0x200, 0x300, 0x500, 0x600, 0x601, 0x700}) {
    platform::InstalledDirectX installed(v);
    // Takes the place of the fixture's scripted system for this pass of the loop.
    platform::SetDirectXSystem(&installed);
    EXPECT_EQ(DetectDirectXVersion(), v) << std::hex << v;
  }
  // The last object of the loop is gone here, so its pointer must not stay behind.
  platform::SetDirectXSystem(nullptr);
  // Set during static initialisation from the default system, which is never below 0.
  EXPECT_GE(DirectXVersion, 0);
}

}  // namespace
