/*
 * Checks the line reader CParse and its static helpers against small files and literal strings.
 * After Load, ReadLine, ReadLineW or ReadLineNarrow hands out one cleaned line at a time: comments
 * and outer blanks are gone and empty lines are skipped, yet skipped lines still count in the line
 * number. The static helpers take a line apart into words, numbers, quoted texts or the typed
 * values of a key table. The last tests cover the node that takes over parsed values and the
 * wording of errors and warnings.
 */
#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "DiskFixture.h"
#include "TestSupport.h"
#include "TraceCapture.h"
#include "common/Parser.h"
#include "platform/MessageBox.h"

using testsupport::AssertionFailure;
using testsupport::AssertionsThrow;

namespace {

// UTF-16 little-endian bytes of a text, with the byte-order mark.
std::string ParserUtf16File(const std::u16string& text) {
  // Each unit is written low byte first: U+20AC becomes AC 20.
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    bytes += char(c & 0xFF);
    bytes += char(c >> 8);
  }
  return bytes;
}

std::string Crlf(std::string text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

class ParserTest : public ::testing::Test {
 protected:
  // The constructor gets the file's name, and Load without an argument reads that file. Each line
  // is paired with the number GetLineNumber gives right after the read.
  std::vector<std::pair<std::string, uint32_t>> ReadAll(const std::string& bytes) {
    CParse parse(dir.Write("f.txt", bytes).c_str());
    EXPECT_TRUE(parse.Load());
    EXPECT_FALSE(parse.IsWide());
    std::vector<std::pair<std::string, uint32_t>> lines;
    char buffer[1024];
    while (parse.ReadLine(buffer, sizeof buffer)) lines.emplace_back(buffer, parse.GetLineNumber());
    EXPECT_FALSE(parse.ReadLine(buffer, sizeof buffer));  // and it stays at the end
    return lines;
  }
  std::vector<std::pair<std::u16string, uint32_t>> ReadAllW(const std::string& bytes) {
    CParse parse(dir.Write("w.txt", bytes).c_str());
    EXPECT_TRUE(parse.Load());
    EXPECT_TRUE(parse.IsWide());
    std::vector<std::pair<std::u16string, uint32_t>> lines;
    char16_t buffer[8192];
    while (parse.ReadLineW(buffer, 8192)) lines.emplace_back(buffer, parse.GetLineNumber());
    EXPECT_FALSE(parse.ReadLineW(buffer, 8192));
    return lines;
  }

  testsupport::QuietPlatform quiet;
  HostPathsOnDriveC drive;  // the tests name their files by host paths
  testsupport::TempDir dir;
};

const char kText[] =
    "  first word   // a note\n"
    "\n"
    "   \t \n"
    "// only a comment\n"
    "\tsecond \"a // b\"\n"
    "caf\xE9\n"
    "last";

}  // namespace

TEST_F(ParserTest, AnsiAndUtf16LinesAreTheSameWithEitherLineEnd) {
  const std::vector<std::pair<std::string, uint32_t>> expected = {
      {"first word", 1}, {"second \"a", 5}, {"caf\xE9", 6}, {"last", 7}};
  EXPECT_EQ(ReadAll(kText), expected);
  EXPECT_EQ(ReadAll(Crlf(kText)), expected);

  std::u16string wide;
  // The step through unsigned char matters: where char is signed, \xE9 would widen to 0xFFE9
  // instead of 0x00E9.
  for (unsigned char c : std::string(kText)) wide += char16_t(c);  // Latin-1 = 1252 here
  const std::vector<std::pair<std::u16string, uint32_t>> expectedW = {
      {u"first word", 1}, {u"second \"a", 5}, {u"caf\u00E9", 6}, {u"last", 7}};
  EXPECT_EQ(ReadAllW(ParserUtf16File(wide)), expectedW);
  std::u16string wideCrlf;
  for (unsigned char c : Crlf(kText)) wideCrlf += char16_t(c);
  EXPECT_EQ(ReadAllW(ParserUtf16File(wideCrlf)), expectedW);
}

TEST_F(ParserTest, NarrowLinesComeFromEitherKindOfFile) {
  std::u16string wide;
  for (unsigned char c : std::string(kText)) wide += char16_t(c);
  wide += u" \u20AC";  // the euro sign is 0x80 in the narrow code page
  for (const std::string& bytes : {std::string(kText) + " \x80", ParserUtf16File(wide)}) {
    CParse parse(dir.Write("n.txt", bytes).c_str());
    ASSERT_TRUE(parse.Load());
    std::vector<std::string> lines;
    char buffer[8];
    while (parse.ReadLineNarrow(buffer, sizeof buffer)) lines.emplace_back(buffer);
    EXPECT_EQ(lines, (std::vector<std::string>{"first w", "second", "caf\xE9", "last \x80"}))
        << parse.IsWide();
  }
}

TEST_F(ParserTest, MarkIsDroppedAndOddByteIgnored) {
  CParse parse;
  // After the two bytes of the mark come four bytes of text and one left over. Half a character is
  // ignored, so the length is 2.
  ASSERT_TRUE(parse.Load(dir.Write("w.txt", ParserUtf16File(u"ab") + "x").c_str()));
  EXPECT_TRUE(parse.IsWide());
  EXPECT_EQ(parse.GetLength(), 2);
  char16_t buffer[16];
  ASSERT_TRUE(parse.ReadLineW(buffer, 16));
  EXPECT_EQ(std::u16string(buffer), u"ab");

  // One byte, and FE FF (big-endian mark): ANSI.
  ASSERT_TRUE(parse.Load(dir.Write("one.txt", "A").c_str()));
  EXPECT_FALSE(parse.IsWide());
  ASSERT_TRUE(parse.Load(dir.Write("be.txt", "\xFE\xFFz").c_str()));
  EXPECT_FALSE(parse.IsWide());
  // FE FF is not taken as a mark here, so its two bytes count as characters along with z.
  EXPECT_EQ(parse.GetLength(), 3);
}

TEST_F(ParserTest, EmptyFileAndZeroBytes) {
  EXPECT_TRUE(ReadAll("").empty());
  // A zero ends a line as it would end a copied string; the text after it on that line is lost.
  const std::vector<std::pair<std::string, uint32_t>> expected = {{"ab", 1}, {"cd", 3}};
  EXPECT_EQ(ReadAll(std::string("ab\0zz\n\0\ncd\n", 11)), expected);
}

TEST_F(ParserTest, MissingFileKeepsThePreviousText) {
  TraceCapture trace(dir);
  CParse parse(dir.Write("a.txt", "one\ntwo\n").c_str());
  ASSERT_TRUE(parse.Load());
  char buffer[64];
  ASSERT_TRUE(parse.ReadLine(buffer, sizeof buffer));
  std::string missing = dir / "missing.txt";
  // A failed Load takes over the new name but leaves text, position and line number alone, so the
  // next read goes on with "two".
  EXPECT_FALSE(parse.Load(missing.c_str()));
  EXPECT_NE(trace.Take().find("** WARNING: CParse[" + missing + "]::Load () : file not found...\n"),
            std::string::npos);
  EXPECT_STREQ(parse.GetFileName(), missing.c_str());
  ASSERT_TRUE(parse.ReadLine(buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "two");
  EXPECT_EQ(parse.GetLineNumber(), 2u);
}

TEST_F(ParserTest, NoNameAtAllIsACallerError) {
  AssertionsThrow asserts;
  CParse parse;
  EXPECT_THROW(parse.Load(), AssertionFailure);
}

TEST_F(ParserTest, LongLinesAreCutWithAWarning) {
  TraceCapture trace(dir);
  std::string longLine(3000, 'x');
  longLine[1022] = ' ';  // the cut lands after a blank, which goes too
  CParse parse(dir.Write("long.txt", "a\n" + longLine + "\nb\n").c_str());
  ASSERT_TRUE(parse.Load());
  char buffer[1024];
  ASSERT_TRUE(parse.ReadLine(buffer, sizeof buffer));
  // Empties the capture, so that the warning found below comes from the next read.
  trace.Take();
  // The buffer takes characters 0 to 1022 of the line. Number 1022 is the blank, so 1022 x's
  // remain. The rest of the line is dropped and not handed out by the next read.
  ASSERT_TRUE(parse.ReadLine(buffer, sizeof buffer));
  EXPECT_EQ(std::string(buffer), std::string(1022, 'x'));
  std::string warning = trace.Take();
  EXPECT_NE(warning.find("::ReadLine () : ligne 2 trop longue (3000 caract\xE8res)"),
            std::string::npos)
      << warning;
  ASSERT_TRUE(parse.ReadLine(buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "b");
  EXPECT_EQ(parse.GetLineNumber(), 3u);

  // The same in 16-bit characters, into a small buffer.
  CParse wide(dir.Write("longw.txt", ParserUtf16File(u"abcdefghij\r\nk")).c_str());
  ASSERT_TRUE(wide.Load());
  char16_t small[4];
  ASSERT_TRUE(wide.ReadLineW(small, 4));
  EXPECT_EQ(std::u16string(small), u"abc");
  ASSERT_TRUE(wide.ReadLineW(small, 4));
  EXPECT_EQ(std::u16string(small), u"k");
}

TEST_F(ParserTest, PushTwoReadsPop) {
  CParse parse(dir.Write("p.txt", "zero\n\none\ntwo\nthree\n").c_str());
  ASSERT_TRUE(parse.Load());
  char buffer[64];
  ASSERT_TRUE(parse.ReadLine(buffer, sizeof buffer));
  parse.PushPosition();
  ASSERT_TRUE(parse.ReadLine(buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "one");
  EXPECT_EQ(parse.GetLineNumber(), 3u);
  ASSERT_TRUE(parse.ReadLine(buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "two");
  parse.PopPosition();
  ASSERT_TRUE(parse.ReadLine(buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "one");
  EXPECT_EQ(parse.GetLineNumber(), 3u);

  AssertionsThrow asserts;
  // The one pushed position is used up, and popping without a push is a caller error.
  EXPECT_THROW(parse.PopPosition(), AssertionFailure);
}

TEST(ParserTokens, GetInt) {
  // Blanks are skipped, a minus is accepted only when allowed, a plus is refused, and reading
  // stops at the first character that isn't a digit, so "  -12x" gives -12. A lone minus counts as
  // 0, and a number too big for 32 bits is held at the nearest limit.
  struct Case {
    const char* text;
    bool allowNegative;
    bool ok;
    int32_t value;
  } cases[] = {
      {"  -12x", true, true, -12},
      {"  -12x", false, false, 0},
      {"+3", true, false, 0},
      {"\t42 7", false, true, 42},
      {"-", true, true, 0},
      {"x1", true, false, 0},
      {"", true, false, 0},
      {"99999999999", false, true, INT32_MAX},
      {"-99999999999", true, true, INT32_MIN},
  };
  for (const Case& c : cases) {
    int32_t value = 0;
    EXPECT_EQ(CParse::GetInt(c.text, value, c.allowNegative), c.ok) << c.text;
    if (c.ok) EXPECT_EQ(value, c.value) << c.text;
  }
}

TEST(ParserTokens, Quoted) {
  // The result is what stands between the first two quotes, blanks included; one quote without a
  // partner fails. The four functions below must agree on the same input.
  struct Case {
    const char* text;
    bool ok;
    const char* quoted;
  } cases[] = {
      {"word \"\"", true, ""}, {"word \"", false, nullptr}, {"a \"b c\" \"d\"", true, "b c"},
      {"\"", false, nullptr},  {"", false, nullptr},
  };
  for (const Case& c : cases) {
    char buffer[64] = "unchanged";
    CStrn strn;
    CStrnW wide;
    int32_t length = -1;
    std::u16string wideText;
    for (const char* p = c.text; *p; ++p) wideText += char16_t(*p);
    EXPECT_EQ(CParse::GetQuoted(c.text, buffer, sizeof buffer), c.ok) << c.text;
    EXPECT_EQ(CParse::GetQuotedStrn(c.text, strn), c.ok) << c.text;
    EXPECT_EQ(CParse::GetQuotedW(wideText.c_str(), wide), c.ok) << c.text;
    EXPECT_EQ(CParse::QuotedLength(c.text, length), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_STREQ(buffer, c.quoted);
    EXPECT_STREQ(strn.GetBuffer(), c.quoted);
    EXPECT_EQ(CStrn(c.quoted).GetLength(), length);
    EXPECT_EQ(wide.GetLength(), length);
  }
  char small[4];
  // A buffer that is too small cuts the text, and the call still succeeds.
  ASSERT_TRUE(CParse::GetQuoted("\"abcdef\"", small, sizeof small));
  EXPECT_STREQ(small, "abc");
}

TEST(ParserTokens, SpacesWordsAndIdents) {
  char text[] = " \t word  ";
  CParse::TrimLeft(text);
  EXPECT_STREQ(text, "word  ");
  CParse::TrimRight(text);
  EXPECT_STREQ(text, "word");
  char blanks[] = "   ";
  CParse::TrimLeft(blanks);
  EXPECT_STREQ(blanks, "   ");  // left as it is: TrimRight empties it
  CParse::TrimRight(blanks);
  EXPECT_STREQ(blanks, "");
  char16_t wide[] = u"  w\u00A0 ";  // a no-break space is not white space here
  CParse::TrimLeftW(wide);
  CParse::TrimRightW(wide);
  EXPECT_EQ(std::u16string(wide), u"w\u00A0");

  // In this line key starts at 0, value at 5 and last at 11. NextWord first leaves the word it
  // stands in, so from last it finds nothing and gives null.
  const char* line = "key  value\tlast";
  EXPECT_EQ(CParse::FindSpace(line), line + 3);
  EXPECT_EQ(CParse::FindSpace("none"), nullptr);
  EXPECT_EQ(CParse::SkipSpaces("  \t"), nullptr);
  EXPECT_EQ(CParse::SkipSpaces(""), nullptr);
  EXPECT_EQ(CParse::NextWord(line), line + 5);
  EXPECT_EQ(CParse::NextWord(line + 3), line + 5);  // from a blank: the word after it
  EXPECT_EQ(CParse::NextWord(line + 11), nullptr);
  EXPECT_EQ(CParse::NextWord("word   "), nullptr);
  const char16_t* w = u"a  b";
  EXPECT_EQ(CParse::NextWordW(w), w + 3);
  EXPECT_EQ(CParse::SkipSpacesW(u" \r\n"), nullptr);

  char ident[8];
  // With false the identifier takes in the underscore and the digits; with true it ends before the
  // underscore. The buffer holds 7 characters beside the zero.
  CParse::GetIdent("abc_1d2 x", ident, sizeof ident, false);
  EXPECT_STREQ(ident, "abc_1d2");
  CParse::GetIdent("abc_1d2 x", ident, sizeof ident, true);
  EXPECT_STREQ(ident, "abc");
  CParse::GetIdent("abcdefghijkl", ident, sizeof ident, true);
  EXPECT_STREQ(ident, "abcdefg");
  CParse::GetIdent("-x", ident, sizeof ident, false);
  EXPECT_STREQ(ident, "");
  CStrn strn;
  CParse::GetIdentStrn("Name9 rest", strn, false);
  EXPECT_STREQ(strn.GetBuffer(), "Name9");
}

namespace {
// ParseKey gives back the index of the matching row. The second text lists the values the key
// needs: u an unsigned number, d a signed one, s a quoted text.
const CParse::KeyRow kKeys[] = {
    {"PATH", "us"},
    {"FLAG", ""},
    {"SIZE", "ud"},
};
}  // namespace

// A key matches as a whole word with case ignored: path finds PATH, but PATHS does not. A missing
// value fails the whole line, while words after the last needed value are ignored.
TEST(ParserKeys, ParseKeyRows) {
  struct Case {
    const char* line;
    bool ok;
    int32_t key;
    int32_t count;
  } cases[] = {
      {"path 3 \"file name.txt\"", true, 0, 2},
      {"PATHS 3 \"x\"", false, -1, 0},
      {"path 3", false, -1, 0},
      {"path", false, -1, 0},
      {"flag", true, 1, 0},
      {"Flag  ignored words", true, 1, 0},
      {"size 640 -480", true, 2, 2},
      {"other", false, -1, 0},
  };
  for (const Case& c : cases) {
    int32_t key = -1, count = -1;
    ParseValue* values = reinterpret_cast<ParseValue*>(&key);  // must be reset to null
    bool ok = CParse::ParseKey(kKeys, 3, c.line, key, values, count);
    EXPECT_EQ(ok, c.ok) << c.line;
    if (!ok) {
      EXPECT_EQ(values, nullptr) << c.line;
      continue;
    }
    EXPECT_EQ(key, c.key) << c.line;
    EXPECT_EQ(count, c.count) << c.line;
    if (c.count == 0) {
      EXPECT_EQ(values, nullptr);
      continue;
    }
    ASSERT_NE(values, nullptr);
    CParseKey node(count, values, kKeys[key].format);  // owns the values from here
    if (key == 0) {
      // The node takes its first value as its id, here 3.
      EXPECT_EQ(node.m_nId, 3);
      EXPECT_EQ(node.GetValue(0).n, 3u);
      EXPECT_STREQ(node.GetValue(1).s, "file name.txt");
    } else {
      // Numbers are kept in the unsigned field n, so the cast to int32_t gives -480 its sign back.
      EXPECT_EQ(node.GetValue(0).n, 640u);
      EXPECT_EQ(int32_t(node.GetValue(1).n), -480);
    }
  }
}

TEST(ParserKeys, KeyNodeChecksItsIndex) {
  AssertionsThrow asserts;
  CParseKey empty(0, nullptr, "");
  EXPECT_EQ(empty.m_nId, -1);
  EXPECT_THROW(empty.GetValue(0), AssertionFailure);
  // A count of 1 without an array is refused in the constructor, before the null could be read.
  EXPECT_THROW(CParseKey(1, nullptr, "u"), AssertionFailure);
}

TEST(ParserReports, ErrorAndWarningFormat) {
  testsupport::QuietPlatform quiet;
  try {
    CParse::Error("Catalog 100%s.cat", 7, "Erreur de syntaxe. %d%n");
    FAIL() << "Error returned";
  } catch (const std::domain_error& e) {
    // The % sequences come back unchanged, so file name and message are not used as a format.
    EXPECT_STREQ(e.what(), "Catalog 100%s.cat,\n\n[ligne 7]: Erreur de syntaxe. %d%n");
  }
  // Drops any box that Error left, so that the single one below belongs to Warning.
  platform::TakeBoxRecords();
  CParse::Warning("Script %x", 12, "note %s");
  std::vector<platform::BoxRecord> boxes = platform::TakeBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Script %x,\n\n[ligne 12]: note %s");
}
