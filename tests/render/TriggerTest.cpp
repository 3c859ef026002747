#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DiskFixture.h"
#include "common/File.h"
#include "common/Saver.h"
#include "geometry3d/Frame.h"
#include "geometry3d/Hull.h"
#include "render/Trigger.h"

namespace {

// The box [x0, x1] x [y0, y1] x [z0, z1] as a convex volume.
CPolytope Box(float x0, float x1, float y0, float y1, float z0, float z1) {
  std::vector<CVector> corners;
  for (float x : {x0, x1})
    for (float y : {y0, y1})
      for (float z : {z0, z1}) corners.emplace_back(x, y, z);
  return CPolytope(corners);
}

// A point placed in the trigger's local coordinates through a child frame, so the world
// position comes from the frame hierarchy's own forward transform.
bool ContainsLocal(CTrigger& trigger, const CVector& local) {
  CFrame probe(&trigger.m_Frame, local, CQuaternion(), 1.0f);
  return trigger.Contains(probe);
}

TEST(Trigger, ContainsPointsOfARotatedScaledVolume) {
  // Not symmetric about the origin, and turned about an oblique axis, so a rotation applied the
  // wrong way round or a dropped term moves points across the planes.
  CFrame placement(RootFrame, CVector(100, 50, -20),
                   CQuaternion(CVector(0.57735027f, 0.57735027f, 0.57735027f), 1.0f), 2.0f);
  CTrigger trigger("T07", 7, 0, placement, Box(0, 20, -2, 3, -1, 4));
  const struct {
    CVector local;
    bool inside;
  } cases[] = {
      {{10, 0, 1}, true},     {{0.3f, -1.7f, 3.7f}, true}, {{19.7f, 2.7f, -0.7f}, true},
      {{-0.3f, 0, 1}, false}, {{20.3f, 0, 1}, false},      {{10, -2.3f, 1}, false},
      {{10, 3.3f, 1}, false}, {{10, 0, -1.3f}, false},     {{10, 0, 4.3f}, false},
      {{-10, 0, 1}, false},   {{10, 2, -3}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ContainsLocal(trigger, c.local), c.inside)
        << c.local.x << " " << c.local.y << " " << c.local.z;
  }
}

TEST(Trigger, ScaleWidensTheVolumeAndPlanesAreInside) {
  CFrame placement(RootFrame, CVector(10, 20, 30), CQuaternion(), 2.0f);
  CTrigger trigger("T01", 1, 0, placement, Box(-10, 10, -10, 10, -10, 10));
  const struct {
    CVector world;
    bool inside;
  } cases[] = {
      {{10 + 18, 20, 30}, true},  // beyond the unscaled volume, within twice its reach
      {{10, 20 - 19, 30}, true},  // same on another axis
      {{10 + 20, 20, 30}, true},  // exactly on a plane: 20 x 1/2 = 10
      {{10, 20, 30 - 20}, true},  // on the opposite side's plane
      {{10 + 20.5f, 20, 30}, false}, {{10, 20, 30 + 21}, false},
  };
  for (const auto& c : cases) {
    CFrame point(RootFrame, c.world, CQuaternion(), 1.0f);
    EXPECT_EQ(trigger.Contains(point), c.inside)
        << c.world.x << " " << c.world.y << " " << c.world.z;
  }
}

TEST(Trigger, InactiveContainsNothingAndMovingTheFrameIsSeen) {
  CFrame placement(RootFrame, CVector(0, 0, 0), CQuaternion(), 1.0f);
  CTrigger trigger("T02", 2, 0, placement, Box(-1, 1, -1, 1, -1, 1));
  CFrame centre(RootFrame, CVector(0, 0, 0), CQuaternion(), 1.0f);
  EXPECT_TRUE(trigger.Contains(centre));
  trigger.SetActive(false);
  EXPECT_FALSE(trigger.Contains(centre));
  trigger.SetActive(true);
  // Both world caches go stale on a move; the test must bring them up to date itself.
  trigger.m_Frame.SetPosition(RootFrame, CVector(5, 0, 0));
  EXPECT_FALSE(trigger.Contains(centre));
  centre.SetPosition(RootFrame, CVector(5.5f, 0, 0));
  EXPECT_TRUE(trigger.Contains(centre));
}

TEST(Trigger, AppendLinksAfterTheLastMemberAndRefusesCycles) {
  CFrame placement;
  const CPolytope volume = Box(-1, 1, -1, 1, -1, 1);
  CTrigger a("T1", 1, 0, placement, volume), b("T2", 2, 0, placement, volume),
      c("T3", 3, 0, placement, volume), d("T4", 4, 0, placement, volume),
      e("T5", 5, 0, placement, volume);
  EXPECT_EQ(a.AppendLinked(&b), &a);
  EXPECT_EQ(a.AppendLinked(&c), &b);
  EXPECT_EQ(a.Linked(), &b);
  EXPECT_EQ(b.Linked(), &c);
  EXPECT_EQ(c.Linked(), nullptr);

  // Every member of the chain, the head included, would close a loop.
  for (CTrigger* member : {&a, &b, &c}) {
    EXPECT_EQ(a.AppendLinked(member), nullptr) << member->GetName();
    EXPECT_EQ(b.AppendLinked(member), nullptr) << member->GetName();
  }
  // A chain that leads back into this one is refused too.
  d.AppendLinked(&b);
  EXPECT_EQ(a.AppendLinked(&d), nullptr);
  EXPECT_EQ(a.AppendLinked(nullptr), nullptr);
  EXPECT_EQ(c.Linked(), nullptr);
  EXPECT_EQ(e.AppendLinked(&d), &e);
  EXPECT_EQ(e.Linked(), &d);
}

TEST(Trigger, CloneCopiesNodeFrameAndVolumeButNotTheChain) {
  CFrame placement(RootFrame, CVector(3, 0, 0), CQuaternion(), 1.0f);
  CTrigger a("T9", 9, 4, placement, Box(-1, 1, -1, 1, -1, 1));
  CTrigger b("T8", 8, 4, placement, Box(-1, 1, -1, 1, -1, 1));
  a.AppendLinked(&b);
  a.SetActive(false);
  std::unique_ptr<CTrigger> copy(a.Clone());
  EXPECT_EQ(copy->m_nId, 9);
  EXPECT_EQ(copy->m_nMod, 4);
  EXPECT_FALSE(copy->m_bActive);
  EXPECT_EQ(copy->Linked(), nullptr);
  EXPECT_EQ(copy->GetFrame(), &copy->m_Frame);
  copy->SetActive(true);
  CFrame inside(RootFrame, CVector(3.5f, 0, 0), CQuaternion(), 1.0f);
  EXPECT_TRUE(copy->Contains(inside));
}

class TriggerSaveTest : public DiskFixture {
 protected:
  void SetUp() override {
    DiskFixture::SetUp();
    CFile::ClearRoots();
    CFile::AddRoot("C:\\GAME");
    Install("GAME/SAVES/USER01/readme.txt");
  }
  void TearDown() override {
    CFile::ClearRoots();
    DiskFixture::TearDown();
  }
};

TEST_F(TriggerSaveTest, BlockHoldsClassIdAndActive) {
  CFrame placement;
  CTrigger active("T12", 12, 0, placement, Box(-1, 1, -1, 1, -1, 1));
  CTrigger inactive("T3", -3, 0, placement, Box(-1, 1, -1, 1, -1, 1));
  inactive.SetActive(false);
  ASSERT_TRUE(CSaver::Create("SAVES\\", 1, 2, nullptr, false));
  CSaver::WriteSection("Tracker");
  EXPECT_TRUE(active.Save());
  EXPECT_TRUE(inactive.Save());
  ASSERT_TRUE(CSaver::Close());
  const std::string saved = tmp.Read("overlay/c/GAME/SAVES/USER01/G02c.SAV");
  const std::string blocks =
      "    {\r\n"
      "        Class\t\t\"Trigger\"\r\n"
      "        ID  \t\t12\r\n"
      "        Active\t\ttrue\r\n"
      "    }\r\n"
      "\r\n"
      "    {\r\n"
      "        Class\t\t\"Trigger\"\r\n"
      "        ID  \t\t-3\r\n"
      "        Active\t\tfalse\r\n"
      "    }\r\n";
  EXPECT_NE(saved.find(blocks), std::string::npos) << saved;
}

}  // namespace
