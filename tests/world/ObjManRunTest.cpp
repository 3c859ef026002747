// The object manager's entity clock, its frame step (projectiles, entities, exits and doors,
// effects) and its walks, over a recording decor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "DbText.h"
#include "DbWriter.h"
#include "ObjManFixture.h"
#include "TestSupport.h"
#include "framework/Clock.h"
#include "platform/Clock.h"

namespace {

using namespace objmantest;

// The virtual clock counts kSecond units to the second while StepTime answers in seconds, so the
// tests scale times on the way in and compare plain seconds on the way out.
constexpr uint64_t kSecond = 1000000;

TEST_F(ObjManTest, TheClockLeavesOutTheTimeBetweenAFreezeAndItsUnfreeze) {
  // Each case: seconds before the freeze, frozen, after the unfreeze; the step covers the two
  // outer spans only.
  const struct {
    int nested;
    double before, frozen, after;
  } cases[] = {{1, 2, 5, 1}, {2, 0.5, 5, 3}, {3, 0, 7, 0.25}};
  for (const auto& c : cases) {
    // The result is dropped on purpose: the call starts a new span, so time left over from the
    // previous case is not counted in this one.
    man->StepTime();
    platform::AdvanceVirtualClock(uint64_t(c.before * kSecond));
    // The frozen time is split evenly over the nested freezes, so time also passes between one
    // freeze and the next. In the second case 5 s become 2.5 s after each of two freezes.
    for (int i = 0; i < c.nested; ++i) {
      man->FreezeTime();
      platform::AdvanceVirtualClock(uint64_t(c.frozen / c.nested * kSecond));
    }
    for (int i = 0; i < c.nested; ++i) {
      // Checked before each unfreeze: with three freezes the clock must still be frozen after the
      // first and second unfreeze, and only the third releases it.
      EXPECT_TRUE(man->m_bFrozen) << "inner unfreezes keep the clock frozen";
      man->UnFreezeTime();
    }
    EXPECT_FALSE(man->m_bFrozen);
    platform::AdvanceVirtualClock(uint64_t(c.after * kSecond));
    // The first case gives 2 + 1 = 3 s out of 8 s elapsed. The tolerance absorbs the fractions cut
    // off by the conversion to whole clock units.
    EXPECT_NEAR(man->StepTime(), c.before + c.after, 1e-3) << c.nested;
  }
}

TEST_F(ObjManTest, AStepWhileFrozenTakesThePendingTime) {
  man->StepTime();
  platform::AdvanceVirtualClock(2 * kSecond);
  man->FreezeTime();
  platform::AdvanceVirtualClock(4 * kSecond);
  // The freeze banked the 2 s that ran before it, and the 4 s since then do not count. This step
  // also uses up the bank, which is why the step after the unfreeze gives 0.5 and not 2.5.
  EXPECT_NEAR(man->StepTime(), 2.0, 1e-3);
  platform::AdvanceVirtualClock(4 * kSecond);
  man->UnFreezeTime();
  platform::AdvanceVirtualClock(kSecond / 2);
  EXPECT_NEAR(man->StepTime(), 0.5, 1e-3);
  // A reset forgets what was banked.
  platform::AdvanceVirtualClock(kSecond);
  man->FreezeTime();
  man->UnFreezeTime();
  // The freeze above banked one second and the unfreeze keeps it. Without the reset the next step
  // would return 1.0.
  man->ResetTime();
  EXPECT_NEAR(man->StepTime(), 0.0, 1e-3);
}

TEST_F(ObjManTest, APlaceLoadDuringAPauseKeepsTheWorldPaused) {
  man->StepTime();
  man->FreezeTime();  // the world paused
  platform::AdvanceVirtualClock(5 * kSecond);
  // A place loads: the clock is reset and frozen around the load, as the world engine does.
  man->ResetTime();
  // The reset must leave the pause's freeze in force. This freeze is then the second one, so the
  // load's own unfreeze only brings the depth from 2 back to 1.
  man->FreezeTime();
  platform::AdvanceVirtualClock(3 * kSecond);
  man->UnFreezeTime();
  EXPECT_TRUE(man->m_bFrozen) << "still paused";
  platform::AdvanceVirtualClock(kSecond);
  man->UnFreezeTime();  // resumed
  platform::AdvanceVirtualClock(kSecond / 4);
  // The 5, 3 and 1 s all passed while frozen, so only the quarter second after the last unfreeze
  // remains.
  EXPECT_NEAR(man->StepTime(), 0.25, 1e-3);
}

TEST_F(ObjManTest, AnUnfreezeWithoutAFreezeIsAnAssertion) {
  testsupport::AssertionsThrow asserts;
  EXPECT_THROW(man->UnFreezeTime(), testsupport::AssertionFailure);
  // The refused unfreeze must not have changed the freeze depth: a balanced pair passes here, and
  // only the extra call after it asserts again.
  man->FreezeTime();
  man->UnFreezeTime();
  EXPECT_THROW(man->UnFreezeTime(), testsupport::AssertionFailure);
}

TEST_F(ObjManTest, RunGoesProjectilesEntitiesThenEffects) {
  man->m_pFXMan = new FakeFXMan(&fx);
  // The second argument settles the projectile's fate: 70 with -1 is deleted during the step, 71
  // with 0 stays in the list.
  man->m_Lists[LIST_PROJECTILES].Insert(new FakeProjectile(70, -1, &log));
  man->m_Lists[LIST_PROJECTILES].Insert(new FakeProjectile(71, 0, &log));
  // The two numbers are the entity's own number and its module. The number 71 of "flying" matches
  // the second projectile, which is what ties the two together.
  Add(LIST_CHARACTERS, "hero", "wen", 1, 4);
  Add(LIST_CHARACTERS, "far", "per", 2, 5);      // a character runs in any module
  Add(LIST_CHARACTERS, "flying", "per", 71, 4);  // moved by its projectile, not run
  // Both boxes stand in the characters list like "far", so the type name and not the list decides:
  // "far" runs in module 5, while "box there" in the same module does not.
  Add(LIST_CHARACTERS, "box here", "objet_int", 3, 4);
  Add(LIST_CHARACTERS, "box there", "objet_int", 4, 5);  // another module: left alone
  Frames(1);
  EXPECT_EQ(log,
            (std::vector<std::string>{"projectile 70", "projectile deleted 70", "projectile 71",
                                      "run hero", "run far", "run box here"}));
  EXPECT_EQ(man->m_Lists[LIST_PROJECTILES].GetCount(), 1);
  EXPECT_EQ(decor.log.front(), "purge");
  EXPECT_EQ(fx.back(), "run");

  // A failing entity ends the step: neither the entities after it nor the effects run.
  log.clear();
  fx.clear();
  // Entity 2 is "far". Its failure makes the step answer 0, and "box here", which ran after it in
  // the first step, is now missing from the log.
  static_cast<RecordingEntite*>(man->FindEntite(2))->answer = false;
  EXPECT_EQ(Frames(1), 0);
  EXPECT_EQ(log, (std::vector<std::string>{"projectile 71", "run hero", "run far"}));
  EXPECT_TRUE(fx.empty());
}

TEST_F(ObjManTest, AnEntityReleasedDuringItsStepLetsTheOthersRun) {
  Add(LIST_CHARACTERS, "first", "per", 1, 4);
  // This entity is released through the manager while the manager is still walking the list, so
  // the walk must not depend on the current entity surviving its own step.
  Add(LIST_CHARACTERS, "leaving", "per", 2, 4)->releasedBy = man.get();
  Add(LIST_CHARACTERS, "last", "per", 3, 4);
  Frames(1);
  EXPECT_EQ(log, (std::vector<std::string>{"run first", "run leaving", "run last"}));
  EXPECT_EQ(man->FindEntite(2), nullptr);
  EXPECT_EQ(man->m_Lists[LIST_CHARACTERS].GetCount(), 2);
}

TEST_F(ObjManTest, TheEntityUnderTheCursorKeepsItsHighlight) {
  CEntite* pointed = Add(LIST_CHARACTERS, "pointed", "per", 1, 4);
  CEntite* other = Add(LIST_CHARACTERS, "other", "per", 2, 4);
  // Both start highlighted, so the cursor is the only difference between them when the step
  // decides which highlight fades.
  for (CEntite* e : {pointed, other}) e->m_bHighlightOn = true;
  man->m_pCursorEntite = pointed;
  Frames(1);
  EXPECT_FALSE(pointed->m_bHighlightRestart) << "no fade-back started";
  EXPECT_TRUE(other->m_bHighlightRestart) << "fading back";
}

TEST_F(ObjManTest, AnExitWithoutDoorMovesAtOnceAndReportsOnlyForTheTrackedEntity) {
  CGFrameNode* box = decor.AddBox(true, 21, 5, 300, 40);
  RecordingEntite* hero = Add(LIST_CHARACTERS, "Wen", "wen", 1, 4);
  RecordingEntite* other = Add(LIST_CHARACTERS, "Ida", "wen", 2, 4);
  CExitInfo exit;
  exit.id = 20;
  exit.targetBox = 21;
  // Exits are keyed by the number of the entity using them, and the 4 matches the module both
  // entities stand in.
  decor.exits[1] = {exit, 4};
  decor.exits[2] = {exit, 4};
  hero->m_Target = CVector(1, 2, 3);
  // Emptying the trace first leaves only this step's messages for the searches below.
  trace->Take();
  // The second argument is the tracked entity. Its module change makes the step answer 2; further
  // down, where only the untracked hero crosses, the answer is 0.
  EXPECT_EQ(Frames(1, other), 2);
  EXPECT_EQ(hero->m_nMod, 5);
  EXPECT_EQ(other->m_nMod, 5);
  std::string lines = trace->Take();
  // The literal is broken after \xE9 because the following "e" is a hex digit and would be read as
  // part of the escape.
  EXPECT_NE(lines.find("INFO: Entit\xE9 Wen change de module: de module #4 vers entr\xE9"
                       "e #21 \r\n(module #5)\n"),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("INFO: Entit\xE9 Ida change de module: de module #4 vers entr\xE9"
                       "e #21 \r\n(module #5)\n"),
            std::string::npos);
  // Only the tracked entity changes the current module, the exit's flag and its goals.
  EXPECT_EQ(decor.module, 5);
  // Both entities crossed exit 20, yet the decor is told once, for the tracked one. The hero's
  // goal likewise keeps the x of 1 set before the step.
  EXPECT_EQ(std::count(decor.log.begin(), decor.log.end(), "crossed 20"), 1);
  EXPECT_TRUE(other->m_bLastReached);
  EXPECT_FLOAT_EQ(other->m_Target.x, 0.0f);
  EXPECT_FLOAT_EQ(hero->m_Target.x, 1.0f);
  CVector p;
  // Both positions are taken relative to RootFrame so that they can be compared whatever frames
  // the two hang from. The height is not compared.
  hero->m_Frame.GetPosition(p, RootFrame);
  CVector b;
  box->m_Frame.GetPosition(b, RootFrame);
  EXPECT_NEAR(p.x, b.x, 1e-3);
  EXPECT_NEAR(p.z, b.z, 1e-3);

  // An untracked entity crossing gives 0; an exit keeping the position leaves the spawn alone.
  exit.keepPosition = true;
  // The hero is in module 5 since the first crossing, so the exit is now paired with 5.
  decor.exits[1] = {exit, 5};
  decor.AddBox(true, 21, 6, 0, 0);  // not found: the first box 21 wins
  hero->m_Frame.SetPosition(RootFrame, CVector(7, 0, 7));
  EXPECT_EQ(Frames(1, other), 0);
  hero->m_Frame.GetPosition(p, RootFrame);
  // The hero stays at 7, where it was put by hand, instead of being moved to the destination box.
  EXPECT_NEAR(p.x, 7.0f, 1e-3);
}

TEST_F(ObjManTest, AMissingDestinationBoxIsFatal) {
  Add(LIST_CHARACTERS, "Wen", "wen", 1, 4);
  CExitInfo exit;
  exit.id = 20;
  // No box is added in this test, so the lookup of 99 must fail. The exception is caught by hand
  // because its text, with the exit's and the box's numbers, is checked too.
  exit.targetBox = 99;
  decor.exits[1] = {exit, 4};
  try {
    Frames(1);
    FAIL() << "no fatal error";
  } catch (const std::domain_error& e) {
    EXPECT_STREQ(e.what(),
                 "Trigger #20: boite de destination #99 pas d\xE9"
                 "finie...");
  }
}

TEST_F(ObjManTest, CharactersAtClosedDoorsWaitForTheOneBeingOpened) {
  decor.AddBox(true, 21, 5, 300, 0);
  RecordingEntite* first = Add(LIST_CHARACTERS, "Wen", "wen", 1, 4);
  RecordingEntite* second = Add(LIST_CHARACTERS, "Ida", "wen", 2, 4);
  RecordingEntite* door1 = Add(LIST_CHARACTERS, "porte1", "door", 50, 4, "porte");
  RecordingEntite* door2 = Add(LIST_CHARACTERS, "porte2", "door", 51, 4, "porte");
  CDoor* d1 = AddDoor(1, door1, false, false);
  CDoor* d2 = AddDoor(2, door2, false, false);
  CExitInfo exit;
  exit.targetBox = 21;
  exit.id = 20;
  exit.door = 1;
  // Each character has its own door but both exits lead to box 21, so nothing except the wait for
  // the door being opened puts them in order.
  decor.exits[1] = {exit, 4};
  exit.id = 30;
  exit.door = 2;
  decor.exits[2] = {exit, 4};

  Frames(2);
  // The manager holds one opening door at a time. While it is door 1, the second character cannot
  // start on door 2.
  EXPECT_EQ(man->m_pOpeningDoor, d1);
  ASSERT_NE(first->m_EndCallbacks.GetHead(), nullptr);
  EXPECT_STREQ(first->m_EndCallbacks.GetHead()->GetName(), "pause - porte");
  EXPECT_EQ(first->m_StateName, "pause - porte");
  // The second one waits: a walk event, no callback, its door untouched.
  EXPECT_EQ(second->m_EndCallbacks.GetHead(), nullptr);
  EXPECT_EQ(d2->m_nStatus, 0u);
  EXPECT_EQ(first->m_nMod, 4);
  EXPECT_EQ(second->m_nMod, 4);

  // The wait ends: door 1 opens, then the first character goes through with a walk event.
  // Nobody is tracked: the current module stays the doors' own, where they run.
  for (int i = 0; i < 40 && first->m_nMod == 4; ++i) Frames(1);
  // The loop gives up after 40 steps, so a door that never opens fails these checks instead of
  // hanging the test.
  EXPECT_TRUE(d1->m_bOpen);
  EXPECT_EQ(first->m_nMod, 5);
  // The mark must be cleared once the first character is through, or the second one would wait
  // forever.
  EXPECT_EQ(man->m_pOpeningDoor, nullptr);
  // Then the second character's door opens in its turn.
  for (int i = 0; i < 40 && second->m_nMod == 4; ++i) Frames(1);
  EXPECT_TRUE(d2->m_bOpen);
  EXPECT_EQ(second->m_nMod, 5);
}

TEST_F(ObjManTest, AnOpenDoorGivesAWalkEventAndTheMoveInTheSameStep) {
  decor.AddBox(true, 21, 5, 300, 0);
  RecordingEntite* hero = Add(LIST_CHARACTERS, "Wen", "wen", 1, 4);
  RecordingEntite* door = Add(LIST_CHARACTERS, "porte1", "door", 50, 4, "porte");
  AddDoor(1, door, true, false);
  CExitInfo exit;
  exit.id = 20;
  exit.targetBox = 21;
  exit.door = 1;
  decor.exits[1] = {exit, 4};
  // Unlike the closed doors above, an open one needs no pause: the tracked hero changes module
  // within a single step, hence the answer 2.
  EXPECT_EQ(Frames(1, hero), 2);
  EXPECT_EQ(hero->m_nMod, 5);
  ASSERT_NE(hero->m_Events.GetTail(), nullptr);
  EXPECT_EQ(hero->m_Events.GetTail()->m_nId, 1);
}

TEST_F(ObjManTest, ARefusedDoorWaitMarksNoDoor) {
  decor.AddBox(true, 21, 5, 300, 0);
  // Without a "pause - porte" state the callback is refused.
  Put(0, "AUT/simple.aut", State("pause", "", "") + "end\n");
  Add(LIST_CHARACTERS, "Wen", "wen", 1, 4, "simple");
  RecordingEntite* door = Add(LIST_CHARACTERS, "porte1", "door", 50, 4, "porte");
  CDoor* d = AddDoor(1, door, false, false);
  CExitInfo exit;
  exit.id = 20;
  exit.targetBox = 21;
  exit.door = 1;
  decor.exits[1] = {exit, 4};
  // Several steps are run so that the refusal is also met again on later tries, with the same
  // outcome.
  Frames(3);
  // A door marked here would have no callback to finish its opening, and the mark would hold back
  // characters at other doors.
  EXPECT_EQ(man->m_pOpeningDoor, nullptr);
  EXPECT_EQ(d->m_nStatus, 0u);
  EXPECT_FALSE(d->m_bOpen);
}

TEST_F(ObjManTest, WalksFollowPlaceModuleLinksAndFlags) {
  Add(LIST_CHARACTERS, "hero", "wen", 1, 4);
  Add(LIST_CHARACTERS, "next door", "per", 2, 5);
  Add(LIST_CHARACTERS, "far", "per", 3, 6);
  Add(LIST_DECOR, "vase", "objet_dec", 10, 4);
  Add(LIST_FIXED_DECOR, "pillar", "objet_dec", 11, 4);
  // Being disabled, the key shows up only in the last case, which asks for inactive entities. The
  // invisible ghost is the reverse: that case drops it because it wants visible ones only.
  Add(LIST_OBJECTS, "key", "objet_int", 12, 4)->Enable(false);
  Add(LIST_OBJECTS, "ghost", "objet_int", 13, 4)->m_bVisible = false;
  // The alter ego shares number 1 with the hero and appears in none of the expected walks.
  Add(LIST_ALTER_EGOS, "ego", "per", 1, 4);
  // The link makes a walk of module 4 take in "next door" from module 5. Module 6 has no link, so
  // "far" is found only from there or by a walk of all modules.
  decor.links.insert({4, 5});
  const struct {
    int32_t module;
    // The flags in turn: visible entities only, fixed decor left out (the pillar goes), and
    // inactive entities let in.
    bool visible, skip, inactive;
    std::vector<std::string> expected;
  } cases[] = {
      {-1, false, false, false, {"hero", "next door", "far", "vase", "pillar", "ghost"}},
      {-1, false, true, false, {"hero", "next door", "far", "vase", "ghost"}},
      {4, false, false, false, {"hero", "next door", "vase", "pillar", "ghost"}},
      {6, false, false, false, {"far"}},
      {4, true, true, true, {"hero", "next door", "vase", "key"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Walk(c.module, c.visible, c.skip, c.inactive), c.expected) << c.module;
  // Another place's entities and a manager without place yield nothing.
  decor.place = 2;
  // Even the widest walk, with all modules and inactive entities included, comes back empty.
  EXPECT_TRUE(Walk(-1, false, false, true).empty());
  decor.place = -1;
  EXPECT_TRUE(Walk(-1, false, false, true).empty());
}

TEST_F(ObjManTest, EntiteModuleAnswersForTheControlledCharacter) {
  Add(LIST_CHARACTERS, "hero", "wen", 1, 4);
  Add(LIST_OBJECTS, "key", "objet_int", 12, 6);
  int32_t module = 0;
  // The number -1 stands for the controlled character, here the hero. Below, the module is set
  // through -1 and read back through 1 to show that both reach the same entity.
  ASSERT_TRUE(man->EntiteModule(-1, module));
  EXPECT_EQ(module, 4);
  ASSERT_TRUE(man->EntiteModule(12, module));
  EXPECT_EQ(module, 6);
  EXPECT_TRUE(man->SetEntiteModule(-1, 5));
  ASSERT_TRUE(man->EntiteModule(1, module));
  EXPECT_EQ(module, 5);
  trace->Take();
  // An unknown number makes both calls return false and leave a warning, rather than assert.
  EXPECT_FALSE(man->EntiteModule(77, module));
  EXPECT_FALSE(man->SetEntiteModule(77, 5));
  std::string lines = trace->Take();
  EXPECT_NE(lines.find("** WARNING: \xE9"
                       "chec CObjMan::EntiteModule(77) : entit\xE9 inexistante...\n"),
            std::string::npos);
  EXPECT_NE(lines.find("** WARNING: \xE9"
                       "chec CObjMan::SetEntiteModule(77, 5) : entit\xE9 inexistante...\n"),
            std::string::npos);
}

TEST_F(ObjManTest, FixedDecorObjectsAreSwitchedByTheirNumber) {
  CEntite* pillar = Add(LIST_FIXED_DECOR, "Pillar", "objet_dec", 11, 4);
  Add(LIST_DECOR, "Vase", "objet_dec", 10, 4);
  // The switch goes from number to name to entity: 3 gives "pillar", which finds the entity
  // "Pillar", so case does not matter. The entity's own number, 11, plays no part.
  decor.fixed.Insert(new CNode("pillar", 3, 0));
  decor.fixed.Insert(new CNode("vase", 4, 0));
  EXPECT_TRUE(man->EnableObjetDecorFixe(3, false));
  EXPECT_FALSE(pillar->m_bActive);
  EXPECT_FALSE(man->ObjetDecorFixeActif(3));
  EXPECT_TRUE(man->EnableObjetDecorFixe(3, true));
  EXPECT_TRUE(man->ObjetDecorFixeActif(3));
  trace->Take();
  // Two different failures: 9 has no node at all, while 4 leads to the vase, which exists but
  // stands in the ordinary decor list and not the fixed one.
  EXPECT_FALSE(man->EnableObjetDecorFixe(9, true));
  EXPECT_FALSE(man->ObjetDecorFixeActif(4));
  std::string lines = trace->Take();
  EXPECT_NE(lines.find("** WARNING: \xE9"
                       "chec CObjMan::EnableObjetDecorFixe(9, true) : objet d\xE9"
                       "cor inexistant...\n"),
            std::string::npos);
  EXPECT_NE(lines.find("** WARNING: \xE9"
                       "chec CObjMan::ObjetDecorFixeActif(4) : entit\xE9 'vase' pas un objet "
                       "d\xE9"
                       "cor fixe...\n"),
            std::string::npos);
}

}  // namespace
