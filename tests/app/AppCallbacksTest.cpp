#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <stdexcept>
#include <string>

#include "DiskFixture.h"
#include "TestSupport.h"
#include "app/App.h"
#include "app/AppCallbacks.h"
#include "app/AppServices.h"
#include "common/Log.h"
#include "framework/GTask.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/CommandLine.h"
#include "platform/Drives.h"
#include "platform/MessageBox.h"
#include "platform/Options.h"
#include "platform/Process.h"

namespace {

TEST(AppCallbacksTest, AnExceptionIsTracedAndShownInTheRunTimeBox) {
  testsupport::TempDir dir;
  testsupport::QuietPlatform quiet;
  HostPathsOnDriveC hostPaths;  // the trace file is named by its host path
  ASSERT_TRUE(OpenTraceFile((dir / "trace.txt").c_str()));
  OnAppException(std::runtime_error("Win32 clock initialization failed."));
  EXPECT_NE(dir.Read("trace.txt").find("Exception : Win32 clock initialization failed.\n"),
            std::string::npos);
  auto boxes = platform::TakeBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Run-Time Exception:\n\nWin32 clock initialization failed.");
  EXPECT_EQ(boxes[0].icon, platform::BoxIcon::Error);
}

// A game that needs no data: these runs look at the program's loop, not at the game, which needs
// a game's data to start (ProgramServicesTest checks that the program's game is the real one).
class IdleGame : public GTask {
 public:
  IdleGame() : GTask("Game", 1, 100, 100) {}
  bool Init() override { return true; }
  int Run() override { return 1; }
  bool Render() override { return true; }
};

class IdleGameFactory : public IGameFactory {
 public:
  GTask* CreateNewGame(const CNewGameArgs&) override { return new IdleGame; }
  GTask* CreateRestoredGame(const CRestoreGameArgs&) override { return new IdleGame; }
};

// Whole runs of the program's entry with the application's own callbacks, each in a child
// process that re-executes the test alone.
class AppRunDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

  static inline std::string tracePath;
  // What the trace must hold, a regular expression.
  static inline std::string traceNeedle = "Exception : tick failed\n";

  static void StartHeadless(int frames) {
    platform::Options options;
    options.headless = true;
    options.frames = frames;
    platform::ApplyOptions(options);
    platform::SetBoxEcho(false);
    platform::SetCommandLine("wendrik");
    // As in the program: an empty CD-ROM drive, so a flat install starts.
    platform::SetDrive({'D', platform::DriveType::CdRom, "", "", false, false});
    static IdleGameFactory idleGame;
    AppServices().game = &idleGame;
    platform::SetTerminator([](int code) {
      std::string boxes;
      for (const platform::BoxRecord& box : platform::TakeBoxRecords())
        boxes += "[" + platform::Utf16ToUtf8(box.text) + "]";
      bool traced =
          std::regex_search(testsupport::ReadFileBytes(tracePath), std::regex(traceNeedle));
      std::fprintf(stderr, "end %d after %d frames, traced %d, boxes %s\n", code, AppFrames, traced,
                   boxes.c_str());
    });
  }
};

TEST_F(AppRunDeathTest, AHeadlessRunEndsAfterTheFramesAsked) {
  EXPECT_EXIT(
      {
        StartHeadless(5);
        Vexagen::WinMain(nullptr, nullptr, "", platform::SW_SHOWNORMAL);
      },
      ::testing::ExitedWithCode(0),
      // The display's choice lines come in between.
      "INFO: headless run of 5 frames\n.*INFO: run ended after 5 frames\nend 0 after 5 frames");
}

TEST_F(AppRunDeathTest, AHeadlessRunReportsItsFrameTimesInTheTrace) {
  HostPathsOnDriveC drive;  // the trace file is named by its host path
  testsupport::TempDir dir;
  tracePath = dir / "trace.txt";
  // Six frames end: five frame times between their ends.
  traceNeedle =
      "\nINFO: temps des images : p50 [0-9]+\\.[0-9]{2} ms, p99 [0-9]+\\.[0-9]{2} ms \\(5 "
      "images\\)\n";
  EXPECT_EXIT(
      {
        StartHeadless(6);
        OpenTraceFile(tracePath.c_str());
        Vexagen::WinMain(nullptr, nullptr, "", platform::SW_SHOWNORMAL);
      },
      ::testing::ExitedWithCode(0),
      "INFO: run ended after 6 frames\nend 0 after 6 frames, traced 1");
}

TEST_F(AppRunDeathTest, AnExceptionInATickIsReportedAndTheRunFailsWithOne) {
  HostPathsOnDriveC drive;  // the trace file is named by its host path
  testsupport::TempDir dir;
  tracePath = dir / "trace.txt";
  EXPECT_EXIT(
      {
        StartHeadless(50);
        OpenTraceFile(tracePath.c_str());
        static Vexagen::CTimer failing;
        failing.tickCallback = [](Vexagen::CTimer&) {
          if (AppFrames == 3) throw std::runtime_error("tick failed");
        };
        failing.StartNow();
        Vexagen::WinMain(nullptr, nullptr, "", platform::SW_SHOWNORMAL);
      },
      ::testing::ExitedWithCode(1),
      "end 1 after 3 frames, traced 1, boxes \\[Run-Time Exception:\n\ntick failed\\]");
}

// A task of the shell whose frame meets a fatal error, as an engine does on a corrupt file.
class FailingFrame : public GTask {
 public:
  FailingFrame() : GTask("Failing", -1, 100, 100) {}
  bool Init() override { return true; }
  int Run() override {
    if (AppFrames == 4) FatalError("Scene %s : bad face count", "A01");
    return 1;
  }
  bool Render() override { return true; }
};

TEST_F(AppRunDeathTest, AFatalErrorInATasksFrameIsReportedAndTheRunFailsWithOne) {
  HostPathsOnDriveC drive;  // the trace file is named by its host path
  testsupport::TempDir dir;
  tracePath = dir / "trace.txt";
  traceNeedle = "\\*\\* FATAL ERROR: Scene A01 : bad face count\\s+Exception : Scene A01";
  EXPECT_EXIT(
      {
        StartHeadless(50);
        OpenTraceFile(tracePath.c_str());
        static Vexagen::CTimer starter;
        starter.tickCallback = [](Vexagen::CTimer&) {
          static bool added = false;
          if (AppFrames < 2 || added) return;
          added = true;
          CApp::AddTask(new FailingFrame, false, false, false);
        };
        starter.StartNow();
        Vexagen::WinMain(nullptr, nullptr, "", platform::SW_SHOWNORMAL);
      },
      ::testing::ExitedWithCode(1),
      "end 1 after 4 frames, traced 1, boxes "
      "\\[Run-Time Exception:\n\nScene A01 : bad face count\\]");
}

}  // namespace
