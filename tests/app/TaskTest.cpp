// Tasks, their listeners and the input router.
#include <gtest/gtest.h>

#include "AppFakes.h"

namespace {

// The framework's input as the router reads it.
class FakeInput : public IInputSource {
 public:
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

class TaskTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    SetInputSource(&input);
  }
  FakeInput input;
};

TEST_F(TaskTest, ListenersAreOfferedEventsByPriorityThenConstructionOrder) {
  CRecTask* first = Add("first", 100, 0);
  CRecTask* second = Add("second", 100, 0);
  CRecTask* high = Add("high", 500, 0);
  first->usesInput = second->usesInput = high->usesInput = false;

  std::vector<std::string> order;
  for (CNode* n = ListenerList.GetHead(); n; n = n->GetNext()) order.push_back(n->GetName());
  EXPECT_EQ(order, (std::vector<std::string>{"high", "first", "second"}));

  EXPECT_FALSE(InputDispatch(1, 2, 30, 'a', 0));
  EXPECT_EQ(log.back(), "second KeyDown 30 97 0x0");
  EXPECT_EQ(Only({"high K", "first K", "second K"}),
            (std::vector<std::string>{"high KeyDown 30 97 0x0", "first KeyDown 30 97 0x0",
                                      "second KeyDown 30 97 0x0"}));

  // The first that uses the event ends the offer.
  log.clear();
  first->usesInput = true;
  EXPECT_TRUE(InputDispatch(2, 2, 5, 6, 0));
  EXPECT_EQ(log, (std::vector<std::string>{"high LDown 5 6 0x0", "first LDown 5 6 0x0"}));
}

TEST_F(TaskTest, ATaskNotYetAddedGetsNoInput) {
  CRecTask constructed(log, "idle", -1, 900, 0);
  EXPECT_EQ(ListenerList.GetHead(), &constructed.m_Listener);
  EXPECT_FALSE(InputDispatch(1, 2, 1, 0, 0));
  EXPECT_TRUE(log.empty());
}

TEST_F(TaskTest, AutomaticIdsSkipTheIdsOfTheTaskList) {
  CRecTask a(log, "a", 21, 0, 0), b(log, "b", 22, 0, 0);
  CApp::TaskList.Insert(&a);
  CApp::TaskList.Insert(&b);
  CRecTask c(log, "c", -1, 0, 0), d(log, "d", -1, 0, 0);
  EXPECT_EQ(c.m_nId, 23);
  EXPECT_EQ(d.m_nId, 24);
  EXPECT_EQ(c.m_Listener.m_nId, 23);
  CApp::TaskList.Remove(&a);
  CApp::TaskList.Remove(&b);
}

TEST_F(TaskTest, TheConstructorClearsTheFlags) {
  CRecTask task(log, nullptr, 7, 300, 40);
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
  Add("task", 100, 0);
  InputBlocked = 1;
  EXPECT_TRUE(InputDispatch(1, 2, 30, 'a', 0));
  EXPECT_TRUE(InputDispatch(5, 0, 1, 1, 0));
  EXPECT_EQ(log, std::vector<std::string>{"Init task"});
}

TEST_F(TaskTest, UnderAModalTaskOnlySuperAndTopTasksGetInput) {
  CRecTask* plain = Add("plain", 500, 0);
  CRecTask* super = Add("super", 100, 0, true);
  super->usesInput = false;
  CRecTask modal(log, "modal", -1, 50, 0);
  modal.run = [&] {
    log.clear();
    InputDispatch(1, 2, 28, 13, 0);
    modal.m_bEndRequest = 1;
    return 1;
  };
  CApp::AddTask(&modal, false, true, false);
  (void)plain;
  EXPECT_EQ(Only({"plain K", "super K", "modal K"}),
            (std::vector<std::string>{"super KeyDown 28 13 0x0", "modal KeyDown 28 13 0x0"}));
  // After the modal run the plain task gets input again.
  log.clear();
  EXPECT_TRUE(InputDispatch(1, 1, 28, 13, 0));
  EXPECT_EQ(log, (std::vector<std::string>{"plain KeyUp 28 13 0x0"}));
}

TEST_F(TaskTest, ASuspendedTaskGetsInputAgainAfterAsManyResumes) {
  CRecTask* task = Add("task", 100, 0);
  log.clear();
  task->SuspendInput();
  task->SuspendInput();
  EXPECT_FALSE(InputDispatch(1, 2, 1, 0, 0));
  task->ResumeInput();
  EXPECT_FALSE(InputDispatch(1, 2, 1, 0, 0));
  EXPECT_TRUE(log.empty());
  task->ResumeInput();
  EXPECT_TRUE(InputDispatch(1, 2, 1, 0, 0));
  EXPECT_EQ(log.size(), 1u);
}

TEST_F(TaskTest, ResumingInputThatWasNotSuspendedIsAnAssertion) {
  testsupport::AssertionsThrow asserts;
  CRecTask task(log, "task", -1, 100, 0);
  EXPECT_THROW(task.ResumeInput(), testsupport::AssertionFailure);
  EXPECT_NE(Traced().find("Echec assertion module app/GTask.cpp"), std::string::npos);
}

TEST_F(TaskTest, TheRouterTurnsHooksIntoDispatches) {
  Add("task", 100, 0);
  InstallInputRouter(2.0f);
  EXPECT_EQ(input.sensitivityX, 2.0f);
  EXPECT_EQ(input.sensitivityY, 2.0f);
  ASSERT_NE(input.hooks.keyUp, nullptr);
  input.lastKey = 30;
  input.character = 'a';
  input.x = 320;
  input.y = 200;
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
    input.changed = c.changed;
    c.hook();
    EXPECT_EQ(log, std::vector<std::string>{c.event}) << c.event;
  }
}

TEST_F(TaskTest, AMoveCarriesTheHeldButtonsAndKeys) {
  Add("task", 100, 0);
  input.down = {42};      // left shift
  input.buttons = 1 | 2;  // left and right held
  log.clear();
  RouteMouseMove();
  EXPECT_EQ(log, std::vector<std::string>{"task Move 0 0 0x141"});

  struct Case {
    std::set<int> keys;
    uint32_t modifiers;
  } keys[] = {{{42}, 0x01}, {{54}, 0x02},  {{56}, 0x04},      {{107}, 0x08},
              {{29}, 0x10}, {{103}, 0x20}, {{42, 103}, 0x21}, {{}, 0}};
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
  Add("task", 100, 0);
  log.clear();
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
