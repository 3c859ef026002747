// Program statements and their nodes; IF chains and the grouping their evaluation gives.
#include <gtest/gtest.h>

#include <map>

#include "ScenTestSupport.h"
#include "interp/ScenKeywords.h"

namespace {

// Checks how single program lines become instruction nodes and how conditions, handlers and nested
// bodies hang together. LoopOf wraps the lines in a chapter script, loads it into the fixture's
// parser and hands out the LOOP list, which the tests then walk. IF lines become chains of
// CScenCond nodes linked by m_pNext; Chain prints them, and Evaluate and LeftToRight compute them
// under two readings to show that the grouping matters. The returned list lives inside m_parser,
// so a second LoopOf call invalidates the list and nodes from the first.
class ScenProgram : public ScenTest {
 protected:
  // Loads one LOOP section made of the lines and gives its list.
  const CNodeList& LoopOf(const std::string& lines) {
    // A new parser for each call keeps statements of an earlier case out of the list. The
    // assignment destroys the old parser together with its nodes.
    m_parser = std::make_unique<CScenParse>();
    const ScenResult r =
        Load(*m_parser, "SCRIPT_CHAPTER\nSECTION LOOP\n" + lines + "SECTION END\n");
    // EXPECT and not ASSERT, because the ASSERT macros of GoogleTest return without a value and so
    // do not compile in a function that returns one. A failed load is therefore recorded here and
    // the caller's own count check has to stop the test.
    EXPECT_TRUE(r.ok) << r.message << " line " << r.line;
    return m_parser->m_Loop;
  }
  std::unique_ptr<CScenParse> m_parser;
};

// One line of script and the node it must give. The operands are compared in the form Show prints:
// '#' before a number, quotes around a text, '$' before a variable reference, and "-" where there
// is no operand.
struct ActionCase {
  const char* line;
  int32_t subKind;
  const char* op1;
  const char* op2;
};

// The first operand of these statements loses its sign: "SET $a" stores "a" and "RUN _SEQ" stores
// "SEQ". The second operand keeps it, as in "$v" or "_K". Numbers stop at the first character that
// is no digit, so 12abc reads as 12, while a variable reference takes the rest of the line.
TEST_F(ScenProgram, Actions) {
  const ActionCase cases[] = {
      {"SET $a, 5", scenkw::SET, "a", "#5"},
      {"set $a,5", scenkw::SET, "a", "#5"},  // any case
      {"ADD $x, @DOM.NAME(3)", scenkw::ADD, "x", "@DOM.NAME(3)"},
      {"SUB $x ,  $y junk", scenkw::SUB, "x", "$y junk"},  // a reference keeps the whole rest
      {"MUL $x, _K", scenkw::MUL, "x", "_K"},
      {"DIV $x, 12abc", scenkw::DIV, "x", "#12"},
      {"SET $x, 4294967297", scenkw::SET, "x", "#1"},
      {"FIGHT 3, $v", scenkw::FIGHT, "#3", "$v"},
      {"FIGHT _F, 2", scenkw::FIGHT, "F", "#2"},
      {"RUN 4", scenkw::RUN, "#4", "-"},
      {"RUN _SEQ", scenkw::RUN, "SEQ", "-"},  // the constant's name without its '_'
      {"OVER 2", scenkw::OVER, "#2", "-"},
      {"ACTIVATE 1", scenkw::ACTIVATE, "#1", "-"},
      {"ENDCONF _C", scenkw::ENDCONF, "C", "-"},
      {"PUZZLE 3", scenkw::PUZZLE, "#3", "-"},
      {"ENDC", scenkw::ENDC, "-", "-"},
      {"ENDC whatever", scenkw::ENDC, "-", "-"},
      {"CPC \"intro.bik\"", scenkw::CPC, "\"intro.bik\"", "-"},
  };
  for (const ActionCase& c : cases) {
    const CNodeList& loop = LoopOf(std::string(c.line) + "\n");
    ASSERT_EQ(loop.m_nCount, 1) << c.line;
    auto* instr = At<CScenInstr>(loop, 0);
    EXPECT_EQ(instr->GetKind(), CScenInstr::kAction) << c.line;
    EXPECT_EQ(instr->GetSubKind(), c.subKind) << c.line;
    EXPECT_FALSE(instr->GetFlag());
    EXPECT_EQ(Show(instr->m_pOp1), c.op1) << c.line;
    EXPECT_EQ(Show(instr->m_pOp2), c.op2) << c.line;
    EXPECT_EQ(instr->m_nLine, 3);
    EXPECT_EQ(instr->GetBody(), nullptr);
  }
}

TEST_F(ScenProgram, ExternalCallsKeepTheirWholeText) {
  const CNodeList& loop = LoopOf("#OBJ.SHOW(1, $a)\n#\"abc\"\n#\"\"\n");
  ASSERT_EQ(loop.m_nCount, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(At<CScenInstr>(loop, i)->GetKind(), CScenInstr::kExtCall);
  EXPECT_EQ(Show(At<CScenInstr>(loop, 0)->m_pOp1), "OBJ.SHOW(1, $a)");
  EXPECT_EQ(Show(At<CScenInstr>(loop, 1)->m_pOp1), "\"abc\"");  // a quoted text: kind 3
  // Empty quotes do not count as a quoted text here; the operand falls back to the kind of a plain
  // name.
  EXPECT_EQ(At<CScenInstr>(loop, 2)->m_pOp1->GetKind(), CScenOperand::kName);
}

TEST_F(ScenProgram, Handlers) {
  const CNodeList& loop = LoopOf(
      "ONEVENT 10 PERMANENT\n{\nRUN 1\n}\n"
      "ONEXIT $sortie\n{\n}\n"
      "ONCONF 2\n{\n}\n"
      "ONPUZZLE 1 PERM\n{\n}\n"
      "ONFIGHT _F\n{\n}\n"
      "ONDIALOG 4 RETOUR 5 PERM\n{\nENDC\n}\n");
  ASSERT_EQ(loop.m_nCount, 6);
  // The sub-kind stays 0 except for ONDIALOG, where it tells which word follows the dialog number:
  // RETOUR gives 2 here, with its argument 5 in the second operand.
  struct {
    int32_t handler;
    const char* op1;
    bool perm;
    int32_t subKind;
  } expected[] = {{CScenCond::kOnEvent, "#10", true, 0}, {CScenCond::kOnExit, "$sortie", false, 0},
                  {CScenCond::kOnConf, "#2", false, 0},  {CScenCond::kOnPuzzle, "#1", true, 0},
                  {CScenCond::kOnFight, "_F", false, 0}, {CScenCond::kOnDialog, "#4", true, 2}};
  for (int i = 0; i < 6; ++i) {
    auto* h = At<CScenCond>(loop, i);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->GetKind(), CScenInstr::kCond);
    EXPECT_EQ(h->m_nHandler, expected[i].handler);
    EXPECT_EQ(Show(h->m_pOp1), expected[i].op1);
    EXPECT_EQ(h->GetFlag(), expected[i].perm);
    EXPECT_EQ(h->GetSubKind(), expected[i].subKind);
    // Handlers have no further conditions, so the chain pointer and the NOT switch that IF nodes
    // use must stay unset.
    EXPECT_EQ(h->m_pNext, nullptr);
    EXPECT_FALSE(h->m_bNot);
  }
  EXPECT_NE(At<CScenOnEvent>(loop, 0), nullptr);
  EXPECT_NE(At<CScenOnExit>(loop, 1), nullptr);
  EXPECT_NE(At<CScenOnConf>(loop, 2), nullptr);
  EXPECT_NE(At<CScenOnPuzzle>(loop, 3), nullptr);
  EXPECT_NE(At<CScenOnFight>(loop, 4), nullptr);
  EXPECT_NE(At<CScenOnDialog>(loop, 5), nullptr);
  EXPECT_EQ(At<CScenCond>(loop, 0)->m_Body.m_nCount, 1);
  EXPECT_EQ(Show(At<CScenCond>(loop, 5)->m_pOp2), "#5");
}

TEST_F(ScenProgram, BodiesNestThroughTheirStatementsAndSkipOpeningBraces) {
  const CNodeList& loop = LoopOf(
      "IF $a = 1\n"
      "{\n"
      "  RUN 1\n"
      "  {\n"  // skipped wherever it stands
      "  IF $b = 2\n"
      "  {\n"
      "    RUN 2\n"
      "  }\n"  // ends the inner body only
      "  RUN 3\n"
      "}\n"
      "RUN 4\n");
  // Only the closing braces shape the nesting. The stray '{' after RUN 1 opens nothing, otherwise
  // the outer body would still be open at RUN 4 and that line would not reach the LOOP list. The
  // outer body thus holds RUN 1, the inner IF and RUN 3.
  ASSERT_EQ(loop.m_nCount, 2);
  auto* outer = At<CScenCond>(loop, 0);
  ASSERT_EQ(outer->m_Body.m_nCount, 3);
  auto* inner = At<CScenCond>(outer->m_Body, 1);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->m_Body.m_nCount, 1);
  EXPECT_EQ(Show(At<CScenInstr>(outer->m_Body, 2)->m_pOp1), "#3");
  EXPECT_EQ(Show(At<CScenInstr>(loop, 1)->m_pOp1), "#4");
}

// Prints a chain from its first node as (left operator right), with '!' for NOT and '&' or '|'
// between nodes. The operator appears as its sub-kind number: 1 is =, 2 is !=, 3 is >, 4 is <, 5
// is >= and 6 is <=. A connector belongs to the node on its left, so the last node has none, and
// m_bAnd must be false there.
std::string Chain(const CScenCond* c) {
  std::string shown;
  for (; c; c = c->m_pNext.get()) {
    shown += (c->m_bNot ? "!(" : "(") + Show(c->m_pOp1) + " " + std::to_string(c->GetSubKind()) +
             " " + Show(c->m_pOp2) + ")";
    if (c->m_pNext) shown += c->m_bAnd ? " & " : " | ";
    EXPECT_TRUE(c->m_pNext || !c->m_bAnd);  // false in the last node
    EXPECT_EQ(c->m_nHandler, CScenCond::kIf);
  }
  return shown;
}

TEST_F(ScenProgram, ConditionChains) {
  const struct {
    const char* line;
    const char* chain;
  } cases[] = {
      {"IF $x >= 3", "($x 5 #3)"},
      {"IF $x<=3", "($x 6 #3)"},
      {"IF $x != _C", "($x 2 _C)"},
      {"IF $x = 1 & $y = 2 | $z != 0", "($x 1 #1) & ($y 1 #2) | ($z 2 #0)"},
      {"IF @DOM.F(1,2) > @DOM.G() | $v < $w", "(@DOM.F(1,2) 3 @DOM.G()) | ($v 4 $w)"},
      {"IF NOT $x = 1 & $y = 1", "!($x 1 #1) & !($y 1 #1)"},
      {"IF not$x = 1", "!($x 1 #1)"},
      {"IF $x = 4294967296", "($x 1 #0)"},
      {"IF $x = 1 &   $y = 2", "($x 1 #1) & ($y 1 #2)"},
  };
  // NOT is written once but set on each node of the chain, which is why the expected text for "NOT
  // $x = 1 & $y = 1" carries two '!' signs. 4294967296 is exactly 2^32 and wraps to 0.
  for (const auto& c : cases) {
    const CNodeList& loop = LoopOf(std::string(c.line) + "\n{\n}\n");
    ASSERT_EQ(loop.m_nCount, 1) << c.line;
    auto* head = At<CScenCond>(loop, 0);
    EXPECT_EQ(Chain(head), c.chain) << c.line;
    EXPECT_EQ(head->m_nLine, 3);
  }
}

// The evaluation rule the interpreter applies to a chain: each node first tests the rest of the
// chain; '&' with a false rest, or '|' with a true rest, decides (through the node's own NOT);
// otherwise the node's comparison decides. Only '=' is needed here.
bool Evaluate(const CScenCond* c, const std::map<std::string, uint32_t>& vars) {
  // The recursion reaches the last node first, and the result travels back towards the head. For a
  // = 1 | b = 1 & c = 1 with only a set, c is false, so the b node returns false, and then the a
  // node's own comparison gives true.
  if (c->m_pNext) {
    const bool rest = Evaluate(c->m_pNext.get(), vars);
    // A false rest makes the AND false whatever this node compares, so the result is false, or
    // true if the node carries NOT. The next line is its mirror for OR.
    if (c->m_bAnd && !rest) return c->m_bNot;
    if (!c->m_bAnd && rest) return !c->m_bNot;
  }
  // The names in the map need their '$', because GetText returns it with the name. A variable that
  // is absent from the map makes at() throw instead of counting as 0.
  const bool equal = vars.at(c->m_pOp1->GetText()) == uint32_t(c->m_pOp2->GetNumber());
  return equal != c->m_bNot;
}

// What a reader of the line left to right would take it for, NOT applying to the whole line.
bool LeftToRight(const CScenCond* c, const std::map<std::string, uint32_t>& vars) {
  auto compare = [&](const CScenCond* n) {
    return vars.at(n->m_pOp1->GetText()) == uint32_t(n->m_pOp2->GetNumber());
  };
  // Starts from the first comparison and folds the others in from the left. The node's own NOT is
  // left out of the comparisons and applied once at the end.
  bool result = compare(c);
  for (; c->m_pNext; c = c->m_pNext.get())
    result = c->m_bAnd ? result && compare(c->m_pNext.get()) : result || compare(c->m_pNext.get());
  // After the loop c is the last node. Reading NOT from it is right because the parser sets the
  // switch on all nodes of the chain.
  return result != c->m_bNot;
}

TEST_F(ScenProgram, ChainsGroupFromTheRightWithNotAtEveryLevel) {
  struct {
    const char* line;
    std::map<std::string, uint32_t> vars;
    bool rightGrouped;  // the specified result
    bool leftToRight;   // what reading left to right would give
  } cases[] = {
      // A | B & C is A or (B and C), not (A or B) and C.
      {"IF $a = 1 | $b = 1 & $c = 1", {{"$a", 1}, {"$b", 0}, {"$c", 0}}, true, false},
      // A & B | C is A and (B or C).
      {"IF $a = 1 & $b = 1 | $c = 1", {{"$a", 0}, {"$b", 0}, {"$c", 1}}, false, true},
      // NOT acts at every level: NOT A & B is not the negation of (A and B).
      {"IF NOT $a = 1 & $b = 1", {{"$a", 1}, {"$b", 1}}, true, false},
      {"IF NOT $a = 1", {{"$a", 1}}, false, false},
  };
  for (const auto& c : cases) {
    const CNodeList& loop = LoopOf(std::string(c.line) + "\n{\n}\n");
    ASSERT_EQ(loop.m_nCount, 1);
    // In the third case both variables are 1. The right node gives false through its NOT, so the
    // left node sees a false rest after '&' and returns its NOT switch, true. Read as the negation
    // of (A and B), the same line gives false, so the two columns keep the readings apart.
    EXPECT_EQ(Evaluate(At<CScenCond>(loop, 0), c.vars), c.rightGrouped) << c.line;
    EXPECT_EQ(LeftToRight(At<CScenCond>(loop, 0), c.vars), c.leftToRight) << c.line;
  }
}

TEST_F(ScenProgram, SyncStatementsInCtrPrograms) {
  CScenParse parser;
  const ScenResult r = Load(parser,
                            "SCRIPT_CHAPTER\nSECTION CTR\nCTR\n{\nID 1\nPROG\n{\n"
                            "SYNCSTATE 1 \"etat\" BEGIN\n"
                            "SYNCFX $f 2\n"
                            "SYNCTIME 3\n"
                            "SYNCPULSE 4\n"
                            "SYNCFIGHT 5\n"
                            "SYNCGOTO 6\n"
                            "SYNCORIENT 7\n"
                            "SYNCCOMM\n"
                            "IF $a = 1\n{\nRUN 1\n}\n"
                            "}\n}\nSECTION END\n");
  ASSERT_TRUE(r.ok) << r.message;
  auto* ctr = At<CScenCtr>(parser.m_Ctrs, 0);
  // CTR programs are wrapped in a CListNode each, so the statements sit one level deeper, in its
  // m_List.
  auto* prog = At<CListNode>(ctr->m_Progs, 0);
  ASSERT_EQ(prog->m_List.m_nCount, 9);
  auto* state = At<CScenSyncState>(prog->m_List, 0);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->GetKind(), CScenInstr::kSyncState);
  EXPECT_FALSE(state->GetFlag());  // WIDE not given
  EXPECT_TRUE(state->m_bBegin);
  EXPECT_EQ(Show(state->m_pOp1), "#1");
  EXPECT_EQ(Show(state->m_pOp2), "\"etat\"");
  const int32_t kinds[] = {CScenInstr::kSyncFx,    CScenInstr::kSyncTime, CScenInstr::kSyncPulse,
                           CScenInstr::kSyncFight, CScenInstr::kSyncGoto, CScenInstr::kSyncOrient,
                           CScenInstr::kSyncComm,  CScenInstr::kCond};
  // Index 0 is the SYNCSTATE checked above, hence the shift by one. The last entry shows that an
  // ordinary IF may stand among the SYNC statements.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(At<CScenInstr>(prog->m_List, i + 1)->GetKind(), kinds[i]);
  auto* fx = At<CScenInstr>(prog->m_List, 1);
  EXPECT_EQ(Show(fx->m_pOp1), "$f");
  EXPECT_EQ(Show(fx->m_pOp2), "#2");
  EXPECT_EQ(Show(At<CScenInstr>(prog->m_List, 6)->m_pOp1), "#7");
  EXPECT_EQ(At<CScenInstr>(prog->m_List, 7)->m_pOp1, nullptr);
}

TEST_F(ScenProgram, ClonesAreDeep) {
  const CNodeList& loop = LoopOf("IF NOT $a = 1 & $b = 2\n{\nRUN 1\n}\nONDIALOG 1 SUJET 2\n{\n}\n");
  std::unique_ptr<CScenCond> copy(At<CScenCond>(loop, 0)->Clone());
  // Equal text proves that the whole chain was copied, including the second condition behind
  // m_pNext. The differing body heads below prove that the statements were duplicated and not
  // shared, which matters because both owners would otherwise delete them.
  EXPECT_EQ(Chain(copy.get()), Chain(At<CScenCond>(loop, 0)));
  ASSERT_EQ(copy->m_Body.m_nCount, 1);
  EXPECT_NE(copy->m_Body.m_pHead, At<CScenCond>(loop, 0)->m_Body.m_pHead);
  // Cloned through the base class on purpose: the cast succeeds only if Clone builds the derived
  // type, and the sub-kind 4 (SUJET) and the second operand must come along.
  std::unique_ptr<CNode> handler(loop.GetAt(1)->Clone());
  auto* onDialog = dynamic_cast<CScenOnDialog*>(handler.get());
  ASSERT_NE(onDialog, nullptr);
  EXPECT_EQ(onDialog->GetSubKind(), 4);
  EXPECT_EQ(Show(onDialog->m_pOp2), "#2");
}

}  // namespace
