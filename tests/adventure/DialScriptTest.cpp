/*
 * Checks the reader of dialogue scripts: a header tag, then one entry to a line with an id, a
 * number, a quoted name and a second number. The tests write small scripts to a temporary
 * directory, load them and compare entry counts, lookups by id and exact trace text. Load()
 * answers false when the file or the tag is missing, throws for an entry broken in its second or
 * third field, and skips one whose fourth field is bad. trace.Take() empties the captured text, so
 * it is called before a step whose messages are checked alone.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "../common/TraceCapture.h"
#include "TestSupport.h"
#include "adventure/DialScript.h"

namespace {

// Six lines count as entries: ids 0, 1, 3, 4 and 5 twice, which leaves 2 as a gap below the
// highest id. The second field comes back as the flag. A name holding WEND takes the hero's
// colour, and a fourth field of 1 withholds the voice, so entry 3 has the colour but no voice.
const char kScript[] =
    "VEXA_DIAL_INFOS version 2 // what follows the tag does not matter\r\n"
    "\r\n"
    "// the hero\r\n"
    "0 0 \"q1WENDc1\" 0\r\n"
    "Speaker lines start with a letter and are ignored\r\n"
    "1 1 \"q1MARAc1\" 0   // a comment after an entry\r\n"
    "   \r\n"
    "3 0 \"xxWENDyy\" 1\r\n"
    "4 0 \"\" 0\r\n"
    "5 0 \"first\" 0\r\n"
    "5 0 \"second\" 0\r\n";

class DialScriptTest : public ::testing::Test {
 protected:
  DialScriptTest() : trace(dir) {}
  std::string Write(const std::string& name, const std::string& bytes) {
    return dir.Write(name, bytes);
  }
  // Declared before trace, which is built from it: members are constructed in this order.
  testsupport::TempDir dir;
  TraceCapture trace;
};

TEST_F(DialScriptTest, EntriesAndLookups) {
  for (bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "UTF-16" : "ANSI");
    std::string bytes = kScript;
    if (wide) {
      std::string utf16 = "\xFF\xFE";  // the byte-order mark 0xFEFF, little-endian
      for (char c : bytes) utf16 += std::string(1, c) + '\0';
      bytes = utf16;
    }
    const std::string path = Write(wide ? "wide.din" : "q01c01_c.din", bytes);
    CDialScript script(path.c_str());
    ASSERT_TRUE(script.Load());
    EXPECT_EQ(script.MaxId(), 5);
    EXPECT_EQ(script.Entries().GetCount(), 6);
    trace.Take();

    struct Case {
      int32_t id;
      bool found;
      const char* voice;  // null: no voice
      uint8_t flag;
      uint32_t colour;
    };
    const Case cases[] = {
        {0, true, "q1WENDc1", 0, CDialScript::kHeroColour},
        {1, true, "q1MARAc1", 1, CDialScript::kOtherColour},
        {3, true, nullptr, 0, CDialScript::kHeroColour},  // no voice, still the hero's line
        {4, true, nullptr, 0, CDialScript::kOtherColour},
        {5, true, "first", 0, CDialScript::kOtherColour},
        {2, false, nullptr, 0, 0},
        {6, false, nullptr, 0, 0},
        {-1, false, nullptr, 0, 0},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.id);
      // Odd starting values show what a lookup writes: a miss sets the voice to null and empties
      // the name but leaves the colour at 7.
      uint8_t flag = 9;
      const char* voice = "untouched";
      EXPECT_EQ(script.GetString(c.id, flag, voice), c.found);
      if (c.voice)
        EXPECT_STREQ(voice, c.voice);
      else
        EXPECT_EQ(voice, nullptr);
      CStrn name("untouched");
      uint32_t colour = 7;
      flag = 9;
      EXPECT_EQ(script.GetEntry(c.id, flag, name, colour), c.found);
      EXPECT_STREQ(name, c.voice ? c.voice : "");
      EXPECT_EQ(colour, c.found ? c.colour : 7u);
      if (c.found) EXPECT_EQ(flag, c.flag);
      std::string warning;
      const std::string head = "** WARNING: script Dial " + path + ": erreur ";
      // Id 2 lies within 0 to 5 but has no entry, so its text differs from that of ids outside the
      // range. The literal is broken after the hex escape because the e that follows would be read
      // as a further hex digit.
      if (c.id == 2)
        warning = head +
                  "GetEntry(): entr\xE9"
                  "e 2 n'existe pas...\n\r\n";
      if (c.id == 6) warning = head + "GetString(): 6 out of range ID...\n\r\n";
      if (c.id == -1) warning = head + "GetString(): 4294967295 out of range ID...\n\r\n";
      EXPECT_EQ(trace.Take(), warning + warning);  // both lookups, the same texts
    }
  }
}

TEST_F(DialScriptTest, HeadersAndRefusals) {
  struct Case {
    const char* text;
    bool loads;
    int32_t entries;
  };
  // The tag is matched as a prefix, so extra letters behind it pass, and comments or blank lines
  // may come before it. A shortened tag, or an entry where the tag is due, fails the load.
  const Case cases[] = {
      {"VEXA_DIAL_INFOS\n1 0 \"a\" 0\n", true, 1},
      {"VEXA_DIAL_INFOSXYZ\n1 0 \"a\" 0\n", true, 1},
      {"// comment first\n\nVEXA_DIAL_INFOS\n", true, 0},
      {"VEXA_DIAL\n1 0 \"a\" 0\n", false, 0},
      {"1 0 \"a\" 0\n", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CDialScript script(Write("h.din", c.text).c_str());
    EXPECT_EQ(script.Load(), c.loads);
    EXPECT_EQ(script.Entries().GetCount(), c.entries);
  }
  CDialScript missing((dir / "none.din").c_str());
  EXPECT_FALSE(missing.Load());
}

TEST_F(DialScriptTest, ABrokenEntryIsAFatalSyntaxReport) {
  struct Case {
    const char* entry;
    bool fatal;
  };
  const Case cases[] = {
      {"7 \"voice\" 0", true},     // no second field
      {"7 x \"voice\" 0", true},   // a second field that is no number
      {"7 0", true},               // no third field
      {"7 0 voice 0", true},       // no quoted text
      {"7 0 \"voice", true},       // a quote never closed
      {"7 0 \"voice\" x", false},  // a bad fourth field: the line is left out
      {"7 0 \"voice\"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    const std::string path =
        Write("bad.din", std::string("VEXA_DIAL_INFOS\n1 0 \"a\" 0\n\n// note\n") + c.entry +
                             "\n2 0 \"b\" 0\n");
    CDialScript script(path.c_str());
    trace.Take();
    try {
      EXPECT_TRUE(script.Load());
      EXPECT_FALSE(c.fatal) << "no report";
      EXPECT_EQ(script.Entries().GetCount(), 2);
      const std::string text = trace.Take();  // after the file's open line
      EXPECT_NE(text.find("\r\n** WARNING: script Dial " + path + ": ligne 5 ignor\xE9" +
                          "e (4e champ invalide)...\n\r\n"),
                std::string::npos)
          << text;
    } catch (const std::domain_error& e) {
      EXPECT_TRUE(c.fatal);
      EXPECT_EQ(std::string(e.what()),
                "Script Dial " + path + ",\n\n[ligne 5]: Erreur de syntaxe.");
    }
  }
}

TEST_F(DialScriptTest, ALoadAddsToTheEntriesAlreadyHeld) {
  const std::string path = Write("a.din", "VEXA_DIAL_INFOS\n9 0 \"a\" 0\n");
  CDialScript script(path.c_str());
  ASSERT_TRUE(script.Load());
  // Load() does not clear the list first, so the same file read twice holds id 9 twice.
  ASSERT_TRUE(script.Load());
  EXPECT_EQ(script.Entries().GetCount(), 2);
  uint8_t flag = 0;
  const char* voice = nullptr;
  EXPECT_TRUE(script.GetString(9, flag, voice));
}

}  // namespace
