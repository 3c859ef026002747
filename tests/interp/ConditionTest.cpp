// IF chains and the triggers.
#include <gtest/gtest.h>

#include "InterpTestSupport.h"
#include "interp/Condition.h"

namespace {

using Conditions = InterpTest;

struct IfCase {
  const char* condition;
  uint32_t x, y, z;
  bool expected;
};

TEST_F(Conditions, ChainsGroupFromTheRightWithNotAtEveryLevel) {
  const IfCase cases[] = {
      {"$x = 1", 1, 0, 0, true},
      {"NOT $x = 1", 1, 0, 0, false},
      // x & (y | z): false, where (x & y) | z would be true.
      {"$x = 1 & $y = 1 | $z = 1", 0, 0, 1, false},
      {"$x = 1 & $y = 1 | $z = 1", 1, 0, 1, true},
      // x | (y & z): true, where (x | y) & z would be false.
      {"$x = 1 | $y = 1 & $z = 1", 1, 0, 0, true},
      // NOT acts at both levels: true, where NOT (x & y) would be false.
      {"NOT $x = 1 & $y = 1", 1, 1, 0, true},
      {"NOT $x = 1 & $y = 1", 0, 0, 0, true},
      {"NOT $x = 1 & $y = 1", 0, 1, 0, true},
      // NOT at both levels: true, where NOT (x | y) would be false.
      {"NOT $x = 1 | $y = 1", 0, 1, 0, true},
      {"NOT $x = 1 | $y = 1", 1, 0, 0, false},
      // Comparisons are unsigned.
      {"$x > 4294967295", 1, 0, 0, false},
      {"$x < 4294967295", 1, 0, 0, true},
      {"$x != $y", 2, 2, 0, false},
      {"$x >= _TWO", 2, 0, 0, true},
      {"$x <= _TWO", 3, 0, 0, false},
      {"@SYS.CDNUM() = $x", 1, 0, 0, true},
      {"$x = @SYS.CDNUM()", 2, 0, 0, false},
  };
  for (const IfCase& c : cases) {
    m_interp = std::make_unique<CInterp>(&m_adv, &m_world, "", 1, 1);
    char declare[160];
    std::snprintf(declare, sizeof declare,
                  "SECTION DECLARE\n$x %u\n$y %u\n$z %u\n$r 0\n_TWO 2\nSECTION END\n", c.x, c.y,
                  c.z);
    CompileOk(2, std::string(declare) + "SECTION INIT\nIF " + c.condition +
                     "\n{\nSET $r, 1\n}\nSECTION END\n");
    ASSERT_EQ(RunInit(2), CInterp::kDone);
    EXPECT_EQ(Var("r"), c.expected ? 1u : 0u)
        << c.condition << " with " << c.x << ", " << c.y << ", " << c.z;
  }
}

TEST_F(Conditions, TheRestOfAnAndChainIsTestedFirst) {
  CompileOk(2,
            "SECTION DECLARE\n$y 0\n$r 0\nSECTION END\n"
            "SECTION INIT\nIF @OBJ.ACTIVE(1) = 1 & $y = 1\n{\nSET $r, 1\n}\nSECTION END\n");
  ASSERT_EQ(RunInit(2), CInterp::kDone);
  EXPECT_TRUE(m_adv.Take().empty());  // the first comparison was never evaluated
  m_interp->SetVar(0, 1);
  m_adv.results["PersoActive"] = 1;
  ASSERT_EQ(RunInit(2), CInterp::kDone);
  EXPECT_EQ(m_adv.Take(), std::vector<std::string>({"PersoActive(1)"}));
  EXPECT_EQ(Var("r"), 1u);
}

TEST_F(Conditions, IfBodiesNestAndStopWithTheirRequests) {
  CompileOk(2,
            "SECTION DECLARE\n$x 1\n$n 0\nSECTION END\n"
            "SECTION LOOP\nIF $x = 1\n{\nADD $n, 1\nIF $n = 2\n{\nENDC\n}\nADD $n, 10\n}\n"
            "ADD $n, 100\nSECTION END\n");
  EXPECT_EQ(RunLoop(), CInterp::kDone);
  EXPECT_EQ(Var("n"), 111u);
  m_interp->SetVar(1, 1);
  EXPECT_EQ(RunLoop(), CInterp::kEndChapter);
  EXPECT_EQ(Var("n"), 2u);
}

TEST_F(Conditions, OnEventFiresOnceOrOncePerNewOccurrence) {
  m_adv.events[10].count = 1;  // happened once before the chapter was compiled
  CompileOk(2,
            "SECTION DECLARE\n$once 0\n$perm 0\n$new 0\nSECTION END\n"
            "SECTION LOOP\n"
            "ONEVENT 10\n{\nADD $once, 1\n}\n"
            "ONEVENT 10 PERM\n{\nADD $perm, 1\n}\n"
            "ONEVENT 11\n{\nADD $new, 1\n}\n"
            "SECTION END\n");
  // Event 11 does not exist yet: warned at compile time and at every test.
  const std::string warning =
      "** WARNING: \xE9"
      "chec CSrvEvt::EventDone (11) : \xE9v\xE9nement inexistant...\n";
  EXPECT_NE(TakeTrace().find(warning), std::string::npos);

  auto* permanent = static_cast<CScriptTrigger*>(m_interp->GetScope(2).m_Loop.GetAt(1));
  EXPECT_EQ(permanent->GetCount(), 1u);  // counts from the event's count at compile time

  EXPECT_EQ(RunLoop(), CInterp::kDone);
  EXPECT_EQ(Var("once"), 1u);  // the event has happened
  EXPECT_EQ(Var("perm"), 0u);  // but no new occurrence since the compile
  EXPECT_NE(TakeTrace().find(warning), std::string::npos);

  m_adv.events[10].count = 3;
  EXPECT_EQ(RunLoop(), CInterp::kDone);
  EXPECT_EQ(RunLoop(), CInterp::kDone);
  EXPECT_EQ(RunLoop(), CInterp::kDone);
  EXPECT_EQ(Var("once"), 1u);  // done
  EXPECT_EQ(Var("perm"), 2u);  // twice more, in two successive runs
  EXPECT_EQ(permanent->GetCount(), 3u);

  m_adv.events[10].count = 4;
  m_adv.events[10].busy = true;  // a busy event does not fire
  EXPECT_EQ(RunLoop(), CInterp::kDone);
  EXPECT_EQ(Var("perm"), 2u);
  m_adv.events[10].busy = false;
  EXPECT_EQ(RunLoop(), CInterp::kDone);
  EXPECT_EQ(Var("perm"), 3u);

  m_adv.events[11].count = 1;  // an event created later fires its trigger
  EXPECT_EQ(RunLoop(), CInterp::kDone);
  EXPECT_EQ(Var("new"), 1u);
}

TEST_F(Conditions, TestWithoutConsumeLeavesTheCountAlone) {
  m_adv.events[10].count = 0;
  CompileOk(2,
            "SECTION DECLARE\nSECTION END\n"
            "SECTION LOOP\nONEVENT 10 PERM\n{\n}\nSECTION END\n");
  auto* trigger = static_cast<CScriptTrigger*>(m_interp->GetScope(2).m_Loop.GetAt(0));
  m_adv.events[10].count = 2;
  EXPECT_TRUE(trigger->Test(*m_interp, false));
  EXPECT_TRUE(trigger->Test(*m_interp, false));
  EXPECT_EQ(trigger->GetCount(), 0u);
  EXPECT_TRUE(trigger->Test(*m_interp, true));
  EXPECT_TRUE(trigger->Test(*m_interp, true));
  EXPECT_FALSE(trigger->Test(*m_interp, true));
  EXPECT_EQ(trigger->GetCount(), 2u);
}

TEST_F(Conditions, ExitPuzzleDialogueAndConfrontationTriggers) {
  CompileOk(2,
            "SECTION DECLARE\n$exit 0\n$solved 0\n$failed 0\n$dial 0\n$conf 0\n_EXIT 4\n"
            "SECTION END\n"
            "SECTION LOOP\n"
            "ONEXIT _EXIT\n{\nADD $exit, 1\n}\n"
            "ONPUZZLE 1\n{\nADD $solved, 1\n}\n"
            "ONPUZZLE 2 PERM\n{\nADD $failed, 1\n}\n"
            "ONDIALOG 5 SUJET 3 PERM\n{\nADD $dial, 1\n}\n"
            "ONCONF 9\n{\nADD $conf, 1\n}\n"
            "SECTION END\n");
  EXPECT_EQ(RunLoop(), CInterp::kDone);
  EXPECT_EQ(Var("exit") + Var("solved") + Var("failed") + Var("dial") + Var("conf"), 0u);
  EXPECT_EQ(m_world.Take(), std::vector<std::string>({"ResetExitToMod(4)"}));
  EXPECT_EQ(m_adv.Take(), std::vector<std::string>({"DialState(5, 4, 3)"}));
  EXPECT_NE(TakeTrace().find("** WARNING: \xE9"
                             "chec CInterp::ConfDone (9) : confrontation inexistante...\n"),
            std::string::npos);

  m_world.results["ResetExitToMod"] = 1;
  m_interp->SetPuzzleStatus(2);
  m_adv.results["DialState"] = 1;
  m_adv.results["DialStateCount"] = 2;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(RunLoop(), CInterp::kDone);
  EXPECT_EQ(Var("exit"), 1u);    // once
  EXPECT_EQ(Var("failed"), 3u);  // permanent: every run while the status holds
  EXPECT_EQ(Var("solved"), 0u);
  EXPECT_EQ(Var("dial"), 2u);  // permanent: once per time the branch was taken
  m_interp->SetPuzzleStatus(1);
  EXPECT_EQ(RunLoop(), CInterp::kDone);
  EXPECT_EQ(Var("solved"), 1u);
}

TEST_F(Conditions, ATriggerIsDoneOnlyWhenItsBodyRanToTheEnd) {
  m_adv.events[10].count = 1;
  CompileOk(2,
            "SECTION DECLARE\n$n 0\nSECTION END\n"
            "SECTION LOOP\nONEVENT 10\n{\nADD $n, 1\nRUN 3\nADD $n, 1\n}\nSECTION END\n");
  auto* trigger = static_cast<CScriptTrigger*>(m_interp->GetScope(2).m_Loop.GetAt(0));
  EXPECT_EQ(RunLoop(), CInterp::kRunCtr);
  EXPECT_EQ(Var("n"), 1u);
  EXPECT_FALSE(trigger->IsDone());
}

}  // namespace
