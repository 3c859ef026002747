/*
 * Checks saved games from both ends: CSaver writes an archive as text, CRestore reads it back, and
 * the bytes on disk are compared. Writing goes through Create, then sections with keys and nested
 * blocks, then Close, which puts the new save in place of the old one. Reading starts with Open,
 * which checks signature, header and Int section, and goes on with FindSection, NextObject,
 * NextKey, ReadKey and SkipBlock. Both work on one global archive each, so the fixture closes them
 * after a test. Faults set on file calls imitate a full disk or a refused file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "DiskFixture.h"
#include "TestSupport.h"
#include "TraceCapture.h"
#include "common/File.h"
#include "common/Restore.h"
#include "common/Saver.h"
#include "platform/DateTime.h"
#include "platform/ErrorCodes.h"
#include "platform/File.h"

using testsupport::AssertionFailure;
using testsupport::AssertionsThrow;

namespace {

// 2026-12-14 06:30:05 UTC, a Monday.
constexpr int64_t kSaveTime = 1797229805000;

// Screenshots: the fake writer writes a marker, so a picture's bytes tell which save made it.
std::string nextPicture;
// The image is not looked at, so the address from FakeImage is enough and no CImage has to be
// built.
void FakeTga(std::ostream& stream, CImage&) { stream << nextPicture; }
alignas(16) char fakeImageBytes[64];
CImage* FakeImage() { return reinterpret_cast<CImage*>(fakeImageBytes); }

class SaveTest : public DiskFixture {
 protected:
  void SetUp() override {
    DiskFixture::SetUp();
    CFile::ClearRoots();
    // The trace is opened before the root is added, so its name is resolved to the top of the
    // drive. One opened with the root in place lands in GAME.
    trace = std::make_unique<TraceCapture>("trace.txt", tmp / "overlay/c/trace.txt");
    CFile::AddRoot("C:\\GAME");
    // This gives user 3 a folder. Create does not make a missing one: it fails, as shown further
    // down for user 9.
    Install("GAME/SAVES/USER03/readme.txt");
    platform::SetTimeSource([] { return kSaveTime; });
    // The offset is in minutes, so a save made at 06:30:05 UTC shows the local time 07:30:05.
    platform::SetTimeZoneOffset(60);
    platform::SetDateTimeFormats("", "");
    CSaver::SetVersion(4, 49);
    CSaver::SetScreenshotWriter(FakeTga);
    nextPicture = "PICTURE 1";
  }
  void TearDown() override {
    if (CSaver::IsOpen()) CSaver::Close();
    // Closing an archive hands its picture to the delete service, so it has to come before the
    // services are taken away.
    if (CRestore::IsOpen()) CRestore::Close();
    CSaver::SetScreenshotWriter(nullptr);
    CRestore::SetImageServices(nullptr, nullptr, nullptr);
    trace.reset();
    platform::ClearFileFaults();
    platform::SetTimeSource(nullptr);
    platform::UseHostTimeZone();
    CFile::ClearRoots();
    DiskFixture::TearDown();
  }
  // What the game wrote into the user folder (writes go to the overlay).
  std::string Saved(const std::string& file) {
    return testsupport::ReadFileBytes((tmp.Path() / "overlay/c/GAME/SAVES/USER03" / file).string());
  }
  bool SavedExists(const std::string& file) {
    return std::filesystem::exists(tmp.Path() / "overlay/c/GAME/SAVES/USER03" / file);
  }
  std::vector<std::string> SavedFiles() {
    std::vector<std::string> names;
    // The overlay folder appears with the first write, so a missing folder means that nothing was
    // saved.
    if (!std::filesystem::exists(tmp.Path() / "overlay/c/GAME/SAVES/USER03")) return names;
    for (auto& e : std::filesystem::directory_iterator(tmp.Path() / "overlay/c/GAME/SAVES/USER03"))
      names.push_back(e.path().filename().string());
    // A directory is listed in no fixed order; sorting makes the result comparable.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::unique_ptr<TraceCapture> trace;
};

// The sections of a small game: keys, padded keys, nested objects and a key after a nested block.
void WriteGame(uint32_t quest, const char* name) {
  // Open needs Quest and Chapt from the Int section and refuses an archive without that section.
  CSaver::WriteSection("Int");
  CSaver::WriteUInt("Quest", quest);
  CSaver::WriteUInt("Chapt", 5);
  CSaver::WriteSection("GEngine");
  CSaver::WriteInt("Area", -1);
  CSaver::BeginBlock();
  // The padding blanks go into the file as part of the key; the reader drops them.
  CSaver::WriteString("Class ", "CEntite");
  CSaver::WriteUInt("ID    ", 5);
  CSaver::WriteInt3("Pos", 1, -2, 3);
  CSaver::BeginBlock();
  CSaver::WriteString("Class", "CSub");
  CSaver::WriteBool2("Flags", true, false);
  CSaver::EndBlock();
  // This key stands behind a nested block: from the start of the object ReadKey does not reach it,
  // but NextKey does after the block is passed.
  CSaver::WriteInt4("After", -7, 0, 7, 1);
  CSaver::EndBlock();
  CSaver::WriteUInt2("Pair", 1, 2);
  CSaver::WriteBool("On", true);
  CSaver::WriteString("Name", name);
}

// Header keys are followed by one tab, except UTC with two, and section keys by two. Lines are
// indented by four blanks, and by four more for each open block. An empty line stands before an
// opening brace and none after a closing one. UTC holds weekday, day, month, year, hour, minute
// and second, with 1 for Monday.
const char kGolden[] =
    "TOC_ARC_FILE\r\n"
    "\r\n"
    "[HEAD]\r\n"
    "\r\n"
    "    VERSION\t4\r\n"
    "    REVISION\t49\r\n"
    "    UTC\t\t1 14 12 2026 6 30 5\r\n"
    "    USER\t3\r\n"
    "    SLOT\t7\r\n"
    "\r\n"
    "[Int]\r\n"
    "\r\n"
    "    Quest\t\t2\r\n"
    "    Chapt\t\t5\r\n"
    "\r\n"
    "[GEngine]\r\n"
    "\r\n"
    "    Area\t\t-1\r\n"
    "\r\n"
    "    {\r\n"
    "        Class \t\t\"CEntite\"\r\n"
    "        ID    \t\t5\r\n"
    "        Pos\t\t1 -2 3\r\n"
    "\r\n"
    "        {\r\n"
    "            Class\t\t\"CSub\"\r\n"
    "            Flags\t\ttrue false\r\n"
    "        }\r\n"
    "        After\t\t-7 0 7 1\r\n"
    "    }\r\n"
    "    Pair\t\t1 2\r\n"
    "    On\t\ttrue\r\n"
    "    Name\t\t\"with blanks  inside\"\r\n";

// Reads the game back as its engines would, and writes it again.
void CopyGame(bool isAutomatic) {
  ParseValue v[4] = {};
  int32_t count = 0;
  // The copy gets the name of the archive being read. That works because the new file replaces the
  // old one only at Close.
  ASSERT_TRUE(
      CSaver::Create("SAVES\\", CRestore::GetUser(), CRestore::GetSlot(), nullptr, isAutomatic));
  CSaver::WriteSection("Int");
  CSaver::WriteUInt("Quest", CRestore::GetQuest());
  CSaver::WriteUInt("Chapt", CRestore::GetChapt());

  ASSERT_TRUE(CRestore::FindSection("GEngine", false));
  CSaver::WriteSection("GEngine");
  // ReadKey searches from the current position without moving it, so NextObject below still starts
  // at the top of the section.
  ASSERT_TRUE(CRestore::ReadKey("Area", "d", v, count));
  // Numbers arrive in the unsigned field n; the cast turns it back into -1.
  CSaver::WriteInt("Area", int32_t(v[0].n));
  CStrn className;
  uint32_t id = 0;
  // NextObject goes into the block and returns its class and id. It is called with true for this
  // object, which has an ID line, and with false for the nested CSub, which has none.
  ASSERT_TRUE(CRestore::NextObject(true, className, id));
  CSaver::BeginBlock();
  CSaver::WriteString("Class ", className);
  CSaver::WriteUInt("ID    ", id);
  ASSERT_TRUE(CRestore::ReadKey("Pos", "ddd", v, count));
  CSaver::WriteInt3("Pos", int32_t(v[0].n), int32_t(v[1].n), int32_t(v[2].n));
  EXPECT_FALSE(CRestore::ReadKey("After", "dddd", v, count));  // stands after a nested block
  ASSERT_TRUE(CRestore::NextObject(false, className, id));
  CSaver::BeginBlock();
  CSaver::WriteString("Class", className);
  ASSERT_TRUE(CRestore::ReadKey("Flags", "bb", v, count));
  CSaver::WriteBool2("Flags", v[0].n, v[1].n);
  // Passes the closing brace of the nested block, which leaves the position at After in the outer
  // one.
  ASSERT_TRUE(CRestore::SkipBlock());
  CSaver::EndBlock();
  CStrn key, value;
  bool end = true;
  ASSERT_TRUE(CRestore::NextKey(key, value, end));
  EXPECT_FALSE(end);
  // NextKey hands out the value as plain text, so it is converted here with the format letters
  // that ReadKey also takes.
  ASSERT_TRUE(CRestore::ParseValues(value, "dddd", v, count));
  CSaver::WriteInt4(key, int32_t(v[0].n), int32_t(v[1].n), int32_t(v[2].n), int32_t(v[3].n));
  // At the block's closing brace the call still succeeds and sets end, so a caller has to look at
  // end to know that no key was read.
  ASSERT_TRUE(CRestore::NextKey(key, value, end));
  EXPECT_TRUE(end);
  CSaver::EndBlock();
  EXPECT_FALSE(CRestore::NextObject(false, className, id));  // the section has no more
  // The walk has used the section up, so it is found again, and once more after the SkipBlock that
  // fails.
  ASSERT_TRUE(CRestore::FindSection("GEngine", false));
  ASSERT_TRUE(CRestore::SkipBlock() == false);  // no block is open at the section's level
  ASSERT_TRUE(CRestore::FindSection("GEngine", false));
  ASSERT_TRUE(CRestore::NextObject(true, className, id));
  // The object is skipped together with its nested block, which brings Pair, On and Name within
  // reach of ReadKey.
  ASSERT_TRUE(CRestore::SkipBlock());
  ASSERT_TRUE(CRestore::ReadKey("Pair", "uu", v, count));
  CSaver::WriteUInt2("Pair", v[0].n, v[1].n);
  ASSERT_TRUE(CRestore::ReadKey("On", "b", v, count));
  CSaver::WriteBool("On", v[0].n);
  ASSERT_TRUE(CRestore::ReadKey("Name", "s", v, count));
  CSaver::WriteString("Name", v[0].s);
  // A text value has to be given back with FreeValues, which also sets the pointer to null.
  CRestore::FreeValues(v, "s");
  EXPECT_EQ(v[0].s, nullptr);
  // The reader is still open when the copy takes the place of the file it was opened from.
  ASSERT_TRUE(CSaver::Close());
}

}  // namespace

TEST_F(SaveTest, GoldenSlotSaveAndItsPicture) {
  ASSERT_TRUE(CSaver::Create("SAVES\\", 3, 7, FakeImage(), false));
  EXPECT_STREQ(CSaver::GetName(), "SAVES\\USER03\\G07c.SAV");
  WriteGame(2, "with blanks  inside");
  EXPECT_FALSE(SavedExists("G07c.SAV"));  // nothing replaces a save before it is complete
  ASSERT_TRUE(CSaver::Close());
  EXPECT_EQ(Saved("G07c.SAV"), kGolden);
  // This picture is shorter than an 18-byte TGA header, and it is saved byte for byte, without a
  // stamp.
  EXPECT_EQ(Saved("G07c.tga"), "PICTURE 1");
  // No working file is left beside the two.
  EXPECT_EQ(SavedFiles(), (std::vector<std::string>{"G07c.SAV", "G07c.tga"}));
  EXPECT_FALSE(CSaver::Close());  // nothing open any more
}

TEST_F(SaveTest, WriteReadWriteGivesTheSameBytes) {
  for (bool automatic : {false, true}) {
    ASSERT_TRUE(CSaver::Create("SAVES\\", 3, 7, nullptr, automatic));
    WriteGame(2, "with blanks  inside");
    ASSERT_TRUE(CSaver::Close());
    std::string file = automatic ? "AUTOc.SAV" : "G07c.SAV";
    std::string first = Saved(file);

    ASSERT_TRUE(CRestore::Open("SAVES\\", 3, 7, automatic));
    EXPECT_EQ(CRestore::GetVersion(), 4u);
    EXPECT_EQ(CRestore::GetRevision(), 49u);
    EXPECT_EQ(CRestore::GetUser(), 3u);
    // An automatic save has no SLOT line, and the reader gives 8888 as its slot.
    EXPECT_EQ(CRestore::GetSlot(), automatic ? 8888u : 7u);
    const uint32_t utc[7] = {1, 14, 12, 2026, 6, 30, 5};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(CRestore::GetUtc(i), utc[i]);
    EXPECT_STREQ(CRestore::GetLocalDate(), "14/12/26");
    EXPECT_STREQ(CRestore::GetLocalTime(), "07:30:05");
    EXPECT_EQ(CRestore::GetQuest(), 2u);
    EXPECT_EQ(CRestore::GetChapt(), 5u);
    // A failed ASSERT inside CopyGame returns from CopyGame only; the test goes on to the
    // comparison of the bytes.
    CopyGame(automatic);
    CRestore::Close();
    EXPECT_EQ(Saved(file), first);
  }
  // The automatic save has no SLOT line and no other difference.
  std::string golden = kGolden;
  // Four blanks, SLOT, a tab, the 7 and CR LF make 12 characters.
  golden.erase(golden.find("    SLOT\t7\r\n"), 12);
  EXPECT_EQ(Saved("AUTOc.SAV"), golden);
}

TEST_F(SaveTest, ReaderTraces) {
  ASSERT_TRUE(CSaver::Create("SAVES\\", 3, 7, nullptr, false));
  WriteGame(2, "x");
  ASSERT_TRUE(CSaver::Close());
  trace->Take();
  ASSERT_TRUE(CRestore::Exists("SAVES\\", 3, 7, false));
  EXPECT_FALSE(CRestore::Exists("SAVES\\", 3, 8, false));
  EXPECT_FALSE(CRestore::Exists("SAVES\\", 4, 7, false));
  ASSERT_TRUE(CRestore::Open("SAVES\\", 3, 7, false));
  std::string text = trace->Take();
  // The messages end in \n\r\n: their own newline, then the line end that the trace adds.
  for (const char* line : {
           "INFO: CRestore::Exists(\"SAVES\\\", 3, 7, 'c', false,)...\n\r\n",
           "INFO: CRestore::Open(\"SAVES\\\", 3, 7, 'c', false,)...\n\r\n",
           "INFO: CRestore::CRP::Load (\"SAVES\\USER03\\G07c.SAV\")...\n\r\n",
           "INFO: CRestore::Open() :   UTC = 1 14 12 2026 6 30 5\n\r\n",
           "                         LOCAL = 14/12/26 07:30:05\n\r\n",
       })
    EXPECT_NE(text.find(line), std::string::npos) << line << "\nin:\n" << text;
  // User 4 has no folder, so this call fails, but not before warning about the archive still open
  // and closing it. The next one gets further and fails at the missing file in a folder that
  // exists.
  EXPECT_FALSE(CRestore::Open("SAVES\\", 4, 1, false));
  EXPECT_FALSE(CRestore::IsOpen());  // the previous one was closed first
  text = trace->Take();
  EXPECT_NE(text.find("** WARNING: CRestore::Open(\"SAVES\\\", 4, 1, 'c', false,) : archive "
                      "pr\xE9"
                      "c\xE9"
                      "dente (\"SAVES\\USER03\\G07c.SAV\") pas ferm\xE9"
                      "e...\n"),
            std::string::npos);
  EXPECT_NE(text.find("INFO: CRestore::Open(\"SAVES\\\", 4, 1, 'c', false,) : dossier utilisateur "
                      "\"SAVES\\USER04\" n'existe pas...\n"),
            std::string::npos);
  EXPECT_FALSE(CRestore::Open("SAVES\\", 3, 1, false));
  EXPECT_NE(trace->Take().find("** WARNING: \xE9"
                               "chec CRestore::Open(\"SAVES\\\", 3, 1, 'c', false) : impossible "
                               "d'ouvrir \"SAVES\\USER03\\G01c.SAV\"...\n"),
            std::string::npos);
}

TEST_F(SaveTest, DamagedHeaders) {
  // These files have no indentation and a single blank between key and value, unlike those of
  // CSaver; the reader takes both.
  const std::string head = "TOC_ARC_FILE\r\n\r\n[HEAD]\r\n";
  const std::string intSection = "[Int]\r\nQuest 1\r\nChapt 2\r\n";
  // Each row damages one thing and gives a text that the trace must contain. A missing REVISION is
  // forgiven and reads as 0. A missing SLOT, a UTC with six numbers, a negative VERSION or an
  // absent Int section makes Open fail.
  struct Case {
    std::string file;
    bool opens;
    const char* warning;
  } cases[] = {
      {head + "VERSION 4\r\nUSER 3\r\nSLOT 1\r\nUTC 1 2 3 4 5 6 7\r\n" + intSection, true,
       "section ent\xEAte archive"},  // no REVISION: opens with the warning
      {"TOC_ARC_FIL\r\n" + head, false, "signature archive"},
      {"", false, "signature archive"},
      {head + "REVISION 1\r\nUSER 3\r\nSLOT 1\r\nUTC 1 2 3 4 5 6 7\r\n" + intSection, false,
       "section ent\xEAte archive"},
      {head + "VERSION 4\r\nREVISION 1\r\nUSER 3\r\nUTC 1 2 3 4 5 6 7\r\n" + intSection, false,
       "section ent\xEAte archive"},  // a slot save needs its SLOT
      {head + "VERSION 4\r\nREVISION 1\r\nUSER 3\r\nSLOT 1\r\nUTC 1 2 3 4 5 6\r\n" + intSection,
       false, "section ent\xEAte archive"},
      {head + "VERSION -4\r\nREVISION 1\r\nUSER 3\r\nSLOT 1\r\nUTC 1 2 3 4 5 6 7\r\n" + intSection,
       false, "section ent\xEAte archive"},
      {head + "VERSION 4\r\nREVISION 1\r\nUSER 3\r\nSLOT 1\r\nUTC 1 2 3 4 5 6 7\r\n", false,
       "** WARNING : \xE9"
       "chec CRestore::Open(\"SAVES\\\", 3, 1, 'c', false) : section 'Int' archive"},
      {head + "VERSION 4\r\nREVISION 1\r\nUSER 3\r\nSLOT 1\r\nUTC 1 2 3 4 5 6 7\r\n[Int]\r\n{\r\n"
              "Quest 1\r\nChapt 2\r\n",
       false, "section 'Int' archive"},  // the keys must stand before any block
  };
  for (const Case& c : cases) {
    // Written straight into the overlay, over the file of the row before.
    tmp.Write("overlay/c/GAME/SAVES/USER03/G01c.SAV", c.file);
    trace->Take();
    EXPECT_EQ(CRestore::Open("SAVES\\", 3, 1, false), c.opens) << c.file;
    EXPECT_EQ(CRestore::IsOpen(), c.opens);
    std::string text = trace->Take();
    EXPECT_NE(text.find(c.warning), std::string::npos) << c.file << "\n" << text;
    if (c.opens) {
      EXPECT_EQ(CRestore::GetRevision(), 0u);
      EXPECT_EQ(CRestore::GetChapt(), 2u);
    }
    CRestore::Close();
  }
}

TEST(RestoreValues, ParseValues) {
  // Of the format letters, b takes true or false in lower case, u an unsigned number, d a signed
  // one and s a quoted text, while x skips a word and leaves 0. Text left over after the last
  // letter is ignored. On failure count tells how many values were read before it: "7" with uu
  // gives 1.
  struct Case {
    const char* text;
    const char* format;
    bool ok;
    int32_t count;
    // 64 bits wide, so that 4294967295 and negative numbers fit in the same column.
    std::vector<int64_t> numbers;  // -1000 for a text slot
    const char* textValue;
  } cases[] = {
      {"true false", "bb", true, 2, {1, 0}, nullptr},
      {"true false", "b", true, 1, {1}, nullptr},
      {"true false", "bbb", false, 2, {1, 0}, nullptr},
      {"True", "b", false, 0, {}, nullptr},
      {"-5", "u", false, 0, {}, nullptr},
      {"-5", "d", true, 1, {-5}, nullptr},
      {"12x 3", "uu", true, 2, {12, 3}, nullptr},
      {"skip 9", "xu", true, 2, {0, 9}, nullptr},
      {"\"a b  c\" 3", "su", true, 2, {-1000, 3}, "a b  c"},
      {"\"\"", "s", true, 1, {-1000}, ""},
      {"\"open", "s", false, 0, {}, nullptr},
      {"x\"a\"", "s", false, 0, {}, nullptr},
      {"", "", true, 0, {}, nullptr},
      {"", "u", false, 0, {}, nullptr},
      {"7", "uu", false, 1, {7}, nullptr},
      {"99999999999", "u", true, 1, {4294967295}, nullptr},
      {"-99999999999", "d", true, 1, {INT32_MIN}, nullptr},
      {"4294967295", "d", true, 1, {-1}, nullptr},
      {"2147483648", "d", true, 1, {INT32_MIN}, nullptr},
      {"99999999999", "d", true, 1, {INT32_MAX}, nullptr},
  };
  // With d, a number that fits in 32 unsigned bits keeps its bits: 4294967295 becomes -1 and
  // 2147483648 becomes INT32_MIN. 99999999999 doesn't fit and is held at INT32_MAX, or at
  // 4294967295 with u.
  for (const Case& c : cases) {
    // The array starts zeroed because FreeValues also runs after a failed parse, and a text slot
    // that was never reached must not hold a stray pointer.
    ParseValue values[4] = {};
    int32_t count = -1;
    EXPECT_EQ(CRestore::ParseValues(c.text, c.format, values, count), c.ok) << c.text;
    EXPECT_EQ(count, c.count) << c.text;
    for (size_t i = 0; i < c.numbers.size(); ++i) {
      if (c.numbers[i] == -1000)
        EXPECT_STREQ(values[i].s, c.textValue) << c.text;
      else if (c.format[i] == 'd')
        EXPECT_EQ(int32_t(values[i].n), c.numbers[i]) << c.text;
      else
        EXPECT_EQ(values[i].n, uint32_t(c.numbers[i])) << c.text;
    }
    CRestore::FreeValues(values, c.format);
  }
  CStrn key, value;
  // The padding is dropped from the key. A key standing alone is accepted with an empty value, but
  // a line of blanks is refused.
  EXPECT_TRUE(CRestore::SplitKeyValue("    ID    \t\t5", key, value));
  EXPECT_STREQ(key.GetBuffer(), "ID");
  EXPECT_STREQ(value.GetBuffer(), "5");
  EXPECT_TRUE(CRestore::SplitKeyValue("Alone", key, value));
  EXPECT_STREQ(value.GetBuffer(), "");
  EXPECT_FALSE(CRestore::SplitKeyValue(" \t", key, value));
}

TEST_F(SaveTest, PaddedKeysAndDamagedBlocks) {
  std::string file =
      "TOC_ARC_FILE\r\n[HEAD]\r\nVERSION 4\r\nREVISION 1\r\nUSER 3\r\nUTC 1 2 3 4 5 6 7\r\n"
      "[Int]\r\nQuest 1\r\nChapt 2\r\n"
      "[Objs]\r\n"
      "    {\r\n"
      "        ID    \t\t5\r\n"  // no Class
      "    }\r\n"
      "    {\r\n"
      "        Class \t\t\"A\"\r\n"
      "        ID    \t\t5\r\n"
      "    }\r\n"
      "[]\r\n"
      "[Objs2\r\n"
      "[Deep]\r\n" +
      std::string(200000, '{') + "\r\n";
  // These braces stand on lines of their own, while the 200000 before them form one line, which
  // the reader cuts with a warning.
  for (int i = 0; i < 20000; ++i) file += "{\r\n";
  tmp.Write("overlay/c/GAME/SAVES/USER03/AUTOc.SAV", file);
  // The slot number plays no part in an automatic save: 0 is passed here, and GetSlot gives 8888.
  ASSERT_TRUE(CRestore::Open("SAVES\\", 3, 0, true));
  EXPECT_EQ(CRestore::GetSlot(), 8888u);
  ASSERT_TRUE(CRestore::FindSection("Objs", false));
  CStrn className;
  uint32_t id = 0;
  EXPECT_FALSE(CRestore::NextObject(true, className, id));  // a block without Class
  // The failed NextObject has already gone into the block, so SkipBlock is needed to get to the
  // next object.
  EXPECT_TRUE(CRestore::SkipBlock());
  ASSERT_TRUE(CRestore::NextObject(true, className, id));
  EXPECT_STREQ(className.GetBuffer(), "A");
  EXPECT_EQ(id, 5u);
  ParseValue v[1] = {};
  int32_t count = 0;
  // ID is padded in the file. The reader drops the padding before it compares, so a key must be
  // asked for without it, and "ID " finds nothing.
  ASSERT_TRUE(CRestore::ReadKey("ID", "u", v, count));
  EXPECT_EQ(v[0].n, 5u);
  EXPECT_FALSE(CRestore::ReadKey("ID ", "u", v, count));
  EXPECT_FALSE(CRestore::ReadKey("id", "u", v, count));  // case counts
  EXPECT_TRUE(CRestore::SkipBlock());
  EXPECT_FALSE(CRestore::NextObject(true, className, id));  // the empty section line ends it
  EXPECT_FALSE(CRestore::FindSection("", false));
  EXPECT_FALSE(CRestore::FindSection("Objs2", false));  // no closing bracket

  // Twenty thousand unclosed blocks after a 200000-character line: no recursion, no overflow.
  ASSERT_TRUE(CRestore::FindSection("Deep", false));
  // SkipBlock moves on looking for closing braces that never come. The saved position puts NextKey
  // back at the top of the section.
  CRestore::PushPosition();
  EXPECT_FALSE(CRestore::SkipBlock());
  CRestore::PopPosition();
  CStrn key, value;
  bool end = false;
  EXPECT_FALSE(CRestore::NextKey(key, value, end));
  ASSERT_TRUE(CRestore::FindSection("Deep", false));
  EXPECT_TRUE(CRestore::NextObject(false, className, id) == false);
  EXPECT_NE(trace->Take().find("trop longue (200000 caract\xE8res)"), std::string::npos);
}

TEST_F(SaveTest, TextValuesStayReadable) {
  ASSERT_TRUE(CSaver::Create("SAVES\\", 3, 2, nullptr, false));
  CSaver::WriteSection("Int");
  CSaver::WriteUInt("Quest", 1);
  CSaver::WriteUInt("Chapt", 1);
  CSaver::WriteSection("Texts");
  // These texts hold what the reader would misread: a quote would end the value, a newline would
  // end the line, and // would start a comment even between quotes.
  CSaver::WriteString("Quote", "say \"hi\"");
  CSaver::WriteString("Lines", "one\r\ntwo\nthree");
  CSaver::WriteString("Url", "http://x///y");
  std::string longText(3000, 'a');
  // Two blocks deep the line starts with 12 blanks. The 4 letters of Long, two tabs and two quotes
  // bring that to 20 characters, and 1003 of text make 1023 before the line end. The room for text
  // therefore shrinks with the depth and with the length of the key.
  CSaver::BeginBlock();
  CSaver::BeginBlock();
  CSaver::WriteString("Long", longText.c_str());
  CSaver::EndBlock();
  CSaver::EndBlock();
  CSaver::WriteUInt("Last", 9);
  // Taken before Close, since the warnings are traced as each text is written.
  std::string text = trace->Take();
  EXPECT_NE(text.find("** WARNING: CSaver::WriteString(\"Quote\") : caract\xE8res interdits "
                      "remplac\xE9s...\n"),
            std::string::npos);
  EXPECT_NE(text.find("** WARNING: CSaver::WriteString(\"Long\") : texte de 3000 caract\xE8res "
                      "coup\xE9 \xE0 1003...\n"),
            std::string::npos)
      << text;
  ASSERT_TRUE(CSaver::Close());
  std::string saved = Saved("G02c.SAV");
  EXPECT_NE(saved.find("            Long\t\t\"" + std::string(1003, 'a') + "\"\r\n"),
            std::string::npos);

  ASSERT_TRUE(CRestore::Open("SAVES\\", 3, 2, false));
  ASSERT_TRUE(CRestore::FindSection("Texts", false));
  // CR and LF each become a blank, so \r\n gives two. The second slash of a pair becomes a
  // backslash, and the one after it stays: x///y turns into x/\/y.
  struct Expected {
    const char* key;
    std::string text;
  } expected[] = {{"Quote", "say 'hi'"}, {"Lines", "one  two three"}, {"Url", "http:/\\x/\\/y"}};
  for (const Expected& e : expected) {
    ParseValue v[1] = {};
    int32_t count = 0;
    ASSERT_TRUE(CRestore::ReadKey(e.key, "s", v, count)) << e.key;
    EXPECT_EQ(std::string(v[0].s), e.text);
    CRestore::FreeValues(v, "s");
  }
  // The ReadKey calls did not move the position, so NextKey begins at the section's first key, and
  // the fourth call passes over both blocks to reach Last.
  CStrn key, value;
  bool end = false;
  ASSERT_TRUE(CRestore::NextKey(key, value, end));  // Quote, then the blocks are skipped
  ASSERT_TRUE(CRestore::NextKey(key, value, end));
  ASSERT_TRUE(CRestore::NextKey(key, value, end));
  ASSERT_TRUE(CRestore::NextKey(key, value, end));
  EXPECT_STREQ(key.GetBuffer(), "Last");
}

TEST_F(SaveTest, NoArchiveOpenWritesNothing) {
  // Without an archive the writers only return false, so a caller can go on writing after a failed
  // Create.
  EXPECT_FALSE(CSaver::WriteSection("S"));
  EXPECT_FALSE(CSaver::BeginBlock());
  EXPECT_FALSE(CSaver::EndBlock());
  EXPECT_FALSE(CSaver::WriteUInt("K", 1));
  EXPECT_FALSE(CSaver::WriteString("K", "t"));
  EXPECT_FALSE(CSaver::Close());
  CSaver::Release();
  EXPECT_EQ(SavedFiles(), std::vector<std::string>{});

  // No user folder: nothing is created.
  EXPECT_FALSE(CSaver::Create("SAVES\\", 9, 1, nullptr, false));
  EXPECT_FALSE(CSaver::IsOpen());
  EXPECT_NE(trace->Take().find("** WARNING: \xE9"
                               "chec CSaver::Create(\"SAVES\\\", 9, 1, 'c', false,) : impossible "
                               "de cr\xE9"
                               "er \"SAVES\\USER09\\G01c.SAV\"...\n"),
            std::string::npos);

  ASSERT_TRUE(CSaver::Create("SAVES\\", 3, 1, nullptr, false));
  {
    // The guard has braces of its own, so that it is gone before the next Create.
    AssertionsThrow asserts;
    // EndBlock without a BeginBlock is a caller error.
    EXPECT_THROW(CSaver::EndBlock(), AssertionFailure);
  }
  // A second Create closes (and keeps) the first archive; Release closes the one left open.
  ASSERT_TRUE(CSaver::Create("SAVES\\", 3, 2, nullptr, false));
  EXPECT_TRUE(SavedExists("G01c.SAV"));
  CSaver::Release();
  EXPECT_TRUE(SavedExists("G02c.SAV"));
  std::string text = trace->Take();
  EXPECT_NE(text.find("CSaver::Create(\"SAVES\\\", 3, 2, 'c', false,) : archive pr\xE9"
                      "c\xE9"
                      "dente (\"SAVES\\USER03\\G01c.SAV\") pas ferm\xE9"
                      "e...\n"),
            std::string::npos);
  EXPECT_NE(text.find("** WARNING: CSaver::Release() : archive \"SAVES\\USER03\\G02c.SAV\" "
                      "rest\xE9"
                      "e ouverte...\n"),
            std::string::npos);
}

TEST_F(SaveTest, FailedSaveKeepsThePreviousOne) {
  ASSERT_TRUE(CSaver::Create("SAVES\\", 3, 7, FakeImage(), false));
  WriteGame(2, "first");
  ASSERT_TRUE(CSaver::Close());
  const std::string previous = Saved("G07c.SAV");

  // nth counts the calls of that kind made after the fault is set. The header takes seven writes
  // and the picture one, so the twelfth falls among the sections.
  struct Fault {
    platform::FileCall call;
    int nth;
  } faults[] = {
      {platform::FileCall::Write, 12},  // the disk fills up in the middle of the sections
      {platform::FileCall::Write, 1},   // at the signature
      {platform::FileCall::Close, 2},   // the archive's close (the picture's is the first)
      {platform::FileCall::Move, 1},    // the rename itself
  };
  // Trace lines are file writes too: keep them out of the count while faults are set.
  trace.reset();
  for (const Fault& f : faults) {
    nextPicture = "PICTURE 2";
    platform::InjectFileFault(f.call, f.nth, platform::ERROR_DISK_FULL);
    // The result is not checked, because a fault on the first write strikes here already and the
    // one among the sections only later. WriteGame and Close follow in either case, and Close has
    // to report the failure.
    CSaver::Create("SAVES\\", 3, 7, FakeImage(), false);
    WriteGame(3, "second");
    EXPECT_FALSE(CSaver::Close());
    // The faults are cleared before anything is read back, so that one still waiting cannot spoil
    // the checks.
    platform::ClearFileFaults();
    EXPECT_EQ(Saved("G07c.SAV"), previous);
    EXPECT_EQ(Saved("G07c.tga"), "PICTURE 1");
    EXPECT_EQ(SavedFiles(), (std::vector<std::string>{"G07c.SAV", "G07c.tga"}));
    ASSERT_TRUE(CRestore::Open("SAVES\\", 3, 7, false));
    EXPECT_EQ(CRestore::GetQuest(), 2u);
    CRestore::Close();
  }

  // The root is in place now, so this trace lands in GAME. It can stay open because the next fault
  // counts moves, not writes.
  trace = std::make_unique<TraceCapture>("trace2.txt", tmp / "overlay/c/GAME/trace2.txt");
  platform::InjectFileFault(platform::FileCall::Move, 1, platform::ERROR_DISK_FULL);
  ASSERT_TRUE(CSaver::Create("SAVES\\", 3, 7, FakeImage(), false));
  EXPECT_FALSE(CSaver::Close());
  EXPECT_NE(trace->Take().find("** WARNING: \xE9"
                               "chec CSaver::Close() : archive \"SAVES\\USER03\\G07c.SAV\" non "
                               "enregistr\xE9"
                               "e, sauvegarde pr\xE9"
                               "c\xE9"
                               "dente conserv\xE9"
                               "e...\n"),
            std::string::npos);

  // A save cut short (the game stopped before Close) leaves the previous one too.
  ASSERT_TRUE(CSaver::Create("SAVES\\", 3, 7, FakeImage(), false));
  WriteGame(4, "third");
  EXPECT_EQ(Saved("G07c.SAV"), previous);
  // Reader and writer are open on the same slot here; the reader still finds the finished save
  // with quest 2.
  ASSERT_TRUE(CRestore::Open("SAVES\\", 3, 7, false));
  EXPECT_EQ(CRestore::GetQuest(), 2u);
  CRestore::Close();
  ASSERT_TRUE(CSaver::Close());
  ASSERT_TRUE(CRestore::Open("SAVES\\", 3, 7, false));
  EXPECT_EQ(CRestore::GetQuest(), 4u);
  // nextPicture still holds the marker set in the loop above.
  EXPECT_EQ(Saved("G07c.tga"), "PICTURE 2");
}

TEST_F(SaveTest, PictureFailureStillSavesTheGame) {
  // Create makes the archive file first and the picture second, so the second creation is the
  // picture's. It then returns false although the archive is open and can be completed; IsOpen
  // tells this case from a real failure to start.
  platform::InjectFileFault(platform::FileCall::Create, 2, platform::ERROR_ACCESS_DENIED);
  EXPECT_FALSE(CSaver::Create("SAVES\\", 3, 5, FakeImage(), false));
  EXPECT_TRUE(CSaver::IsOpen());
  EXPECT_NE(trace->Take().find("impossible de cr\xE9"
                               "er \"SAVES\\USER03\\G05c.tga\"...\n"),
            std::string::npos);
  WriteGame(2, "x");
  EXPECT_TRUE(CSaver::Close());
  EXPECT_EQ(SavedFiles(), std::vector<std::string>{"G05c.SAV"});

  // The picture's write fails (the eighth write, after seven header lines; trace lines are
  // writes too, so the trace is closed): no partial picture is left behind.
  trace.reset();
  platform::InjectFileFault(platform::FileCall::Write, 8, platform::ERROR_DISK_FULL);
  EXPECT_FALSE(CSaver::Create("SAVES\\", 3, 6, FakeImage(), false));
  WriteGame(2, "x");
  EXPECT_TRUE(CSaver::Close());
  EXPECT_EQ(SavedFiles(), (std::vector<std::string>{"G05c.SAV", "G06c.SAV"}));
}

namespace {
// The fakes record their calls here. These variables outlive a test, so each test sets the ones it
// relies on.
int imagesMade = 0, imagesDeleted = 0;
std::string loadedName;
bool loadResult = true;
CImage* NewFake() {
  ++imagesMade;
  return FakeImage();
}
void DeleteFake(CImage*) { ++imagesDeleted; }
bool LoadFake(const char* name, CImage&, uint32_t flags, bool forceDisk) {
  loadedName = name;
  EXPECT_EQ(flags, 3u);
  EXPECT_TRUE(forceDisk);
  return loadResult;
}
}  // namespace

TEST_F(SaveTest, ShootLoadsThePictureOncePerArchive) {
  ASSERT_TRUE(CSaver::Create("SAVES\\", 3, 7, nullptr, false));
  WriteGame(2, "x");
  ASSERT_TRUE(CSaver::Close());
  CRestore::SetImageServices(NewFake, DeleteFake, LoadFake);
  imagesMade = imagesDeleted = 0;
  // The first Shoot makes the image and loads it, and the second returns the same one, even when
  // loading failed. Close deletes it, so two archives give two images made and two deleted.
  for (bool result : {true, false}) {
    loadResult = result;
    ASSERT_TRUE(CRestore::Open("SAVES\\", 3, 7, false));
    trace->Take();
    EXPECT_EQ(CRestore::Shoot(), FakeImage());
    EXPECT_EQ(CRestore::Shoot(), FakeImage());
    // The loader gets the name without its extension; the warning shows it with .tga.
    EXPECT_EQ(loadedName, "SAVES\\USER03\\G07c");
    std::string warning =
        "** WARNING: \xE9"
        "chec CRestore::Shoot() : impossible d'ouvrir fichier image "
        "'SAVES\\USER03\\G07c.tga'...\n";
    // The warning must be there exactly when loading failed.
    EXPECT_EQ(trace->Take().find(warning) != std::string::npos, !result);
    CRestore::Close();
  }
  EXPECT_EQ(imagesMade, 2);
  EXPECT_EQ(imagesDeleted, 2);
  AssertionsThrow asserts;
  // With no archive open, asking for its picture is a caller error.
  EXPECT_THROW(CRestore::Shoot(), AssertionFailure);
}

namespace {
// A TGA-like picture: an 18-byte header with no image id, then a marker standing for pixels.
std::string TgaPicture(const std::string& marker) {
  // In a TGA header byte 0 is the length of the image id, here 0, and byte 2 is the image type.
  std::string header(18, '\0');
  header[2] = 2;
  return header + marker;
}
}  // namespace

// A crash between the archive's rename and the picture's leaves the new archive beside the
// previous save's picture: the stamp in the picture's image id tells them apart, and such a
// picture is never shown with the archive.
TEST_F(SaveTest, APictureFromAnotherSaveIsNeverShownWithIt) {
  nextPicture = TgaPicture("PIXELS 1");
  ASSERT_TRUE(CSaver::Create("SAVES\\", 3, 7, FakeImage(), false));
  WriteGame(2, "first");
  ASSERT_TRUE(CSaver::Close());
  const std::string first = Saved("G07c.tga");
  // The header takes 18 bytes, the stamp 20 and the marker 8. The stamp goes in as the image id,
  // so byte 0 becomes 20 and the pixels move from offset 18 to 38.
  ASSERT_EQ(first.size(), 18u + 20u + 8u);
  EXPECT_EQ(uint8_t(first[0]), 20u);
  // The stamp is computed from the bytes of the finished archive, which ties the picture to that
  // one save.
  EXPECT_EQ(first.substr(18, 20), CSaver::PictureStamp(Saved("G07c.SAV")));
  EXPECT_EQ(first.substr(38), "PIXELS 1");

  nextPicture = TgaPicture("PIXELS 2");
  ASSERT_TRUE(CSaver::Create("SAVES\\", 3, 7, FakeImage(), false));
  WriteGame(3, "second");
  ASSERT_TRUE(CSaver::Close());
  CRestore::SetImageServices(NewFake, DeleteFake, LoadFake);
  loadResult = true;
  struct Case {
    std::string picture;
    bool shown;
  };
  // The second save's picture is read here, before the loop writes other pictures over it.
  const Case cases[] = {
      {Saved("G07c.tga"), true},  // its own picture
      {first, false},             // the previous save's picture
      {TgaPicture("OLD"), true},  // a picture from before stamps: no stamp to check
  };
  for (const Case& c : cases) {
    tmp.Write("overlay/c/GAME/SAVES/USER03/G07c.tga", c.picture);
    // A name that is still empty after Shoot means the loader was not called: a picture with
    // another save's stamp is turned down before it is loaded.
    loadedName.clear();
    ASSERT_TRUE(CRestore::Open("SAVES\\", 3, 7, false));
    trace->Take();
    CRestore::Shoot();
    EXPECT_EQ(!loadedName.empty(), c.shown);
    EXPECT_EQ(trace->Take().find("celle d'une autre sauvegarde") != std::string::npos, !c.shown);
    CRestore::Close();
  }
}
