/*
 * Tests ini files read and written through the private-profile calls, with the file present in up
 * to two layers: the installation and an overlay. Reads look in the overlay's copy first and fall
 * back to the installation key by key. Writes go to the overlay, and the first one copies the
 * whole installed file there before changing it. Later expectations in a test therefore depend on
 * the writes before them.
 */
#include <gtest/gtest.h>

#include "DiskFixture.h"
#include "platform/Profile.h"

using namespace platform;

namespace {

class ProfileTest : public DiskFixture {
 protected:
  void SetUp() override {
    DiskFixture::SetUp();
    // The lines hold the odd cases the tests look for: padding around a value, both kinds of
    // quotes, an empty value, digits followed by letters, and a second [paths] that differs in
    // case. The write test compares the whole text, so a change here must be made there too.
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
    // One extra byte past the given size holds '#', so a write beyond the buffer is noticed.
    std::vector<char> buffer(size + 1, '#');
    uint32_t n = GetPrivateProfileString(section, key, def, buffer.data(), size, kFile);
    if (count) *count = n;
    EXPECT_EQ(buffer[size], '#') << "wrote past the buffer";
    // With size 0 nothing is written, not even a closing zero, so the buffer must not be read as a
    // string.
    return size ? std::string(buffer.data()) : std::string();
  }
  // The case differs from the installed name, so lookups through this path also test that case is
  // ignored.
  static constexpr const char* kFile = "C:\\SYSTEM\\WENDRIK.INI";
};

// Spaces inside quotes are kept and counted, so " spaced " gives 8, while trailing spaces of a
// default are cut and a null default reads as empty. A seven-character value needs size 8 for its
// closing zero; size 1 leaves room for that zero alone.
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
    // Negative numbers come back wrapped to unsigned, so -3 is 4294967293. Reading stops at the
    // first character that is no digit: "12ab" gives 12, and "abc" gives 0 rather than the
    // default.
    uint32_t value;
  } cases[] = {{"TracesFiles", 7, 1}, {"Hex", 7, 31}, {"Neg", 7, uint32_t(-3)},
               {"Junk", 7, 12},       {"Word", 7, 0}, {"Missing", 7, 7}};
  for (auto& c : cases)
    EXPECT_EQ(GetPrivateProfileInt("DEBUG", c.key, c.def, kFile), c.value) << c.key;
  // An empty value counts as no number and gives the default, unlike "abc" above.
  EXPECT_EQ(GetPrivateProfileInt("Paths", "Empty", 5, kFile), 5u);
  EXPECT_EQ(GetPrivateProfileInt("Debug", "x", -1, "C:\\none.ini"), uint32_t(-1));
}

TEST_F(ProfileTest, ListsSectionsAndKeys) {
  char buffer[64];
  uint32_t n = GetPrivateProfileString("Debug", nullptr, "", buffer, sizeof buffer, kFile);
  // The count takes in the zero after each name: 12 + 4 + 4 + 5 + 5 = 30. The length must be
  // passed, or the expected string would end at its first zero.
  EXPECT_EQ(std::string(buffer, n), std::string("TracesFiles\0Hex\0Neg\0Junk\0Word\0", 30));
  n = GetPrivateProfileString(nullptr, nullptr, "", buffer, 10, kFile);
  EXPECT_EQ(n, 8u);  // cut to size - 2 with two zeros
  EXPECT_EQ(std::string(buffer, 10), std::string("Paths\0de\0\0", 10));
}

TEST_F(ProfileTest, WritesInPlaceKeepingEveryOtherLine) {
  // Section and key match in any case, and the line keeps the file's spelling: TracesFiles, not
  // tracesfiles.
  ASSERT_TRUE(WritePrivateProfileString("DEBUG", "tracesfiles", "0", kFile));
  // A new key goes after the section's last key and before the blank line that follows it.
  ASSERT_TRUE(WritePrivateProfileString("Paths", "New", "v", kFile));
  ASSERT_TRUE(WritePrivateProfileString("Current profile", "user", "Jean", kFile));
  // A null value deletes the key's line.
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
  // A null key deletes the whole section. The installation has no such section, so the read below
  // gets the default.
  ASSERT_TRUE(WritePrivateProfileString("Current profile", nullptr, nullptr, kFile));
  EXPECT_EQ(Read("Current profile", "user", "gone", 32), "gone");
  // What the game deletes from its copy, the installation still has.
  ASSERT_TRUE(WritePrivateProfileString("Debug", nullptr, nullptr, kFile));
  EXPECT_EQ(tmp.Read("overlay/c/System/wendrik.ini").find("Hex="), std::string::npos);
  EXPECT_EQ(Read("Debug", "Hex", "gone", 32), "0x1F");
  // Single was deleted from the copy earlier, so this value comes from the installation.
  EXPECT_EQ(Read("Paths", "Single", "gone", 32), "x");
}

// The overlay's copy was written by an older installation; the installation has since gained
// keys and a section. Written keys win, missing ones come from the installation.
TEST_F(ProfileTest, OverlayCopyIsALayerOverTheInstallation) {
  // The two layers spell the file name in different case and must still be taken as the same file.
  Overlay("System/WENDRIK.INI",
          "[Paths]\r\n"
          "Data=C:\\OLD\r\n"
          "Empty=\r\n"
          "[Debug]\r\n"
          "TracesFiles=0\r\n");
  Install("System/wendrik.ini",
          "[Paths]\r\n"
          "Data=C:\\NEW\r\n"
          "Empty=filled\r\n"
          "Scenario=2\r\n"
          "[Debug]\r\n"
          "TracesFiles=1\r\n"
          "Hex=0x1F\r\n"
          "[Game]\r\n"
          "Quest=3\r\n");
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"Paths", "Data", "C:\\OLD"},  // the copy's value wins
      {"Paths", "Empty", ""},        // so does an empty one
      {"PATHS", "scenario", "2"},    // a key the copy lacks
      {"Game", "Quest", "3"},        // a section the copy lacks
      {"Game", "Missing", "def"},
  };
  for (auto& c : cases) EXPECT_EQ(Read(c.section, c.key, "def", 32), c.value) << c.key;
  EXPECT_EQ(GetPrivateProfileInt("Debug", "TracesFiles", 7, kFile), 0u);
  EXPECT_EQ(GetPrivateProfileInt("Debug", "Hex", 7, kFile), 31u);
  EXPECT_EQ(GetPrivateProfileInt("Paths", "Scenario", 7, kFile), 2u);

  char names[64];
  uint32_t n = GetPrivateProfileString(nullptr, nullptr, "", names, sizeof names, kFile);
  // Names from both layers are merged without repeats, the copy's first and then those the
  // installation adds: 6 + 6 + 5 = 17.
  EXPECT_EQ(std::string(names, n), std::string("Paths\0Debug\0Game\0", 17));
  n = GetPrivateProfileString("paths", nullptr, "", names, sizeof names, kFile);
  EXPECT_EQ(std::string(names, n), std::string("Data\0Empty\0Scenario\0", 20));

  // A key the game writes wins over the installation's; deleted, the installation's shows again.
  ASSERT_TRUE(WritePrivateProfileString("Paths", "Scenario", "5", kFile));
  EXPECT_EQ(Read("Paths", "Scenario", "def", 32), "5");
  ASSERT_TRUE(WritePrivateProfileString("Paths", "Scenario", nullptr, kFile));
  EXPECT_EQ(Read("Paths", "Scenario", "def", 32), "2");
  // Writes change the copy alone, whole.
  EXPECT_EQ(tmp.Read("overlay/c/System/WENDRIK.INI"),
            "[Paths]\r\nData=C:\\OLD\r\nEmpty=\r\n[Debug]\r\nTracesFiles=0\r\n");
  EXPECT_NE(tmp.Read("install/System/wendrik.ini").find("Scenario=2"), std::string::npos);
}

TEST_F(ProfileTest, CreatesAMissingFileWithCrLf) {
  ASSERT_TRUE(WritePrivateProfileString("Locale", "Lang", "fr", "C:\\System\\locale.ini"));
  // The literal is split because "\xE7a" would be read as one longer hex escape, 'a' being a hex
  // digit.
  ASSERT_TRUE(WritePrivateProfileString("Locale", "Name",
                                        "Fran\xE7"
                                        "ais",
                                        "C:\\System\\locale.ini"));
  EXPECT_EQ(tmp.Read("overlay/c/System/locale.ini"),
            "[Locale]\r\nLang=fr\r\nName=Fran\xE7"
            "ais\r\n");
  // A missing file is created, but a missing folder is not, and the write fails.
  EXPECT_FALSE(WritePrivateProfileString("Locale", "Lang", "fr", "C:\\NoFolder\\x.ini"));
}

TEST_F(ProfileTest, AppendsAfterALastLineWithoutLineEnd) {
  Install("a.ini", "[S]\nk=1");
  ASSERT_TRUE(WritePrivateProfileString("S", "j", "2", "C:\\a.ini"));
  // The old LF stays as it was; the unfinished last line gets CR LF before the new key is added.
  EXPECT_EQ(tmp.Read("overlay/c/a.ini"), "[S]\nk=1\r\nj=2\r\n");
  // A lone CR at the end is no line end: the new section must not be glued to it.
  Install("b.ini", "x\r\n\r");
  ASSERT_TRUE(WritePrivateProfileString("T", "k", "v", "C:\\b.ini"));
  EXPECT_EQ(tmp.Read("overlay/c/b.ini"), "x\r\n\r\n[T]\r\nk=v\r\n");
  char value[4];
  // Finding the key shows that [T] stands on a line of its own.
  EXPECT_EQ(GetPrivateProfileString("T", "k", "", value, 4, "C:\\b.ini"), 1u);
}

}  // namespace
