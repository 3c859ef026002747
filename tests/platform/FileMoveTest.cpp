#include <gtest/gtest.h>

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
