/*
 * Checks the Win32-style file calls on real files in a temporary folder: how a file is opened or
 * created, seeking, access rights, sharing between open handles, and injected faults. Calls report
 * failure by a null handle or false, and GetLastFileError then gives the reason. Sharing depends
 * on which handles are still open, so the tests close each one, mostly through a small owner
 * object.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/ErrorCodes.h"
#include "platform/File.h"

using namespace platform;

namespace {

// Opens and closes at the end of the test.
struct Opened {
  // May be null after a refused open. A test that closes the file early sets this to null, or the
  // destructor would close it a second time.
  HostFile* file;
  explicit Opened(HostFile* f) : file(f) {}
  ~Opened() {
    if (file) CloseFile(file);
  }
};

}  // namespace

TEST(PlatformFile, CreationDispositions) {
  testsupport::TempDir dir;
  std::string path = dir.Write("f.bin", "hello");
  // One row for each creation mode, with the file present or missing. An open that succeeds can
  // still report ERROR_ALREADY_EXISTS, so the error code alone does not mean failure.
  struct Row {
    FileCreation creation;
    bool exists;
    bool opens;
    uint32_t error;
    std::string contentAfter;
  } rows[] = {
      {FileCreation::OpenExisting, true, true, ERROR_SUCCESS, "hello"},
      {FileCreation::OpenExisting, false, false, ERROR_FILE_NOT_FOUND, ""},
      {FileCreation::CreateAlways, true, true, ERROR_ALREADY_EXISTS, ""},
      {FileCreation::CreateAlways, false, true, ERROR_SUCCESS, ""},
      {FileCreation::OpenAlways, true, true, ERROR_ALREADY_EXISTS, "hello"},
      {FileCreation::OpenAlways, false, true, ERROR_SUCCESS, ""},
      {FileCreation::CreateNew, true, false, ERROR_FILE_EXISTS, "hello"},
      {FileCreation::CreateNew, false, true, ERROR_SUCCESS, ""},
  };
  int i = 0;
  for (auto& r : rows) {
    std::string name = "case" + std::to_string(i++);
    std::string p = r.exists ? dir.Write(name, "hello") : dir / name;
    HostFile* f = CreateFile(p, kGenericWrite, 0, r.creation, false);
    EXPECT_EQ(f != nullptr, r.opens) << name;
    // Read before CloseFile, which is a file call of its own and could change the last error.
    EXPECT_EQ(GetLastFileError(), r.error) << name;
    if (f) CloseFile(f);
    // A missing file reads as empty here, so the row where nothing is created also expects an
    // empty string.
    EXPECT_EQ(testsupport::ReadFileBytes(p), r.contentAfter) << name;
  }
  (void)path;
}

TEST(PlatformFile, OpenErrors) {
  testsupport::TempDir dir;
  EXPECT_EQ(CreateFile(dir / "missing/f", kGenericRead, 0, FileCreation::OpenExisting, false),
            nullptr);
  // A missing folder gives a different code from a missing file in an existing folder, which is
  // ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(GetLastFileError(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(CreateFile(dir / "missing/f", kGenericWrite, 0, FileCreation::CreateAlways, false),
            nullptr);
  EXPECT_EQ(GetLastFileError(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(CreateFile(dir.Path().string(), kGenericRead, 0, FileCreation::OpenExisting, false),
            nullptr);
  EXPECT_EQ(GetLastFileError(), ERROR_ACCESS_DENIED);
}

TEST(PlatformFile, ReadWriteSeek) {
  testsupport::TempDir dir;
  Opened f(
      CreateFile(dir / "a", kGenericRead | kGenericWrite, 0, FileCreation::CreateAlways, false));
  ASSERT_NE(f.file, nullptr);
  uint32_t n = 0;
  EXPECT_TRUE(WriteFile(f.file, "0123456789", 10, &n));
  EXPECT_EQ(n, 10u);
  uint64_t pos = 99;
  // Origin 2 counts from the end: 10 - 3 = 7, which leaves "789" to read.
  EXPECT_TRUE(SetFilePointer(f.file, -3, 2, &pos));
  EXPECT_EQ(pos, 7u);
  char buf[8] = {};
  EXPECT_TRUE(ReadFile(f.file, buf, 8, &n));  // the end of the file is not an error
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(std::string(buf, 3), "789");
  // 10 - 11 would land at -1, before the start of the file.
  EXPECT_FALSE(SetFilePointer(f.file, -11, 2, &pos));
  EXPECT_EQ(GetLastFileError(), ERROR_NEGATIVE_SEEK);
  EXPECT_TRUE(SetFilePointer(f.file, 0, 1, &pos));
  EXPECT_EQ(pos, 10u);  // unchanged by the refused seek
  EXPECT_TRUE(SetFilePointer(f.file, 2, 0, &pos));
  // Origin 0 counts from the start and 1 from the current position, so 2 and then 3 more give 5.
  EXPECT_TRUE(SetFilePointer(f.file, 3, 1, &pos));
  EXPECT_EQ(pos, 5u);
  uint64_t size = 0;
  EXPECT_TRUE(GetFileSize(f.file, &size));
  EXPECT_EQ(size, 10u);
}

TEST(PlatformFile, AccessIsEnforced) {
  testsupport::TempDir dir;
  std::string p = dir.Write("a", "xy");
  // Shares both reading and writing so that the write handle below can be opened while this one
  // still is.
  Opened r(
      CreateFile(p, kGenericRead, kShareRead | kShareWrite, FileCreation::OpenExisting, false));
  uint32_t n = 0;
  EXPECT_FALSE(WriteFile(r.file, "z", 1, &n));
  EXPECT_EQ(GetLastFileError(), ERROR_ACCESS_DENIED);
  Opened w(
      CreateFile(p, kGenericWrite, kShareRead | kShareWrite, FileCreation::OpenExisting, false));
  char c;
  EXPECT_FALSE(ReadFile(w.file, &c, 1, &n));
}

TEST(PlatformFile, ShareModes) {
  testsupport::TempDir dir;
  std::string p = dir.Write("a", "data");
  // Both directions count: the first handle must share what the second asks for, and the second
  // must share what the first already has.
  struct Row {
    unsigned access1, share1, access2, share2;
    bool second;
  } rows[] = {
      {kGenericWrite, 0, kGenericRead, kShareRead | kShareWrite, false},  // exclusive
      {kGenericRead, kShareRead, kGenericRead, kShareRead, true},
      {kGenericRead, kShareRead, kGenericWrite, kShareRead | kShareWrite, false},
      {kGenericRead, kShareRead, kGenericRead, 0, false},  // would deny the first reader
      {kGenericWrite, kShareRead, kGenericRead, kShareWrite, true},
      {kGenericRead, kShareRead | kShareWrite, kGenericWrite, kShareRead, true},
  };
  for (auto& r : rows) {
    // Both handles close at the end of each pass, b before a, so no row is affected by the one
    // before.
    Opened a(CreateFile(p, r.access1, r.share1, FileCreation::OpenExisting, false));
    ASSERT_NE(a.file, nullptr);
    Opened b(CreateFile(p, r.access2, r.share2, FileCreation::OpenExisting, false));
    EXPECT_EQ(b.file != nullptr, r.second);
    if (!b.file) EXPECT_EQ(GetLastFileError(), ERROR_SHARING_VIOLATION);
  }
  // A refused create-always leaves the file alone.
  {
    Opened a(CreateFile(p, kGenericRead, kShareRead, FileCreation::OpenExisting, false));
    // Sharing has to be checked before the file is emptied, or a refused call would already have
    // destroyed the data.
    EXPECT_EQ(CreateFile(p, kGenericWrite, 0, FileCreation::CreateAlways, false), nullptr);
  }
  EXPECT_EQ(testsupport::ReadFileBytes(p), "data");
  Opened again(CreateFile(p, kGenericWrite, 0, FileCreation::OpenExisting, false));
  EXPECT_NE(again.file, nullptr);  // every earlier open was closed
}

TEST(PlatformFile, InjectedFaults) {
  testsupport::TempDir dir;
  // Set before the file is opened, yet only Write calls count towards it: the first write passes,
  // the second fails and the third passes again.
  InjectFileFault(FileCall::Write, 2, ERROR_DISK_FULL);
  Opened f(CreateFile(dir / "a", kGenericWrite, 0, FileCreation::CreateAlways, false));
  uint32_t n = 0;
  EXPECT_TRUE(WriteFile(f.file, "a", 1, &n));
  EXPECT_FALSE(WriteFile(f.file, "b", 1, &n));
  EXPECT_EQ(GetLastFileError(), ERROR_DISK_FULL);
  EXPECT_TRUE(WriteFile(f.file, "c", 1, &n));
  InjectFileFault(FileCall::Create, 1, ERROR_ACCESS_DENIED);
  EXPECT_EQ(CreateFile(dir / "b", kGenericWrite, 0, FileCreation::CreateAlways, false), nullptr);
  EXPECT_EQ(GetLastFileError(), ERROR_ACCESS_DENIED);
  // Still waiting for a fifth read when the faults are cleared, so that it cannot strike in a
  // later test.
  InjectFileFault(FileCall::Read, 5, ERROR_GEN_FAILURE);
  ClearFileFaults();
  CloseFile(f.file);
  f.file = nullptr;
  // The failed write added no byte and did not move the position, so "c" follows "a" directly.
  EXPECT_EQ(testsupport::ReadFileBytes(dir / "a"), "ac");
}
