// Compiled instructions and external calls run against the engine fakes.
#include <gtest/gtest.h>

#include "InterpTestSupport.h"
#include "interp/ProgNode.h"

namespace {

using Program = InterpTest;

// Levels 0 and 1 are compiled ahead of level 2 because its INIT section uses $g and $q, which are
// declared there.
TEST_F(Program, ArithmeticWrapsOnThirtyTwoBits) {
  CompileOk(0, "SECTION DECLARE\n$g 7\nSECTION END\n");
  CompileOk(1, "SECTION DECLARE\n$q 0\nSECTION END\n");
  CompileOk(2,
            "SECTION DECLARE\n$a 0\n$b 10\n$c 0\n$d 65536\n$e 0\n$f 9\n_K 21\nSECTION END\n"
            "SECTION INIT\n"
            "SET $a, 5\nADD $a, 4294967295\n"       // 5 + (2^32 - 1) wraps to 4
            "DIV $b, 3\n"                           // unsigned division: 3
            "SUB $c, 1\n"                           // 0 - 1 wraps to 2^32 - 1
            "MUL $d, 65536\n"                       // 2^32 wraps to 0
            "SET $e, _K\nADD $e, $g\nSUB $e, $b\n"  // constants and variables of any level
            "SET $q, @SYS.CDNUM()\n"
            "DIV $f, 0\n"
            "SECTION END\n");
  ASSERT_EQ(RunInit(2), CInterp::kDone);
  EXPECT_EQ(Var("a"), 4u);
  EXPECT_EQ(Var("b"), 3u);
  EXPECT_EQ(Var("c"), 4294967295u);
  EXPECT_EQ(Var("d"), 0u);
  // _K is 21 and $g is 7, which makes 28; $b is already 3 after its DIV, so subtracting it leaves
  // 25.
  EXPECT_EQ(Var("e"), 25u);
  EXPECT_EQ(Var("q"), 1u);
  // Division by zero keeps the variable and says where it happened, once per statement.
  EXPECT_EQ(Var("f"), 9u);
  // Taking the trace also empties it. The search after the second run relies on that, or it would
  // find this first warning again.
  const std::string trace = TakeTrace();
  // DIV $f is the twentieth line of the text passed to CompileOk and the expected number is 21, so
  // the count includes one line ahead of that text. The literals are cut after \xE9 because a hex
  // escape takes in every hex digit that follows: the final e of "inchang\xE9e" would become part
  // of the escape.
  EXPECT_NE(trace.find("** WARNING: " + (m_dir / "level2.snr") +
                       " [ligne 21] : division par z\xE9"
                       "ro, variable inchang\xE9"
                       "e...\n"),
            std::string::npos)
      << trace;
  // The same compiled DIV by zero executes again, so the silence comes from the statement having
  // already warned.
  ASSERT_EQ(RunInit(2), CInterp::kDone);
  EXPECT_EQ(TakeTrace().find("division"), std::string::npos);
}

TEST_F(Program, EndOfChapterStopsTheProgramAtOnce) {
  CompileOk(2,
            "SECTION DECLARE\n$n 0\nSECTION END\n"
            "SECTION LOOP\nADD $n, 1\nENDC\nADD $n, 1\nSECTION END\n");
  EXPECT_EQ(RunLoop(), CInterp::kEndChapter);
  EXPECT_TRUE(m_interp->IsEndChapter());
  EXPECT_EQ(Var("n"), 1u);  // nothing after ENDC ran
  // Unlike RUN, CPC and PUZZLE, ENDC leaves no node to resume from.
  EXPECT_EQ(m_interp->GetSuspended(), nullptr);
}

TEST_F(Program, SequenceCinematicPuzzleAndGameOverRequests) {
  struct Case {
    const char* statement;
    int32_t result;
  } cases[] = {
      {"RUN 4", CInterp::kRunCtr},
      {"CPC \"intro\"", CInterp::kCpc},
      {"PUZZLE 2", CInterp::kPuzzle},
      {"OVER 3", CInterp::kGameOver},
  };
  for (const Case& c : cases) {
    // A new interpreter for each case keeps the suspended node and the pending request of one case
    // out of the next.
    m_interp = std::make_unique<CInterp>(&m_adv, &m_world, "", 1, 1);
    CompileOk(2, std::string("SECTION DECLARE\n$n 0\nSECTION END\nSECTION LOOP\nADD $n, 1\n") +
                     c.statement + "\nADD $n, 1\nSECTION END\n");
    EXPECT_EQ(RunLoop(), c.result) << c.statement;
    EXPECT_EQ(Var("n"), 1u) << c.statement;
    // Indexes start at 0, so this is the request itself, between the two ADDs. The suspended node
    // is the statement that stopped the loop, not the one to run next.
    const CNode* second = m_interp->GetScope(2).m_Loop.GetAt(1);
    // A game over has nothing to resume; its operand is kept as the code instead.
    if (c.result == CInterp::kGameOver) {
      EXPECT_EQ(m_interp->GetSuspended(), nullptr);
      EXPECT_EQ(m_interp->GetGameOverCode(), 3u);
    } else {
      EXPECT_EQ(m_interp->GetSuspended(), second) << c.statement;  // resumes after it
    }
  }
  // m_interp still holds the interpreter of the last case, so this check needs OVER 3 to stay last
  // in the table.
  EXPECT_EQ(m_interp->GetGameOverCode(), 3u);
}

TEST_F(Program, InterfaceRequestSuspendsTheLoop) {
  CompileOk(2,
            "SECTION DECLARE\n$n 0\nSECTION END\n"
            "SECTION LOOP\n#INT.GOZI(4, 5)\nADD $n, 1\nSECTION END\n");
  // The fake reports a pending request from the start, so the loop runs its first statement, the
  // GOZI call, and stops before the ADD.
  m_world.goZIPending = true;
  EXPECT_EQ(RunLoop(), CInterp::kGoZI);
  EXPECT_EQ(Var("n"), 0u);
  EXPECT_EQ(m_world.Take(), std::vector<std::string>({"GoZI(4, 5, 0)"}));
}

TEST_F(Program, ExternalCallsReachTheirEngine) {
  CompileOk(0, "SECTION DECLARE\n$v 7\nSECTION END\n");
  CompileOk(1,
            "SECTION DECLARE\n_door 3\nSECTION END\n"
            "SECTION INIT\n"
            "#OBJ.ENABLE(5)\n"
            "#obj.enable($v)\n"  // case ignored
            "#OBJxENABLE(6)\n"   // the separator is not examined
            "#OBJ.DISABLE ( 8 )\n"
            "#NAR.COMMENT(12, 0x8888888)\n"
            "#OBJ.LOAD(7, 3, 12, 1, 2, 0)\n"
            "#DOO.OPEN(_door, 7, 1)\n"
            "#OBJ.SENDEVENT(5, \"door\")\n"
            "#VFX.LOADLINK(1, 2, \"Bip01 Head\", 1)\n"
            "#BJE.BASIC(3)\n"
            "SECTION END\n");
  ASSERT_EQ(RunInit(1), CInterp::kDone);
  // 0x8888888 is 143165576 in decimal. LoadPerso and ActivateBaseJeu show the same number in
  // places for which the script gives no argument. The last three arguments of OBJ.LOAD, 1, 2 and
  // 0, arrive as true, false, false: a 2 does not count as set. SendEvent receives its text first,
  // although the script writes the number first.
  EXPECT_EQ(m_adv.Take(), std::vector<std::string>({
                              "EnablePerso(5, true)",
                              "EnablePerso(7, true)",
                              "EnablePerso(6, true)",
                              "EnablePerso(8, false)",
                              "Comment(12, 143165576)",
                              "LoadPerso(1, 7, 3, 12, 143165576, 143165576, true, false, false)",
                              "OpenDoor(1, 3, 7, true)",
                              "SendEvent(\"door\", 5)",
                              "LoadVFXLink(1, 1, 2, \"Bip01 Head\", true)",
                              "ActivateBaseJeu(3, 143165576, 143165576, false, false)",
                          }));
  ASSERT_EQ(RunInit(1), CInterp::kDone);  // the texts live as long as the program
  EXPECT_EQ(m_adv.Take()[7], "SendEvent(\"door\", 5)");
}

TEST_F(Program, HandlersConvertTheirArguments) {
  // Two flag rules are in play: SHOWCURSOR takes any nonzero value as true, while FORCE accepts
  // only 1, so the same 2 gives true for one and false for the other.
  CompileOk(2,
            "SECTION DECLARE\n$r 0\nSECTION END\n"
            "SECTION INIT\n"
            "#SYS.SHOWCURSOR(2)\n"  // flag != 0
            "#CAM.FORCE(3, 2)\n"    // flag = 1
            "#OBJ.SUPMAING(-1)\n"   // the controlled character
            "#OBJ.ENMAIND(-1, 9)\n"
            "#OBJ.GOTOBOXNEAR(1, 2, 300, 1)\n"
            "#TIM.PAUSE(2)\n"
            "#CAM.FIX()\n"
            "#MCO.ENABLE(4, 1)\n"
            "SET $r, @TIM.PAUSE(2)\n"
            "SET $r, @DEC.AREA()\n"
            "SECTION END\n");
  ASSERT_EQ(RunInit(2), CInterp::kDone);
  // The script's -1 reaches the engine as the unsigned 4294967295. SUPMAING and ENMAIND differ in
  // the hand they add as last argument, 0 and 1. TIM.PAUSE pauses the timer when called with # and
  // only asks for its state when read with @.
  EXPECT_EQ(m_world.Take(), std::vector<std::string>({
                                "ShowCursor(true)",
                                "ForceCamera(3, -1, false)",
                                "DetachMain(4294967295, 0)",
                                "AttachMain(4294967295, 9, 1)",
                                "EntiteGoBox(1, 2, 300, 1)",
                                "PauseTimer(2, 0)",
                                "FixCamera()",
                                "EnableColliObjet(4, 1)",
                                "TimerPaused(2)",
                                "CurrentArea()",
                            }));
  EXPECT_EQ(Var("r"), 88888888u);  // no area loaded: decimal 88888888, not the undefined value
}

TEST_F(Program, VariablesGiveTheEngineAnswers) {
  CompileOk(2,
            "SECTION DECLARE\n$a 0\n$b 0\n$c 0\n$d 0\n$e 0\n$f 0\nSECTION END\n"
            "SECTION INIT\n"
            "SET $a, @NAR.COMMENT()\n"
            "SET $b, @EVT.SUBSEL(8)\n"
            "SET $c, @SND.STREAMING()\n"
            "SET $d, @SND.STRVOL()\n"
            "SET $e, @TIM.VALUE(9)\n"
            "SET $f, @DEC.AREA()\n"
            "SECTION END\n");
  // The fakes are filled after compilation, which works because the @ variables are read when the
  // SET runs.
  m_adv.subTitle = 12;
  m_sound.initialized = true;
  m_sound.state[1] = ISndStream::kPlaying;
  // GetMusicVolume tells whether a volume could be read and MusicVolume holds the value, so both
  // are needed to get 64.
  m_adv.results["GetMusicVolume"] = 1;
  m_adv.results["MusicVolume"] = 64;
  m_world.results["TimerValue"] = 1500;
  m_world.areaLoaded = true;
  m_world.area = 12;
  ASSERT_EQ(RunInit(2), CInterp::kDone);
  // The variable answers yes or no: the current subtitle 12 gives 1, not 12.
  EXPECT_EQ(Var("a"), 1u);
  EXPECT_EQ(Var("b"), CInterp::U);  // no event 8
  EXPECT_NE(TakeTrace().find("** WARNING: \xE9"
                             "chec CSrvEvt::EventSubSelection (8) : \xE9v\xE9"
                             "nement inexistant...\n"),
            std::string::npos);
  EXPECT_EQ(Var("c"), 1u);
  EXPECT_EQ(Var("d"), 64u);
  EXPECT_EQ(Var("e"), 1500u);
  EXPECT_EQ(Var("f"), 12u);

  m_adv.subTitle = CInterp::U;
  // Indexing is enough to create event 8 with default values, so the same SET now gives 0 instead
  // of the undefined value.
  m_adv.events[8];
  // A paused stream does not count as streaming, so $c falls back to 0.
  m_sound.state[1] = ISndStream::kPaused;
  // MusicVolume still holds 64, so the 0 expected in $d comes from the failed read alone.
  m_adv.results["GetMusicVolume"] = 0;
  ASSERT_EQ(RunInit(2), CInterp::kDone);
  EXPECT_EQ(Var("a"), 0u);
  EXPECT_EQ(Var("b"), 0u);
  EXPECT_EQ(Var("c"), 0u);
  EXPECT_EQ(Var("d"), 0u);
}

}  // namespace
