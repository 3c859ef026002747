/*
 * Checks how display options are parsed from arguments, with the parser's environment lookups
 * answered from a map the test supplies.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/Options.h"

namespace {

platform::OptionsResult Parse(const std::vector<std::string>& arguments,
                              const std::map<std::string, std::string>& environment = {}) {
  return platform::ParseOptions(
      arguments, [&environment](const std::string& name) -> std::optional<std::string> {
        auto found = environment.find(name);
        // An absent name gives nullopt, which stays distinct from a variable set to an empty
        // string.
        if (found == environment.end()) return std::nullopt;
        return found->second;
      });
}

TEST(DisplayOptionsTest, ScreenshotFormatAndHardwareDevice) {
  // Covers both spellings: the value as the next argument, and the value after an equals sign.
  platform::OptionsResult r =
      Parse({"--screenshot", "out.tga", "--display-format=r5g5b5", "--hal=0"});
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.options.screenshot, "out.tga");
  EXPECT_EQ(r.options.displayFormat, "r5g5b5");
  EXPECT_FALSE(r.options.hal);

  platform::OptionsResult defaults = Parse({});
  EXPECT_EQ(defaults.options.screenshot, "");
  EXPECT_EQ(defaults.options.displayFormat, "r5g6b5");
  EXPECT_TRUE(defaults.options.hal);

  platform::OptionsResult env = Parse({}, {{"WENDRIK_SCREENSHOT", "shot.tga"}});
  EXPECT_EQ(env.options.screenshot, "shot.tga");

  // A missing value must be an error in either spelling, because an empty screenshot is also the
  // default and the mistake would otherwise go unnoticed.
  EXPECT_NE(Parse({"--screenshot"}).error, "");
  EXPECT_NE(Parse({"--screenshot="}).error, "");
  EXPECT_NE(Parse({"--display-format", "r8g8b8"}).error, "");
  EXPECT_NE(platform::OptionsHelp().find("--screenshot FILE"), std::string::npos);
}

}  // namespace
