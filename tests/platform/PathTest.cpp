/*
 * These tests check how Windows-style paths are parsed and mapped to host files, and how searches,
 * folder creation, copies and attributes work on top of that mapping. A path is first made
 * canonical against the current folder, then each component is matched on disk without regard to
 * case. Drive C is made of two host trees below a temporary folder: "install", which stays
 * unchanged, and "overlay/c", which receives the writes and is read first. The fixture's helpers
 * put files into either tree, and the tests compare host paths, contents and error codes.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "DiskFixture.h"
#include "platform/Errors.h"
#include "platform/Path.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

struct ParseCase {
  const char* current;
  const char* path;
  uint32_t error;
  // Compared only when the expected error is 0, so the failing rows leave it empty.
  const char* canonical;
};

class ParsePathTest : public DiskFixture, public ::testing::WithParamInterface<ParseCase> {};

TEST_P(ParsePathTest, GivesCanonicalFormOrError) {
  const ParseCase& c = GetParam();
  // SetCurrentDirectory refuses a folder that does not exist, so the folders named by the rows are
  // made first. They are lower case on the host and still match C:\GAME\DATA.
  fs::create_directories(tmp.Path() / "install/game/data");
  ASSERT_TRUE(SetCurrentDirectory(c.current));
  WinPath parsed;
  EXPECT_EQ(ParsePath(c.path, parsed), c.error) << c.path;
  if (c.error == ERROR_SUCCESS) EXPECT_EQ(FormatPath(parsed), c.canonical) << c.path;
}

// "C:file" continues from C's current folder, while "D:file" starts at D's root because the
// current folder is on C. In the row with four "..", C:\GAME\DATA\x is three levels deep, so the
// fourth step would pass the root and the path is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParsePathTest,
    ::testing::Values(
        ParseCase{"C:\\", "C:\\GAME\\SYSTEM\\WENDRIK.INI", 0, "C:\\GAME\\SYSTEM\\WENDRIK.INI"},
        ParseCase{"C:\\", "c:/game//data/", 0, "C:\\game\\data"},
        ParseCase{"C:\\GAME", "640X480\\IntMenu.txt", 0, "C:\\GAME\\640X480\\IntMenu.txt"},
        ParseCase{"C:\\GAME\\DATA", "..\\SYSTEM\\.\\x.ini", 0, "C:\\GAME\\SYSTEM\\x.ini"},
        ParseCase{"C:\\GAME\\DATA", "\\other", 0, "C:\\other"},
        ParseCase{"C:\\GAME", "C:file", 0, "C:\\GAME\\file"},
        ParseCase{"C:\\GAME", "D:file", 0, "D:\\file"},
        ParseCase{"C:\\", "name. ", 0, "C:\\name"},
        ParseCase{"C:\\", "C:\\", 0, "C:\\"},
        // Climbing above a drive's root is refused, never clamped.
        ParseCase{"C:\\", "..\\etc\\passwd", ERROR_BAD_PATHNAME, ""},
        ParseCase{"C:\\GAME", "..\\..\\secret", ERROR_BAD_PATHNAME, ""},
        ParseCase{"C:\\GAME\\DATA", "x\\..\\..\\..\\..\\y", ERROR_BAD_PATHNAME, ""},
        ParseCase{"C:\\", "\\\\server\\share\\f", ERROR_BAD_PATHNAME, ""},
        ParseCase{"C:\\", "a\\b:c", ERROR_INVALID_NAME, ""},
        ParseCase{"C:\\", "a*", ERROR_INVALID_NAME, ""},
        ParseCase{"C:\\", "", ERROR_INVALID_NAME, ""},
        ParseCase{"C:\\", "1:\\x", ERROR_INVALID_DRIVE, ""}));

TEST(MatchPatternTest, WindowsWildcards) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*", "anything", true},       {"*.*", "noext", true},       {"*.txt", "MENU.TXT", true},
      {"*.txt", "menu.txt.bak", false}, {"save??.sav", "SAVE01.SAV", true},
      {"save??.sav", "save1.sav", false}, {"menu.*", "menu", true}, {"menu.*", "menu.bin", true},
      {"m*u*.t?t", "MyMenu.tXt", true}, {"*.txt", ".", false},      {"\xE9t\xE9.*", "\xC9T\xC9.X", true},
  };
  for (auto& c : cases) EXPECT_EQ(MatchPattern(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

using ResolverTest = DiskFixture;

TEST_F(ResolverTest, MatchesEveryComponentWithoutRegardToCase) {
  std::string host = Install("data/menu.txt", "menu");
  Resolved r = ResolveRead("DATA\\Menu.TXT");
  ASSERT_EQ(r.error, ERROR_SUCCESS);
  EXPECT_EQ(r.host, host);
  EXPECT_EQ(r.where, Location::Drive);
  EXPECT_FALSE(r.isDirectory);
  EXPECT_TRUE(ResolveRead("c:\\Data").isDirectory);
}

TEST_F(ResolverTest, SeveralHostSpellingsGiveTheFirstInByteOrder) {
  Install("Data/a.txt");
  Install("data/b.txt");
  std::string c = Install("DATA/c.txt");
  // "DATA" sorts first, so every spelling of the folder means that one.
  EXPECT_EQ(ResolveRead("data\\C.TXT").host, c);
  // The file exists in "Data", but only the chosen "DATA" is searched: the spellings are not
  // merged and the others are not tried. The folder itself was found, so the error names the file.
  EXPECT_EQ(ResolveRead("Data\\a.txt").error, ERROR_FILE_NOT_FOUND);
}

TEST_F(ResolverTest, MissingNamesTellFileFromFolder) {
  Install("data/menu.txt");
  EXPECT_EQ(ResolveRead("data\\other.txt").error, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(ResolveRead("nodir\\other.txt").error, ERROR_PATH_NOT_FOUND);
  // A file used as a folder counts as a missing path, and so does a drive letter that is not set
  // up.
  EXPECT_EQ(ResolveRead("data\\menu.txt\\x").error, ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(ResolveRead("Q:\\x").error, ERROR_PATH_NOT_FOUND);
}

TEST_F(ResolverTest, RefusesNamesThatLeaveTheRoots) {
  // The file really exists, one level above the drive's folder, so a path that wrongly climbed
  // there would find it instead of failing as missing.
  tmp.Write("secret.txt", "secret");
  EXPECT_EQ(ResolveRead("..\\secret.txt").error, ERROR_BAD_PATHNAME);
  EXPECT_EQ(ResolveRead("C:\\data\\..\\..\\secret.txt").error, ERROR_BAD_PATHNAME);
  EXPECT_EQ(ResolveWrite("..\\..\\secret.txt", false).error, ERROR_BAD_PATHNAME);
  std::vector<FindData> found;
  EXPECT_FALSE(FindFiles("..\\*", found));
  EXPECT_EQ(GetLastError(), ERROR_BAD_PATHNAME);
}

TEST_F(ResolverTest, ReadsLookInTheOverlayFirst) {
  Install("system/wendrik.ini", "installed");
  std::string mine = Overlay("SYSTEM/WENDRIK.INI", "mine");
  Resolved r = ResolveRead("System\\Wendrik.ini");
  EXPECT_EQ(r.host, mine);
  EXPECT_EQ(r.where, Location::Overlay);
}

TEST_F(ResolverTest, WritesGoToTheOverlayUnderTheDrivesSpelling) {
  Install("System/wendrik.ini", "installed");
  Resolved r = ResolveWrite("SYSTEM\\new.txt", false);
  ASSERT_EQ(r.error, ERROR_SUCCESS);
  // The new file lands under "System", the drive's spelling, not the caller's "SYSTEM". Otherwise
  // the overlay could gather several host folders for one game folder.
  EXPECT_EQ(r.host, tmp / "overlay/c/System/new.txt");
  EXPECT_TRUE(fs::is_directory(tmp / "overlay/c/System"));
  // An existing file is written under its own name; opening for update copies it first.
  r = ResolveWrite("system\\WENDRIK.INI", true);
  EXPECT_EQ(r.host, tmp / "overlay/c/System/wendrik.ini");
  EXPECT_EQ(testsupport::ReadFileBytes(r.host), "installed");
  // The copy for updating goes into the overlay, and the installed file keeps its contents.
  EXPECT_EQ(tmp.Read("install/System/wendrik.ini"), "installed");
  // Folders must exist for the game.
  EXPECT_EQ(ResolveWrite("nodir\\x.txt", false).error, ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(ResolveWrite("System", false).error, ERROR_ACCESS_DENIED);
}

TEST_F(ResolverTest, CdRomIsReadOnlyAndAnEmptyDriveIsNotReady) {
  tmp.Write("disc/Data/voice.wav", "v");
  SetDrive({'D', DriveType::CdRom, tmp / "disc", "WENDRIK", true});
  EXPECT_EQ(ResolveRead("D:\\DATA\\VOICE.WAV").error, ERROR_SUCCESS);
  EXPECT_EQ(ResolveWrite("D:\\DATA\\new.wav", false).error, ERROR_ACCESS_DENIED);
  // The host file is an ordinary one, so the flag comes from the type of the drive.
  EXPECT_EQ(GetFileAttributes("D:\\DATA\\VOICE.WAV") & FILE_ATTRIBUTE_READONLY,
            FILE_ATTRIBUTE_READONLY);
  // The drive stays known without its medium, so the error is "not ready" and not the missing path
  // that an unknown letter gives.
  EjectMedium('D');
  EXPECT_EQ(ResolveRead("D:\\DATA\\VOICE.WAV").error, ERROR_NOT_READY);
  InsertMedium('D', tmp / "disc", "WENDRIK");
  EXPECT_EQ(ResolveRead("D:\\DATA\\VOICE.WAV").error, ERROR_SUCCESS);
}

TEST_F(ResolverTest, DirectDriveIsWrittenInPlace) {
  tmp.Write("saves/Slot.sav", "old");
  SetDrive({'E', DriveType::Fixed, tmp / "saves", "SAVES", true, true});
  Resolved r = ResolveWrite("E:\\SLOT.SAV", true);
  ASSERT_EQ(r.error, ERROR_SUCCESS);
  EXPECT_EQ(r.host, tmp / "saves/Slot.sav");
  EXPECT_EQ(ResolveWrite("E:\\new.sav", false).host, tmp / "saves/new.sav");
  // No overlay folder may appear for this drive, since both writes resolved straight into its own
  // folder.
  EXPECT_FALSE(fs::exists(tmp / "overlay/e"));
}

TEST_F(ResolverTest, CurrentFolderMustExist) {
  Install("game/data/x");
  EXPECT_TRUE(SetCurrentDirectory("c:\\GAME"));
  // The drive letter comes back in upper case, but the folder keeps the caller's spelling, not the
  // "game" found on disk.
  EXPECT_EQ(GetCurrentDirectory(), "C:\\GAME");
  EXPECT_EQ(ResolveRead("data\\X").error, ERROR_SUCCESS);
  EXPECT_FALSE(SetCurrentDirectory("C:\\nowhere"));
  // This names an existing file, which cannot become the current folder. Both refused calls leave
  // the old one in place.
  EXPECT_FALSE(SetCurrentDirectory("data\\x"));
  EXPECT_EQ(GetCurrentDirectory(), "C:\\GAME");
}

using SearchTest = DiskFixture;

TEST_F(SearchTest, ListsOverlayAndDriveMergedInStableOrder) {
  Install("saves/b.sav");
  Install("saves/A.sav");
  Install("saves/_x.sav");
  Install("saves/c.txt");
  Install("saves/sub/inner");
  Overlay("saves/B.SAV", "newer");
  Overlay("saves/d.sav");
  std::vector<FindData> found;
  ASSERT_TRUE(FindFiles("C:\\SAVES\\*", found));
  std::vector<std::string> names;
  for (auto& f : found) names.push_back(f.name);
  // The order fits names compared in upper case: "_" (0x5F) comes after "Z" (0x5A), so "_x.sav" is
  // last. "B.SAV" appears once, under the overlay's spelling.
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "A.sav", "B.SAV", "c.txt", "d.sav", "sub",
                                             "_x.sav"}));
  EXPECT_TRUE(found[0].IsDirectory());
  EXPECT_TRUE(found[6].IsDirectory());
  EXPECT_EQ(found[3].size, 5u);  // the overlay's copy shadows the drive's
  ASSERT_TRUE(FindFiles("saves\\*.SAV", found));
  // The four are A.sav, B.SAV, d.sav and _x.sav. The vector still held eight entries, so a search
  // has to replace its contents, not add to them.
  EXPECT_EQ(found.size(), 4u);
  EXPECT_EQ(found.front().name, "A.sav");
}

TEST_F(SearchTest, RootHasNoDotEntriesAndTrailingSeparatorNeverMatches) {
  Install("saves/x");
  std::vector<FindData> found;
  ASSERT_TRUE(FindFiles("C:\\*", found));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "saves");
  EXPECT_FALSE(FindFiles("C:\\saves\\", found));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(FindFiles("C:\\", found));
  EXPECT_FALSE(FindFiles("C:\\saves\\*.none", found));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(FindFiles("C:\\nodir\\*", found));
  // A missing folder and a folder without a match give different errors.
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  FindData one;
  ASSERT_TRUE(FindFirstFile("SAVES\\X", one));
  EXPECT_EQ(one.name, "x");  // the spelling on disk
}

TEST_F(SearchTest, FolderCopyAndAttributes) {
  EXPECT_TRUE(CreateDirectory("C:\\USER00"));
  EXPECT_TRUE(fs::is_directory(tmp / "overlay/c/USER00"));
  EXPECT_FALSE(CreateDirectory("c:\\user00"));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // Only the last component is created: C:\a does not exist, so the call fails.
  EXPECT_FALSE(CreateDirectory("C:\\a\\b"));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

  tmp.Write("disc/voice/v1.wav", "voice");
  SetDrive({'D', DriveType::CdRom, tmp / "disc", "WENDRIK", true});
  ASSERT_TRUE(CopyFile("D:\\VOICE\\V1.WAV", "C:\\USER00\\v1.wav", false));
  EXPECT_EQ(tmp.Read("overlay/c/USER00/v1.wav"), "voice");
  // The copy keeps the read-only flag of the disc's file until told otherwise.
  EXPECT_TRUE(GetFileAttributes("C:\\USER00\\v1.wav") & FILE_ATTRIBUTE_READONLY);
  // The last argument allows overwriting, yet the read-only flag carried over from the disc blocks
  // it until the attributes are set back to normal.
  EXPECT_FALSE(CopyFile("D:\\VOICE\\V1.WAV", "C:\\USER00\\v1.wav", false));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  ASSERT_TRUE(SetFileAttributes("C:\\USER00\\v1.wav", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributes("C:\\USER00\\v1.wav"), FILE_ATTRIBUTE_NORMAL);
  EXPECT_TRUE(CopyFile("D:\\VOICE\\V1.WAV", "C:\\USER00\\v1.wav", false));
  // The copy just made is read-only again, but with overwriting forbidden the error is that the
  // file exists, so that check comes first.
  EXPECT_FALSE(CopyFile("D:\\VOICE\\V1.WAV", "C:\\USER00\\v1.wav", true));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_FALSE(CopyFile("D:\\VOICE\\none.wav", "C:\\USER00\\n.wav", false));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

}  // namespace
