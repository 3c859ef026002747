// Loading script files: the three levels, headers, sections and the DECLARE section.
#include <gtest/gtest.h>

#include <cstdio>

#include "ScenTestSupport.h"
#include "common/Log.h"
#include "interp/ScenKeywords.h"

namespace {

// Feeds whole scripts, taken from fixtures or built from short strings, to CScenParse and checks
// the lists it fills and the ScenResult that comes back. A load first matches the header against
// the name the caller passes, then sorts the lines of a section into the list for that section,
// while text between sections is dropped. The lists are members of the parser, so node pointers
// are used only while that parser is in scope. An ASSERT on the load comes before nodes are read,
// so a failed load ends the test instead of running into absent nodes.
class ScenFile : public ScenTest {};

// Prints index:name=value and a space for each node, so one string comparison covers order,
// numbering, names and values at once. An empty list gives an empty string. The cast is unchecked:
// the list may hold nothing but CScenDecl nodes, as m_Consts and m_Vars do.
std::string Decls(const CNodeList& list) {
  std::string shown;
  for (CNode* n = list.m_pHead; n; n = n->m_pNext) {
    auto* d = static_cast<CScenDecl*>(n);
    shown += std::to_string(d->GetIndex()) + ":" + d->GetName() + "=" +
             std::to_string(d->GetValue()) + " ";
  }
  return shown;
}

TEST_F(ScenFile, GameQuestAndChaptersLoadIntoTheirTrees) {
  {
    // Each script gets a block and a parser of its own, so nothing loaded from one level can be
    // counted in the lists of the next.
    CScenParse game;
    const ScenResult r = Load(game, SnrFixtureText("GH_C.snr"), "SCRIPT_GHEAD", "GH_C.snr");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.reports, 0);
    EXPECT_EQ(Decls(game.m_Consts), "0:NBR=2 1:FIRST=1 ");
    EXPECT_EQ(Decls(game.m_Vars), "0:pub4=0 1:pub7=0 2:score=100 3:max=2147483647 ");
    // The SET before the first section is ignored; INIT holds SET and a call.
    ASSERT_EQ(game.m_Init.m_nCount, 2);
    auto* set = At<CScenInstr>(game.m_Init, 0);
    EXPECT_EQ(set->GetKind(), CScenInstr::kAction);
    EXPECT_EQ(set->GetSubKind(), scenkw::SET);
    EXPECT_EQ(Show(set->m_pOp1), "score");
    EXPECT_EQ(Show(set->m_pOp2), "#0");
    EXPECT_EQ(set->m_nLine, 15);
    auto* call = At<CScenInstr>(game.m_Init, 1);
    EXPECT_EQ(call->GetKind(), CScenInstr::kExtCall);
    EXPECT_EQ(Show(call->m_pOp1), "SYS.AUTOSAVE()");
    EXPECT_EQ(call->m_nLine, 16);
    ASSERT_EQ(game.m_Exit.m_nCount, 1);
    EXPECT_EQ(Show(At<CScenInstr>(game.m_Exit, 0)->m_pOp1), "NAR.COMMENT(12, 0x8888888)");
    // The counts cannot be negative, so a sum of zero proves that all three lists are empty.
    EXPECT_EQ(game.m_Loop.m_nCount + game.m_Events.m_nCount + game.m_Ctrs.m_nCount, 0);
  }
  {
    CScenParse quest;
    ASSERT_TRUE(Load(quest, SnrFixtureText("Q01H_C.snr"), "SCRIPT_QHEAD", "Q01H_C.snr").ok);
    EXPECT_EQ(Decls(quest.m_Consts), "0:NBR=2 1:FIRST=1 2:AREA=3 3:VOL=1 ");
    EXPECT_EQ(Decls(quest.m_Vars), "0:etape=0 ");
    ASSERT_EQ(quest.m_Events.m_nCount, 1);
    auto* pick = At<CScenEvent>(quest.m_Events, 0);
    EXPECT_EQ(pick->m_nKind, scenkw::PICK);
    EXPECT_EQ(Show(pick->m_pId), "#10");
    EXPECT_EQ(Show(pick->m_pArea), "_AREA");
    EXPECT_EQ(Show(pick->m_pComment), "#120");
    EXPECT_TRUE(pick->m_bCommentPre);
    EXPECT_EQ(pick->m_Items.m_nCount, 1);
    EXPECT_EQ(Show(pick->m_Trigger.m_pTrigger), "#4");
    EXPECT_EQ(Show(pick->m_Trigger.m_pDist), "#150");
    EXPECT_EQ(quest.m_Init.m_nCount, 1);
    EXPECT_EQ(quest.m_Exit.m_nCount, 0);  // an empty EXIT section
  }
  {
    CScenParse chapter;
    ASSERT_TRUE(Load(chapter, SnrFixtureText("Q01C01_C.snr"), "SCRIPT_CHAPTER").ok);
    EXPECT_EQ(Decls(chapter.m_Vars), "0:porte=0 1:essais=3 ");
    EXPECT_EQ(Decls(chapter.m_Consts), "0:GARDE=42 ");
    EXPECT_EQ(chapter.m_Dialogs.m_nCount, 1);
    EXPECT_EQ(chapter.m_Events.m_nCount, 1);
    EXPECT_EQ(chapter.m_Ctrs.m_nCount, 1);
    EXPECT_EQ(chapter.m_Confs.m_nCount, 1);
    ASSERT_EQ(chapter.m_Loop.m_nCount, 2);
    auto* cond = At<CScenCond>(chapter.m_Loop, 0);
    EXPECT_EQ(cond->m_nHandler, CScenCond::kIf);
    EXPECT_EQ(cond->m_nLine, 72);
    EXPECT_EQ(cond->m_Body.m_nCount, 2);
    auto* handler = At<CScenOnEvent>(chapter.m_Loop, 1);
    // Ends the test on a null pointer, since the lines below read through it.
    ASSERT_NE(handler, nullptr);
    EXPECT_TRUE(handler->GetFlag());  // PERM
    EXPECT_EQ(Show(handler->m_pOp1), "#10");
    EXPECT_EQ(handler->m_Body.m_nCount, 1);
    EXPECT_EQ(chapter.m_Init.m_nCount + chapter.m_Exit.m_nCount, 0);
  }
  {
    CScenParse chapter;
    ASSERT_TRUE(Load(chapter, SnrFixtureText("Q01C02_C.snr"), "SCRIPT_CHAPTER").ok);
    ASSERT_EQ(chapter.m_Loop.m_nCount, 1);
    auto* onDialog = At<CScenOnDialog>(chapter.m_Loop, 0);
    ASSERT_NE(onDialog, nullptr);
    EXPECT_EQ(onDialog->m_nHandler, CScenCond::kOnDialog);
    EXPECT_EQ(onDialog->GetSubKind(), 3);  // FIN
    EXPECT_EQ(Show(onDialog->m_pOp1), "#1");
    EXPECT_EQ(Show(onDialog->m_pOp2), "#2");
    auto* over = At<CScenInstr>(onDialog->m_Body, 0);
    EXPECT_EQ(over->GetSubKind(), scenkw::OVER);
    EXPECT_EQ(Show(over->m_pOp1), "#1");
  }
}

TEST_F(ScenFile, HeaderIsAPrefixTestWithCaseAndAMismatchIsSilent) {
  CScenParse parser;
  // The file starts with SCRIPT_GHEAD while SCRIPT_QHEAD is asked for. The load fails without
  // being fatal and without a report, and the empty variable list shows that it stopped before the
  // DECLARE section.
  ScenResult r = Load(parser, SnrFixtureText("GH_C.snr"), "SCRIPT_QHEAD");
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.fatal);
  EXPECT_EQ(r.reports, 0);
  EXPECT_EQ(parser.m_Vars.m_nCount, 0);

  // Comment lines, empty lines and leading blanks may come before the header. SCRIPT_GHEADER
  // passes because only the length of the expected name is compared; the lower-case spelling below
  // fails because that comparison respects case.
  EXPECT_TRUE(Load("// note\n\n   SCRIPT_GHEADER\n", "SCRIPT_GHEAD").ok);
  r = Load("script_ghead\n", "SCRIPT_GHEAD");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.reports, 0);
  EXPECT_FALSE(Load("", "SCRIPT_GHEAD").ok);
  // The header must be the first line: a section before it is no header.
  EXPECT_FALSE(Load("SECTION END\nSCRIPT_GHEAD\n", "SCRIPT_GHEAD").ok);

  // A missing file is not an error of the script.
  CScenParse missing;
  // Calls the parser's own Load, as the helper takes script text and here no file may exist. The
  // box records are read afterwards to show that the failure raised no message box.
  EXPECT_FALSE(missing.Load((m_dir / "none.snr").c_str(), "SCRIPT_GHEAD"));
  EXPECT_TRUE(platform::TakeBoxRecords().empty());
}

TEST_F(ScenFile, LoadTracesItsStartAndEnd) {
  const std::string tracePath = m_dir / "trace.txt";
  ASSERT_TRUE(OpenTraceFile(tracePath.c_str()));
  CScenParse parser;
  const std::string path = m_dir.Write("Q01C02_C.snr", SnrFixtureText("Q01C02_C.snr"));
  EXPECT_TRUE(parser.Load(path.c_str(), "SCRIPT_CHAPTER"));
  // The trace must be closed before it is read back, so that both lines are in the file.
  TraceFile.Close();
  const std::string trace = testsupport::ReadFileBytes(tracePath);
  // The line for the start ends right after its colon, so the closing line, which has OK there,
  // cannot satisfy this search. Both lines quote the header name first and then the full path as
  // it was passed in.
  EXPECT_NE(trace.find("  CScenParse::Load (\"SCRIPT_CHAPTER\", \"" + path + "\") :\n\r\n"),
            std::string::npos)
      << trace;
  EXPECT_NE(trace.find("  CScenParse::Load (\"SCRIPT_CHAPTER\", \"" + path + "\") : OK\n\r\n"),
            std::string::npos)
      << trace;
}

TEST_F(ScenFile, TextOutsideSectionsIsIgnoredAndSectionNamesArePrefixes) {
  CScenParse parser;
  const ScenResult r = Load(parser,
                            "SCRIPT_CHAPTER\n"
                            "SET $x, 1\n"      // ignored, keyword or not
                            "{\n"              // ignored
                            "IF nonsense\n"    // ignored
                            "SECTIONS LOOP\n"  // not the SECTION keyword: ignored
                            "section loop\n"   // a LOOP section
                            "RUN 1\n"
                            "SECTION ENDING\n"  // closes it
                            "junk between\n"
                            "Section Initial\n"  // an INIT section
                            "RUN 2\n"
                            "SECTION END\n"
                            "SECTION LOOP\n"  // appended to the same LOOP list
                            "RUN 3\n"
                            "SECTION END\n");
  ASSERT_TRUE(r.ok);
  // RUN 1 and RUN 3 come from two separate LOOP sections and stand in one list in file order. The
  // INIT section between them neither resets that list nor adds to it, and a count of 2 also
  // proves that the stray SET and IF lines produced no node.
  ASSERT_EQ(parser.m_Loop.m_nCount, 2);
  EXPECT_EQ(Show(At<CScenInstr>(parser.m_Loop, 0)->m_pOp1), "#1");
  EXPECT_EQ(Show(At<CScenInstr>(parser.m_Loop, 1)->m_pOp1), "#3");
  ASSERT_EQ(parser.m_Init.m_nCount, 1);
  EXPECT_EQ(Show(At<CScenInstr>(parser.m_Init, 0)->m_pOp1), "#2");

  // SECTION CONF opens the confrontation section.
  CScenParse conf;
  ASSERT_TRUE(Load(conf,
                   "SCRIPT_CHAPTER\nSECTION CONF\nCONF\n{\nID 1\nENTITE 2\nVIE 3\n}\n"
                   "SECTION END\n")
                  .ok);
  EXPECT_EQ(conf.m_Confs.m_nCount, 1);
}

TEST_F(ScenFile, Declarations) {
  CScenParse parser;
  const ScenResult r = Load(parser,
                            "SCRIPT_CHAPTER\n"
                            "SECTION DECLARE\n"
                            "$a\n"
                            "$b 7\n"
                            "_C *\n"
                            "$big 4294967297\n"  // wraps modulo 2^32
                            "$n_2   12  // a comment\n"
                            "SECTION END\n"
                            "SECTION DECLARE\n"
                            "$d 0\n"  // indexes continue in the second section
                            "_E 5\n"
                            "$C 1\n"  // a variable may share a constant's name
                            "SECTION END\n");
  ASSERT_TRUE(r.ok);
  // Variables and constants are numbered separately, each from 0: _C comes after two variables and
  // still gets index 0, and $d continues at 4 after the first section's four variables. A missing
  // value reads as 0, and '*' as 2147483647, the largest signed 32-bit number. 4294967297 is 2^32
  // + 1, so 1 remains after wrapping.
  EXPECT_EQ(Decls(parser.m_Vars), "0:a=0 1:b=7 2:big=1 3:n_2=12 4:d=0 5:C=1 ");
  EXPECT_EQ(Decls(parser.m_Consts), "0:C=2147483647 1:E=5 ");
}

}  // namespace
