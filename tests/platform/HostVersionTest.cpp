/*
 * Checks the Windows version the platform layer reports: the default, one chosen by a text, none
 * at all, and a request whose size field is wrong.
 */
#include <gtest/gtest.h>

#include "platform/HostVersion.h"

using namespace platform;

namespace {

TEST(HostVersion, DefaultIsWindows2000AndCanBeChosen) {
  ResetHostVersion();
  OsVersionInfo info;
  ASSERT_TRUE(GetVersionEx(info));
  EXPECT_EQ(info.platformId, VER_PLATFORM_WIN32_NT);
  EXPECT_EQ(info.majorVersion, 5u);
  EXPECT_EQ(info.minorVersion, 0u);
  EXPECT_EQ(info.buildNumber, 2195u);

  // Build 1111 is 0x457 and major 4 fills the top byte, which gives 0x04000457 below.
  ASSERT_TRUE(SetHostVersion("9x 4.0.1111"));
  ASSERT_TRUE(GetVersionEx(info));
  EXPECT_EQ(info.platformId, VER_PLATFORM_WIN32_WINDOWS);
  EXPECT_EQ(info.buildNumber, 0x04000457u);  // 9x keeps major and minor in the high word

  EXPECT_FALSE(SetHostVersion("windows"));
  ASSERT_TRUE(SetHostVersion("none"));
  EXPECT_FALSE(GetVersionEx(info));
  ASSERT_TRUE(SetHostVersion("nt 4.0.1381"));
  OsVersionInfo wrong;
  wrong.size = 156;
  EXPECT_FALSE(GetVersionEx(wrong));
  ResetHostVersion();
}

}  // namespace
