/*
 * Checks the trace file and the assertion, fatal-error and warning reports built on it, mostly by
 * comparing the exact bytes that reach the disk. A test opens the trace in its own folder through
 * Open, calls the logging functions, then reads the file back with Body, which takes off the line
 * that opening wrote. The trace file is one global object, so the fixture's destructor closes it
 * before the next test. Message boxes are collected as records with TakeBoxRecords.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "DiskFixture.h"
#include "TestSupport.h"
#include "common/Log.h"
#include "common/Strn.h"
#include "platform/File.h"
#include "platform/MessageBox.h"

using testsupport::AssertionFailure;
using testsupport::AssertionsThrow;

namespace {

class LogTest : public ::testing::Test {
 protected:
  // The destructor's body runs before the members are destroyed, so the trace file is closed while
  // dir still exists. Pending file faults are cleared so that they can't hit a later test.
  ~LogTest() override {
    if (TraceFile.IsOpen()) TraceFile.Close();
    platform::ClearFileFaults();
  }
  // Opens the trace file in the test's folder and returns what it holds after its first line.
  void Open() {
    path = dir / "trace.txt";
    ASSERT_TRUE(OpenTraceFile(path.c_str()));
    firstLine = "-- ok --    : \"" + path + "\"\r\n";
  }
  // The second substr throws std::out_of_range when the file is shorter than its first line, so
  // Open must have succeeded before.
  std::string Body() const {
    std::string all = testsupport::ReadFileBytes(path);
    EXPECT_EQ(all.substr(0, firstLine.size()), firstLine);
    return all.substr(firstLine.size());
  }

  testsupport::QuietPlatform quiet;
  HostPathsOnDriveC hostPaths;  // the tests name files by their host paths
  testsupport::TempDir dir;
  std::string path, firstLine;
};

}  // namespace

TEST_F(LogTest, ClosedTraceWritesNothing) {
  EXPECT_FALSE(TraceFile.IsOpen());
  EXPECT_EQ(Trace("hello %d", 1), 0);
  TraceCheck("x", true);
  EXPECT_TRUE(AssertFailed("f", 1, nullptr));
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST_F(LogTest, FirstLineAndCrLf) {
  // The old contents must be gone after opening, since Body expects the file to begin with the
  // opening line.
  dir.Write("trace.txt", "old contents");
  Open();
  EXPECT_EQ(Trace("INFO: one"), 1);
  Trace("INFO: %s\n", "two");
  TraceCheck("data\\x.txt", false);
  TraceCheck("data\\y.txt", true);
  // A message's own \n stays and CR LF is added after it, so "two\n" ends in \n\r\n. The literal
  // is split after \xE9 because the c of "chec" is a hexadecimal digit and would join the escape.
  EXPECT_EQ(Body(),
            "INFO: one\r\n"
            "INFO: two\n\r\n"
            "** \xE9"
            "chec ** : \"data\\x.txt\"\r\n"
            "-- ok --    : \"data\\y.txt\"\r\n");
}

TEST_F(LogTest, OpenFailureLeavesTracingOff) {
  std::string bad = dir / "no/such/folder/trace.txt";
  EXPECT_FALSE(OpenTraceFile(bad.c_str()));
  EXPECT_FALSE(TraceFile.IsOpen());
  EXPECT_EQ(Trace("x"), 0);
}

TEST_F(LogTest, FailedWriteIsReported) {
  Open();
  // The count starts at the injection, so the opening line is not hit. The fault strikes once, and
  // the next line is written.
  platform::InjectFileFault(platform::FileCall::Write, 1, 112);
  EXPECT_EQ(Trace("lost"), 0);
  EXPECT_EQ(Trace("kept"), 1);
  EXPECT_EQ(Body(), "kept\r\n");
}

TEST_F(LogTest, LongLinesKeepTheirCrLf) {
  Open();
  std::string big(3000, 'a');
  Trace("%s", big.c_str());
  TraceCheck(big.c_str(), true);
  std::string body = Body();
  auto first = body.find("\r\n");
  ASSERT_NE(first, std::string::npos);
  // 1021 characters plus CR LF make 1023: the text is cut short enough to leave room for the line
  // end.
  EXPECT_EQ(first, 1021u);
  std::string second = body.substr(first + 2);
  EXPECT_EQ(second.size(), 1023u);
  EXPECT_EQ(second.substr(second.size() - 2), "\r\n");
}

TEST_F(LogTest, AssertionTexts) {
  Open();
  EXPECT_TRUE(AssertFailed("common/Foo.cpp", 12, nullptr));
  EXPECT_TRUE(AssertFailed("common/Foo.cpp", 13, "canal inconnu"));
  EXPECT_EQ(Body(),
            "Echec assertion module common/Foo.cpp (ligne 12):\n\n< pas d'infos >\n\r\n"
            "Echec assertion module common/Foo.cpp (ligne 13):\n\ncanal inconnu\n\r\n");
}

TEST_F(LogTest, FailedCheckIsTracedBeforeItStops) {
  Open();
  AssertionsThrow guard;
  CStrn s("ab");
  int line = 0;
  try {
    s.GetAt(5);
  } catch (const AssertionFailure& e) {
    // The line comes from the exception, so the expected text doesn't depend on where the check
    // stands in Strn.cpp.
    line = e.line;
  }
  ASSERT_NE(line, 0);
  EXPECT_EQ(Body(), "Echec assertion module common/Strn.cpp (ligne " + std::to_string(line) +
                        "):\n\n< pas d'infos >\n\r\n");
}

TEST_F(LogTest, FatalErrorTracesThenThrows) {
  Open();
  try {
    FatalError("script %s: line %d", "q1.txt", 7);
    FAIL();
  } catch (const std::domain_error& e) {
    EXPECT_STREQ(e.what(), "script q1.txt: line 7");
    // The line is in the file by the time the exception is caught.
    EXPECT_EQ(Body(), "** FATAL ERROR: script q1.txt: line 7\n\r\n");
  }
  std::string big(2000, 'z');
  try {
    FatalError("%s", big.c_str());
  } catch (const std::domain_error& e) {
    EXPECT_EQ(std::string(e.what()).size(), 1023u);
  }
}

TEST_F(LogTest, WarningShowsTextVerbatim) {
  Open();
  // Text from outside (a file name, data) holding printf conversions.
  Warning("impossible d'ouvrir \"%s\"", "save%s%d%n 100%.sav");
  auto boxes = platform::TakeBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  // The text is formatted once. A second pass would take %s, %d and %n in the file name as
  // conversions with no arguments behind them.
  EXPECT_EQ(boxes[0].text, u"impossible d'ouvrir \"save%s%d%n 100%.sav\"");
  EXPECT_EQ(boxes[0].caption, u"Warning");
  EXPECT_EQ(boxes[0].icon, platform::BoxIcon::Warning);
  EXPECT_EQ(boxes[0].buttons, platform::BoxButtons::Ok);
  EXPECT_EQ(Body(), "** WARNING: impossible d'ouvrir \"save%s%d%n 100%.sav\"\n\r\n");
}

TEST_F(LogTest, WarningWithoutTraceStillShowsTheBox) {
  Warning("%d%%", 50);
  auto boxes = platform::TakeBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"50%");
}

TEST_F(LogTest, TraceFileOpenAtExitIsClosedCleanly) {
  path = dir / "exit.txt";
  // The block runs in a child process, so the trace of this process stays closed and the test
  // reads what the child left behind on exit.
  EXPECT_EXIT(
      {
        OpenTraceFile(path.c_str());
        Trace("last line");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  std::string all = testsupport::ReadFileBytes(path);
  // "last line" is 9 characters and CR LF 2, hence 11.
  EXPECT_EQ(all.substr(all.size() - 11), "last line\r\n");
}
