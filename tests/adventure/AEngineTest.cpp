/*
 * Runs the adventure engine frame by frame against a recording world, sound and clock, and checks
 * what each frame calls, traces and leaves in the engine's fields. Most tests call Enter, set up
 * linkers, events or messages, step Run, then compare. Reading the recorded calls or the trace
 * also empties it, so a test drains them just before the step it wants to judge. Time moves only
 * when a test adds to the fixture's clock, which makes the expected times exact.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "AdvTestSupport.h"
#include "ScriptedEvent.h"
#include "adventure/AEngine.h"
#include "adventure/AEngineMsg.h"
#include "interp/Engines.h"

namespace {

// The "none" of the engine's ids: expected in m_nArea before an area is loaded and in m_nSubTitle
// once a line has ended.
constexpr uint32_t U = interp::kUndefined;

bool Has(const Calls& calls, const std::string& call) {
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// An engine in area 4 with the player (9) loaded there, standing in module 1 with trigger zone
// 50; events registered in area 4 log what they saw.
class AEngineTest : public AdvTest {
 protected:
  // The player, its module and the trigger zone are set in the world before the area is loaded.
  // The two drains at the end discard the setup's own output. The ASSERT leaves only this helper,
  // so after a failed load the test is marked failed but its body still runs.
  void Enter() {
    world.player = 9;
    world.modules[9] = 1;
    world.triggerModules[50] = 1;
    Engine().LoadPerso(0, 9, 1, 4, U, U, true, true, true);
    ASSERT_TRUE(Engine().LoadArea(4));
    Trace();
    world.Take();
  }
  // The event is handed to the server, which drops it when its scope closes, so the returned
  // pointer must not be used after that. The default scope 0 outlives both chapter and quest.
  ScriptedEvent* AddEvent(uint32_t id, int32_t scope = 0, uint32_t area = 4) {
    CEventDesc d;
    d.id = id;
    d.area = area;
    d.scope = scope;
    auto* e = new ScriptedEvent(world, d, &log);
    EXPECT_TRUE(Engine().m_SrvEvt.Register(e, 50, U, 0, 0));
    return e;
  }

  // Each run of an event appends its id, its flags and a space: "1AB- " with action and browse
  // raised, "1-B- " with browse alone, "1--- " with neither.
  std::string log;
};

// Without a tracker Run passes on the world's result, here -1, and leaves events, queue and
// subtitle time alone. The autosave message is not lost: it stays queued and raises its flag in
// the first frame that has a tracker.
TEST_F(AEngineTest, WithoutATrackerRunOnlyStepsTheWorld) {
  Enter();
  AddEvent(1);
  world.tracker = false;
  Engine().PostMessage(CAEngineMsg::kAutoSave);
  now += 3.0;
  world.runResult = -1;
  EXPECT_EQ(Engine().Run(), -1);
  EXPECT_EQ(WorldCalls(), Calls{"Run()"});
  EXPECT_EQ(log, "");
  EXPECT_EQ(Engine().m_Queue.GetCount(), 1);
  EXPECT_EQ(Engine().m_bAutoSave, 0);
  EXPECT_EQ(Engine().m_dSubTitleTime, 0.0);

  // Once the tracker exists the time counts from the last frame, not from before.
  world.tracker = true;
  now += 0.5;
  world.runResult = 0;
  EXPECT_EQ(Engine().Run(), 0);
  EXPECT_EQ(Engine().m_dSubTitleTime, 0.5);
  EXPECT_EQ(log, "1--- ");
  EXPECT_EQ(Engine().m_bAutoSave, 1);
}

// Of the 23 seconds that pass here only 3 may count: 2 before the freeze and 1 after it is lifted.
// An unpaired freeze or unfreeze only warns.
TEST_F(AEngineTest, AFrozenClockGivesTheTimeToTheFreezeOnceThenNothing) {
  Enter();
  Engine().Run();
  now += 2.0;
  Engine().FreezeTime();
  now += 10.0;
  Engine().FreezeTime();
  EXPECT_EQ(Trace(),
            "** WARNING: CAEngine::FreezeTime() : temps d\xE9"
            "j\xE0 suspendu...\n\r\n");
  // This frame still receives the 2.0 seconds that ran before the first freeze; the second freeze
  // must not have added the 10 that followed.
  Engine().Run();
  EXPECT_EQ(Engine().m_dSubTitleTime, 2.0);
  now += 10.0;
  Engine().Run();
  Engine().Run();
  EXPECT_EQ(Engine().m_dSubTitleTime, 2.0);
  Engine().UnFreezeTime();
  now += 1.0;
  // Counting resumes from the moment of the unfreeze, so 2.0 + 1.0 gives 3.0 and the frozen time
  // is dropped.
  Engine().Run();
  EXPECT_EQ(Engine().m_dSubTitleTime, 3.0);
  Engine().UnFreezeTime();
  EXPECT_EQ(Trace(), "** WARNING: CAEngine::UnFreezeTime() : temps pas suspendu...\n\r\n");
}

TEST_F(AEngineTest, BrowseWaitsForThePendingLineAndAContinueArrivesAFrameLater) {
  testsupport::QuietPlatform quiet;  // the chapter has no dialogue script: a warning box
  catalogDir = m_dir.Path().string() + "/";
  // The name has to match the quest and chapter set below, quest 1 and chapter 2, or entry 12
  // would have no text and so no reading time.
  m_dir.Write("Q01C02_C.cat", "VEXA_CATALOG\r\n12 \"Hello there\"\r\n");
  Enter();
  Engine().m_nQuest = 1;
  Engine().OpenChapter(2);
  AddEvent(1);
  // A line without a voice runs for its reading time; the clock stands still.
  Engine().PostMessage(CAEngineMsg::kSubTitle, 12, 0xFFFFFF);
  Engine().Run();
  Engine().m_bBrowse = 1;
  log.clear();
  // Browse is raised while entry 12 is still pending, so the event runs without seeing it.
  Engine().Run();
  EXPECT_EQ(log, "1--- ");
  EXPECT_EQ(Engine().m_nPendingEntry, 12u);
  Engine().UpdateDialogue(true);  // the player skips the line
  Engine().Run();
  EXPECT_EQ(Engine().m_nPendingEntry, U);
  Engine().m_bBrowse = 1;
  Engine().m_bAction = 1;
  log.clear();
  // With no line pending, both flags reach the event in one frame and are down again when Run
  // returns.
  Engine().Run();
  EXPECT_EQ(log, "1AB- ");
  EXPECT_EQ(Engine().m_bAction, 0);
  EXPECT_EQ(Engine().m_bBrowse, 0);

  // A continue with the hold flag on: the event sees the browse in the next frame only.
  Engine().PostMessage(CAEngineMsg::kHold, 1);
  Engine().PostMessage(CAEngineMsg::kContinueDial);
  log.clear();
  // The first Run has already run the event when it handles the continue, so the raised browse is
  // left for the second Run.
  Engine().Run();
  Engine().Run();
  EXPECT_EQ(log, "1--- 1-B- ");
  // Without the hold flag a continue gives no browse.
  Engine().PostMessage(CAEngineMsg::kHold, 0);
  Engine().PostMessage(CAEngineMsg::kContinueDial);
  Engine().Run();
  EXPECT_EQ(Engine().m_bBrowse, 0);
}

TEST_F(AEngineTest, AMessageQueuedWhileDrainingIsHandledInTheSameFrame) {
  Enter();
  Engine().PostMessage(CAEngineMsg::kHold, 1);
  // The hold message goes in first because it decides whether the continue queued at the end of
  // the line raises browse.
  Engine().PostMessage(CAEngineMsg::kSubTitle, 12, 0xFFFFFF);
  Engine().Run();
  EXPECT_EQ(Engine().m_nSubTitle, 12u);
  EXPECT_EQ(Engine().m_nPendingEntry, 12u);
  // The end of line ends it at once: its clear and its continue are queued and handled now.
  Engine().PostMessage(CAEngineMsg::kEndOfLine);
  Engine().m_bSkip = 1;
  Engine().Run();
  // An empty queue after a single Run shows that the messages added while draining were handled
  // too, not left for the next frame.
  EXPECT_EQ(Engine().m_Queue.GetCount(), 0);
  EXPECT_EQ(Engine().m_nSubTitle, U);
  EXPECT_EQ(Engine().m_nPendingEntry, U);
  EXPECT_EQ(Engine().m_bSkip, 0);
  EXPECT_EQ(Engine().m_bBrowse, 1);
}

TEST_F(AEngineTest, AModalEventAnsweringExactlyOneEndsTheFrameWithTwo) {
  Enter();
  ScriptedEvent* e = AddEvent(1);
  // One answer per frame: 4 leaves the event in control, then 1 gives control back and makes that
  // Run return 2 before it reaches the queue.
  e->results = {4, 1};
  Engine().Run();
  EXPECT_EQ(Engine().m_bEventInControl, 1);
  Engine().PostMessage(CAEngineMsg::kAutoSave);
  // Discards the world step recorded by the first frame; otherwise the check for a missing "Run()"
  // below would find that one.
  world.Take();
  EXPECT_EQ(Engine().Run(), 2);
  EXPECT_EQ(Engine().m_bEventInControl, 0);
  // Nothing else ran: the queue waits and the world did not step.
  EXPECT_EQ(Engine().m_Queue.GetCount(), 1);
  EXPECT_FALSE(Has(WorldCalls(), "Run()"));
}

// A confrontation that records the messages forwarded to it.
class RecordingConf : public IConfrontation, public IAdvConfHandler {
 public:
  RecordingConf() : IConfrontation(1) {}
  void Activate(bool) override {}
  bool Run() override { return true; }
  bool IsActive() const override { return true; }
  bool IsFinished() const override { return false; }
  int32_t GetKind() const override { return 0; }
  void OnShotResult(uint32_t projectile, uint32_t target, bool hit) override {
    // The calls are joined into one string and compared whole, so a missing, extra or misplaced
    // call fails the test.
    seen += "shot " + std::to_string(projectile) + " " + std::to_string(target) +
            (hit ? " hit; " : " miss; ");
  }
  void OnEventDone(uint32_t event) override { seen += "done " + std::to_string(event) + "; "; }
  std::string seen;
};

TEST_F(AEngineTest, EachMessageKindIsHandledAsItsRowSays) {
  Enter();
  Engine().AddInvent(9, 0);
  Engine().AddInvent(9, 1);
  // Item 70 is the held item that the check row asks about, while item 99 is never added.
  // Character 20 is loaded so that the disable row has someone to act on.
  Engine().AddItemInvent(9, 0, 70);
  Engine().LoadPerso(0, 20, 1, 4, U, U, true, true, true);
  RecordingConf conf;
  Engine().AddActiveConf(&conf);
  // Both start at valid values, 5 and 0, so that the -1 expected after the reset row can only come
  // from the reset.
  Engine().m_nSelected[0] = 5;
  Engine().m_nSelected[1] = 0;
  world.Take();
  Trace();

  struct Row {
    const char* name;
    int32_t kind;
    uint32_t v1, v2, v3;
    int added, removed, checks, general, baseDoc, baseJeu;  // notices gained
    const char* trace;                                      // a line the trace must hold
  };
  // The rows share one engine and their order matters: item 72 is put in by the second row and
  // taken out by the third, and hold stays on from its row to the end.
  const Row rows[] = {
      {"put into inventory 1: no notice", 1, 71, 1, 0, 0, 0, 0, 0, 0, 0, nullptr},
      {"put into inventory 0: a notice", 1, 72, 0, 0, 1, 0, 0, 0, 0, 0, nullptr},
      {"remove: a notice", 2, 72, 0, 0, 0, 1, 0, 0, 0, 0, nullptr},
      {"check of an item not held: dropped", 3, 99, 0, 0, 0, 0, 0, 0, 0, 0, nullptr},
      {"check of an item held: a notice", 3, 70, 0, 7, 0, 0, 1, 0, 0, 0, nullptr},
      {"kind 4: dropped", 4, 1, 2, 3, 0, 0, 0, 0, 0, 0, nullptr},
      {"subtitle", 5, 12, 0xFFFFFF, 0, 0, 0, 0, 0, 0, 0, "INFO: nouveau sous-titre #12...\n"},
      {"base-doc", 7, 3, 0, 0, 0, 0, 0, 0, 1, 0, nullptr},
      {"disable character", 12, 20, 0, 0, 0, 0, 0, 0, 0, 0, nullptr},
      {"hold", 13, 1, 0, 0, 0, 0, 0, 0, 0, 0, nullptr},
      {"dialogue on", 14, 1, 33, 0, 0, 0, 0, 0, 0, 0, "COM_DIAL pCom->DialON () 33\n"},
      {"dialogue off", 14, 0, 0, 0, 0, 0, 0, 0, 0, 0, "COM_DIAL pCom->DialON () null\n"},
      {"general", 15, 6, 0, 0, 0, 0, 0, 1, 0, 0, nullptr},
      {"orient a missing character", 16, 0, 77, 5, 0, 0, 0, 0, 0, 0,
       "** WARNING: CAEngine::Run() : demande d'orientation de perso sur perso inexistant "
       "(#77)...\n"},
      {"autosave", 17, 0, 0, 0, 0, 0, 0, 0, 0, 0,
       "INFO: CAEngine::Run() : demande de sauvegarde auto...\n"},
      {"reset selection", 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr},
      {"shot", 21, 400, 20, 1, 0, 0, 0, 0, 0, 0, nullptr},
      {"use", 22, 8, 0, 0, 0, 0, 0, 0, 0, 0, nullptr},
      {"unknown kind", 99, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Notices pile up from row to row, so only the difference across this one frame belongs to the
    // row.
    const int added = Engine().m_AddedItems.GetCount();
    const int removed = Engine().m_RemovedItems.GetCount();
    const int checks = Engine().m_ItemChecks.GetCount();
    const int general = Engine().m_GeneralNotices.GetCount();
    const int baseDoc = Engine().m_BaseDocNotices.GetCount();
    const int baseJeu = Engine().m_BaseJeuNotices.GetCount();
    Engine().PostMessage(r.kind, r.v1, r.v2, r.v3);
    Engine().Run();
    // Dropped and unknown kinds must leave the queue as well, or they would come back every frame.
    EXPECT_EQ(Engine().m_Queue.GetCount(), 0);
    EXPECT_EQ(Engine().m_AddedItems.GetCount() - added, r.added);
    EXPECT_EQ(Engine().m_RemovedItems.GetCount() - removed, r.removed);
    EXPECT_EQ(Engine().m_ItemChecks.GetCount() - checks, r.checks);
    EXPECT_EQ(Engine().m_GeneralNotices.GetCount() - general, r.general);
    EXPECT_EQ(Engine().m_BaseDocNotices.GetCount() - baseDoc, r.baseDoc);
    EXPECT_EQ(Engine().m_BaseJeuNotices.GetCount() - baseJeu, r.baseJeu);
    const std::string trace = Trace();
    if (r.trace) EXPECT_NE(trace.find(r.trace), std::string::npos) << trace;
  }
  // Item 71 was stored although it gave no notice; item 72 was stored and then removed.
  EXPECT_TRUE(Engine().HasItemInvent(9, 1, 71));
  EXPECT_FALSE(Engine().HasItemInvent(9, 0, 72));
  // The head is the check of item 70, since the one for item 99 was dropped.
  auto* check = static_cast<CAEngineMsg*>(Engine().m_ItemChecks.GetHead());
  EXPECT_EQ(check->m_nValue3, 7u);  // the sender's third value travels unchanged
  EXPECT_FALSE(Engine().PersoActive(20));
  EXPECT_EQ(Engine().m_bHold, 1);
  // The partner set by the dialogue-on row survives the dialogue-off row, although that one
  // carried 0.
  EXPECT_EQ(Engine().m_nPartner, 33u);
  EXPECT_EQ(Engine().m_nSelected[0], -1);
  EXPECT_EQ(Engine().m_nSelected[1], -1);
  // The third value 1 of the shot message reads as a hit, and the use message arrives as the end
  // of event 8.
  EXPECT_EQ(conf.seen, "shot 400 20 hit; done 8; ");

  // The flags of one frame are lowered at the start of the next.
  Engine().PostMessage(CAEngineMsg::kDialOnOff, 1, 33);
  Engine().Run();
  EXPECT_EQ(Engine().m_bDialOn, 1);
  Engine().Run();
  EXPECT_EQ(Engine().m_bDialOn, 0);

  // A base-jeu message goes to its notices with its record.
  auto* msg = new CAEngineMsg(CAEngineMsg::kBaseJeu, 4, std::make_unique<CBaseJeuRecord>(2, 3));
  // Inserted by hand because it carries a record, where the PostMessage calls above carry only
  // numbers.
  Engine().m_Queue.Insert(msg);
  Engine().Run();
  ASSERT_EQ(Engine().m_BaseJeuNotices.GetCount(), 1);
  // The record must still be attached after the message has moved from the queue to the notices.
  EXPECT_NE(static_cast<CAEngineMsg*>(Engine().m_BaseJeuNotices.GetHead())->Payload(), nullptr);
}

TEST_F(AEngineTest, OrientingACharacterAnswersItsDialogueWithCode39) {
  Enter();
  Engine().LoadPerso(0, 20, 1, 4, U, U, true, true, true);
  // The orient message names only character 20 and event 5; box 88 in the expected call comes from
  // this target.
  Engine().SetAATarget(20, 88);
  world.Take();
  Engine().PostMessage(CAEngineMsg::kOrient, 0, 20, 5);
  Engine().Run();
  EXPECT_TRUE(Has(WorldCalls(), "OrienteEntiteVersBox(20, 88, 0, 15)"));
  // (The dialogue event 5 does not exist: the command is simply refused.)
  world.refuse.insert("OrienteEntiteVersBox");
  Engine().PostMessage(CAEngineMsg::kOrient, 0, 20, 5);
  Engine().Run();
  // A refusal by the world still uses up the message, so it is not tried again in the next frame.
  EXPECT_EQ(Engine().m_Queue.GetCount(), 0);
}

TEST_F(AEngineTest, ChangingToTheSameAreaDoesNothing) {
  Enter();
  Engine().ChangeLieu();
  EXPECT_EQ(WorldCalls(), Calls{});
  EXPECT_EQ(Trace(), "");
}

TEST_F(AEngineTest, AnAreaChangeTransfersWhatWalkedAlongAndReleasesTheRest) {
  Enter();
  // Two groups are set up. Character 10, effect 41 and sound 70 belong to area 4 and must be
  // released; character 11 with effect 45, effect 42, door 60 and sound 71 wait for area 5 and
  // must be loaded on arrival.
  Engine().LoadPerso(0, 10, 2, 4, U, U, true, true, true);
  Engine().LoadPerso(0, 11, 3, 5, U, U, true, true, true);
  Engine().LoadVFXLink(0, 45, 11, "main", true);
  Engine().LoadVFXBox(0, 40, 7, 4, true);
  Engine().LoadVFXBox(0, 41, 8, 4, true);
  Engine().LoadVFXBox(0, 42, 9, 5, true);
  // Effect 42 is started while its area is not loaded; the start has to be remembered and carried
  // out after the load.
  Engine().StartVFX(42);
  Engine().LockDoor(0, 60, 5);
  world.doors[60] = {};
  Engine().LoadSound3D(0, "wind", 70, 9, 4);
  Engine().LoadSound3D(0, "river", 71, 9, 5);
  world.entityAreas[9] = 5;   // the player walked into area 5
  world.entityAreas[10] = 4;  // 10 stays behind
  // In the world effect 40 is now in area 5 while its linker still says 4. This mismatch, like
  // that of the player, marks it as having come along.
  world.effects[40].area = 5;
  Engine().PostMessage(CAEngineMsg::kSubTitle, 12, 0xFFFFFF);
  Engine().Run();
  world.Take();
  sound.Take();
  Trace();

  world.moveTo = 5;
  // The new area set in the world makes this frame change areas, and Run reports it with 1.
  EXPECT_EQ(Engine().Run(), 1);
  const Calls calls = WorldCalls();
  for (const char* call :
       {"ReleaseEntite(0, 10)", "LoadPerso(11, 3, 5, -1)", "LoadVFX(45, 11, \"main\", true)",
        "ReleaseVFX(41)", "LoadVFX(42, 9, 5, true)", "StartVFX(42)", "LockDoor(60, true)",
        "SetAreaChanged()", "FinalizeArea()", "RestartFrameClock()"})
    EXPECT_TRUE(Has(calls, call)) << call;
  // What came along is already loaded, so it must be neither released nor loaded a second time.
  for (const char* call : {"ReleaseEntite(0, 9)", "ReleaseVFX(40)", "LoadPerso(9, 1, 5, -1)"})
    EXPECT_FALSE(Has(calls, call)) << call;
  EXPECT_EQ(Engine().m_nArea, 5u);
  EXPECT_EQ(Engine().m_SrvEvt.m_nArea, 5u);
  // The player's linker has to move in both respects: the area it is found under and the area
  // number it stores.
  EXPECT_NE(Engine().GetPersoInArea(9, 5), nullptr);
  EXPECT_EQ(Engine().GetPersoInArea(9, 4), nullptr);
  EXPECT_EQ(Engine().GetPersoInArea(9, 5)->m_nArea, 5u);
  EXPECT_NE(Engine().GetPersoInArea(10, 4), nullptr);  // its linker waits for area 4
  EXPECT_EQ(Engine().GetAdvFX(40)->m_nArea, 5u);
  EXPECT_EQ(Engine().m_nSubTitle, U);  // the line ended with the area
  const Calls sounds = sound.Take();
  EXPECT_TRUE(Has(sounds, "RemSound(70)"));
  EXPECT_TRUE(Has(sounds, "AddSound3D(\"river\", 71, 0)"));
  EXPECT_NE(Trace().find("INFO: CSrvEvt::ChangeLieu(5) : "), std::string::npos);
}

TEST_F(AEngineTest, ATransferThatTheNewAreaRefusesKeepsTheLinkerWhereItWas) {
  Enter();
  Engine().LoadPerso(0, 9, 2, 5, U, U, true, true, true);  // the same character, in area 5 too
  Engine().LoadVFXBox(0, 40, 7, 4, true);
  // Effect 40 gets a linker in both areas, like the player, so the place each one would move to is
  // already taken.
  Engine().LoadVFXBox(0, 40, 7, 5, true);
  world.entityAreas[9] = 5;
  world.effects[40].area = 5;
  Trace();
  world.moveTo = 5;
  Engine().Run();
  const std::string trace = Trace();
  EXPECT_NE(trace.find("** WARNING: CAEngine::ChangeLieu () : \xE9"
                       "chec transfert linker du perso #9...\n"),
            std::string::npos);
  EXPECT_NE(trace.find("** WARNING: CAEngine::ChangeLieu () : \xE9"
                       "chec transfert linker de l'effet #40...\n"),
            std::string::npos);
  // After the refusal both linkers remain, and the one left behind still stores area 4; neither is
  // lost or overwritten.
  ASSERT_NE(Engine().GetPersoInArea(9, 4), nullptr);
  EXPECT_EQ(Engine().GetPersoInArea(9, 4)->m_nArea, 4u);
  EXPECT_NE(Engine().GetPersoInArea(9, 5), nullptr);
}

TEST_F(AEngineTest, InitGivesTheInventoryNumbersToTheServer) {
  EXPECT_EQ(Engine().m_nInvTopic, 1);
  // Three different numbers, so that a swap between the fields, or between engine and server,
  // would show.
  EXPECT_TRUE(Engine().Init(4, 5, 6));
  EXPECT_EQ(Engine().m_nInvObject, 4);
  EXPECT_EQ(Engine().m_nInvTopic, 5);
  EXPECT_EQ(Engine().m_nInvThird, 6);
  EXPECT_EQ(Engine().m_SrvEvt.m_nInvObject, 4);
  EXPECT_EQ(Engine().m_SrvEvt.m_nInvTopic, 5);
  EXPECT_EQ(Engine().m_SrvEvt.m_nInvThird, 6);
}

TEST_F(AEngineTest, LoadAreaFollowsTheWorld) {
  world.refuse.insert("LoadArea");
  EXPECT_FALSE(Engine().LoadArea(4));
  // A load refused by the world must not change the current area, which here is still none.
  EXPECT_EQ(Engine().m_nArea, U);
  world.refuse.clear();
  EXPECT_TRUE(Engine().LoadArea(4));
  EXPECT_EQ(Engine().m_nArea, 4u);
  EXPECT_EQ(Engine().CurrentArea(), 4u);
}

TEST_F(AEngineTest, QuestAndChapterEndsDeleteExactlyTheirScopes) {
  Enter();
  // Engine and event server each keep a quest number, so both are set here and both are checked
  // after NewQuest.
  Engine().m_nQuest = Engine().m_SrvEvt.m_nQuest = 1;
  Engine().OpenChapter(2);
  // Each scope gets one event, character and accessory whose last digit is the scope: 12, 22 and
  // 32 end with the chapter, 11, 21 and 31 with the quest, while event 10 and character 20 outlive
  // both.
  for (int32_t scope = 0; scope < 3; ++scope) {
    AddEvent(10 + scope, scope);
    Engine().LoadPerso(scope, 20 + scope, 1, 4, U, U, true, true, true);
    ASSERT_TRUE(Engine().LoadAccess(scope, 30 + scope, scope != 1));
  }
  EXPECT_TRUE(Has(WorldCalls(), "Enable(31, false)"));
  // The hero points at a chapter event.
  world.SetCurrentEvent(9, Engine().m_SrvEvt.GetEvent(12));
  // A null entry is enough to make the list non-empty; closing the chapter has to empty it and
  // turn the in-progress flag into the ended one.
  Engine().AddActiveConf(nullptr);
  Engine().m_bConfInProgress = 1;

  Engine().CloseChapter();
  EXPECT_EQ(Engine().m_SrvEvt.GetEvent(12), nullptr);
  EXPECT_NE(Engine().m_SrvEvt.GetEvent(11), nullptr);
  EXPECT_EQ(Engine().GetPerso(22), nullptr);
  EXPECT_NE(Engine().GetPerso(21), nullptr);
  // The hero's pointer must be cleared along with event 12, or it would refer to an event that no
  // longer exists.
  EXPECT_EQ(world.currentEvents[9], nullptr);
  EXPECT_TRUE(Engine().ActiveConfs().empty());
  EXPECT_EQ(Engine().m_bConfInProgress, 0);
  EXPECT_EQ(Engine().m_bConfEnded, 1);
  // Accessories leave the object list.
  Calls calls = WorldCalls();
  EXPECT_TRUE(Has(calls, "ReleaseEntite(4, 32)"));
  EXPECT_FALSE(Has(calls, "ReleaseEntite(4, 31)"));

  // Starting quest 2 closes quest 1 first, which removes what was loaded with scope 1.
  EXPECT_TRUE(Engine().NewQuest(2));
  calls = WorldCalls();
  EXPECT_TRUE(Has(calls, "ReleaseEntite(4, 31)"));
  EXPECT_TRUE(Has(calls, "NewQuete(2)"));
  EXPECT_EQ(Engine().m_SrvEvt.GetEvent(11), nullptr);
  EXPECT_NE(Engine().m_SrvEvt.GetEvent(10), nullptr);
  EXPECT_EQ(Engine().GetPerso(21), nullptr);
  EXPECT_NE(Engine().GetPerso(20), nullptr);
  EXPECT_EQ(Engine().m_nQuest, 2u);
  EXPECT_EQ(Engine().m_SrvEvt.m_nQuest, 2u);
  EXPECT_NE(Engine().m_pSessions[1], nullptr);
  // Enter loaded the player with scope 0, so neither ending releases him.
  EXPECT_EQ(Engine().m_bPlayerReleased, 0);

  world.refuse.insert("NewQuete");
  EXPECT_FALSE(Engine().NewQuest(3));
  // When the world refuses the quest, the number stays at 2.
  EXPECT_EQ(Engine().m_nQuest, 2u);
}

TEST_F(AEngineTest, ClosingTheScopeOfThePlayersOwnCharacterReleasesThePlayer) {
  world.player = 9;
  Engine().m_nQuest = 1;
  Engine().m_nChapter = 2;
  for (int32_t scope : {2, 1}) {
    SCOPED_TRACE(scope);
    Engine().m_bPlayerReleased = 0;
    Engine().LoadPerso(scope, 9, 1, 4, U, U, true, true, true);
    Engine().CloseChapter();
    // With scope 2 the chapter's end releases the player; with scope 1 he stays until CloseQuest.
    EXPECT_EQ(Engine().m_bPlayerReleased, scope == 2 ? 1 : 0);
    Engine().CloseQuest();
    EXPECT_EQ(Engine().m_bPlayerReleased, 1);
    EXPECT_EQ(Engine().GetPerso(9), nullptr);
  }
}

TEST_F(AEngineTest, AccessoriesAreObjects) {
  world.refuse.insert("LoadObjet");
  EXPECT_FALSE(Engine().LoadAccess(1, 30, true));
  world.refuse.clear();
  EXPECT_TRUE(Engine().LoadAccess(1, 30, true));
  // Scopes run from 0 to 2, so 3 is refused.
  EXPECT_FALSE(Engine().LoadAccess(3, 31, true));
  world.Take();
  Trace();
  EXPECT_TRUE(Engine().UnloadAccess(1, 30));
  EXPECT_EQ(WorldCalls(), Calls{"ReleaseEntite(4, 30)"});
  EXPECT_FALSE(Engine().UnloadAccess(1, 30));
  EXPECT_EQ(Trace(),
            "** WARNING: \xE9"
            "chec CObjMan::ReleaseObjet(30) : objet inexistant...\n\r\n");
  // Zero also shows that the first, refused load left no entry behind.
  EXPECT_EQ(Engine().m_Access[1].GetCount(), 0);
}

// A quest callback that counts its calls and notes whether the engine was still reachable.
class CountingCallback : public CQuestCallback {
 public:
  // The 7 is the value the callback gets back in Call; the counters live in the test, because the
  // callback itself may be gone by the time they are read.
  CountingCallback(uint32_t number, bool keep, int* calls, bool* engineSeen)
      : CQuestCallback(number, 7, keep), m_calls(calls), m_engineSeen(engineSeen) {}
  void Call(uint32_t, uint32_t value) override {
    EXPECT_EQ(value, 7u);
    ++*m_calls;
    if (m_engineSeen) *m_engineSeen = TheAEngine != nullptr;
  }

 private:
  int* m_calls;
  bool* m_engineSeen;
};

TEST_F(AEngineTest, ACallbackWithoutKeepRunsOnce) {
  int kept = 0, once = 0;
  Engine().AddQuestStartCallback(new CountingCallback(1, true, &kept, nullptr));
  Engine().AddQuestStartCallback(new CountingCallback(2, false, &once, nullptr));
  Trace();
  // Quest 1 calls both callbacks and then destroys number 2, so quest 2 reaches only number 1: two
  // calls against one.
  Engine().NewQuest(1);
  Engine().NewQuest(2);
  EXPECT_EQ(kept, 2);
  EXPECT_EQ(once, 1);
  const std::string trace = Trace();
  EXPECT_NE(trace.find("INFO: CAEngine::NewQuest(1) : appel callback #2...\n"), std::string::npos);
  EXPECT_NE(trace.find("INFO: CAEngine::NewQuest(1) : destruction callback #2...\n"),
            std::string::npos);
  EXPECT_EQ(trace.find("INFO: CAEngine::NewQuest(2) : appel callback #2"), std::string::npos);

  // The destructor clears the global pointer before it closes the quest.
  int ends = 0;
  // Starts as true, so the later check for false passes only if the callback ran and found the
  // pointer cleared.
  bool engineSeen = true;
  Engine().AddQuestEndCallback(new CountingCallback(3, false, &ends, &engineSeen));
  DestroyEngine();
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(engineSeen);
  EXPECT_EQ(TheAEngine, nullptr);
}

}  // namespace
