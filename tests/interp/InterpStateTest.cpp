// The three levels and their flat variable indexes, public variables, the script clock.
#include <gtest/gtest.h>

#include "InterpTestSupport.h"

namespace {

using State = InterpTest;

TEST_F(State, FlatIndexesRunOverTheThreeLevels) {
  CompileOk(0, "SECTION DECLARE\n$a 1\n$b 2\n$c 3\nSECTION END\n");
  CompileOk(1, "SECTION DECLARE\n$d 4\n$e 5\nSECTION END\n");
  CompileOk(2, "SECTION DECLARE\n$f 6\n$g 7\nSECTION END\n");
  EXPECT_EQ(m_interp->GetScope(1).m_nBase, 3u);
  EXPECT_EQ(m_interp->GetScope(2).m_nBase, 5u);
  const uint32_t expected[] = {1, 2, 3, 4, 5, 6, 7};
  for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(m_interp->GetVar(i), expected[i]) << i;
  // Index 4 is the second quest variable, 5 the first chapter one.
  EXPECT_TRUE(m_interp->SetVar(4, 40));
  EXPECT_TRUE(m_interp->SetVar(5, 50));
  EXPECT_EQ(Var("e"), 40u);
  EXPECT_EQ(Var("f"), 50u);
  // Past the last chapter variable nothing is held.
  EXPECT_EQ(m_interp->GetVar(7), 0u);
  EXPECT_FALSE(m_interp->SetVar(7, 1));
  EXPECT_EQ(m_interp->GetVar(0xFFFFFFFFu), 0u);
  EXPECT_FALSE(m_interp->SetVar(0xFFFFFFFFu, 1));
  // Recompiling the quest drops the chapter and rebuilds the quest after the game level.
  CompileOk(1, "SECTION DECLARE\n$q 9\nSECTION END\n");
  EXPECT_EQ(m_interp->GetVar(3), 9u);
  EXPECT_EQ(m_interp->GetVar(4), 0u);
  EXPECT_EQ(m_interp->GetScope(2).m_nCount, 0u);
}

TEST_F(State, NamesAreFoundFromTheCompilingLevelOutwards) {
  CompileOk(0, "SECTION DECLARE\n$x 1\n_K 10\nSECTION END\n");
  CompileOk(1, "SECTION DECLARE\n$y 2\nSECTION END\n");
  CompileOk(2,
            "SECTION DECLARE\n$X 3\n_k 30\n$r 0\n$s 0\nSECTION END\n"
            "SECTION INIT\nSET $r, _K\nSET $s, $Y\nSET $x, 5\nSECTION END\n");
  ASSERT_EQ(RunInit(2), CInterp::kDone);
  EXPECT_EQ(Var("r"), 30u);            // the chapter's constant hides the game's
  EXPECT_EQ(Var("s"), 2u);             // names are matched without regard to case
  EXPECT_EQ(m_interp->GetVar(0), 1u);  // the chapter's X was set, not the game's x
  EXPECT_EQ(Var("x"), 5u);
}

TEST_F(State, PublicVariables) {
  CompileOk(0,
            "SECTION DECLARE\n$first 0\n$PUB3 5\n$pub12 1\n$public 2\n$Pub9 7\nSECTION END\n"
            "SECTION INIT\nSET $pub3, 8\nSECTION END\n");
  const std::string trace = TakeTrace();
  EXPECT_NE(trace.find("INFO: CInterp::CScope::BuildVars () : variable publique #3 = 5...\n\r\n"),
            std::string::npos)
      << trace;
  EXPECT_NE(trace.find("INFO: CInterp::CScope::BuildVars () : variable publique #9 = 7...\n\r\n"),
            std::string::npos);
  EXPECT_NE(trace.find("** WARNING: CInterp::CScope::BuildVars () : index variable user invalide "
                       "(=12)...\n\r\n"),
            std::string::npos);
  EXPECT_EQ(trace.find("public"), std::string::npos);  // no digit after the prefix: ordinary

  // The table holds the values of the last refresh.
  EXPECT_EQ(m_interp->GetPublicVar(3), 5u);
  EXPECT_EQ(m_interp->GetPublicVar(9), 7u);
  ASSERT_EQ(RunInit(0), CInterp::kDone);
  EXPECT_EQ(m_interp->GetPublicVar(3), 5u);
  m_interp->RefreshPublicVars();
  EXPECT_EQ(m_interp->GetPublicVar(3), 8u);

  // A number the game header does not declare reads 0, reported once.
  TakeTrace();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(m_interp->GetPublicVar(4), 0u);
    EXPECT_EQ(m_interp->GetPublicVar(12), 0u);
  }
  const std::string warnings = TakeTrace();
  EXPECT_EQ(warnings,
            "** WARNING: CInterp::GetPublicVar (4) : variable publique non d\xE9"
            "clar\xE9"
            "e...\n\r\n"
            "** WARNING: CInterp::GetPublicVar (12) : variable publique non d\xE9"
            "clar\xE9"
            "e...\n\r\n");
}

TEST_F(State, ScriptClockLeavesOutFrozenPeriods) {
  // Built at 100: the reference is the construction time.
  m_now = 102.5;
  EXPECT_DOUBLE_EQ(m_interp->GetStepTime(), 2.5);
  m_interp->FreezeTime();
  EXPECT_TRUE(m_interp->IsTimeFrozen());
  m_now = 110.0;
  EXPECT_DOUBLE_EQ(m_interp->GetStepTime(), 2.5);
  EXPECT_DOUBLE_EQ(m_interp->GetStepTime(), 2.5);  // every step while frozen sees the same time
  TakeTrace();
  m_interp->FreezeTime();  // twice: warned, the first capture kept
  EXPECT_EQ(TakeTrace(), "** WARNING: CInterp::FreezeTime() : temps d\xE9j\xE0 suspendu...\n\r\n");
  m_now = 120.0;
  EXPECT_DOUBLE_EQ(m_interp->GetStepTime(), 2.5);
  m_interp->UnFreezeTime();
  EXPECT_FALSE(m_interp->IsTimeFrozen());
  m_now = 121.0;
  EXPECT_DOUBLE_EQ(m_interp->GetStepTime(), 3.5);
  m_interp->UnFreezeTime();
  EXPECT_EQ(TakeTrace(), "** WARNING: CInterp::UnFreezeTime() : temps pas suspendu...\n\r\n");
  EXPECT_DOUBLE_EQ(m_interp->GetStepTime(), 3.5);
  m_interp->ResetClock();
  EXPECT_DOUBLE_EQ(m_interp->GetStepTime(), 0.0);
  m_now = 121.25;
  EXPECT_DOUBLE_EQ(m_interp->GetStepTime(), 0.25);
}

TEST_F(State, NewInterpreterStartsEmpty) {
  EXPECT_EQ(m_interp->GetQuest(), 1u);
  EXPECT_EQ(m_interp->GetChapter(), 1u);
  EXPECT_EQ(m_interp->GetCtrId(), CInterp::U);
  EXPECT_EQ(m_interp->GetPuzzleId(), CInterp::U);
  EXPECT_EQ(m_interp->GetPuzzleStatus(), 0);
  EXPECT_TRUE(m_interp->GetCpcName().IsEmpty());
  EXPECT_FALSE(m_interp->IsEndChapter());
  EXPECT_FALSE(m_interp->IsGameOver());
  EXPECT_FALSE(m_interp->IsTimeFrozen());
  EXPECT_EQ(m_interp->GetSuspended(), nullptr);
  EXPECT_DOUBLE_EQ(m_interp->GetStepTime(), 0.0);
}

}  // namespace
