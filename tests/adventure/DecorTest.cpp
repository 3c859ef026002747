/*
 * Checks how the engine's commands for decor sounds, decor objects and exits act on a fake world
 * that logs the calls it receives. A command goes through a linker filed by family, area and id:
 * in the current area the change reaches the world at once, in another area the linker just holds
 * the flag until Update(). WorldCalls() hands over the log and empties it, so a bare call drops
 * what the setup logged.
 */
#include <gtest/gtest.h>

#include "AdvTestSupport.h"

namespace {

class DecorTest : public AdvTest {
 protected:
  void SetUp() override {
    world.EnterArea(4);
    Engine().m_nQuest = 1;
    Engine().m_nChapter = 3;
  }
};

TEST_F(DecorTest, TheExitsEntityWordFollowsTheExit) {
  world.exits[50] = true;
  world.exitEntities[50] = 77;
  world.entities[77] = 0;
  EXPECT_TRUE(Engine().EnableExitMod(1, 50, 4, false));
  // The exit is switched first, then its record leads to entity 77, whose word is written last.
  // Off is written as 32, not 0, so the zero set above cannot pass for a write.
  EXPECT_EQ(WorldCalls(), (Calls{"EnableExitToMod(50, false)", "FindExitToMod(50)",
                                 "FindEntite(77)", "SetEntiteExitState(77, 32)"}));
  EXPECT_FALSE(world.exits[50]);
  EXPECT_TRUE(Engine().EnableExitMod(1, 50, 4, true));
  EXPECT_EQ(world.entities[77], CAEngine::kExitOn);
  EXPECT_TRUE(world.exits[50]);

  // An exit whose entity no entity list holds, and an exit with no record, touch no entity.
  world.exits[51] = true;
  // Entity 78 is missing from world.entities, so its chain stops at FindEntite(78). Exit 52 gets
  // no entry here and stops one step earlier, at FindExitToMod(52).
  world.exitEntities[51] = 78;
  world.exits[52] = true;
  WorldCalls();
  EXPECT_TRUE(Engine().EnableExitMod(1, 51, 4, false));
  EXPECT_TRUE(Engine().EnableExitMod(1, 52, 4, false));
  EXPECT_EQ(WorldCalls(),
            (Calls{"EnableExitToMod(51, false)", "FindExitToMod(51)", "FindEntite(78)",
                   "EnableExitToMod(52, false)", "FindExitToMod(52)"}));
}

TEST_F(DecorTest, ANewLinkerStartsFromTheDecorOnlyForDecorSoundsAndObjects) {
  // The states are chosen to show which linkers ignore the decor: a sound that is off still gives
  // an active linker in area 7, and an exit that is on gives an inactive one in area 4.
  world.decorSounds[60] = false;
  world.decorObjects[61] = false;
  world.exits[62] = true;
  struct Case {
    const char* kind;
    uint32_t area;
    bool active;
  };
  // Made in the current area (4) or in another (7).
  const Case cases[] = {
      {"sound", 4, false}, {"object", 4, false}, {"exit", 4, false},
      {"sound", 7, true},  {"object", 7, true},  {"exit", 7, true},
  };
  IAdvWorld* w = &world;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " in area " + std::to_string(c.area));
    const std::string kind = c.kind;
    std::unique_ptr<CLinkDecor> linker;
    if (kind == "sound") linker = std::make_unique<CLinkDecSnd>(1, 60, c.area, w);
    if (kind == "object") linker = std::make_unique<CLinkObjDec>(1, 61, c.area, w);
    // The exit's linker ignores the decor: made in the current area it starts inactive, and the
    // command that makes it sets the flag next.
    if (kind == "exit") linker = std::make_unique<CLinkExitMod>(1, 62, c.area, w);
    EXPECT_EQ(linker->IsActive(), c.active);
  }
}

TEST_F(DecorTest, ADecorLinkerKeepsItsFlagWhenTheDecorRefuses) {
  world.decorSounds[60] = true;
  world.decorObjects[61] = true;
  world.exits[62] = true;
  struct Case {
    const char* kind;
    uint32_t id;
    const char* refused;
    Calls calls;
  };
  // The exit row expects a second call because the exit's record is looked up even after the
  // refusal.
  const Case cases[] = {
      {"sound", 60, "EnableSound", {"EnableSound(60, false)"}},
      {"object", 61, "EnableObjetDecorFixe", {"EnableObjetDecorFixe(61, false)"}},
      {"exit", 62, "EnableExitToMod", {"EnableExitToMod(62, false)", "FindExitToMod(62)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::string kind = c.kind;
    auto enable = [&](bool on) {
      if (kind == "sound") return Engine().EnableDecSound(1, c.id, 4, on);
      if (kind == "object") return Engine().EnableObjetDecor(1, c.id, 4, on);
      return Engine().EnableExitMod(1, c.id, 4, on);
    };
    auto linker = [&]() -> CLinkDecor* {
      CNodeList& family = kind == "sound"    ? Engine().m_DecSndLinkers
                          : kind == "object" ? Engine().m_ObjDecLinkers
                                             : Engine().m_ExitLinkers;
      return static_cast<CLinkDecor*>(FindAreaNode(family, 4)->m_Root.Find(c.id));
    };
    // Switching on first makes the linker and leaves it active, so a flag that survives the
    // refusal differs from the false asked for.
    EXPECT_TRUE(enable(true));
    ASSERT_TRUE(linker()->IsActive());
    world.refuse.insert(c.refused);
    WorldCalls();
    EXPECT_TRUE(enable(false));  // the command itself answers true
    EXPECT_EQ(WorldCalls(), c.calls);
    EXPECT_TRUE(linker()->IsActive());
    // SetActive() reports the refusal that the command hides. Once the refusal is lifted, the same
    // call goes through.
    EXPECT_FALSE(linker()->SetActive(false));
    world.refuse.clear();
    EXPECT_TRUE(linker()->SetActive(false));
    EXPECT_FALSE(linker()->IsActive());
  }
  EXPECT_NE(Trace().find("INFO: CLinkObjDec[61]::Enable(false)\n\r\n"), std::string::npos);
}

TEST_F(DecorTest, FlagsOfAnotherAreaAreAppliedWhenItIsCurrent) {
  world.EnterArea(7);
  EXPECT_TRUE(Engine().EnableDecSound(2, 60, 4, false));
  EXPECT_TRUE(Engine().EnableObjetDecor(2, 61, 4, false));
  EXPECT_TRUE(Engine().EnableExitMod(2, 62, 4, false));
  EXPECT_EQ(WorldCalls(), (Calls{"FindExitToMod(62)"}));  // the decor of area 7 has no exit 62
  // The same id at another scope finds the linker already there.
  EXPECT_TRUE(Engine().EnableDecSound(1, 60, 4, false));
  EXPECT_EQ(FindAreaNode(Engine().m_DecSndLinkers, 4)->m_Root.Find(60)->Scope(), 2);

  world.EnterArea(4);
  // The decor now says on while the three linkers still hold off from the commands above, so each
  // Update() has a change to push.
  world.decorSounds[60] = true;
  world.decorObjects[61] = true;
  world.exits[62] = true;
  WorldCalls();
  for (CNodeList* family :
       {&Engine().m_ExitLinkers, &Engine().m_DecSndLinkers, &Engine().m_ObjDecLinkers}) {
    CLinkerList& root = FindAreaNode(*family, 4)->m_Root;
    // Next() goes on from a position kept in the list, so the walk is rewound first.
    root.ResetWalk();
    while (CLinker* linker = root.Next()) EXPECT_TRUE(linker->Update());
  }
  EXPECT_EQ(WorldCalls(), (Calls{"EnableExitToMod(62, false)", "EnableSound(60, false)",
                                 "EnableObjetDecorFixe(61, false)"}));

  // A chapter's end takes its exits, never decor sounds or objects.
  Engine().CloseChapterLinkers();
  EXPECT_EQ(FindAreaNode(Engine().m_ExitLinkers, 4)->m_Root.Find(62), nullptr);
  EXPECT_NE(FindAreaNode(Engine().m_DecSndLinkers, 4)->m_Root.Find(60), nullptr);
  EXPECT_NE(Engine().GetLinkObjDec(61, 4), nullptr);
}

}  // namespace
