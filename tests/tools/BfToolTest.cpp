/*
 * Checks the archive writer from three sides: packed folders are read back through BigFileArchive,
 * a built archive's bytes are compared with the offsets its layout reports, and the command is run
 * through the shell. Sources and results live in a TempDir, so nothing outlasts a test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "BfWriter.h"
#include "TestSupport.h"
#include "common/bigfile/BigFileArchive.h"

namespace {

// A missing entry gives a marker text, so it can't be mistaken for an empty file, which gives an
// empty string.
std::string EntryBytes(BigFileArchive& bf, const char* name) {
  int h;
  if (!bf.OpenFile(name, &h, BIGFILE_BINARY)) return "<not found>";
  std::string out(bf.FileSize(h), '\0');
  uint32_t got = 0;
  bf.ReadFile(h, out.data(), uint32_t(out.size()), &got);
  bf.CloseFile(h);
  // Cut to what was really read, so a short read shows up as a shorter string and not as trailing
  // zeros.
  out.resize(got);
  return out;
}

// This is the raw status from std::system, not the exit code, so the tests only compare it with
// zero.
int RunCommand(const std::string& command) { return std::system(command.c_str()); }

}  // namespace

TEST(BfWriter, PackedFolderReadsBackWithNamesInTheGamesCodePage) {
  testsupport::TempDir dir;
  dir.Write("src/Data/Text.txt", "text\r\n");
  // The host name is UTF-8 (C3 A9); in the archive the same letter is the single byte E9. The
  // explicit length 3 is needed because the contents start with a zero byte.
  dir.Write("src/Data/Sub/caf\xC3\xA9.bin", std::string("\0\1\2", 3));
  dir.Write("src/EMPTY.DAT", "");
  std::filesystem::create_directories(dir.Path() / "src/Nothing");
  bftool::Archive archive;
  std::string error;
  ASSERT_TRUE(bftool::PackFolder(dir / "src", archive, error)) << error;
  ASSERT_TRUE(archive.Write(dir / "OUT.BF"));
  BigFileArchive bf(8);
  bf.Init(BIGFILE_VERSION);
  ASSERT_EQ(bf.Open((dir / "OUT.BF").c_str()), 1);
  EXPECT_EQ(EntryBytes(bf, "Data\\Text.txt"), "text\r\n");
  // Asked for in other case than it was packed with, so the lookup has to ignore case.
  EXPECT_EQ(EntryBytes(bf, "DATA\\SUB\\CAF\xE9.BIN"), std::string("\0\1\2", 3));
  EXPECT_EQ(EntryBytes(bf, "EMPTY.DAT"), "");
  EXPECT_EQ(bf.ChangeDir("Nothing"), 1);
  // Names keep their spelling; the header counts the folders and files.
  std::vector<std::string> names;
  bf.ForEachEntry([&](const std::string& p, const BigFileEntry&) { names.push_back(p); });
  EXPECT_EQ(names, (std::vector<std::string>{"Data", "Data\\Sub", "Data\\Sub\\caf\xE9.bin",
                                             "Data\\Text.txt", "EMPTY.DAT", "Nothing"}));
  // Data, Data\Sub and Nothing: the root isn't counted.
  EXPECT_EQ(bf.GetDirCount(), 3u);
  EXPECT_EQ(bf.GetFileCount(), 3u);
}

TEST(BfWriter, PackRefusesNamesTheArchiveCannotHold) {
  testsupport::TempDir dir;
  dir.Write("src/\xE4\xB8\x80.txt", "x");  // not in the code page
  bftool::Archive archive;
  std::string error;
  EXPECT_FALSE(bftool::PackFolder(dir / "src", archive, error));
  EXPECT_NE(error.find("not representable"), std::string::npos);
  EXPECT_FALSE(bftool::PackFolder(dir / "missing", archive, error));
  // Names that differ only in case would hide one another in the archive.
  dir.Write("twins/Sub/a.txt", "1");
  // Needs a host file system that tells case apart, or both writes would land in one file.
  dir.Write("twins/SUB/A.TXT", "2");
  bftool::Archive twins;
  EXPECT_FALSE(bftool::PackFolder(dir / "twins", twins, error));
  EXPECT_NE(error.find("differ only in case"), std::string::npos) << error;
}

// The layout holds byte offsets into the built string, so each check reads the bytes at an offset
// and compares them with what was added.
TEST(BfWriter, LayoutPointsAtTheFieldsItNames) {
  bftool::Archive archive;
  archive.AddFile("A\\B.TXT", "hello");
  bftool::Layout layout;
  std::string bytes = archive.Build(&layout);
  const auto& b = layout.entries.at("A\\B.TXT");
  EXPECT_EQ(bftool::GetU32(bytes, b.nameLength), 5u);
  EXPECT_EQ(bytes.substr(b.name, 5), "B.TXT");
  EXPECT_EQ(bftool::GetU32(bytes, b.flags), 2u);
  // The length of "hello".
  EXPECT_EQ(bftool::GetU32(bytes, b.record), 5u);
  EXPECT_EQ(bytes.substr(b.data, 5), "hello");
  // Folder A was never added by itself; adding the file made it, with one entry.
  EXPECT_EQ(bftool::GetU32(bytes, layout.entries.at("A").count), 1u);
  EXPECT_EQ(bftool::GetU32(bytes, layout.rootCount), 1u);
  EXPECT_EQ(bftool::GetU32(bytes, 28), layout.dataBase);
}

TEST(BfCommand, PackListAndCat) {
  testsupport::TempDir dir;
  dir.Write("src/Music/Theme.txt", "la la\r\n");
  dir.Write("src/Top.bin", "top");
  const std::string bf = BF_COMMAND;
  ASSERT_EQ(RunCommand(bf + " pack '" + (dir / "src") + "' '" + (dir / "OUT.BF") + "'"), 0);
  ASSERT_EQ(RunCommand(bf + " list '" + (dir / "OUT.BF") + "' > '" + (dir / "list.txt") + "'"), 0);
  // Folders end in a backslash and have no size; files have a tab and their size in bytes, 7 for
  // "la la" with its line end.
  EXPECT_EQ(dir.Read("list.txt"), "Music\\\nMusic\\Theme.txt\t7\nTop.bin\t3\n");
  // The command takes forward slashes and any case in an entry's name.
  ASSERT_EQ(RunCommand(bf + " cat '" + (dir / "OUT.BF") + "' 'music/theme.TXT' > '" +
                       (dir / "out") + "'"),
            0);
  EXPECT_EQ(dir.Read("out"), "la la\r\n");
  // An unknown entry, a missing archive and an unknown subcommand must each give a nonzero status;
  // their messages are kept out of the test's output.
  EXPECT_NE(RunCommand(bf + " cat '" + (dir / "OUT.BF") + "' NOPE 2>/dev/null"), 0);
  EXPECT_NE(RunCommand(bf + " list '" + (dir / "missing.BF") + "' 2>/dev/null"), 0);
  EXPECT_NE(RunCommand(bf + " frobnicate 2>/dev/null"), 0);
}
