/*
 * Tests CFile on plain disk files: opening, reading, writing, seeking, formatted output and
 * closing, without any data roots added. The tests create their files in a temporary folder and
 * check both CFile's return values and the bytes left on disk. Failures come in two kinds that are
 * kept apart: platform errors return false and leave a code in GetLastError, while misuse by the
 * caller raises an assertion, which AssertionsThrow turns into an exception.
 */
#include <gtest/gtest.h>

#include <string>

#include "DiskFixture.h"
#include "TestSupport.h"
#include "common/File.h"
#include "common/Log.h"
#include "platform/ErrorCodes.h"
#include "platform/File.h"

using testsupport::AssertionFailure;
using testsupport::AssertionsThrow;

namespace {

constexpr uint32_t kFileRead = CFile::kAccessRead | CFile::kShareRead;
constexpr uint32_t kFileWriteNew = CFile::kAccessWrite | CFile::kShareExclusive | CFile::kCreate;

class CFileTest : public ::testing::Test {
 protected:
  // Injected faults are platform-wide, so one that a test did not use up must be cleared before
  // the next test touches a file.
  ~CFileTest() override { platform::ClearFileFaults(); }
  HostPathsOnDriveC hostPaths;  // the tests name files by their host paths
  testsupport::TempDir dir;
};

}  // namespace

TEST_F(CFileTest, WriteThenRead) {
  std::string path = dir / "a.bin";
  {
    CFile f;
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(f.GetName(), nullptr);
    ASSERT_TRUE(f.Open(path.c_str(), kFileWriteNew));
    EXPECT_STREQ(f.GetName(), path.c_str());
    EXPECT_TRUE(f.IsOnDisk());
    EXPECT_EQ(f.GetChannel(), 0);
    EXPECT_TRUE(f.Write("hello", 5));
    EXPECT_TRUE(f.Printf("-%d-", 42));
    EXPECT_TRUE(f.Close());
    EXPECT_FALSE(f.IsOpen());
  }
  // Write and Printf continue at the same position: 5 bytes of "hello" and 4 of "-42-" make 9.
  EXPECT_EQ(dir.Read("a.bin"), "hello-42-");

  CFile f;
  ASSERT_TRUE(f.Open(path.c_str(), kFileRead));
  char buf[16] = {};
  EXPECT_TRUE(f.Read(buf, 5));
  EXPECT_EQ(std::string(buf, 5), "hello");
  // After the first 5 of 9 bytes only 4 remain, so asking for 10 fails, yet those 4 are
  // transferred and counted.
  EXPECT_FALSE(f.Read(buf, 10));  // fewer bytes than asked: a failure
  EXPECT_EQ(f.GetBytesTransferred(), 4u);
}

TEST_F(CFileTest, CreateTruncatesUnlessNoTruncate) {
  std::string path = dir.Write("a", "content");
  CFile f;
  // Creating normally empties an existing file; kNoTruncate opens it with its content kept, as the
  // second open without that flag shows by contrast.
  ASSERT_TRUE(f.Open(path.c_str(), kFileWriteNew | CFile::kNoTruncate));
  f.Close();
  EXPECT_EQ(dir.Read("a"), "content");
  ASSERT_TRUE(f.Open(path.c_str(), kFileWriteNew));
  f.Close();
  EXPECT_EQ(dir.Read("a"), "");
}

TEST_F(CFileTest, OpenFailures) {
  CFile f;
  std::string missing = dir / "missing.txt";
  EXPECT_FALSE(f.Open(missing.c_str(), kFileRead));
  EXPECT_EQ(f.GetLastError(), platform::ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(f.IsOpen());
  // A failed open leaves no name behind, just as on an object that was never opened.
  EXPECT_EQ(f.GetName(), nullptr);

  std::string path = dir.Write("x", "1");
  // While owner holds the file exclusively, even an open that asks only to read and is willing to
  // share is turned away.
  CFile owner;
  ASSERT_TRUE(owner.Open(path.c_str(), CFile::kAccessWrite | CFile::kShareExclusive));
  EXPECT_FALSE(f.Open(path.c_str(), kFileRead));
  EXPECT_EQ(f.GetLastError(), platform::ERROR_SHARING_VIOLATION);
}

TEST_F(CFileTest, FlagChecks) {
  AssertionsThrow guard;
  std::string path = dir.Write("x", "1");
  CFile f;
  // Bad arguments are caught by assertions before a file is opened, so the object is still closed
  // after all four attempts.
  EXPECT_THROW(f.Open(nullptr, kFileRead), AssertionFailure);
  EXPECT_THROW(f.Open(path.c_str(), 3 | CFile::kShareRead), AssertionFailure);
  EXPECT_THROW(f.Open(path.c_str(), CFile::kAccessRead), AssertionFailure);  // share 0
  EXPECT_THROW(f.Open(path.c_str(), CFile::kAccessRead | 0x50), AssertionFailure);
  EXPECT_FALSE(f.IsOpen());
}

TEST_F(CFileTest, OperationsNeedAnOpenFile) {
  AssertionsThrow guard;
  CFile f;
  char c;
  uint32_t n;
  EXPECT_THROW(f.Close(), AssertionFailure);
  EXPECT_THROW(f.Read(&c, 1), AssertionFailure);
  EXPECT_THROW(f.Write(&c, 1), AssertionFailure);
  EXPECT_THROW(f.Seek(0, 0), AssertionFailure);
  EXPECT_THROW(f.GetPosition(n), AssertionFailure);
  EXPECT_THROW(f.GetLength(n), AssertionFailure);
  std::string path = dir.Write("x", "1");
  // With an open file the state is valid, so the next two assertions can only come from the
  // arguments: a null buffer and a seek origin other than 0, 1 or 2.
  ASSERT_TRUE(f.Open(path.c_str(), kFileRead));
  EXPECT_THROW(f.Read(nullptr, 1), AssertionFailure);
  EXPECT_THROW(f.Seek(0, 3), AssertionFailure);
  EXPECT_TRUE(f.Close());
  // Written as a try block because the exception itself is examined: the assertion has to come
  // from CFile's own source and not from a layer below.
  try {
    f.Close();  // the handle went with the first Close
    FAIL();
  } catch (const AssertionFailure& e) {
    EXPECT_NE(e.file.find("common/File.cpp"), std::string::npos);
  }
}

TEST_F(CFileTest, ZeroByteReadTouchesNothing) {
  std::string path = dir.Write("x", "ab");
  CFile f;
  ASSERT_TRUE(f.Open(path.c_str(), kFileRead));
  // The fault is set for the next platform read. If a read of zero bytes reached the platform it
  // would use the fault up, and the one-byte read after it would succeed.
  platform::InjectFileFault(platform::FileCall::Read, 1, platform::ERROR_GEN_FAILURE);
  char buf[2];
  EXPECT_TRUE(f.Read(buf, 0));
  EXPECT_FALSE(f.Read(buf, 1));  // the pending fault was still there
  EXPECT_EQ(f.GetLastError(), platform::ERROR_GEN_FAILURE);
}

TEST_F(CFileTest, SeekPositionLength) {
  // Of 10 bytes, 4 from the start gives 4, -2 from the end gives 8, and -3 from there gives 5. The
  // refused seek to -1 leaves the position at 5, which is why ReadRest returns "56789".
  std::string path = dir.Write("x", "0123456789");
  CFile f;
  ASSERT_TRUE(f.Open(path.c_str(), kFileRead));
  uint32_t pos = 0, length = 0;
  EXPECT_TRUE(f.Seek(4, 0, &pos));
  EXPECT_EQ(pos, 4u);
  EXPECT_TRUE(f.GetLength(length));
  EXPECT_EQ(length, 10u);
  EXPECT_TRUE(f.GetPosition(pos));
  EXPECT_EQ(pos, 4u);  // GetLength leaves the position alone
  EXPECT_TRUE(f.Seek(-2, 2, &pos));
  EXPECT_EQ(pos, 8u);
  EXPECT_TRUE(f.Seek(-3, 1, &pos));
  EXPECT_EQ(pos, 5u);
  EXPECT_FALSE(f.Seek(-1, 0, &pos));
  EXPECT_EQ(f.GetLastError(), platform::ERROR_NEGATIVE_SEEK);
  // Zero-filled and longer than the 5 bytes read, so the text is terminated when it is turned into
  // a string.
  char rest[8] = {};
  EXPECT_TRUE(f.ReadRest(rest));
  EXPECT_EQ(std::string(rest), "56789");
  EXPECT_TRUE(f.ReadRest(rest));  // nothing left: zero bytes
}

TEST_F(CFileTest, PrintfCutsAt1023) {
  std::string path = dir / "p";
  CFile f;
  ASSERT_TRUE(f.Open(path.c_str(), kFileWriteNew));
  std::string big(1500, 'x');
  // Text that is too long is cut without an error: of 1500 characters 1023 are written, and the
  // call still returns true.
  EXPECT_TRUE(f.Printf("%s", big.c_str()));
  f.Close();
  EXPECT_EQ(dir.Read("p").size(), 1023u);
}

TEST_F(CFileTest, ReopenAndDestructorClose) {
  std::string a = dir.Write("a", "A"), b = dir.Write("b", "B");
  {
    CFile f;
    ASSERT_TRUE(f.Open(a.c_str(), CFile::kAccessRead | CFile::kShareExclusive));
    // Opening another file on an object that is still open closes the first one; otherwise the
    // exclusive open of a by other would fail with a sharing violation.
    ASSERT_TRUE(f.Open(b.c_str(), CFile::kAccessRead | CFile::kShareExclusive));
    EXPECT_STREQ(f.GetName(), b.c_str());
    CFile other;
    EXPECT_TRUE(other.Open(a.c_str(), CFile::kAccessRead | CFile::kShareExclusive));  // a closed
  }
  CFile again;
  // b was never closed explicitly, so this exclusive open succeeds only because f's destructor
  // released it at the end of the block.
  EXPECT_TRUE(again.Open(b.c_str(), CFile::kAccessRead | CFile::kShareExclusive));
}
