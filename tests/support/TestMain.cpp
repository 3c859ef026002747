// The main of every test executable. Each test starts with the host's folders reachable as drive
// C: (written in place), so a test may name its temporary files by their host paths; tests that
// need a game installation set up their own drives (DiskFixture) on top of that.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "DiskFixture.h"
#include "platform/Instance.h"

namespace {

// This process's own folder for the single-instance marker (empty when none could be made).
std::string runFolder;

class HostPathsForEveryTest : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    platform::ClearDrives();
    platform::SetDrive({'C', platform::DriveType::Fixed, "/", "HOST", true, true});
    platform::SetCurrentDirectory("C:\\");
    // Tests that change the marker's folder put back the default; each test starts in ours.
    if (!runFolder.empty()) platform::SetRuntimeFolder(runFolder);
  }
  void OnTestEnd(const ::testing::TestInfo&) override { platform::ClearDrives(); }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new HostPathsForEveryTest);
  // Each test process has a single-instance marker folder of its own: tests that start the
  // application run side by side (and beside a real copy) without seeing one another as a second
  // copy of the game.
  char folder[] = "/tmp/wendrik-test-run-XXXXXX";
  if (::mkdtemp(folder)) runFolder = folder;
  // Also here: the child process of a death test runs its test without the listeners' events.
  if (!runFolder.empty()) platform::SetRuntimeFolder(runFolder);
  const int result = RUN_ALL_TESTS();
  if (!runFolder.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  return result;
}
