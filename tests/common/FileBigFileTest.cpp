// CFile over the archives of the data channels: the same names give the same bytes whether they
// come from the installation's folders or from the archive packed from them.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "BigFileTestSupport.h"
#include "DiskFixture.h"
#include "TestSupport.h"
#include "common/BigFile.h"
#include "common/BigFileStreamBuf.h"
#include "common/File.h"
#include "common/Log.h"
#include "platform/Drives.h"

using testsupport::AssertionFailure;
using testsupport::AssertionsThrow;

namespace {

constexpr uint32_t kRead = CFile::kAccessRead | CFile::kShareRead;

// The installation on C: holds its data folders and ZEB_DD.BF packed from the same files; the
// data disc in D: holds ZEB_CD.BF with a file of its own.
class FileBigFileTest : public DiskFixture {
 protected:
  void SetUp() override {
    DiskFixture::SetUp();
    files = {
        {"DATA\\Text.txt", "first\r\nsecond\r\n\r\nlast"},
        {"DATA\\SUB\\Pattern.bin", bftest::Pattern(5000, 11)},
        {"DATA\\Empty.dat", ""},
        {"Root.ini", "[Section]\r\nkey=value\r\n"},
    };
    bftool::Archive installed;
    for (const auto& [name, bytes] : files) {
      std::string host = name;
      for (char& c : host)
        if (c == '\\') c = '/';
      Install(host, bytes);
      tmp.Write("packed/" + host, bytes);
    }
    std::string error;
    ASSERT_TRUE(bftool::PackFolder(tmp / "packed", installed, error)) << error;
    ASSERT_TRUE(installed.Write(tmp / "install/ZEB_DD.BF"));
    bftool::Archive disc;
    disc.AddFile("VIDEO\\INTRO.AVI", "video bytes");
    ASSERT_TRUE(disc.Write(tmp.Write("disc/ZEB_CD.BF", "")));
    platform::SetDrive({'D', platform::DriveType::CdRom, tmp / "disc", "WENDRIK", true, false});
    CFile::ClearRoots();
    CFile::AddRoot("C:\\");
    CFile::AddRoot("D:\\");
    ASSERT_TRUE(OpenTraceFile("TRACE.TXT"));  // written into the overlay
  }
  void TearDown() override {
    CFile::EnableBigFile(false);
    CBigFile::DeleteChannels();
    CFile::ClearRoots();
    if (TraceFile.IsOpen()) TraceFile.Close();
    DiskFixture::TearDown();
  }

  static std::string ReadWhole(const char* name) {
    CFile f;
    if (!f.Open(name, kRead)) return "<not opened>";
    uint32_t length = 0;
    EXPECT_TRUE(f.GetLength(length));
    std::string bytes(length, '\0');
    EXPECT_TRUE(f.Read(bytes.data(), length));
    return bytes;
  }

  std::vector<std::pair<std::string, std::string>> files;
};

}  // namespace

TEST_F(FileBigFileTest, SameBytesFromTheArchiveAndFromTheFolders) {
  for (const auto& [name, bytes] : files) {
    CFile::EnableBigFile(false);
    EXPECT_EQ(ReadWhole(name.c_str()), bytes) << name << " on disk";
    CFile::EnableBigFile(true);
    EXPECT_EQ(ReadWhole(name.c_str()), bytes) << name << " in the archive";
  }
  // The game's spelling of a name does not matter either way.
  EXPECT_EQ(ReadWhole("data\\sub\\PATTERN.BIN"), files[1].second);
  CFile::EnableBigFile(false);
  EXPECT_EQ(ReadWhole("data\\sub\\PATTERN.BIN"), files[1].second);
}

TEST_F(FileBigFileTest, PositionsAndSeeksAgreeBetweenDiskAndArchive) {
  const char* name = "DATA\\SUB\\Pattern.bin";
  for (bool archive : {false, true}) {
    SCOPED_TRACE(archive ? "archive" : "disk");
    CFile::EnableBigFile(archive);
    CFile f;
    ASSERT_TRUE(f.Open(name, kRead));
    EXPECT_EQ(f.IsOnDisk(), !archive);
    uint32_t position = 0, length = 0;
    EXPECT_TRUE(f.Seek(100, 0, &position));
    EXPECT_EQ(position, 100u);
    EXPECT_TRUE(f.GetLength(length));
    EXPECT_EQ(length, 5000u);
    EXPECT_TRUE(f.GetPosition(position));
    EXPECT_EQ(position, 100u);  // GetLength leaves the position alone
    // From the end, both take end + offset.
    EXPECT_TRUE(f.Seek(-4, 2, &position));
    EXPECT_EQ(position, 4996u);
    EXPECT_TRUE(f.Seek(0, 2, &position));
    EXPECT_EQ(position, 5000u);
    EXPECT_TRUE(f.Seek(-10, 1, &position));
    EXPECT_EQ(position, 4990u);
    char buf[16];
    EXPECT_TRUE(f.Read(buf, 10));
    EXPECT_EQ(std::string(buf, 10), files[1].second.substr(4990));
    EXPECT_FALSE(f.Read(buf, 1));  // past the end
    EXPECT_TRUE(f.Seek(-5000, 2, &position));
    EXPECT_EQ(position, 0u);
    EXPECT_FALSE(f.Seek(-5001, 2, &position));
    EXPECT_FALSE(f.Seek(-1, 0, &position));
    EXPECT_TRUE(f.GetPosition(position));
    EXPECT_EQ(position, 0u);
    std::string rest(5000, '\0');
    EXPECT_TRUE(f.Seek(1000, 0));
    EXPECT_TRUE(f.ReadRest(rest.data()));
    EXPECT_EQ(rest.substr(0, 4000), files[1].second.substr(1000));
    EXPECT_TRUE(f.Read(buf, 0));
    EXPECT_TRUE(f.Close());
    EXPECT_FALSE(f.IsOpen());
  }
  // An archive entry refuses a target beyond its end, which a disk file would accept.
  CFile::EnableBigFile(true);
  CFile f;
  ASSERT_TRUE(f.Open(name, kRead));
  uint32_t position = 7;
  EXPECT_FALSE(f.Seek(1, 2, &position));
  EXPECT_FALSE(f.Seek(5001, 0, &position));
  EXPECT_FALSE(f.Seek(INT32_MIN, 2, &position));
  EXPECT_EQ(position, 7u);
  // A short read reports the count asked for.
  EXPECT_TRUE(f.Seek(4990, 0));
  char buf[20];
  EXPECT_FALSE(f.Read(buf, 20));
  EXPECT_EQ(f.GetBytesTransferred(), 20u);
}

TEST_F(FileBigFileTest, EntriesAreReadOnlyAndFoundByChannel) {
  CFile::EnableBigFile(true);
  ASSERT_EQ(CBigFile::GetChannels().GetCount(), 2);
  // A name found only on the data disc's archive records channel 1 and traces its root.
  CFile video;
  ASSERT_TRUE(video.Open("VIDEO\\INTRO.AVI", kRead));
  EXPECT_EQ(video.GetChannel(), 1);
  EXPECT_FALSE(video.IsOnDisk());
  EXPECT_STREQ(video.GetName(), "VIDEO\\INTRO.AVI");
  std::string trace = tmp.Read("overlay/c/TRACE.TXT");
  EXPECT_NE(trace.find("-- ok --    : \"D:\\VIDEO\\INTRO.AVI\""), std::string::npos) << trace;
  CFile missing;
  EXPECT_FALSE(missing.Open("VIDEO\\OUTRO.AVI", kRead));
  EXPECT_NE(tmp.Read("overlay/c/TRACE.TXT")
                .find("** \xE9"
                      "chec ** : \"VIDEO\\OUTRO.AVI\""),
            std::string::npos);

  {
    AssertionsThrow asserts;
    CFile f;
    EXPECT_THROW(f.Open("Root.ini", CFile::kAccessWrite | CFile::kShareRead), AssertionFailure);
    EXPECT_THROW(f.Open("Root.ini", CFile::kAccessRead), AssertionFailure);  // no share value
    EXPECT_FALSE(f.IsOpen());
    ASSERT_TRUE(f.Open("Root.ini", kRead));
    EXPECT_THROW(f.Write("x", 1), AssertionFailure);
  }
  // Forced to disk, the same name can be written (into the overlay).
  CFile out;
  ASSERT_TRUE(
      out.Open("Root.ini", CFile::kAccessWrite | CFile::kShareExclusive | CFile::kCreate, true));
  EXPECT_TRUE(out.IsOnDisk());
  EXPECT_TRUE(out.Write("new", 3));
}

TEST_F(FileBigFileTest, ExistAndFileSizeSearchTheArchives) {
  CFile::EnableBigFile(true);
  struct Row {
    const char* name;
    int32_t channel;
    bool isFolder, exists;
    uint32_t size;
  } rows[] = {
      {"DATA\\Text.txt", 0, false, true, 21},
      {"data\\sub\\pattern.bin", 0, false, true, 5000},
      {"DATA\\Empty.dat", 0, false, true, 0},
      {"DATA", 0, true, true, 0},
      {"DATA\\SUB\\", 0, true, true, 0},
      {"DATA\\SUB", 0, false, false, 0},  // a folder is not a file
      {"VIDEO\\INTRO.AVI", 0, false, false, 0},
      {"VIDEO\\INTRO.AVI", 1, false, true, 11},
      {"VIDEO\\", 1, true, true, 0},
      {"NOPE", 1, true, false, 0},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(CFile::Exist(row.name, row.channel, false, row.isFolder), row.exists) << row.name;
    uint32_t size = 12345;
    if (!row.isFolder) {
      EXPECT_EQ(CFile::FileSize(row.name, size, row.channel), row.exists) << row.name;
      if (row.exists) EXPECT_EQ(size, row.size) << row.name;
    }
  }
  // Forced to disk, the folders are searched instead: the disc has no VIDEO folder.
  EXPECT_FALSE(CFile::Exist("VIDEO\\INTRO.AVI", 1, true));
  EXPECT_TRUE(CFile::Exist("ZEB_CD.BF", 1, true));
}

TEST_F(FileBigFileTest, ChannelsComeAndGoWithTheSwitch) {
  // Exist creates a missing channel on demand.
  EXPECT_EQ(CBigFile::FindChannel(0), nullptr);
  CFile::EnableBigFile(true);
  EXPECT_NE(CBigFile::FindChannel(0), nullptr);
  EXPECT_NE(CBigFile::FindChannel(1), nullptr);
  EXPECT_STREQ(CBigFile::Roots[1], "D:\\");
  EXPECT_STREQ(CBigFile::FindChannel(1)->GetName(), "D:\\ZEB_CD.BF");
  CFile::EnableBigFile(false);
  EXPECT_EQ(CBigFile::GetChannels().GetCount(), 0);
  EXPECT_TRUE(CFile::Exist("DATA\\Text.txt", 0));  // on disk now

  // An archive that cannot be opened stops the switch with the channel's domain error.
  std::filesystem::remove(tmp.Path() / "disc/ZEB_CD.BF");
  EXPECT_THROW(CFile::EnableBigFile(true), std::domain_error);
  EXPECT_FALSE(CFile::IsBigFileEnabled());
  CBigFile::DeleteChannels();
}

TEST_F(FileBigFileTest, InputStreamsOverEntries) {
  CFile::EnableBigFile(true);
  std::unique_ptr<std::istream> in(CBigFile::IStream(0));
  ASSERT_NE(in, nullptr);
  auto* buf = static_cast<CBigFileStreamBuf*>(in->rdbuf());
  ASSERT_NE(buf->open("DATA\\SUB\\Pattern.bin", std::ios::in | std::ios::binary), nullptr);
  std::string bytes((std::istreambuf_iterator<char>(*in)), {});
  EXPECT_EQ(bytes, files[1].second);

  std::unique_ptr<std::istream> text(CBigFile::IStream(0));
  auto* tbuf = static_cast<CBigFileStreamBuf*>(text->rdbuf());
  ASSERT_NE(tbuf->open("Root.ini", std::ios::in), nullptr);
  std::string all((std::istreambuf_iterator<char>(*text)), {});
  EXPECT_EQ(all, "[Section]\nkey=value\n");
}

// The sound thread reads its stream while the main thread reads its files.
TEST_F(FileBigFileTest, TwoThreadsReadTwoEntriesAtOnce) {
  CFile::EnableBigFile(true);
  std::atomic<int> failures{0};
  auto reader = [&](const char* name, const std::string& expected) {
    for (int round = 0; round < 30; ++round) {
      CFile f;
      if (!f.Open(name, kRead)) {
        ++failures;
        continue;
      }
      std::string got(expected.size(), '\0');
      for (size_t at = 0; at < got.size(); at += 97) {
        uint32_t n = uint32_t(std::min<size_t>(97, got.size() - at));
        if (!f.Read(got.data() + at, n)) ++failures;
      }
      if (got != expected) ++failures;
    }
  };
  std::thread a(reader, "DATA\\SUB\\Pattern.bin", std::cref(files[1].second));
  std::thread b(reader, "DATA\\Text.txt", std::cref(files[0].second));
  a.join();
  b.join();
  EXPECT_EQ(failures.load(), 0);
}
