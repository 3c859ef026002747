// The platform's text on the host's standard output and error: a terminal gets the game's
// Windows-1252 lines in the encoding of the user's locale; a pipe or a file gets the game's own
// bytes, as the trace file holds them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "platform/DebugOutput.h"

namespace {

// What one stream (1 or 2) shows while a pseudo-terminal stands for it: the bytes the terminal
// received from `write`, without the terminal's own line-end translation.
std::string OnTerminal(int fd, const std::function<void()>& write) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return "no terminal";
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  termios raw{};
  tcgetattr(slave, &raw);
  cfmakeraw(&raw);
  tcsetattr(slave, TCSANOW, &raw);
  std::FILE* stream = fd == 1 ? stdout : stderr;
  std::fflush(stream);
  const int saved = dup(fd);
  dup2(slave, fd);
  write();
  std::fflush(stream);
  dup2(saved, fd);
  close(saved);
  close(slave);
  std::string shown;
  char buffer[256];
  pollfd ready{master, POLLIN, 0};
  while (poll(&ready, 1, 100) > 0 && (ready.revents & POLLIN)) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    shown.append(buffer, size_t(n));
  }
  close(master);
  return shown;
}

class DebugOutputTest : public testing::Test {
 protected:
  void TearDown() override {
    platform::SetTerminalCodeset("");
    platform::SetDebugSinkStderr();
    platform::SetConsoleOutput(true);
  }
};

// "chargé" on a terminal, by the locale's codeset: UTF-8, Latin-1, plain ASCII.
TEST_F(DebugOutputTest, ATerminalGetsTheLinesInTheLocalesEncoding) {
  struct Case {
    const char* codeset;
    const char* shown;
  } cases[] = {
      {"UTF-8", "charg\xC3\xA9"},
      {"ISO-8859-1", "charg\xE9"},
      {"ANSI_X3.4-1968", "charg?"},
  };
  platform::SetDebugSinkStderr();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codeset);
    platform::SetTerminalCodeset(c.codeset);
    const std::string line = std::string("le lieu est ") + c.shown + "\n";
    EXPECT_EQ(OnTerminal(2, [] { platform::OutputDebugString("le lieu est charg\xE9\n"); }), line)
        << "the debug output on standard error";
    EXPECT_EQ(OnTerminal(1, [] { platform::OutputConsole("le lieu est charg\xE9\n"); }), line)
        << "a console line on standard output";
    EXPECT_EQ(OnTerminal(2,
                         [] {
                           platform::WriteHostText(
                               stderr, std::u16string_view(u"le lieu est charg\u00E9\n"));
                         }),
              line)
        << "a message box's echo";
  }
}

// Elsewhere the bytes are the game's, whatever the locale: the program's tests read them as
// Windows-1252.
TEST_F(DebugOutputTest, APipeOrAFileGetsTheGamesBytes) {
  platform::SetTerminalCodeset("UTF-8");
  platform::SetDebugSinkStderr();
  testing::internal::CaptureStderr();
  platform::OutputDebugString(
      "D\xE9"
      "but constructeur\n");
  platform::WriteHostText(stderr, std::u16string_view(u"[box] Ins\u00E9rez le disque \u20AC\n"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "D\xE9"
            "but constructeur\n[box] Ins\xE9rez le disque \x80\n");
  testing::internal::CaptureStdout();
  platform::OutputConsole("le lieu est charg\xE9\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "le lieu est charg\xE9\n");
  // The capture keeps the game's own bytes.
  platform::SetDebugSinkCapture();
  platform::OutputDebugString("m\xE9moire\n");
  EXPECT_EQ(platform::TakeDebugCapture(), "m\xE9moire\n");
}

// The conversion for a terminal: characters the codeset lacks are transliterated or replaced,
// bytes that are not UTF-8 become one '?'; a codeset the host cannot convert to leaves UTF-8.
TEST_F(DebugOutputTest, ConversionToTheTerminalsCodeset) {
  struct Case {
    const char* codeset;
    const char* utf8;
    const char* out;
  } cases[] = {
      {"utf8", "\xE2\x82\xAC \xC3\xA9", "\xE2\x82\xAC \xC3\xA9"},
      {"CP1252", "\xE2\x82\xAC \xC3\xA9", "\x80 \xE9"},
      {"ISO-8859-15", "\xE2\x82\xAC \xC3\xA9", "\xA4 \xE9"},
      {"ISO-8859-1", "a\xE2\x80\xA6z", "a...z"},
      {"ANSI_X3.4-1968", "a\xFF\xC3\xA9z", "a??z"},
      {"NO-SUCH-CODESET", "\xC3\xA9", "\xC3\xA9"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::Utf8ToCodeset(c.utf8, c.codeset), c.out) << c.codeset;
}

// The console lines go to standard output unless a quiet run switched them off.
TEST_F(DebugOutputTest, ConsoleLinesGoToStandardOutputUnlessSwitchedOff) {
  testing::internal::CaptureStdout();
  platform::OutputConsole("Debut LoadPerso \n");
  platform::SetConsoleOutput(false);
  platform::OutputConsole("Fin LoadPerso \n");
  platform::SetConsoleOutput(true);
  platform::OutputConsole(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Debut LoadPerso \n");
}

}  // namespace
