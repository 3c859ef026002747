/*
 * Checks the ways the application ends: a fatal exit that shows an error box and leaves with a
 * code, a reported run-time exception, and the shutdown that releases the shell. The end of the
 * process comes back as a C++ exception, so a test can catch it and go on. Boxes are read from the
 * platform's records, and the order of releases from the shared event log.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "AppFakes.h"
#include "common/File.h"
#include "platform/MessageBox.h"

namespace {

class FatalExitTest : public ShellFixture {};

TEST_F(FatalExitTest, TheBoxThenTheEndWithTheCode) {
  // Has to stay in scope for the whole loop, since every case ends in a ProcessExit that the catch
  // reads.
  testsupport::TerminatorThrows terminator;
  struct Case {
    const char* name;
    std::function<void()> exit;
    int code;
    std::u16string text;
  };
  const std::string longText(2000, 'x');
  const Case cases[] = {
      {"narrow", [] { CApp::FatalExit(1, "%s %d", "Could not find", 7); }, 1, u"Could not find 7"},
      {"wide", [] { CApp::FatalExitW(3, u"%s \u00e9 %d", u"Disque", 2); }, 3, u"Disque \u00e9 2"},
      {"cut at 1023 characters", [&] { CApp::FatalExit(1, "%s", longText.c_str()); }, 1,
       std::u16string(1023, u'x')},
      {"wide, cut at 1023", [&] { CApp::FatalExitW(1, u"%S", longText.c_str()); }, 1,
       std::u16string(1023, u'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Started before each exit, so the check after the catch shows that the exit left no timer
    // scheduled.
    AppTimer.StartNow();
    try {
      c.exit();
      ADD_FAILURE() << "no exit";
    } catch (const testsupport::ProcessExit& exit) {
      EXPECT_EQ(exit.code, c.code);
    }
    EXPECT_FALSE(AppTimer.scheduled);
    auto boxes = platform::TakeBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.text);
    EXPECT_EQ(boxes[0].icon, platform::BoxIcon::Error);
  }
}

TEST_F(FatalExitTest, ARunTimeExceptionIsShownThenTheShellReleased) {
  Add("Task", 100, 0);
  CApp::ReportRunTimeException("tick failed");
  auto boxes = platform::TakeBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Run-Time Exception:\n\ntick failed");
  EXPECT_EQ(CApp::TaskList.GetCount(), 0);
  EXPECT_EQ(Only({"delete", "GestionInt"}),
            (std::vector<std::string>{"delete Task", "GestionInt Exit"}));
}

}  // namespace

namespace {

class ShutdownTest : public ShellFixture {};

TEST_F(ShutdownTest, ReleasesInOrderAndCanRunTwice) {
  Add("Task", 100, 0);
  Add("Game", 50, 0);
  CFile::AddRoot("C:\\data");
  CApp::DiscLocked = 1;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    log.clear();
    CApp::Shutdown();
    std::vector<std::string> expected = {"StreamRelease", "SoundTerminate", "GestionInt Exit"};
    // Only the first round has tasks to delete: Game goes before the stream and sound, Task after
    // them. The second finds the list empty, yet the other three releases are called again.
    if (round == 0)
      expected = {"delete Game", "StreamRelease", "SoundTerminate", "delete Task",
                  "GestionInt Exit"};
    EXPECT_EQ(Only({"delete", "Sound", "Stream", "GestionInt"}), expected);
    EXPECT_EQ(CApp::TaskList.GetCount(), 0);
    EXPECT_EQ(CFile::GetRootList().GetCount(), 0);
    EXPECT_EQ(CApp::DiscLocked, 0) << "the drive is left unlocked";
  }
}

}  // namespace
