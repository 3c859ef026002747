// The shell's frame, its task management, modal runs and the front-end hand-over.
#include <gtest/gtest.h>

#include <cstring>

#include "AppFakes.h"
#include "app/ResidentTasks.h"
#include "image/Draw.h"
#include "platform/DebugOutput.h"
#include "platform/Drives.h"
#include "platform/MessageBox.h"

namespace {

using Events = std::vector<std::string>;

// Adds nothing to ShellFixture but the suite name. The tests share one pattern: Add hands
// recording tasks to CApp, the log is cleared so the Init lines drop out, RunFrame drives one
// frame, and the recorded events are compared in order, either whole or filtered by prefix through
// Only.
class AppTest : public ShellFixture {};

// ---------------------------------------------------------------------------------------------
// The task loop and its results

TEST_F(AppTest, TasksRunByPriorityAndDrawByAscendingRenderPriority) {
  // The arguments are name, run priority and render priority. The tasks go in as low, high, mid,
  // which matches neither expected order, so insertion order cannot pass for sorting. Run goes
  // 300, 200, 100 while Render goes 50, 100, 300.
  Add("low", 100, 50);
  Add("high", 300, 300);
  Add("mid", 200, 100);
  log.clear();
  RunFrame();
  EXPECT_EQ(log, (Events{"Run high", "Run mid", "Run low", "Render low", "Render mid",
                         "Render high", "Present"}));
}

// The middle task b returns the result under test, with a ahead of it and c behind it, so the log
// shows both whether the loop went on and whether b was still there to be drawn.
TEST_F(AppTest, EachRunResultActsOnTheLoop) {
  struct Case {
    int result;
    Events events;
  } cases[] = {
      // 0 stops the later tasks; drawing still happens.
      {0, {"Run a", "Run b", "Render a", "Render b", "Render c", "Present"}},
      {1, {"Run a", "Run b", "Run c", "Render a", "Render b", "Render c", "Present"}},
      // 2 removes and deletes b before the render pass; c still runs.
      {2, {"Run a", "Run b", "delete b", "Run c", "Render a", "Render c", "Present"}},
      // Any other value goes on.
      {7, {"Run a", "Run b", "Run c", "Render a", "Render b", "Render c", "Present"}},
  };
  for (const Case& c : cases) {
    // Fresh lists for each case, because the case with result 2 leaves b deleted and the next one
    // needs all three tasks again.
    ResetShell();
    Add("a", 300, 1);
    CRecTask* b = Add("b", 200, 2);
    Add("c", 100, 3);
    b->run = [&] { return c.result; };
    log.clear();
    RunFrame();
    EXPECT_EQ(log, c.events) << "result " << c.result;
  }
}

// The head of the list is the edge case: after removing it the loop has no earlier entry to
// continue from, and must still reach second. The task has to leave both lists, hence the two
// counts of 1.
TEST_F(AppTest, AFirstTaskReturningTwoLetsTheNextRun) {
  CRecTask* first = Add("first", 300, 1);
  Add("second", 100, 2);
  first->run = [] { return 2; };
  log.clear();
  RunFrame();
  EXPECT_EQ(Only({"Run", "delete"}), (Events{"Run first", "delete first", "Run second"}));
  EXPECT_EQ(CApp::TaskList.GetCount(), 1);
  EXPECT_EQ(CApp::RenderList.GetCount(), 1);
}

TEST_F(AppTest, PausedTasksDoNotRunAndHiddenTasksAreNotDrawn) {
  CRecTask* paused = Add("paused", 300, 1);
  CRecTask* hidden = Add("hidden", 200, 2);
  CRecTask* stopper = Add("stopper", 100, 3);
  Add("last", 50, 4);
  // The two flags are independent: paused is skipped by the run pass but still drawn, and hidden
  // still runs but is not drawn.
  paused->m_bPaused = 1;
  hidden->m_bHidden = 1;
  // With render priorities 1 to 4, stopper is third in the pass, so last is cut off. Present still
  // follows, as a false from Render ends the drawing and not the frame.
  stopper->render = [] { return false; };  // stops the render pass
  log.clear();
  RunFrame();
  EXPECT_EQ(log, (Events{"Run hidden", "Run stopper", "Run last", "Render paused", "Render stopper",
                         "Present"}));
}

// A plain TEST without the fixture: the threadsafe style runs the binary again for the child
// process, so the statement itself builds the log, the display and the task it needs. Exit code 3
// marks a run that wrongly came back, which keeps it apart from the expected code 1.
TEST(AppDeathTest, ARunResultOfMinusOneEndsTheProgramWithCodeOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        EventLog log;
        FakeDisplay display(log);
        AppServices().display = &display;
        Vexagen::SetExitCallback(Vexagen::CApplicationCallback());
        auto* task = new CRecTask(log, "fatal", -1, 100, 0);
        CApp::AddTask(task, false, false, false);
        task->run = [] { return -1; };
        Vexagen::CTimer timer;
        CApp::Run(timer);
        std::fprintf(stderr, "still running\n");
        std::exit(3);
      },
      ::testing::ExitedWithCode(1), "");
}

// The last argument of AddTask asks for the exit on a failed Init. If AddTask returned instead,
// the child would leave with 3 and the test would fail.
TEST(AppDeathTest, AFailedInitWithExitOnFailureEndsTheProgramWithCodeOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        EventLog log;
        Vexagen::SetExitCallback(Vexagen::CApplicationCallback());
        CRecTask task(log, "failing", -1, 100, 0);
        task.init = false;
        CApp::AddTask(&task, true, false, true);
        std::exit(3);
      },
      ::testing::ExitedWithCode(1), "");
}

// The task lives on the stack, so AddTask may take it out of the lists and disable its listener
// but must not delete it. The trace holds a RemTask line with no AddTask line before it, since
// adding is logged after Init has succeeded.
TEST_F(AppTest, AFailedInitWithoutExitLeavesTheTaskToItsCaller) {
  CRecTask task(log, "failing", 30, 100, 0);
  task.init = false;
  EXPECT_FALSE(CApp::AddTask(&task, false, false, false));
  EXPECT_EQ(CApp::TaskList.GetCount(), 0);
  EXPECT_EQ(CApp::RenderList.GetCount(), 0);
  EXPECT_FALSE(task.m_Listener.m_bEnabled);
  EXPECT_EQ(Traced(), "INFO: RemTask \"failing\" id=30 pri=100 rpri=0\n\r\n");
}

// These strings are compared byte for byte. The [SUP] mark has its own slot, so a task without it
// shows two spaces before [ASYNC]. Each message ends in its own newline and the trace adds a
// carriage return and newline after it.
TEST_F(AppTest, TheLogLinesHaveTheirExactForm) {
  auto* named = new CRecTask(log, "Chrono", 40, 100, 120);
  CApp::AddTask(named, false, false, false);
  auto* super = new CRecTask(log, "Mouse", 41, 100, 30200);
  CApp::AddTask(super, true, false, false);
  auto* anonymous = new CRecTask(log, nullptr, 42, 7, 8);
  CApp::AddTask(anonymous, false, false, false);
  // RemTask unlinks the task without freeing it, so the pointer stays valid until the delete
  // further down.
  CApp::RemTask(anonymous);
  CRecTask modal(log, nullptr, 43, 100, 5);
  modal.run = [&] {
    // Ends the modal run after its first iteration. Without it the AddTask call below would not
    // return, because a modal add runs its own loop until the task asks to end.
    modal.m_bEndRequest = 1;
    return 1;
  };
  CApp::AddTask(&modal, false, true, false);
  CRecTask named_modal(log, "Menu", 44, 100, 5);
  named_modal.run = [&] {
    named_modal.m_bEndRequest = 1;
    return 1;
  };
  CApp::AddTask(&named_modal, false, true, false);
  delete anonymous;
  // A modal task logs RemTask before PushTask, although it was not added before, and PopTask when
  // its run ends. It gets no AddTask line. A null name is written as <anonyme> without quotes, a
  // real one with them.
  EXPECT_EQ(Traced(),
            "INFO: AddTask \"Chrono\" id=40 pri=100 rpri=120  [ASYNC]\n\r\n"
            "INFO: AddTask \"Mouse\" id=41 pri=100 rpri=30200 [SUP] [ASYNC]\n\r\n"
            "INFO: AddTask <anonyme> id=42 pri=7 rpri=8  [ASYNC]\n\r\n"
            "INFO: RemTask <anonyme> id=42 pri=7 rpri=8\n\r\n"
            "INFO: RemTask <anonyme> id=43 pri=100 rpri=5\n\r\n"
            "INFO: PushTask <anonyme> id=43 pri=100 rpri=5 [MODAL]\n\r\n"
            "INFO: PopTask <anonyme> id=43 pri=100 rpri=5\n\r\n"
            "INFO: RemTask \"Menu\" id=44 pri=100 rpri=5\n\r\n"
            "INFO: PushTask \"Menu\" id=44 pri=100 rpri=5 [MODAL]\n\r\n"
            "INFO: PopTask \"Menu\" id=44 pri=100 rpri=5\n\r\n");
}

// ---------------------------------------------------------------------------------------------
// Tasks that change the lists while the loop runs

TEST_F(AppTest, ATaskThatRemovesAndDeletesItselfIsNotTouchedAgain) {
  // The three results the loop treats differently, with the task already gone when it returns: 1
  // goes on, 2 would normally remove and delete it, 0 stops the pass. In all three "delete self"
  // may appear once, and the two neighbours stay in both lists.
  for (int result : {1, 2, 0}) {
    ResetShell();
    Add("before", 300, 1);
    CRecTask* self = Add("self", 200, 2);
    Add("after", 100, 3);
    self->run = [self, result] {
      CApp::RemTask(self);
      delete self;
      return result;
    };
    log.clear();
    RunFrame();
    Events expected{"Run before", "Run self", "delete self"};
    // Result 0 still has its meaning after the task is gone, so "after" is expected for 1 and 2
    // but not for 0.
    if (result != 0) expected.push_back("Run after");
    EXPECT_EQ(Only({"Run", "delete"}), expected) << "result " << result;
    EXPECT_EQ(CApp::TaskList.GetCount(), 2);
    EXPECT_EQ(CApp::RenderList.GetCount(), 2);
  }
}

TEST_F(AppTest, ATaskRemovedByItselfButKeptIsNotDeletedByTheLoop) {
  // A stack object, so a delete by the loop would be an error and not just an extra log line.
  // Result 2 must therefore act on a task only while it is still in the list.
  CRecTask kept(log, "kept", -1, 200, 0);
  CApp::AddTask(&kept, false, false, false);
  Add("after", 100, 1);
  kept.run = [&] {
    CApp::RemTask(&kept);
    return 2;  // the loop must not remove or delete it a second time
  };
  log.clear();
  RunFrame();
  EXPECT_EQ(Only({"Run", "delete"}), (Events{"Run kept", "Run after"}));
  EXPECT_EQ(CApp::TaskList.GetCount(), 1);
}

// The killer removes the entry before it, itself and the entry after it in a single Run. This
// covers every neighbour the loop could be holding on to.
TEST_F(AppTest, ATaskThatDeletesItsNeighboursLetsTheOthersRun) {
  CRecTask* first = Add("first", 400, 1);
  CRecTask* killer = Add("killer", 300, 2);
  CRecTask* victim = Add("victim", 200, 3);
  Add("last", 100, 4);
  killer->run = [&] {
    CApp::RemTask(first);
    delete first;
    CApp::RemTask(killer);
    delete killer;
    // The victim is the entry that follows killer, so a next pointer saved before the call would
    // now lead to freed memory. The loop has to find "last" some other way.
    CApp::RemTask(victim);
    delete victim;
    return 1;
  };
  log.clear();
  RunFrame();
  EXPECT_EQ(Only({"Run", "delete", "Render"}),
            (Events{"Run first", "Run killer", "delete first", "delete killer", "delete victim",
                    "Run last", "Render last"}));
}

TEST_F(AppTest, ATaskAddedDuringTheLoopRunsAtItsPlace) {
  CRecTask* adder = Add("adder", 300, 1);
  Add("after", 100, 2);
  adder->run = [&] {
    // Priority 200 falls between adder at 300 and after at 100, so the new task runs later in the
    // same pass. Its render priority 3 puts it last in the drawing. The lookup keeps a further Run
    // from adding a second one.
    if (CApp::FindTaskByName("added") == nullptr) Add("added", 200, 3);
    return 1;
  };
  log.clear();
  RunFrame();
  EXPECT_EQ(Only({"Run", "Init", "Render"}),
            (Events{"Run adder", "Init added", "Run added", "Run after", "Render adder",
                    "Render after", "Render added"}));
}

TEST_F(AppTest, ATaskThatRemovesItselfWhileDrawingEndsCleanly) {
  Add("before", 100, 1);
  CRecTask* self = Add("self", 100, 2);
  Add("after", 100, 3);
  CRecTask* next = nullptr;
  self->render = [&] {
    CApp::RemTask(self);
    delete self;
    // The new task takes the render priority of the one just deleted, and the allocator may even
    // give it the same address. The pass must neither mistake it for self nor draw it in this
    // frame, yet still go on to "after".
    next = Add("late", 100, 2);
    return true;
  };
  log.clear();
  RunFrame();
  EXPECT_EQ(Only({"Render", "delete"}),
            (Events{"Render before", "Render self", "delete self", "Render after"}));
  EXPECT_NE(next, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Lookups and render priorities

TEST_F(AppTest, LookupsFindTasksAfterAGivenOne) {
  // Two tasks with the same priorities, the same id 50 and names that differ in case alone. The
  // earlier one comes first, and passing a task as the second argument starts the search behind
  // it, which is how callers walk through duplicates.
  CRecTask* a = Add("Mouse", 100, 1, false, 50);
  CRecTask* b = Add("MOUSE", 100, 1, false, 50);
  EXPECT_EQ(CApp::FindTaskByName("mouse"), a);
  EXPECT_EQ(CApp::FindTaskByName("mouse", a), b);
  EXPECT_EQ(CApp::FindTaskByName("mouse", b), nullptr);
  // The whole name has to match, a prefix is not enough.
  EXPECT_EQ(CApp::FindTaskByName("mous"), nullptr);
  EXPECT_EQ(CApp::FindTaskById(50, a), b);
  // Neither task is on the modal stack, so the modal lookup does not see them although the id
  // exists.
  EXPECT_EQ(CApp::FindModalTaskById(50), nullptr);
}

TEST_F(AppTest, SetRPriMovesTheEntryButNotTheTaskField) {
  Add("a", 100, 10);
  CRecTask* b = Add("b", 100, 20);
  // The call returns the priority the entry had, 20, so a caller can put it back later. Afterwards
  // the render list holds 5 while the task's own field still says 20. Drawing follows the list: b
  // at 5 comes before a at 10.
  EXPECT_EQ(CApp::SetRPri(b, 5), 20);
  EXPECT_EQ(b->m_nRenderPriority, 20);
  log.clear();
  RunFrame();
  EXPECT_EQ(Only({"Render"}), (Events{"Render b", "Render a"}));

  testsupport::AssertionsThrow asserts;
  // A task that was never added has no render entry to move, which is an assertion and not a
  // silent no-op.
  CRecTask loose(log, "loose", -1, 100, 0);
  EXPECT_THROW(CApp::SetRPri(&loose, 1), testsupport::AssertionFailure);
}

TEST_F(AppTest, CursorsGoThroughTheMouseTask) {
  testsupport::AssertionsThrow asserts;
  EXPECT_THROW(CApp::SetCursor(101), testsupport::AssertionFailure);
  EXPECT_THROW(CApp::SetWaitCursor(true), testsupport::AssertionFailure);
  // A task of that name that is not the cursor task does not stand in for it.
  Add("mouse", 100, 30200, true);
  EXPECT_THROW(CApp::SetCursor(101), testsupport::AssertionFailure);
  // Clears away the impostor, so that the lookup by name finds the real cursor task.
  ResetShell();
  CMouseTask* mouse = NewMouseTask();
  ASSERT_TRUE(CApp::AddTask(mouse, true, false, false));
  // The order matters: with the wait cursor already up, SetCursor(101) does not end the waiting
  // but stores 101 in savedKind, the cursor to return to.
  CApp::SetWaitCursor(true);
  CApp::SetCursor(101);
  EXPECT_TRUE(mouse->waiting);
  EXPECT_EQ(mouse->savedKind, 101);
}

TEST_F(AppTest, AFrameWithoutADisplayIsAnAssertion) {
  testsupport::AssertionsThrow asserts;
  display.exists = false;
  EXPECT_THROW(RunFrame(), testsupport::AssertionFailure);
}

// ---------------------------------------------------------------------------------------------
// Modal runs

TEST_F(AppTest, ModalTasksStackTheirRenderPrioritiesAndActivations) {
  CRecTask* plain = Add("plain", 500, 50);
  CRecTask* super = Add("super", 100, 30200, true);
  (void)plain;
  (void)super;
  CRecTask lower(log, "lower", -1, 100, 7);
  CRecTask upper(log, "upper", -1, 100, 9);
  int lowerRuns = 0;
  lower.run = [&] {
    if (++lowerRuns == 1) {
      // A modal task's own render priority, 7 here, is replaced in the list by 1000 plus its depth
      // on the stack: 1000 for lower, 1001 for upper. That draws it above plain at 50 and below
      // the super task at 30200.
      EXPECT_EQ(CApp::RenderList.FindById(lower.m_nId)->m_nPriority, 1000);
      EXPECT_EQ(CApp::AddTask(&upper, false, true, false), 9);
      // By now upper has ended and been popped, so lower must be the active one again before
      // AddTask returns to it.
      EXPECT_TRUE(lower.m_bModalActive);
    } else {
      // Reached on the second Run. The 4 set here is what the outer AddTask returns.
      lower.m_nResult = 4;
      lower.m_bEndRequest = 1;
    }
    return 1;
  };
  upper.run = [&] {
    EXPECT_EQ(CApp::RenderList.FindById(upper.m_nId)->m_nPriority, 1001);
    EXPECT_EQ(CApp::ModalStack.GetCount(), 2);
    EXPECT_TRUE(upper.m_bModalActive);
    EXPECT_FALSE(lower.m_bModalActive);
    upper.m_nResult = 9;
    upper.m_bEndRequest = 1;
    return 1;
  };
  log.clear();
  EXPECT_EQ(CApp::AddTask(&lower, false, true, false), 4);

  // While a modal task is up, plain never runs in spite of its priority of 500, but it is still
  // drawn. Super tasks run before the top modal task, and a covered modal task is drawn but not
  // run. Activation passes from one layer to the next: plain to lower, lower to upper, and back in
  // reverse.
  EXPECT_EQ(log, (Events{"Init lower", "Activate plain 0",
                         // first iteration of the lower modal run
                         "Run super", "Run lower", "Init upper", "Activate lower 0",
                         // the upper modal run: super tasks, the top, everything drawn
                         "Run super", "Run upper", "Render plain", "Render lower", "Render upper",
                         "Render super", "Present", "Activate lower 1",
                         // back in the lower run's first iteration
                         "Render plain", "Render lower", "Render super", "Present",
                         // second iteration
                         "Run super", "Run lower", "Render plain", "Render lower", "Render super",
                         "Present", "Activate plain 1"}));
  EXPECT_EQ(CApp::ModalStack.GetCount(), 0);
  // Plain and super remain; both modal tasks have taken their render entries with them.
  EXPECT_EQ(CApp::RenderList.GetCount(), 2);
  EXPECT_FALSE(lower.m_Listener.m_bEnabled);
  EXPECT_FALSE(lower.m_bModalActive);
  EXPECT_EQ(CApp::FindTaskById(lower.m_nId), nullptr);
}

// The modal loop handles results separately from CApp::Run, so the fatal -1 is checked here as
// well.
TEST(AppModalDeathTest, AModalRunResultOfMinusOneEndsTheProgramWithCodeOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        EventLog log;
        FakeDisplay display(log);
        AppServices().display = &display;
        Vexagen::SetExitCallback(Vexagen::CApplicationCallback());
        CRecTask modal(log, "modal", -1, 100, 0);
        modal.run = [] { return -1; };
        CApp::AddTask(&modal, false, true, false);
        std::exit(3);
      },
      ::testing::ExitedWithCode(1), "");
}

TEST_F(AppTest, AnInactiveDisplayStopsTheFrameAndBlocksInput) {
  Add("task", 100, 1);
  // Starts as if the disc had been validated and locked, so that the release and the later locking
  // can both be seen in this one value.
  CApp::DiscLocked = 1;
  log.clear();
  display.ready = false;
  RunFrame();
  RunFrame();  // a second inactive frame changes nothing
  EXPECT_EQ(log, (Events{"Activate task 0"}));
  EXPECT_EQ(CApp::DiscLocked, 0) << "the disc is let go while the game is inactive";
  EXPECT_TRUE(InputBlocked);
  EXPECT_FALSE(CApp::AppActive);
  // While input is blocked the dispatcher reports the event as handled, and no task gets to see
  // it: the log keeps its single line.
  EXPECT_TRUE(InputDispatch(1, 2, 30, 0, 0));
  EXPECT_EQ(log.size(), 1u);

  log.clear();
  display.ready = true;
  RunFrame();
  // The activation comes before the first Run, and the same frame then goes on as usual.
  EXPECT_EQ(log, (Events{"Activate task 1", "Run task", "Render task", "Present"}));
  EXPECT_EQ(CApp::DiscLocked, 1) << "the disc is validated and locked again";
  EXPECT_FALSE(InputBlocked);
  // Without the lines of the settings read by the front end.
  std::string traced = Traced();
  // Cuts each such line out from its start through its line end; the 2 covers the carriage return
  // and newline.
  for (size_t at; (at = traced.find("Load Config : ")) != std::string::npos;)
    traced.erase(at, traced.find("\r\n", at) + 2 - at);
  // The literal is split after \xE9 because a hex escape takes in every hex digit that follows,
  // and the a and c of "activation" are such digits.
  EXPECT_EQ(traced,
            "INFO: AddTask \"task\" id=21 pri=100 rpri=1  [ASYNC]\n\r\n"
            "INFO: CApp::Run() : d\xE9sactivation de l'application...\n\r\n"
            "INFO: CApp::Run() : r\xE9"
            "activation de l'application...\n\r\n");
}

TEST_F(AppTest, AModalLoopFollowsTheDisplayActivation) {
  Add("plain", 100, 1);
  Add("super", 100, 2, true);
  CRecTask modal(log, "modal", -1, 100, 0);
  int dispatches = 0;
  // An input source that does nothing but call back on Dispatch, which the modal loop makes once
  // per iteration, inactive ones included. The test uses it as a clock to change the display
  // between iterations.
  struct Input : IInputSource {
    std::function<void()> dispatch;
    bool IsKeyDown(int) override { return false; }
    int LastKeyCode() override { return 0; }
    int LastKeyCharacter() override { return 0; }
    int MouseX() override { return 0; }
    int MouseY() override { return 0; }
    uint32_t MouseButtons() override { return 0; }
    uint32_t MouseButtonsChanged() override { return 0; }
    void SetMouseSensitivity(float, float) override {}
    void InstallHooks(const Hooks&) override {}
    void Dispatch() override { dispatch(); }
  } input;
  CApp::DiscLocked = 1;
  // The lock state is logged before anything changes, so each line shows what the iteration itself
  // did. Dispatch 1 makes the display inactive, dispatch 2 makes it ready again, and dispatch 3
  // ends the run.
  input.dispatch = [&] {
    log.push_back("Dispatch locked=" + std::to_string(CApp::DiscLocked));
    ++dispatches;
    display.ready = dispatches != 1;  // inactive for one iteration
    if (dispatches == 3) modal.m_bEndRequest = 1;
  };
  SetInputSource(&input);
  log.clear();
  CApp::AddTask(&modal, false, true, false);
  // Plain was deactivated when the modal run began, so the loss of the display is reported to
  // super and modal alone. Plain hears of it again when the run is over.
  EXPECT_EQ(Only({"Activate", "Dispatch", "Run"}),
            (Events{"Activate plain 0", "Run super", "Run modal", "Dispatch locked=1",
                    // inactive: the disc is let go
                    "Activate super 0", "Activate modal 0", "Dispatch locked=0",
                    // active again: validated and locked
                    "Activate super 1", "Activate modal 1", "Run super", "Run modal",
                    "Dispatch locked=1", "Activate plain 1"}));
  std::string traced = Traced();
  EXPECT_NE(traced.find("INFO: CApp::RunModal() : d\xE9sactivation de l'application...\n\r\n"
                        "INFO: CApp::RunModal() : r\xE9"
                        "activation de l'application...\n\r\n"),
            std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// The frame-rate overlay

TEST_F(AppTest, TheOverlayShowsTheRateMeasuredInTheLastOverlayFrame) {
  CRecTask* task = Add("task", 100, 1);
  // Wipes the back buffer in every frame, so the overlay's digits stand on black and the text of
  // the previous frame does not show through.
  task->render = [&] {
    ClearImage(display.back, 0);
    return true;
  };
  task->run = [] {
    platform::AdvanceVirtualClock(10000);  // 10 ms of work
    return 1;
  };
  ShowFrameRate = 1;

  // The reference is drawn with the same text routine at the place where the overlay puts it, then
  // compared in memory: 640 * 480 pixels of 2 bytes each.
  CMipImage expected(640, 480, CPixelFormat(PFID_R5G5B5), 0, 1);
  auto expectShown = [&](const char* text) {
    ClearImage(expected, 0);
    expected.Lock(IMAGE_LOCK_WRITE, 0);
    DrawTextClipped(expected, CPoint{10, 12}, text, 0xFFFFFFFF);
    expected.UnlockAll();
    EXPECT_EQ(0, std::memcmp(expected.Pixels(), display.back.Pixels(), 640 * 480 * 2)) << text;
  };

  // The overlay is drawn before the frame's own measure is taken, so the first frame shows the
  // initial 0 and the second shows the 99 measured in the first.
  RunFrame();
  expectShown("0");
  // 10 ms and the clock's own few ticks: just under 100 frames a second.
  EXPECT_EQ(CApp::FrameRate, 99);
  RunFrame();
  expectShown("99");
  // Drawing the text needs a lock on the back buffer, which must be released before the frame
  // ends.
  EXPECT_FALSE(display.back.IsLocked());
}

TEST_F(AppTest, AClockThatDoesNotMoveForwardLeavesTheRateInPlace) {
  CRecTask* task = Add("task", 100, 1);
  ShowFrameRate = 1;
  // An arbitrary earlier rate, different from the initial 0, so that an overwritten value would be
  // noticed.
  CApp::FrameRate = 42;
  task->run = [] {
    // Puts the clock back to zero in mid-frame. The elapsed time is then not positive, and
    // dividing by it would give a useless rate.
    platform::ResetVirtualClock(0);  // the measure would be negative
    return 1;
  };
  RunFrame();
  EXPECT_EQ(CApp::FrameRate, 42);
}

TEST_F(AppTest, WithoutTheOverlayTheRateIsNotMeasured) {
  Add("task", 100, 1);
  RunFrame();
  EXPECT_EQ(CApp::FrameRate, 0);
}

// ---------------------------------------------------------------------------------------------
// The front end and the game

class FrontEndTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // With a game factory installed, a frame that finds no game goes through the front end to get
    // one. The plain AppTest cases leave it out, so their frames hold nothing but their own tasks.
    AppServices().game = &game;
  }
};

TEST_F(FrontEndTest, WithoutTheHomeScreenTheFirstFrameCreatesANewGame) {
  // Lets the display take part in the cover fade, whose steps then present frames of their own
  // between the game's Init and its first Run.
  display.withFade = true;
  log.clear();
  RunFrame();
  EXPECT_EQ(log, (Events{"NewGame shadowSize=256 quest=1 chapter=1 shadow=1 warp=1 bilinear=0 "
                         "intro=1 movies=100 lightSoft=0",
                         "Init Game", "CreateFade16 0", "FadeToColor 1500 0 0",
                         "FadeStep locked=1 from", "Present", "FadeStep locked=1 from", "Present",
                         "FadeStep locked=1 from", "Present", "Present", "Present", "Present",
                         "Run Game", "Render Game", "Present"}));
  EXPECT_NE(Traced().find("INFO: AddTask \"Game\" id=1 pri=100 rpri=100  [ASYNC]\n\r\n"),
            std::string::npos);
  EXPECT_EQ(platform::TakeDebugCapture(), " FadeCouverture  \n");
  // The game exists: the next frame runs it only.
  log.clear();
  RunFrame();
  EXPECT_EQ(log, (Events{"Run Game", "Render Game", "Present"}));
}

TEST_F(FrontEndTest, TheNewGameTakesItsSettings) {
  // Every value differs from the default seen in the test above, such as 128 for 256 and 60 for
  // 100, so a setting that was not read would show up in the NewGame line.
  Ini("[Display]\r\nShadowSize=128\r\nShadow=0\r\nLightSoft=1\r\nSoft Bilinear=1\r\n"
      "[Sound]\r\nMovies=60\r\n[Options]\r\nwarp cache=0\r\n");
  CApp::GameUser = 0;
  CApp::CurrentUser = 6;
  RunFrame();
  // Warp cache stays on when the home screen is skipped; the start quest is CurrentUser when
  // GameUser is 0.
  EXPECT_EQ(Only({"NewGame"}),
            (Events{"NewGame shadowSize=128 quest=6 chapter=1 shadow=0 warp=1 bilinear=1 "
                    "intro=1 movies=60 lightSoft=1"}));
}

TEST_F(FrontEndTest, AGameThatFailsToStartIsDeletedAndTheFrontEndRunsAgain) {
  // The home screen comes back; without it the program ends (GameStartDeathTest).
  Ini("[Debug]\r\nAccueil=1\r\n[Options]\r\ndisplay size=1\r\n");
  display.Resize(800, 600);
  // Choice 2 is a new game. Its quest=5 comes from the GameUser number the fake home screen hands
  // over.
  game.choice = 2;
  game.gameInit = false;
  log.clear();
  RunFrame();
  EXPECT_EQ(Only({"Init", "delete", "Present", "NewGame"}),
            (Events{"Init Accueil", "Present", "delete Accueil",
                    "NewGame shadowSize=256 quest=5 chapter=1 shadow=1 warp=1 bilinear=0 "
                    "intro=1 movies=100 lightSoft=0",
                    "Init Game", "delete Game", "Present"}));
  RunFrame();
  // The log was not cleared in between, so two entries mean that the second frame went through the
  // home screen and tried again.
  EXPECT_EQ(Only({"NewGame"}).size(), 2u);
}

TEST(GameStartDeathTest, WithoutTheHomeScreenAFailedStartEndsWithItsReason) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        EventLog log;
        FakeDisplay display(log);
        FakeGameFactory factory(log);
        factory.gameInit = false;
        AppServices().display = &display;
        AppServices().game = &factory;
        platform::SetBoxEcho(true);
        Vexagen::SetExitCallback(Vexagen::CApplicationCallback());
        Vexagen::CTimer timer;
        CApp::Run(timer);
        std::fprintf(stderr, "still running\n");
        std::exit(3);
      },
      ::testing::ExitedWithCode(1), "La partie n'a pas pu d");
}

TEST_F(FrontEndTest, AMissingDiscCreatesNoGameThisFrame) {
  // A disc install whose drive is empty; the prompt is cancelled.
  CConfig::InstallType = CConfig::INSTALL_CD;
  CConfig::DiscPath = "D:\\";
  platform::SetDrive({'D', platform::DriveType::CdRom, "", "", false, false});
  platform::PushBoxAnswer(platform::IDCANCEL);
  CoverScreens covers{log};  // the installation has no cover picture
  AppServices().screens = &covers;
  RunFrame();
  platform::RemoveDrive('D');
  EXPECT_TRUE(Only({"NewGame"}).empty());
  EXPECT_EQ(CApp::FindTaskByName("game"), nullptr);
}

TEST_F(FrontEndTest, TheHomeSequencerChoosesTheGame) {
  // At 800 x 600 already, for the home screen and for the game.
  Ini("[Debug]\r\nAccueil=1\r\n[Options]\r\ndisplay size=1\r\n");
  display.Resize(800, 600);
  struct Case {
    int choice;
    bool goOn;
    bool restore;
    int slot;
  } cases[] = {{2, true, false, 0},  {3, true, true, 0},   {4, true, true, 7},
               {1, false, false, 0}, {0, false, false, 0}, {5, false, false, 0}};
  for (const Case& c : cases) {
    ResetShell();
    game.choice = c.choice;
    bool restore = true, warp = false, bilinear = true;
    int slot = -1, chapter = 0, movies = 0;
    EXPECT_EQ(CApp::RunFrontEnd(restore, slot, chapter, warp, bilinear, movies), c.goOn)
        << c.choice;
    EXPECT_EQ(restore, c.restore) << c.choice;
    EXPECT_EQ(slot, c.slot) << c.choice;
    EXPECT_EQ(chapter, 1);
    EXPECT_EQ(movies, 100);
    // The chosen user numbers are taken whatever the choice.
    EXPECT_EQ(CApp::CurrentUser, 3);
    EXPECT_EQ(CApp::GameUser, 5);
    EXPECT_EQ(CConfig::GetProfileInt("Current profile", "user", 0, true), 3);
  }
}

TEST_F(FrontEndTest, TheHomeScreenRunsAt800x600AndTheGameAtItsOwnSize) {
  Ini("[Debug]\r\nAccueil=1\r\n[Options]\r\ndisplay accel=0\r\n[Sound]\r\nsound drv=_none_\r\n");
  Add("Mouse", 100, 30200, true);
  game.choice = 3;
  log.clear();
  RunFrame();
  EXPECT_EQ(Only({"MarkClosed", "Open", "IconBig", "OnResolution", "delete", "Mouse", "CAccueil",
                  "Run Accueil", "Sound", "Restore", "NewGame"}),
            (Events{"MarkClosed", "Open display 800x600 full=1 \"Demo_Wendrik\" 1 mode=3",
                    "IconBig", "OnResolutionChange -1 136", "delete Mouse", "CAccueil 1",
                    "Run Accueil", "delete Accueil",
                    // the game runs at 640 x 480: the display is opened again
                    "MarkClosed", "Open display 640x480 full=1 \"Demo_Wendrik\" 1 mode=3",
                    "IconBig", "OnResolutionChange -1 136", "SoundTerminate",
                    "RestoreGame slot=0 auto=1 shadow=1 shadowSize=256 warp=1 bilinear=0 "
                    "movies=100 lightSoft=0"}));
  std::string traced = Traced();
  EXPECT_NE(traced.find("INFO: PushTask \"Accueil\" id=23 pri=100 rpri=100 [MODAL]\n\r\n"),
            std::string::npos);
  // Each opening replaced the cursor task by a new one, hidden.
  EXPECT_NE(traced.find("INFO: AddTask \"Mouse\" id=22 pri=100 rpri=30200 [SUP] [ASYNC]"),
            std::string::npos);
  EXPECT_NE(traced.find("INFO: AddTask \"Mouse\" id=24 pri=100 rpri=30200 [SUP] [ASYNC]"),
            std::string::npos);
  ASSERT_NE(FindMouseTask(), nullptr);
  EXPECT_EQ(FindMouseTask()->m_nId, 24);
  EXPECT_FALSE(FindMouseTask()->visible);
}

TEST_F(FrontEndTest, AnOpen800WideDisplayShowsTheMouseAndIsKept) {
  Ini("[Debug]\r\nAccueil=1\r\n[Options]\r\ndisplay size=1\r\n[Sound]\r\nsound drv=Primary\r\n");
  display.Resize(800, 600);
  CMouseTask* mouse = NewMouseTask();
  ASSERT_TRUE(CApp::AddTask(mouse, true, false, false));
  game.choice = 4;
  log.clear();
  // The pointer as each frame leaves it: the home screen's, then the main frame's.
  std::vector<bool> shown;
  CApp::FrameHook = [&] { shown.push_back(mouse->visible); };
  RunFrame();
  EXPECT_EQ(shown, (std::vector<bool>{true, false}));
  EXPECT_EQ(FindMouseTask(), mouse);
  EXPECT_EQ(Only({"MarkClosed", "Open", "Sound", "Restore"}),
            (Events{"RestoreGame slot=7 auto=0 shadow=1 shadowSize=256 warp=1 bilinear=0 "
                    "movies=100 lightSoft=0"}));
}

TEST_F(FrontEndTest, AHomeDisplayThatCannotOpenIsFatal) {
  testsupport::TerminatorThrows terminator;
  Ini("[Debug]\r\nAccueil=1\r\n");
  Add("Mouse", 100, 30200, true);
  display.openSucceeds = false;
  try {
    RunFrame();
    ADD_FAILURE() << "the run went on";
  } catch (const testsupport::ProcessExit& exit) {
    EXPECT_EQ(exit.code, 1);
  }
  auto boxes = platform::TakeBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Could not initialize display:\nApplication aborted...");
}

TEST_F(FrontEndTest, QuittingOnTheHomeScreenEndsTheProgramWithZero) {
  testsupport::TerminatorThrows terminator;
  Ini("[Debug]\r\nAccueil=1\r\n");
  display.Resize(800, 600);
  game.choice = 1;
  try {
    RunFrame();
    ADD_FAILURE() << "the run went on";
  } catch (const testsupport::ProcessExit& exit) {
    EXPECT_EQ(exit.code, 0);
  }
  EXPECT_TRUE(Only({"NewGame", "RestoreGame"}).empty());
}

}  // namespace
