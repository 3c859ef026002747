/*
 * Exercises the text catalogs that map numeric ids to strings: each test writes small catalog
 * files into a temporary folder and loads them through CCatalog. Load returns false for a missing
 * file or a wrong signature, but throws a domain error naming the line when an entry is malformed.
 * Lookups then go through GetString, whose failures are compared with the captured trace. The same
 * content is loaded as single-byte text and as UTF-16 to show that both give the same entries.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "DiskFixture.h"
#include "TestSupport.h"
#include "TraceCapture.h"
#include "common/Catalog.h"

namespace {

// Builds a UTF-16 file with the low byte first, after the byte order mark FF FE; u"A", for
// example, becomes the four bytes FF FE 41 00.
std::string Utf16File(const std::u16string& text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    bytes += char(c & 0xFF);
    bytes += char(c >> 8);
  }
  return bytes;
}

class CatalogTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& bytes) { return dir.Write("t.cat", bytes); }

  testsupport::QuietPlatform quiet;
  HostPathsOnDriveC drive;  // the tests name their files by host paths
  testsupport::TempDir dir;
};

// Holds five entries: 12, 7, 7, 5 and 30. The rest covers what the loader must tolerate: comments,
// a blank line, a tab as separator, a repeated id, an empty string, and a line that starts with a
// word and is skipped although it contains a number and quotes.
const char kCatalog[] =
    "// header comment\r\n"
    "VEXA_CATALOG  version 2\r\n"
    "\r\n"
    "12  \"first|second\"\r\n"
    "7 \"one\"   // the first 7\r\n"
    "A note between entries 99 \"not an entry\"\r\n"
    "7 \"two\"\r\n"
    "5\t\"\"\r\n"
    "30 \"caf\xE9 au lait\"\r\n";

}  // namespace

TEST_F(CatalogTest, Signature) {
  struct Case {
    const char* text;
    bool loads;
  } cases[] = {
      {"VEXA_CATALOG more words\n1 \"a\"\n", true},
      {"  // note\n\nVEXA_CATALOG\n", true},
      {"VEXA_CATALOGUE\n", true},  // only the beginning counts
      {"vexa_catalog\n1 \"a\"\n", false},
      {"1 \"a\"\nVEXA_CATALOG\n", false},
      {"", false},
  };
  for (const Case& c : cases) {
    CCatalog catalog(Write(c.text).c_str());
    EXPECT_EQ(catalog.Load(), c.loads) << c.text;
  }
  CCatalog missing((dir / "none.cat").c_str());
  EXPECT_FALSE(missing.Load());
}

TEST_F(CatalogTest, EntriesAndLookups) {
  TraceCapture trace(dir);
  CCatalog catalog(Write(kCatalog).c_str());
  ASSERT_TRUE(catalog.Load());
  EXPECT_EQ(catalog.GetEntries().GetCount(), 5);
  // The highest id is 30, not 99, because the number inside the note line does not count.
  EXPECT_EQ(catalog.GetMaxId(), 30);
  CStrnW text;
  ASSERT_TRUE(catalog.GetString(12, text));
  EXPECT_EQ(std::u16string(text.GetBuffer()), u"first\nsecond");
  ASSERT_TRUE(catalog.GetString(7, text));
  EXPECT_EQ(std::u16string(text.GetBuffer()), u"one");  // the first of the two
  ASSERT_TRUE(catalog.GetString(5, text));
  EXPECT_EQ(text.GetLength(), 0);
  ASSERT_TRUE(catalog.GetString(30, text));
  EXPECT_EQ(std::u16string(text.GetBuffer()), u"caf\u00E9 au lait");
  // Empties the capture, so that the comparison below sees only the messages of the four failed
  // lookups.
  trace.Take();

  std::string name = dir / "t.cat";
  // A failed lookup has to clear the caller's string; the old text would show if it were left
  // alone.
  text = u"stale";
  EXPECT_FALSE(catalog.GetString(31, text));
  EXPECT_EQ(text.GetLength(), 0);
  // The message prints the id as unsigned, so -1 appears as 4294967295. Ids above the maximum of
  // 30 get the same "out of range" message, while 6 lies within the range but has no entry and
  // gets the other one.
  EXPECT_FALSE(catalog.GetString(-1, text));
  EXPECT_FALSE(catalog.GetString(99, text));  // the note's number is no entry
  EXPECT_FALSE(catalog.GetString(6, text));
  EXPECT_EQ(trace.Take(),
            "Catalog " + name + ": erreur GetString(): 31 out of range ID...\n\r\n" +  //
                "Catalog " + name + ": erreur GetString(): 4294967295 out of range ID...\n\r\n" +
                "Catalog " + name + ": erreur GetString(): 99 out of range ID...\n\r\n" +
                "Catalog " + name + ": erreur GetString(): chaine 6 n'existe pas...\n\r\n");
}

TEST_F(CatalogTest, Utf16CatalogEqualsAnsiCatalog) {
  std::u16string wide;
  // The bytes are taken as unsigned char; with a signed char, 0xE9 would be negative and never
  // match the comparison.
  for (unsigned char c : std::string(kCatalog)) wide += c == 0xE9 ? u'\u00E9' : char16_t(c);
  // Characters outside the code page come through unchanged.
  wide += u"40 \"\u0153\u20AC\u4E2D\"\r\n";
  CCatalog ansi(Write(kCatalog).c_str());
  ASSERT_TRUE(ansi.Load());
  CCatalog utf16(dir.Write("w.cat", Utf16File(wide)).c_str());
  ASSERT_TRUE(utf16.Load());
  ASSERT_EQ(utf16.GetEntries().GetCount(), ansi.GetEntries().GetCount() + 1);
  const CNode* a = ansi.GetEntries().GetHead();
  const CNode* w = utf16.GetEntries().GetHead();
  // Both lists are in file order and the wide one has entry 40 as an extra at its end, so w cannot
  // run out before a does.
  for (; a; a = a->GetNext(), w = w->GetNext()) {
    EXPECT_EQ(a->m_nId, w->m_nId);
    EXPECT_EQ(std::u16string(static_cast<const CCatalogEntry*>(a)->m_Text.GetBuffer()),
              std::u16string(static_cast<const CCatalogEntry*>(w)->m_Text.GetBuffer()));
  }
  CStrnW text;
  ASSERT_TRUE(utf16.GetString(40, text));
  EXPECT_EQ(std::u16string(text.GetBuffer()), u"\u0153\u20AC\u4E2D");

  // The wide signature is checked with case too.
  CCatalog lower(dir.Write("l.cat", Utf16File(u"vexa_catalog\r\n1 \"a\"\r\n")).c_str());
  EXPECT_FALSE(lower.Load());
}

TEST_F(CatalogTest, SyntaxErrorIsFatalWithItsLine) {
  struct Case {
    std::string file;
    uint32_t line;
  } cases[] = {
      {"VEXA_CATALOG\n1 \"a\"\n\n2 no quotes\n", 4},
      {"VEXA_CATALOG\n3\n", 2},                          // no word after the id
      {"VEXA_CATALOG\n4 \"a // b\"\n", 2},               // "//" cuts the closing quote off
      {Utf16File(u"VEXA_CATALOG\r\n\r\n5 \"x\r\n"), 3},  // and in UTF-16
  };
  for (const Case& c : cases) {
    std::string name = Write(c.file);
    CCatalog catalog(name.c_str());
    try {
      catalog.Load();
      // Reached only when Load returns without throwing; that has to be reported here, since the
      // catch block would not run.
      ADD_FAILURE() << "loaded: " << c.file;
    } catch (const std::domain_error& e) {
      EXPECT_EQ(std::string(e.what()), "Catalog " + name + ",\n\n[ligne " + std::to_string(c.line) +
                                           "]: Erreur de syntaxe.");
    }
  }
}

TEST_F(CatalogTest, ReloadReplacesEntries) {
  CCatalog catalog(Write("VEXA_CATALOG\n100 \"a\"\n").c_str());
  ASSERT_TRUE(catalog.Load());
  // Loading another file through the same object drops the earlier entries and the earlier
  // maximum, which falls from 100 to 2.
  ASSERT_TRUE(catalog.Load(dir.Write("b.cat", "VEXA_CATALOG\n2 \"b\"\n").c_str()));
  EXPECT_EQ(catalog.GetEntries().GetCount(), 1);
  EXPECT_EQ(catalog.GetMaxId(), 2);
}
