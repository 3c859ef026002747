/*
 * Drives comment, sound and save events through successive Run calls and checks what each call
 * leaves behind: status, completion count, posted messages, sound calls and the hero's current
 * event. The fixture places the player inside the trigger zone, so an event passed through Zone
 * can start on its first run. Reading the messages or the sound calls also empties them, which
 * makes each check cover only what happened since the last one. The final tests turn to the
 * engine's own comments and to the server's factories.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "AdvTestSupport.h"
#include "adventure/AEngineMsg.h"
#include "adventure/EvtSimple.h"
#include "adventure/SrvEvt.h"
#include "interp/Engines.h"

namespace {

using interp::kUndefined;

// The player (9) stands in trigger zone 50 of module 1; the events' target is entity 20.
class SimpleEventTest : public AdvTest {
 protected:
  SimpleEventTest() {
    world.player = 9;
    world.entities[9] = 0;
    world.modules[9] = 1;
    world.triggerModules[50] = 1;
    world.inTrigger.insert({9, 50});
    session = sound.NewSession("SND\\");
    // Forgets the opening of the session, so that tests start from an empty call list.
    sound.Take();
  }
  // Gives an event a subtitle, a document notice and, unless withSound is false, a sound. A test
  // changes single fields before building the event, as the description is read by the
  // constructor.
  CEventDesc Desc(uint32_t id, bool repeat = false, bool withSound = true) {
    CEventDesc d;
    d.id = id;
    d.area = 4;
    d.repeat = repeat;
    d.subTitle = 70;
    d.baseDoc = 80;
    d.soundVolume = 60;
    d.session = withSound ? session.get() : nullptr;
    d.soundName = withSound ? "cri" : "";
    return d;
  }
  template <class E>
  E& Zone(E& e) {
    e.SetCondition(new CEvtCondition(50, 20, 0, 0));
    return e;
  }
  // An item and inventory of -1 stand for nothing selected. The pair lives on this call's stack,
  // so the event may use it only until Run returns.
  int32_t Run(CEvent& e, float elapsed = 0.0f, bool action = false, int32_t item = -1,
              int32_t inventory = -1) {
    int32_t pair[2] = {item, inventory};
    return e.Run(nullptr, nullptr, elapsed, action, false, pair, false);
  }
  // The messages the event posted since the last call, as "kind(value1,value2)".
  static std::string Messages(CEvent& e) {
    std::string out;
    for (CNode* n = e.Messages().GetHead(); n; n = n->GetNext()) {
      auto* m = static_cast<CAEngineMsg*>(n);
      char line[64];
      // An undefined first value is printed as U rather than as a large number. The second value
      // is in hexadecimal, so a white line with text 70 reads "5(70,ffffff) ", and "+record" marks
      // a message that carries a payload.
      if (m->m_nValue1 == kUndefined)
        std::snprintf(line, sizeof line, "%d(U,%x)%s ", m->Kind(), m->m_nValue2,
                      m->Payload() ? "+record" : "");
      else
        std::snprintf(line, sizeof line, "%d(%u,%x)%s ", m->Kind(), m->m_nValue1, m->m_nValue2,
                      m->Payload() ? "+record" : "");
      out += line;
    }
    // Without this the next call would report the same messages again.
    e.Messages().DeleteAll();
    return out;
  }

  std::unique_ptr<IAdvSound::ISession> session;
};

TEST_F(SimpleEventTest, ACommentShowsItsLineOnAClickAndEndsWithIt) {
  CEventDesc d = Desc(3);
  d.needsAction = true;
  d.baseJeu = 81;
  CEvtComme e(world, d, {});
  Zone(e);
  sound.Take();
  EXPECT_EQ(e.m_nKind, 5);

  // Without a click the hero's current event is set but nothing starts.
  EXPECT_EQ(Run(e), 0);
  EXPECT_EQ(world.currentEvents[9], &e);
  EXPECT_EQ(e.m_nStatus, 0);
  EXPECT_EQ(sound.Take(), Calls{});

  // The click: line and sound; the line holds control for five seconds (no voice).
  EXPECT_EQ(Run(e, 0.0f, true), CEvent::kResultKeep);
  EXPECT_EQ(Messages(e), "5(70,ffffff) ");
  EXPECT_EQ(sound.Take(), (Calls{"Play(3, 0)", "SetVolume(3, 60)"}));
  EXPECT_EQ(e.m_nStatus, 1);
  // After 4.0 seconds the line is still up. Another 1.5 makes 5.5, past the five seconds, so the
  // line is taken down, but that run still answers keep and the count does not rise until the next
  // one.
  EXPECT_EQ(Run(e, 4.0f), CEvent::kResultKeep);
  EXPECT_EQ(Run(e, 1.5f), CEvent::kResultKeep);  // the base ends the line after this step
  EXPECT_EQ(Messages(e), "5(U,0) ");
  EXPECT_EQ(e.m_nCount, 0u);

  // The next run completes: notices, done, the hero's event cleared.
  EXPECT_EQ(Run(e), 0);
  // The document notice, 80, is posted before the game notice, 81, and only the latter carries a
  // record.
  EXPECT_EQ(Messages(e), "7(80,0) 6(81,0)+record ");
  EXPECT_EQ(e.m_nStatus, CEvent::kStatusDone);
  EXPECT_EQ(e.m_nCount, 1u);
  EXPECT_EQ(world.currentEvents[9], nullptr);
}

TEST_F(SimpleEventTest, ACommentWithoutSubtitleCompletesInTheRunItStarts) {
  CEventDesc d = Desc(3, true);
  // With no line to wait for, nothing holds the event, even though it has a sound: a comment does
  // not wait for its sound to stop.
  d.subTitle = static_cast<int32_t>(kUndefined);
  CEvtComme e(world, d, {});
  Zone(e);
  EXPECT_EQ(Run(e), 0);
  EXPECT_EQ(Messages(e), "7(80,0) ");
  EXPECT_EQ(e.m_nStatus, 0);  // repeatable
  EXPECT_EQ(e.m_nCount, 1u);
  // Being repeatable, the event stays the hero's current one after completing, whereas the
  // one-shot event in the previous test was cleared.
  EXPECT_EQ(world.currentEvents[9], &e);
}

TEST_F(SimpleEventTest, TheCommentItemRuleCursorAndPauseGates) {
  struct Case {
    const char* name;
    std::vector<CEvtComme::Pair> pairs;
    int32_t item, inventory;
    int32_t cursor;
    bool heroBusy;
    bool starts;
  };
  // An empty list requires that nothing is selected, and a single pair must equal the selection.
  // With two pairs the selection no longer matters: item 7 matches neither 4 nor 5, yet the event
  // starts. A cursor of -1 is on no entity.
  const Case cases[] = {
      {"no pair, nothing selected", {}, -1, -1, -1, false, true},
      {"no pair, an item selected", {}, 4, 1, -1, false, false},
      {"one pair, that pair", {{4, 1}}, 4, 1, -1, false, true},
      {"one pair, another item", {{4, 1}}, 5, 1, -1, false, false},
      {"one pair, nothing selected", {{4, 1}}, -1, -1, -1, false, false},
      {"two pairs, any selection", {{4, 1}, {5, 1}}, 7, 2, -1, false, true},
      {"two pairs, nothing selected", {{4, 1}, {5, 1}}, -1, -1, -1, false, true},
      {"cursor on the target", {}, -1, -1, 20, false, true},
      {"cursor on another entity", {}, -1, -1, 21, false, false},
      {"hero not in a pause state", {}, -1, -1, -1, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world.cursor = c.cursor;
    world.busy.clear();
    if (c.heroBusy) world.busy.insert(9);
    // The entry still points to the previous round's event, which has been destroyed. A new event
    // could occupy the same address and make the check below pass by accident.
    world.currentEvents.clear();
    CEvtComme e(world, Desc(3), c.pairs);
    Zone(e);
    Run(e, 0.0f, false, c.item, c.inventory);
    EXPECT_EQ(e.m_nStatus, c.starts ? 1 : 0);
    EXPECT_EQ(world.currentEvents[9] == &e, c.starts);
  }
}

TEST_F(SimpleEventTest, ASoundEventEndsWhenItsSoundStopsAndARepeatableOneRestartsInTheSameRun) {
  CEvtSound e(world, Desc(4, true));
  Zone(e);
  sound.Take();
  // The fake device reports the sound as still playing, which is what keeps the event running over
  // the next two runs.
  sound.results["IsPlaying"] = 1;
  EXPECT_EQ(Run(e), CEvent::kResultKeep);
  EXPECT_EQ(Messages(e), "5(70,ffffff) ");
  EXPECT_EQ(sound.Take(), (Calls{"Play(4, 0)", "SetVolume(4, 60)"}));
  EXPECT_EQ(Run(e, 1.0f), CEvent::kResultKeep);
  EXPECT_EQ(e.m_nCount, 0u);

  // The sound stopped: notices, then a new start while the player stays in the zone.
  sound.results["IsPlaying"] = 0;
  sound.Take();
  // Completion and restart happen in one run, so only the keep bit is tested and other bits in the
  // result are left open.
  EXPECT_EQ(Run(e, 1.0f) & CEvent::kResultKeep, CEvent::kResultKeep);
  EXPECT_EQ(e.m_nCount, 1u);
  EXPECT_EQ(e.m_nStatus, 1);
  EXPECT_EQ(sound.Take(), (Calls{"IsPlaying(4)", "Play(4, 0)", "SetVolume(4, 60)"}));

  // Outside the zone a completion leaves it idle.
  world.inTrigger.clear();
  // The sound is still reported as stopped, so this run completes the second start. With the
  // player gone nothing starts again, and the repeatable event returns to status 0 instead of
  // done.
  Run(e, 1.0f);
  EXPECT_EQ(e.m_nStatus, 0);
  EXPECT_EQ(e.m_nCount, 2u);
}

TEST_F(SimpleEventTest, ASoundEventWithoutSoundEndsOnTheNextRun) {
  CEventDesc d = Desc(4, false, false);
  d.subTitle = static_cast<int32_t>(kUndefined);
  CEvtSound e(world, d);
  Zone(e);
  // Even with neither sound nor line, a sound event holds for the run that starts it and completes
  // on the following one, unlike a comment, which would finish at once.
  EXPECT_EQ(Run(e), CEvent::kResultKeep);
  EXPECT_EQ(e.m_nStatus, 1);
  EXPECT_EQ(Run(e), 0);
  EXPECT_EQ(e.m_nStatus, CEvent::kStatusDone);
  EXPECT_EQ(e.m_nCount, 1u);
  EXPECT_EQ(Messages(e), "7(80,0) ");
  EXPECT_EQ(Run(e), 0);  // done: nothing more
  EXPECT_EQ(e.m_nCount, 1u);
}

TEST_F(SimpleEventTest, ASaveEventAsksOnceOrAgainAfterLeavingAndReEntering) {
  CEvtSave once(world, Desc(6));
  CEvtSave again(world, Desc(7, true));
  Zone(once);
  Zone(again);
  // Enter, stay, leave, re-enter: the one-shot event asks once in the whole game.
  const bool inside[] = {true, true, false, true, true};
  const char* expectOnce[] = {"17(6,0) ", "", "", "", ""};
  const char* expectAgain[] = {"17(7,0) ", "", "", "17(7,0) ", ""};
  // The repeatable event answers keep while the player is inside, even in runs where it posts
  // nothing. Leaving at step 2 answers 0 and counts the visit. The visit begun at step 3 is still
  // open when the loop ends, so the count stays at 1.
  const int32_t keepAgain[] = {CEvent::kResultKeep, CEvent::kResultKeep, 0, CEvent::kResultKeep,
                               CEvent::kResultKeep};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    if (inside[i])
      world.inTrigger.insert({9, 50});
    else
      world.inTrigger.clear();
    EXPECT_EQ(Run(once), 0);
    EXPECT_EQ(Run(again), keepAgain[i]);
    EXPECT_EQ(Messages(once), expectOnce[i]);
    EXPECT_EQ(Messages(again), expectAgain[i]);
  }
  EXPECT_EQ(once.m_nStatus, CEvent::kStatusDone);
  EXPECT_EQ(once.m_nCount, 1u);
  EXPECT_EQ(again.m_nCount, 1u);  // one completed visit (leaving counts it)
}

TEST_F(SimpleEventTest, NarratorPlayerAndOtherSpeakerComments) {
  CAEngine& engine = Engine();
  world.player = 9;
  struct Case {
    int32_t speaker;
    uint32_t colour;
    uint32_t partner;  // the recorded interlocutor afterwards
  };
  // An undefined speaker is the narrator, in white. The player, 9, has a colour of his own, and
  // neither of them changes the interlocutor. Any other speaker, here 12, replaces the 33 recorded
  // beforehand.
  const Case cases[] = {
      {static_cast<int32_t>(kUndefined), 0xffffff, 33}, {9, 0x88ffff, 33}, {12, 0x88ff88, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speaker);
    engine.m_nPartner = 33;
    engine.Comment(41, c.speaker);
    auto* msg = static_cast<CAEngineMsg*>(engine.Queue().GetTail());
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(msg->Kind(), CAEngineMsg::kSubTitle);
    EXPECT_EQ(msg->m_nValue1, 41u);
    EXPECT_EQ(msg->m_nValue2, c.colour);
    EXPECT_EQ(msg->m_nValue3, 1u);
    EXPECT_EQ(engine.m_nPartner, c.partner);
    // Empties the queue so that GetTail in the next round cannot return this round's message.
    engine.Queue().DeleteAll();
  }
}

TEST_F(SimpleEventTest, TheFactoriesBuildAndFileTheSmallEvents) {
  CNodeList queue;
  CSrvEvt server(world, sound, queue);
  server.ChangeLieu(4);
  CEvtDesc entry;
  entry.area = 4;
  entry.trigger = 50;
  entry.id = 1;
  // Two pairs, then the end mark: a count past the end mark or the table reads no more.
  entry.items = {4, 1, 5, 2, -1, -1};
  entry.itemCount = 5;
  ASSERT_TRUE(server.CreateEvtComme(0, entry));
  entry.id = 2;
  ASSERT_TRUE(server.CreateEvtSound(0, entry));
  entry.id = 3;
  ASSERT_TRUE(server.CreateEvtSave(0, entry));
  entry.id = 3;
  EXPECT_FALSE(server.CreateEvtSave(0, entry));  // the duplicate is refused and deleted

  auto* comme = dynamic_cast<CEvtComme*>(server.GetEventInArea(1, 4));
  ASSERT_NE(comme, nullptr);
  EXPECT_EQ(comme->m_nKind, 5);
  // The closing -1, -1 ends the reading and is not kept as a pair, although the count asks for
  // more.
  EXPECT_EQ(comme->Pairs(), (std::vector<CEvtComme::Pair>{{4, 1}, {5, 2}}));
  EXPECT_NE(dynamic_cast<CEvtSound*>(server.GetEventInArea(2, 4)), nullptr);
  // Looked up after the duplicate was refused, so this also shows that the first event with id 3
  // is still filed.
  auto* save = dynamic_cast<CEvtSave*>(server.GetEventInArea(3, 4));
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(save->m_nKind, 0);
  // Locals are destroyed in reverse order, the server before the queue, so the queue is emptied
  // here while the server still exists.
  queue.DeleteAll();
}

}  // namespace
