/*
 * Runs the use, shoot and give events against a recording world and checks what they do. An event
 * is built, wired and stepped with Run; a started action files callbacks on the hero's animation
 * states, world.Play fires them, and a later Run carries the action on from the status they left.
 * Checks read the return value, the queued messages, the world calls and the sound calls. Hands,
 * Messages, sound.Take and Trace are often called just to discard what came before, so a check
 * belongs to the steps right above it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EventFixture.h"
#include "adventure/EvtUse.h"
#include "adventure/Perso.h"
#include "adventure/SrvEvt.h"

namespace {

// The hero 9 knows the states of a use animation; the accessory is entity 40, the item 4 of
// inventory 1.
class UseTest : public EventFixture {
 protected:
  UseTest() {
    world.instantTurns = true;
    world.Automate(9, {"frappe", "prend", "range", "fx debut", "fx fin", "son"});
  }
  // The moments have state names of their own, which lets a test play the link, the effect, the
  // sound and the animation one at a time. Bare, in contrast, sets no state and no accessory.
  static CActionDesc Full() {
    CActionDesc a;
    a.item = 4;
    a.inventory = 1;
    a.code = 33;
    a.animState = "frappe";
    a.accessory = 40;
    a.linkState = "prend";
    a.unlinkState = "range";
    a.effectBegin = "fx debut";
    a.effectEnd = "fx fin";
    a.soundState = "son";
    return a;
  }
  static CActionDesc Bare() {
    CActionDesc a;
    a.item = 4;
    a.inventory = 1;
    return a;
  }
  // The world calls of these events, the hand and the bow included.
  Calls Hands() {
    Calls out;
    // Take empties the world's record, so calls outside this list are dropped here and cannot be
    // read later. A new kind of call made by an event goes unnoticed by these checks until its
    // prefix is added.
    for (std::string& c : world.Take())
      for (const char* prefix :
           {"ForcePause", "BeginOrientation", "RegisterCallback", "EntiteCallback", "QueueEvent",
            "SendEvent", "MoveVFXToEntite", "StartVFX", "StopVFX", "UnlinkVFX", "SetPauseLevel",
            "AttachMain", "DetachMain", "PrendArcForce", "SetBowZone", "OrienteEntiteVersEntite",
            "AddProjectile", "ClearStuckProjectiles", "ReleaseVFX"})
        if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
  }
};

// The first row is the plain accepted case. The cursor passes at -1 or on the target 20 and fails
// on 21; the item has to match together with its inventory, so 4 from inventory 0 is refused.
TEST_F(UseTest, WhatKeepsAUseFromStarting) {
  struct Case {
    const char* name;
    int32_t item, inventory, cursor;
    bool heroBusy, inZone, starts;
  };
  const Case cases[] = {
      {"the selected pair", 4, 1, -1, false, true, true},
      {"cursor on the target", 4, 1, 20, false, true, true},
      {"the item from another inventory", 4, 0, -1, false, true, false},
      {"another item", 5, 1, -1, false, true, false},
      {"nothing selected", -1, -1, -1, false, true, false},
      {"cursor on another entity", 4, 1, 21, false, true, false},
      {"hero not in a pause state", 4, 1, -1, true, true, false},
      {"outside the zone", 4, 1, -1, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world.cursor = c.cursor;
    world.busy.clear();
    if (c.heroBusy) world.busy.insert(9);
    world.inTrigger.clear();
    if (c.inZone) world.inTrigger.insert({9, 50});
    CEvtUse use(world, Desc(3), Full());
    Wire(use);
    Run(use, true, c.item, c.inventory);
    // Full has an animation, so a use that starts stays in a non-zero status after this one Run.
    // With Bare it would already be back at 0 and look as if it had not started.
    EXPECT_EQ(use.m_nStatus != 0, c.starts);
    // Clears the pause level that a started use forced on the hero, so that the next row does not
    // inherit it.
    world.automata[9].pauseLevel = 0;
    world.Take();
  }
}

TEST_F(UseTest, WithoutAnimationAUseCompletesInOneRun) {
  struct Case {
    const char* name;
    bool repeat, subTitleFirst;
    int32_t result;
    const char* messages;
  };
  const Case cases[] = {
      {"used up, line at the end", false, false, CEvent::kResultKeep | 2,
       "22(3,0,0) 5(70,ffffff,0) 7(80,0,0) 6(81,0,0)+record 2(4,1,0) 20(1,0,0) "},
      {"repeatable, line first", true, true, CEvent::kResultKeep,
       "5(70,ffffff,0) 22(3,0,0) 7(80,0,0) 6(81,0,0)+record 20(1,0,0) "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CActionDesc a = Bare();
    a.subTitleFirst = c.subTitleFirst;
    CEvtUse use(world, Desc(3, c.repeat), a);
    Wire(use);
    EXPECT_EQ(use.m_nKind, 0);
    world.Take();
    sound.Take();
    EXPECT_EQ(Run(use, true, 4, 1), c.result);
    EXPECT_EQ(Messages(use), c.messages);
    EXPECT_EQ(sound.Take(), (Calls{"Play(3, 0)", "SetVolume(3, 60)"}));
    EXPECT_EQ(Hands(), (Calls{"ForcePause(9, 2, true)", "BeginOrientation(9, 20)",
                              "MoveVFXToEntite(90, 9, \"mainD\", 1)", "StartVFX(90)", "StopVFX(90)",
                              "UnlinkVFX(90)", "ForcePause(9, -1, true)"}));
    EXPECT_EQ(use.m_nStatus, 0);
    EXPECT_EQ(use.m_nCount, 1u);
    EXPECT_EQ(world.currentEvents[9], nullptr);
  }
}

// The first Run orders the animation and files six callbacks, but gives no sound and no message.
// The states then do their own part as they are played, and "frappe" moves the status to kActed,
// from which the second Run queues the messages and frees the hero.
TEST_F(UseTest, AnimationAccessoryEffectAndSoundComeAtTheirStates) {
  CEvtUse use(world, Desc(3), Full());
  Wire(use);
  world.Take();
  sound.Take();
  EXPECT_EQ(Run(use, true, 4, 1), CEvent::kResultKeep);
  EXPECT_EQ(Hands(),
            (Calls{"ForcePause(9, 2, true)", "BeginOrientation(9, 20)",
                   "RegisterCallback(9, \"son\")", "RegisterCallback(9, \"frappe\")",
                   "QueueEvent(9, 33)", "RegisterCallback(9, \"prend\")",
                   "RegisterCallback(9, \"range\")", "MoveVFXToEntite(90, 9, \"mainD\", 1)",
                   "RegisterCallback(9, \"fx debut\")", "RegisterCallback(9, \"fx fin\")"}));
  EXPECT_EQ(use.m_nStatus, CEvtAction::kAnimating);
  for (const CEntityCallbackNode* n : world.automata[9].callbacks) EXPECT_FALSE(n->m_bWide);
  EXPECT_EQ(sound.Take(), Calls{});
  EXPECT_EQ(Messages(use), "");

  struct Step {
    const char* state;
    Calls world;
    bool sound;
    const char* log;
  };
  // The literal for "fx debut" is cut after \xE9 because the b that follows is a hex digit and
  // would be read into the escape.
  const Step steps[] = {
      {"son", {}, true, "INFO: CEvtUse[ 3 ]::Callback() bruita::gpEngine->..\n"},
      {"prend",
       {"AttachMain(-1, 40, true)"},
       false,
       "INFO: CEvtUse[ 3 ]::Callback() link accessoire...\n"},
      {"fx debut",
       {"StartVFX(90)"},
       false,
       "INFO: CEvtUse[ 3 ]::Callback() d\xE9"
       "but FX...\n"},
      {"fx fin",
       {"StopVFX(90)", "UnlinkVFX(90)"},
       false,
       "INFO: CEvtUse[ 3 ]::Callback() fin FX...\n"},
      {"range",
       {"DetachMain(-1, true)"},
       false,
       "INFO: CEvtUse[ 3 ]::Callback() unlink accessoire...\n"},
      {"frappe", {}, false, "INFO: CEvtUse[3]::Callback()...\n"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.state);
    Trace();
    world.Play(9, s.state);
    EXPECT_EQ(Hands(), s.world);
    EXPECT_EQ(sound.Take().empty(), !s.sound);
    EXPECT_NE(Trace().find(s.log), std::string::npos);
  }
  EXPECT_EQ(use.m_nStatus, CEvtAction::kActed);
  // The accessory and the effect went at their own states: the end leaves them alone.
  EXPECT_EQ(Run(use, false, 4, 1), CEvent::kResultKeep | 2);
  EXPECT_EQ(Hands(), Calls{"ForcePause(9, -1, true)"});
  EXPECT_EQ(Messages(use),
            "22(3,0,0) 5(70,ffffff,0) 7(80,0,0) 6(81,0,0)+record 2(4,1,0) 20(1,0,0) ");
  EXPECT_EQ(world.Filed(9), 0u);
}

// The event's own id, 3, announces the end of its animation, which is out of place at status 0 and
// draws a warning. The other ids are answered with true and change nothing; 6003 among them is the
// id under which a shot of event 3 reports.
TEST_F(UseTest, CallbacksOutOfTurnWarnOrOnlyAnswerTrue) {
  CEvtUse use(world, Desc(3), Full());
  Wire(use);
  Trace();
  EXPECT_TRUE(use.Callback(3));
  EXPECT_NE(Trace().find("** WARNING: CEvtUse[3]::Callback() : contexte inattendu...\n"),
            std::string::npos);
  world.Take();
  for (int32_t id : {0, 4, 1002, 3003 + 3000, 8003}) EXPECT_TRUE(use.Callback(id)) << id;
  EXPECT_EQ(Hands(), Calls{});
  EXPECT_EQ(use.m_nStatus, 0);
}

// The reset arrives while the animation runs and "prend" has not been played, yet the accessory is
// detached all the same. The callbacks have to come off too, or a state played later would reach
// an idle event and warn.
TEST_F(UseTest, AResetPutsTheAccessoryAwayAndTakesTheCallbacksOff) {
  CEvtUse use(world, Desc(3), Full());
  Wire(use);
  Run(use, true, 4, 1);
  ASSERT_EQ(use.m_nStatus, CEvtAction::kAnimating);
  ASSERT_GT(world.Filed(9), 0u);
  world.Take();
  use.m_bResetRequest = 1;
  EXPECT_EQ(Run(use), 0);
  EXPECT_EQ(use.m_nStatus, 0);
  EXPECT_EQ(use.m_bResetRequest, 0);
  EXPECT_EQ(world.Filed(9), 0u);
  EXPECT_EQ(Hands().front(), "DetachMain(9, true)");
  // The hero is free again.
  EXPECT_TRUE(world.ForcePause(9, -1, true));
  // A disable request disables without running.
  use.RequestDisable();
  EXPECT_EQ(Run(use, true, 4, 1), 0);
  EXPECT_FALSE(use.IsEnabled());
}

// Bare names no accessory for the effect to sit on. Both constructors release effect 90 and store
// U in its place, so the check needs no Wire or Run.
TEST_F(UseTest, AnEffectOnAMissingAccessoryIsReleased) {
  struct Case {
    bool shoot;
    const char* log;
  };
  for (const Case& c :
       {Case{false, "** WARNING: CEvtUse[ 3 ]::CEvtUse() : FX sur accessoire inexistant...\n"},
        Case{true, "** WARNING: CEvtTir[ 3 ]::CEvtTir() : FX sur accessoire inexistant...\n"}}) {
    CActionDesc a = Bare();
    a.effectOnAccessory = true;
    Trace();
    world.Take();
    std::unique_ptr<CEvtAction> e;
    if (c.shoot)
      e = std::make_unique<CEvtTir>(world, Desc(3), a, "");
    else
      e = std::make_unique<CEvtUse>(world, Desc(3), a);
    EXPECT_NE(Trace().find(c.log), std::string::npos);
    EXPECT_EQ(Hands(), Calls{"ReleaseVFX(90)"});
    EXPECT_EQ(e->m_nEffect, U);
  }
}

// --- Shoot -------------------------------------------------------------------------------------

// The hero holds the arrow (item 7 of inventory 1); the projectiles are entities 600 and 601;
// the previous frame's hit is the target at (1, 2, 3).
class TirTest : public UseTest {
 protected:
  TirTest() : hero(0, 9, 4, 1, U, U, true, true, true, &world) {
    hero.Detach();
    hero.AddInvent(1);
    hero.GetInvent(1)->AddItem(7);
    world.Automate(9, {"tire"});
    world.firstList = {600, 601};
    world.previousHit = 20;
    world.hitPoint[0] = 1.0f;
    world.hitPoint[1] = 2.0f;
    world.hitPoint[2] = 3.0f;
  }
  static CActionDesc Bow(int32_t code = 31) {
    CActionDesc a;
    a.item = 7;
    a.inventory = 1;
    a.code = code;
    a.animState = "tire";
    a.accessory = 600;
    return a;
  }
  // Passes -1 for the selected item and inventory: a shot looks for its arrow in the inventory of
  // the hero handed in, where a use wants the pair selected.
  int32_t Shoot(CEvtTir& e, bool action) { return Run(e, action, -1, -1, false, false, &hero); }
  CPerso hero;
};

// A shot goes through several runs: take the bow, aim and order the animation, launch once "tire"
// has played, then wait in kInFlight for the projectile's report. The event is repeatable, so it
// returns to status 0 after a report.
TEST_F(TirTest, AVolleyTakesTheBowAimsAndLaunches) {
  CEvtTir tir(world, Desc(3, true), Bow(), "");
  Wire(tir);
  EXPECT_EQ(tir.m_nKind, 4);
  world.Take();

  // No bow: the first approach makes the hero take it and sets the bow zone.
  EXPECT_EQ(Shoot(tir, false), 0);
  EXPECT_EQ(Hands(),
            (Calls{"PrendArcForce(9, true)", "BeginOrientation(9, 20)", "SetBowZone(9, 50)"}));
  EXPECT_EQ(tir.m_nStatus, 0);

  // With the bow, a click on something else than the target does not shoot.
  world.previousHit = 21;
  EXPECT_EQ(Shoot(tir, true), 0);
  EXPECT_EQ(Hands(), Calls{});
  EXPECT_EQ(world.currentEvents[9], &tir);

  // The click on the target: aimed with the previous frame's hit, the animation ordered.
  world.previousHit = 20;
  EXPECT_EQ(Shoot(tir, true), CEvent::kResultKeep);
  EXPECT_EQ(Hands(), (Calls{"ForcePause(9, 2, true)", "OrienteEntiteVersEntite(9, 20, true, true)",
                            "EntiteCallback(\"tire\", -1)", "SendEvent(31, -1)",
                            "MoveVFXToEntite(90, 9, \"mainD\", 1)", "StartVFX(90)"}));
  EXPECT_EQ(tir.m_nStatus, CEvtAction::kAnimating);
  EXPECT_EQ(tir.m_Aim[2], 3.0f);

  // The release: out of the hand, stuck arrows cleared for the first one, launched.
  world.Play(9, "tire");
  EXPECT_EQ(tir.m_nStatus, CEvtAction::kActed);
  EXPECT_EQ(Shoot(tir, false), CEvent::kResultKeep);
  EXPECT_EQ(Hands(), (Calls{"DetachMain(9, false)", "ClearStuckProjectiles(20)",
                            "AddProjectile(9, 600, 20, 1000, 1, 2, 3)", "StopVFX(90)",
                            "UnlinkVFX(90)", "SetPauseLevel(9, 0)"}));
  EXPECT_EQ(Messages(tir), "5(70,ffffff,0) 7(80,0,0) 6(81,0,0)+record ");
  EXPECT_EQ(tir.m_nStatus, CEvtTir::kInFlight);
  ASSERT_EQ(world.shots.size(), 1u);
  EXPECT_STREQ(world.shots[0]->GetName(), "Tir");
  // The report callback has the event's id 3 plus 6000, which tells it from the animation callback
  // with the plain id.
  EXPECT_EQ(world.shots[0]->m_nId, 6003);

  // A reset while the projectile flies does not undo the shot.
  tir.m_bResetRequest = 1;
  EXPECT_EQ(Shoot(tir, false), CEvent::kResultKeep);
  EXPECT_EQ(tir.m_nStatus, CEvtTir::kInFlight);

  // Three reports: a miss keeps the projectile, hits advance it and wrap to the first.
  struct Report {
    int32_t report;
    const char* message;
    int32_t next;
    uint32_t count;
  };
  // A report of 0 is a miss and leaves 600 in place with the count at 0. The first 1000 is a hit
  // and moves on to 601 with count 1; the second starts from 601, finds no further projectile and
  // returns to 600 with count 2.
  const Report reports[] = {
      {0, "21(600,20,0) ", 600, 0},
      {1000, "21(600,20,1) ", 601, 1},
      {1000, "21(601,20,1) ", 600, 2},
  };
  for (const Report& r : reports) {
    SCOPED_TRACE(r.message);
    // Puts the event back in flight by hand, so the callback of the single launch can be invoked
    // for all three rows.
    tir.m_nStatus = CEvtTir::kInFlight;
    world.shots.back()->Invoke(r.report);
    EXPECT_EQ(tir.m_nStatus, r.report ? CEvtTir::kHit : CEvtTir::kMissed);
    world.Take();
    EXPECT_EQ(Shoot(tir, false), CEvent::kResultKeep);  // decided before the report's step
    EXPECT_EQ(Messages(tir), r.message);
    EXPECT_EQ(Hands(), Calls{"AttachMain(-1, 499, false)"});
    EXPECT_EQ(tir.m_nStatus, 0);  // repeatable
    EXPECT_EQ(tir.m_nAccessory, r.next);
    EXPECT_EQ(tir.m_nCount, r.count);
  }
}

// Nothing gives the hero a bow here, and the first click shoots at once without PrendArcForce. The
// projectile is attached to the hand at the order and detached with true at the release, where the
// bow shot passed false.
TEST_F(TirTest, TheArmedShotNeedsNoBowAndKeepsTheHand) {
  CEvtTir tir(world, Desc(3), Bow(CEvtTir::kArmed), "");
  Wire(tir);
  world.Take();
  EXPECT_EQ(Shoot(tir, true), CEvent::kResultKeep);
  EXPECT_EQ(Hands(),
            (Calls{"ForcePause(9, 2, true)", "OrienteEntiteVersEntite(9, 20, true, true)",
                   "EntiteCallback(\"tire\", -1)", "SendEvent(39, -1)", "AttachMain(9, 600, true)",
                   "MoveVFXToEntite(90, 9, \"mainD\", 1)", "StartVFX(90)"}));
  world.Play(9, "tire");
  Shoot(tir, false);
  EXPECT_EQ(Hands().front(), "DetachMain(9, true)");
  world.shots.back()->Invoke(1000);
  Messages(tir);
  // Not repeatable: the arrow is used up, done; no entity 499 for the armed shot.
  EXPECT_EQ(Shoot(tir, false), CEvent::kResultKeep | 2);
  EXPECT_EQ(Messages(tir), "21(600,20,1) 2(7,1,0) ");
  EXPECT_EQ(Hands(), Calls{});
  EXPECT_EQ(tir.m_nStatus, CEvent::kStatusDone);
}

// The node on the shot's animation state carries the wide byte (the entity then matches the
// state name loosely), except for the armed shot; the use event's nodes never do.
TEST_F(TirTest, TheAnimationNodeIsWideUnlessTheShotIsArmed) {
  // The codes 38 and 40 sit on both sides of kArmed, which the armed test shows going out as event
  // 39, so a range check in place of an equality would fail here.
  const struct {
    int32_t code;
    bool wide;
  } cases[] = {{31, true}, {38, true}, {CEvtTir::kArmed, false}, {40, true}};
  world.holdsBow.insert(9);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    CEvtTir tir(world, Desc(3), Bow(c.code), "");
    Wire(tir);
    ASSERT_EQ(Shoot(tir, true), CEvent::kResultKeep);
    const auto& filed = world.automata[9].callbacks;
    ASSERT_EQ(filed.size(), 1u);
    EXPECT_STREQ(filed[0]->GetName(), "tire");
    EXPECT_EQ(filed[0]->m_nId, 3);
    EXPECT_EQ(filed[0]->m_bWide, c.wide);
    EXPECT_FALSE(filed[0]->m_bOnEntry);
    // A copy made through the base type has to remain an entity node and keep the wide flag.
    std::unique_ptr<CCallbackNode> copy(filed[0]->Clone());
    auto* node = dynamic_cast<CEntityCallbackNode*>(copy.get());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->m_bWide, c.wide);
  }
}

// An empty target state asks nothing of the target; a named one has to be its current state, so
// "garde" passes and "dort" does not. The cursor follows the same rule as for a use: -1 or the
// target.
TEST_F(TirTest, WhatKeepsAShotFromBeingOffered) {
  world.holdsBow.insert(9);
  world.Automate(20, {"garde"});
  struct Case {
    const char* name;
    const char* targetState;
    int32_t item, cursor;
    bool starts;
  };
  const Case cases[] = {
      {"all there", "", 7, -1, true},
      {"the target in its state", "garde", 7, 20, true},
      {"the target in another state", "dort", 7, -1, false},
      {"no arrow", "", 8, -1, false},
      {"cursor elsewhere", "", 7, 21, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world.automata[20].current = "garde";
    world.cursor = c.cursor;
    CActionDesc a = Bow();
    a.item = c.item;
    CEvtTir tir(world, Desc(3), a, c.targetState);
    Wire(tir);
    Shoot(tir, true);
    EXPECT_EQ(tir.m_nStatus != 0, c.starts);
    world.automata[9].pauseLevel = 0;
  }
  // A missing inventory warns and does not offer.
  world.cursor = -1;
  CActionDesc a = Bow();
  a.inventory = 5;
  CEvtTir tir(world, Desc(3), a, "");
  Wire(tir);
  Trace();
  Shoot(tir, true);
  EXPECT_EQ(tir.m_nStatus, 0);
  EXPECT_NE(Trace().find("HasItemInvent(7, 5): perso n'a pas l'inventaire"), std::string::npos);
}

// Before the release a reset cancels the shot: the arrow leaves the hand and the callback comes
// off. Once the projectile flies the same request is not obeyed, as the volley test shows.
TEST_F(TirTest, AResetBeforeTheReleaseReturnsToIdle) {
  world.holdsBow.insert(9);
  CEvtTir tir(world, Desc(3), Bow(CEvtTir::kArmed), "");
  Wire(tir);
  Shoot(tir, true);
  ASSERT_EQ(tir.m_nStatus, CEvtAction::kAnimating);
  world.Take();
  tir.m_bResetRequest = 1;
  EXPECT_EQ(Shoot(tir, false), 0);
  EXPECT_EQ(tir.m_nStatus, 0);
  EXPECT_EQ(Hands(), Calls{"DetachMain(9, true)"});
  EXPECT_EQ(world.Filed(9), 0u);
}

TEST_F(TirTest, AFailedLaunchOrAShooterGoneLeavesNoDanglingReport) {
  world.holdsBow.insert(9);
  {
    // Nothing launched: the shot misses at once rather than waiting forever.
    world.refuse.insert("AddProjectile");
    // The refused launch leaves no callback to wait for, so the run that tried it queues the miss
    // 21(600,20,0) straight after the usual messages and goes back to status 0.
    CEvtTir tir(world, Desc(3, true), Bow(), "");
    Wire(tir);
    Shoot(tir, true);
    world.Play(9, "tire");
    Shoot(tir, false);
    EXPECT_EQ(Messages(tir), "5(70,ffffff,0) 7(80,0,0) 6(81,0,0)+record 21(600,20,0) ");
    EXPECT_EQ(tir.m_nStatus, 0);
    EXPECT_TRUE(world.shots.empty());
    world.refuse.clear();
  }
  {
    // The event goes (its scope closed) while its projectile flies: the report reaches nobody.
    auto tir = std::make_unique<CEvtTir>(world, Desc(4), Bow(), "");
    Wire(*tir);
    Shoot(*tir, true);
    world.Play(9, "tire");
    Shoot(*tir, false);
    ASSERT_EQ(world.shots.size(), 1u);
    // The world still holds the callback after the event is destroyed. The destructor has to
    // detach it, so that the invocation below does not reach freed memory.
    tir.reset();
    EXPECT_FALSE(world.shots[0]->Attached());
    world.shots[0]->Invoke(1000);
    world.shots.clear();
  }
}

// --- Give and the factories ---------------------------------------------------------------------

TEST_F(UseTest, AGiveHoldsItsDataAndLeavesTheInput) {
  CEvtGive give(world, Desc(3), 4, 1, 12);
  Wire(give);
  EXPECT_EQ(give.m_nKind, 2);
  EXPECT_EQ(Run(give, true, 4, 1), 0);
  EXPECT_EQ(give.m_nStatus, 0);
  EXPECT_TRUE(give.Callback(3));
  EXPECT_EQ(give.m_nStatus, 0);
  give.m_nStatus = 5;
  // A callback moves a non-zero status on by one: 5 becomes 6 with id 99, while 0 stayed at 0 with
  // id 3.
  EXPECT_TRUE(give.Callback(99));
  EXPECT_EQ(give.m_nStatus, 6);
  give.m_bResetRequest = 1;
  EXPECT_EQ(Run(give), 0);
  EXPECT_EQ(give.m_nStatus, 0);
  give.RequestDisable();
  EXPECT_EQ(Run(give), 0);
  EXPECT_FALSE(give.IsEnabled());
}

TEST_F(UseTest, TheFactoriesBuildUseShootAndGive) {
  CNodeList engineQueue;
  CSrvEvt server(world, sound, engineQueue);
  server.ChangeLieu(4);
  // One entry feeds the three factories with just the id changed, and they read different fields:
  // 40 becomes the accessory of the use and the first projectile of the shot, anim1 the code of
  // the use, height 3 the code of the give, and animTir the target state of the shot.
  CEvtDesc entry;
  entry.area = 4;
  entry.trigger = 50;
  entry.items = {4, 1, -1, -1};
  entry.itemCount = 1;
  entry.height = 3;
  entry.anim1 = 33;
  entry.anim2 = "frappe";
  entry.animTir = "garde";
  entry.entite = 40;
  entry.sync[0] = "prend";
  entry.sync[1] = "range";
  entry.sound3 = "son";
  entry.fxSync[0] = "fx debut";
  entry.fxSync[1] = "fx fin";
  entry.pre = true;
  entry.id = 1;
  ASSERT_TRUE(server.CreateEvtUse(0, entry));
  entry.id = 2;
  ASSERT_TRUE(server.CreateEvtTir(0, entry));
  entry.id = 3;
  ASSERT_TRUE(server.CreateEvtGive(0, entry));

  auto* use = dynamic_cast<CEvtUse*>(server.GetEvent(1));
  ASSERT_NE(use, nullptr);
  EXPECT_EQ(use->m_nKind, 0);
  EXPECT_EQ(use->m_nItem, 4);
  EXPECT_EQ(use->m_nInventory, 1);
  EXPECT_EQ(use->m_nCode, 33);
  EXPECT_EQ(use->m_AnimState, "frappe");
  EXPECT_EQ(use->m_nAccessory, 40);
  EXPECT_EQ(use->m_LinkState, "prend");
  EXPECT_EQ(use->m_UnlinkState, "range");
  EXPECT_EQ(use->m_SoundState, "son");
  EXPECT_EQ(use->m_EffectBegin, "fx debut");
  EXPECT_EQ(use->m_EffectEnd, "fx fin");
  EXPECT_EQ(use->m_bSubTitleFirst, 1);
  auto* tir = dynamic_cast<CEvtTir*>(server.GetEvent(2));
  ASSERT_NE(tir, nullptr);
  EXPECT_EQ(tir->m_nKind, 4);
  EXPECT_EQ(tir->m_nFirstProjectile, 40);
  EXPECT_EQ(tir->m_TargetState, "garde");
  auto* give = dynamic_cast<CEvtGive*>(server.GetEvent(3));
  ASSERT_NE(give, nullptr);
  EXPECT_EQ(give->m_nKind, 2);
  EXPECT_EQ(give->m_nItem, 4);
  EXPECT_EQ(give->m_nInventory, 1);
  EXPECT_EQ(give->m_nCode, 3);
  EXPECT_EQ(&use->Shared(), &server.Shared());
  engineQueue.DeleteAll();
}

}  // namespace
