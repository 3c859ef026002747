// The decor script reader: the header, sections, blocks and key lines, the fatal syntax and
// parity errors with their line numbers, and the look-ups (sound keys by sound mode).
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "DecorTestSupport.h"
#include "decor/ScriptDec.h"

namespace {

using Script = CScriptDec;

// Load puts text on the test disk and runs a new reader over it, which replaces the one of the
// call before. The reader stays in script, so a test can go on to look things up in what was
// loaded.
class ScriptDecTest : public DecorTest {
 protected:
  // Loads text as "SDC\Q001.sdc"; the fatal error's text, or "" when none was raised.
  std::string Load(const std::string& text, bool& loaded) {
    Put(0, "SDC/Q001.sdc", text);
    script = std::make_unique<CScriptDec>("SDC\\Q001.sdc");
    // Cleared first because a fatal error leaves by exception and never assigns it. An empty text
    // with loaded false therefore means the script was refused without an error.
    loaded = false;
    try {
      loaded = script->Load();
    } catch (const std::domain_error& e) {
      return e.what();
    }
    return "";
  }
  std::unique_ptr<CScriptDec> script;
};

std::string Syntax(unsigned line) {
  return "Script d\xE9"
         "cor,\n\n[ligne " +
         std::to_string(line) + "]: Erreur de syntaxe.";
}
std::string Parity(unsigned line) {
  return "Script d\xE9"
         "cor,\n\n[ligne " +
         std::to_string(line) + "]: Erreur de parit\xE9.";
}

// One script and its outcome. There are three: loads with no error, refused with an empty error,
// or a fatal error whose text names the line.
struct LoadCase {
  const char* what;
  const char* text;
  bool loads;
  std::string error;
};

TEST_F(ScriptDecTest, HeaderSectionsBlocksAndKeyLinesAsATable) {
  const LoadCase cases[] = {
      {"header with trailing text", "SCRIPT_DECOR v2\nSECTION IN\n[def,1]\nAREA 1 3\nSECTION END\n",
       true, ""},
      {"header in lower case: refused without error", "script_decor\nSECTION IN\n", false, ""},
      {"empty file", "", false, ""},
      {"lines outside sections ignored",
       "SCRIPT_DECOR\nwhatever 1 2\n[def,1]\nSECTION IN\n[def,1]\nSECTION END\nNAME \"x\"\n", true,
       ""},
      {"a block header without ]", "SCRIPT_DECOR\nSECTION ZINTER\n[ mod , 4\nSECTION END\n", true,
       ""},
      {"FILE without quotes", "SCRIPT_DECOR\nSECTION ZINTER\n[mod,1]\nFILE Hall\nSECTION END\n",
       false, Syntax(4)},
      {"CAM with two values", "SCRIPT_DECOR\nSECTION ZINTER\n[mod,1]\nCAM 1 2\nSECTION END\n",
       false, Syntax(4)},
      {"CAM with a fourth word",
       "SCRIPT_DECOR\nSECTION ZINTER\n[mod,1]\nCAM 1 2 3 extra\nSECTION END\n", true, ""},
      {"unknown key", "SCRIPT_DECOR\nSECTION ZINTER\n[mod,1]\nCAMERA 1 2 3\nSECTION END\n", false,
       Syntax(4)},
      {"key before any block header", "SCRIPT_DECOR\nSECTION ZINTER\nID 3\n[def,1]\nSECTION END\n",
       false, Syntax(3)},
      {"section without a name", "SCRIPT_DECOR\nSECTION\n", false, Syntax(2)},
      {"unknown section name", "SCRIPT_DECOR\nSECTION LIEU\nSECTION END\n", false, Syntax(2)},
      {"a section opened inside a section",
       "SCRIPT_DECOR\nSECTION IN\n[def,1]\nSECTION ZINTER\nSECTION END\n", false, Syntax(4)},
      {"section still open at the end", "SCRIPT_DECOR\nSECTION IN\n[def,1]\nAREA 1 2\n", false,
       Parity(4)},
      {"SECTION END at top level", "SCRIPT_DECOR\n\n// note\nSECTION END\n", false, Parity(4)},
  };
  for (const LoadCase& c : cases) {
    bool loaded = false;
    // This call also sets loaded, so it must come before the check of loaded.
    EXPECT_EQ(Load(c.text, loaded), c.error) << c.what;
    EXPECT_EQ(loaded, c.loads) << c.what;
  }
}

// ZINTERIEUR opens a ZINTER section, ENDING closes one and INTRO opens an IN section. The three
// sections have different IDs, so the look-ups show which kind each became.
TEST_F(ScriptDecTest, SectionWordsMatchByPrefixInAnyCase) {
  bool loaded = false;
  ASSERT_EQ(Load("SCRIPT_DECOR\n"
                 "section zinter\n[def,1]\nID 4\nsection end\n"
                 "Section   ZINTERIEUR\n[DEF,1]\nID 5\nSECTION ENDING\n"
                 "SECTION INTRO\n[def,1]\nID 9\nSECTION END\n",
                 loaded),
            "");
  ASSERT_TRUE(loaded);
  EXPECT_NE(script->FindSection(Script::SECTION_ZINTER, 4), nullptr);
  EXPECT_NE(script->FindSection(Script::SECTION_ZINTER, 5), nullptr);
  EXPECT_NE(script->FindSection(Script::SECTION_IN, 9), nullptr);
  // ID 9 belongs to the IN section, and a look-up must match both the kind and the number.
  EXPECT_EQ(script->FindSection(Script::SECTION_ZINTER, 9), nullptr);
}

// The first section is 7 by its def block, and the 9 in its mod block does not count. The second
// has an ID only in a mod block, so its number stays 0. The third has two def blocks, 2 and then
// 3.
TEST_F(ScriptDecTest, IdLinesNumberSectionsOnlyFromDefBlocks) {
  bool loaded = false;
  ASSERT_EQ(Load("SCRIPT_DECOR\n"
                 "SECTION ZINTER\n[def,1]\nID 7\n[mod,1]\nID 9\nSECTION END\n"
                 "SECTION ZINTER\n[mod,1]\nID 8\nSECTION END\n"
                 "SECTION ZINTER\n[def,1]\nID 2\n[def,2]\nID 3\nSECTION END\n",
                 loaded),
            "");
  ASSERT_TRUE(loaded);
  EXPECT_NE(script->FindSection(Script::SECTION_ZINTER, 7), nullptr);
  EXPECT_EQ(script->FindSection(Script::SECTION_ZINTER, 9), nullptr);
  EXPECT_EQ(script->FindSection(Script::SECTION_ZINTER, 8), nullptr);
  EXPECT_NE(script->FindSection(Script::SECTION_ZINTER, 0), nullptr);  // the mod-only section
  EXPECT_NE(script->FindSection(Script::SECTION_ZINTER, 3), nullptr);  // the last ID wins
  EXPECT_EQ(script->FindSection(Script::SECTION_ZINTER, 2), nullptr);
}

// One place with two def and two mod blocks. The plain sound keys and their _E partners hold
// different values, so a test can tell which line was read. Block 6 has nothing but a FILE line,
// for look-ups that must fail.
constexpr char kPlace[] =
    "SCRIPT_DECOR\n"
    "SECTION ZINTER\n"
    "[def,1]\n"
    "ID 3\n"
    "NAME \"Le hall\"\n"
    "[def,2]\n"
    "[mod,4]\n"
    "FILE \"Hall\"\n"
    "IN 1 5 2\n"
    "IN 2 6 0\n"
    "TODEC 4 1 2 1 0 1 1\n"
    "BSND 1 2 50 100 0 1 \"drip.wav\"\n"
    "BSND_E 1 2 60 100 0 1 \"drip_e.wav\"\n"
    "SNDDIST 4 40\n"
    "SNDDIST_E 5 50\n"
    "ROLLOFF 25\n"
    "DOORANGLE 90\n"
    "[mod,6]\n"
    "FILE \"Cave\"\n"
    "SECTION END\n";

TEST_F(ScriptDecTest, LookUpsFindBlocksLinesAndValues) {
  bool loaded = false;
  ASSERT_EQ(Load(kPlace, loaded), "");
  ASSERT_TRUE(loaded);
  const Script::CSection* section = script->FindSection(Script::SECTION_ZINTER, 3);
  ASSERT_NE(section, nullptr);

  // The first mod block even after def blocks; by number; missing ones.
  const Script::CBlock* first = Script::FindBlock(section, Script::BLOCK_MOD, -1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->m_nNumber, 4);
  EXPECT_EQ(Script::FindBlock(section, Script::BLOCK_MOD, 6)->m_nNumber, 6);
  EXPECT_EQ(Script::FindBlock(section, Script::BLOCK_DEF, -1)->m_nNumber, 1);
  EXPECT_EQ(Script::FindBlock(section, Script::BLOCK_MOD, 5), nullptr);
  EXPECT_EQ(Script::FindBlock(nullptr, Script::BLOCK_MOD, -1), nullptr);

  // Lines by id (their first number) or the first one; a text-first line has id -1.
  EXPECT_EQ(Script::GetEntry(first, Script::K_IN, 2)->GetValue(1).n, 6u);
  EXPECT_EQ(Script::GetEntry(first, Script::K_IN, -1)->GetValue(1).n, 5u);
  EXPECT_EQ(Script::GetEntry(first, Script::K_IN, 3), nullptr);
  EXPECT_EQ(Script::GetEntry(first, Script::K_FILE, -1)->m_nId, -1);
  EXPECT_STREQ(Script::GetEntry(first, Script::K_FILE, -1)->GetValue(0).s, "Hall");
  EXPECT_EQ(Script::GetEntry(nullptr, Script::K_FILE, -1), nullptr);

  // Starts at -1 so that a count of 0 below is seen to have been written.
  int32_t count = -1, values = -1;
  // The first two arguments pick the section: 2 selects ZINTER here and 3 is its ID. The two
  // results are the number of IN lines and the number of values on a line.
  ASSERT_TRUE(script->GetKeyCount(2, 3, Script::BLOCK_MOD, 4, Script::K_IN, count, values));
  EXPECT_EQ(count, 2);
  EXPECT_EQ(values, 3);
  // A key that the block lacks is a success with count 0. A missing block or section is a failure,
  // as the two calls below show.
  ASSERT_TRUE(script->GetKeyCount(2, 3, Script::BLOCK_MOD, 4, Script::K_CAM, count, values));
  EXPECT_EQ(count, 0);
  EXPECT_FALSE(script->GetKeyCount(2, 3, Script::BLOCK_MOD, 5, Script::K_IN, count, values));
  EXPECT_FALSE(script->GetKeyCount(2, 4, Script::BLOCK_MOD, 4, Script::K_IN, count, values));

  // Values are copied up to the caller's capacity, never past the line.
  ParseValue v[8];
  // A mark beyond the capacity of 2 passed below; it must still be 99 after the copy.
  v[2].n = 99;
  // The 0 is the position of the line among the block's TODEC lines, not its id, which is 4.
  ASSERT_TRUE(script->GetKeyValues(2, 3, Script::BLOCK_MOD, 4, Script::K_TODEC, 0, v, 2));
  EXPECT_EQ(v[0].n, 4u);
  EXPECT_EQ(v[1].n, 1u);
  EXPECT_EQ(v[2].n, 99u);
  // The block has a single TODEC line, so position 1 does not exist.
  EXPECT_FALSE(script->GetKeyValues(2, 3, Script::BLOCK_MOD, 4, Script::K_TODEC, 1, v, 8));

  uint32_t angle = 0;
  ASSERT_TRUE(script->GetDoorsAngle(2, 3, Script::BLOCK_MOD, 4, angle));
  EXPECT_EQ(angle, 90u);
  EXPECT_FALSE(script->GetDoorsAngle(2, 3, Script::BLOCK_MOD, 6, angle));
}

// The plain keys are read only when there is a sound manager in hardware 3D mode; the other modes,
// and no manager at all, read the _E keys. The roll-off has no _E key: outside hardware 3D it
// comes from the settings.
TEST_F(ScriptDecTest, SoundLookUpsFollowTheSoundMode) {
  bool loaded = false;
  ASSERT_EQ(Load(kPlace, loaded), "");
  struct Mode {
    bool withSound;
    ISoundMan::Mode mode;
    uint32_t volume, minimum, rolloff;
  };
  // Differs from the block's 25 and from the default of 10, so the result shows its source.
  services.ints["Sound/Rolloff"] = 7;
  const Mode modes[] = {
      {true, ISoundMan::kHardware3D, 50, 4, 25},
      {true, ISoundMan::kEmulated3D, 60, 5, 7},
      {true, ISoundMan::kPlain2D, 60, 5, 7},
      {false, ISoundMan::kHardware3D, 60, 5, 7},
  };
  for (const Mode& m : modes) {
    // Without sound the services return a null manager, so the mode set on the next line has no
    // effect in the last row.
    services.withSound = m.withSound;
    services.sound.mode = m.mode;
    int32_t count = 0, values = 0;
    ASSERT_TRUE(script->GetBoxSoundCount(2, 3, Script::BLOCK_MOD, 4, count, values));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(values, 7);
    ParseValue v[7];
    ASSERT_TRUE(script->GetBoxSound(2, 3, Script::BLOCK_MOD, 4, 0, v, 7));
    // Value 2 of the sound line is the one that differs: 50 in BSND, 60 in BSND_E.
    EXPECT_EQ(v[2].n, m.volume) << m.mode;
    uint32_t minimum = 0, maximum = 0, rolloff = 0;
    ASSERT_TRUE(script->GetSoundDistances(2, 3, Script::BLOCK_MOD, 4, minimum, maximum));
    EXPECT_EQ(minimum, m.minimum) << m.mode;
    ASSERT_TRUE(script->GetRolloff(2, 3, Script::BLOCK_MOD, 4, rolloff));
    EXPECT_EQ(rolloff, m.rolloff) << m.mode;
    ASSERT_TRUE(script->GetDistSoundCount(2, 3, Script::BLOCK_MOD, 4, count, values));
    // The block has no such lines, and that counts as success with 0, as with GetKeyCount.
    EXPECT_EQ(count, 0);
  }
  // Outside hardware 3D the roll-off is the setting's default, whatever the block says.
  services.ints.clear();
  services.withSound = true;
  services.sound.mode = ISoundMan::kEmulated3D;
  uint32_t rolloff = 0;
  ASSERT_TRUE(script->GetRolloff(2, 3, Script::BLOCK_MOD, 4, rolloff));
  EXPECT_EQ(rolloff, 10u);
  // Block 6 has no ROLLOFF line. That does not matter while the setting is used, but in hardware
  // 3D the same call fails.
  ASSERT_TRUE(script->GetRolloff(2, 3, Script::BLOCK_MOD, 6, rolloff));
  services.sound.mode = ISoundMan::kHardware3D;
  EXPECT_FALSE(script->GetRolloff(2, 3, Script::BLOCK_MOD, 6, rolloff));
}

TEST_F(ScriptDecTest, AUtf16ScriptReadsLikeAnAnsiOne) {
  // The byte order mark of little-endian UTF-16.
  std::string bytes = "\xFF\xFE";
  // Read as unsigned char, so \xE9 stays 0xE9. Each character is below 0x100 and becomes its own
  // byte followed by a zero.
  for (unsigned char c : std::string("SCRIPT_DECOR\nSECTION ZINTER\n[def,1]\nID 3\nNAME \"All\xE9"
                                     "e\"\nSECTION END\n")) {
    bytes += char(c);
    bytes += '\0';
  }
  Put(0, "SDC/Q001.sdc", bytes);
  CScriptDec wide("SDC\\Q001.sdc");
  ASSERT_TRUE(wide.Load());
  const auto* block =
      Script::FindBlock(wide.FindSection(Script::SECTION_ZINTER, 3), Script::BLOCK_DEF, 1);
  // The accented letter must come back as the single byte \xE9, as it would from an ANSI script.
  EXPECT_STREQ(Script::GetEntry(block, Script::K_NAME, -1)->GetValue(0).s,
               "All\xE9"
               "e");
}

// Load returns false without raising the fatal error, which would fail the test as an uncaught
// exception, and without a message box.
TEST_F(ScriptDecTest, MissingFileIsRefusedQuietly) {
  CScriptDec missing("SDC\\Q002.sdc");
  EXPECT_FALSE(missing.Load());
  EXPECT_TRUE(Boxes().empty());
}

}  // namespace
