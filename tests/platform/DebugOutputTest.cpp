// The debug output on the host's standard error: the game's Windows-1252 lines arrive as UTF-8,
// so tools that read the program's output as text take its accented lines.
#include <gtest/gtest.h>

#include <string>

#include "platform/DebugOutput.h"

namespace {

TEST(DebugOutput, StandardErrorGetsTheLinesInUtf8) {
  platform::SetDebugSinkStderr();
  testing::internal::CaptureStderr();
  platform::OutputDebugString(
      "D\xE9"
      "but constructeur\n");
  platform::OutputDebugString("plain\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "D\xC3\xA9"
            "but constructeur\nplain\n");
  // The capture keeps the game's own bytes.
  platform::SetDebugSinkCapture();
  platform::OutputDebugString("m\xE9moire\n");
  EXPECT_EQ(platform::TakeDebugCapture(), "m\xE9moire\n");
  platform::SetDebugSinkStderr();
}

// The console lines keep the game's bytes on standard output; a quiet run switches them off.
TEST(DebugOutput, ConsoleLinesGoToStandardOutputUnlessSwitchedOff) {
  testing::internal::CaptureStdout();
  platform::OutputConsole("le lieu est charg\xE9\n");
  platform::SetConsoleOutput(false);
  platform::OutputConsole("Fin LoadPerso \n");
  platform::SetConsoleOutput(true);
  platform::OutputConsole(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "le lieu est charg\xE9\n");
}

}  // namespace
