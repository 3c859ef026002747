// The shell as the task base's host: automatic ids skip the running tasks' ids, and a modal run
// gives input only to super tasks and the top modal task.
#include <gtest/gtest.h>

#include "AppFakes.h"

namespace {

class TaskTest : public ShellFixture {};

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

}  // namespace
