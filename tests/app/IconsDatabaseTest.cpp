/*
 * Writes small icon scripts into a temporary folder, loads them with CIconsDatabase and compares
 * the entries, icon names and trace text that come out. Three outcomes are kept apart: a load that
 * returns true, one that returns false for a file that is no icon database, and a
 * std::domain_error for a syntax error. The fixture opens the global trace file before each test,
 * and TakeTrace hands out only what was added since its last call. A test that judges the messages
 * of particular calls therefore drains the trace before making them.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "app/IconsDatabase.h"
#include "common/Log.h"

namespace {

using Entries = std::vector<std::pair<int32_t, int32_t>>;  // id, priority

// Flattens a page's linked list, in list order, so that one comparison checks ids, priorities and
// order. The page must exist, because the pointer from GetPage is used unchecked.
Entries Read(const CIconsDatabase& db, int32_t page) {
  Entries entries;
  for (const CNode* n = db.GetPage(page)->m_Entries.GetHead(); n; n = n->GetNext())
    entries.emplace_back(n->m_nId, n->m_nPriority);
  return entries;
}

class IconsDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (TraceFile.IsOpen()) TraceFile.Close();
    ASSERT_TRUE(OpenTraceFile((dir / "trace.txt").c_str()));
    // Whatever opening the file wrote is skipped, so the first TakeTrace starts with the test's
    // own messages.
    skip = dir.Read("trace.txt").size();
  }
  void TearDown() override {
    if (TraceFile.IsOpen()) TraceFile.Close();
  }
  std::string Write(const std::string& text) { return dir.Write("IconsC.cfg", text); }
  std::string TakeTrace() {
    // The whole file is read again and cut at the old length: with skip at 40 and 100 bytes in the
    // file, the last 60 are returned and skip becomes 100.
    std::string all = dir.Read("trace.txt");
    std::string text = all.substr(skip);
    skip = all.size();
    return text;
  }
  // The fatal error's text, or "" when the load went through.
  std::string LoadError(const std::string& text) {
    CIconsDatabase db;
    try {
      db.Load(Write(text).c_str());
    } catch (const std::domain_error& e) {
      return e.what();
    }
    return "";
  }

  testsupport::TempDir dir;
  size_t skip = 0;
};

TEST_F(IconsDatabaseTest, ReadsBothPagesInFileOrder) {
  CIconsDatabase db;
  ASSERT_TRUE(db.Load(Write("SCRIPT_ICONS version 2\r\n"
                            "// objects\r\n"
                            "[Objets] // inventory\r\n"
                            "12 7 0\r\n"
                            "  13\t8   2  \r\n"
                            "14 70000 65537\r\n"
                            "\r\n"
                            "[Indices]\r\n"
                            "3 41\r\n"
                            "4 42 99\r\n"
                            "3 43\r\n"
                            "[Objets]\r\n"
                            "15 9 0\r\n")
                          .c_str()));
  // An object's third number goes into the high 16 bits of the priority and its second into the
  // low 16. Both are cut to 16 bits: 70000 - 65536 = 4464 and 65537 - 65536 = 1. Entry 15 shows
  // that a repeated header goes on filling the same page.
  EXPECT_EQ(Read(db, 0), (Entries{{12, 7}, {13, 2 << 16 | 8}, {14, 1 << 16 | 4464}, {15, 9}}));
  // A clue has no such extra number: the 99 after "4 42" leaves no mark.
  EXPECT_EQ(Read(db, 1), (Entries{{3, 41}, {4, 42}, {3, 43}}));
  // Only the low 16 bits are the icon, so the 1 above them is dropped.
  EXPECT_EQ(db.GetIcon(0, 14), 4464);
  EXPECT_EQ(db.GetIcon(1, 3), 41);  // the first entry of a repeated id
  // The page digit comes first, then the icon padded to three digits.
  EXPECT_EQ(db.GetIconName(0, 12), "iic0007");
  EXPECT_EQ(db.GetIconName(1, 3), "iic1041");
  std::string trace = TakeTrace();
  // The literal is split after \xE9 because a hex escape swallows every hex digit that follows,
  // and the next letter is one.
  EXPECT_NE(trace.find("INFO: cr\xE9"
                       "ation base de donn\xE9"
                       "es icones...\n\r\n"),
            std::string::npos);
  EXPECT_NE(trace.find("INFO: base de donn\xE9"
                       "es icones OK\n\r\n"),
            std::string::npos);
}

TEST_F(IconsDatabaseTest, AnEmptyDatabaseIsValidAndAReloadReplacesTheEntries) {
  CIconsDatabase db;
  ASSERT_TRUE(db.Load(Write("SCRIPT_ICONS\r\n[Indices]\r\n3 41\r\n").c_str()));
  // The signature alone, without even a line end, is a complete database, and both pages still
  // exist.
  EXPECT_TRUE(db.Load(Write("SCRIPT_ICONS").c_str()));
  EXPECT_EQ(db.GetPage(0)->m_Entries.GetCount(), 0);
  EXPECT_EQ(db.GetPage(1)->m_Entries.GetCount(), 0);
}

TEST_F(IconsDatabaseTest, FilesThatAreNotIconDatabases) {
  // The UTF-16 text is given its length, a 2-byte mark plus 12 letters of 2 bytes, since a plain
  // literal would end at the first zero byte.
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"other signature", "SCRIPT_ICON\r\n[Objets]\r\n"},
      {"lower case", "script_icons\r\n"},
      {"header first", "[Objets]\r\nSCRIPT_ICONS\r\n"},
      {"UTF-16", std::string("\xFF\xFES\0C\0R\0I\0P\0T\0_\0I\0C\0O\0N\0S\0", 26)},
  };
  for (const auto& c : cases) {
    CIconsDatabase db;
    EXPECT_FALSE(db.Load(Write(c.text).c_str())) << c.what;
    // The opening message is missing, so the file is refused before the load is announced.
    EXPECT_EQ(TakeTrace().find("INFO: cr"), std::string::npos) << c.what;
  }
  CIconsDatabase db;
  std::string missing = dir / "none.cfg";
  EXPECT_FALSE(db.Load(missing.c_str()));
  EXPECT_NE(TakeTrace().find("** WARNING: CParse[" + missing + "]::Load () : file not found...\n"),
            std::string::npos);
}

TEST_F(IconsDatabaseTest, SyntaxErrorsAreFatalWithTheirLine) {
  const struct {
    const char* what;
    std::string text;
    unsigned line;
  } cases[] = {
      {"page name in lower case", "SCRIPT_ICONS\r\n[objets]\r\n", 2},
      {"unknown page", "SCRIPT_ICONS\r\n[Objets]\r\n1 2 3\r\n[Clues]\r\n", 4},
      {"header without ']'", "SCRIPT_ICONS\r\n[Objets\r\n", 2},
      {"object without its extra number", "SCRIPT_ICONS\r\n[Objets]\r\n12 7\r\n", 3},
      {"object with a word for a number", "SCRIPT_ICONS\r\n[Objets]\r\n12 seven 0\r\n", 3},
      {"clue with one number", "SCRIPT_ICONS\r\n\r\n[Indices]\r\n// c\r\n3\r\n", 5},
      {"negative id", "SCRIPT_ICONS\r\n[Indices]\r\n-3 41\r\n", 3},
      {"negative icon", "SCRIPT_ICONS\r\n[Indices]\r\n3 -41\r\n", 3},
      {"text line", "SCRIPT_ICONS\r\n[Indices]\r\nicons 3 41\r\n", 3},
      {"data before any page", "SCRIPT_ICONS\r\n12 7 0\r\n[Objets]\r\n", 2},
      {"a header of no letters", "SCRIPT_ICONS\r\n[]\r\n", 2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LoadError(c.text),
              "Icons Database,\n\n[ligne " + std::to_string(c.line) + "]: Erreur de syntaxe.")
        << c.what;
  // LoadError does not drain the trace, so the messages of all the cases are still in it.
  EXPECT_NE(TakeTrace().find("** FATAL ERROR: Icons Database,\n\n[ligne 2]: Erreur de syntaxe."),
            std::string::npos);
}

TEST_F(IconsDatabaseTest, AMissingItemOrPageGivesIconZeroWithAWarning) {
  CIconsDatabase db;
  ASSERT_TRUE(db.Load(Write("SCRIPT_ICONS\r\n[Objets]\r\n12 7 0\r\n").c_str()));
  TakeTrace();
  EXPECT_EQ(db.GetIcon(0, 99), 0);
  EXPECT_EQ(db.GetIconName(0, 99), "iic0000");
  // Page 1 exists but is empty, while 2 and -1 are no pages at all; the icon is 0 either way and
  // only the warnings differ.
  EXPECT_EQ(db.GetIcon(1, 12), 0);
  EXPECT_EQ(db.GetIcon(2, 12), 0);
  EXPECT_EQ(db.GetIcon(-1, 12), 0);
  EXPECT_EQ(db.GetPage(2), nullptr);
  std::string trace = TakeTrace();
  EXPECT_NE(trace.find("** WARNING: CIconsDatabase : pas d'icone pour l'\xE9l\xE9ment 99 de la "
                       "page 0...\n"),
            std::string::npos);
  EXPECT_NE(trace.find("** WARNING: CIconsDatabase : page d'icones 2 inexistante...\n"),
            std::string::npos);
  EXPECT_NE(trace.find("page d'icones -1 inexistante"), std::string::npos);
}

TEST_F(IconsDatabaseTest, APageClonesWithItsEntries) {
  CIconsDatabase db;
  ASSERT_TRUE(db.Load(Write("SCRIPT_ICONS\r\n[Indices]\r\n3 41\r\n5 50\r\n").c_str()));
  CIconSection* copy = db.GetPage(1)->Clone();
  ASSERT_EQ(copy->m_Entries.GetCount(), 2);
  EXPECT_EQ(copy->m_Entries.GetHead()->m_nId, 3);
  EXPECT_EQ(copy->m_Entries.GetTail()->m_nPriority, 50);
  // Different nodes show that the entries were copied, not shared, so deleting the copy's entries
  // leaves the database alone.
  EXPECT_NE(copy->m_Entries.GetHead(), db.GetPage(1)->m_Entries.GetHead());
  copy->m_Entries.DeleteAll();
  delete copy;
}

}  // namespace
