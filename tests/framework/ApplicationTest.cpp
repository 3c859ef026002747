/*
 * Checks how a command line is cut into arguments and joined back, and how an application run
 * ends: by an exit request, an escaping exception or a loop that runs out. The splitting tests
 * compare returned vectors directly. The ending tests install callbacks that count calls in static
 * fields, then a terminator hook prints those counts to standard error, where the parent process
 * matches them along with the exit code. The hooks must be installed before the run starts, since
 * the run does not return to the test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "framework/Application.h"
#include "framework/Timer.h"
#include "platform/Clock.h"
#include "platform/CommandLine.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"

namespace {

using namespace Vexagen;

// Copies the arguments into strings and also checks that the slots from the count up to
// kMaxArguments are null. With a full vector that loop has nothing to check.
std::vector<std::string> Split(const char* line) {
  char** vector = nullptr;
  int count = SplitCommandLine(line, vector);
  std::vector<std::string> arguments(vector, vector + count);
  for (int i = count; i < kMaxArguments; ++i) EXPECT_EQ(vector[i], nullptr) << "entry " << i;
  return arguments;
}

using Arguments = std::vector<std::string>;

TEST(CommandLineTest, SplitsLikeTheOriginalEntry) {
  struct Case {
    const char* line;
    Arguments expected;
  };
  // A quote opens a quoted argument only at the start of a word, and the closing quote ends that
  // argument even without a space after it. So "a b"c gives a b and c, while in a"b c"d the quotes
  // are dropped and the space still splits, giving ab and cd. An unclosed quote runs to the end of
  // the line.
  const Case cases[] = {
      {"", {}},
      {" \t  \t", {}},
      {"prog \"a b\"c", {"prog", "a b", "c"}},
      {"prog a\"b c\"d", {"prog", "ab", "cd"}},
      {"prog \"\"", {"prog", ""}},
      {"prog \"abc", {"prog", "abc"}},
      {"  prog\tone \t two  ", {"prog", "one", "two"}},
      {"\"C:\\Program Files\\wendrik.exe\" -x", {"C:\\Program Files\\wendrik.exe", "-x"}},
      {"prog \"a\"\"b\"", {"prog", "a", "b"}},
      {"prog a\"\"", {"prog", "a"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Split(c.line), c.expected) << "line [" << c.line << "]";
}

TEST(CommandLineTest, KeepsTheFirst256ArgumentsAndDropsTheOthers) {
  std::string line = "prog";
  // Builds 300 arguments, prog plus a1 to a299, so 44 must be dropped and the last one kept, at
  // index 255, is a255.
  for (int i = 1; i < 300; ++i) line += " a" + std::to_string(i);
  char** vector = nullptr;
  int count = SplitCommandLine(line.c_str(), vector);
  // A wrong count stops the test here, before the entries below are read.
  ASSERT_EQ(count, kMaxArguments);
  EXPECT_STREQ(vector[0], "prog");
  EXPECT_STREQ(vector[255], "a255");
}

TEST(CommandLineTest, JoinedArgumentsSplitBackUnchanged) {
  const Arguments cases[] = {
      {"wendrik"},
      {"/opt/my games/wendrik", "two words", "", "tab\there", "plain"},
  };
  for (const Arguments& arguments : cases)
    EXPECT_EQ(Split(platform::JoinCommandLine(arguments).c_str()), arguments);
  // The splitter cannot carry a double quote: the joiner drops them.
  EXPECT_EQ(Split(platform::JoinCommandLine({"say \"hi\"", "a\"b"}).c_str()),
            (Arguments{"say hi", "ab"}));
}

// The process-ending paths run in a child process: each re-executes this test alone, so the
// scheduler and the callback slots start fresh.
class EntryDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

  static inline int exitCalls = 0;
  static inline int exceptionCalls = 0;
  static inline std::string exceptionText;
  static inline int ticks = 0;

  // Reports, on standard error, how the process ends.
  static void ObserveTheEnd() {
    platform::SetClockMode(platform::ClockMode::Virtual);
    platform::ResetVirtualClock();
    platform::SetBoxEcho(false);
    SetExitCallback([](CApplication&) { ++exitCalls; });
    // The hook only reports and returns, so the exit code that each test expects has to come from
    // the caller.
    platform::SetTerminator([](int code) {
      std::fprintf(stderr, "end %d: ticks %d, exit %d, exception %d '%s', boxes %zu\n", code, ticks,
                   exitCalls, exceptionCalls, exceptionText.c_str(),
                   platform::TakeBoxRecords().size());
    });
  }
  static void CatchExceptions() {
    SetExceptionCallback([](const std::exception& e) {
      ++exceptionCalls;
      // The text is copied because the exception object does not outlive its handling.
      exceptionText = e.what();
    });
  }
  // A timer whose tick runs `tick` in the third pass.
  static void TickOnThirdPass(void (*tick)()) {
    // Both are static because the timer must outlive this function and a lambda without captures
    // can reach only statics. The action is set on the first call only, so use this once per
    // process.
    static CTimer timer;
    static void (*action)() = tick;
    timer.tickCallback = [](CTimer&) {
      if (++ticks == 3) action();
    };
    timer.StartNow();
  }
};

TEST_F(EntryDeathTest, ExitApplicationInsideATickEndsWithItsCodeAfterOneExitCall) {
  EXPECT_EXIT(
      {
        ObserveTheEnd();
        CatchExceptions();
        TickOnThirdPass([] { ExitApplication(3); });
        CApplication application;
        application.RunApplication(0, nullptr);
      },
      ::testing::ExitedWithCode(3), "end 3: ticks 3, exit 1, exception 0 '', boxes 0");
}

TEST_F(EntryDeathTest, AStandardExceptionFromATickGoesToTheExceptionFunctionAndEndsWithOne) {
  EXPECT_EXIT(
      {
        ObserveTheEnd();
        CatchExceptions();
        TickOnThirdPass([] { throw std::runtime_error("tick failed"); });
        CApplication application;
        application.RunApplication(0, nullptr);
      },
      ::testing::ExitedWithCode(1), "end 1: ticks 3, exit 0, exception 1 'tick failed', boxes 0");
}

TEST_F(EntryDeathTest, WithoutAnExceptionFunctionAnEscapingExceptionEndsQuietlyWithOne) {
  EXPECT_EXIT(
      {
        ObserveTheEnd();
        TickOnThirdPass([] { throw std::logic_error("no handler"); });
        CApplication application;
        application.RunApplication(0, nullptr);
      },
      ::testing::ExitedWithCode(1), "end 1: ticks 3, exit 0, exception 0 '', boxes 0");
}

// The timer is started before the run, so zero ticks shows that the loop was never entered.
TEST_F(EntryDeathTest, AnExceptionFromInitSkipsTheLoopAndTheExitFunction) {
  EXPECT_EXIT(
      {
        ObserveTheEnd();
        CatchExceptions();
        SetInitCallback([](CApplication&) { throw std::domain_error("init failed"); });
        TickOnThirdPass([] {});
        CApplication application;
        application.RunApplication(0, nullptr);
      },
      ::testing::ExitedWithCode(1), "end 1: ticks 0, exit 0, exception 1 'init failed', boxes 0");
}

TEST_F(EntryDeathTest, WinMainSplitsTheProcessLineRunsInitLoopAndExitThenEndsWithZero) {
  // The string passed to WinMain lacks the program name, so a count of 3 shows that the arguments
  // come from the line given to SetCommandLine. The brackets are escaped because the expected text
  // is a regular expression.
  EXPECT_EXIT(
      {
        ObserveTheEnd();
        static char instance;
        platform::SetCommandLine("\"/opt/my games/wendrik\" one \"two three\"");
        SetInitCallback([](CApplication&) {
          std::fprintf(stderr, "init: %d [%s] [%s] [%s], instance %d, show %d\n", ArgumentCount,
                       ArgumentVector[0], ArgumentVector[1], ArgumentVector[2],
                       AppInstance == &instance, ShowCommand);
          // A timer that ends by itself, so the loop returns.
          static CTimer timer;
          timer.duration = 0.001;
          timer.StartNow();
        });
        WinMain(&instance, nullptr, "one \"two three\"", platform::SW_SHOWNORMAL);
      },
      ::testing::ExitedWithCode(0),
      "init: 3 \\[/opt/my games/wendrik\\] \\[one\\] \\[two three\\], instance 1, show 1\n"
      "end 0: ticks 0, exit 1, exception 0 '', boxes 0");
}

TEST_F(EntryDeathTest, AnExitFunctionThatAsksToExitDoesNotRunAgain) {
  // This exit callback replaces the counting one from ObserveTheEnd, so it must be set afterwards.
  // Its nested request changes the code from 4 to 5, and the count stays at 1.
  EXPECT_EXIT(
      {
        ObserveTheEnd();
        SetExitCallback([](CApplication& application) {
          ++exitCalls;
          application.ExitApplication(5);
        });
        ExitApplication(4);
      },
      ::testing::ExitedWithCode(5), "end 5: ticks 0, exit 1,");
}

}  // namespace
