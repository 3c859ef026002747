#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>

#include "TestSupport.h"
#include "platform/ErrorCodes.h"
#include "platform/File.h"

using namespace platform;

TEST(FileMove, ReplacesTheTargetInOneStep) {
  testsupport::TempDir dir;
  std::string from = dir.Write("new.tmp", "new bytes");
  std::string to = dir.Write("save.dat", "old");
  ASSERT_TRUE(MoveFileReplace(from, to));
  EXPECT_EQ(dir.Read("save.dat"), "new bytes");
  EXPECT_FALSE(std::filesystem::exists(from));
  // Onto a missing name too.
  ASSERT_TRUE(MoveFileReplace(to, dir / "other.dat"));
  EXPECT_EQ(dir.Read("other.dat"), "new bytes");
}

TEST(FileMove, FailuresAndFaults) {
  testsupport::TempDir dir;
  EXPECT_FALSE(MoveFileReplace(dir / "missing", dir / "x"));
  EXPECT_EQ(GetLastFileError(), ERROR_FILE_NOT_FOUND);
  std::string from = dir.Write("a", "a");
  std::filesystem::create_directory(dir.Path() / "folder");
  EXPECT_FALSE(MoveFileReplace(from, dir / "folder"));
  EXPECT_EQ(GetLastFileError(), ERROR_ACCESS_DENIED);

  std::string to = dir.Write("b", "b");
  InjectFileFault(FileCall::Move, 1, ERROR_DISK_FULL);
  EXPECT_FALSE(MoveFileReplace(from, to));
  EXPECT_EQ(GetLastFileError(), ERROR_DISK_FULL);
  EXPECT_EQ(dir.Read("b"), "b");  // nothing moved
  EXPECT_EQ(dir.Read("a"), "a");

  InjectFileFault(FileCall::Delete, 1, ERROR_ACCESS_DENIED);
  EXPECT_FALSE(DeleteFile(from));
  EXPECT_TRUE(std::filesystem::exists(from));
  EXPECT_TRUE(DeleteFile(from));
  EXPECT_FALSE(std::filesystem::exists(from));
  EXPECT_FALSE(DeleteFile(from));
  EXPECT_EQ(GetLastFileError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(DeleteFile(dir / "folder"));
  ClearFileFaults();
}

// A whole-file write goes where its name leads: a device or FIFO is written in place (a rename
// over it would leave a regular file where the node was), a link is followed and stays a link,
// a folder is refused. Every failure is reported with the host's words and leaves no temporary.
TEST(FileReplace, SpecialFilesAreWrittenInPlaceAndLinksFollowed) {
  testsupport::TempDir dir;
  std::filesystem::create_directory(dir.Path() / "real");
  dir.Write("real/old.txt", "old");
  std::filesystem::create_symlink("real/old.txt", dir.Path() / "link");
  std::filesystem::create_symlink("real/new.txt", dir.Path() / "dangling");
  std::filesystem::create_directory(dir.Path() / "folder");
  std::filesystem::create_symlink("loop", dir.Path() / "loop");
  // Device nodes of our own: the same devices as the host's full and null ones, made here.
  const bool devices = ::mknod((dir / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0 &&
                       ::mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  struct Case {
    const char* name;
    bool needsDevices, written;
    const char* reason;    // in the error when not written
    const char* landedIn;  // the file holding the bytes afterwards, when written
  } const cases[] = {
      {"link", false, true, nullptr, "real/old.txt"},
      {"dangling", false, true, nullptr, "real/new.txt"},
      {"folder", false, false, "it is a folder", nullptr},
      {"loop", false, false, "Too many levels of symbolic links", nullptr},
      {"missing/x.tga", false, false, "No such file or directory", nullptr},
      {"full", true, false, "No space left on device", nullptr},
      {"null", true, true, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsDevices && !devices) continue;  // mknod needs root
    std::string error;
    EXPECT_EQ(ReplaceHostFile(dir / c.name, "fresh bytes", error), c.written) << error;
    if (c.written) {
      EXPECT_EQ(error, "");
      if (c.landedIn) EXPECT_EQ(dir.Read(c.landedIn), "fresh bytes");
    } else {
      EXPECT_NE(error.find("'" + (dir / c.name) + "'"), std::string::npos) << error;
      EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
  }
  EXPECT_TRUE(std::filesystem::is_symlink(dir.Path() / "link"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.Path() / "dangling"));
  if (devices) {
    EXPECT_TRUE(std::filesystem::is_character_file(dir.Path() / "full"));
    EXPECT_TRUE(std::filesystem::is_character_file(dir.Path() / "null"));
  }
  // Only the names made above: no temporary stayed behind anywhere.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path()))
    EXPECT_EQ(entry.path().string().find(".tmp~"), std::string::npos) << entry.path();
}
