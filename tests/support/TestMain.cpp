// The main of every test executable. Each test starts with the host's folders reachable as drive
// C: (written in place), so a test may name its temporary files by their host paths; tests that
// need a game installation set up their own drives (DiskFixture) on top of that.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "DiskFixture.h"
#include "platform/Instance.h"
#include "platform/audio/Multimedia.h"

namespace {

// This process's own folder for the single-instance marker (empty when none could be made).
std::string runFolder;
// A test left the scheduler busy: the process fails, naming it.
bool schedulerLeftBusy = false;

// The timers, clock ticks and worker threads of the multimedia scheduler belong to the process:
// one a test leaves behind runs on in the tests after it (a virtual clock's advance runs it, a
// wait in virtual time counts on it), so a test that passes alone can hang a later one. Each
// test ends with none alive; a worker thread is given a moment to end after the call that ends
// it has returned.
void CheckSchedulerIdle(const ::testing::TestInfo& test) {
  const auto busy = [] {
    return platform::LiveTimerCount() + platform::LiveClockTickCount() +
           platform::LiveThreadCount();
  };
  for (int wait = 0; wait < 200 && busy() != 0; ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (busy() == 0) return;
  std::fprintf(stderr,
               "%s.%s left %d timer(s), %d clock tick(s) and %d thread(s) of the multimedia "
               "scheduler running\n",
               test.test_suite_name(), test.name(), platform::LiveTimerCount(),
               platform::LiveClockTickCount(), platform::LiveThreadCount());
  schedulerLeftBusy = true;
}

class HostPathsForEveryTest : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    platform::ClearDrives();
    platform::SetDrive({'C', platform::DriveType::Fixed, "/", "HOST", true, true});
    platform::SetCurrentDirectory("C:\\");
    // Tests that change the marker's folder put back the default; each test starts in ours.
    if (!runFolder.empty()) platform::SetRuntimeFolder(runFolder);
  }
  void OnTestEnd(const ::testing::TestInfo& test) override {
    platform::ClearDrives();
    CheckSchedulerIdle(test);
  }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new HostPathsForEveryTest);
  // Each test process has a single-instance marker folder of its own: tests that start the
  // application run side by side (and beside a real copy) without seeing one another as a second
  // copy of the game.
  // A death test's child process runs this main again and dies without cleaning up: it makes its
  // folder inside its parent's, which the parent removes with its own.
  const char* parent = std::getenv("WENDRIK_TEST_RUN_PARENT");
  std::string pattern = parent && *parent ? std::string(parent) + "/child-XXXXXX"
                                          : std::string("/tmp/wendrik-test-run-XXXXXX");
  std::vector<char> folder(pattern.begin(), pattern.end());
  folder.push_back('\0');
  if (::mkdtemp(folder.data())) runFolder = folder.data();
  if (!runFolder.empty() && !(parent && *parent))
    ::setenv("WENDRIK_TEST_RUN_PARENT", runFolder.c_str(), 1);
  // Also here: the child process of a death test runs its test without the listeners' events.
  if (!runFolder.empty()) platform::SetRuntimeFolder(runFolder);
  const int result = RUN_ALL_TESTS() != 0 || schedulerLeftBusy ? 1 : 0;
  if (!runFolder.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(runFolder, ec);
  }
  return result;
}
