#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/Instance.h"

using namespace platform;

namespace {

TEST(InstanceMarker, SecondHolderSeesTheFirstUntilItCloses) {
  testsupport::TempDir tmp;
  SetRuntimeFolder(tmp.Path().string());
  bool existed = true;
  int first = CreateInstanceMarker("_WENDRIK_", existed);
  ASSERT_NE(first, 0);
  EXPECT_FALSE(existed);
  int second = CreateInstanceMarker("_WENDRIK_", existed);
  EXPECT_TRUE(existed);
  CloseInstanceMarker(second);
  int other = CreateInstanceMarker("another name/..", existed);
  EXPECT_FALSE(existed);
  CloseInstanceMarker(other);
  CloseInstanceMarker(first);
  int third = CreateInstanceMarker("_WENDRIK_", existed);
  EXPECT_FALSE(existed);
  CloseInstanceMarker(third);
  SetRuntimeFolder("");
}

}  // namespace
