// The records of the EVENTS, CTR and confrontation sections, field by field.
#include <gtest/gtest.h>

#include "ScenTestSupport.h"
#include "interp/ScenKeywords.h"

namespace {

// Checks how the blocks between braces in the EVENTS, CTR and confrontation sections turn into
// records. Parse wraps a body in a chapter script, loads it into the fixture's parser and returns
// that parser, whose lists the tests then read field by field. A plain field keeps the value of
// its last line, while ITEM, TALK, PIC and LANCE lines add up. Records with nested blocks hold
// them as members, and a clone must copy these too. The last tests cover required parameters and
// what remains in the lists when one is absent. The reference from Parse is valid until the next
// call, which replaces the parser.
class ScenRecord : public ScenTest {
 protected:
  CScenParse& Parse(const std::string& section, const std::string& body) {
    m_parser = std::make_unique<CScenParse>();
    const ScenResult r =
        Load(*m_parser, "SCRIPT_CHAPTER\nSECTION " + section + "\n" + body + "SECTION END\n");
    // Uses EXPECT because the function returns a value, which rules out the ASSERT macros. The
    // parser is returned even after a failed load, so callers check a list's count before they
    // index into it.
    EXPECT_TRUE(r.ok) << r.message << " line " << r.line;
    return *m_parser;
  }
  std::unique_ptr<CScenParse> m_parser;
};

// Prints argument lists as (a,b)(c), keeping both the order and the borders between lists, so
// (1,2) and (1)(2) differ. The cast is unchecked and needs a list of CScenArgList nodes, such as
// m_Items or m_Talk.
std::string Lists(const CNodeList& list) {
  std::string shown;
  for (CNode* n = list.m_pHead; n; n = n->m_pNext) {
    auto* args = static_cast<CScenArgList*>(n);
    shown += "(";
    // The comma goes before each argument but the first, so a single argument gives (#1).
    for (int32_t i = 0; i < args->GetCount(); ++i) shown += (i ? "," : "") + Show(&args->GetArg(i));
    shown += ")";
  }
  return shown;
}

TEST_F(ScenRecord, EventFieldsAndTheLastValueWins) {
  CScenParse& p = Parse("EVENTS",
                        "USE with some words\n"
                        "{\n"
                        "  ID 1\n"
                        "  ID 2\n"  // the last value wins
                        "  AREA 3\n"
                        "  CAMERA 4\n"
                        "  ACTION 1\n"
                        "  STATUS 0\n"
                        "  COMMENT 50\n"
                        "  SOUND \"a.wav\" 90 \"b.wav\"\n"
                        "  BASEJEU 5\n"
                        "  BASEDOC 6\n"
                        "  PERSIST 1\n"
                        "  RANDOM 40\n"
                        "  DELAY 7\n"
                        "  HEIGHT \"H1\"\n"
                        "  ANIM \"porte\" \"ouvre\"\n"
                        "  ANIMTIR \"tir\"\n"
                        "  PAUSE 1\n"
                        "  SYNC \"s1\" \"s2\"\n"
                        "  ENTITE _ENT\n"
                        "  FX 8 ACCESS\n"
                        "  FXFRAME \"f\"\n"
                        "  FXSYNC \"x1\" \"x2\"\n"
                        "  CURSEUR 103 1\n"
                        "  REACTIF 1\n"
                        "  ITEM (7, 1)\n"
                        "  ITEM (8, 2) (9, -1)\n"  // lists of ITEM lines add up
                        "  a line without a keyword is skipped\n"
                        "  PERSO $p\n"
                        "  PRIMTRIG\n"
                        "  {\n"
                        "    ORIENT \"TO\"\n"
                        "    ENTITE 12\n"
                        "    DIST 100\n"
                        "    TRIGGER 9\n"
                        "  }\n"
                        "}\n");
  ASSERT_EQ(p.m_Events.m_nCount, 1);
  const CScenEvent& e = *At<CScenEvent>(p.m_Events, 0);
  EXPECT_EQ(e.m_nKind, scenkw::USE);
  // ID stands twice in the block, first with 1 and then with 2, and the later line replaces the
  // earlier one without an error.
  EXPECT_EQ(Show(e.m_pId), "#2");
  EXPECT_EQ(Show(e.m_pArea), "#3");
  EXPECT_EQ(Show(e.m_pCamera), "#4");
  EXPECT_EQ(Show(e.m_pAction), "#1");
  EXPECT_EQ(Show(e.m_pStatus), "#0");
  EXPECT_EQ(Show(e.m_pComment), "#50");
  EXPECT_FALSE(e.m_bCommentPre);
  // The parts are joined without a separator. They still cannot be confused, because quotes
  // enclose the texts and '#' opens the number.
  EXPECT_EQ(Show(e.m_pSound[0]) + Show(e.m_pSound[1]) + Show(e.m_pSound[2]),
            "\"a.wav\"#90\"b.wav\"");
  EXPECT_EQ(Show(e.m_pBaseJeu), "#5");
  EXPECT_EQ(Show(e.m_pBaseDoc), "#6");
  EXPECT_EQ(Show(e.m_pPersist), "#1");
  EXPECT_EQ(Show(e.m_pRandom), "#40");
  EXPECT_EQ(Show(e.m_pDelay), "#7");
  EXPECT_EQ(Show(e.m_pHeight), "\"H1\"");
  EXPECT_EQ(Show(e.m_pAnim[0]) + Show(e.m_pAnim[1]), "\"porte\"\"ouvre\"");
  EXPECT_EQ(Show(e.m_pAnimTir), "\"tir\"");
  EXPECT_EQ(Show(e.m_pPause), "#1");
  EXPECT_EQ(Show(e.m_pSync[0]) + Show(e.m_pSync[1]), "\"s1\"\"s2\"");
  EXPECT_EQ(Show(e.m_pEntite), "_ENT");
  EXPECT_EQ(Show(e.m_pFx), "#8");
  EXPECT_TRUE(e.m_bFxAccess);
  EXPECT_EQ(Show(e.m_pFxFrame), "\"f\"");
  EXPECT_EQ(Show(e.m_pFxSync[0]) + Show(e.m_pFxSync[1]), "\"x1\"\"x2\"");
  EXPECT_EQ(Show(e.m_pCurseur[0]) + Show(e.m_pCurseur[1]), "#103#1");
  EXPECT_EQ(Show(e.m_pReactif), "#1");
  // Three lists come from two ITEM lines: the first line holds one list and the second holds two.
  // Signs are read as well, so -1 stays negative.
  EXPECT_EQ(Lists(e.m_Items), "(#7,#1)(#8,#2)(#9,#-1)");
  EXPECT_EQ(Show(e.m_pPerso), "$p");
  // The trigger's fields, whatever the order of its lines: TRIGGER, DIST, ENTITE, ORIENT.
  EXPECT_EQ(Show(e.m_Trigger.m_pTrigger), "#9");
  EXPECT_EQ(Show(e.m_Trigger.m_pDist), "#100");
  EXPECT_EQ(Show(e.m_Trigger.m_pEntite), "#12");
  EXPECT_EQ(Show(e.m_Trigger.m_pOrient), "\"TO\"");

  // The clone is compared by content, down to the nested trigger. Its ID operand must be a
  // different object, since each record holds its operands through smart pointers of its own.
  std::unique_ptr<CScenEvent> copy(e.Clone());
  EXPECT_EQ(Lists(copy->m_Items), Lists(e.m_Items));
  EXPECT_EQ(Show(copy->m_Trigger.m_pOrient), "\"TO\"");
  EXPECT_NE(copy->m_pId.get(), e.m_pId.get());
}

TEST_F(ScenRecord, EveryEventKindAndSwitchesFollowTheirLastLine) {
  CScenParse& p =
      Parse("EVENTS",
            "GIVE\n{\nID 1\nAREA 1\nFX 2 ACCESS\nFX 3\n}\n"  // no ACCESS on the last
            "USE\n{\nID 2\nAREA 1\nCOMMENT 4 PRE\n}\n"
            "ACTION\n{\nID 3\nAREA 1\n}\n"
            "SAVE\n{\nID 4\nAREA 1\n}\n"
            "EXPLORE\n{\nID 5\nAREA 1\n}\n"
            "PICK\n{\nID 6\nAREA 1\nPRIMTRIG\n{\nTRIGGER 1\n}\nPRIMTRIG\n{\nDIST 5\n}\n}\n"
            "COMMENT\n{\nID 7\nAREA 1\n}\n"
            "SOUND\n{\nID 8\nAREA 1\n}\n"
            "TIR\n{\nID 9\nAREA 1\n}\n");
  // The kinds are written as plain numbers, in the order of the records in the script, so a
  // changed keyword number fails here. Comparisons with the scenkw names, as in the other tests,
  // would follow such a change unnoticed.
  const int32_t kinds[] = {16, 18, 20, 21, 31, 32, 33, 34, 89};
  ASSERT_EQ(p.m_Events.m_nCount, 9);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(At<CScenEvent>(p.m_Events, i)->m_nKind, kinds[i]);
  const CScenEvent& give = *At<CScenEvent>(p.m_Events, 0);
  // The block has FX 2 ACCESS and then FX 3. The second line sets both the operand and the switch
  // again, so ACCESS does not survive from the first.
  EXPECT_EQ(Show(give.m_pFx), "#3");
  EXPECT_FALSE(give.m_bFxAccess);
  EXPECT_TRUE(At<CScenEvent>(p.m_Events, 1)->m_bCommentPre);
  // A second trigger block replaces the first one whole.
  const CScenEvent& pick = *At<CScenEvent>(p.m_Events, 5);
  // The first PRIMTRIG gave TRIGGER 1 and the second only DIST 5. A null trigger shows that the
  // later block starts from empty fields and is not merged into the earlier one.
  EXPECT_EQ(pick.m_Trigger.m_pTrigger, nullptr);
  EXPECT_EQ(Show(pick.m_Trigger.m_pDist), "#5");
}

TEST_F(ScenRecord, DialogWithItsSteps) {
  CScenParse& p = Parse("EVENTS",
                        "DIALOG\n{\n"
                        "ID 1\nAREA 2\nCAMERA 3\nSTATUS 1\nENTITE \"garde\"\nACTION 0\n"
                        "PRIMTRIG\n{\nDIST 100\nORIENT \"FACE\"\n}\n"
                        "SECTRIG\n{\nDIST 300\n}\n"
                        "AATARGET 4\nAAUTO 0\nCURSEUR 104 1\nREACTIF 1\n"
                        "STAND\n{\nID 1\nTALK (100, 101) (102)\nTALK (103)\nSTATUS 0\n}\n"
                        "GIVE\n{\nID 2\nTALK (1)\nITEM (1, 5, 6)\nSOUND \"s\" 50 \"t\"\n"
                        "HEIGHT \"H0\"\nACCESS 1\nFX 4 ACCESS\n}\n"
                        "USE\n{\nID 3\nTALK (2)\nANIM 7 \"anim\"\nSYNC \"a\" \"b\"\nFXFRAME \"f\"\n"
                        "FXSYNC \"c\" \"d\"\nBASEDOC 1\nBASEJEU 2\nBREAK 1\n}\n"
                        "RET_TC_P\n{\nID 4\nTALK (3)\nATTACK 1\nFIGHT 2\nTEST 3\n}\n"
                        "}\n");
  // Dialogs are written in the EVENTS section but collected in a list of their own, apart from
  // m_Events.
  ASSERT_EQ(p.m_Dialogs.m_nCount, 1);
  const CScenDialog& d = *At<CScenDialog>(p.m_Dialogs, 0);
  EXPECT_EQ(Show(d.m_pId) + Show(d.m_pArea) + Show(d.m_pCamera) + Show(d.m_pStatus), "#1#2#3#1");
  EXPECT_EQ(Show(d.m_pEntite), "\"garde\"");
  EXPECT_EQ(Show(d.m_pAction), "#0");
  EXPECT_EQ(Show(d.m_Trigger.m_pDist), "#100");
  EXPECT_EQ(Show(d.m_Trigger.m_pOrient), "\"FACE\"");
  // PRIMTRIG and SECTRIG fill two separate triggers: the 300 of the second must not overwrite the
  // 100 of the first.
  EXPECT_EQ(Show(d.m_SecTrigger.m_pDist), "#300");
  EXPECT_EQ(Show(d.m_pAATarget) + Show(d.m_pAAuto), "#4#0");
  EXPECT_EQ(Show(d.m_pCurseur[0]) + Show(d.m_pCurseur[1]) + Show(d.m_pReactif), "#104#1#1");
  // Inside a dialog, words such as GIVE and USE open steps. The same words open event records when
  // they stand directly in the section, so the meaning depends on the enclosing block.
  ASSERT_EQ(d.m_Steps.m_nCount, 4);
  const CScenDialogStep& stand = *At<CScenDialogStep>(d.m_Steps, 0);
  EXPECT_EQ(stand.m_nKind, scenkw::STAND);
  // The first TALK line gives two lists and the second gives one more. They keep their borders, so
  // (100, 101) stays a pair.
  EXPECT_EQ(Lists(stand.m_Talk), "(#100,#101)(#102)(#103)");
  EXPECT_EQ(Show(stand.m_pStatus), "#0");
  const CScenDialogStep& give = *At<CScenDialogStep>(d.m_Steps, 1);
  EXPECT_EQ(give.m_nKind, scenkw::GIVE);
  EXPECT_EQ(Lists(give.m_Items), "(#1,#5,#6)");
  EXPECT_EQ(Show(give.m_pSound[0]) + Show(give.m_pSound[1]) + Show(give.m_pSound[2]),
            "\"s\"#50\"t\"");
  EXPECT_EQ(Show(give.m_pHeight) + Show(give.m_pAccess), "\"H0\"#1");
  EXPECT_TRUE(give.m_bFxAccess);
  const CScenDialogStep& use = *At<CScenDialogStep>(d.m_Steps, 2);
  // ANIM accepts a number as well as a text for its first value here, and each operand keeps the
  // form it was written in.
  EXPECT_EQ(Show(use.m_pAnim[0]) + Show(use.m_pAnim[1]), "#7\"anim\"");
  EXPECT_EQ(Show(use.m_pSync[1]) + Show(use.m_pFxFrame) + Show(use.m_pFxSync[0]),
            "\"b\"\"f\"\"c\"");
  EXPECT_EQ(Show(use.m_pBaseDoc) + Show(use.m_pBaseJeu) + Show(use.m_pBreak), "#1#2#1");
  const CScenDialogStep& ret = *At<CScenDialogStep>(d.m_Steps, 3);
  EXPECT_EQ(ret.m_nKind, scenkw::RET_TC_P);
  EXPECT_EQ(Show(ret.m_pAttack) + Show(ret.m_pFight) + Show(ret.m_pTest), "#1#2#3");

  // Goes through a step of the copy to its TALK lists, so the clone has to be complete two levels
  // below the dialog.
  std::unique_ptr<CScenDialog> copy(d.Clone());
  EXPECT_EQ(Lists(At<CScenDialogStep>(copy->m_Steps, 0)->m_Talk), "(#100,#101)(#102)(#103)");
}

TEST_F(ScenRecord, CtrWithTwoPrograms) {
  CScenParse& p = Parse("CTR",
                        "CTR\n{\nID _SEQ\n"
                        "PROG\n{\nSYNCSTATE 1 2 WIDE\nIF $a = 1\n{\nRUN 1\n}\n}\n"
                        "PROG\n{\n#CAM.SET(1)\n}\n"
                        "}\n");
  ASSERT_EQ(p.m_Ctrs.m_nCount, 1);
  const CScenCtr& ctr = *At<CScenCtr>(p.m_Ctrs, 0);
  EXPECT_EQ(Show(ctr.m_pId), "_SEQ");
  ASSERT_EQ(ctr.m_Progs.m_nCount, 2);
  auto* first = At<CListNode>(ctr.m_Progs, 0);
  auto* second = At<CListNode>(ctr.m_Progs, 1);
  // Programs are numbered from 0 in the order of their PROG blocks; the script itself gives them
  // no number.
  EXPECT_EQ(first->m_nId, 0);
  EXPECT_EQ(second->m_nId, 1);
  // The IF and its body count as one statement: with the SYNCSTATE line that makes 2. RUN 1
  // belongs to the IF and does not show up in this count.
  EXPECT_EQ(first->m_List.m_nCount, 2);
  EXPECT_TRUE(At<CScenSyncState>(first->m_List, 0)->GetFlag());  // WIDE
  EXPECT_EQ(second->m_List.m_nCount, 1);

  std::unique_ptr<CScenCtr> copy(ctr.Clone());
  EXPECT_EQ(At<CListNode>(copy->m_Progs, 0)->m_List.m_nCount, 2);
}

TEST_F(ScenRecord, ConfWithItsSubBlocks) {
  CScenParse& p = Parse("CONFRONTATIONS",
                        "CONF\n{\nID 1\nENTITE 2\nACCESS 3\nFPS 25\nTIMER 60 1\n"
                        "TIR\n{\nID 9\nACCESS 1\n}\n"
                        "TIR\n{\nPRIMTRIG\n{\nTRIGGER 7\nDIST 8\n}\nID 4\nRANDOM 5\nDELAY 6\n"
                        "ANIM \"a\" \"b\"\nACCESS 2\nVITESSE 3\n}\n"  // replaces the first TIR
                        "CHARGE\n{\nPRIMTRIG\n{\nTRIGGER 11\n}\nDIST 12\nID 13\nANIM 1 2\n"
                        "ACCESS 14\n}\n"
                        "ATTACK\n{\nDIST 21\nID 22\nANIM 3 4\nACCESS 23\nVIE 1\nTALK (1)\n}\n"
                        "MECA\n{\nPIC 1 2 3 4 5 6 7 8\nID 3\nPIC 11 12 13 14 15 16 17 18\n"
                        "LANCE 1 2\nPIC 21 22 23 24 25 26 27 28\n}\n"
                        "MECA\n{\nPIC 31 32 33 34 35 36 37 38\nPIC 41 42 43 44 45 46 47 48\n"
                        "PIC 51 52 53 54 55 56 57 58\nLANCE 3 4\n}\n"
                        "}\n");
  // The section is named with the long form CONFRONTATIONS here, while other tests open it as
  // CONF.
  ASSERT_EQ(p.m_Confs.m_nCount, 1);
  const CScenConf& c = *At<CScenConf>(p.m_Confs, 0);
  EXPECT_EQ(Show(c.m_pId) + Show(c.m_pEntite) + Show(c.m_pAccess) + Show(c.m_pFps), "#1#2#3#25");
  EXPECT_EQ(c.m_pVie, nullptr);  // TIMER stands in for VIE
  EXPECT_EQ(Show(c.m_pTimer[0]) + Show(c.m_pTimer[1]), "#60#1");
  // TIR, CHARGE and ATTACK are optional sub-blocks held by pointer, so each pointer is asserted
  // before it is read.
  ASSERT_TRUE(c.m_pTir);
  const CScenConfTir& tir = *c.m_pTir;
  // The values come from the second TIR block. ID 9 and ACCESS 1 of the first block are gone,
  // because a later block replaces the whole sub-record.
  EXPECT_EQ(Show(tir.m_pId) + Show(tir.m_pAnim[0]) + Show(tir.m_pAnim[1]) + Show(tir.m_pAccess),
            "#4\"a\"\"b\"#2");
  EXPECT_EQ(Show(tir.m_pTrigger), "#7");  // only the TRIGGER of its PRIMTRIG
  EXPECT_EQ(Show(tir.m_pDelay) + Show(tir.m_pRandom) + Show(tir.m_pVitesse), "#6#5#3");
  ASSERT_TRUE(c.m_pCharge);
  // Here DIST stands outside the PRIMTRIG block: 12 is read from the CHARGE block itself and 11
  // from the trigger nested in it. Distinct numbers for all the fields make a mix-up visible.
  EXPECT_EQ(Show(c.m_pCharge->m_pId) + Show(c.m_pCharge->m_pDist) + Show(c.m_pCharge->m_pTrigger) +
                Show(c.m_pCharge->m_pAccess) + Show(c.m_pCharge->m_pAnim[1]),
            "#13#12#11#14#2");
  ASSERT_TRUE(c.m_pAttack);
  EXPECT_EQ(Show(c.m_pAttack->m_pId) + Show(c.m_pAttack->m_pDist) + Show(c.m_pAttack->m_pAccess) +
                Show(c.m_pAttack->m_pAnim[0]),
            "#22#21#23#3");
  // Rows of both MECA blocks add up, in order.
  ASSERT_EQ(c.m_nPicCount, 6);
  // Each PIC row holds eight consecutive numbers that start at row * 10 + 1, so row 3, the first
  // of the second MECA block, runs from 31 to 38. Row 0 starts at 1.
  for (int row = 0; row < 6; ++row)
    for (int i = 0; i < 8; ++i)
      EXPECT_EQ(c.m_pPic[row][i]->GetNumber(), (row == 0 ? 0 : row * 10) + i + 1);
  ASSERT_EQ(c.m_nLanceCount, 2);
  // Index 1 is the LANCE line of the second MECA block, which follows the 1 2 of the first block.
  EXPECT_EQ(Show(c.m_pLance[1][0]) + Show(c.m_pLance[1][1]), "#3#4");

  std::unique_ptr<CScenConf> copy(c.Clone());
  EXPECT_EQ(copy->m_nPicCount, 6);
  // Row 5, column 7 is the last cell: 5 * 10 + 7 + 1 = 58. Reading it shows that the copy holds
  // the full table and not just the row count.
  EXPECT_EQ(copy->m_pPic[5][7]->GetNumber(), 58);
  EXPECT_EQ(Show(copy->m_pTir->m_pTrigger), "#7");
}

TEST_F(ScenRecord, AFailedRecordLeavesNothingAndEarlierOnesStay) {
  CScenParse parser;
  ScenResult r = Load(parser,
                      "SCRIPT_CHAPTER\nSECTION CTR\n"
                      "CTR\n{\nID 1\n}\n"
                      "CTR\n{\nPROG\n{\nRUN 1\n}\n}\n"  // no ID: not fatal
                      "CTR\n{\nID 3\n}\n"
                      "SECTION END\n");
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.fatal);
  // Of three CTR blocks only the first is kept. The second has no ID and is dropped, and the load
  // ends there, so the valid third block with ID 3 is never added.
  ASSERT_EQ(parser.m_Ctrs.m_nCount, 1);
  EXPECT_EQ(Show(At<CScenCtr>(parser.m_Ctrs, 0)->m_pId), "#1");

  // A second parser keeps the CTR record from above out of these counts.
  CScenParse dialogs;
  r = Load(dialogs,
           "SCRIPT_CHAPTER\nSECTION EVENTS\n"
           "PICK\n{\nID 1\nAREA 1\n}\n"
           "DIALOG\n{\nID 1\nAREA 1\nENTITE 1\nSTAND\n{\nID 1\n}\n}\n"
           "SECTION END\n");
  EXPECT_FALSE(r.ok);
  // The message is compared byte by byte. \xE8 is a single byte, the Latin-1 code of the accented
  // letter, so a source file or message converted to UTF-8 would no longer match. The escape ends
  // before the 't', which is no hex digit.
  EXPECT_EQ(r.message, "param\xE8tre obligatoire \"TALK\" manquant.");
  // The STAND step lacks its TALK line, and that one gap discards the whole dialog with its ID,
  // AREA and ENTITE. The PICK record before it was already complete and stays in its own list.
  EXPECT_EQ(dialogs.m_Events.m_nCount, 1);
  EXPECT_EQ(dialogs.m_Dialogs.m_nCount, 0);
}

TEST_F(ScenRecord, RequiredParameterNamedIsTheFirstMissingOne) {
  // Each record leaves out at least one required parameter, and the message must name the first in
  // the parser's fixed order. A CONF with just ID 1 lacks both ENTITE and VIE and reports ENTITE.
  // In the TIR, CHARGE and ATTACK cases the outer record is complete, so the name comes from the
  // inner block.
  const struct {
    const char* section;
    const char* record;
    const char* missing;
  } cases[] = {
      {"EVENTS", "PICK\n{\n}\n", "ID"},
      {"EVENTS", "PICK\n{\nID 1\n}\n", "AREA"},
      {"EVENTS", "DIALOG\n{\nENTITE 1\n}\n", "ID"},
      {"EVENTS", "DIALOG\n{\nID 1\nENTITE 1\n}\n", "AREA"},
      {"CONF", "CONF\n{\nVIE 1\n}\n", "ID"},
      {"CONF", "CONF\n{\nID 1\n}\n", "ENTITE"},
      {"CONF", "CONF\n{\nID 1\nENTITE 1\n}\n", "VIE"},
      {"CONF", "CONF\n{\nID 1\nENTITE 1\nVIE 1\nTIR\n{\n}\n}\n", "ID"},
      {"CONF", "CONF\n{\nID 1\nENTITE 1\nVIE 1\nCHARGE\n{\nID 1\n}\n}\n", "DIST"},
      {"CONF", "CONF\n{\nID 1\nENTITE 1\nVIE 1\nATTACK\n{\nDIST 1\n}\n}\n", "ID"},
      {"CTR", "CTR\n{\n}\n", "ID"},
  };
  for (const auto& c : cases) {
    // This overload takes just the script text. The parser is not needed afterwards, because the
    // message alone tells which parameter was found missing.
    const ScenResult r = Load(std::string("SCRIPT_CHAPTER\nSECTION ") + c.section + "\n" +
                              c.record + "SECTION END\n");
    EXPECT_EQ(r.message, std::string("param\xE8tre obligatoire \"") + c.missing + "\" manquant.")
        << c.record;
  }
}

}  // namespace
