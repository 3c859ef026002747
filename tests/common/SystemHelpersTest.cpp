// The system helpers over profile files, the registry, drives, folders, dates, the instance
// marker, the window icon and the host platform.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "DiskFixture.h"
#include "TestSupport.h"
#include "common/Log.h"
#include "common/Node.h"
#include "common/System.h"
#include "platform/DateTime.h"
#include "platform/ErrorCodes.h"
#include "platform/HostVersion.h"
#include "platform/Instance.h"
#include "platform/MessageBox.h"
#include "platform/Path.h"
#include "platform/Registry.h"
#include "platform/WindowIcon.h"

using testsupport::AssertionFailure;
using testsupport::AssertionsThrow;

namespace {

// Drive C of the game is the fixture's install folder, so this names the file that SetUp installs
// as system/wendrik.ini.
constexpr const char* kIni = "C:\\SYSTEM\\WENDRIK.INI";

class IniHelpersTest : public DiskFixture {
 protected:
  void SetUp() override {
    DiskFixture::SetUp();
    Install("system/wendrik.ini",
            "[Paths]\r\nSeven=1234567\r\nSix=123456\r\nEmpty=\r\n[Debug]\r\nTracesFiles=1\r\n");
  }
};

// A value that fills the buffer cannot be told from one that was cut, so it counts as cut: the
// default is copied and the result is false. Seven characters and the terminator fit in 8 bytes
// but still fail, while a size of 9 succeeds. A missing key is no failure in itself, and a key
// that is present but blank gives an empty text instead of the default.
TEST_F(IniHelpersTest, ReadStringTakesAFullBufferAsCut) {
  struct Case {
    const char* key;
    const char* def;
    uint32_t size;
    const char* text;
    bool result;
  } cases[] = {
      {"Seven", "default", 8, "default", false},  // 7 characters fill a buffer of 8
      {"Six", "default", 8, "123456", true},
      {"Seven", "dflt", 9, "1234567", true},
      {"Missing", "dflt", 8, "dflt", true},
      {"Missing", nullptr, 8, "", true},
      {"Empty", "dflt", 8, "", true},
      // The default stands in with the same bound as the value.
      {"Seven", "a much longer default", 8, "a much ", false},
      {"Missing", "a much longer default", 8, "a much ", false},
  };
  for (auto& c : cases) {
    char buffer[16];
    // The sizes in the table stay below 16, so the byte just past the stated size is still inside
    // the array and must keep its mark.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(IniReadString(kIni, "Paths", c.key, buffer, c.size, c.def), c.result) << c.key;
    EXPECT_STREQ(buffer, c.text) << c.key << " " << c.size;
    EXPECT_EQ(buffer[c.size], '#') << "wrote past the buffer";
  }
}

TEST_F(IniHelpersTest, IntegersAndWrites) {
  // Section and key names are matched without regard to case.
  EXPECT_EQ(IniReadInt(kIni, "debug", "tracesfiles", 0), 1);
  EXPECT_EQ(IniReadInt(kIni, "debug", "missing", -4), -4);
  EXPECT_TRUE(IniWriteInt(kIni, "Debug", "TracesFiles", -12));
  EXPECT_TRUE(IniWriteString(kIni, "Current profile", "user", "Ana\xEFs"));
  EXPECT_EQ(IniReadInt(kIni, "debug", "tracesfiles", 0), -12);
  char buffer[16];
  EXPECT_TRUE(IniReadString(kIni, "CURRENT PROFILE", "USER", buffer, sizeof buffer, ""));
  EXPECT_STREQ(buffer, "Ana\xEFs");
  // The new value is read back through the game's path, yet the installed file keeps its old text:
  // writes go to another place than the install folder.
  EXPECT_EQ(tmp.Read("install/system/wendrik.ini").find("-12"), std::string::npos);
  AssertionsThrow guard;
  // Null is an assertion failure here, unlike RegWriteString, where it deletes the value.
  EXPECT_THROW(IniWriteString(kIni, "Debug", "x", nullptr), AssertionFailure);
  EXPECT_THROW(IniReadInt(nullptr, "Debug", "x", 0), AssertionFailure);
}

// Each test gets a registry of its own, kept in a text file in a temporary folder, so values do
// not carry over from one test to the next.
class RegHelpersTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetRegistryFile(tmp / "registry.txt"); }
  void TearDown() override { platform::SetRegistryFile(""); }
  testsupport::TempDir tmp;
};

// Differs from the profile helper in two ways. A text that is too long is handed over cut, still
// with the result false, instead of being replaced by the default. A missing value gives the
// default with false, where IniReadString answers true. For "abcdef" a size of 7 is just enough,
// and 6 leaves "abcde".
TEST_F(RegHelpersTest, ReadStringCutsToTheBuffer) {
  ASSERT_TRUE(RegWriteString("Maker", "Wendrik", "", "word", "abcdef"));
  ASSERT_TRUE(RegWriteInt("Maker", "Wendrik", "", "number", 7));
  struct Case {
    const char* name;
    const char* def;
    uint32_t size;
    const char* text;
    bool result;
  } cases[] = {
      {"word", "dflt", 4, "abc", false},
      {"word", "dflt", 7, "abcdef", true},
      {"word", "dflt", 6, "abcde", false},
      {"missing", "dflt", 8, "dflt", false},
      {"missing", nullptr, 8, "", false},
      {"number", "dflt", 8, "dflt", false},  // not text
      // The default is cut to the buffer too.
      {"missing", "a long default", 4, "a l", false},
  };
  for (auto& c : cases) {
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(RegReadString("Maker", "Wendrik", "", c.name, buffer, c.size, c.def), c.result)
        << c.name << " " << c.size;
    EXPECT_STREQ(buffer, c.text) << c.name << " " << c.size;
    EXPECT_EQ(buffer[c.size], '#') << "wrote past the buffer";
  }
  // An empty text that exists is a success. The buffer starts as "xyz" to show that it is really
  // overwritten, and not with the default.
  ASSERT_TRUE(RegWriteString("Maker", "Wendrik", "", "empty", ""));
  char buffer[4] = "xyz";
  EXPECT_TRUE(RegReadString("Maker", "Wendrik", "", "empty", buffer, 4, "dflt"));
  EXPECT_STREQ(buffer, "");
}

TEST_F(RegHelpersTest, IntegersNeedFourBytesOfTheRightType) {
  EXPECT_EQ(RegReadInt("Maker", "Wendrik", "Current profile", "FVInstalled", 5), 5);
  ASSERT_TRUE(RegWriteInt("Maker", "Wendrik", "Current profile", "FVInstalled", -2));
  // Key and value names are found whatever their case, and the sign survives storage.
  EXPECT_EQ(RegReadInt("maker", "WENDRIK", "current profile", "fvinstalled", 5), -2);
  ASSERT_TRUE(RegWriteString("Maker", "Wendrik", "Current profile", "user", "Jo"));
  // A text value is not converted, so the caller's default comes back.
  EXPECT_EQ(RegReadInt("Maker", "Wendrik", "Current profile", "user", 5), 5);
  // The helper returns 0 on failure, and the key it opens is the caller's to close.
  platform::RegKey key = RegOpenAppSubKey("Maker", "Wendrik", "Current profile");
  ASSERT_NE(key, 0u);
  // The type is right but the value has 2 bytes instead of 4, which has to count as no value
  // rather than be read past its end.
  const uint8_t two[2] = {1, 0};
  platform::RegSetValueEx(key, "short", platform::REG_DWORD, two, 2);
  platform::RegCloseKey(key);
  EXPECT_EQ(RegReadInt("Maker", "Wendrik", "Current profile", "short", 5), 5);
}

TEST_F(RegHelpersTest, WritingNullDeletesTheValueAndKeepsTheKey) {
  ASSERT_TRUE(RegWriteString("Maker", "Wendrik", "Current profile", "user", "Jo"));
  EXPECT_TRUE(RegWriteString("Maker", "Wendrik", "Current profile", "user", nullptr));
  char buffer[8];
  EXPECT_FALSE(RegReadString("Maker", "Wendrik", "Current profile", "user", buffer, 8, "none"));
  EXPECT_STREQ(buffer, "none");
  platform::RegKey key = 0;
  // Opening the key directly shows where the helpers store their values, under software in the
  // current user's hive, and that the key outlives its last value.
  EXPECT_EQ(
      platform::RegOpenKeyEx(platform::HKEY_CURRENT_USER,
                             "software\\Maker\\Wendrik\\Current profile", platform::KEY_READ, key),
      platform::ERROR_SUCCESS);
  platform::RegCloseKey(key);
  // The value is already gone, so deleting it a second time reports failure.
  EXPECT_FALSE(RegWriteString("Maker", "Wendrik", "Current profile", "user", nullptr));
}

TEST_F(RegHelpersTest, AppPathComesFromTheMachine) {
  char buffer[32];
  // Nothing is registered yet, so the look-up fails.
  EXPECT_FALSE(RegGetAppPath("Wendrik.exe", buffer, sizeof buffer));
  platform::RegKey key = 0;
  // The key is made in the machine's hive and in capitals, while the helper is asked for
  // "Wendrik.exe": the program name matches without regard to case.
  ASSERT_EQ(platform::RegCreateKeyEx(
                platform::HKEY_LOCAL_MACHINE,
                "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\WENDRIK.EXE",
                platform::KEY_ALL_ACCESS, key),
            platform::ERROR_SUCCESS);
  const char path[] = "C:\\GAME";
  // The size is that of the array, so the terminator is stored along with the seven characters.
  platform::RegSetValueEx(key, "Path", platform::REG_SZ, reinterpret_cast<const uint8_t*>(path),
                          sizeof path);
  platform::RegCloseKey(key);
  EXPECT_TRUE(RegGetAppPath("Wendrik.exe", buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "C:\\GAME");
  // The path needs 8 bytes with its terminator.
  EXPECT_FALSE(RegGetAppPath("Wendrik.exe", buffer, 4));  // too small: no open text
  // A program name of 300 characters makes the call fail rather than overrun anything built from
  // it.
  EXPECT_FALSE(RegGetAppPath(std::string(300, 'x').c_str(), buffer, sizeof buffer));
}

class DriveHelpersTest : public DiskFixture {
 protected:
  void SetUp() override {
    DiskFixture::SetUp();
    // D and F carry the same label in different case, one as a hard disk and one as a CD-ROM, and
    // E is a CD-ROM drive without a disc. The searches below have to tell these three apart.
    platform::SetDrive({'D', platform::DriveType::Fixed, tmp / "disk2", "WENDRIK", true, false});
    platform::SetDrive({'E', platform::DriveType::CdRom, "", "", false, false});
    platform::SetDrive({'F', platform::DriveType::CdRom, tmp / "disc", "wendrik", true, false});
    platform::SetDrive({'G', platform::DriveType::Removable, tmp / "stick", "STICK", true, false});
    std::filesystem::create_directories(tmp.Path() / "disc");
  }
  testsupport::QuietPlatform quiet;
};

TEST_F(DriveHelpersTest, FindsDrivesByTypeAndLabel) {
  // A root such as "E:\\" takes three characters and the terminator, so 4 is the smallest buffer
  // that will do.
  char root[4] = "xyz";
  EXPECT_TRUE(FindCdDrive(root));
  EXPECT_STREQ(root, "E:\\");  // the first CD-ROM drive, empty or not
  // The hard disk labelled WENDRIK is passed over; the empty CD-ROM drive shows no box.
  EXPECT_TRUE(FindDriveByVolume("WENDRIK", root, true));
  EXPECT_STREQ(root, "F:\\");
  // Without the restriction to CD-ROM drives the hard disk D comes first. F matched above although
  // its label is in small letters, so labels are compared without regard to case.
  EXPECT_TRUE(FindDriveByVolume("WENDRIK", root, false));
  EXPECT_STREQ(root, "D:\\");
  EXPECT_FALSE(FindDriveByVolume("OTHER", root, false));
  EXPECT_TRUE(platform::TakeBoxRecords().empty());
  platform::RemoveDrive('E');
  platform::RemoveDrive('F');
  EXPECT_FALSE(FindCdDrive(root));
  // A failed search empties the buffer instead of leaving the last root in it.
  EXPECT_STREQ(root, "");
}

// The letter at the start of the path decides, in either case. A path without a drive letter, or
// an empty one, is neither CD nor removable.
TEST_F(DriveHelpersTest, DriveKindsOfPaths) {
  struct Case {
    const char* path;
    bool cd;
    bool removable;
  } cases[] = {{"F:\\DATA\\X", true, false}, {"f:\\", true, false},     {"G:\\save", false, true},
               {"C:\\GAME", false, false},   {"DATA\\X", false, false}, {"", false, false}};
  for (auto& c : cases) {
    EXPECT_EQ(IsCdDrive(c.path), c.cd) << c.path;
    EXPECT_EQ(IsRemovableDrive(c.path), c.removable) << c.path;
  }
}

TEST_F(DriveHelpersTest, VolumeNameOfAnEmptyDriveShowsNoBox) {
  char label[16] = "junk";
  EXPECT_FALSE(GetVolumeName("E:\\", label, sizeof label));
  // The old content is cleared on failure, so a caller that ignores the result does not see a
  // stale label.
  EXPECT_STREQ(label, "");
  EXPECT_TRUE(platform::TakeBoxRecords().empty());
  EXPECT_TRUE(GetVolumeName("F:\\", label, sizeof label));
  EXPECT_STREQ(label, "wendrik");
  // "wendrik" needs 8 bytes with its terminator.
  EXPECT_FALSE(GetVolumeName("F:\\", label, 4));  // does not fit
  // The boxes are back on afterwards.
  std::string volume;
  // The same drive is asked directly, without the helper. A recorded box shows that the helper put
  // the box setting back after its own call.
  EXPECT_FALSE(platform::GetVolumeInformation("E:\\", volume));
  EXPECT_EQ(platform::TakeBoxRecords().size(), 1u);
}

using FolderHelpersTest = DiskFixture;

TEST_F(FolderHelpersTest, FoldersListsAndCopies) {
  Install("game/saves/b.sav", "b");
  Install("game/saves/A.SAV", "a");
  Install("game/saves/old/x");
  EXPECT_TRUE(IsDirectory("C:\\GAME\\SAVES"));
  EXPECT_FALSE(IsDirectory("C:\\GAME\\SAVES\\b.sav"));
  EXPECT_FALSE(IsDirectory("C:\\GAME\\NONE"));
  EXPECT_TRUE(CreateDir("C:\\GAME\\USER00"));
  // A folder that already exists counts as a failure, so callers that only need it to be there
  // have to test for it first.
  EXPECT_FALSE(CreateDir("C:\\GAME\\USER00"));
  EXPECT_TRUE(IsDirectory("c:\\game\\user00"));

  CNodeList list;
  // With false the subfolder is listed among the files. Names come sorted without regard to case,
  // and the entries for the folder itself and its parent are left out.
  EXPECT_TRUE(ListFiles("C:\\GAME\\SAVES\\*", false, &list));
  std::vector<std::string> names;
  for (CNode* n = list.GetHead(); n; n = n->GetNext()) names.push_back(n->GetName());
  EXPECT_EQ(names, (std::vector<std::string>{"A.SAV", "b.sav", "old"}));
  EXPECT_EQ(list.GetHead()->m_nId, 0);
  list.DeleteAll();
  // With true the subfolder "old" is left out and the two files remain.
  EXPECT_TRUE(ListFiles("C:\\GAME\\SAVES\\*.*", true, &list));
  EXPECT_EQ(list.GetCount(), 2);
  list.DeleteAll();
  // A pattern that matches nothing returns false and leaves the list empty.
  EXPECT_FALSE(ListFiles("C:\\GAME\\SAVES\\*.none", true, &list));
  EXPECT_EQ(list.GetCount(), 0);

  tmp.Write("disc/voice/v1.wav", "voice");
  platform::SetDrive({'D', platform::DriveType::CdRom, tmp / "disc", "WENDRIK", true, false});
  EXPECT_TRUE(CopyFileNormal("D:\\VOICE\\V1.WAV", "C:\\GAME\\USER00\\v1.wav"));
  // Files copied from a CD tend to arrive read-only. The copy is made normal, which is also what
  // lets the next copy overwrite it.
  EXPECT_EQ(platform::GetFileAttributes("C:\\GAME\\USER00\\v1.wav"),
            platform::FILE_ATTRIBUTE_NORMAL);
  EXPECT_TRUE(CopyFileNormal("D:\\VOICE\\V1.WAV", "C:\\GAME\\USER00\\v1.wav"));  // overwrites
  EXPECT_FALSE(CopyFileNormal("D:\\VOICE\\none.wav", "C:\\GAME\\USER00\\n.wav"));

  char folder[32];
  ASSERT_TRUE(platform::SetCurrentDirectory("C:\\GAME"));
  // The name is resolved against the current folder, then the file part is removed and the last
  // backslash kept. The result has 14 characters, so it fits in 32 bytes and not in 8.
  EXPECT_TRUE(GetFullDirectory("saves\\b.sav", folder, sizeof folder));
  EXPECT_STREQ(folder, "C:\\GAME\\saves\\");
  EXPECT_FALSE(GetFullDirectory("saves\\b.sav", folder, 8));
  // From C:\\GAME the first step up reaches the root and the second would leave the drive, so
  // there is no such folder.
  EXPECT_FALSE(GetFullDirectory("..\\..\\b.sav", folder, sizeof folder));
}

// The clock and the time zone are global to the platform, so both are given back to the host after
// each test.
class DateHelpersTest : public ::testing::Test {
 protected:
  void TearDown() override {
    platform::SetTimeSource(nullptr);
    platform::UseHostTimeZone();
  }
};

TEST_F(DateHelpersTest, UtcTimeAndLocalFormats) {
  platform::SetTimeSource([] { return int64_t(1798761599000); });  // 2026-12-31 23:59:59 UTC
  // Two hours ahead of UTC. One second before the new year in UTC is 01:59:59 on January 1st in
  // local time, so the local date differs in day, month and year.
  platform::SetTimeZoneOffset(120);
  int dow, day, month, year, hour, minute, second;
  GetUtcTime(dow, day, month, year, hour, minute, second);
  // Days of the week count from Sunday as 0, so 4 is a Thursday.
  EXPECT_EQ((std::vector<int>{dow, day, month, year, hour, minute, second}),
            (std::vector<int>{4, 31, 12, 2026, 23, 59, 59}));
  char text[16];
  EXPECT_TRUE(FormatLocalDate(dow, day, month, year, hour, minute, second, text, sizeof text));
  EXPECT_STREQ(text, "01/01/27");
  EXPECT_TRUE(FormatLocalTime(dow, day, month, year, hour, minute, second, text, sizeof text));
  EXPECT_STREQ(text, "01:59:59");
  // The time needs 9 bytes with its terminator.
  EXPECT_FALSE(FormatLocalTime(dow, day, month, year, hour, minute, second, text, 5));
  // February 31st does not exist, and the failure is reported instead of the date rolling over
  // into March.
  EXPECT_FALSE(FormatLocalDate(0, 31, 2, 2026, 0, 0, 0, text, sizeof text));
}

// The child is forked before the parent takes the marker, so it inherits none and asks as a true
// second copy. The pipe gives the order: the parent takes the marker, then writes one byte, and
// the child asks after reading it. The answer travels back as the exit status, 42 for "already
// running".
TEST(InstanceHelper, SecondCopyInAnotherProcessSeesTheMarker) {
  testsupport::TempDir tmp;
  platform::SetRuntimeFolder(tmp.Path().string());
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The second copy: waits until the first holds the marker, then asks.
    char c;
    // The child drops its copy of the write end. Otherwise its read could not see the end of the
    // pipe if the parent gave up before writing, and the child would wait forever.
    close(go[1]);
    if (read(go[0], &c, 1) != 1) _exit(3);
    // _exit ends the child without running the test framework's code or the exit handlers a second
    // time.
    _exit(IsAlreadyRunning("_WENDRIK_") ? 42 : 1);
  }
  close(go[0]);
  EXPECT_FALSE(IsAlreadyRunning("_WENDRIK_"));
  ASSERT_EQ(write(go[1], "g", 1), 1);
  close(go[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 42);
  {
    AssertionsThrow guard;
    EXPECT_THROW(IsAlreadyRunning("_WENDRIK_"), AssertionFailure);  // twice in one process
  }
  ReleaseInstanceMarker();
  // Starts as true, so the false checked below must come from the call.
  bool existed = true;
  int marker = platform::CreateInstanceMarker("_WENDRIK_", existed);
  EXPECT_FALSE(existed);  // released
  platform::CloseInstanceMarker(marker);
  platform::SetRuntimeFolder("");
}

TEST(WindowIconHelper, SetsTheGamesIcon) {
  // The address of a local serves as the window handle. Icons are remembered under it, so the
  // entry is removed before the variable goes out of scope.
  int window = 0;
  EXPECT_FALSE(SetWindowIconBig(nullptr, nullptr));
  EXPECT_TRUE(SetWindowIconBig(nullptr, &window));
  EXPECT_EQ(platform::GetWindowIcon(&window, true), 102);
  EXPECT_TRUE(SetWindowIconBig(nullptr, &window));  // setting it again is no failure
  platform::ForgetWindowIcons(&window);
}

class HostPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(OpenTraceFile((tmp / "trace.txt").c_str())); }
  void TearDown() override {
    if (TraceFile.IsOpen()) TraceFile.Close();
    platform::ResetHostVersion();
  }
  // Maps drive C onto the host's root, so the trace file in the temporary folder can be opened by
  // its host path.
  HostPathsOnDriveC hostPaths;
  testsupport::TempDir tmp;
};

// Windows 9x packs the version into the high bits of its build number, and the log shows that
// number as it is: for 4.10.1998 it is (4 << 24) + (10 << 16) + 1998 = 67766222. Win32s and the NT
// line give the plain build. Builds 950 and 1111 of version 4.0 separate the two releases of
// Windows 95. An unknown platform and a version that cannot be read both give 0.
TEST_F(HostPlatformTest, IdentifiesTheSystemAndLogsIt) {
  struct Case {
    const char* version;
    int result;
    const char* line;
  } cases[] = {
      {"win32s 1.30.172", 1, "** WARNING: plateforme h\xF4te = Win32s (1.30.172)\n"},
      {"9x 4.10.1998", 4, "INFO: plateforme h\xF4te = Windows 98+ (4.10.67766222)\n"},
      {"9x 4.0.1111", 3, "INFO: plateforme h\xF4te = Windows 95 OS/R2 (4.0.67109975)\n"},
      {"9x 4.0.950", 2, "INFO: plateforme h\xF4te = Windows 95 OS/R1 (4.0.67109814)\n"},
      {"nt 5.0.2195", 5, "INFO: plateforme h\xF4te = Windows 2000 (5.0.2195)\n"},
      {"nt 4.0.1381", 6, "** WARNING: plateforme h\xF4te = Windows NT (4.0.1381)\n"},
      {"none", 0,
       "** WARNING: impossible de d\xE9terminer la version de la plateforme h\xF4te...\n"},
      {"3 1.0.0", 0,
       "** WARNING: impossible de d\xE9terminer la version de la plateforme h\xF4te...\n"},
  };
  // The search goes on behind the last line found. The last two cases expect the same text, and a
  // search from the start would find the first one's line for both.
  size_t seen = 0;
  for (auto& c : cases) {
    ASSERT_TRUE(platform::SetHostVersion(c.version)) << c.version;
    EXPECT_EQ(GetHostPlatform(), c.result) << c.version;
    std::string trace = tmp.Read("trace.txt");
    size_t at = trace.find(c.line, seen);
    EXPECT_NE(at, std::string::npos) << c.version << "\n" << trace.substr(seen);
    if (at != std::string::npos) seen = at + std::strlen(c.line);
  }
}

}  // namespace
