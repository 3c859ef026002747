/*
 * These tests check how command-line arguments and environment variables become one set of
 * options, and what applying those options does to the clocks. Most of them go through a helper
 * that feeds the parser a map in place of the process environment, so the outcome does not depend
 * on the machine. Whether a window backend exists is process-wide state that the fixture switches
 * on before each test and off afterwards. Applied options are process-wide too, so the last test
 * puts the defaults back before it ends.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "platform/Options.h"

namespace {

using platform::Options;
using Environment = std::map<std::string, std::string>;
using Arguments = std::vector<std::string>;

// The look-up tells an absent variable (nullopt) from one set to an empty string, which leaves it
// to the parser to treat both as unset. The lambda holds the map by reference, which is enough
// because the parser runs within this call.
platform::OptionsResult Parse(const Arguments& arguments, const Environment& environment) {
  return platform::ParseOptions(
      arguments, [&environment](const std::string& name) -> std::optional<std::string> {
        auto found = environment.find(name);
        if (found == environment.end()) return std::nullopt;
        return found->second;
      });
}

// A machine with a display and a window backend, where the run is not headless by default.
class OptionsTest : public ::testing::Test {
 protected:
  // Without a backend each run is headless, and the rows that expect a windowed run would fail.
  void SetUp() override { platform::SetWindowBackendAvailable(true); }
  void TearDown() override { platform::SetWindowBackendAvailable(false); }
  const Environment display{{"DISPLAY", ":0"}};
};

TEST_F(OptionsTest, CommandLineAndEnvironmentSetTheOptionsAndTheCommandLineWins) {
  struct Case {
    const char* name;
    Arguments arguments;
    Environment environment;
    bool headless;
    // The count that was asked for, with 0 meaning that none was given.
    int frames;
    // What FrameLimit() derives from the other two: the given count if there is one, otherwise 600
    // when headless and 0 when not. "--headless" alone therefore has frames 0 and limit 600, while
    // "--frames 5" gives 5 for both.
    int frameLimit;
    Arguments game;
  };
  // Each row states its whole environment, display included, because a missing or empty display
  // turns headless on. In "command line wins", WAYLAND_DISPLAY alone counts as a display,
  // --headless=0 beats the variable's 1 and --frames 3 beats its 9, which gives false, 3 and 3.
  const Case cases[] = {
      {"nothing", {}, {{"DISPLAY", ":0"}}, false, 0, 0, {}},
      {"headless", {"--headless"}, {{"DISPLAY", ":0"}}, true, 0, 600, {}},
      {"frames", {"--frames", "5"}, {{"DISPLAY", ":0"}}, false, 5, 5, {}},
      {"frames=", {"--frames=7", "--headless"}, {{"DISPLAY", ":0"}}, true, 7, 7, {}},
      {"environment",
       {},
       {{"DISPLAY", ":0"}, {"WENDRIK_HEADLESS", "1"}, {"WENDRIK_FRAMES", "9"}},
       true,
       9,
       9,
       {}},
      {"command line wins",
       {"--frames", "3", "--headless=0"},
       {{"WAYLAND_DISPLAY", "wayland-0"}, {"WENDRIK_HEADLESS", "1"}, {"WENDRIK_FRAMES", "9"}},
       false,
       3,
       3,
       {}},
      // A variable the command line overrides is not read: its bad value fails nothing.
      {"overridden variables are not read",
       {"--frames", "3", "--headless=1"},
       {{"DISPLAY", ":0"}, {"WENDRIK_HEADLESS", "maybe"}, {"WENDRIK_FRAMES", "abc"}},
       true,
       3,
       3,
       {}},
      {"empty variables are unset",
       {},
       {{"DISPLAY", ":0"}, {"WENDRIK_HEADLESS", ""}, {"WENDRIK_FRAMES", ""}},
       false,
       0,
       0,
       {}},
      {"no display", {}, {}, true, 0, 600, {}},
      {"empty display", {}, {{"DISPLAY", ""}}, true, 0, 600, {}},
      {"game arguments after --",
       {"--headless", "--", "one", "--frames", "-x"},
       {{"DISPLAY", ":0"}},
       true,
       0,
       600,
       {"one", "--frames", "-x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::OptionsResult result = Parse(c.arguments, c.environment);
    // An empty error means success. The options are looked at only after that, and a failure here
    // ends the test without trying the later rows.
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.options.headless, c.headless);
    EXPECT_EQ(result.options.frames, c.frames);
    EXPECT_EQ(result.options.FrameLimit(), c.frameLimit);
    EXPECT_EQ(result.options.game, c.game);
  }
}

TEST_F(OptionsTest, BadValuesAreRefusedWithTheirName) {
  struct Case {
    Arguments arguments;
    Environment environment;
    // Only the start of the message, so a row may leave out the tail, such as the quoted value or
    // the end of a shortened excerpt.
    const char* error;
  };
  // The thread rows sit just outside the accepted range of 1 to 256, at 0 and 257. The frame value
  // 99999999999 does not fit in 32 bits and must be refused, not wrapped to some other number.
  const Case cases[] = {
      {{"--frames", "0"}, {}, "--frames expects a positive whole number, not '0'"},
      {{"--frames", "-3"}, {}, "--frames expects a positive whole number, not '-3'"},
      {{"--frames=12x"}, {}, "--frames expects a positive whole number, not '12x'"},
      {{"--frames", "99999999999"}, {}, "--frames expects a positive whole number"},
      {{"--frames"}, {}, "--frames needs a value (N)"},
      {{"--headless=maybe"}, {}, "--headless expects 0 or 1, not 'maybe'"},
      // Switches take 1 or 0 only, as the help shows them.
      {{"--hal=yes"}, {}, "--hal expects 0 or 1, not 'yes'"},
      {{"--fullscreen=true"}, {}, "--fullscreen expects 0 or 1, not 'true'"},
      {{}, {{"WENDRIK_QUIET", "on"}}, "WENDRIK_QUIET expects 0 or 1, not 'on'"},
      {{"--fly"}, {}, "unknown option '--fly'"},
      // Anything that is not an option before "--" is refused, never passed on silently.
      {{"foo"}, {}, "unexpected argument 'foo'"},
      {{"--headless", "-x"}, {}, "unexpected argument '-x'"},
      // A bad value is quoted as a bounded, printable excerpt.
      {{"--frames", "1\x01" + std::string(100, 'z')},
       {},
       "--frames expects a positive whole number, not '1\\x01zzzz"},
      {{}, {{"WENDRIK_FRAMES", "many"}}, "WENDRIK_FRAMES expects a positive whole number"},
      {{}, {{"WENDRIK_HEADLESS", "2"}}, "WENDRIK_HEADLESS expects 0 or 1, not '2'"},
      {{"--threads", "0"}, {}, "--threads expects a positive whole number, not '0'"},
      {{"--threads=257"}, {}, "--threads expects at most 256 threads, not '257'"},
      {{}, {{"WENDRIK_THREADS", "all"}}, "WENDRIK_THREADS expects a positive whole number"},
  };
  for (const Case& c : cases) {
    std::string error = Parse(c.arguments, c.environment).error;
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test: a message that merely contains the expected text further on gives npos and fails.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << "got: " << error;
  }
}

TEST_F(OptionsTest, WithoutAWindowBackendTheRunIsHeadless) {
  // This undoes what SetUp did. A display is still passed in, so the missing backend alone must
  // make the run headless.
  platform::SetWindowBackendAvailable(false);
  EXPECT_TRUE(Parse({}, display).options.headless);
}

TEST_F(OptionsTest, HelpListsEveryOptionAndVariable) {
  EXPECT_TRUE(Parse({"--help"}, display).options.help);
  EXPECT_TRUE(Parse({"-h"}, display).options.help);
  EXPECT_TRUE(Parse({"--quiet"}, display).options.quiet);
  EXPECT_TRUE(Parse({}, {{"WENDRIK_QUIET", "1"}}).options.quiet);
  EXPECT_FALSE(Parse({}, display).options.noLogos);
  EXPECT_TRUE(Parse({"--no-logos"}, display).options.noLogos);
  EXPECT_TRUE(Parse({}, {{"WENDRIK_NO_LOGOS", "1"}}).options.noLogos);
  EXPECT_TRUE(Parse({"--version"}, display).options.version);
  // The thread count: 0 (the machine's cores) unless given; the command line wins.
  EXPECT_EQ(Parse({}, display).options.threads, 0);
  EXPECT_EQ(Parse({"--threads", "3"}, display).options.threads, 3);
  // Both sources give a valid count here, so the result of 2 rather than 8 shows which one takes
  // precedence.
  EXPECT_EQ(Parse({"--threads=2"}, {{"WENDRIK_THREADS", "8"}}).options.threads, 2);
  EXPECT_EQ(Parse({}, {{"WENDRIK_THREADS", "8"}}).options.threads, 8);
  std::string help = platform::OptionsHelp();
  // Each entry is looked for as a plain substring, so the help may change its order and layout
  // freely. An option or variable that is renamed in the help has to be renamed here as well.
  for (const char* word : {"--headless",
                           "--frames N",
                           "--help",
                           "--version",
                           "WENDRIK_HEADLESS=1",
                           "WENDRIK_FRAMES=N",
                           "DISPLAY",
                           "600",
                           "--quiet",
                           "--threads N",
                           "WENDRIK_THREADS=N",
                           "WENDRIK_QUIET",
                           "--no-logos",
                           "WENDRIK_NO_LOGOS=1",
                           "WENDRIK_DATA_HOME",
                           "WENDRIK_DRIVE_TABLE",
                           "WENDRIK_DRIVES",
                           "WENDRIK_REGISTRY",
                           "WENDRIK_RUNTIME_DIR",
                           "WENDRIK_HOST_VERSION",
                           "WENDRIK_TZ_OFFSET",
                           "WENDRIK_DATE_FORMAT",
                           "WENDRIK_TIME_FORMAT",
                           "WENDRIK_CPU",
                           "WENDRIK_DIRECTX",
                           "WENDRIK_FALLBACK_FONT"})
    EXPECT_NE(help.find(word), std::string::npos) << word;
  // Only the leading name and the space are fixed, so a new version number does not break the
  // test.
  EXPECT_EQ(platform::VersionText().rfind("wendrik ", 0), 0u);
}

TEST_F(OptionsTest, AHeadlessRunUsesTheVirtualClock) {
  Options options;
  options.headless = true;
  options.frames = 4;
  // This changes the state of the whole process, not just of this test, which is why the defaults
  // are applied again further down.
  platform::ApplyOptions(options);
  EXPECT_EQ(platform::GetClockMode(), platform::ClockMode::Virtual);
  EXPECT_EQ(platform::CurrentOptions().frames, 4);
  // Its date stands still, whatever the clocks do.
  const int64_t date = platform::TimeSeconds();
  // The constant is in milliseconds and TimeSeconds counts whole seconds, hence the division.
  EXPECT_EQ(date, platform::kHeadlessDateMs / 1000);
  // Three seconds are long enough to show in a value of whole seconds, if the date followed the
  // virtual clock.
  platform::SleepMs(3000);
  EXPECT_EQ(platform::TimeSeconds(), date);
  // Default options bring the real clock back. Without this call, later tests in the same process
  // would run on the virtual one.
  platform::ApplyOptions(Options{});
  EXPECT_EQ(platform::GetClockMode(), platform::ClockMode::Real);
  // This holds as long as the machine's own date lies after the fixed headless date.
  EXPECT_GT(platform::TimeSeconds(), date);
}

}  // namespace
