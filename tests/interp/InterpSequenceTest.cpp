// Sequences and their wait nodes, cinematics, puzzles and confrontations, run through the
// interpreter's step against the engine fakes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InterpTestSupport.h"
#include "interp/Condition.h"
#include "interp/WaitNode.h"

namespace {

constexpr uint32_t kSequenceU = CInterp::U;

class CLogCtrCallback : public CCtrCallbackNode {
 public:
  CLogCtrCallback(const char* what, CCallLog* log)
      : CCtrCallbackNode("ICTR", 0, 0, log, 1), m_sWhat(what) {}
  bool Call(uint32_t sequence, void* owner) override {
    static_cast<CCallLog*>(owner)->Rec(m_sWhat.c_str(), sequence);
    return true;
  }

 private:
  std::string m_sWhat;
};

class Sequences : public InterpTest {
 protected:
  Sequences() {
    m_interp->AddBeginCtrCallback(new CLogCtrCallback("BeginCtr", &m_adv));
    m_interp->AddEndCtrCallback(new CLogCtrCallback("EndCtr", &m_adv));
  }
  // A chapter with variables n, m, x, the given CTR entries and loop.
  void Chapter(const std::string& ctr, const std::string& loop, const std::string& extra = "") {
    CompileOk(2, "SECTION DECLARE\n$n 0\n$m 0\n$x 0\nSECTION END\n" +
                     (ctr.empty() ? "" : "SECTION CTR\n" + ctr + "SECTION END\n") + extra +
                     "SECTION LOOP\n" + loop + "SECTION END\n");
  }
  // One frame later.
  int32_t Step(double seconds = 1.0) {
    m_now += seconds;
    return m_interp->Run(true);
  }
  bool Has(const std::string& trace, const std::string& text) {
    return trace.find(text) != std::string::npos;
  }
};

TEST_F(Sequences, WaitTimeReportsOneCallAfterItsTime) {
  CSyncTime wait(2, 0, &m_world, 2);
  const bool expected[] = {false, false, false, false, false, true, false};
  for (int call = 1; call <= 7; ++call) {
    EXPECT_EQ(wait.Wait(*m_interp, 0.5), expected[call - 1]) << "call " << call;
    // The fifth call reaches 2.0 s; the sixth reports and puts the wait back to idle.
    EXPECT_EQ(wait.IsFired(), call == 5) << "call " << call;
  }
}

TEST_F(Sequences, TwoTimeLinesEndOnTheStepAfterTheSlowerOne) {
  Chapter(
      "CTR\n{\nID 5\nPROG\n{\nSYNCTIME 1\nADD $n, 1\n}\nPROG\n{\nSYNCTIME 3\nADD $n, 10\n}\n}\n",
      "ADD $x, 1\nRUN 5\nADD $m, 1\n");
  EXPECT_EQ(Step(), CInterp::IRC_RUNNING);
  EXPECT_TRUE(m_interp->IsCtrRunning());
  EXPECT_EQ(m_interp->GetTimeLineCount(), 2);
  EXPECT_EQ(m_adv.Take(), std::vector<std::string>({"BeginCtr(5)"}));
  // Steps 2..6: both waits start at step 2; the first reports at step 4, the second at step 6.
  const uint32_t n[] = {0, 0, 1, 1, 11};
  for (int step = 2; step <= 6; ++step) {
    EXPECT_EQ(Step(), CInterp::IRC_RUNNING);
    EXPECT_TRUE(m_interp->IsCtrRunning()) << step;
    EXPECT_EQ(Var("n"), n[step - 2]) << step;
    EXPECT_FALSE(m_mouse.visible);
    EXPECT_FALSE(m_mouse.active);
    EXPECT_EQ(Var("x"), 1u);  // the loop does not run meanwhile
  }
  // Step 7: all finished when it began: the loop resumes after RUN.
  EXPECT_EQ(Step(), CInterp::IRC_RUNNING);
  EXPECT_FALSE(m_interp->IsCtrRunning());
  EXPECT_EQ(Var("m"), 1u);
  EXPECT_EQ(Var("x"), 1u);
  EXPECT_TRUE(m_mouse.visible);
  EXPECT_TRUE(m_mouse.active);
  EXPECT_EQ(m_adv.Take(), std::vector<std::string>({"EndCtr(5)"}));
  const std::string trace = TakeTrace();
  EXPECT_TRUE(Has(trace, "INFO: CInterp::BeginCtr(5)\n"));
  EXPECT_TRUE(Has(trace, "INFO: CInterp::EndCtr(5)\n"));
  EXPECT_EQ(Step(), CInterp::IRC_RUNNING);  // the loop from its start again
  EXPECT_EQ(Var("x"), 2u);
}

TEST_F(Sequences, RunInsideATriggerResumesInItsBody) {
  m_adv.events[3].count = 1;
  Chapter("CTR\n{\nID 5\nPROG\n{\nSYNCTIME 0\n}\n}\n",
          "ONEVENT 3\n{\nADD $n, 1\nRUN 5\nADD $m, 1\n}\nADD $x, 1\n");
  m_adv.events[3].count = 2;  // a later occurrence; the trigger is not permanent
  EXPECT_EQ(Step(), CInterp::IRC_RUNNING);
  EXPECT_EQ(Var("n"), 1u);
  EXPECT_EQ(Var("x"), 0u);
  int steps = 0;
  while (m_interp->IsCtrRunning() && steps < 10) {
    Step();
    ++steps;
  }
  EXPECT_EQ(steps, 4);      // the wait starts, is met, reports; then the sequence ends
  EXPECT_EQ(Var("m"), 1u);  // after RUN in the same body
  EXPECT_EQ(Var("x"), 1u);
  auto* trigger = static_cast<CCondition*>(m_interp->GetScope(2).m_Loop.m_pHead);
  EXPECT_TRUE(trigger->IsDone());  // the body completed
  Step();
  EXPECT_EQ(Var("n"), 1u);
  EXPECT_EQ(Var("x"), 2u);
}

TEST_F(Sequences, CallbackWaitsRegisterRetryAndFire) {
  Chapter(
      "CTR\n{\nID 1\nPROG\n{\n"
      "SYNCSTATE 7 \"marche\" WIDE BEGIN\nSYNCFX 12 0\nSYNCFX 13 250\nSYNCPULSE 8\n"
      "SYNCGOTO 9\nSYNCORIENT 3\nSYNCCOMM\nADD $n, 1\n}\n}\n",
      "RUN 1\n");
  Step();
  m_world.refuseRegistrations = 1;
  Step();  // refused: the callback is deleted and tried again
  EXPECT_TRUE(m_world.registered.empty());
  Step();
  ASSERT_EQ(m_world.registered.size(), 1u);
  const CWaitCallback& state = *m_world.registered[0].callback;
  EXPECT_STREQ(state.GetName(), "marche");
  EXPECT_EQ(state.m_nId, 100);
  EXPECT_TRUE(state.m_bWide);
  EXPECT_TRUE(state.m_bBegin);
  EXPECT_EQ(state.GetKeep(), 0);
  EXPECT_EQ(m_world.Take(), std::vector<std::string>({"EntiteCallback(\"marche\", 100, 7)",
                                                      "EntiteCallback(\"marche\", 100, 7)"}));
  Step();  // no new registration while it waits
  EXPECT_EQ(m_world.registered.size(), 1u);
  ASSERT_TRUE(m_world.Fire("State", 7));
  Step();  // reports, and the next wait registers at once
  ASSERT_EQ(m_world.registered.size(), 1u);
  EXPECT_EQ(m_world.registered[0].kind, "VFX");
  EXPECT_EQ(m_world.registered[0].source, 12u);
  EXPECT_EQ(m_world.registered[0].callback->m_dTime, -1.0);  // delay 0: the end of the instance
  ASSERT_TRUE(m_world.Fire("VFX", 12));
  Step();
  EXPECT_DOUBLE_EQ(m_world.registered[0].callback->m_dTime, 0.25);
  ASSERT_TRUE(m_world.Fire("VFX", 13));
  Step();
  EXPECT_STREQ(m_world.registered[0].callback->GetName(), "Sync");
  EXPECT_EQ(m_world.registered[0].callback->m_nId, 500);
  ASSERT_TRUE(m_world.Fire("Sync", 8));
  Step();
  EXPECT_STREQ(m_world.registered[0].callback->GetName(), "Goto");
  ASSERT_TRUE(m_world.Fire("Goto", 9));
  m_world.Take();
  m_adv.Take();
  // SYNCORIENT asks the adventure engine at every step.
  Step();
  Step();
  EXPECT_EQ(m_adv.Take(), std::vector<std::string>({"PersoReady(3)", "PersoReady(3)"}));
  m_adv.results["PersoReady"] = 1;
  // SYNCCOMM: the first call starts it, then it waits for the comment to end.
  m_adv.results["CurrentComment"] = 4;
  Step();
  Step();
  EXPECT_EQ(Var("n"), 0u);
  m_adv.results["CurrentComment"] = kSequenceU;
  Step();  // fired
  EXPECT_EQ(Var("n"), 0u);
  Step();  // reported; the rest of the time-line runs
  EXPECT_EQ(Var("n"), 1u);
  EXPECT_TRUE(m_world.registered.empty());
}

TEST_F(Sequences, DestroyedWaitsUnregisterTheirCallbacks) {
  Chapter(
      "CTR\n{\nID 1\n"
      "PROG\n{\nSYNCSTATE 7 \"x\"\n}\nPROG\n{\nSYNCPULSE 8\n}\n"
      "PROG\n{\nSYNCGOTO 9\n}\nPROG\n{\nSYNCFX 4 0\n}\nPROG\n{\nSYNCGOTO 10\n}\n}\n",
      "RUN 1\n");
  Step();
  Step();
  EXPECT_EQ(m_world.registered.size(), 5u);
  ASSERT_TRUE(m_world.Fire("Goto", 10));  // fired: the manager has already dropped it
  m_world.Take();
  Chapter("", "");  // the next chapter
  EXPECT_EQ(m_world.Take(),
            std::vector<std::string>(
                {"UnregisterEntiteCallback(100, 7)", "UnregisterEntiteSyncCallback(500, 8)",
                 "UnregisterEntiteGotoCallback(500, 9)", "UnregisterVFXCallback(100, 4)"}));
  EXPECT_TRUE(m_world.registered.empty());
  EXPECT_FALSE(m_interp->IsCtrRunning());
}

TEST_F(Sequences, SequenceWithoutTimeLinesAndUndeclaredSequence) {
  // No time-line: warned, and the loop starts over at the next step.
  Chapter("CTR\n{\nID 6\n}\n", "ADD $n, 1\nRUN 6\nADD $m, 1\n");
  EXPECT_EQ(Step(), CInterp::IRC_RUNNING);
  EXPECT_TRUE(Has(TakeTrace(),
                  "** WARNING: CInterp::BeginCtr() : aucune time-line d\xE9"
                  "finie...\n"));
  EXPECT_EQ(m_interp->GetSuspended(), nullptr);
  EXPECT_EQ(m_interp->GetCtrId(), kSequenceU);
  Step();
  EXPECT_EQ(Var("n"), 2u);
  EXPECT_EQ(Var("m"), 0u);

  // Undeclared: warned once; the loop goes on after the RUN at the next step.
  Chapter("", "ADD $n, 1\nRUN 99\nADD $m, 1\n");
  EXPECT_EQ(Step(), CInterp::IRC_RUNNING);
  EXPECT_TRUE(Has(TakeTrace(),
                  "** WARNING: CInterp::BeginCtr(99) : s\xE9quence non d\xE9"
                  "clar\xE9"
                  "e...\n"));
  EXPECT_FALSE(m_interp->IsCtrRunning());
  Step();
  EXPECT_EQ(Var("n"), 1u);
  EXPECT_EQ(Var("m"), 1u);
  Step();
  Step();
  EXPECT_EQ(Var("n"), 2u);
  EXPECT_EQ(Var("m"), 2u);
  EXPECT_FALSE(Has(TakeTrace(), "WARNING"));
}

TEST_F(Sequences, StatementsOfATimeLine) {
  // Requests that would resume the loop while the sequence runs are refused.
  for (const char* statement :
       {"RUN 2", "CPC \"a\"", "PUZZLE 1", "IF $n = 0\n{\nRUN 2\n}", "SYNCFIGHT 3"}) {
    const ScenResult r = Compile(
        2, std::string("SECTION DECLARE\n$n 0\nSECTION END\nSECTION CTR\nCTR\n{\nID 1\nPROG\n{\n") +
               statement + "\n}\n}\nSECTION END\n");
    EXPECT_TRUE(r.fatal) << statement;
    EXPECT_EQ(r.message, "erreur de syntaxe.") << statement;
  }
  // A condition is only tested; its body does not run there.
  m_adv.events[3].count = 2;
  Chapter(
      "CTR\n{\nID 1\nPROG\n{\nIF $n = 0\n{\nADD $m, 1\n}\nONEVENT 3 PERM\n{\nADD $m, 1\n}\n"
      "ADD $x, 1\n}\n}\n",
      "RUN 1\n");
  auto* trigger = static_cast<CScriptTrigger*>(
      static_cast<CListNode*>(
          static_cast<CCtrNode*>(m_interp->GetScope(2).m_Sequences.m_pHead)->m_TimeLines.m_pHead)
          ->m_List.GetAt(1));
  const uint32_t count = trigger->GetCount();
  m_adv.events[3].count = 5;  // later occurrences: a consuming test would count them
  Step();
  Step();
  EXPECT_EQ(Var("x"), 1u);
  EXPECT_EQ(Var("m"), 0u);
  EXPECT_EQ(trigger->GetCount(), count);
}

TEST_F(Sequences, WaitParametersAreFixedAtCompileTime) {
  // A variable gives its flat index, a constant its value; unknown names are refused.
  CompileOk(1, "SECTION DECLARE\n$q 0\nSECTION END\n");
  Chapter("CTR\n{\nID 1\nPROG\n{\nSYNCGOTO $m\nSYNCPULSE _K\nSYNCFX $q 20\n}\n}\n", "",
          "SECTION DECLARE\n_K 42\nSECTION END\n");
  const CNodeList& line =
      static_cast<CListNode*>(
          static_cast<CCtrNode*>(m_interp->GetScope(2).m_Sequences.m_pHead)->m_TimeLines.m_pHead)
          ->m_List;
  uint32_t m = 0;
  ASSERT_TRUE(m_interp->FindVar("m", 2, m));
  EXPECT_EQ(m, 2u);  // one quest variable, then n, m
  EXPECT_EQ(static_cast<CWaitNode*>(line.GetAt(0))->GetParamA(), m);
  EXPECT_EQ(static_cast<CWaitNode*>(line.GetAt(1))->GetParamA(), 42u);
  EXPECT_EQ(static_cast<CWaitNode*>(line.GetAt(2))->GetParamA(), 0u);
  EXPECT_EQ(static_cast<CWaitNode*>(line.GetAt(2))->GetParamB(), 20u);
  struct Case {
    const char* statement;
    const char* message;
  } cases[] = {
      {"SYNCGOTO _NONE",
       "constante non d\xE9"
       "clar\xE9"
       "e."},
      {"SYNCPULSE $none",
       "variable non d\xE9"
       "clar\xE9"
       "e."},
      {"SYNCSTATE 1 2", "erreur de syntaxe."},  // the state is a text
  };
  for (const Case& c : cases) {
    const ScenResult r = Compile(2, std::string("SECTION CTR\nCTR\n{\nID 1\nPROG\n{\n") +
                                        c.statement + "\n}\n}\nSECTION END\n");
    EXPECT_TRUE(r.fatal) << c.statement;
    EXPECT_EQ(r.message, c.message) << c.statement;
  }
}

TEST_F(Sequences, WithoutAMouseTask) {
  CInterpServices services;
  services.clock = [this] { return m_now; };
  m_interp = std::make_unique<CInterp>(&m_adv, &m_world, "", 1, 1, std::move(services));
  Chapter("CTR\n{\nID 1\nPROG\n{\nADD $n, 1\n}\n}\n", "RUN 1\nADD $m, 1\n");
  for (int i = 0; i < 3; ++i) Step();
  EXPECT_EQ(Var("n"), 1u);
  EXPECT_EQ(Var("m"), 1u);
}

TEST_F(Sequences, EndOfChapterAndGameOverInATimeLine) {
  // ENDC: the sequence ends, the loop resumes and the end of chapter goes through the step.
  Chapter("CTR\n{\nID 1\nPROG\n{\nENDC\nADD $n, 1\n}\n}\n", "RUN 1\nADD $m, 1\n");
  Step();
  Step();
  EXPECT_EQ(Var("n"), 1u);
  EXPECT_TRUE(m_interp->IsEndChapter());
  m_adv.Take();
  EXPECT_EQ(Step(), CInterp::IRC_ERROR);  // no next chapter file in this test
  EXPECT_EQ(Var("m"), 1u);
  EXPECT_EQ(m_adv.Take(), std::vector<std::string>({"EndCtr(1)", "CloseChapter()"}));
  EXPECT_FALSE(m_interp->IsEndChapter());

  // OVER: the next step gives the game over.
  Chapter("CTR\n{\nID 1\nPROG\n{\nOVER 3\n}\n}\n", "RUN 1\n");
  Step();
  EXPECT_EQ(Step(), CInterp::IRC_RUNNING);
  EXPECT_EQ(Step(), CInterp::IRC_GAMEOVER);
  EXPECT_EQ(m_interp->GetGameOverCode(), 3u);
}

TEST_F(Sequences, CinematicAndPuzzle) {
  Chapter("", "CPC \"intro\"\nADD $m, 1\n");
  EXPECT_EQ(Step(), CInterp::IRC_CPC);
  EXPECT_EQ(Step(), CInterp::IRC_CPC);  // pending until the game ends it
  EXPECT_EQ(Var("m"), 0u);
  EXPECT_EQ(m_interp->EndCPC(), CInterp::kDone);
  EXPECT_EQ(Var("m"), 1u);
  EXPECT_TRUE(m_interp->GetCpcName().IsEmpty());
  EXPECT_EQ(m_interp->GetSuspended(), nullptr);
  const std::string trace = TakeTrace();
  EXPECT_TRUE(Has(trace, "INFO: CInterp::LaunchCPC('intro')\n"));
  EXPECT_TRUE(Has(trace, "INFO: CInterp::EndCPC()\n"));

  // A failed puzzle: status 2, and ONPUZZLE 2 fires in the resumed loop.
  Chapter("", "PUZZLE 2\nONPUZZLE 2\n{\nADD $n, 1\n}\nONPUZZLE 1\n{\nADD $x, 1\n}\nADD $m, 1\n");
  EXPECT_EQ(Step(), CInterp::IRC_PUZZLE);
  uint32_t id = 0;
  ASSERT_TRUE(m_interp->GetPuzzle(id));
  EXPECT_EQ(id, 2u);
  EXPECT_EQ(m_interp->EndPuzzle(false), CInterp::kDone);
  EXPECT_EQ(m_interp->GetPuzzleStatus(), CInterp::kPuzzleFailed);
  EXPECT_FALSE(m_interp->GetPuzzle(id));
  EXPECT_EQ(Var("n"), 1u);
  EXPECT_EQ(Var("x"), 0u);
  EXPECT_EQ(Var("m"), 1u);
  EXPECT_EQ(m_interp->GetSuspended(), nullptr);
  EXPECT_TRUE(Has(TakeTrace(), "INFO: CInterp::EndPuzzle()\n"));

  // Solved, and left without a result.
  Chapter("", "PUZZLE 2\nADD $m, 1\n");
  Step();
  m_interp->EndPuzzle(true);
  EXPECT_EQ(m_interp->GetPuzzleStatus(), CInterp::kPuzzleSolved);
  Step();
  m_interp->EndPuzzle();
  EXPECT_EQ(m_interp->GetPuzzleStatus(), CInterp::kPuzzleLeft);

  // Ending what was never started is a program fault.
  testsupport::AssertionsThrow asserts;
  EXPECT_THROW(m_interp->EndPuzzle(), testsupport::AssertionFailure);
  EXPECT_THROW(m_interp->EndCPC(), testsupport::AssertionFailure);
  EXPECT_THROW(m_interp->EndCtr(), testsupport::AssertionFailure);
}

// The loop that the end of a cinematic, a puzzle or a sequence resumes may start a sequence at
// once: it begins there, runs, and the loop goes on after its RUN when it is over.
TEST_F(Sequences, ASequenceAskedByTheResumedLoopBeginsAtOnce) {
  struct Case {
    const char* start;
    int32_t (*end)(CInterp&);
  } cases[] = {{"CPC \"intro\"", [](CInterp& in) { return in.EndCPC(); }},
               {"PUZZLE 2", [](CInterp& in) { return in.EndPuzzle(true); }},
               {"PUZZLE 2", [](CInterp& in) { return in.EndPuzzle(); }},
               {"RUN 4", [](CInterp& in) { return in.EndCtr(); }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    Chapter("CTR\n{\nID 4\nPROG\n{\n}\n}\nCTR\n{\nID 5\nPROG\n{\nSYNCTIME 1\nADD $n, 1\n}\n}\n",
            std::string("IF $x = 0\n{\n") + c.start + "\nRUN 5\nADD $m, 1\nSET $x, 1\n}\n");
    Step();
    m_adv.Take();
    TakeTrace();
    EXPECT_EQ(c.end(*m_interp), CInterp::kDone);
    EXPECT_TRUE(m_interp->IsCtrRunning());
    const std::vector<std::string> calls = m_adv.Take();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "BeginCtr(5)");
    int steps = 0;
    while (m_interp->IsCtrRunning() && steps < 10) {
      Step();
      ++steps;
    }
    EXPECT_EQ(steps, 4);  // the wait starts, is met, reports; then the sequence ends
    EXPECT_EQ(Var("n"), 1u);
    EXPECT_EQ(Var("m"), 1u);
    EXPECT_EQ(m_adv.Take(), std::vector<std::string>({"EndCtr(5)"}));
    EXPECT_EQ(m_interp->GetSuspended(), nullptr);
  }
}

// A puzzle asked by the loop that the end of a puzzle resumed is played before the loop goes on:
// the step leaves the loop suspended at it, and the status the next statements read is its own.
TEST_F(Sequences, APuzzleAskedByTheResumedLoopWaitsToBePlayed) {
  Chapter("",
          "IF $x = 0\n{\nPUZZLE 1\nPUZZLE 2\nONPUZZLE 1 PERM\n{\nADD $n, 1\n}\n"
          "ADD $m, 1\nSET $x, 1\n}\n");
  EXPECT_EQ(Step(), CInterp::IRC_PUZZLE);
  EXPECT_EQ(m_interp->EndPuzzle(true), CInterp::kPuzzle);
  uint32_t id = 0;
  ASSERT_TRUE(m_interp->GetPuzzle(id));
  EXPECT_EQ(id, 2u);
  for (int step = 0; step < 2; ++step) EXPECT_EQ(Step(), CInterp::IRC_PUZZLE) << step;
  EXPECT_EQ(Var("m"), 0u);
  EXPECT_EQ(m_interp->EndPuzzle(false), CInterp::kDone);
  EXPECT_EQ(Var("n"), 0u) << "the second puzzle failed";
  EXPECT_EQ(Var("m"), 1u);
  EXPECT_EQ(m_interp->GetSuspended(), nullptr);
}

// An end of chapter in the loop that the end of a cinematic or a puzzle resumes goes through
// the next step, as one from the loop itself.
TEST_F(Sequences, AnEndOfChapterInTheResumedLoopEndsTheChapterAtTheNextStep) {
  for (const char* start : {"CPC \"a\"", "PUZZLE 2"}) {
    SCOPED_TRACE(start);
    Chapter("", std::string("IF $x = 0\n{\n") + start + "\nSET $x, 1\nENDC\nADD $m, 1\n}\n");
    Step();
    m_adv.Take();
    EXPECT_EQ(start[0] == 'C' ? m_interp->EndCPC() : m_interp->EndPuzzle(true),
              CInterp::kEndChapter);
    EXPECT_TRUE(m_interp->IsEndChapter());
    EXPECT_EQ(Step(), CInterp::IRC_ERROR);  // no next chapter file in this test
    EXPECT_EQ(m_adv.Take(), std::vector<std::string>({"CloseChapter()"}));
    EXPECT_FALSE(m_interp->IsEndChapter());
    EXPECT_EQ(Var("m"), 0u);
  }
}

TEST_F(Sequences, InterfaceRequestSuspendsTheLoopUntilItIsDone) {
  Chapter("", "ADD $n, 1\nADD $m, 1\n");
  m_world.goZIPending = true;
  EXPECT_EQ(Step(), CInterp::IRC_RUNNING);
  EXPECT_EQ(Var("n"), 1u);
  EXPECT_EQ(Var("m"), 0u);
  m_world.goZIPending = false;
  EXPECT_EQ(Step(), CInterp::IRC_RUNNING);
  EXPECT_TRUE(Has(TakeTrace(),
                  "INFO: CInterp::Run() : reprise ex\xE9"
                  "cution boucle...\n"));
  EXPECT_EQ(Var("n"), 1u);
  EXPECT_EQ(Var("m"), 1u);
}

TEST_F(Sequences, RunWithoutTheLoopOnlyAdvancesTheSequence) {
  Chapter("CTR\n{\nID 1\nPROG\n{\nADD $n, 1\n}\n}\n", "ADD $x, 1\nRUN 1\nADD $m, 1\n");
  EXPECT_EQ(m_interp->Run(false), CInterp::IRC_RUNNING);
  EXPECT_EQ(Var("x"), 0u);
  Step();
  EXPECT_EQ(Var("x"), 1u);
  EXPECT_EQ(m_interp->Run(false), CInterp::IRC_RUNNING);
  EXPECT_EQ(Var("n"), 1u);
  EXPECT_EQ(m_interp->Run(false), CInterp::IRC_RUNNING);  // the sequence ends and resumes
  EXPECT_EQ(Var("m"), 1u);
  EXPECT_EQ(m_interp->Run(false), CInterp::IRC_RUNNING);
  EXPECT_EQ(Var("x"), 1u);
}

}  // namespace
