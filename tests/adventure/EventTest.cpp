/*
 * Tests the event server and the base behaviour of a single event, with ScriptedEvent standing in
 * for real events. The first half registers events and sends frames through Dispatch: the server
 * walks the events of the current area, hands control to one that asks to keep it, and deletes
 * events when their scope closes. The second half calls Run directly and follows timers, lines of
 * dialogue, sounds and zone conditions. Scripted results decide what a step answers, and the
 * shared log records which events ran and with which inputs.
 */
#include <gtest/gtest.h>

#include <string>

#include "AdvTestSupport.h"
#include "ScriptedEvent.h"
#include "adventure/AEngineMsg.h"
#include "adventure/DialScript.h"
#include "adventure/Event.h"
#include "adventure/SrvEvt.h"
#include "interp/Engines.h"

namespace {

using interp::kUndefined;

CEventDesc Desc(uint32_t id, uint32_t area = 4, int32_t scope = 0) {
  CEventDesc d;
  d.id = id;
  d.area = area;
  d.scope = scope;
  return d;
}

class SrvEvtTest : public AdvTest {
 protected:
  SrvEvtTest() : player(0, 9, 4), server(world, sound, queue) {
    // The player (9) stands in module 1; trigger zones 50 and 51 belong to module 1, 60 to 2.
    world.entities[9] = 0;
    world.modules[9] = 1;
    world.triggerModules = {{50, 1}, {51, 1}, {60, 2}};
    server.m_nQuest = 1;
    server.m_nChapter = 2;
    server.ChangeLieu(4);
  }
  ~SrvEvtTest() override { queue.DeleteAll(); }
  // The server owns the event once it is registered, so the returned pointer is good only until a
  // scope close deletes it.
  ScriptedEvent* Add(uint32_t id, uint32_t zone = 50, int32_t scope = 0) {
    auto* e = new ScriptedEvent(world, Desc(id, 4, scope), &log, &deleted);
    EXPECT_TRUE(server.Register(e, zone, kUndefined, 0, 0));
    return e;
  }
  // Action, browse and skip are on by default, which the log shows as the letters A, B and S after
  // the event's id; a masked input shows as a dash.
  int32_t Frame(bool action = true) {
    int32_t pair[2] = {-1, -1};
    return server.Dispatch(&player, nullptr, 0.1f, action, true, pair, true);
  }

  CLinker player;
  CNodeList queue;
  std::string log;
  int deleted = 0;
  // Declared last, so it is destroyed before the queue it works with and before the log and
  // counter its events write to.
  CSrvEvt server;
};

TEST_F(SrvEvtTest, OnlyEventsWhoseActorIsInTheZoneModuleRunAndAHandledResultMasksTheRest) {
  ScriptedEvent* first = Add(1);
  Add(2, 60);  // another module
  ScriptedEvent* third = Add(3, 51);
  ScriptedEvent* noZone = new ScriptedEvent(world, Desc(5), &log);
  ASSERT_TRUE(server.Register(noZone, kUndefined, kUndefined, 0, 0));  // no zone: left out of the walk
  ScriptedEvent* stranger = Add(6);
  stranger->actor = 77;  // an actor with no entity: left out
  Add(7)->Enable(false);
  // A result of 1 means the input was handled, so events later in the walk still run but get no
  // action, browse or skip.
  first->results = {1};
  third->results = {0};
  EXPECT_EQ(Frame(), 0);
  // The first handled its input; the third still ran, without action, browse or skip.
  EXPECT_EQ(log, "1ABS 3--- ");
  EXPECT_EQ(noZone->steps, 0);
  EXPECT_EQ(stranger->steps, 0);
}

TEST_F(SrvEvtTest, TheModalEventRunsAloneUntilAResultWithoutKeep) {
  ScriptedEvent* first = Add(1);
  ScriptedEvent* second = Add(2);
  // The bit 4 asks for control: 4 takes it, 5 (4 + 1) keeps it, and 1 gives it back.
  first->results = {4, 5, 1};
  EXPECT_EQ(Frame(), 4);
  EXPECT_EQ(server.ModalEvent(), first);
  EXPECT_EQ(Frame(), 5);
  EXPECT_EQ(Frame(), 1);  // released, returned as is
  EXPECT_EQ(server.ModalEvent(), nullptr);
  EXPECT_EQ(log, "1ABS 1ABS 1ABS ");
  // The second event is left out even in the frame that releases control; both run again only from
  // the next one.
  EXPECT_EQ(second->steps, 0);
  Frame();
  EXPECT_EQ(log, "1ABS 1ABS 1ABS 1ABS 2ABS ");

  // A disabled modal event is forgotten and the walk goes on.
  first->results = {4};
  Frame();
  // Being disabled must be enough to lose control, or the server would wait for an event that no
  // longer runs.
  first->Enable(false);
  log.clear();
  Frame();
  EXPECT_EQ(log, "2ABS ");
}

TEST_F(SrvEvtTest, ADuplicateIdIsRefusedAndDeleted) {
  ScriptedEvent* kept = Add(1);
  auto* twin = new ScriptedEvent(world, Desc(1), &log, &deleted);
  EXPECT_FALSE(server.Register(twin, 50, kUndefined, 0, 0));
  // Register deletes what it refuses, so twin must not be touched after the call.
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(server.GetEvent(1), kept);
  // Same id in another scope or area is another list.
  EXPECT_TRUE(server.Register(new ScriptedEvent(world, Desc(1, 4, 2)), 50, kUndefined, 0, 0));
  EXPECT_TRUE(server.Register(new ScriptedEvent(world, Desc(1, 8)), 50, kUndefined, 0, 0));
  // Finds the event of area 8 although the server is in area 4.
  EXPECT_EQ(server.GetEventInArea(1, 8)->m_nArea, 8u);
  EXPECT_EQ(server.GetEventInArea(1, 99), nullptr);
  EXPECT_EQ(server.GetEvent(42), nullptr);
}

TEST_F(SrvEvtTest, LeavingAnAreaWithADialogueInControlTurnsTheDialogueOffOnce) {
  ScriptedEvent* dial = Add(12);
  dial->dialog = true;
  dial->results = {4};
  Trace();
  Frame();
  server.ChangeLieu(5);
  // The first change already emptied the cache, so this one only traces that fact; the queue must
  // still hold a single message.
  server.ChangeLieu(6);
  EXPECT_EQ(Trace(),
            "INFO: CSrvEvt::ChangeLieu(5) : purge cache evt #12...\n\r\n"
            "INFO: CSrvEvt::ChangeLieu(6) : cache evt vide...\n\r\n");
  ASSERT_EQ(queue.GetCount(), 1);
  auto* msg = static_cast<CAEngineMsg*>(queue.GetHead());
  EXPECT_EQ(msg->Kind(), CAEngineMsg::kDialOnOff);
  // The three values are combined with OR, so one comparison proves that all are zero.
  EXPECT_EQ(msg->m_nValue1 | msg->m_nValue2 | msg->m_nValue3, 0u);
  EXPECT_EQ(Frame(), 0);  // area 6 holds no events
}

TEST_F(SrvEvtTest, ScopeClosesDeleteExactlyTheirEvents) {
  Add(1, 50, 0);
  Add(2, 50, 1);
  Add(3, 50, 2);
  // An event belongs to the chapter current when it is registered. Event 4 is tied to chapter 3
  // and must survive the closing of chapter 2.
  server.m_nChapter = 3;
  Add(4, 50, 2);
  server.m_nChapter = 2;
  ScriptedEvent* chapterEvent =
      server.GetEvent(3) ? static_cast<ScriptedEvent*>(server.GetEvent(3)) : nullptr;
  chapterEvent->results = {4};
  // Gives control to event 3, so that closing the chapter has to clear the modal event as well as
  // delete it.
  Frame();
  server.CloseChapter();
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(server.ModalEvent(), nullptr);
  EXPECT_EQ(server.GetEvent(3), nullptr);
  EXPECT_NE(server.GetEvent(4), nullptr);
  server.CloseQuest();
  // Event 3 went with the chapter; events 2 and 4 go now, since closing the quest also takes the
  // events of its other chapters. Event 1 has scope 0 and stays.
  EXPECT_EQ(deleted, 3);
  EXPECT_NE(server.GetEvent(1), nullptr);
  EXPECT_EQ(server.GetEvent(2), nullptr);
}

// ---------------------------------------------------------------------------------------------

class EventTest : public AdvTest {
 protected:
  ~EventTest() override {}
  int32_t Run(CEvent& e, float elapsed, bool action = false, CDialScript* script = nullptr) {
    int32_t pair[2] = {-1, -1};
    return e.Run(nullptr, script, elapsed, action, false, pair, false);
  }
};

TEST_F(EventTest, TheFirstRunStartsAtZeroAndNeedsActionWaitsWhileTimersGrow) {
  CEventDesc d = Desc(1);
  d.needsAction = true;
  ScriptedEvent e(world, d);
  // The elapsed time of the first run is dropped: 7 seconds pass in, and the clock still reads 0.
  Run(e, 7.0f);
  EXPECT_EQ(e.m_fRunClock, 0.0f);
  Run(e, 0.5f);
  Run(e, 0.25f);
  EXPECT_EQ(e.steps, 0);
  // 0.5 + 0.25 from the two runs after the first; the timers grow although no step was taken for
  // lack of action.
  EXPECT_FLOAT_EQ(e.m_fTimer1, 0.75f);
  EXPECT_FLOAT_EQ(e.m_fTimer3, 0.75f);
  EXPECT_FLOAT_EQ(e.m_fSubTitleTimer, 0.75f);
  Run(e, 0.25f, true);
  EXPECT_EQ(e.steps, 1);

  // Finished and silent: nothing steps and timers 1 and 3 stop.
  e.m_nStatus = CEvent::kStatusDone;
  Run(e, 1.0f, true);
  EXPECT_EQ(e.steps, 1);
  // Timer 1 stays at the 0.75 + 0.25 it had when the event finished, while the subtitle timer goes
  // on from 1 to 2.
  EXPECT_FLOAT_EQ(e.m_fTimer1, 1.0f);
  EXPECT_FLOAT_EQ(e.m_fSubTitleTimer, 2.0f);

  // A disable request disables at the next run, which answers 0.
  e.RequestDisable();
  EXPECT_EQ(Run(e, 1.0f, true), 0);
  EXPECT_FALSE(e.IsEnabled());
}

TEST_F(EventTest, AVoicelessLineHoldsControlForFiveSeconds) {
  ScriptedEvent e(world, Desc(1));
  e.showLine = true;
  EXPECT_EQ(Run(e, 0.0f) & CEvent::kResultKeep, CEvent::kResultKeep);
  // With the event itself finished, only the line on show can keep it busy.
  e.m_nStatus = CEvent::kStatusDone;
  // Four runs of one second bring the line to 4 seconds, still under its limit; the fifth, below,
  // reaches 5 and lets go.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Run(e, 1.0f), CEvent::kResultKeep) << i;
  EXPECT_TRUE(e.IsBusy());
  EXPECT_EQ(Run(e, 1.0f), 0);
  EXPECT_FALSE(e.IsBusy());
  ASSERT_EQ(e.Messages().GetCount(), 1);
  auto* msg = static_cast<CAEngineMsg*>(e.Messages().GetHead());
  EXPECT_EQ(msg->Kind(), CAEngineMsg::kSubTitle);
  EXPECT_EQ(msg->m_nValue1, kUndefined);
}

TEST_F(EventTest, AVoicedLineHoldsControlUntilChannelZeroStops) {
  const std::string path = m_dir.Write("q01c01_c.din", "VEXA_DIAL_INFOS\r\n7 0 \"q1WENDc1\" 0\r\n");
  CDialScript script(path.c_str());
  ASSERT_TRUE(script.Load());
  CEventDesc d = Desc(1);
  d.subTitle = 7;
  ScriptedEvent e(world, d);
  e.SetStreams(&sound);
  sound.channels[0].state = IAdvSound::kPlaying;
  // Far longer than the test runs, so the channel's state alone can end the line.
  sound.channels[0].seconds = 1e9;
  e.showLine = true;
  Run(e, 0.0f, false, &script);
  // Eight seconds go past the five that a line without voice would get.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Run(e, 1.0f, false, &script), CEvent::kResultKeep);
  sound.channels[0].state = IAdvSound::kStopped;
  sound.Take();
  Trace();
  EXPECT_EQ(Run(e, 1.0f, false, &script), 0);
  EXPECT_EQ(sound.Take(), Calls{"ReleaseChannel(0)"});
  EXPECT_EQ(Trace(), "INFO: CSndStream::ReleaseChannel(0)...\n\r\n");

  // A second line whose channel is already gone warns instead.
  e.showLine = true;
  Run(e, 0.0f, false, &script);
  Trace();
  EXPECT_EQ(Run(e, 1.0f, false, &script), 0);
  EXPECT_EQ(Trace(),
            "** WARNING: \xE9"
            "chec CSndStream::ReleaseChannel(0) : canal pas allou\xE9...\n\r\n");
}

TEST_F(EventTest, DestroyingAnEventClearsTheEntitiesReferencesToIt) {
  auto* e = new ScriptedEvent(world, Desc(1));
  ScriptedEvent other(world, Desc(2));
  world.SetCurrentEvent(9, e);
  world.SetCurrentEvent(10, e);
  world.SetCurrentEvent(11, &other);
  delete e;
  EXPECT_EQ(world.currentEvents[9], nullptr);
  EXPECT_EQ(world.currentEvents[10], nullptr);
  // Only references to the deleted event are cleared; another event's must stay.
  EXPECT_EQ(world.currentEvents[11], &other);
}

TEST_F(EventTest, TheEventsSoundAndGameBaseRecord) {
  // Declared before the events so that it outlives them: they are given a bare pointer to it.
  auto session = sound.NewSession("SND\\");
  CEventDesc d = Desc(5, 4, 2);
  d.session = session.get();
  d.soundName = "porte";
  ScriptedEvent e(world, d);
  // A name that climbs out of the sound folder is refused: the event gets no sound, and the calls
  // below show a single AddSound.
  d.soundName = "..\\porte";
  ScriptedEvent refused(world, d);
  EXPECT_NE(e.Sound(), nullptr);
  EXPECT_EQ(refused.Sound(), nullptr);
  EXPECT_EQ(sound.Take(), (Calls{"NewSession(\"SND\\\")", "AddSound(2, \"porte\", 5, 0)"}));

  e.m_nBaseJeu = 31;
  world.positions[9] = CVector(1, 2, 3);
  std::unique_ptr<CBaseJeuRecord> record = e.MakeBaseJeuEntry(9);
  EXPECT_EQ(record->m_nId, 31);
  EXPECT_EQ(record->m_nPriority, 5);
  EXPECT_EQ(record->m_nCharacter, 9);
  CVector position;
  record->m_Frame.GetPosition(position, RootFrame);
  EXPECT_EQ(position.x, 1.0f);
  EXPECT_EQ(record->m_nQuest, kUndefined);
  EXPECT_EQ(record->m_nChapter, kUndefined);
  EXPECT_EQ(record->m_bFlag1 | record->m_bFlag2, 0);
}

// A distance condition whose target is not loaded yet (an object a script brings in later) finds
// the target's module once it is there, and then keeps it.
TEST_F(EventTest, ADistanceConditionFindsItsTargetsModuleOnceTheTargetIsLoaded) {
  world.modules[9] = 1;
  world.distances[{9, 20}] = 1.0f;
  ScriptedEvent e(world, Desc(1));
  e.SetCondition(new CEvtCondition(3, 20, 0, 1));
  // The distance of 1 is already known and below 3, but with target 20 absent there is no module
  // to compare, so the answer is no.
  EXPECT_FALSE(e.InZone(9));
  world.entities[20] = 0;
  world.modules[20] = 1;
  EXPECT_TRUE(e.InZone(9));
  // The condition looks the module up once. Moving the target to module 2 therefore changes
  // nothing, although entity 9 is in module 1.
  world.modules[20] = 2;
  EXPECT_TRUE(e.InZone(9)) << "the module found is kept";
}

TEST_F(EventTest, ZonesByTriggerAndByDistance) {
  world.modules[9] = 1;
  world.modules[20] = 1;
  world.modules[30] = 2;
  world.triggerModules[50] = 1;
  world.inTrigger.insert({9, 50});
  struct Case {
    const char* name;
    int32_t zone, mode, entity;
    float distance;  // from the entity to target 20; < 0: no distance known
    bool inZone;
  };
  // In mode 0 the zone is a trigger's id; in mode 1 it is a distance limit that must be strictly
  // undercut, so 2.9 is inside 3 and 3.0 is not. Entity 30 is only 0.5 away but stands in module
  // 2, so the distance does not count.
  const Case cases[] = {
      {"inside the trigger", 50, 0, 9, -1, true},     {"outside the trigger", 50, 0, 30, -1, false},
      {"2.9 below 3", 3, 1, 9, 2.9f, true},           {"3.0 not below 3", 3, 1, 9, 3.0f, false},
      {"negative counts as 0", 1, 1, 9, -0.5f, true}, {"no distance", 3, 1, 9, -100, false},
      {"other module", 3, 1, 30, 0.5f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world.distances.clear();
    // The value -100 leaves the pair without an entry, whereas -0.5 is stored and reaches the
    // condition, which treats it as 0.
    if (c.distance > -100) world.distances[{c.entity, 20}] = c.distance;
    ScriptedEvent e(world, Desc(1));
    e.SetCondition(new CEvtCondition(c.zone, 20, 0, c.mode));
    EXPECT_EQ(e.InZone(c.entity), c.inZone);
  }
}

}  // namespace
