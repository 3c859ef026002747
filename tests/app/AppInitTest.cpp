#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "AppFakes.h"
#include "app/Config.h"
#include "common/System.h"
#include "framework/Application.h"
#include "platform/Instance.h"
#include "platform/MessageBox.h"

namespace {

// Each run marks itself in the test's own runtime folder, so parallel runs never meet.
class AppInitTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    platform::SetRuntimeFolder(dir.Path().string());
    AppTimer.Stop();
    CApp::AppActive = 0;
    CConfig::InstallType = CConfig::INSTALL_FLAT;  // no voice copy
  }
  void TearDown() override {
    ReleaseInstanceMarker();
    AppTimer.Stop();
    platform::SetRuntimeFolder("");
    ShellFixture::TearDown();
  }
  Vexagen::CApplication application;
};

TEST_F(AppInitTest, AFlatStartOpensTheDisplayThenStartsTheFrameTimer) {
  settings.values["Display/Width"] = "800";
  settings.values["Display/Height"] = "600";
  settings.values["Display/FullScreen"] = "0";
  EXPECT_TRUE(CApp::Init(application));
  EXPECT_EQ(Only({"Open", "IconBig"}),
            (std::vector<std::string>{"Open display 800x600 full=0 \"Demo_Wendrik\" 1 mode=0",
                                      "IconBig"}));
  EXPECT_EQ(Traced().rfind("INFO: CPU = ", 0), 0u) << Traced();
  EXPECT_TRUE(AppTimer.scheduled);
  EXPECT_EQ(CApp::AppActive, 1);
  EXPECT_TRUE(platform::TakeBoxRecords().empty());
}

TEST_F(AppInitTest, FailedStartsEndWithTheirCodeAndBox) {
  testsupport::TerminatorThrows terminator;
  struct Case {
    const char* name;
    bool otherCopy;
    bool displayOpens;
    int code;
    std::u16string box;  // empty: no box
  };
  const Case cases[] = {
      {"a second copy ends quietly", true, true, 0, u""},
      {"display failure", false, false, 1,
       u"Could not initialize display:\nApplication aborted..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    bool existed = false;
    int other = c.otherCopy ? platform::CreateInstanceMarker("_WENDRIK_", existed) : 0;
    display.openSucceeds = c.displayOpens;
    try {
      CApp::Init(application);
      ADD_FAILURE() << "no exit";
    } catch (const testsupport::ProcessExit& exit) {
      EXPECT_EQ(exit.code, c.code);
    }
    auto boxes = platform::TakeBoxRecords();
    if (c.box.empty()) {
      EXPECT_TRUE(boxes.empty());
      EXPECT_TRUE(Only({"Open"}).empty()) << "a second copy must not open the display";
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, c.box);
    }
    EXPECT_FALSE(AppTimer.scheduled);
    if (other != 0) platform::CloseInstanceMarker(other);
    ReleaseInstanceMarker();
  }
}

}  // namespace
