// Event blocks of an EVENTS section handed to the event server's factories, argument by argument.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InterpTestSupport.h"

namespace {

// Feeds single event blocks through the parser and the event compiler, and compares the resulting
// factory calls, written out by the fake adventure as text, with the expected strings. Compile1
// does the work for all the tests: it wraps a block in a chapter, compiles events and dialogues
// and returns the calls logged meanwhile. Because whole calls are compared, a changed default or a
// swapped argument shows up at once. Warnings go to the trace instead, so tests that check them
// drain it first.
class Events : public InterpTest {
 protected:
  // Compiles a chapter whose EVENTS section holds the block; gives the factory calls.
  std::vector<std::string> Compile1(const std::string& block) {
    // Drops calls left from an earlier block, so the returned list belongs to this block alone.
    m_adv.Take();
    CScenParse parser;
    const ScenResult r = Load(parser,
                              "SCRIPT_CHAPTER\nSECTION DECLARE\n$v 0\n_K 5\nSECTION END\n"
                              "SECTION EVENTS\n" +
                                  block + "SECTION END\n");
    EXPECT_TRUE(r.ok) << r.message << " line " << r.line;
    // Declarations go in before the events, since a block may name a constant: ID _K comes out as
    // 5.
    m_interp->TakeDeclarations(parser, 2);
    EXPECT_TRUE(m_interp->CompileEvents(parser, 2));
    // Runs for plain events too, where it adds no call; a DIALOG block needs it for its event and
    // sub-dialogues.
    EXPECT_TRUE(m_interp->CompileDialogs(parser, 2));
    return m_adv.Take();
  }
};

// Reading the expected strings: items are flattened into pairs closed by -1 -1, so (7, 1) and (8,
// 2) become [7 1 8 2 -1 -1], followed in PICK by the count 2. HEIGHT "HS" gives 0, "H2" gives 3
// and a missing one 2. A missing ORIENT gives 0. PICK drops the third word of SOUND, while USE
// passes it on.
TEST_F(Events, EveryKindWithAndWithoutItsOptionalParameters) {
  // The unset mark as decimal text, the way the log prints it; it stands where a block gives no
  // value.
  const std::string U = "143165576";
  struct Case {
    const char* block;
    std::string call;
  } cases[] = {
      // Defaults, and a trigger with both TRIGGER and DIST: (TRIGGER, U).
      {"PICK\n{\nID 1\nAREA 2\nPRIMTRIG\n{\nTRIGGER 4\nDIST 150\n}\n}\n",
       "CreateEvtPick(2, 1, 2, " + U + ", 4, " + U + ", " + U + ", 0, " + U +
           ", [], 0, 2, true, false, " + U + ", \"\", 100, " + U + ", " + U + ", " + U +
           ", false, 103, false, false)"},
      // Everything given; DIST alone gives (U, DIST); "h1" gives 2, "FACE" 3.
      {"PICK\n{\nID _K\nAREA 2\nCAMERA 3\nENTITE 6\nITEM (7, 1)\nITEM (8, 2)\nHEIGHT \"h1\"\n"
       "STATUS 0\nACTION 1\nCOMMENT 120 PRE\nSOUND \"s.wav\" 80 \"t\"\nFX 9\nBASEJEU 10\n"
       "BASEDOC 11\nPERSIST 1\nCURSEUR 104 1\nREACTIF 1\n"
       "PRIMTRIG\n{\nDIST 150\nENTITE 12\nORIENT \"FACE\"\n}\n}\n",
       "CreateEvtPick(2, 5, 2, 3, " + U +
           ", 150, 12, 3, 6, [7 1 8 2 -1 -1], 2, 2, false, true, "
           "120, \"s.wav\", 80, 9, 10, 11, true, 104, true, true)"},
      {"EXPLORE\n{\nID 1\nAREA 2\nDELAY 7\nHEIGHT \"HS\"\n}\n",
       "CreateEvtExplore(2, 1, 2, " + U + ", " + U + ", " + U + ", " + U + ", 0, " + U +
           ", [], 0, 0, true, false, " + U + ", \"\", 100, " + U + ", " + U + ", " + U +
           ", false, 7, 103, false, false)"},
      {"GIVE\n{\nID 1\nAREA 2\nITEM (3, 4)\nHEIGHT \"H2\"\n}\n",
       "CreateEvtGive(2, 1, 2, " + U + ", " + U + ", " + U + ", " + U +
           ", 0, [3 4 -1 -1], 3, "
           "true, false, " +
           U + ", \"\", 100, " + U + ", " + U + ", " + U + ", false, 103, false, false)"},
      // USE without items gets the end mark; without trigger, U and orientation 0.
      {"USE\n{\nID 1\nAREA 2\nANIM \"Hero\" \"prend\"\nSYNC \"a\" \"b\"\nFX 4 ACCESS\n"
       "FXFRAME \"main\"\nFXSYNC \"c\" \"d\"\nSOUND \"x\" 5 \"y\"\n}\n",
       "CreateEvtUse(2, 1, 2, " + U + ", " + U + ", " + U + ", " + U +
           ", 0, [-1 -1], 7, \"prend\", " + U + ", \"a\", \"b\", true, false, " + U +
           ", \"x\", 5, \"y\", 4, \"main\", true, \"c\", \"d\", " + U + ", " + U +
           ", false, false, 103, false, false)"},
      // TIR keeps both TRIGGER and DIST; an unknown entity name gives -1.
      {"TIR\n{\nID 1\nAREA 2\nITEM (5, 6)\nANIM \"Nobody\" \"vise\"\nANIMTIR \"tire\"\n"
       "PRIMTRIG\n{\nTRIGGER 4\nDIST 150\nORIENT \"TO\"\n}\n}\n",
       "CreateEvtTir(2, 1, 2, " + U + ", 4, 150, " + U +
           ", 2, [5 6 -1 -1], -1, \"vise\", "
           "\"tire\", " +
           U + ", \"\", \"\", true, false, " + U + ", \"\", 100, \"\", " + U +
           ", \"\", false, \"\", \"\", " + U + ", " + U + ", false, false, 103, false, false)"},
      {"ACTION\n{\nID 1\nAREA 2\nANIM 3 \"x\"\nPAUSE 1\nPERSO 8\n}\n",
       "CreateEvtActGen(2, 1, 2, " + U + ", " + U + ", " + U + ", " + U +
           ", 0, 3, \"x\", true, "
           "false, " +
           U + ", \"\", 100, " + U + ", " + U + ", false, true, 8)"},
      {"COMMENT\n{\nID 1\nAREA 2\nRANDOM 50\nDELAY 3\n}\n",
       "CreateEvtComme(2, 1, 2, " + U + ", " + U + ", " + U + ", 0, [], 0, true, false, " + U +
           ", \"\", 100, " + U + ", " + U + ", false, 50, 3, 103, false, false)"},
      {"SOUND\n{\nID 1\nAREA 2\nSOUND \"vent\" 60 \"z\"\n}\n",
       "CreateEvtSound(2, 1, 2, " + U + ", " + U + ", " + U + ", 0, true, false, " + U +
           ", \"vent\", 60, " + U + ", " + U + ", false, 100, 0)"},
      {"SAVE\n{\nID 1\nAREA 2\nPRIMTRIG\n{\nTRIGGER 9\n}\n}\n",
       "CreateEvtSave(2, 1, 2, 9, " + U + ", " + U + ", 0, true, false)"},
  };
  // Lets ANIM "Hero" resolve to 7. "Nobody" is left out on purpose to get -1, and ANIM 3 is
  // already a number, so it needs no entry.
  m_adv.entities["Hero"] = 7;
  for (const Case& c : cases) {
    const std::vector<std::string> calls = Compile1(c.block);
    // Has to stop the test on a wrong count, since the next line reads calls[0].
    ASSERT_EQ(calls.size(), 1u) << c.block;
    EXPECT_EQ(calls[0], c.call) << c.block;
  }
}

// Two degrees of trouble: a block lacking something essential, such as the items of GIVE or the
// trigger of SAVE, is dropped, while a bad height or orientation word costs a warning and the
// event is still made.
TEST_F(Events, RefusedBlocksAndBadWords) {
  struct Case {
    const char* block;
    const char* warning;
    // Whether the factory is still called despite the warning.
    bool made;
  } cases[] = {
      {"GIVE\n{\nID 3\nAREA 2\n}\n",
       "** WARNING: aucun item d\xE9"
       "fini evt GIVE #3 : evt ignor\xE9...\n",
       false},
      {"TIR\n{\nID 4\nAREA 2\n}\n",
       "** WARNING: aucun item d\xE9"
       "fini evt TIR #4 : evt ignor\xE9...\n",
       false},
      {"SAVE\n{\nID 5\nAREA 2\n}\n",
       "** WARNING: aucun trigger d\xE9"
       "fini evt SAVE #5 : evt ignor\xE9...\n",
       false},
      {"PICK\n{\nID 6\nAREA 2\nHEIGHT \"H3\"\n}\n", "** WARNING: hauteur evt #6 invalide...\n",
       true},
      {"PICK\n{\nID 7\nAREA 2\nPRIMTRIG\n{\nDIST 1\nORIENT \"to\"\n}\n}\n",
       "** WARNING: orientation trigger evt #7 invalide...\n", true},
  };
  for (const Case& c : cases) {
    TakeTrace();
    // Compile1 also expects CompileEvents to return true, so even a dropped block does not fail
    // the chapter.
    EXPECT_EQ(Compile1(c.block).size(), c.made ? 1u : 0u) << c.block;
    EXPECT_NE(TakeTrace().find(c.warning), std::string::npos) << c.block;
  }
  EXPECT_EQ(CInterp::ParseHeight("h1", 1), 2);
  EXPECT_EQ(CInterp::ParseHeight(nullptr, 1), 2);
  // Case counts here: "to" is not recognised and falls back to 0, the value for no orientation,
  // while "TO" gives 2.
  EXPECT_EQ(CInterp::ParseOrientation("to", 1), 0);
  EXPECT_EQ(CInterp::ParseOrientation("TO", 1), 2);
}

// One DIALOG becomes a CreateEvtDial call followed by one AddSubDial call for each sub-block of a
// known type, in script order. The sub-dialogues take over the speaker of the dialogue, entity 40.
TEST_F(Events, DialoguesAndTheirSubDialogues) {
  const std::string U = "143165576";
  // Both names must be known before the compile: "garde" is the speaker, and "Hero" is the
  // animated entity of the USE sub-block, logged as 7.
  m_adv.entities["garde"] = 40;
  m_adv.entities["Hero"] = 7;
  TakeTrace();
  // TALK groups add up across lines: (100, 101) (102) and then (103) make three groups. In GIVE,
  // the ITEM line hangs 5 6 7 8 on the second group and leaves the first bare. STAND passes its
  // BASEDOC 5 on, but the same line in RETOUR does not reach the call, which shows U there.
  const std::vector<std::string> calls = Compile1(
      "DIALOG\n{\n"
      "ID 1\nAREA 2\nCAMERA 3\nENTITE \"garde\"\n"
      "PRIMTRIG\n{\nDIST 100\nENTITE 9\nORIENT \"FACE\"\n}\n"
      "SECTRIG\n{\nDIST 300\nORIENT \"as\"\n}\n"
      "CURSEUR 104 1\n"
      "STAND\n{\nID 1\nTALK (100, 101) (102)\nTALK (103)\nSTATUS 0\nBASEDOC 5\nBREAK 1\n}\n"
      "RETOUR\n{\nID 2\nTALK (1)\nBASEDOC 5\n}\n"
      "FIN\n{\nID 3\nTALK (1)\n}\n"
      "SUJET\n{\nID 4\nTALK (1)\nBASEJEU 6\n}\n"
      "GIVE\n{\nID 5\nTALK (1)\nTALK (2)\nITEM (2, 5, 6, 7, 8)\nSOUND \"s\" 50 \"t\"\n"
      "HEIGHT \"H0\"\nACCESS 1\nFX 4 ACCESS\n}\n"
      "USE\n{\nID 6\nTALK (2)\nANIM \"Hero\" \"anim\"\nSYNC \"a\" \"b\"\nFXFRAME \"f\"\n"
      "FXSYNC \"c\" \"d\"\nBASEDOC 1\nBASEJEU 2\nBREAK 1\nFX 8\nACCESS 3\n}\n"
      "RET_TC_P\n{\nID 7\nTALK (3)\n}\n"
      "}\n");
  // The shared start of each sub-dialogue call; what follows is the kind, 0 for STAND up to 5 for
  // GIVE, with USE logged as -1, and then the sub-block's own ID.
  const std::string head = "AddSubDial(2, 1, 2, kind ";
  EXPECT_EQ(
      calls,
      std::vector<std::string>({
          "CreateEvtDial(2, 1, 2, 3, 40, " + U + ", 100, " + U +
              ", 300, 9, 3, 1, "
              "true, true, 104, true, false, true)",
          head + "0, 1, 40, (100 101|)(102|)(103|), \"\", 0, " + U + ", 5, " + U + ", true, false)",
          head + "2, 2, 40, (1|), \"\", 0, " + U + ", " + U + ", " + U + ", false, true)",
          head + "3, 3, 40, (1|), \"\", 0, " + U + ", " + U + ", " + U + ", false, true)",
          head + "4, 4, 40, (1|), \"\", 0, " + U + ", " + U + ", 6, false, true)",
          head + "5, 5, 40, (1|)(2|5 6 7 8), \"s\", 50, 4, " + U + ", " + U +
              ", false, true, 1, 1)",
          head + "-1, 6, 40, (2|), 7, \"anim\", 3, \"a\", \"b\", \"\", 100, \"\", 8, "
                 "\"f\", false, \"c\", \"d\", 1, 2, true, true)",
      }));
  // The unknown RET_TC_P is skipped with this warning, and the six sub-dialogues before it are
  // kept.
  EXPECT_NE(TakeTrace().find("** WARNING: dial #1 -> type sous-dial #7 inconnu...\n"),
            std::string::npos);
}

}  // namespace
