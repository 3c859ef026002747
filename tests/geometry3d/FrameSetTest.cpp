// The frame set: element frames hang under the set or under one another and follow the set.
#include <gtest/gtest.h>

#include "GeometryTestUtil.h"
#include "geometry3d/FrameSet.h"

namespace {

TEST(FrameSet, ElementsFollowTheSetAndTheirParents) {
  CFrameSet set;
  set.SetPosition(RootFrame, {10, 0, 0});
  CFrameElement& root = set.AddElement("Bip01", nullptr, {0, 1, 0}, CQuaternion(), 2.0f);
  CFrameElement& arm = set.AddElement("Bip01 Arm", &root.frame, {1, 0, 0}, CQuaternion(), 1.0f);
  ASSERT_EQ(set.elements.size(), 2u);
  EXPECT_EQ(set.elements[0]->name, "Bip01");
  EXPECT_EQ(root.frame.Parent(), &set);
  EXPECT_EQ(arm.frame.Parent(), &root.frame);
  CVector p;
  arm.frame.GetPosition(p, RootFrame);
  EXPECT_TRUE(VectorNear(p, {12, 1, 0}));  // the parent's scale 2 doubles the arm's offset
  set.SetPosition(RootFrame, {0, 0, 0});
  arm.frame.GetPosition(p, RootFrame);
  EXPECT_TRUE(VectorNear(p, {2, 1, 0}));
  EXPECT_EQ(arm.mesh, nullptr);
  EXPECT_EQ(set.visible, 0);
}

}  // namespace
