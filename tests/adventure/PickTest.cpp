/*
 * Checks the events by which the hero picks up an object, explores a place or triggers an action
 * on an entity. Each test builds an event, wires it to the simulated world and calls Run()
 * repeatedly, playing automaton states in between to fire the callbacks the event waits for.
 * Progress is read from the event's status, the world calls, the sounds and the messages it posts
 * for the engine. Later tests create the same events through the server, to check their factories
 * and what closing a chapter leaves behind. Acts() and Messages() empty what they return, so each
 * comparison covers one step.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EventFixture.h"
#include "adventure/EvtPick.h"
#include "adventure/Perso.h"
#include "adventure/SrvEvt.h"

namespace {

using PickPairs = std::vector<CEvtPick::Pair>;

class PickTest : public EventFixture {
 protected:
  // Stands for the hero finishing its turn; tests that are not about turning set instantTurns
  // instead, and their first run goes straight on.
  void EndTurn() { world.automata[9].turning = false; }
};

TEST_F(PickTest, APickFromClickToTheEndOfItsLine) {
  // Event 3 picks object 30, gives item 4 into inventory 1, and uses height 1, which selects the
  // states named "pick 1".
  CEvtPick pick(world, Desc(3), 30, {{4, 1}}, 1);
  Wire(pick);
  Acts();
  sound.Take();
  EXPECT_EQ(pick.m_nKind, 1);

  // The click forces the hero's pause and turns it; nothing more while it turns.
  EXPECT_EQ(Run(pick, true), 0);
  EXPECT_EQ(Acts(), (Calls{"ForcePause(9, 2, true)", "BeginOrientation(9, 20)"}));
  EXPECT_EQ(world.currentEvents[9], &pick);
  EXPECT_EQ(Run(pick), 0);
  EXPECT_EQ(pick.m_nStatus, 0);

  // The turn is over: the two states of height 1, automaton event 11, the line, the effect.
  EndTurn();
  EXPECT_EQ(Run(pick), CEvent::kResultKeep);
  EXPECT_EQ(Acts(), (Calls{"RegisterCallback(9, \"pause - pick 1\")",
                           "RegisterCallback(9, \"pick 1 - pause\")", "QueueEvent(9, 11)",
                           "MoveVFXToEntite(90, 9, \"mainD\", 1)"}));
  // A message prints as its kind followed by its three values, the second one here in hexadecimal;
  // 70 is the line that IsBusy() later looks for.
  EXPECT_EQ(Messages(pick), "5(70,ffffff,0) ");
  EXPECT_EQ(pick.m_nStatus, CEvtPick::kWaitFirst);
  EXPECT_EQ(Run(pick), CEvent::kResultKeep);  // waits for the animation
  EXPECT_EQ(Messages(pick), "");

  // First state: the sound, the effect, the object out of the scene, the items.
  world.Play(9, "pause - pick 1");
  EXPECT_EQ(pick.m_nStatus, CEvtPick::kFirstReached);
  // The 2 is added to the result in the run that hands out items; a pick without items returns the
  // keep value alone.
  EXPECT_EQ(Run(pick), CEvent::kResultKeep | 2);
  EXPECT_EQ(sound.Take(), (Calls{"Play(3, 0)", "SetVolume(3, 60)"}));
  EXPECT_EQ(Acts(), Calls{"StartVFX(90)"});
  EXPECT_EQ(Messages(pick), "12(30,0,0) 1(4,1,0) ");
  EXPECT_EQ(pick.m_nStatus, CEvtPick::kWaitSecond);

  // Second state: the notices (the record holds the object and where it stood), done, the
  // hero's forced pause ended.
  world.Play(9, "pick 1 - pause");
  EXPECT_EQ(Run(pick), CEvent::kResultKeep);
  EXPECT_EQ(Acts(), (Calls{"StopVFX(90)", "UnlinkVFX(90)", "ForcePause(9, -1, true)"}));
  // The record has to be examined before Messages() is called below, because that call empties the
  // list that owns it.
  auto* notice = static_cast<CAEngineMsg*>(pick.Messages().GetTail());
  ASSERT_NE(notice, nullptr);
  auto* record = static_cast<CBaseJeuRecord*>(notice->Payload());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->m_nCharacter, 9);
  EXPECT_EQ(record->m_nReserved, 30u);
  CVector where;
  record->m_Default.GetPosition(where, RootFrame);
  EXPECT_EQ(where.y, 6.0f);
  EXPECT_EQ(Messages(pick), "7(80,0,0) 6(81,0,0)+record ");
  EXPECT_EQ(pick.m_nStatus, CEvent::kStatusDone);
  EXPECT_EQ(pick.m_nCount, 1u);
  EXPECT_EQ(world.automata[9].pauseLevel, 0);
  EXPECT_EQ(world.currentEvents[9], nullptr);

  // Done once its line is no longer the engine's: the event-done trigger can fire.
  EXPECT_TRUE(pick.IsBusy());
  // U stands for no line on screen. The event itself was already done; only its line still kept it
  // busy.
  running = U;
  EXPECT_FALSE(pick.IsBusy());
  EXPECT_EQ(Run(pick), 0);
  EXPECT_EQ(pick.m_bSubTitleShowing, 0);
}

TEST_F(PickTest, TheSubtitleFlagFollowsTheEnginesLine) {
  CEvtPick pick(world, Desc(3), 30, {}, 2);
  Wire(pick);
  // With the bow held and instant turns, a single run completes the pick, so what remains to
  // observe is the subtitle.
  world.holdsBow.insert(9);
  world.instantTurns = true;
  Run(pick, true);
  EXPECT_EQ(pick.m_nCount, 1u);
  // Still in the event's own list, then in the engine's queue, then on screen.
  EXPECT_TRUE(pick.IsBusy());
  queue.Splice(&pick.Messages());
  EXPECT_TRUE(pick.IsBusy());
  queue.DeleteAll();
  running = 70;
  EXPECT_TRUE(pick.IsBusy());
  struct Case {
    const char* name;
    uint32_t line;
  };
  for (const Case& c : {Case{"another line", 71}, Case{"no line", U}}) {
    SCOPED_TRACE(c.name);
    running = c.line;
    EXPECT_FALSE(pick.IsBusy());
  }
}

TEST_F(PickTest, EachHeightPlaysItsPairOfStates) {
  world.instantTurns = true;
  for (int32_t height = 0; height < 4; ++height) {
    SCOPED_TRACE(height);
    CEvtPick pick(world, Desc(3), 30, {}, height);
    Wire(pick);
    Acts();
    Run(pick, true);
    const std::string n = std::to_string(height);
    // The height is part of both state names and is added to 10 for the automaton event: height 0
    // queues 10, height 3 queues 13.
    EXPECT_EQ(Acts(), (Calls{"ForcePause(9, 2, true)", "BeginOrientation(9, 20)",
                             "RegisterCallback(9, \"pause - pick " + n + "\")",
                             "RegisterCallback(9, \"pick " + n + " - pause\")",
                             "QueueEvent(9, " + std::to_string(10 + height) + ")",
                             "MoveVFXToEntite(90, 9, \"mainD\", 1)"}));
    world.Play(9, "pause - pick " + n);
    Run(pick);
    world.Play(9, "pick " + n + " - pause");
    Run(pick);
    EXPECT_EQ(pick.m_nStatus, CEvent::kStatusDone);
    world.automata[9].pauseLevel = 0;
  }
}

TEST_F(PickTest, AHeightOutsideTheFourIsTakenAsTwo) {
  // Valid heights are 0 to 3; 7 is replaced by 2 at construction and reported, so the event stays
  // usable.
  CEvtPick pick(world, Desc(3), 30, {}, 7);
  EXPECT_EQ(pick.m_nHeight, 2);
  EXPECT_NE(Trace().find("CEvtPick[3] : hauteur de prise 7 invalide, hauteur 2"),
            std::string::npos);
}

TEST_F(PickTest, WithTheBowThePickCompletesInOneRun) {
  world.instantTurns = true;
  world.holdsBow.insert(9);
  struct Case {
    const char* name;
    PickPairs items;
    bool repeat;
    int32_t target;
    int32_t result;
    int32_t status;
    const char* messages;
  };
  // With the bow there is no animation to wait for, so the messages of the whole pick arrive in
  // one run. Item messages raise the result from 4 to 6. A repeatable event goes back to status 0
  // and leaves object 30 in place, yet target 3701 is still removed in its repeatable row.
  const Case cases[] = {
      {"no items", {}, false, 20, 4, 15, "5(70,ffffff,0) 12(30,0,0) 7(80,0,0) 6(81,0,0)+record "},
      {"items",
       {{4, 1}, {5, 0}},
       false,
       20,
       6,
       15,
       "5(70,ffffff,0) 12(30,0,0) 1(4,1,0) 1(5,0,0) 7(80,0,0) 6(81,0,0)+record "},
      {"repeatable: the object stays",
       {},
       true,
       20,
       4,
       0,
       "5(70,ffffff,0) 7(80,0,0) 6(81,0,0)+record "},
      {"target 3700 goes too",
       {},
       false,
       3700,
       4,
       15,
       "5(70,ffffff,0) 12(30,0,0) 12(3700,0,0) 7(80,0,0) 6(81,0,0)+record "},
      {"target 3701 goes too",
       {},
       true,
       3701,
       4,
       0,
       "5(70,ffffff,0) 12(3701,0,0) 7(80,0,0) 6(81,0,0)+record "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world.cursor = -1;
    CEvtPick pick(world, Desc(3, c.repeat), 30, c.items, 1);
    Wire(pick, c.target);
    Acts();
    EXPECT_EQ(Run(pick, true), c.result);
    EXPECT_EQ(Messages(pick), c.messages);
    EXPECT_EQ(pick.m_nStatus, c.status);
    EXPECT_EQ(pick.m_nCount, 1u);
    // No state callback may remain on the hero, since this form never waits for one.
    EXPECT_EQ(world.Filed(9), 0u);
    const Calls acts = Acts();
    // Ending the forced pause has to be the last act, otherwise the hero would be freed before the
    // pick is complete.
    EXPECT_EQ(acts.back(), "ForcePause(9, -1, true)");
  }
}

TEST_F(PickTest, AResetWhileWaitingReturnsToIdleAndKeepsTheTurnFlag) {
  world.instantTurns = true;
  for (int32_t waiting : {CEvtPick::kWaitFirst, CEvtPick::kWaitSecond}) {
    SCOPED_TRACE(waiting);
    CEvtPick pick(world, Desc(3), 30, {}, 0);
    Wire(pick);
    Run(pick, true);
    // Reaching the second wait takes one more step: the first state has to play and the event has
    // to run once to act on it.
    if (waiting == CEvtPick::kWaitSecond) {
      world.Play(9, "pause - pick 0");
      Run(pick);
    }
    ASSERT_EQ(pick.m_nStatus, waiting);
    // Set by hand to show that a reset returns the event to idle without touching the flag it
    // shares with other events.
    shared.pickTurn = true;
    pick.m_bResetRequest = 1;
    EXPECT_EQ(Run(pick), 0);
    EXPECT_EQ(pick.m_nStatus, 0);
    EXPECT_EQ(pick.m_bResetRequest, 0);
    EXPECT_TRUE(shared.pickTurn);
    // The states the stopped hero will not reach are no longer watched.
    EXPECT_EQ(world.Filed(9), 0u);
    // The shared flag and the hero's pause outlive this pick, so both are put back before the next
    // round.
    shared.pickTurn = false;
    world.automata[9].pauseLevel = 0;
  }
}

TEST_F(PickTest, WhatKeepsAPickFromStarting) {
  world.instantTurns = true;
  CPerso hero(0, 9, 4, 1, U, U, true, true, true, &world);
  hero.Detach();
  // The hero has inventories 0 and 1 but not 2, and holds item 4 in inventory 1; the item rows of
  // the table rest on this.
  hero.AddInvent(0);
  hero.AddInvent(1);
  hero.GetInvent(1)->AddItem(4);
  struct Case {
    const char* name;
    PickPairs items;
    int32_t cursor;
    bool heroBusy;
    bool inZone;
    bool starts;
  };
  // One obstacle at a time. The cursor may be on nothing (-1) or on the target 20, but not on
  // entity 21. A single held item is enough to block the pick, even though item 5 of the same row
  // is not held. For inventory 2, which is missing, the check logs a warning and answers that the
  // item is not held, so the pick starts.
  const Case cases[] = {
      {"nothing in the way", {{5, 0}}, -1, false, true, true},
      {"cursor on the target", {}, 20, false, true, true},
      {"cursor on another entity", {}, 21, false, true, false},
      {"an item already held", {{5, 0}, {4, 1}}, -1, false, true, false},
      {"a missing inventory does not count", {{5, 2}}, -1, false, true, true},
      {"hero not in a pause state", {}, -1, true, true, false},
      {"outside the zone", {}, -1, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world.cursor = c.cursor;
    world.busy.clear();
    if (c.heroBusy) world.busy.insert(9);
    // The set is rebuilt for each row; the pair says that hero 9 stands in trigger 50, the zone of
    // the event.
    world.inTrigger.clear();
    if (c.inZone) world.inTrigger.insert({9, 50});
    CEvtPick pick(world, Desc(3), 30, c.items, 0);
    Wire(pick);
    Run(pick, true, -1, -1, false, false, &hero);
    EXPECT_EQ(pick.m_nStatus != 0, c.starts);
    world.automata[9].pauseLevel = 0;
  }
  // The row with the missing inventory must have asked for item 5 in inventory 2, and the
  // character's warning proves that it did.
  EXPECT_NE(Trace().find("\xE9"
                         "chec CPerso[9]::HasItemInvent(5, 2): perso n'a pas l'inventaire"),
            std::string::npos);
}

TEST_F(PickTest, ARefusedStateLetsTheActionGoOnWithoutAnimation) {
  world.instantTurns = true;
  // The first state can be registered but the second cannot, so waiting would never end; the pick
  // has to finish in the same run.
  world.automata[9].states = {"pause", "pause - pick 2"};  // no way back for height 2
  CEvtPick pick(world, Desc(3), 30, {{4, 1}}, 2);
  Wire(pick);
  Acts();
  EXPECT_EQ(Run(pick, true), CEvent::kResultKeep | 2);
  EXPECT_EQ(pick.m_nStatus, CEvent::kStatusDone);
  EXPECT_EQ(pick.m_nCount, 1u);
  // The state that was accepted is withdrawn as well, or its callback would stay on the hero after
  // the pick is done.
  EXPECT_EQ(world.Filed(9), 0u);
  const Calls acts = Acts();
  EXPECT_EQ(acts.back(), "ForcePause(9, -1, true)");
  EXPECT_EQ(world.automata[9].pauseLevel, 0);
  const std::string trace = Trace();
  EXPECT_NE(trace.find("CEvtPick[3] : \xE9tat 'pick 2 - pause' refus\xE9"), std::string::npos);
}

TEST_F(PickTest, AChapterClosedWhileAPickWaitsLeavesNothingOnTheHero) {
  world.instantTurns = true;
  CNodeList engineQueue;
  CSrvEvt server(world, sound, engineQueue);
  server.m_nQuest = 1;
  server.m_nChapter = 1;
  server.ChangeLieu(4);
  CEvtDesc entry;
  entry.id = 3;
  entry.area = 4;
  entry.trigger = 50;
  entry.triggerEntity = 20;
  entry.entite = 30;
  // The first argument is the scope: 2 ties the event to the chapter, which is why CloseChapter()
  // deletes it.
  ASSERT_TRUE(server.CreateEvtPick(2, entry));
  CEvent* pick = server.GetEvent(3);
  ASSERT_NE(pick, nullptr);
  Run(*pick, true);
  ASSERT_EQ(pick->m_nStatus, CEvtPick::kWaitFirst);
  // One callback for each of the two states. Both refer to the event, so they must be gone when it
  // is deleted.
  ASSERT_EQ(world.Filed(9), 2u);
  server.CloseChapter();
  EXPECT_EQ(server.GetEvent(3), nullptr);
  EXPECT_EQ(world.Filed(9), 0u);
  world.Play(9, "pause - pick 2");  // nothing is called
  world.Play(9, "pick 2 - pause");
  engineQueue.DeleteAll();
}

// --- Explore ---------------------------------------------------------------------------------

TEST_F(PickTest, AnExploreWithoutObjectCompletesAtItsCallback) {
  world.instantTurns = true;
  // U as the object means that there is none, which is the form of explore under test; height 3
  // selects "pause - pick 3" and automaton event 13.
  CEvtExplore explore(world, Desc(5), static_cast<int32_t>(U), {{4, 1}}, 3);
  Wire(explore);
  EXPECT_EQ(explore.m_nKind, 7);
  Acts();
  sound.Take();
  EXPECT_EQ(Run(explore, true), CEvent::kResultKeep);
  // An explore registers one state where a pick registers two, and completes as soon as that one
  // is reached.
  EXPECT_EQ(Acts(), (Calls{"ForcePause(9, 2, true)", "BeginOrientation(9, 20)",
                           "RegisterCallback(9, \"pause - pick 3\")", "QueueEvent(9, 13)"}));
  EXPECT_EQ(Messages(explore), "");  // the line comes with the callback
  EXPECT_NE(Trace().find("INFO: CEvtExplore::RunSpec() : postEvent(EVT_PICK2), currentstate = "
                         "\"pause\"\n"),
            std::string::npos);

  world.Play(9, "pause - pick 3");
  EXPECT_EQ(Run(explore), 0);
  // The line, the item and the notices are posted together in the run after the callback. No
  // message of kind 12 appears, because there is no object to take out of the scene.
  EXPECT_EQ(Messages(explore), "5(70,ffffff,0) 1(4,1,0) 7(80,0,0) 6(81,0,0)+record ");
  // The hero is released with SetPauseLevel(), where a pick ends its forced pause with
  // ForcePause() and -1.
  EXPECT_EQ(Acts(), Calls{"SetPauseLevel(9, 0)"});
  EXPECT_EQ(sound.Take(), Calls{});  // no sound in this form
  EXPECT_EQ(explore.m_nStatus, CEvent::kStatusDone);
  EXPECT_EQ(explore.m_nCount, 1u);
  EXPECT_TRUE(explore.IsBusy());
  running = U;
  EXPECT_FALSE(explore.IsBusy());
}

TEST_F(PickTest, AnExploreWhoseStateIsRefusedCompletesAtOnce) {
  world.instantTurns = true;
  // The hero's automaton knows no pick state, so registration fails and the explore completes
  // without waiting, leaving no callback behind.
  world.automata[9].states = {"pause"};
  CEvtExplore explore(world, Desc(5, true), static_cast<int32_t>(U), {}, 0);
  Wire(explore);
  EXPECT_EQ(Run(explore, true), 0);
  EXPECT_EQ(explore.m_nStatus, 0);  // repeatable
  EXPECT_EQ(explore.m_nCount, 1u);
  EXPECT_EQ(world.Filed(9), 0u);
  EXPECT_NE(Trace().find("CEvtExplore[5] : \xE9tat 'pause - pick 0' refus\xE9"), std::string::npos);
}

// --- Generic action --------------------------------------------------------------------------

TEST_F(PickTest, AGenericActionWaitsForItsStateOrEndsAtOnce) {
  world.entities[44] = 0;
  // Entity 44 knows the state "ouvre" alone, so the row that asks for "ferme" is the refused one.
  world.Automate(44, {"ouvre"});
  struct Case {
    const char* name;
    const char* state;
    bool needsAction;
    bool release;
    Calls acts;
    int32_t status;  // after the first run
  };
  // An empty state name completes in the first run, as does a refused one. With an accepted state
  // the status stays 1 until entity 44 plays it. Freeing the actor comes before event 42 is sent,
  // and the click row pauses and turns hero 9 first.
  const Case cases[] = {
      {"no state: one run", "", false, false, {"SetPauseLevel(9, 0)"}, 15},
      {"a state: wait for it",
       "ouvre",
       false,
       false,
       {"SendEvent(42, 44)", "EntiteCallback(\"ouvre\", 44)"},
       1},
      {"released first",
       "ouvre",
       false,
       true,
       {"ForcePause(44, -1, true)", "SendEvent(42, 44)", "EntiteCallback(\"ouvre\", 44)"},
       1},
      {"a click and a turn first",
       "",
       true,
       false,
       {"ForcePause(9, 2, true)", "BeginOrientation(9, 20)", "SetPauseLevel(9, 0)"},
       15},
      {"a refused state ends at once",
       "ferme",
       false,
       false,
       {"SendEvent(42, 44)", "EntiteCallback(\"ferme\", 44)", "SetPauseLevel(9, 0)"},
       15},
  };
  world.instantTurns = true;
  // The action is performed by entity 44, so it is 44 and not the hero that is placed in zone 50.
  world.inTrigger.insert({44, 50});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CEventDesc d = Desc(6);
    d.needsAction = c.needsAction;
    // Without a subtitle no line message is posted, so the expected text starts with the notices.
    d.subTitle = static_cast<int32_t>(U);
    CEvtActGen action(world, d, 42, c.state, c.release, 44);
    Wire(action);
    int32_t actor = 0;
    ASSERT_TRUE(action.GetActor(actor));
    EXPECT_EQ(actor, 44);
    Acts();
    EXPECT_EQ(Run(action, c.needsAction), 0);
    EXPECT_EQ(Acts(), c.acts);
    EXPECT_EQ(action.m_nStatus, c.status);
    // While waiting nothing may be posted; playing the state and running once more brings the same
    // messages that the immediate rows posted at once.
    if (c.status == 1) {
      EXPECT_EQ(Messages(action), "");
      world.Play(44, c.state);
      Run(action);
      EXPECT_EQ(action.m_nStatus, CEvent::kStatusDone);
    }
    // A generic action posts a closing message of kind 9, which the picks and explores above do
    // not.
    EXPECT_EQ(Messages(action), "7(80,0,0) 6(81,0,0)+record 9(6,2,0) ");
    EXPECT_EQ(action.m_nCount, 1u);
    world.automata[9].pauseLevel = 0;
  }
}

// --- Factories -------------------------------------------------------------------------------

TEST_F(PickTest, TheFactoriesBuildPickExploreAndAction) {
  CNodeList engineQueue;
  CSrvEvt server(world, sound, engineQueue);
  server.ChangeLieu(4);
  CEvtDesc entry;
  entry.area = 4;
  entry.trigger = 50;
  // The pairs lie flat in the entry, and itemCount says how many count: with 1, only (4, 1)
  // reaches the event and the -1 values are ignored.
  entry.items = {4, 1, -1, -1};
  entry.itemCount = 1;
  entry.height = 3;
  entry.id = 1;
  entry.entite = 30;
  ASSERT_TRUE(server.CreateEvtPick(0, entry));
  // An explore with an object could never start: refused.
  entry.id = 2;
  // The same entry still carries object 30, which the explore factory does not accept; it succeeds
  // below once the object is set to U.
  EXPECT_FALSE(server.CreateEvtExplore(0, entry));
  EXPECT_NE(Trace().find("CSrvEvt::CreateEvtExplore() : evt #2 avec objet #30 refus\xE9"),
            std::string::npos);
  entry.entite = U;
  ASSERT_TRUE(server.CreateEvtExplore(0, entry));
  entry.id = 3;
  // For an action, general fields of the entry take on a specific role: anim1 becomes the code
  // sent to the actor, anim2 the state to wait for, pause the wish to release the actor first, and
  // perso the actor itself.
  entry.anim1 = 42;
  entry.anim2 = "ouvre";
  entry.pause = true;
  entry.perso = 44;
  ASSERT_TRUE(server.CreateEvtActGen(0, entry));

  // The cast yields null if the factory built another class, so it checks the type as well as
  // giving access to the fields.
  auto* pick = dynamic_cast<CEvtPick*>(server.GetEvent(1));
  ASSERT_NE(pick, nullptr);
  EXPECT_EQ(pick->m_nKind, 1);
  EXPECT_EQ(pick->m_nObject, 30);
  EXPECT_EQ(pick->m_Items, (PickPairs{{4, 1}}));
  EXPECT_EQ(pick->m_nHeight, 3);
  auto* explore = dynamic_cast<CEvtExplore*>(server.GetEvent(2));
  ASSERT_NE(explore, nullptr);
  EXPECT_EQ(explore->m_nKind, 7);
  auto* action = dynamic_cast<CEvtActGen*>(server.GetEvent(3));
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->m_nKind, 0);
  EXPECT_EQ(action->m_nCode, 42);
  EXPECT_EQ(action->m_State, "ouvre");
  EXPECT_EQ(action->m_bReleaseActor, 1);
  EXPECT_EQ(action->m_nActor, 44);
  // The events of one server share their flags.
  EXPECT_EQ(&pick->Shared(), &server.Shared());
  engineQueue.DeleteAll();
}

}  // namespace
