// The task base: listeners, automatic ids, the input router and its modifiers.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "framework/GTask.h"

namespace {

using EventLog = std::vector<std::string>;

// A task that records its input; its listener is enabled as the shell enables an added task's.
class CRecTask : public GTask {
 public:
  // A null name is allowed for the task but not for std::string, so the label falls back to a
  // question mark. The log is kept by reference and must outlive the task.
  CRecTask(EventLog& log, const char* name, int32_t id, int32_t priority, int32_t renderPriority)
      : GTask(name, id, priority, renderPriority), m_log(log), m_label(name ? name : "?") {}
  bool Init() override { return true; }
  int Run() override { return 1; }
  bool Render() override { return true; }
  bool OnKeyUp(int key, int character, uint32_t m) override {
    return Input("KeyUp", key, character, m);
  }
  bool OnKeyDown(int key, int character, uint32_t m) override {
    return Input("KeyDown", key, character, m);
  }
  bool OnLButtonDown(int x, int y, uint32_t m) override { return Input("LDown", x, y, m); }
  bool OnMButtonDown(int x, int y, uint32_t m) override { return Input("MDown", x, y, m); }
  bool OnRButtonDown(int x, int y, uint32_t m) override { return Input("RDown", x, y, m); }
  bool OnLButtonUp(int x, int y, uint32_t m) override { return Input("LUp", x, y, m); }
  bool OnMButtonUp(int x, int y, uint32_t m) override { return Input("MUp", x, y, m); }
  bool OnRButtonUp(int x, int y, uint32_t m) override { return Input("RUp", x, y, m); }
  bool OnMouseMove(int x, int y, uint32_t m) override { return Input("Move", x, y, m); }

  // What the handlers return: true claims the event and ends the offer to later listeners, false
  // lets it pass on.
  bool usesInput = true;

 private:
  // Writes one line of label, event, two numbers and modifiers in hex, such as "high KeyDown 30 97
  // 0x0". The tests compare this text literally, so a change of format breaks their expectations.
  bool Input(const char* what, int a, int b, uint32_t modifiers) {
    char text[96];
    std::snprintf(text, sizeof text, "%s %s %d %d 0x%X", m_label.c_str(), what, a, b, modifiers);
    m_log.push_back(text);
    return usesInput;
  }
  EventLog& m_log;
  std::string m_label;
};

// The framework's input as the router reads it.
class FakeInput : public IInputSource {
 public:
  // The set holds key codes, the numbering of the key tables, not scan codes.
  bool IsKeyDown(int keyCode) override { return down.count(keyCode) != 0; }
  int LastKeyCode() override { return lastKey; }
  int LastKeyCharacter() override { return character; }
  int MouseX() override { return x; }
  int MouseY() override { return y; }
  uint32_t MouseButtons() override { return buttons; }
  uint32_t MouseButtonsChanged() override { return changed; }
  void SetMouseSensitivity(float sx, float sy) override {
    sensitivityX = sx;
    sensitivityY = sy;
  }
  void InstallHooks(const Hooks& installed) override { hooks = installed; }
  // Does nothing, so a hook runs only when a test calls it through the stored hooks.
  void Dispatch() override {}

  std::set<int> down;
  int lastKey = 0;
  int character = 0;
  int x = 0;
  int y = 0;
  uint32_t buttons = 0;
  uint32_t changed = 0;
  float sensitivityX = 0;
  float sensitivityY = 0;
  Hooks hooks{};
};

// The shell's side, as a test sets it.
class FakeHost : public ITaskHost {
 public:
  bool IsTaskIdInUse(int32_t id) override { return used.count(id) != 0; }
  bool IsModalRunning() override { return modal; }
  std::set<int32_t> used;
  bool modal = false;
};

class TaskTest : public ::testing::Test {
 protected:
  // The host, the input source, the id counter and the block flag are globals, so each test sets
  // them afresh. With the counter at 20 the first automatic id tried is 21.
  void SetUp() override {
    SetTaskHost(&host);
    SetInputSource(&input);
    NextTaskId = 20;
    InputBlocked = 0;
  }
  void TearDown() override {
    // Deleting the tasks takes their listeners out of the global list; one left behind would be
    // offered events in the next test.
    for (CRecTask* task : owned) delete task;
    SetTaskHost(nullptr);
    SetInputSource(nullptr);
    NextTaskId = 20;
    InputBlocked = 0;
  }
  // Makes a task with an automatic id, asked for by -1, and enables its listener, without which it
  // would get no input. The fixture owns the task and deletes it in TearDown.
  CRecTask* Add(const char* name, int32_t priority) {
    auto* task = new CRecTask(log, name, -1, priority, 0);
    task->m_Listener.m_bEnabled = 1;
    owned.push_back(task);
    return task;
  }

  FakeHost host;
  FakeInput input;
  EventLog log;
  std::vector<CRecTask*> owned;
};

TEST_F(TaskTest, ListenersAreOfferedEventsByPriorityThenConstructionOrder) {
  CRecTask* first = Add("first", 100);
  CRecTask* second = Add("second", 100);
  CRecTask* high = Add("high", 500);
  first->usesInput = second->usesInput = high->usesInput = false;

  std::vector<std::string> order;
  // Higher priority comes first, and equal priorities keep the order of construction, so "first"
  // stays ahead of "second".
  for (CNode* n = ListenerList.GetHead(); n; n = n->GetNext()) order.push_back(n->GetName());
  EXPECT_EQ(order, (std::vector<std::string>{"high", "first", "second"}));

  // The first argument tells the source, 1 for the keyboard and 2 for the left button, and the
  // second the action, 2 for down and 1 for up. The result is false because no task claimed the
  // event; 'a' is logged as 97.
  EXPECT_FALSE(InputDispatch(1, 2, 30, 'a', 0));
  EXPECT_EQ(log, (std::vector<std::string>{"high KeyDown 30 97 0x0", "first KeyDown 30 97 0x0",
                                           "second KeyDown 30 97 0x0"}));

  // The first that uses the event ends the offer.
  log.clear();
  first->usesInput = true;
  EXPECT_TRUE(InputDispatch(2, 2, 5, 6, 0));
  EXPECT_EQ(log, (std::vector<std::string>{"high LDown 5 6 0x0", "first LDown 5 6 0x0"}));
}

TEST_F(TaskTest, ATaskNotYetAddedGetsNoInput) {
  // The constructor already links the listener into the list, but leaves it disabled, so the
  // dispatch passes over it.
  CRecTask constructed(log, "idle", -1, 900, 0);
  EXPECT_EQ(ListenerList.GetHead(), &constructed.m_Listener);
  EXPECT_FALSE(InputDispatch(1, 2, 1, 0, 0));
  EXPECT_TRUE(log.empty());
}

TEST_F(TaskTest, AutomaticIdsSkipTheIdsTheHostHasInUse) {
  host.used = {21, 22, 24};
  CRecTask c(log, "c", -1, 0, 0), d(log, "d", -1, 0, 0);
  // The counter moves on before each try: from 20 it skips 21 and 22 and gives 23, then skips 24
  // and gives 25.
  EXPECT_EQ(c.m_nId, 23);
  EXPECT_EQ(d.m_nId, 25);
  EXPECT_EQ(c.m_Listener.m_nId, 23);
  // Without a host nothing is in use.
  SetTaskHost(nullptr);
  CRecTask e(log, "e", -1, 0, 0);
  EXPECT_EQ(e.m_nId, 26);
}

TEST_F(TaskTest, TheConstructorClearsTheFlags) {
  CRecTask task(log, nullptr, 7, 300, 40);
  // An explicit id is taken as given, without going through the counter.
  EXPECT_EQ(task.m_nId, 7);
  EXPECT_EQ(task.GetName(), nullptr);
  EXPECT_EQ(task.m_Listener.GetName(), nullptr);
  EXPECT_EQ(task.m_nPriority, 300);
  EXPECT_EQ(task.m_Listener.m_nPriority, 300);
  EXPECT_EQ(task.m_Listener.m_pTask, &task);
  EXPECT_EQ(task.m_nRenderPriority, 40);
  EXPECT_FALSE(task.m_bPaused || task.m_bHidden || task.m_bSuper || task.m_bEndRequest ||
               task.m_bModalActive || task.m_Listener.m_bEnabled);
  EXPECT_EQ(task.m_nSuspendCount, 0);
}

TEST_F(TaskTest, BlockedInputReachesNoTaskAndCountsAsUsed) {
  Add("task", 100);
  InputBlocked = 1;
  // The result is true although no handler ran, so the caller treats the event as consumed.
  EXPECT_TRUE(InputDispatch(1, 2, 30, 'a', 0));
  EXPECT_TRUE(InputDispatch(5, 0, 1, 1, 0));
  EXPECT_TRUE(log.empty());
}

TEST_F(TaskTest, UnderAModalRunOnlySuperAndTopTasksGetInput) {
  // The plain task has the highest priority, so its absence from the log shows that it was
  // filtered out and not merely placed later.
  CRecTask* plain = Add("plain", 500);
  CRecTask* super = Add("super", 100);
  CRecTask* top = Add("top", 50);
  plain->usesInput = super->usesInput = top->usesInput = false;
  super->m_bSuper = 1;
  top->m_bModalActive = 1;
  host.modal = true;
  InputDispatch(1, 2, 28, 13, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"super KeyDown 28 13 0x0", "top KeyDown 28 13 0x0"}));
  log.clear();
  host.modal = false;
  InputDispatch(1, 1, 28, 13, 0);
  // With the modal run over, the plain task is first in line again.
  EXPECT_EQ(log.front(), "plain KeyUp 28 13 0x0");
}

TEST_F(TaskTest, ASuspendedTaskGetsInputAgainAfterAsManyResumes) {
  CRecTask* task = Add("task", 100);
  task->SuspendInput();
  task->SuspendInput();
  EXPECT_FALSE(InputDispatch(1, 2, 1, 0, 0));
  // Suspensions are counted: after two of them one resume leaves the count at 1, and input stays
  // off until it is back at 0.
  task->ResumeInput();
  EXPECT_FALSE(InputDispatch(1, 2, 1, 0, 0));
  EXPECT_TRUE(log.empty());
  task->ResumeInput();
  EXPECT_TRUE(InputDispatch(1, 2, 1, 0, 0));
  EXPECT_EQ(log.size(), 1u);
}

TEST_F(TaskTest, ResumingInputThatWasNotSuspendedIsAnAssertion) {
  testsupport::AssertionsThrow asserts;
  testsupport::QuietPlatform quiet;
  CRecTask task(log, "task", -1, 100, 0);
  // AssertionsThrow turns a failed assertion into an exception, so the line after ResumeInput is
  // reached only if nothing was asserted. The file name ties the failure to the task code.
  try {
    task.ResumeInput();
    ADD_FAILURE() << "no assertion";
  } catch (const testsupport::AssertionFailure& failure) {
    EXPECT_EQ(failure.file, "framework/GTask.cpp");
  }
}

TEST_F(TaskTest, TheRouterTurnsHooksIntoDispatches) {
  Add("task", 100);
  // The one sensitivity value is applied to both axes, and the router's functions are handed to
  // the input source as hooks.
  InstallInputRouter(2.0f);
  EXPECT_EQ(input.sensitivityX, 2.0f);
  EXPECT_EQ(input.sensitivityY, 2.0f);
  // Fatal on purpose, since calling a null hook below would crash the test.
  ASSERT_NE(input.hooks.keyUp, nullptr);
  input.lastKey = 30;
  input.character = 'a';
  input.x = 320;
  input.y = 200;
  // Left control adds 0x10 to the modifiers of all the events below.
  input.down = {29};  // left control
  struct Case {
    void (*hook)();
    uint32_t changed;
    const char* event;
  } cases[] = {
      {input.hooks.keyUp, 0, "task KeyUp 30 97 0x10"},
      {input.hooks.keyDown, 0, "task KeyDown 30 97 0x10"},
      {input.hooks.mouseDown, 1, "task LDown 320 200 0x10"},
      {input.hooks.mouseDown, 2, "task RDown 320 200 0x10"},
      {input.hooks.mouseDown, 4, "task MDown 320 200 0x10"},
      {input.hooks.mouseUp, 1, "task LUp 320 200 0x10"},
      {input.hooks.mouseUp, 2, "task RUp 320 200 0x10"},
      {input.hooks.mouseUp, 4, "task MUp 320 200 0x10"},
      {input.hooks.mouseMove, 0, "task Move 320 200 0x10"},
  };
  for (const Case& c : cases) {
    log.clear();
    // The changed bits choose the button: 1 is left, 2 is right and 4 is middle.
    input.changed = c.changed;
    // Hooks take no arguments, so the router reads keys, position and buttons from the input
    // source at the moment of the call.
    c.hook();
    EXPECT_EQ(log, std::vector<std::string>{c.event}) << c.event;
  }
}

TEST_F(TaskTest, AMoveCarriesTheHeldButtonsAndKeys) {
  Add("task", 100);
  input.down = {42};      // left shift
  input.buttons = 1 | 2;  // left and right held
  RouteMouseMove();
  // Left shift gives 0x01 and the two held buttons together 0x140, which makes 0x141. The middle
  // button alone gives 0x80 further down.
  EXPECT_EQ(log, std::vector<std::string>{"task Move 0 0 0x141"});

  struct Case {
    std::set<int> keys;
    uint32_t modifiers;
  } keys[] = {{{42}, 0x01}, {{54}, 0x02},  {{56}, 0x04},      {{107}, 0x08},
              {{29}, 0x10}, {{103}, 0x20}, {{42, 103}, 0x21}, {{}, 0}};
  // Each key has its own bit and the bits are combined: left shift 0x01 with right control 0x20
  // gives 0x21. The empty set shows that nothing is remembered from the previous query.
  for (const Case& c : keys) {
    input.down = c.keys;
    EXPECT_EQ(KeyModifiers(), c.modifiers);
  }
  input.down = {};
  input.buttons = 4;
  log.clear();
  RouteMouseMove();
  EXPECT_EQ(log, std::vector<std::string>{"task Move 0 0 0x80"});
}

TEST_F(TaskTest, AFourthButtonReachesNoTask) {
  Add("task", 100);
  // Bit 8 lies outside the left, right and middle bits, so neither route finds an event to send.
  input.changed = 8;
  RouteMouseDown();
  RouteMouseUp();
  EXPECT_TRUE(log.empty());
}

TEST_F(TaskTest, DeletingATaskTakesItsListenerOut) {
  auto* task = new CRecTask(log, "gone", -1, 100, 0);
  EXPECT_EQ(ListenerList.GetCount(), 1);
  delete task;
  EXPECT_EQ(ListenerList.GetCount(), 0);
}

}  // namespace
