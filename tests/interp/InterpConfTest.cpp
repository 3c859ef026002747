// Confrontations: their compile from COMBATS blocks, ACTIVATE and ENDCONF with the adventure
// engine's flags, the per-frame step and the end of a chapter that still runs some.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InterpTestSupport.h"
#include "interp/ScenParse.h"

namespace {

// Compiles CONF blocks into scope 2 and checks the descriptors they yield, then switches
// confrontations on and off and compares the exact sequence of engine calls. The interpreter talks
// to the fake adventure m_adv, which logs each call; Take returns the log and empties it, so an
// expectation covers just the calls since the previous Take. TakeTrace does the same for the text
// trace. Both must therefore be drained before a step whose output is checked, and a chapter must
// be compiled before Conf or ActivateConf can find anything.
constexpr uint32_t U = CInterp::U;

class Confs : public InterpTest {
 protected:
  // Wraps the blocks in a whole level 2 script. The declarations are what later tests lean on: $n
  // counts loop effects, and _C stands for confrontation 2.
  void Chapter(const std::string& confs, const std::string& loop = "") {
    CompileOk(2, "SECTION DECLARE\n$n 0\n_C 2\nSECTION END\nSECTION CONFRONTATIONS\n" + confs +
                     "SECTION END\nSECTION LOOP\n" + loop + "SECTION END\n");
  }
  // The index is the zero-based place in the list, not the script ID: Conf(1) is the block with ID
  // 2. The cast is unchecked, so the entry has to exist and come from the fake.
  CFakeConfrontation& Conf(int32_t index) {
    return *static_cast<CFakeConfrontation*>(m_interp->GetScope(2).m_Confrontations.GetAt(index));
  }
  // Leaves out everything optional, so the defaults show up in the descriptor.
  static std::string Block(int id) {
    return "CONF\n{\nID " + std::to_string(id) + "\nENTITE 4\nVIE 3\n}\n";
  }
};

TEST_F(Confs, CompileWithDefaultsAndSubBlocks) {
  Chapter(Block(1) +
          "CONF\n{\nID _C\nENTITE 5\nACCESS 3\nFPS 25\nTIMER 60 1\n"
          "TIR\n{\nPRIMTRIG\n{\nTRIGGER 7\nDIST 8\n}\nID 4\nRANDOM 5\nDELAY 6\n"
          "ANIM 9 \"tire\"\nACCESS 2\n}\n"
          "CHARGE\n{\nDIST 12\nID 13\nANIM 1 \"court\"\nACCESS 14\n}\n"
          "ATTACK\n{\nDIST 21\nID 22\nACCESS 23\n}\n"
          "MECA\n{\nPIC 1 2 3 4 5 6 7 8\nLANCE 1 2\n}\n"
          "MECA\n{\nPIC 11 12 13 14 15 16 17 18\nLANCE 3 4\n}\n"
          "}\n");
  ASSERT_EQ(m_interp->GetScope(2).m_Confrontations.m_nCount, 2);
  const CConfDesc& a = Conf(0).desc;
  EXPECT_EQ(a.id, 1u);
  EXPECT_EQ(a.entite, 4u);
  EXPECT_EQ(a.access, U);
  EXPECT_EQ(a.fps, 30u);
  EXPECT_EQ(a.vie, 3u);
  EXPECT_EQ(a.timer[0], 0u);
  EXPECT_EQ(a.timer[1], 0u);
  EXPECT_FALSE(a.tir.present || a.charge.present || a.attack.present);
  EXPECT_TRUE(a.pic.empty() && a.lance.empty());

  const CConfDesc& b = Conf(1).desc;
  // ID _C went through the declared constant, giving 2.
  EXPECT_EQ(Conf(1).m_nId, 2);
  EXPECT_EQ(b.access, 3u);
  EXPECT_EQ(b.fps, 25u);
  EXPECT_EQ(b.vie, 0u);
  EXPECT_EQ(b.timer[0], 60u);
  EXPECT_EQ(b.timer[1], 1u);
  ASSERT_TRUE(b.tir.present);
  EXPECT_EQ(b.tir.id, 4u);
  EXPECT_EQ(b.tir.animEntity, 9u);
  EXPECT_EQ(b.tir.animName, "tire");
  EXPECT_EQ(b.tir.access, 2u);
  EXPECT_EQ(b.tir.trigger, 7u);
  EXPECT_EQ(b.tir.delay, 6u);
  EXPECT_EQ(b.tir.random, 5u);
  EXPECT_EQ(b.tir.vitesse, 1000u);  // the default speed
  ASSERT_TRUE(b.charge.present);
  EXPECT_EQ(b.charge.id, 13u);
  EXPECT_EQ(b.charge.dist, 12u);
  EXPECT_EQ(b.charge.animName, "court");
  // CHARGE gave only a distance, so its trigger stays at the unset mark U.
  EXPECT_EQ(b.charge.trigger, U);
  ASSERT_TRUE(b.attack.present);
  EXPECT_EQ(b.attack.id, 22u);
  EXPECT_EQ(b.attack.dist, 21u);
  EXPECT_EQ(b.attack.access, 23u);
  // Each MECA block appends one row to pic and one to lance instead of replacing the earlier one,
  // so the second block is found at index 1 of both.
  ASSERT_EQ(b.pic.size(), 2u);
  EXPECT_EQ(b.pic[1], std::vector<uint32_t>({11, 12, 13, 14, 15, 16, 17, 18}));
  ASSERT_EQ(b.lance.size(), 2u);
  EXPECT_EQ(b.lance[1], std::vector<uint32_t>({3, 4}));
}

TEST_F(Confs, ChargeNeedsADistanceOrATriggerAndRefusedOnesAreSkipped) {
  // The reader itself asks for DIST; a tree built another way is checked again.
  CScenParse tree;
  auto* conf = new CScenConf;
  conf->m_pId = CScenOperand::FromNumber(1);
  conf->m_pCharge = std::make_unique<CScenConfCharge>();
  conf->m_pCharge->m_pId = CScenOperand::FromNumber(2);
  tree.m_Confs.Insert(conf);
  // The charge has an ID but neither distance nor trigger, so the whole compile fails. The same
  // tree passes once a trigger is set, and the count of 1 afterwards shows that the failed attempt
  // left no entry behind.
  EXPECT_FALSE(m_interp->CompileConfs(tree, 2));
  conf->m_pCharge->m_pTrigger = CScenOperand::FromNumber(3);
  EXPECT_TRUE(m_interp->CompileConfs(tree, 2));
  EXPECT_EQ(m_interp->GetScope(2).m_Confrontations.m_nCount, 1);

  // An engine refusal is milder than a bad charge: the chapter still compiles, the list stays
  // empty and only a warning tells of it.
  m_adv.refuseConfs = true;
  TakeTrace();
  Chapter(Block(1));
  EXPECT_EQ(m_interp->GetScope(2).m_Confrontations.m_nCount, 0);
  // The literal is split after \xE9 because a hex escape takes in every hex digit that follows,
  // and the next letter, e, is one.
  EXPECT_NE(TakeTrace().find("** WARNING: CInterp::CompileConfs() : confrontation #1 non cr\xE9\xE9"
                             "e...\n"),
            std::string::npos);
}

TEST_F(Confs, ActivateAndEndSetTheEngineFlags) {
  Chapter(Block(1) + Block(2), "ONCONF 2\n{\nADD $n, 1\n}\n");
  // The kind is set on the fake by hand, so that SetConfKind(2) can be told apart from the first
  // one's SetConfKind(1).
  Conf(1).kind = 2;
  m_adv.Take();
  m_interp->ActivateConf(1);
  // SetConfStarted comes only with the first activation, when the active count leaves 0; the
  // second one below goes without it.
  EXPECT_EQ(m_adv.Take(), std::vector<std::string>({"Activate(1, true)", "SetConfStarted(true)",
                                                    "SetConfKind(1)", "AddActiveConf(1)"}));
  m_interp->ActivateConf(2);
  EXPECT_EQ(m_adv.Take(),
            std::vector<std::string>({"Activate(2, true)", "SetConfKind(2)", "AddActiveConf(2)"}));
  // Already active, or unknown: nothing happens.
  m_interp->ActivateConf(2);
  m_interp->ActivateConf(7);
  EXPECT_TRUE(m_adv.Take().empty());
  EXPECT_EQ(m_interp->GetActiveConfs(), 2);
  EXPECT_EQ(m_adv.activeConfs.size(), 2u);

  // Each frame: the finished one ends; the last one to end clears the mode.
  Conf(1).finished = true;
  m_interp->RunConfs();
  EXPECT_EQ(m_adv.Take(), std::vector<std::string>({"Run(1)", "Run(2)", "Activate(2, false)",
                                                    "RemoveActiveConf(2)", "SetConfKind(0)"}));
  EXPECT_TRUE(m_interp->ConfDone(2));
  EXPECT_FALSE(m_interp->ConfDone(1));
  // ONCONF 2 finds confrontation 2 done, so its body raises $n from 0 to 1. This step logs no Run
  // calls, as the next Take shows: stepping the confrontations is left to RunConfs.
  EXPECT_EQ(m_interp->Run(true), CInterp::IRC_RUNNING);
  EXPECT_EQ(Var("n"), 1u);
  m_interp->EndConf(1);
  m_interp->EndConf(1);  // no longer active
  EXPECT_EQ(m_adv.Take(),
            std::vector<std::string>({"Activate(1, false)", "RemoveActiveConf(1)", "SetConfKind(0)",
                                      "SetConfStarted(false)", "SetConfRunning(false)",
                                      "SetConfEnded(true)"}));
  EXPECT_EQ(m_interp->GetActiveConfs(), 0);
  const std::string trace = TakeTrace();
  EXPECT_NE(trace.find("INFO: CInterp::ActivateConf ( 7 )\n"), std::string::npos);
  const size_t end = trace.find("INFO: CInterp::EndConf ( 2 )");
  ASSERT_NE(end, std::string::npos);
  // The search starts at the EndConf line, which proves the order of the two messages and not just
  // their presence.
  EXPECT_NE(trace.find("****** CAEngine : RemoveConf *****", end), std::string::npos);
  // An unknown number counts as not done, and unlike ActivateConf(7) it draws a warning.
  EXPECT_FALSE(m_interp->ConfDone(9));
  EXPECT_NE(TakeTrace().find("** WARNING: \xE9"
                             "chec CInterp::ConfDone (9) : confrontation inexistante...\n"),
            std::string::npos);
}

TEST_F(Confs, ScriptInstructionsAndTheEndOfAChapter) {
  Chapter(Block(1) + Block(2), "ACTIVATE 1\nACTIVATE _C\nENDCONF 1\n");
  // One step runs all three instructions: 1 and 2 become active, then 1 ends, which leaves only 2
  // for the chapter change below.
  EXPECT_EQ(m_interp->Run(true), CInterp::IRC_RUNNING);
  EXPECT_EQ(m_adv.activeConfs.size(), 1u);
  m_adv.Take();
  // The next chapter deletes the confrontations: the active one leaves the engine first.
  Chapter(Block(3));
  // The order matters: confrontation 2 is ended while its object still exists, then both old
  // objects are deleted, and only then is the new one created.
  EXPECT_EQ(m_adv.Take(),
            std::vector<std::string>({"Activate(2, false)", "RemoveActiveConf(2)", "SetConfKind(0)",
                                      "SetConfStarted(false)", "SetConfRunning(false)",
                                      "SetConfEnded(true)", "~Confrontation(1)",
                                      "~Confrontation(2)", "NewConfrontation(3)"}));
  EXPECT_TRUE(m_adv.activeConfs.empty());
  // So does the end of the game.
  m_interp->ActivateConf(3);
  m_adv.Take();
  m_interp.reset();
  const std::vector<std::string> calls = m_adv.Take();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "Activate(3, false)");
  EXPECT_EQ(calls.back(), "~Confrontation(3)");
  EXPECT_TRUE(m_adv.activeConfs.empty());
}

}  // namespace
