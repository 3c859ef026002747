/*
 * Checks the effect commands of the engine against the fake world: loading at a box or floating,
 * starting, pausing, resuming, stopping and unloading. Each effect has a linker that holds its
 * flags, and the world is called only when the effect's area is current or when a pause or resume
 * finds no linker. The scope given at loading decides when the instance is released: with the
 * chapter, with the quest or with the engine. WorldCalls empties the record it returns, so the
 * order of the checks matters.
 */
#include <gtest/gtest.h>

#include "AdvTestSupport.h"

namespace {

class EffectTest : public AdvTest {
 protected:
  void SetUp() override {
    world.EnterArea(4);
    Engine().m_nQuest = 1;
    Engine().m_nChapter = 3;
  }
  std::string Flags(uint32_t effect) {
    const CAdvFX* fx = Engine().GetAdvFX(effect);
    if (!fx) return "none";
    // Adding '0' gives a readable digit only while the flags are 0 or 1.
    return std::string("start ") + char('0' + fx->m_bStart) + " stop " + char('0' + fx->m_bStop) +
           " pause " + char('0' + fx->m_bPause) + " resume " + char('0' + fx->m_bResume);
  }
};

TEST_F(EffectTest, LoadingAtABoxLoadsOnlyInTheCurrentArea) {
  EXPECT_TRUE(Engine().LoadVFXBox(1, 30, 5, 4, true));
  // Area 7 is not the current one, so this makes a linker that remembers box 6 but stays disabled,
  // and the command still succeeds.
  EXPECT_TRUE(Engine().LoadVFXBox(2, 31, 6, 7, false));
  EXPECT_EQ(WorldCalls(), Calls{"LoadVFX(30, 5, 4, true)"});
  EXPECT_TRUE(Engine().GetAdvFX(30)->IsEnabled());
  EXPECT_FALSE(Engine().GetAdvFX(31)->IsEnabled());
  EXPECT_EQ(Engine().GetAdvFX(31)->m_nBox, 6u);
  world.refuse.insert("LoadVFX");
  EXPECT_FALSE(Engine().LoadVFXBox(1, 32, 5, 4, true));
  EXPECT_NE(Engine().GetAdvFX(32), nullptr);  // the linker stays for the next entry
}

TEST_F(EffectTest, FlagsAndWorldCallsOfTheEffectCommands) {
  Engine().LoadVFXBox(1, 30, 5, 4, true);
  Engine().LoadVFXBox(1, 31, 6, 7, true);
  WorldCalls();
  struct Case {
    const char* op;
    uint32_t effect;
    bool result;
    Calls calls;
    const char* flags;
  };
  // The rows run in order on the same two effects, so each expected flag set builds on the row
  // before; moving a row changes the results. Pause and resume leave the start flag at 1 and clear
  // each other, while start and stop clear everything but their own flag.
  const Case cases[] = {
      {"Start", 30, true, {"StartVFX(30)"}, "start 1 stop 0 pause 0 resume 0"},
      {"Pause", 30, true, {"PauseVFX(30)"}, "start 1 stop 0 pause 1 resume 0"},
      {"Resume", 30, true, {"ResumeVFX(30)"}, "start 1 stop 0 pause 0 resume 1"},
      {"Stop", 30, true, {"StopVFX(30)"}, "start 0 stop 1 pause 0 resume 0"},
      // Area 7 is not current: flags only, and a pause or resume answers true.
      {"Start", 31, true, {}, "start 1 stop 0 pause 0 resume 0"},
      {"Pause", 31, true, {}, "start 1 stop 0 pause 1 resume 0"},
      {"Resume", 31, true, {}, "start 1 stop 0 pause 0 resume 1"},
      {"Pause", 31, true, {}, "start 1 stop 0 pause 1 resume 0"},
      {"Start", 31, true, {}, "start 1 stop 0 pause 0 resume 0"},
      {"Stop", 31, true, {}, "start 0 stop 1 pause 0 resume 0"},
      // No linker: start and stop fail, pause and resume go to the world as they are.
      {"Start", 99, false, {}, "none"},
      {"Stop", 99, false, {}, "none"},
      {"Pause", 99, false, {"PauseVFX(99)"}, "none"},
      {"Resume", 99, false, {"ResumeVFX(99)"}, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " " + std::to_string(c.effect));
    const std::string op = c.op;
    bool result = false;
    if (op == "Start") result = Engine().StartVFX(c.effect);
    if (op == "Stop") result = Engine().StopVFX(c.effect);
    if (op == "Pause") result = Engine().PauseVFX(c.effect);
    if (op == "Resume") result = Engine().ResumeVFX(c.effect);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(WorldCalls(), c.calls);
    EXPECT_EQ(Flags(c.effect), c.flags);
  }
  // The last row stopped 31, so it is paused again here; 30 stays stopped and therefore not
  // paused.
  Engine().PauseVFX(31);
  EXPECT_TRUE(Engine().VFXPaused(31));
  EXPECT_FALSE(Engine().VFXPaused(30));
  EXPECT_FALSE(Engine().VFXPaused(99));
  EXPECT_FALSE(Engine().VFXDone(30));
  EXPECT_FALSE(Engine().VFXDone(99));
}

TEST_F(EffectTest, ARefusedDuplicateLeavesTheFirstEffectLoaded) {
  EXPECT_TRUE(Engine().LoadVFXBox(1, 30, 5, 4, true));
  WorldCalls();
  EXPECT_FALSE(Engine().LoadVFXBox(1, 30, 8, 4, true));
  // The refusal comes before any world call: loading or releasing 30 here would disturb the
  // instance the first linker stands for.
  EXPECT_EQ(WorldCalls(), Calls{});
  EXPECT_TRUE(world.effects.count(30));
  EXPECT_EQ(Engine().GetAdvFX(30)->m_nBox, 5u);
  // Another scope may hold the same effect id.
  EXPECT_TRUE(Engine().LoadVFXBox(0, 30, 8, 7, true));
}

TEST_F(EffectTest, UnloadingAndClosingScopesReleaseTheInstances) {
  Engine().LoadVFXBox(1, 30, 5, 4, true);
  Engine().LoadVFXBox(2, 31, 5, 4, true);
  Engine().LoadVFXBox(0, 32, 5, 4, true);
  EXPECT_TRUE(Engine().LoadVFXFloat(2, 40));
  EXPECT_TRUE(Engine().LoadVFXFloat(1, 41));
  EXPECT_FALSE(Engine().LoadVFXFloat(3, 42));
  // Both accented words are split after \xE9, since the c and the e that follow are hex digits and
  // would join the escape.
  EXPECT_EQ(Trace(),
            "** WARNING: \xE9"
            "chec CAEngine::LoadVFXFloat() : port\xE9"
            "e 3 invalide...\n\r\n");
  WorldCalls();

  EXPECT_TRUE(Engine().UnloadVFX(30));
  // The first unload removed the linker, so the second has nothing to release and fails.
  EXPECT_FALSE(Engine().UnloadVFX(30));
  EXPECT_EQ(WorldCalls(), Calls{"ReleaseVFX(30)"});
  EXPECT_EQ(Engine().GetAdvFX(30), nullptr);

  // Effects 31 and 40 have scope 2; the one loaded at a box and the floating one go alike.
  Engine().CloseChapterLinkers();
  EXPECT_EQ(WorldCalls(), (Calls{"ReleaseVFX(31)", "ReleaseVFX(40)"}));
  Engine().CloseQuestLinkers();
  EXPECT_EQ(WorldCalls(), Calls{"ReleaseVFX(41)"});
  // Scope 0 outlasts chapter and quest, so 32 is released only when the engine goes.
  DestroyEngine();
  EXPECT_EQ(WorldCalls(), Calls{"ReleaseVFX(32)"});
  EXPECT_TRUE(world.effects.empty());
}

TEST_F(EffectTest, SyncStateForgetsTheStartOfAFinishedEffect) {
  Engine().LoadVFXBox(1, 30, 5, 4, true);
  Engine().StartVFX(30);
  CAdvFX* fx = Engine().GetAdvFX(30);
  // The effect is still running, so this first call must leave the start flag alone; only the
  // world's done mark clears it.
  fx->SyncState();
  EXPECT_EQ(fx->m_bStart, 1);
  world.effects[30].done = true;
  fx->SyncState();
  EXPECT_EQ(fx->m_bStart, 0);
}

}  // namespace
