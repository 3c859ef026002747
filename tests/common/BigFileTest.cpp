/*
 * Tests the static CBigFile interface against a real archive written to a temporary folder, from
 * numbered channels down to entry handles and input streams. The fixture points both channel roots
 * at that folder, but only the first has an archive, so the second serves the failing open. Roots,
 * channels and the trace file are shared static state, which the fixture sets before a test and
 * undoes after it. Results are checked together with the exact trace text, and open handle counts
 * show whether entries were released.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "BigFileTestSupport.h"
#include "DiskFixture.h"
#include "common/BigFile.h"
#include "common/BigFileStreamBuf.h"
#include "common/Log.h"
#include "common/bigfile/BigFileArchive.h"

namespace {

class BigFileChannelTest : public ::testing::Test {
 protected:
  // The trace file opens first so that later messages have somewhere to go. The closing NewTrace
  // call discards whatever setup wrote, so a test's first NewTrace returns only text it caused
  // itself.
  void SetUp() override {
    ASSERT_TRUE(OpenTraceFile((dir / "trace.txt").c_str()));
    bftool::Archive a;
    a.AddFile("DATA\\SUB\\FILE.TXT", "deep file");
    a.AddFile("DATA\\TEXT.TXT", "one\r\ntwo\r\nthree");
    a.AddFile("HUNDRED.BIN", bftest::Pattern(100, 9));
    ASSERT_TRUE(a.Write(dir / "ZEB_DD.BF"));
    CBigFile::Roots[0] = (dir.Path().string() + "/").c_str();
    // Nothing creates the disc folder, so opening channel 1 has to fail.
    CBigFile::Roots[1] = (dir.Path().string() + "/disc/").c_str();
    NewTrace();
  }
  void TearDown() override {
    // Channels write a closing message when deleted, so they go before the trace file is closed.
    // GoogleTest calls TearDown before the fixture's members are destroyed, so the temporary
    // folder is still there at this point.
    CBigFile::DeleteChannels();
    CBigFile::Roots[0] = "";
    CBigFile::Roots[1] = "";
    if (TraceFile.IsOpen()) TraceFile.Close();
  }
  // The trace written since the last call, without the trace file's own line ending.
  std::string NewTrace() {
    // Reads the whole file again and keeps what lies beyond the offset in seen. That offset
    // advances by the untrimmed size; otherwise the CR LF dropped below would turn up at the start
    // of the next result.
    std::string all = dir.Read("trace.txt");
    std::string fresh = all.substr(seen);
    seen = all.size();
    if (fresh.size() >= 2 && fresh.compare(fresh.size() - 2, 2, "\r\n") == 0)
      fresh.resize(fresh.size() - 2);
    return fresh;
  }

  HostPathsOnDriveC hostPaths;  // roots below are host folders
  testsupport::TempDir dir;
  size_t seen = 0;
};

}  // namespace

TEST_F(BigFileChannelTest, MissingChannelWarningsCarryTheChannelNumber) {
  char buf[4];
  int handle = 0;
  // Each call carries its own expectation on the return value, so one loop can check both the
  // result and the warning.
  struct Row {
    std::function<void()> call;
    std::string warning;
  } rows[] = {
      {[&] { EXPECT_FALSE(CBigFile::Exist(5, "A\\B", true)); },
       "CBigFile::Exist(5, \"A\\B\", true) : canal #5"},
      {[&] { EXPECT_FALSE(CBigFile::Exist(7, "X.TXT", false)); },
       "CBigFile::Exist(7, \"X.TXT\", false) : canal #7"},
      {[&] { EXPECT_EQ(CBigFile::Open(5, "X.TXT"), nullptr); },
       "CBigFile::Open(5, \"X.TXT\") : canal #5"},
      {[&] { CBigFile::Close(5, &handle); }, "CBigFile::Close(5) : canal #5"},
      {[&] { EXPECT_FALSE(CBigFile::Read(5, &handle, buf, 4)); }, "CBigFile::Read(5) : canal #5"},
      {[&] { EXPECT_FALSE(CBigFile::Seek(5, &handle, 0, 0)); }, "CBigFile::Seek(5) : canal #5"},
      {[&] { EXPECT_EQ(CBigFile::Tell(5, &handle), 0u); }, "CBigFile::Tell(5) : canal #5"},
      {[&] { EXPECT_EQ(CBigFile::Size(5, &handle), 0u); }, "CBigFile::Size(5) : canal #5"},
      {[&] { EXPECT_EQ(CBigFile::IStream(5), nullptr); }, "CBigFile::IStream(5) : canal #5"},
      {[&] { EXPECT_FALSE(CBigFile::Read(0, &handle, buf, 4)); }, "CBigFile::Read(0) : canal #0"},
  };
  for (const Row& row : rows) {
    row.call();
    // The comparison covers all new trace text, so a second message from the same call would fail
    // too. The literal is split after \xE9 because a hex escape takes in every hex digit that
    // follows, and the c of "chec" is one.
    EXPECT_EQ(NewTrace(),
              "** WARNING: \xE9"
              "chec " +
                  row.warning + " inexistant...\n");
  }
  // A missing channel is never created by the static operations.
  EXPECT_EQ(CBigFile::GetChannels().GetCount(), 0);
}

TEST_F(BigFileChannelTest, ChannelsOpenTheirArchiveAndTraceTheirLife) {
  CBigFile::CChannel* channel = CBigFile::CreateChannel(0);
  ASSERT_NE(channel, nullptr);
  std::string path = dir.Path().string() + "/ZEB_DD.BF";
  EXPECT_EQ(NewTrace(),
            "INFO: cr\xE9"
            "ation canal BIF #0 (\"" +
                path + "\")...\n");
  EXPECT_STREQ(channel->GetName(), path.c_str());
  EXPECT_EQ(channel->m_nId, 0);
  EXPECT_EQ(CBigFile::FindChannel(0), channel);
  EXPECT_EQ(CBigFile::CreateChannel(0), channel);  // already there
  EXPECT_EQ(CBigFile::CreateChannel(2), nullptr);  // only two channels have archives
  EXPECT_EQ(channel->GetArchive()->GetMaxHandles(), 256);
  CBigFile::DeleteChannels();
  // This is the only new text since the opening message, so neither the repeated CreateChannel(0)
  // nor the refused CreateChannel(2) traced anything.
  EXPECT_EQ(NewTrace(), "INFO: fermeture canal BIF #0 (\"" + path + "\")...\n");

  // The data disc has no archive here: the constructor throws and no channel is added.
  try {
    CBigFile::CreateChannel(1);
    FAIL() << "no exception";
  } catch (const std::domain_error& e) {
    EXPECT_STREQ(e.what(), "CBigFile::CChannel::CChannel(): open() failed...");
  }
  EXPECT_EQ(CBigFile::FindChannel(1), nullptr);
}

TEST_F(BigFileChannelTest, EntryOperations) {
  ASSERT_NE(CBigFile::CreateChannel(0), nullptr);
  int* h = CBigFile::Open(0, "HUNDRED.BIN");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(CBigFile::Size(0, h), 100u);
  char buf[100];
  EXPECT_TRUE(CBigFile::Read(0, h, buf, 60));
  EXPECT_EQ(std::string(buf, 60), bftest::Pattern(100, 9).substr(0, 60));
  EXPECT_EQ(CBigFile::Tell(0, h), 60u);
  // A read across the end is short, hence false.
  EXPECT_FALSE(CBigFile::Read(0, h, buf, 41));
  // From the end the channel keeps the library's convention: the offset counts back.
  EXPECT_TRUE(CBigFile::Seek(0, h, 10, 2));
  // The entry has 100 bytes, so counting 10 back from the end gives 90. An offset of -10 would
  // mean 110, past the end, and is refused.
  EXPECT_EQ(CBigFile::Tell(0, h), 90u);
  EXPECT_FALSE(CBigFile::Seek(0, h, -10, 2));
  // Reading up to the exact end is still a full read: 90 + 10 = 100.
  EXPECT_TRUE(CBigFile::Read(0, h, buf, 10));
  CBigFile::Close(0, h);
  EXPECT_EQ(CBigFile::FindChannel(0)->GetArchive()->GetOpenHandleCount(), 0);
  EXPECT_EQ(CBigFile::Open(0, "NOPE.BIN"), nullptr);
  // Entries open in binary mode: CR LF pairs come through.
  h = CBigFile::Open(0, "data\\text.txt");
  ASSERT_NE(h, nullptr);
  // The 15 bytes are 3 + 2 + 3 + 2 + 5, with both CR LF pairs counted. The lower-case path above
  // also shows that entry lookup ignores case.
  EXPECT_TRUE(CBigFile::Read(0, h, buf, 15));
  EXPECT_EQ(std::string(buf, 15), "one\r\ntwo\r\nthree");
  CBigFile::Close(0, h);
}

TEST_F(BigFileChannelTest, ExistOfAFolderLeavesTheCurrentFolderAlone) {
  CBigFile::CChannel* channel = CBigFile::CreateChannel(0);
  ASSERT_NE(channel, nullptr);
  BigFileArchive* archive = channel->GetArchive();
  // With DATA as the current folder, the relative row "SUB" resolves only from there, while rows
  // with a leading backslash start at the root. An Exist call that moved the folder and did not
  // restore it would break the open at the end of the loop.
  ASSERT_EQ(archive->ChangeDir("DATA"), 1);
  struct Row {
    const char* path;
    bool isFolder, exists;
  } rows[] = {
      {"SUB", true, true},
      {"\\DATA", true, true},
      {"NOPE", true, false},
      {"SUB\\NOPE", true, false},
      {"\\", true, true},
      {"\\DATA\\SUB\\FILE.TXT", false, true},
      {"\\DATA\\SUB", false, false},
      {"\\NOPE.TXT", false, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(CBigFile::Exist(0, row.path, row.isFolder), row.exists) << row.path;
    // Still in DATA: a path relative to it opens.
    int h;
    ASSERT_EQ(archive->OpenFile("SUB\\FILE.TXT", &h, BIGFILE_BINARY), 1) << row.path;
    archive->CloseFile(h);
  }
}

TEST_F(BigFileChannelTest, InputStreamOverAnEntry) {
  ASSERT_NE(CBigFile::CreateChannel(0), nullptr);
  // Without an entry, or naming a missing one, the stream reports the end at once.
  std::unique_ptr<std::istream> none(CBigFile::IStream(0));
  ASSERT_NE(none, nullptr);
  // The cast is unchecked and relies on IStream building its stream over a CBigFileStreamBuf. The
  // entry is opened through the buffer because IStream takes only a channel number.
  auto* buf = static_cast<CBigFileStreamBuf*>(none->rdbuf());
  EXPECT_EQ(buf->open("NOPE.TXT", std::ios::in), nullptr);
  EXPECT_FALSE(buf->is_open());
  EXPECT_EQ(none->get(), std::char_traits<char>::eof());
  EXPECT_TRUE(none->eof());

  // Text mode turns CR LF into LF.
  std::unique_ptr<std::istream> text(CBigFile::IStream(0));
  auto* tbuf = static_cast<CBigFileStreamBuf*>(text->rdbuf());
  ASSERT_NE(tbuf->open("DATA\\TEXT.TXT", std::ios::in), nullptr);
  EXPECT_EQ(tbuf->open("DATA\\TEXT.TXT", std::ios::in), nullptr);  // one entry per buffer
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(*text, line)) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three"}));
  // The getline that found nothing left set failbit, and seekg does nothing while that bit is set.
  text->clear();
  // Positions count the entry's bytes; the end is end + offset, as for any stream.
  text->seekg(-5, std::ios::end);
  EXPECT_EQ(text->tellg(), std::streampos(10));
  EXPECT_TRUE(std::getline(*text, line));
  EXPECT_EQ(line, "three");
  text->clear();
  text->seekg(3);
  // One get consumes both bytes of the pair at 3 and 4 and returns a single LF, so the position
  // moves from 3 to 5. The peek after it must not move the position, even though the buffer may
  // have read ahead.
  EXPECT_EQ(text->get(), '\n');
  EXPECT_EQ(text->tellg(), std::streampos(5));
  EXPECT_EQ(text->peek(), 't');
  EXPECT_EQ(text->tellg(), std::streampos(5));
  // The target would be 15 + 1 = 16. The failed seek keeps the old position, which tellg can
  // report only after clear, since it returns -1 on a failed stream.
  text->seekg(1, std::ios::end);  // outside the entry
  EXPECT_TRUE(text->fail());
  text->clear();
  EXPECT_EQ(text->tellg(), std::streampos(5));
  // Like std::filebuf, close returns the buffer on success and null when nothing is open.
  EXPECT_EQ(tbuf->close(), tbuf);
  EXPECT_EQ(tbuf->close(), nullptr);

  // Binary mode: blocks, putback, seeks from every origin.
  const std::string hundred = bftest::Pattern(100, 9);
  std::unique_ptr<std::istream> bin(CBigFile::IStream(0));
  auto* bbuf = static_cast<CBigFileStreamBuf*>(bin->rdbuf());
  ASSERT_NE(bbuf->open("HUNDRED.BIN", std::ios::in | std::ios::binary), nullptr);
  char block[100];
  // The get call returns the byte as a non-negative int, so the cast keeps bytes above 127 equal
  // where char is signed.
  EXPECT_EQ(bin->get(), (unsigned char)hundred[0]);
  EXPECT_TRUE(bin->unget());
  // The unget put the position back to 0, so this read covers bytes 0 to 29 and ends at 30.
  bin->read(block, 30);
  EXPECT_EQ(std::string(block, 30), hundred.substr(0, 30));
  EXPECT_EQ(bin->tellg(), std::streampos(30));
  bin->seekg(10, std::ios::cur);
  EXPECT_EQ(bin->tellg(), std::streampos(40));
  bin->seekg(-4, std::ios::end);
  EXPECT_EQ(bin->tellg(), std::streampos(96));
  // Only 4 bytes remain after 96. The short read sets eofbit and failbit, hence the clear before
  // the next seek.
  bin->read(block, 10);
  EXPECT_EQ(bin->gcount(), 4);
  EXPECT_EQ(std::string(block, 4), hundred.substr(96));
  EXPECT_TRUE(bin->eof());
  bin->clear();
  bin->seekg(0);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::string all((std::istreambuf_iterator<char>(*bin)), {});
  EXPECT_EQ(all, hundred);
  // Destroying the stream closes its entry.
  bin.reset();
  text.reset();
  EXPECT_EQ(CBigFile::FindChannel(0)->GetArchive()->GetOpenHandleCount(), 0);
}
