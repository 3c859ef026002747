// The main of every test executable. Each test starts with the host's folders reachable as drive
// C: (written in place), so a test may name its temporary files by their host paths; tests that
// need a game installation set up their own drives (DiskFixture) on top of that.
#include <gtest/gtest.h>

#include "DiskFixture.h"

namespace {

class HostPathsForEveryTest : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    platform::ClearDrives();
    platform::SetDrive({'C', platform::DriveType::Fixed, "/", "HOST", true, true});
    platform::SetCurrentDirectory("C:\\");
  }
  void OnTestEnd(const ::testing::TestInfo&) override { platform::ClearDrives(); }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new HostPathsForEveryTest);
  return RUN_ALL_TESTS();
}
