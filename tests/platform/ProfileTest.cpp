#include <gtest/gtest.h>

#include "DiskFixture.h"
#include "platform/Profile.h"

using namespace platform;

namespace {

class ProfileTest : public DiskFixture {
 protected:
  void SetUp() override {
    DiskFixture::SetUp();
    Install("System/wendrik.ini",
            "; settings\r\n"
            "[Paths]\r\n"
            "  Data =  C:\\GAME\\DATA  \r\n"
            "Quoted=\" spaced \"\r\n"
            "Single='x'\r\n"
            "Empty=\r\n"
            "Seven=1234567\r\n"
            "Six=123456\r\n"
            "\r\n"
            "[debug]\r\n"
            "TracesFiles=1\r\n"
            "Hex=0x1F\r\n"
            "Neg=-3\r\n"
            "Junk=12ab\r\n"
            "Word=abc\r\n"
            "[paths]\r\n"
            "Data=second section is never read\r\n");
  }
  std::string Read(const char* section, const char* key, const char* def, uint32_t size,
                   uint32_t* count = nullptr) {
    std::vector<char> buffer(size + 1, '#');
    uint32_t n = GetPrivateProfileString(section, key, def, buffer.data(), size, kFile);
    if (count) *count = n;
    EXPECT_EQ(buffer[size], '#') << "wrote past the buffer";
    return size ? std::string(buffer.data()) : std::string();
  }
  static constexpr const char* kFile = "C:\\SYSTEM\\WENDRIK.INI";
};

TEST_F(ProfileTest, ReadsStringsWithThePlatformsRules) {
  struct Case {
    const char* section;
    const char* key;
    const char* def;
    uint32_t size;
    const char* value;
    uint32_t count;
  } cases[] = {
      {"PATHS", "data", "d", 64, "C:\\GAME\\DATA", 12},
      {"Paths", "Quoted", "d", 64, " spaced ", 8},
      {"Paths", "Single", "d", 64, "x", 1},
      {"Paths", "Empty", "d", 64, "", 0},
      {"Paths", "Missing", "default  ", 64, "default", 7},
      {"Nowhere", "Data", nullptr, 64, "", 0},
      // At most size - 1 characters are copied; the count says how many.
      {"Paths", "Seven", "d", 8, "1234567", 7},
      {"Paths", "Seven", "d", 7, "123456", 6},
      {"Paths", "Six", "d", 8, "123456", 6},
      {"Paths", "Missing", "longdefault", 5, "long", 4},
      {"Paths", "Seven", "d", 1, "", 0},
  };
  for (auto& c : cases) {
    uint32_t count = 99;
    EXPECT_EQ(Read(c.section, c.key, c.def, c.size, &count), c.value) << c.key << " " << c.size;
    EXPECT_EQ(count, c.count) << c.key << " " << c.size;
  }
  char untouched = '#';
  EXPECT_EQ(GetPrivateProfileString("Paths", "Data", "", &untouched, 0, kFile), 0u);
  EXPECT_EQ(untouched, '#');
}

TEST_F(ProfileTest, ReadsIntegers) {
  struct Case {
    const char* key;
    int def;
    uint32_t value;
  } cases[] = {{"TracesFiles", 7, 1}, {"Hex", 7, 31},  {"Neg", 7, uint32_t(-3)}, {"Junk", 7, 12},
               {"Word", 7, 0},        {"Missing", 7, 7}};
  for (auto& c : cases) EXPECT_EQ(GetPrivateProfileInt("DEBUG", c.key, c.def, kFile), c.value) << c.key;
  EXPECT_EQ(GetPrivateProfileInt("Paths", "Empty", 5, kFile), 5u);
  EXPECT_EQ(GetPrivateProfileInt("Debug", "x", -1, "C:\\none.ini"), uint32_t(-1));
}

TEST_F(ProfileTest, ListsSectionsAndKeys) {
  char buffer[64];
  uint32_t n = GetPrivateProfileString("Debug", nullptr, "", buffer, sizeof buffer, kFile);
  EXPECT_EQ(std::string(buffer, n), std::string("TracesFiles\0Hex\0Neg\0Junk\0Word\0", 30));
  n = GetPrivateProfileString(nullptr, nullptr, "", buffer, 10, kFile);
  EXPECT_EQ(n, 8u);  // cut to size - 2 with two zeros
  EXPECT_EQ(std::string(buffer, 10), std::string("Paths\0de\0\0", 10));
}

TEST_F(ProfileTest, WritesInPlaceKeepingEveryOtherLine) {
  ASSERT_TRUE(WritePrivateProfileString("DEBUG", "tracesfiles", "0", kFile));
  ASSERT_TRUE(WritePrivateProfileString("Paths", "New", "v", kFile));
  ASSERT_TRUE(WritePrivateProfileString("Current profile", "user", "Jean", kFile));
  ASSERT_TRUE(WritePrivateProfileString("Paths", "Single", nullptr, kFile));
  // The installation is left alone; the overlay holds the new file.
  EXPECT_NE(tmp.Read("install/System/wendrik.ini").find("TracesFiles=1"), std::string::npos);
  EXPECT_EQ(tmp.Read("overlay/c/System/wendrik.ini"),
            "; settings\r\n"
            "[Paths]\r\n"
            "  Data =  C:\\GAME\\DATA  \r\n"
            "Quoted=\" spaced \"\r\n"
            "Empty=\r\n"
            "Seven=1234567\r\n"
            "Six=123456\r\n"
            "New=v\r\n"
            "\r\n"
            "[debug]\r\n"
            "TracesFiles=0\r\n"
            "Hex=0x1F\r\n"
            "Neg=-3\r\n"
            "Junk=12ab\r\n"
            "Word=abc\r\n"
            "[paths]\r\n"
            "Data=second section is never read\r\n"
            "\r\n"
            "[Current profile]\r\n"
            "user=Jean\r\n");
  EXPECT_EQ(Read("current PROFILE", "USER", "", 32), "Jean");
  EXPECT_EQ(GetPrivateProfileInt("Debug", "TracesFiles", 5, kFile), 0u);
  ASSERT_TRUE(WritePrivateProfileString("Debug", nullptr, nullptr, kFile));
  EXPECT_EQ(Read("Debug", "Hex", "gone", 32), "gone");
}

TEST_F(ProfileTest, CreatesAMissingFileWithCrLf) {
  ASSERT_TRUE(WritePrivateProfileString("Locale", "Lang", "fr", "C:\\System\\locale.ini"));
  ASSERT_TRUE(WritePrivateProfileString("Locale", "Name", "Fran\xE7" "ais", "C:\\System\\locale.ini"));
  EXPECT_EQ(tmp.Read("overlay/c/System/locale.ini"), "[Locale]\r\nLang=fr\r\nName=Fran\xE7" "ais\r\n");
  EXPECT_FALSE(WritePrivateProfileString("Locale", "Lang", "fr", "C:\\NoFolder\\x.ini"));
}

TEST_F(ProfileTest, AppendsAfterALastLineWithoutLineEnd) {
  Install("a.ini", "[S]\nk=1");
  ASSERT_TRUE(WritePrivateProfileString("S", "j", "2", "C:\\a.ini"));
  EXPECT_EQ(tmp.Read("overlay/c/a.ini"), "[S]\nk=1\r\nj=2\r\n");
}

}  // namespace
