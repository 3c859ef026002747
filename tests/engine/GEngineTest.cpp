// The world engine without a place and with a hand-made tracker: timers on the virtual clock,
// pause and resume, the frame step's early outs, entity look-ups and the renderer's forwarders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "WorldTestSupport.h"
#include "common/Restore.h"
#include "common/Saver.h"
#include "decor/DecMan.h"
#include "engine/GEngine.h"
#include "image/Image.h"
#include "platform/Clock.h"
#include "render/Display.h"
#include "render/Tracker.h"
#include "world/Entity.h"
#include "world/GTimer.h"
#include "world/ObjMan.h"

namespace {

const int32_t kGrey[3] = {64, 64, 64};

// Records what the engine asks of its renderer.
class RecordingRender : public IGRender {
 public:
  // The log is borrowed: the fixture owns the vector, which has to outlive this renderer.
  explicit RecordingRender(std::vector<std::string>* log) : log(log) {}
  // Records only whether a manager was passed, so a test can tell an attached manager from a
  // cleared one without knowing its address.
  void SetWarpMan(CWarpMan* warpMan) override { log->push_back(warpMan ? "warpman" : "none"); }
  CPixelFormat DepthFormat() const override { return CPixelFormat(PFID_D16); }
  void Render(CGCamera&, CImage&, CImage*, uint32_t word) override {
    log->push_back("render " + std::to_string(word));
  }
  // The view is kept but not logged, so checks on the whole log see no entry for it. The stored
  // values are returned unchanged by GetViewRect.
  void SetViewRect(int32_t x, int32_t y, int32_t w, int32_t h) override {
    view[0] = x, view[1] = y, view[2] = w, view[3] = h;
  }
  void GetViewRect(int32_t& x, int32_t& y, int32_t& w, int32_t& h) const override {
    x = view[0], y = view[1], w = view[2], h = view[3];
  }
  // Only the id, the left edge and the level go into the entry: id 1, CRect(5, 6, 7, 8) and level
  // 300 give "add 1 5 300".
  void AddAlphaRect(uint32_t id, const CRect& rect, int32_t level) override {
    log->push_back("add " + std::to_string(id) + " " + std::to_string(rect.left) + " " +
                   std::to_string(level));
  }
  // Id 1 is the one id that succeeds, which lets a test see both answers come back through the
  // engine.
  bool RemAlphaRect(uint32_t id) override {
    log->push_back("rem " + std::to_string(id));
    return id == 1;
  }
  // Fills in the same rectangle whatever the id, so a caller that gets (1, 2, 3, 4) back knows it
  // came from here. The call is not logged.
  bool GetAlphaRect(uint32_t id, CRect& rect) const override {
    rect = CRect(1, 2, 3, 4);
    return id == 1;
  }
  std::vector<std::string>* log;
  int32_t view[4] = {0, 0, 64, 48};
};

// Builds an engine on a temporary disk and a virtual clock but does not call Init(), so a test
// starts with no renderer, no place and no tracker, and adds what it needs itself.
class GEngineTest : public WorldDiskTest {
 protected:
  void SetUp() override {
    WorldDiskTest::SetUp();
    // The clock mode is process-wide, so it is read before being changed and put back in
    // TearDown(); otherwise later tests would run on a clock that moves only when told to.
    clockMode = platform::GetClockMode();
    platform::SetClockMode(platform::ClockMode::Virtual);
    platform::ResetVirtualClock(1000000);
    std::string names = "\"#EVENT\"\n\"default\"\n\"walk\"\n";
    // The event table is on disk before the constructor is given its name and the OBJETS folder.
    Put(0, "OBJETS/events.txt", names);
    CGEngineServices services;
    // The engine calls this factory from Init(), not from its constructor. The entry shows that
    // the shadow settings arrive unchanged: the 1 and 128 passed below become "made 1 128".
    services.render = [this](const CGRenderArgs& args) {
      log.push_back("made " + std::to_string(args.shadowMode) + " " +
                    std::to_string(args.shadowWidth));
      return std::make_unique<RecordingRender>(&log);
    };
    engine = std::make_unique<CGEngine>("DECOR\\", "DECOR\\", "OBJETS\\", "WARPS\\", "SON\\",
                                        "events.txt", 1, 128, true, false, 0, false, services);
  }
  void TearDown() override {
    // The engine goes first, while the virtual clock, the disk folder and the log still exist. The
    // log matters most: it is declared after the engine, so plain member destruction would free it
    // before the renderer that points to it.
    engine.reset();
    platform::SetClockMode(clockMode);
    WorldDiskTest::TearDown();
  }
  // The virtual clock counts microseconds while timers read in milliseconds: Wait(2.0) advances it
  // by 2000000 and a counting timer gains 2000.
  void Wait(double seconds) { platform::AdvanceVirtualClock(uint64_t(seconds * 1000000.0)); }
  // An entity put straight into one of the object manager's lists.
  CEntite* Add(int32_t list, const char* name, int32_t id) {
    // Skips the loading path, so list, name and id are whatever the test chooses, and the same id
    // may appear in two lists. The tests never delete the entity themselves after handing it to
    // the object manager.
    CFrame spawn;
    auto* e = new CEntite(engine->DecMan(), name, "per", id, nullptr, nullptr, 0, -1, spawn, 100,
                          0.0f, 0.0f, 0.0f, -1, 1, 0, kGrey, kGrey);
    engine->ObjMan()->AddToList(list, e);
    return e;
  }
  // A tracker over no module, as the first place would build it.
  void MakeTracker() {
    // The null module is enough for target tracking and for saving. Tests that need a tracker call
    // this once, before Track(), Save() or Restore().
    engine->m_pTracker = new CTracker(new CNodeList, nullptr, 640, 480, nullptr);
  }

  // Declared before the log, so it must be reset explicitly in TearDown() and not left to the
  // destructor.
  std::unique_ptr<CGEngine> engine;
  std::vector<std::string> log;
  platform::ClockMode clockMode = platform::ClockMode::Real;
};

// The engine and object manager pointers are set by construction alone, whereas the renderer
// pointer stays null until Init(). Destroying the engine clears them, so nothing keeps pointing at
// a dead engine.
TEST_F(GEngineTest, TheProcessWidePointersFollowTheEngine) {
  EXPECT_EQ(TheGEngine, engine.get());
  EXPECT_EQ(TheObjMan, engine->ObjMan());
  EXPECT_EQ(TheRender, nullptr);
  engine.reset();
  EXPECT_EQ(TheGEngine, nullptr);
  EXPECT_EQ(TheObjMan, nullptr);
}

TEST_F(GEngineTest, TimersCountOnTheVirtualClock) {
  ASSERT_TRUE(engine->CreateTimer(4));
  EXPECT_EQ(engine->TimerValue(4), 0);
  EXPECT_FALSE(engine->TimerRunning(4));
  ASSERT_TRUE(engine->StartTimer(4));
  Wait(2.0);
  // The flag picks one of two independent pauses: false is the one saved as "Paused", true the one
  // saved as "SysPaused".
  ASSERT_TRUE(engine->PauseTimer(4, false));
  Wait(3.0);
  // Two seconds counted before the pause and three passed during it, so the reading is 2000 and
  // not 5000.
  EXPECT_EQ(engine->TimerValue(4), 2000);
  EXPECT_TRUE(engine->TimerPaused(4));
  // A second pause of either kind counts nothing twice.
  ASSERT_TRUE(engine->PauseTimer(4, false));
  ASSERT_TRUE(engine->PauseTimer(4, true));
  // Lifting the system pause leaves the ordinary one in force. The timer counts again only after
  // the second ResumeTimer(), and the next second brings it from 2000 to 3000.
  ASSERT_TRUE(engine->ResumeTimer(4, true));
  EXPECT_EQ(engine->TimerValue(4), 2000);
  ASSERT_TRUE(engine->ResumeTimer(4, false));
  Wait(1.0);
  EXPECT_EQ(engine->TimerValue(4), 3000);
  // Resuming a counting timer loses nothing.
  ASSERT_TRUE(engine->ResumeTimer(4, false));
  EXPECT_EQ(engine->TimerValue(4), 3000);
  ASSERT_TRUE(engine->PauseTimer(4, false));
  Wait(1.0);
  // Stopping clears the running state but keeps the last reading; it is StartTimer() that sets it
  // back to 0. The pause set just above survives both calls.
  ASSERT_TRUE(engine->StopTimer(4));
  EXPECT_EQ(engine->TimerValue(4), 3000);
  EXPECT_FALSE(engine->TimerRunning(4));
  ASSERT_TRUE(engine->StartTimer(4));
  EXPECT_EQ(engine->TimerValue(4), 0);  // still paused: it starts from 0 and waits
}

TEST_F(GEngineTest, TimerOperationsOnAMissingTimerWarn) {
  ASSERT_TRUE(engine->CreateTimer(2));
  // Take() empties the trace, so the text checked below comes only from the failing calls.
  trace->Take();
  EXPECT_FALSE(engine->CreateTimer(2));
  EXPECT_FALSE(engine->ReleaseTimer(9));
  EXPECT_FALSE(engine->StartTimer(9));
  EXPECT_FALSE(engine->StopTimer(9));
  EXPECT_FALSE(engine->PauseTimer(9, false));
  EXPECT_FALSE(engine->ResumeTimer(9, true));
  // A missing timer reads 0, the same as a fresh one, so a caller can tell them apart only by the
  // warning.
  EXPECT_EQ(engine->TimerValue(9), 0);
  EXPECT_FALSE(engine->TimerRunning(9));
  EXPECT_FALSE(engine->TimerPaused(9));
  const std::string t = trace->Take();
  // The literal is split after \xE9 because a hex escape swallows every hex digit that follows,
  // and the "c" of "chec" is one. The messages use one byte per accented letter, not UTF-8.
  EXPECT_NE(t.find("** WARNING: \xE9"
                   "chec CGEngine::CreateTimer(2) : timer existe d\xE9j\xE0...\n"),
            std::string::npos);
  // Each operation must name itself in its warning, the three queries included, so one lookup that
  // fails silently breaks the test.
  for (const char* op : {"ReleaseTimer", "StartTimer", "StopTimer", "PauseTimer", "ResumeTimer",
                         "TimerValue", "TimerRunning", "TimerPaused"})
    EXPECT_NE(t.find(std::string("** WARNING: \xE9") + "chec CGEngine::" + op +
                     "(9) : timer inexistant...\n"),
              std::string::npos)
        << op;
  EXPECT_TRUE(engine->ReleaseTimer(2));
  // A single release empties the list, which proves that the refused second CreateTimer(2) added
  // no duplicate.
  EXPECT_EQ(engine->Timers().GetCount(), 0);
}

TEST_F(GEngineTest, PauseAndResumeNestNothingAndTouchTheTimers) {
  ASSERT_TRUE(engine->CreateTimer(1));
  ASSERT_TRUE(engine->StartTimer(1));
  engine->Resume();  // nothing to resume
  EXPECT_FALSE(engine->TimerPaused(1));
  Wait(1.0);
  engine->Pause();
  // Pauses are a state and not a count: the second call changes nothing, and the single Resume()
  // below undoes both.
  engine->Pause();
  EXPECT_TRUE(engine->Paused());
  EXPECT_TRUE(engine->TimerPaused(1));
  EXPECT_EQ(engine->Run(), 0);
  Wait(5.0);
  engine->Resume();
  EXPECT_FALSE(engine->Paused());
  EXPECT_FALSE(engine->TimerPaused(1));
  // One second ran before the pause and the five seconds inside it are ignored, hence 1000.
  EXPECT_EQ(engine->TimerValue(1), 1000);
  // The entity clock banked the second before the pause only.
  EXPECT_NEAR(engine->ObjMan()->StepTime(), 1.0, 0.01);
}

TEST_F(GEngineTest, WithoutAPlaceTheFrameDoesNothing) {
  EXPECT_EQ(engine->Run(), 0);
  EXPECT_FALSE(engine->InitTracker());
  EXPECT_NE(trace->Take().find("** WARNING: CGEngine::InitTracker() : aucun lieu charg\xE9...\n"),
            std::string::npos);
  CMipImage target(8, 8, CPixelFormat(PFID_R5G6B5), 0, 1);
  engine->RenderBest(target, nullptr, 0);
  // Init() was not called, so no renderer was made, and RenderBest() has to return without needing
  // one.
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(engine->CurrentCamera(), nullptr);
  EXPECT_FALSE(engine->HasTrackerCamera());
  int32_t id = 7;
  EXPECT_FALSE(engine->GetTrackTarget(id));
  // The braced list makes all the calls, from left to right, before the loop checks the first
  // answer. With neither place nor tracker, each camera and collision request must be refused
  // rather than fail on a null pointer.
  for (bool answer :
       {engine->LockCamera(), engine->UnlockCamera(), engine->CameraLocked(), engine->FixCamera(),
        engine->UnfixCamera(), engine->CameraFixed(), engine->ForceCamera(1, -1, false),
        engine->RetargetCamera(true), engine->CameraActive(1), engine->EnableCamera(-1, 1),
        engine->DisableCamera(-1, 1), engine->CameraTriggerActive(1),
        engine->EnableColliObjet(1, -1), engine->DisableColliObjet(1, -1)})
    EXPECT_FALSE(answer);
}

TEST_F(GEngineTest, EntitiesAreFoundInListOrder) {
  // With no character in the lists there is no player, and -1 stands for that.
  EXPECT_EQ(engine->PlayerID(), -1);
  CEntite* decor = Add(LIST_DECOR, "statue", 40);
  // Shares id 40 with the decor entity on purpose: looking up 40 must give the decor, so this one
  // stays hidden behind it.
  Add(LIST_OBJECTS, "pomme", 40);
  CEntite* hero = Add(LIST_CHARACTERS, "heros", 100);
  EXPECT_EQ(engine->PlayerID(), 100);
  trace->Take();
  // Entity 40 exists, so the refusal comes from the absent tracker; 41 is refused because no list
  // holds it, and that case is the one whose warning is checked.
  EXPECT_FALSE(engine->Track(40));  // no tracker yet
  EXPECT_FALSE(engine->Track(41));
  EXPECT_NE(trace->Take().find("** WARNING: CGEngine::Track (41) : entit\xE9 #41 inexistante...\n"),
            std::string::npos);
  MakeTracker();
  ASSERT_TRUE(engine->Track(40));
  EXPECT_EQ(engine->Tracker()->Target(), decor);
  // Track() updates both the tracker and the process-wide pointer, and the two must agree.
  EXPECT_EQ(TheTrackedEntite, decor);
  int32_t id = -1;
  ASSERT_TRUE(engine->GetTrackTarget(id));
  EXPECT_EQ(id, 40);
  // An unknown id counts as not paused, while a known one gives the entity's own answer.
  EXPECT_FALSE(engine->EntiteInPause(12345));
  EXPECT_EQ(engine->EntiteInPause(100), hero->InPause());
}

TEST_F(GEngineTest, TheRendererIsMadeByInitAndReceivesTheForwarders) {
  // Init() needs this configuration file; without it the engine makes neither renderer nor warp
  // manager, as the last test of this fixture shows.
  Put(0, "OBJETS/Entite.cfg",
      "SCRIPT_ENTITE base vide\n[Path]\nID 0\nMesh \"MESH\\\"\nAnim \"ANIM\\\"\n"
      "Texture \"MESH\\\"\nAuto \"AUT\\\"\nProgram \"PROG\\\"\nSound \"SONS\\\"\n"
      "Icon \"ICONES\\\"\nEffet \"effets.txt\"\n[Config]\nID 0\nUnit 10\n[end]\n");
  ASSERT_TRUE(engine->Init()) << trace->Take();
  ASSERT_NE(engine->Render(), nullptr);
  EXPECT_EQ(TheRender, engine->Render());
  EXPECT_EQ(TheWarpMan, engine->WarpMan());
  // Comparing the whole log fixes the order as well as the calls: the renderer is made once, then
  // given the warp manager once.
  EXPECT_EQ(log, (std::vector<std::string>{"made 1 128", "warpman"}));
  log.clear();
  engine->SetViewRect(10, 20, 300, 200);
  int32_t x, y, w, h;
  engine->GetViewRect(x, y, w, h);
  // The sum checks all four values at once: 10 + 20 + 300 + 200 = 530.
  EXPECT_EQ(x + y + w + h, 530);
  // Level 300 is beyond the range of a byte and must still arrive as 300, so the engine neither
  // clamps nor narrows it.
  engine->AddAlphaRect(1, CRect(5, 6, 7, 8), 300);
  EXPECT_TRUE(engine->RemAlphaRect(1));
  EXPECT_FALSE(engine->RemAlphaRect(2));
  CRect rect;
  EXPECT_TRUE(engine->GetAlphaRect(1, rect));
  EXPECT_EQ(rect, CRect(1, 2, 3, 4));
  EXPECT_EQ(log, (std::vector<std::string>{"add 1 5 300", "rem 1", "rem 2"}));

  // The entry image takes the view's size; asking twice keeps the first.
  ASSERT_TRUE(engine->EnableEnterRender(true));
  CMipImage* first = engine->EnterImage();
  ASSERT_NE(first, nullptr);
  // The size comes from the SetViewRect() call above, not from the 64 by 48 view the recording
  // renderer starts with.
  EXPECT_EQ(first->Width(), 300u);
  EXPECT_EQ(first->Height(), 200u);
  trace->Take();
  // A repeated request still succeeds, whatever its flag, and only warns. The same pointer must
  // come back, so image pointers held by callers stay valid.
  ASSERT_TRUE(engine->EnableEnterRender(false));
  EXPECT_EQ(engine->EnterImage(), first);
  EXPECT_NE(trace->Take().find("** WARNING: CGEngine::EnableEnterRender() : rendu d\xE9j\xE0 "
                               "actif...\n"),
            std::string::npos);
  engine.reset();
  EXPECT_EQ(TheRender, nullptr);
  EXPECT_EQ(TheWarpMan, nullptr);
}

TEST_F(GEngineTest, AMissingEntityDatabaseMakesNothing) {
  EXPECT_FALSE(engine->Init());
  EXPECT_EQ(engine->Render(), nullptr);
  EXPECT_EQ(engine->WarpMan(), nullptr);
  // The log is empty because Init() gives up before it calls the renderer factory.
  EXPECT_TRUE(log.empty());
}

}  // namespace

namespace {

class GEngineSaveTest : public GEngineTest {
 protected:
  void TearDown() override {
    // The saver and the restorer are process-wide, so an archive left open by a failed assertion
    // is closed here, before the base class removes what it set up.
    if (CSaver::IsOpen()) CSaver::Close();
    if (CRestore::IsOpen()) CRestore::Close();
    GEngineTest::TearDown();
  }
  // The engine's save, as text.
  std::string Save() {
    // Puts a file in the folder of slot 3, so the folder exists when the saver creates its archive
    // there.
    Put(0, "SAVES/USER03/readme.txt", "");
    EXPECT_TRUE(CSaver::Create("SAVES\\", 3, 7, nullptr, false));
    // Stands ahead of the engine's own section, so cutting the text at "[Eng]" still leaves an
    // archive with a section in it.
    CSaver::WriteSection("Int");
    CSaver::WriteUInt("Quest", 1);
    CSaver::WriteUInt("Chapt", 1);
    EXPECT_TRUE(engine->Save());
    // Closed before the file is read back, so that the returned text is complete.
    EXPECT_TRUE(CSaver::Close());
    return testsupport::ReadFileBytes(Archive());
  }
  // Opens that text as the archive.
  void Open(const std::string& text) {
    // Overwrites the archive that Save() left, so Save() must have run first. Binary mode keeps
    // the \r\n line ends, and the temporary stream is closed at the end of this statement, before
    // the restorer opens the file.
    std::ofstream(Archive(), std::ios::binary) << text;
    ASSERT_TRUE(CRestore::Open("SAVES\\", 3, 7, false)) << trace->Take();
  }
  std::string Archive() {
    // Takes the first .SAV file under the temporary folder, which is enough as long as a test
    // creates a single archive.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tmp.Path()))
      if (entry.path().extension() == ".SAV") return entry.path().string();
    ADD_FAILURE() << "no archive";
    return "";
  }
  static std::string Without(std::string text, const std::string& line) {
    const size_t at = text.find(line);
    EXPECT_NE(at, std::string::npos) << line;
    // Erases from the match through the next line feed, so a match that starts with the
    // indentation removes the whole line. With no line feed left, npos + 1 wraps to 0 and the
    // count becomes huge, so erase() cuts to the end of the text.
    if (at != std::string::npos) text.erase(at, text.find('\n', at) + 1 - at);
    return text;
  }
};

TEST_F(GEngineSaveTest, TheSectionHoldsPlayerTargetAndTimers) {
  MakeTracker();
  Add(LIST_CHARACTERS, "heros", 100);
  ASSERT_TRUE(engine->CreateTimer(3));
  ASSERT_TRUE(engine->StartTimer(3));
  ASSERT_TRUE(engine->PauseTimer(3, false));
  ASSERT_TRUE(engine->CreateTimer(5));
  ASSERT_TRUE(engine->PauseTimer(5, true));
  const std::string text = Save();
  const size_t eng = text.find("[Eng]");
  ASSERT_NE(eng, std::string::npos);
  // Cuts the text at the decor manager's part, so the matches below can only come from the
  // engine's own keys and timers.
  const std::string head = text.substr(eng, text.find("DecMan") - eng);
  // The tracker has no target yet, which is saved as -1.
  EXPECT_NE(head.find("    Player\t\t100\r\n    Target\t\t-1\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("            Class\t\t\"Timer\"\r\n            ID   \t\t3\r\n"
                      "            Running\t\ttrue\r\n            Paused  \t\ttrue\r\n"
                      "            SysPaused\t\tfalse\r\n"),
            std::string::npos)
      << head;
  // Timer 5 was paused but never started, so the two states are saved separately: not running, yet
  // SysPaused.
  EXPECT_NE(head.find("ID   \t\t5\r\n            Running\t\tfalse\r\n            Paused  \t\t"
                      "false\r\n            SysPaused\t\ttrue\r\n"),
            std::string::npos)
      << head;
  EXPECT_LT(text.find("\"DecMan\""), text.find("\"ObjMan\""));
  EXPECT_LT(text.find("\"ObjMan\""), text.find("\"Tracker\""));
}

TEST_F(GEngineSaveTest, ARunningPausedTimerCountsFromZeroOnceResumed) {
  MakeTracker();
  CEntite* hero = Add(LIST_CHARACTERS, "heros", 100);
  ASSERT_TRUE(engine->CreateTimer(3));
  ASSERT_TRUE(engine->StartTimer(3));
  Wait(4.0);
  ASSERT_TRUE(engine->PauseTimer(3, false));
  ASSERT_TRUE(engine->CreateTimer(8));
  // An unknown Target falls back on the controlled character.
  std::string text = Save();
  const size_t target = text.find("Target\t\t-1");
  ASSERT_NE(target, std::string::npos);
  // The ten characters replaced are "Target", two tabs and "-1"; the new id 999 belongs to no
  // entity.
  text.replace(target, 10, "Target\t\t999");
  ASSERT_TRUE(engine->ReleaseTimer(3));
  // The live timers are now 8 and 6 while the archive holds 3 and 8, so the restore has to replace
  // the list and not merge into it.
  ASSERT_TRUE(engine->CreateTimer(6));
  Open(text);
  trace->Take();
  ASSERT_TRUE(engine->Restore());
  const std::string t = trace->Take();
  EXPECT_NE(t.find("INFO: CEngine::Restore() : restauration timer #3...\n"), std::string::npos);
  EXPECT_NE(t.find("** WARNING: \xE9"
                   "chec CGEngine::Restore() : restauration tracking entite #999 "
                   "impossible...\n"),
            std::string::npos)
      << t;
  EXPECT_NE(t.find("INFO: fin CGEngine::Restore ()...\n"), std::string::npos);
  // The missing target costs only a warning: the restore succeeds and the tracker follows the
  // character instead.
  EXPECT_EQ(engine->Tracker()->Target(), hero);
  EXPECT_EQ(TheTrackedEntite, hero);
  // Timer 6 was not saved; 3 and 8 came back in their order.
  ASSERT_EQ(engine->Timers().GetCount(), 2);
  EXPECT_EQ(engine->Timers().GetHead()->m_nId, 3);
  EXPECT_TRUE(engine->TimerRunning(3));
  EXPECT_TRUE(engine->TimerPaused(3));
  EXPECT_FALSE(engine->TimerRunning(8));
  Wait(2.0);
  // The four seconds counted before the save are not brought back, and the restored pause holds
  // the reading at 0 while two more seconds pass.
  EXPECT_EQ(engine->TimerValue(3), 0);
  ASSERT_TRUE(engine->ResumeTimer(3, false));
  Wait(1.0);
  EXPECT_EQ(engine->TimerValue(3), 1000);
}

TEST_F(GEngineSaveTest, ARestoreStopsAtTheFirstMissingPart) {
  MakeTracker();
  Add(LIST_CHARACTERS, "heros", 100);
  ASSERT_TRUE(engine->CreateTimer(3));
  const std::string text = Save();
  // The count left shows how far the restore got. The section and the Player and Target keys are
  // read before the timers are touched, so timer 9 survives their absence; a fault in the timer
  // list comes after the old timers are dropped, leaving 0.
  struct Case {
    std::string archive;
    const char* warning;
    int32_t timersLeft;  // the engine's timers after the refusal (it had timer 9)
  } cases[] = {
      {Without(text, "    Target"),
       "** WARNING: \xE9"
       "chec CGEngine::Restore() : cl\xE9 'Target' inexistante...\n",
       1},
      {Without(text, "    Player"),
       "** WARNING: \xE9"
       "chec CGEngine::Restore() : cl\xE9 'Player' inexistante...\n",
       1},
      {Without(text, "            Running"),
       "** WARNING: \xE9"
       "chec CEngine::Restore() : objet 'Timer' : cl\xE9 'Running' inexistante...\n",
       0},
      {Without(text, "        Class\t\t\"TimerList\""),
       "** WARNING: \xE9"
       "chec CAEngine::Restore() : objet 'TimersList' introuvable...\n",
       0},
      {text.substr(0, text.find("[Eng]")),
       "** WARNING: \xE9"
       "chec CGEngine::Restore() : section 'Eng' introuvable...\n",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warning);
    // Each case starts from exactly one timer, whose id is not in the archive, so the count
    // afterwards does not depend on the case before.
    engine->m_Timers.DeleteAll();
    ASSERT_TRUE(engine->CreateTimer(9));
    Open(c.archive);
    trace->Take();
    EXPECT_FALSE(engine->Restore());
    EXPECT_NE(trace->Take().find(c.warning), std::string::npos);
    EXPECT_EQ(engine->Timers().GetCount(), c.timersLeft);
    // Closed in each round because the next Open() rewrites the same file and opens it again.
    CRestore::Close();
  }
}

}  // namespace
