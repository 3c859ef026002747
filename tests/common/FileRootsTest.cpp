// CFile over the data roots: channels, the path resolver, the overlay and the archive switch.
#include <gtest/gtest.h>

#include <string>

#include "DiskFixture.h"
#include "TestSupport.h"
#include "common/BigFile.h"
#include "common/File.h"
#include "common/FileArchive.h"
#include "common/Log.h"
#include "platform/ErrorCodes.h"
#include "platform/Path.h"

using testsupport::AssertionFailure;
using testsupport::AssertionsThrow;

namespace {

// Both access and share bits are needed: CFile asserts on an open without a share value.
constexpr uint32_t kRootsRead = CFile::kAccessRead | CFile::kShareRead;
constexpr uint32_t kWriteNew = CFile::kAccessWrite | CFile::kShareExclusive | CFile::kCreate;

// C:\GAME\ is data root 0 (the installation), D:\ root 1 (the data disc, a CD-ROM). The trace
// file is opened before the roots, as start-up does, and lands in the overlay.
class FileRootsTest : public DiskFixture {
 protected:
  // menu.txt lies in both roots with different text, 4 bytes against 15, while Intro.txt lies on
  // the disc alone, so channel or length tells which root answered.
  void SetUp() override {
    DiskFixture::SetUp();
    Install("game/data/menu.txt", "menu");
    // Its content does not matter; the file is there so that the folder SYSTEM exists in root 0
    // for the tests that create files or walk through it.
    Install("game/system/x");
    tmp.Write("disc/Data/Intro.txt", "intro from the disc");
    tmp.Write("disc/Data/menu.txt", "the disc's menu");
    platform::SetDrive({'D', platform::DriveType::CdRom, tmp / "disc", "WENDRIK", true, false});
    ASSERT_TRUE(OpenTraceFile("trace.txt"));
    // Given without a closing backslash, which AddRoot supplies.
    CFile::AddRoot("C:\\GAME");
    CFile::AddRoot("D:\\");
  }
  // The archive switch goes off and the roots are emptied because both are static state of CFile
  // and would carry over into the next test. The trace file is closed before the base class takes
  // its folders down.
  void TearDown() override {
    CFile::EnableBigFile(false);
    CFile::ClearRoots();
    if (TraceFile.IsOpen()) TraceFile.Close();
    DiskFixture::TearDown();
  }
  std::string TraceText() { return tmp.Read("overlay/c/trace.txt"); }
};

TEST_F(FileRootsTest, RootsEndWithABackslashAndCountChannels) {
  EXPECT_EQ(CFile::GetRootCount(), 2);
  EXPECT_STREQ(CFile::GetRoot(0), "C:\\GAME\\");
  EXPECT_STREQ(CFile::GetRoot(1), "D:\\");
  // Turns failed assertions into exceptions while it is in scope, which lets EXPECT_THROW observe
  // them.
  AssertionsThrow guard;
  EXPECT_THROW(CFile::GetRoot(2), AssertionFailure);
  EXPECT_THROW(CFile::Exist("x", 2), AssertionFailure);
  CFile::ClearRoots();
  EXPECT_EQ(CFile::GetRootCount(), 1);  // the current folder until roots come
  EXPECT_STREQ(CFile::GetRoot(0), "");
}

TEST_F(FileRootsTest, NameFoundOnlyInRootOneRecordsChannelOne) {
  CFile f;
  ASSERT_TRUE(f.Open("DATA\\INTRO.TXT", kRootsRead));
  EXPECT_EQ(f.GetChannel(), 1);
  EXPECT_TRUE(f.IsOnDisk());
  EXPECT_STREQ(f.GetName(), "DATA\\INTRO.TXT");
  char text[20];
  // "intro from the disc" is 19 characters long, so this reads the whole file.
  ASSERT_TRUE(f.Read(text, 19));
  EXPECT_EQ(std::string(text, 19), "intro from the disc");
  // The trace shows the root that answered followed by the name as the caller spelled it, not as
  // the host folder spells it.
  EXPECT_NE(TraceText().find("-- ok --    : \"D:\\DATA\\INTRO.TXT\""), std::string::npos)
      << TraceText();
  // Root 0 comes first when both hold the name.
  ASSERT_TRUE(f.Open("data\\menu.txt", kRootsRead));
  EXPECT_EQ(f.GetChannel(), 0);
}

TEST_F(FileRootsTest, GameNamesMatchHostFilesWithoutRegardToCase) {
  CFile f;
  ASSERT_TRUE(f.Open("DATA\\Menu.TXT", kRootsRead));
  uint32_t length = 0;
  ASSERT_TRUE(f.GetLength(length));
  // 4 is the length of "menu" in root 0; the disc's file of the same name would give 15.
  EXPECT_EQ(length, 4u);
  EXPECT_NE(TraceText().find("\"C:\\GAME\\DATA\\Menu.TXT\""), std::string::npos);
}

TEST_F(FileRootsTest, MissingNamesFailWithTheirTraceLine) {
  CFile f;
  // The two errors differ by folder: data exists, so only the file is missing, while nodir exists
  // in neither root and makes the path itself wrong.
  EXPECT_FALSE(f.Open("data\\none.txt", kRootsRead));
  EXPECT_EQ(f.GetLastError(), platform::ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(f.Open("nodir\\none.txt", kRootsRead));
  EXPECT_EQ(f.GetLastError(), platform::ERROR_PATH_NOT_FOUND);
  EXPECT_NE(TraceText().find("** \xE9"
                             "chec ** : \"nodir\\none.txt\""),
            std::string::npos);
}

TEST_F(FileRootsTest, NamesThatClimbOutOfTheRootsAreRefusedWithAWarning) {
  // This is C:\secret.txt, one level above root 0. It really exists, so the refusals below cannot
  // be mistaken for a missing file.
  tmp.Write("install/secret.txt", "outside the game's folder");
  CFile f;
  // The second name shows that counting leading ".." is not enough: it goes down into data and
  // then up twice, ending one level above the root.
  for (const char* name :
       {"..\\secret.txt", "data\\..\\..\\secret.txt", "..\\..\\..\\etc\\passwd"}) {
    EXPECT_FALSE(f.Open(name, kRootsRead)) << name;
    EXPECT_EQ(f.GetLastError(), platform::ERROR_BAD_PATHNAME) << name;
    EXPECT_NE(TraceText().find(std::string("** WARNING: CFile : nom \"") + name), std::string::npos)
        << TraceText();
  }
  EXPECT_FALSE(f.Open("..\\x.sav", kWriteNew));
  // What counts is where the resolved path ends, not whether it passes above the root on its way.
  EXPECT_TRUE(f.Open("..\\GAME\\x.sav", kWriteNew));  // back inside the root
  // The static queries refuse such names as well, not only Open.
  EXPECT_FALSE(CFile::Exist("..\\secret.txt", 0));
  uint32_t size = 0;
  EXPECT_FALSE(CFile::FileSize("..\\secret.txt", size, 0));
  // Inside the root, ".." is fine.
  EXPECT_TRUE(f.Open("system\\..\\data\\menu.txt", kRootsRead));
}

TEST_F(FileRootsTest, CreatingPlacesTheFileByItsFolder) {
  CFile f;
  // No backslash: root 0, even though the disc has a file of that name.
  ASSERT_TRUE(f.Open("Intro.txt", kWriteNew));
  EXPECT_EQ(f.GetChannel(), 0);
  f.Close();
  // The folder exists only on the disc, which is read-only.
  tmp.Write("disc/Voices/v.wav", "v");
  // The failed open still leaves the chosen channel behind: the folder selected root 1, and only
  // then did the read-only disc deny the creation.
  EXPECT_FALSE(f.Open("VOICES\\new.txt", kWriteNew | CFile::kNoTruncate));
  EXPECT_EQ(f.GetChannel(), 1);
  EXPECT_EQ(f.GetLastError(), platform::ERROR_ACCESS_DENIED);
  // Into the installation's folder: written to the overlay, the installation untouched.
  ASSERT_TRUE(f.Open("SYSTEM\\save.sav", kWriteNew));
  EXPECT_TRUE(f.Write("save", 4));
  f.Close();
  EXPECT_EQ(tmp.Read("overlay/c/game/system/save.sav"), "save");
  EXPECT_FALSE(std::filesystem::exists(tmp.Path() / "install/game/system/save.sav"));
  // Read back through the overlay.
  uint32_t size = 0;
  EXPECT_TRUE(CFile::FileSize("system\\SAVE.SAV", size, 0));
  EXPECT_EQ(size, 4u);
}

TEST_F(FileRootsTest, UpdatingAnInstalledFileCopiesItFirst) {
  CFile f;
  // Opened without kCreate, so the existing content must survive: the 4 bytes of "menu" are copied
  // into the overlay and the "+" is appended there, giving 5, while the installed file keeps its
  // 4.
  ASSERT_TRUE(f.Open("data\\menu.txt", CFile::kAccessReadWrite | CFile::kShareExclusive));
  ASSERT_TRUE(f.Seek(0, 2));
  ASSERT_TRUE(f.Write("+", 1));
  f.Close();
  EXPECT_EQ(tmp.Read("overlay/c/game/data/menu.txt"), "menu+");
  EXPECT_EQ(tmp.Read("install/game/data/menu.txt"), "menu");
  // A later open for reading has to find the overlay's copy ahead of the installed file.
  ASSERT_TRUE(f.Open("data\\menu.txt", kRootsRead));
  uint32_t length = 0;
  f.GetLength(length);
  EXPECT_EQ(length, 5u);
}

TEST_F(FileRootsTest, ReadOnlyFilesRefuseWriting) {
  // The copy comes from the CD-ROM and refuses writing even though it now lies on C:, where other
  // files can be updated; reading it still works.
  ASSERT_TRUE(platform::CopyFile("D:\\DATA\\INTRO.TXT", "C:\\GAME\\DATA\\intro.txt", false));
  CFile f;
  EXPECT_FALSE(f.Open("data\\intro.txt", CFile::kAccessWrite | CFile::kShareExclusive));
  EXPECT_EQ(f.GetLastError(), platform::ERROR_ACCESS_DENIED);
  EXPECT_TRUE(f.Open("data\\intro.txt", kRootsRead));
}

TEST_F(FileRootsTest, ExistAndFileSize) {
  // Exist asks exactly the given channel and does not move on to the next root, so INTRO.TXT is
  // absent from 0 and present in 1. The isFolder flag must match what is found: "data\" is there
  // as a folder but not as a file. Wildcards and an empty name find nothing.
  struct Case {
    const char* name;
    int32_t channel;
    bool isFolder;
    bool exists;
  } cases[] = {
      {"data\\menu.txt", 0, false, true},  {"DATA\\INTRO.TXT", 0, false, false},
      {"DATA\\INTRO.TXT", 1, false, true}, {"data\\", 0, true, true},
      {"data\\", 0, false, false},         {"data", 1, true, true},
      {"data\\*.txt", 0, false, false},    {"", 0, false, false},
  };
  for (auto& c : cases)
    EXPECT_EQ(CFile::Exist(c.name, c.channel, false, c.isFolder), c.exists)
        << c.name << " #" << c.channel;
  uint32_t size = 0;
  EXPECT_TRUE(CFile::FileSize("data\\intro.txt", size, 1));
  EXPECT_EQ(size, 19u);
  EXPECT_FALSE(CFile::FileSize("data\\intro.txt", size, 0));
}

TEST_F(FileRootsTest, DriveRootKeepsItsBackslash) {
  // With no roots set, the only root is the empty string, so the full paths below are used just as
  // they are written.
  CFile::ClearRoots();
  // Searching "C:\" itself finds nothing, as on the platform; "C:\GAME\" loses its backslash.
  EXPECT_FALSE(CFile::Exist("C:\\", 0, false, true));
  EXPECT_TRUE(CFile::Exist("C:\\GAME\\", 0, false, true));
  EXPECT_FALSE(CFile::Exist("C:\\GAME\\", 0, false, false));
}

// The search takes the first root that holds the name: Data\Intro.txt is missing in 0 and found in
// 1. An empty name succeeds with channel 0, and a name in no root gives false.
TEST_F(FileRootsTest, SelectChannel) {
  CFile f;
  EXPECT_TRUE(f.SelectChannel("", false));
  EXPECT_EQ(f.GetChannel(), 0);
  EXPECT_TRUE(f.SelectChannel("Data\\Intro.txt", false));
  EXPECT_EQ(f.GetChannel(), 1);
  EXPECT_FALSE(f.SelectChannel("nowhere.txt", false));
}

TEST_F(FileRootsTest, ArchiveSwitchRefusesWritingUnlessForcedToDisk) {
  // Without any archive answering, every channel is missing.
  struct NoArchive {
    // The destructor puts the CBigFile archive back even if an ASSERT leaves the test early, and
    // it runs before TearDown, which switches the archives off.
    NoArchive() { CFile::SetArchive(nullptr); }
    ~NoArchive() { CFile::SetArchive(&CBigFile::GetFileArchive()); }
  } noArchive;
  CFile::EnableBigFile(true);
  CFile f;
  {
    // The guard has its own block so that assertions throw only for this one refused open.
    AssertionsThrow guard;
    EXPECT_THROW(f.Open("x.sav", kWriteNew), AssertionFailure);
  }
  EXPECT_FALSE(f.IsOpen());
  EXPECT_TRUE(f.Open("x.sav", kWriteNew, true));
  EXPECT_TRUE(f.IsOnDisk());
  f.Close();
  EXPECT_FALSE(CFile::Exist("data\\menu.txt", 1));
  EXPECT_NE(TraceText().find("** WARNING: \xE9"
                             "chec CBigFile::Exist(1, \"data\\menu.txt\", false) "
                             ": canal #1 inexistant..."),
            std::string::npos);
  // The same kind of query succeeds once it is forced to disk.
  EXPECT_TRUE(CFile::Exist("data\\menu.txt", 0, true));
  // The file is on disk, but an open that is not forced looks only in the archives while the
  // switch is on, and no channel answers.
  EXPECT_FALSE(f.Open("data\\menu.txt", kRootsRead));
}

// A recording stand-in for the archive library.
class FakeArchive : public IFileArchive {
 public:
  // Calls that matter to the tests are appended to one string, which makes their order and
  // arguments comparable in a single check.
  void SetChannelRoots(const char* root0, const char* root1) override {
    calls += std::string("roots ") + root0 + " " + root1 + "; ";
  }
  // Channels exist from 0 up to created - 1.
  bool ChannelExists(int32_t channel) override { return channel < created; }
  bool CreateChannel(int32_t channel) override {
    calls += "create " + std::to_string(channel) + "; ";
    // The count grows only when channels are made in order; creating 1 while created is still 0
    // would leave it at 0.
    if (channel == created) ++created;
    return true;
  }
  void DeleteAllChannels() override {
    calls += "delete; ";
    created = 0;
  }
  // Says yes for channel 1 alone, whatever the name, so a search across the channels has to ask 0
  // first and then go on.
  bool Exist(int32_t channel, const char* name, bool isFolder) override {
    calls += "exist " + std::to_string(channel) + " " + name + (isFolder ? " folder" : "") + "; ";
    return channel == 1;
  }
  bool EntrySize(int32_t channel, const char* name, uint32_t& size) override {
    calls += "size " + std::to_string(channel) + " " + name + "; ";
    size = 77;
    return true;
  }
  // No entry is ever opened here.
  int* OpenEntry(int32_t, const char*) override { return nullptr; }
  void CloseEntry(int32_t, int*) override {}
  bool ReadEntry(int32_t, int*, void*, uint32_t) override { return false; }
  bool SeekEntry(int32_t, int*, int32_t, int) override { return false; }
  uint32_t TellEntry(int32_t, int*) override { return 0; }
  uint32_t SizeOfEntry(int32_t, int*) override { return 0; }
  std::string calls;
  int32_t created = 0;
};

TEST_F(FileRootsTest, ArchiveSwitchCreatesAndDeletesTheChannels) {
  FakeArchive archive;
  CFile::SetArchive(&archive);
  CFile::EnableBigFile(true);
  CFile::EnableBigFile(true);  // no change: nothing happens
  EXPECT_EQ(archive.calls, "roots C:\\GAME\\ D:\\; create 0; create 1; ");
  archive.calls.clear();
  // The closing backslash is removed before the archive is asked: it receives "data\x" together
  // with the folder flag.
  EXPECT_TRUE(CFile::Exist("data\\x\\", 1, false, true));
  uint32_t size = 0;
  EXPECT_TRUE(CFile::FileSize("data\\x.bin", size, 0));
  // 77 can only have come from EntrySize, since no such file exists on disk.
  EXPECT_EQ(size, 77u);
  CFile f;
  // Adds two calls to the record, "exist 0 y" and "exist 1 y", and stops at the channel that says
  // yes.
  EXPECT_TRUE(f.SelectChannel("y", false));
  EXPECT_EQ(f.GetChannel(), 1);
  EXPECT_EQ(archive.calls,
            "exist 1 data\\x folder; size 0 data\\x.bin; exist 0 y; exist 1 y; ");
  archive.calls.clear();
  CFile::EnableBigFile(false);
  EXPECT_EQ(archive.calls, "delete; ");
  // The archive is a local of this test and TearDown still calls CFile after it is gone, so CFile
  // must not keep pointing to it.
  CFile::SetArchive(nullptr);
}

}  // namespace
