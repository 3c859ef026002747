/*
 * Exercises the archive library from outside: bftool builds archives in memory, the tests write
 * them to a temporary folder, sometimes with damaged bytes, and BigFileArchive opens and reads
 * them. A call's result is 1 or 0, and after a failure the error code and its detail tell what
 * went wrong. Init comes before Open, because it allocates the handle table. Layout gives the byte
 * positions of the directory's fields, so that a test can damage exactly one of them, and injected
 * faults stand for failures that no file content can cause.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "BigFileTestSupport.h"
#include "common/bigfile/BigFileArchive.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"

using bftest::Pattern;

namespace {

class BigFileArchiveTest : public ::testing::Test {
 protected:
  // Injected faults are not tied to one archive object, so one that never fired would otherwise
  // hit the next test.
  void TearDown() override { ClearBigFileFaults(); }

  // Writes the archive and opens it in a fresh library object.
  std::unique_ptr<BigFileArchive> OpenArchive(const bftool::Archive& archive,
                                              bftool::Layout* layout = nullptr) {
    // The path is kept in the fixture because some tests overwrite or shorten the file after it is
    // open.
    path = dir.Path().string() + "/TEST.BF";
    EXPECT_TRUE(archive.Write(path, layout));
    return OpenPath(path);
  }

  std::unique_ptr<BigFileArchive> OpenPath(const std::string& p) {
    // 256 is the size of the handle table, so handles run from 0 to 255.
    auto bf = std::make_unique<BigFileArchive>(256);
    EXPECT_EQ(bf->Init(BIGFILE_VERSION), 1);
    EXPECT_EQ(bf->Open(p.c_str()), 1) << bf->GetLastError() << "/" << bf->GetLastErrorDetail();
    return bf;
  }

  // Opens bytes as an archive and returns the result with the error.
  struct Outcome {
    int result, error, detail;
  };
  // The library object is created here, so an allocation fault armed before the call counts its
  // handle table as well. The error is read straight after Open, before another call can change
  // it.
  Outcome TryOpen(const std::string& bytes) {
    std::string p = dir.Write("TRY.BF", bytes);
    BigFileArchive bf(256);
    bf.Init(BIGFILE_VERSION);
    int r = bf.Open(p.c_str());
    return {r, bf.GetLastError(), bf.GetLastErrorDetail()};
  }

  // Reads until the end flag is set. Reading exactly to the end does not set it, so 6 bytes in
  // chunks of 3 take three reads: 3, 3 and then 0 with the flag.
  static std::string ReadAll(BigFileArchive& bf, int h, uint32_t chunk = 7) {
    std::string out;
    std::string buf(chunk, '\0');
    for (;;) {
      uint32_t got = 0;
      EXPECT_EQ(bf.ReadFile(h, buf.data(), chunk, &got), 1);
      out.append(buf.data(), got);
      if (bf.IsEof(h)) break;
    }
    return out;
  }

  testsupport::TempDir dir;
  std::string path;
};

// FILE.TXT has to stay the first file added: the allocation fault in ErrorCodesAndDetails counts
// the root, DATA and SUB before its record. The seek and read tests depend on the 100 bytes of
// Hundred.bin.
bftool::Archive SampleArchive() {
  bftool::Archive a;
  a.AddFile("DATA\\SUB\\FILE.TXT", "deep file");
  a.AddFile("DATA\\Hundred.bin", Pattern(100, 1));
  a.AddFile("ROOT.TXT", "at the root");
  a.AddDir("EMPTY");
  return a;
}

// Delivers at most 64 bytes, enough for the short contents used here. A failed open gives a marker
// text instead, and the handle is closed again so that callers can check for an open count of 0.
std::string OpenAndRead(BigFileArchive& bf, const char* path) {
  int h = -1;
  if (!bf.OpenFile(path, &h, BIGFILE_BINARY)) return "<not found>";
  char buf[64];
  uint32_t got = 0;
  bf.ReadFile(h, buf, sizeof buf, &got);
  bf.CloseFile(h);
  return std::string(buf, got);
}

}  // namespace

TEST_F(BigFileArchiveTest, SignatureChecksSixLettersIgnoringCaseAndByteFifteen) {
  // The length of 16 is passed with each string so that the row ending in a zero byte keeps that
  // byte. Only letters 0 to 5, in any case, and 0x1A at byte 15 decide.
  struct Row {
    std::string signature;
    int result, error;
  } rows[] = {
      {std::string("VexaBF - 2.01.0\x1A", 16), 1, 0},
      {std::string("VEXABF - 2.01.0\x1A", 16), 1, 0},
      {std::string("vexabf - 2.01.0\x1A", 16), 1, 0},
      {std::string("vExAbFxxxxxxxxx\x1A", 16), 1, 0},  // bytes 6 to 14 are free
      {std::string("VexaBG - 2.01.0\x1A", 16), 0, BIGFILE_ERR_SIGNATURE},
      {std::string("VexaB  - 2.01.0\x1A", 16), 0, BIGFILE_ERR_SIGNATURE},
      {std::string("VexaBF - 2.01.0\x1B", 16), 0, BIGFILE_ERR_SIGNATURE},
      {std::string("VexaBF - 2.01.0\0", 16), 0, BIGFILE_ERR_SIGNATURE},
  };
  for (const Row& row : rows) {
    bftool::Archive a = SampleArchive();
    a.SetSignature(row.signature);
    Outcome o = TryOpen(a.Build());
    EXPECT_EQ(o.result, row.result) << row.signature;
    EXPECT_EQ(o.error, row.error) << row.signature;
  }
}

TEST_F(BigFileArchiveTest, PathVariantsOpenTheSameEntry) {
  auto bf = OpenArchive(SampleArchive());
  // A drive is dropped with or without a separator after it, both slashes separate, a doubled one
  // counts once, and case does not matter.
  const char* same[] = {"DATA\\SUB\\FILE.TXT",     "\\DATA\\SUB\\FILE.TXT", "DATA/SUB/FILE.TXT",
                        "/DATA/SUB/FILE.TXT",      "data\\sub\\file.txt",   "DaTa/SuB\\FiLe.TxT",
                        "C:\\DATA\\SUB\\FILE.TXT", "c:/data/sub/file.txt",  "D:DATA\\SUB\\FILE.TXT",
                        "DATA\\\\SUB\\FILE.TXT"};
  for (const char* p : same) EXPECT_EQ(OpenAndRead(*bf, p), "deep file") << p;
  EXPECT_EQ(OpenAndRead(*bf, "ROOT.TXT"), "at the root");
  EXPECT_EQ(OpenAndRead(*bf, "\\root.txt"), "at the root");
  // An entry needs its whole path and its exact length: a folder, a trailing separator, or a name
  // one letter short or long does not match.
  const char* missing[] = {"FILE.TXT",
                           "DATA\\FILE.TXT",
                           "DATA\\SUB",
                           "DATA\\SUB\\",
                           "NOPE\\FILE.TXT",
                           "EMPTY",
                           "DATA\\SUB\\FILE.TXT\\",
                           "",
                           "/",
                           "DATA\\SUB\\FILE.TX",
                           "DATA\\SUB\\FILE.TXT2"};
  for (const char* p : missing) EXPECT_EQ(OpenAndRead(*bf, p), "<not found>") << p;
  // Failed opens must not keep a slot, and the helper has closed the successful ones.
  EXPECT_EQ(bf->GetOpenHandleCount(), 0);
}

TEST_F(BigFileArchiveTest, ReadsAndSeeksOnAHundredByteEntry) {
  auto bf = OpenArchive(SampleArchive());
  const std::string content = Pattern(100, 1);
  int h;
  ASSERT_EQ(bf->OpenFile("DATA\\HUNDRED.BIN", &h, BIGFILE_BINARY), 1);
  EXPECT_EQ(bf->FileSize(h), 100u);
  EXPECT_EQ(bf->TellFile(h), 0u);

  // Reading 10 bytes at 4 before the end delivers 4 and sets the end-of-file flag.
  ASSERT_EQ(bf->SeekFile(h, 96, 0), 1);
  char buf[16];
  uint32_t got = 0;
  EXPECT_EQ(bf->ReadFile(h, buf, 10, &got), 1);
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(std::string(buf, 4), content.substr(96));
  EXPECT_EQ(bf->IsEof(h), 1);
  EXPECT_EQ(bf->TellFile(h), 100u);
  // A successful seek clears the end flag, even though no read follows.
  EXPECT_EQ(bf->SeekFile(h, 0, 0), 1);
  EXPECT_EQ(bf->IsEof(h), 0);

  // Origin 0 counts from the start, 1 from the current position and 2 back from the end, so {4, 2}
  // lands at 100 - 4 = 96 and a negative offset from the end is refused. The rows depend on their
  // order: {10, 1} gives 60 only because the row before it left the position at 50. INT32_MIN from
  // the end is there because 100 minus it does not fit in 32 signed bits.
  struct Row {
    int32_t offset;
    int origin;
    int result;
    uint32_t position;  // after the call (unchanged on failure)
  } rows[] = {
      {4, 2, 1, 96},          {0, 2, 1, 100},   {-1, 2, 0, 100},  {100, 2, 1, 0},
      {101, 2, 0, 0},         {0, 0, 1, 0},     {100, 0, 1, 100}, {101, 0, 0, 100},
      {-1, 0, 0, 100},        {50, 0, 1, 50},   {10, 1, 1, 60},   {-60, 1, 1, 0},
      {-1, 1, 0, 0},          {100, 1, 1, 100}, {1, 1, 0, 100},   {INT32_MIN, 2, 0, 100},
      {INT32_MAX, 0, 0, 100}, {30, 9, 1, 0},  // an unknown origin: start
  };
  for (const Row& row : rows) {
    EXPECT_EQ(bf->SeekFile(h, row.offset, row.origin), row.result)
        << row.offset << " from " << row.origin;
    EXPECT_EQ(bf->TellFile(h), row.position) << row.offset << " from " << row.origin;
  }
  // A read at the very end delivers nothing, flags the end and still succeeds.
  ASSERT_EQ(bf->SeekFile(h, 0, 2), 1);
  EXPECT_EQ(bf->ReadFile(h, buf, 1, &got), 1);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(bf->IsEof(h), 1);
  // Reading exactly to the end does not flag it; single bytes come through the character read.
  ASSERT_EQ(bf->SeekFile(h, 98, 0), 1);
  EXPECT_EQ(bf->ReadFile(h, buf, 1, &got), 1);
  EXPECT_EQ(got, 1u);
  EXPECT_EQ(buf[0], content[98]);
  EXPECT_EQ(bf->ReadFile(h, buf, 1, &got), 1);
  EXPECT_EQ(buf[0], content[99]);
  // The position is 100 now, but both reads got all they asked for; the flag tells of a read that
  // came up short, not of the position.
  EXPECT_EQ(bf->IsEof(h), 0);
  EXPECT_EQ(bf->ReadFile(h, buf, 0, &got), 1);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(bf->CloseFile(h), 1);
}

TEST_F(BigFileArchiveTest, TheTwoHundredFiftySeventhHandleIsRefused) {
  auto bf = OpenArchive(SampleArchive());
  std::vector<int> handles;
  for (int i = 0; i < 256; ++i) {
    int h = -1;
    ASSERT_EQ(bf->OpenFile("ROOT.TXT", &h, BIGFILE_BINARY), 1) << i;
    EXPECT_EQ(h, i);  // the lowest free slot
    handles.push_back(h);
  }
  // Set to -1 to show that a refused open leaves the caller's handle as it was.
  int h = -1;
  EXPECT_EQ(bf->OpenFile("ROOT.TXT", &h, BIGFILE_BINARY), 0);
  EXPECT_EQ(bf->GetLastError(), 0);  // a full table is not an error code
  EXPECT_EQ(h, -1);
  // Slot 17 becomes the only free one, so the next open has to return it.
  ASSERT_EQ(bf->CloseFile(17), 1);
  EXPECT_EQ(bf->OpenFile("ROOT.TXT", &h, BIGFILE_BINARY), 1);
  EXPECT_EQ(h, 17);
  // Closing the archive closes every handle.
  EXPECT_EQ(bf->Close(), 1);
  EXPECT_EQ(bf->GetOpenHandleCount(), 0);
}

TEST_F(BigFileArchiveTest, OpeningTheOpenArchiveAgainDoesNotReadItAgain) {
  auto bf = OpenArchive(SampleArchive());
  // Replace the file on disk with garbage: a second open of the same path, in another case,
  // keeps the directory already read.
  dir.Write("TEST.BF", "garbage");
  // The last 7 characters are TEST.BF; only their case is changed, so this path counts as the
  // archive already open.
  std::string upper = path.substr(0, path.size() - 7) + "test.bf";
  EXPECT_EQ(bf->Open(upper.c_str()), 1);
  EXPECT_EQ(OpenAndRead(*bf, "ROOT.TXT"), "at the root");
  // Another path closes the open archive first.
  bftool::Archive other;
  other.AddFile("OTHER.TXT", "other");
  std::string otherPath = dir.Path().string() + "/OTHER.BF";
  other.Write(otherPath);
  int h;
  // Left open on purpose: opening the other archive has to close this handle, which the count of 0
  // shows.
  ASSERT_EQ(bf->OpenFile("ROOT.TXT", &h, BIGFILE_BINARY), 1);
  EXPECT_EQ(bf->Open(otherPath.c_str()), 1);
  EXPECT_EQ(bf->GetOpenHandleCount(), 0);
  EXPECT_EQ(OpenAndRead(*bf, "OTHER.TXT"), "other");
  EXPECT_EQ(OpenAndRead(*bf, "ROOT.TXT"), "<not found>");
}

TEST_F(BigFileArchiveTest, InitWarnsOfAnotherVersionAndGoesOn) {
  // Keeps the message box from waiting for a user; its text is recorded and read back below.
  testsupport::QuietPlatform quiet;
  BigFileArchive bf(4);
  EXPECT_EQ(bf.Init(2051), 1);
  // Taking the records also removes them, so the check at the end sees only what the second Init
  // adds.
  auto boxes = platform::TakeBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, u"WARNING...");
  EXPECT_EQ(boxes[0].text,
            u"VEXABF.H reports to be at version 2052\nand LIBRARY indicates version 2051.\n"
            u"Check out for updated library\nat technical direction offices.");
  EXPECT_STREQ(bf.GetBanner(), "Vexa BigFile Library Version 2.05.2");
  BigFileArchive same(4);
  EXPECT_EQ(same.Init(BIGFILE_VERSION), 1);
  EXPECT_TRUE(platform::TakeBoxRecords().empty());
}

// One row per error code and detail the library reports.
TEST_F(BigFileArchiveTest, ErrorCodesAndDetails) {
  // Receives the position of each field in the bytes built next, which the rows use to damage or
  // cut a copy.
  bftool::Layout layout;
  std::string good = SampleArchive().Build(&layout);
  const auto& root = layout.entries.at("ROOT.TXT");
  // The object comes in by reference, so its error is read inside the body, after the failing call
  // in the first argument has run.
  auto of = [](int result, const BigFileArchiveBase& bf) {
    return Outcome{result, bf.GetLastError(), bf.GetLastErrorDetail()};
  };

  struct Row {
    const char* what;
    int error, detail;
    std::function<Outcome()> run;  // the failing call's result and the object's last error
  };
  // The rows hold functions rather than results, so a fault is armed only when its own row runs.
  // The lambdas use the locals above by reference and must not outlive this test.
  std::vector<Row> rows = {
      {"missing archive", BIGFILE_ERR_OPEN, 0,
       [&] {
         BigFileArchive bf(4);
         bf.Init(BIGFILE_VERSION);
         int r = bf.Open((dir / "NOPE.BF").c_str());
         EXPECT_FALSE(bf.IsOpen());
         return of(r, bf);
       }},
      {"short header", BIGFILE_ERR_READ, 1, [&] { return TryOpen(good.substr(0, 20)); }},
      {"directory offset past the end", BIGFILE_ERR_READ, 1,
       [&] {
         std::string b = good;
         // Byte 24 of the header holds the directory's offset; set to the file's size, it leaves
         // nothing to read there.
         bftool::PutU32(b, 24, uint32_t(b.size()));
         return TryOpen(b);
       }},
      {"name length", BIGFILE_ERR_READ, 2,
       [&] {
         std::string b = good;
         bftool::PutU32(b, root.nameLength, 0xFFFFFFFFu);
         return TryOpen(b);
       }},
      {"name repeated", BIGFILE_ERR_READ, 3,
       [&] {
         bftool::Archive a;
         a.AddFile("A.TXT", "1");
         // The copy gets the same name in lower case: names are compared without case, so two
         // files that differ only in case are a repeat.
         a.Root().children.push_back(a.Root().children[0]);
         a.Root().children[1].name = "a.txt";
         return TryOpen(a.Build());
       }},
      {"flags cut off", BIGFILE_ERR_READ, 4,
       [&] {
         bftool::Archive a;
         bftool::Layout l;
         a.AddDir("LONGNAME.DIR");
         std::string b = a.Build(&l);
         // The bytes end right after the folder's name, where its flags would begin.
         return TryOpen(b.substr(0, l.entries.at("LONGNAME.DIR").flags));
       }},
      {"file record cut off", BIGFILE_ERR_READ, 5,
       [&] {
         bftool::Archive a;
         bftool::Layout l;
         a.AddFile("LONGNAME.TXT", "");
         // Cut six bytes into the record: the 4-byte size is still there, the offset that starts
         // at byte 8 is not.
         std::string b = a.Build(&l);
         return TryOpen(b.substr(0, l.entries.at("LONGNAME.TXT").record + 6));
       }},
      {"entry data cut off", BIGFILE_ERR_READ, 0,
       [&] {
         bftool::Archive a;
         a.AddFile("BIG.BIN", Pattern(200000, 3));
         a.AddFile("TAIL.BIN", Pattern(1000, 4));
         auto bf = OpenArchive(a);
         int h;
         EXPECT_EQ(bf->OpenFile("TAIL.BIN", &h, BIGFILE_BINARY), 1);
         // Shortened only after the open, because the directory check would refuse the entry
         // otherwise. TAIL.BIN lies last, so losing 500 of its 1000 bytes makes the read deliver
         // 500 and fail.
         std::filesystem::resize_file(path, std::filesystem::file_size(path) - 500);
         char buf[1000];
         uint32_t got;
         int r = bf->ReadFile(h, buf, 1000, &got);
         EXPECT_EQ(got, 500u);
         return of(r, *bf);
       }},
      {"handle table allocation", BIGFILE_ERR_MEMORY, 0,
       [&] {
         BigFileArchive bf(4);
         // Armed before Init, whose first allocation is the handle table.
         InjectBigFileFault(BigFileFault::Allocation, 1);
         return of(bf.Init(BIGFILE_VERSION), bf);
       }},
      {"file record allocation", BIGFILE_ERR_MEMORY, 1,
       [&] {
         // Allocations: the handle table, the root node, DATA, SUB, then FILE.TXT's record.
         InjectBigFileFault(BigFileFault::Allocation, 5);
         return TryOpen(good);
       }},
      {"null archive path", BIGFILE_ERR_NULL, 1,
       [&] {
         // For BIGFILE_ERR_NULL the detail tells which pointer was null: 1 for the path or buffer,
         // 2 for the handle or count pointer. A handle that is not open gives the same code with
         // detail 0.
         BigFileArchive bf(4);
         bf.Init(BIGFILE_VERSION);
         return of(bf.Open(nullptr), bf);
       }},
      {"null entry path", BIGFILE_ERR_NULL, 1,
       [&] {
         auto bf = OpenArchive(SampleArchive());
         int h;
         return of(bf->OpenFile(nullptr, &h, BIGFILE_BINARY), *bf);
       }},
      {"null handle pointer", BIGFILE_ERR_NULL, 2,
       [&] {
         auto bf = OpenArchive(SampleArchive());
         return of(bf->OpenFile("ROOT.TXT", nullptr, BIGFILE_BINARY), *bf);
       }},
      {"null read buffer", BIGFILE_ERR_NULL, 1,
       [&] {
         auto bf = OpenArchive(SampleArchive());
         int h;
         uint32_t got;
         bf->OpenFile("ROOT.TXT", &h, BIGFILE_BINARY);
         return of(bf->ReadFile(h, nullptr, 1, &got), *bf);
       }},
      {"null read count", BIGFILE_ERR_NULL, 2,
       [&] {
         auto bf = OpenArchive(SampleArchive());
         int h;
         char c;
         bf->OpenFile("ROOT.TXT", &h, BIGFILE_BINARY);
         return of(bf->ReadFile(h, &c, 1, nullptr), *bf);
       }},
      {"handle not open", BIGFILE_ERR_NULL, 0,
       [&] {
         auto bf = OpenArchive(SampleArchive());
         char c;
         uint32_t got;
         // Handles outside the table on both sides, -1 and 256, and the unused slot 12 are all
         // refused with 0.
         EXPECT_EQ(bf->SeekFile(-1, 0, 0), 0);
         EXPECT_EQ(bf->CloseFile(256), 0);
         EXPECT_EQ(bf->FileSize(12), 0u);
         return of(bf->ReadFile(3, &c, 1, &got), *bf);
       }},
      {"directory stack full", BIGFILE_ERR_STACK_FULL, 0,
       [&] {
         auto bf = OpenArchive(SampleArchive());
         // Fills the stack's 256 places, so that the next push is the one that fails.
         for (int i = 0; i < 256; ++i) EXPECT_EQ(bf->PushDir(), 1);
         EXPECT_EQ(bf->ChangeDir("DATA"), 0);  // it needs a free place on the stack too
         return of(bf->PushDir(), *bf);
       }},
      {"directory stack empty", BIGFILE_ERR_STACK_EMPTY, 0,
       [&] {
         auto bf = OpenArchive(SampleArchive());
         EXPECT_EQ(bf->DropDir(), 0);
         return of(bf->PopDir(), *bf);
       }},
      {"signature", BIGFILE_ERR_SIGNATURE, 0,
       [&] {
         std::string b = good;
         b[15] = 0;
         return TryOpen(b);
       }},
      {"seek before a read", BIGFILE_ERR_SEEK, 0,
       [&] {
         auto bf = OpenArchive(SampleArchive());
         int a, b;
         bf->OpenFile("ROOT.TXT", &a, BIGFILE_BINARY);
         bf->OpenFile("DATA\\HUNDRED.BIN", &b, BIGFILE_BINARY);
         char buf[4];
         uint32_t got;
         EXPECT_EQ(bf->ReadFile(a, buf, 4, &got), 1);
         // Armed only now, because the read on the first handle may seek too. That read left the
         // file at ROOT.TXT's data, so reading the other entry has to seek and meets the fault.
         InjectBigFileFault(BigFileFault::Seek, 1);
         Outcome o = of(bf->ReadFile(b, buf, 4, &got), *bf);
         // The next read recovers.
         EXPECT_EQ(bf->ReadFile(b, buf, 4, &got), 1);
         EXPECT_EQ(std::string(buf, 4), Pattern(100, 1).substr(0, 4));
         return o;
       }},
      {"position query in the header", BIGFILE_ERR_SEEK, 1,
       [&] {
         InjectBigFileFault(BigFileFault::Tell, 2);  // after the size of the file
         return TryOpen(good);
       }},
      {"lock", BIGFILE_ERR_LOCK, 0,
       [&] {
         BigFileArchive bf(4);
         InjectBigFileFault(BigFileFault::CreateLock, 1);
         return of(bf.Init(BIGFILE_VERSION), bf);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A fault left over from the row before would change this row's error.
    ClearBigFileFaults();
    Outcome o = row.run();
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.error, row.error);
    EXPECT_EQ(o.detail, row.detail);
  }
}

TEST_F(BigFileArchiveTest, CorruptDirectoriesAreReadFailures) {
  bftool::Layout layout;
  bftool::Archive sample = SampleArchive();
  const std::string good = sample.Build(&layout);
  const auto& file = layout.entries.at("DATA\\SUB\\FILE.TXT");
  const auto& data = layout.entries.at("DATA");
  // Works on a copy of the good bytes, so each row has just one damaged field.
  auto patched = [&](uint64_t pos, uint32_t value) {
    std::string b = good;
    bftool::PutU32(b, pos, value);
    return b;
  };
  // Puts one file below the given number of folders, all named D.
  auto nested = [](int depth) {
    std::string p;
    for (int i = 0; i < depth; ++i) p += "D\\";
    bftool::Archive a;
    a.AddFile(p + "F.TXT", "deep");
    return a.Build();
  };
  // The detail names the stage that failed: 1 for the header and the entry counts, 2 for a name's
  // length, 4 for a folder nested too deep, 5 for a file's size and offset. The wrapping rows need
  // sums wider than 32 bits: FILE.TXT has 9 bytes, and 0xFFFFFFF8 + 9 would wrap to 1 and seem to
  // lie inside the file.
  struct Row {
    const char* what;
    std::string bytes;
    int detail;
  } rows[] = {
      {"name length of all ones", patched(file.nameLength, 0xFFFFFFFFu), 2},
      {"name length over 1024", patched(file.nameLength, 1025), 2},
      {"huge root count", patched(layout.rootCount, 0x7FFFFFFFu), 1},
      {"huge folder count", patched(data.count, 0xFFFFFFFFu), 1},
      {"count just over the bytes left", patched(layout.rootCount, uint32_t(good.size() / 12)), 1},
      {"size past the end", patched(file.record, 0x10000), 5},
      {"offset past the end", patched(file.record + 8, uint32_t(good.size())), 5},
      {"offset wrapping 32 bits", patched(file.record + 8, 0xFFFFFFF8u), 5},
      {"size wrapping 32 bits", patched(file.record, 0xFFFFFFFFu), 5},
      {"data base past the end", patched(28, 0xFFFFFF00u), 5},
      {"nesting deeper than the directory stack", nested(257), 4},
  };
  for (const Row& row : rows) {
    Outcome o = TryOpen(row.bytes);
    EXPECT_EQ(o.result, 0) << row.what;
    EXPECT_EQ(o.error, BIGFILE_ERR_READ) << row.what;
    EXPECT_EQ(o.detail, row.detail) << row.what;
  }
  // The deepest nesting the stack allows still opens, and the file at the bottom is found.
  std::string p = dir.Write("DEEP.BF", nested(256));
  BigFileArchive bf(4);
  bf.Init(BIGFILE_VERSION);
  ASSERT_EQ(bf.Open(p.c_str()), 1);
  std::string deep;
  // Lower case and forward slashes here, against the stored D and backslashes.
  for (int i = 0; i < 256; ++i) deep += "d/";
  EXPECT_EQ(OpenAndRead(bf, (deep + "f.txt").c_str()), "deep");
  // An entry exactly at the end of the file is fine; so is one of size 0 there.
  EXPECT_EQ(TryOpen(patched(file.record + 8, uint32_t(good.size() - layout.dataBase))).result, 0);
  std::string empty = patched(file.record + 8, uint32_t(good.size() - layout.dataBase));
  bftool::PutU32(empty, file.record, 0);
  EXPECT_EQ(TryOpen(empty).result, 1);
}

TEST_F(BigFileArchiveTest, EveryTruncationFailsWithAReadError) {
  const std::string good = SampleArchive().Build();
  for (size_t n = 0; n < good.size(); ++n) {
    // Past the directory only file contents are lost: those are caught by the record bounds.
    Outcome o = TryOpen(good.substr(0, n));
    EXPECT_EQ(o.result, 0) << n;
    // This holds for cuts inside the first 16 bytes too: a header that is too short is a read
    // error and never reaches the signature's own code.
    EXPECT_TRUE(o.error == BIGFILE_ERR_READ) << n << ": " << o.error;
  }
  // The same bytes uncut do open, so the failures above come from the cut alone.
  EXPECT_EQ(TryOpen(good).result, 1);
}

TEST_F(BigFileArchiveTest, DirectoryLookups) {
  bftool::Archive a = SampleArchive();
  // Entries in any order in the file are found by the sorted search.
  for (int i = 99; i >= 0; --i) a.AddFile("MANY\\N" + std::to_string(i * 7 % 100) + ".X", "");
  // The underscore sorts after the capitals but before the small letters, so these two names are
  // found only if sorting and searching fold case the same way.
  a.AddFile("MANY\\_under", "u");
  a.AddFile("MANY\\zz", "z");
  // Flag bit 1 is needed to open a file; other bits are kept and ignored.
  a.AddFile("NOFLAG.TXT", "hidden", 0x4);
  a.AddFile("EXTRA.TXT", "extra", 0x102);
  // A folder and a file may share a name.
  a.AddDir("TWIN");
  a.Root().children.push_back(bftool::Node{"twin", false, "twin file", 0, 0, {}});
  auto bf = OpenArchive(a);
  for (int i = 0; i < 100; ++i) {
    std::string name = "many\\n" + std::to_string(i) + ".x";
    int h;
    EXPECT_EQ(bf->OpenFile(name.c_str(), &h, BIGFILE_BINARY), 1) << name;
    bf->CloseFile(h);
  }
  EXPECT_EQ(OpenAndRead(*bf, "MANY\\_UNDER"), "u");
  EXPECT_EQ(OpenAndRead(*bf, "MANY\\ZZ"), "z");
  EXPECT_EQ(OpenAndRead(*bf, "NOFLAG.TXT"), "<not found>");
  EXPECT_EQ(OpenAndRead(*bf, "EXTRA.TXT"), "extra");
  // The kind of call decides between the twins: OpenFile takes the file and ChangeDir the folder.
  // The repeated-name check does not count such a pair.
  EXPECT_EQ(OpenAndRead(*bf, "TWIN"), "twin file");
  EXPECT_EQ(bf->ChangeDir("TWIN"), 1);
  // Back to the root, since the lookups below start from the current folder.
  EXPECT_EQ(bf->ChangeDir("\\"), 1);

  // ChangeDir: relative to the current folder, from the root with a leading separator; a failure
  // leaves the current folder where it was.
  EXPECT_EQ(bf->ChangeDir("DATA"), 1);
  EXPECT_EQ(OpenAndRead(*bf, "SUB\\FILE.TXT"), "deep file");
  EXPECT_EQ(bf->ChangeDir("NOPE"), 0);
  EXPECT_EQ(OpenAndRead(*bf, "SUB\\FILE.TXT"), "deep file");
  // An empty path succeeds and stays in DATA.
  EXPECT_EQ(bf->ChangeDir(""), 1);
  // SUB exists but NOPE does not. If the walk stopped halfway in SUB, the next lookup of
  // SUB\FILE.TXT would fail.
  EXPECT_EQ(bf->ChangeDir("SUB\\NOPE"), 0);
  EXPECT_EQ(OpenAndRead(*bf, "SUB\\FILE.TXT"), "deep file");
  EXPECT_EQ(OpenAndRead(*bf, "\\ROOT.TXT"), "at the root");
  EXPECT_EQ(bf->ChangeDir("ROOT.TXT"), 0);  // a file is not a folder
  // Saves DATA as the current folder; PopDir brings it back after the visit to the root.
  EXPECT_EQ(bf->PushDir(), 1);
  EXPECT_EQ(bf->ChangeDir("/"), 1);
  EXPECT_EQ(OpenAndRead(*bf, "ROOT.TXT"), "at the root");
  EXPECT_EQ(bf->PopDir(), 1);
  EXPECT_EQ(OpenAndRead(*bf, "SUB\\FILE.TXT"), "deep file");

  std::vector<std::string> listed;
  // Paths are given in full from the root, with backslashes, and folders are listed along with
  // files.
  bf->ForEachEntry([&](const std::string& p, const BigFileEntry&) { listed.push_back(p); });
  EXPECT_EQ(listed.front(), "DATA");
  EXPECT_NE(std::find(listed.begin(), listed.end(), "DATA\\SUB\\FILE.TXT"), listed.end());
}

TEST_F(BigFileArchiveTest, TextModeTurnsCrLfIntoLf) {
  bftool::Archive a;
  // Covers the awkward places of a CR: alone inside a line, doubled before an LF, where only the
  // second one goes, and as the very last byte with nothing after it.
  const std::string text = "one\r\ntwo\r\n\r\nlone\rcr\r\r\nend\r";
  a.AddFile("TEXT.TXT", text);
  a.AddFile("PAIRS.TXT", "ab\r\ncd\r\nef\r\n");
  auto bf = OpenArchive(a);
  const std::string expected = "one\ntwo\n\nlone\rcr\r\nend\r";
  // Whatever the size of the reads, the same text comes out, and binary mode keeps every byte.
  for (uint32_t chunk : {1u, 2u, 3u, 4u, 5u, 64u}) {
    int h;
    ASSERT_EQ(bf->OpenFile("TEXT.TXT", &h, BIGFILE_TEXT), 1);
    EXPECT_EQ(ReadAll(*bf, h, chunk), expected) << chunk;
    // The entry has 26 bytes and four pairs, so 22 characters come out while the position still
    // reaches 26.
    EXPECT_EQ(bf->TellFile(h), text.size());  // the position counts the entry's bytes
    bf->CloseFile(h);
    ASSERT_EQ(bf->OpenFile("TEXT.TXT", &h, 0), 1);  // any mode without the binary bit is text
    EXPECT_EQ(ReadAll(*bf, h, chunk), expected) << chunk;
    bf->CloseFile(h);
    ASSERT_EQ(bf->OpenFile("TEXT.TXT", &h, BIGFILE_BINARY), 1);
    EXPECT_EQ(ReadAll(*bf, h, chunk), text) << chunk;
    bf->CloseFile(h);
  }
  // A pair split between two reads: the first read's CR becomes the LF, the stream moved by 3.
  int h;
  ASSERT_EQ(bf->OpenFile("PAIRS.TXT", &h, BIGFILE_TEXT), 1);
  char buf[8];
  uint32_t got;
  ASSERT_EQ(bf->ReadFile(h, buf, 3, &got), 1);
  EXPECT_EQ(std::string(buf, got), "ab\n");
  // Three characters were delivered but four bytes are used up: the LF behind the CR is swallowed,
  // so the next read starts at c instead of giving a second line end.
  EXPECT_EQ(bf->TellFile(h), 4u);
  // Text and binary handles side by side each keep their own mode.
  int b;
  ASSERT_EQ(bf->OpenFile("PAIRS.TXT", &b, BIGFILE_BINARY), 1);
  ASSERT_EQ(bf->ReadFile(b, buf, 4, &got), 1);
  EXPECT_EQ(std::string(buf, got), "ab\r\n");
  // The binary read in between must not move this handle: it goes on at byte 4, and the 8 bytes
  // left become 6 characters.
  ASSERT_EQ(bf->ReadFile(h, buf, 8, &got), 1);
  EXPECT_EQ(std::string(buf, got), "cd\nef\n");
}

// A seek on one handle must not change what another handle reads next.
TEST_F(BigFileArchiveTest, SeekingOneHandleDoesNotDisturbAnother) {
  bftool::Archive a;
  const std::string one = Pattern(300, 5), two = Pattern(300, 6);
  a.AddFile("ONE.BIN", one);
  a.AddFile("TWO.BIN", two);
  auto bf = OpenArchive(a);
  int h1, h2;
  ASSERT_EQ(bf->OpenFile("ONE.BIN", &h1, BIGFILE_BINARY), 1);
  ASSERT_EQ(bf->OpenFile("TWO.BIN", &h2, BIGFILE_BINARY), 1);
  char buf[10];
  uint32_t got;
  ASSERT_EQ(bf->ReadFile(h1, buf, 10, &got), 1);
  EXPECT_EQ(std::string(buf, 10), one.substr(0, 10));
  // Moves only the second handle. Both read from the same archive file, so the first must still go
  // on at its own byte 10.
  ASSERT_EQ(bf->SeekFile(h2, 200, 0), 1);
  ASSERT_EQ(bf->ReadFile(h1, buf, 10, &got), 1);
  EXPECT_EQ(std::string(buf, 10), one.substr(10, 10));
  ASSERT_EQ(bf->ReadFile(h2, buf, 10, &got), 1);
  EXPECT_EQ(std::string(buf, 10), two.substr(200, 10));
  // The handle's own seek back to where the stream stands is honoured too.
  ASSERT_EQ(bf->SeekFile(h2, 0, 0), 1);
  ASSERT_EQ(bf->ReadFile(h2, buf, 10, &got), 1);
  EXPECT_EQ(std::string(buf, 10), two.substr(0, 10));
}

TEST_F(BigFileArchiveTest, TwoThreadsReadTwoEntriesAtOnce) {
  bftool::Archive a;
  const std::string one = Pattern(70000, 7), two = Pattern(50000, 8);
  // One pair in the middle of 40000 other characters, so that random read lengths sometimes split
  // it.
  const std::string text = std::string(20000, 'x') + "\r\n" + std::string(20000, 'y');
  a.AddFile("ONE.BIN", one);
  a.AddFile("TWO.BIN", two);
  a.AddFile("TEXT.TXT", text);
  auto bf = OpenArchive(a);
  // Atomic because three threads add to it; it is compared once, after they have ended.
  std::atomic<int> failures{0};
  // Reads one entry through to the end 20 times, in lengths taken from a simple generator. The
  // seed and the round number fix the lengths, so they repeat from run to run, though the
  // interleaving of the threads does not.
  auto reader = [&](const char* name, const std::string& expected, int mode, unsigned seed) {
    for (int round = 0; round < 20; ++round) {
      int h;
      if (!bf->OpenFile(name, &h, mode)) {
        ++failures;
        return;
      }
      std::string got;
      std::string buf(4096, '\0');
      uint32_t x = seed + round;
      while (!bf->IsEof(h)) {
        x = x * 1103515245u + 12345u;
        // Gives 1 to 4096, so a read fits the buffer and is never empty; reads of 0 bytes could
        // keep the loop from reaching the end flag.
        uint32_t n = 1 + (x >> 16) % 4096, r = 0;
        if (!bf->ReadFile(h, buf.data(), n, &r)) ++failures;
        got.append(buf.data(), r);
        // Seeking clears the end flag as well. If the entry was already finished, the loop makes
        // one more read, which adds 0 bytes and sets the flag again. In text mode the position
        // counts the entry's bytes, so coming back lands on the same place.
        if ((x >> 8) % 7 == 0) {  // wander off and come back
          uint32_t pos = bf->TellFile(h);
          bf->SeekFile(h, 0, 0);
          bf->SeekFile(h, int32_t(pos), 0);
        }
      }
      if (got != expected) ++failures;
      bf->CloseFile(h);
    }
  };
  // What text mode should deliver: the same text with its single CR LF turned into LF.
  std::string textOut = std::string(20000, 'x') + "\n" + std::string(20000, 'y');
  // std::thread copies its arguments, so cref passes the long strings by reference; they stay
  // alive until the joins below.
  std::thread t1(reader, "ONE.BIN", std::cref(one), BIGFILE_BINARY, 1u);
  std::thread t2(reader, "TWO.BIN", std::cref(two), BIGFILE_BINARY, 2u);
  std::thread t3(reader, "TEXT.TXT", std::cref(textOut), BIGFILE_TEXT, 3u);
  // All three must end before the counter is read and before the archive they share is destroyed.
  t1.join();
  t2.join();
  t3.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(bf->GetOpenHandleCount(), 0);
}
