// The stop before a locked door with the real tracker behind the world engine's view point: after
// a load no camera is current, and the one the player will see a module through is the camera of
// the trigger holding the hero, not the module's first active one. A hero loaded on the exit of a
// locked door is put where that camera sees him, and the tracker's next search then takes it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LockedDoorFixture.h"
#include "render/ModuleCopy.h"
#include "render/Tracker.h"
#include "render/Trigger.h"
#include "render/WarpMan.h"
#include "world/GCamera.h"

namespace lockeddoorcamera {

using namespace lockeddoortest;
using namespace objmantest;

// A background manager whose every background loads (the tracker switches cameras through it).
class AnyWarpMan : public CWarpMan {
 public:
  AnyWarpMan() : CWarpMan("", CPixelFormat(PFID_D16), true, false, nullptr, 8, 8, 8, 8, 1) {}
  bool SetWarp(const char*, CCamera&) override { return true; }
};

// The box x -400..400, z z0..z1 (any height) as camera trigger `id` of module 4.
CTrigger* Zone(int32_t id, float z0, float z1) {
  std::vector<CVector> corners;
  for (float x : {-400.0f, 400.0f})
    for (float y : {-1000.0f, 1000.0f})
      for (float z : {z0, z1}) corners.emplace_back(x, y, z);
  CFrame placement;
  return new CTrigger("Z", id, 4, placement, CPolytope(corners));
}

class LockedDoorCameraTest : public LockedDoorTest {
 protected:
  void TearDown() override {
    man.reset();  // its view point asks the tracker
    tracker.reset();
    LockedDoorTest::TearDown();
  }
  // Module 4 with camera 1 at first (its trigger over z zone1) and camera 2 at second (its
  // trigger over z zone2), both active; the tracker films the hero, no camera current yet, as
  // after a load. The world engine's view point is the camera the tracker says the player will
  // see the module through, as the world engine wires it.
  void Track(CEntite& hero, const CVector& first, float zone1[2], const CVector& second,
             float zone2[2]) {
    auto* module = new CModuleCopy("M4", 4);
    module->m_Cameras.Insert(new CGCamera("C01", first, CQuaternion(), 4));
    module->m_Cameras.Insert(new CGCamera("C02", second, CQuaternion(), 4));
    for (const std::unique_ptr<CTrigger>& zone :
         {std::unique_ptr<CTrigger>(Zone(1, zone1[0], zone1[1])),
          std::unique_ptr<CTrigger>(Zone(2, zone2[0], zone2[1]))})
      module->AddCameraTrigger(*zone);
    auto* modules = new CNodeList;
    modules->Insert(module);
    tracker = std::make_unique<CTracker>(modules, &warps, 640, 480, &hero);
    man->m_ViewPoint = [this](int32_t id, CVector& eye) {
      CGCamera* camera = tracker->ViewCamera(id);
      if (camera) camera->m_Camera.frame.GetPosition(eye, RootFrame);
      return camera != nullptr;
    };
  }

  AnyWarpMan warps;
  std::unique_ptr<CTracker> tracker;
};

// The hero loaded on the exit behind the leaf of a locked door (z -45..-5, the leaf across z 0),
// the module's first active camera seeing no place off the exit on the room's side: the stop
// judges sight from the camera of the trigger that holds him, over the room, and puts him before
// the leaf in the room, where that camera sees him; the tracker then films him through it.
TEST_F(LockedDoorCameraTest, AHeroLoadedOnTheExitIsPutWhereTheCameraOfHisTriggerSeesHim) {
  const struct Case {
    const char* what;
    CVector first;    // the module's first active camera
    float zone1[2];   // its trigger, not holding the hero
    bool wallBefore;  // a wall of the collision base across the room before the first camera
  } cases[] = {
      {"the first camera beyond a wall of the collision base",
       CVector(0, -300, 900),
       {600, 800},
       true},
      {"the first camera in the stair's passage, seeing its side of the leaf",
       CVector(0, -300, -350),
       {-400, -60},
       false},
  };
  int32_t id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.wallBefore) plan.walls.push_back(kBeforeCamera);
    CDoor* door = AddDoor1(true, 0, true);
    RecordingEntite* hero = AddWalker("Wen", id, 0, -25, 1, -45, -5);
    float zone1[2] = {c.zone1[0], c.zone1[1]}, zone2[2] = {-50, 500};
    Track(*hero, c.first, zone1, CVector(0, -300, 400), zone2);
    ASSERT_EQ(tracker->CurrentCamera(), nullptr) << "as after a load";
    trace->Take();
    Frames(3);
    const float r = hero->GetRadius();
    const float z = MeshZ(*hero);
    EXPECT_NEAR(z, 40, 5) << "before the leaf in the room, seen by camera 2";
    EXPECT_GT(z, 10 + r) << "on the room's side, clear of the leaf";
    EXPECT_NEAR(MeshX(*hero), 0, 1);
    EXPECT_EQ(Count(trace->Take(), kStoppedAtDoor1), 1u);
    EXPECT_EQ(hero->m_nMod, 4);
    EXPECT_FALSE(door->m_bOpen);
    // The camera the tracker takes is the one the stop judged sight from.
    EXPECT_TRUE(tracker->SearchZone());
    ASSERT_NE(tracker->CurrentCamera(), nullptr);
    EXPECT_EQ(tracker->CurrentCamera()->m_nId, 2);
    man->m_ViewPoint = nullptr;
    Release(hero, door);
    if (c.wallBefore) plan.walls.pop_back();
    ++id;
  }
}

}  // namespace lockeddoorcamera
