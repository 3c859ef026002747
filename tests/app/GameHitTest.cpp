// The hit test under the pointer over a real loaded place and over small collision meshes, and
// the hooks the control sets in the world.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

// The world fixtures' sound fake has the name of the shell fixtures' one in this program.
#define FakeSound WorldFakeSound
#include "PlaceRig.h"
#include "TestMeshes.h"
#undef FakeSound
#include "app/GameControl.h"
#include "decor/DecArea.h"
#include "decor/Decor.h"
#include "geometry3d/DbFile.h"
#include "geometry3d/Transform.h"
#include "world/ColModule.h"
#include "world/GCamera.h"

namespace {

// An entity handle that no object manager lists.
struct Unlisted {
  int32_t id;
};
CEntite* Handle(Unlisted& e) { return reinterpret_cast<CEntite*>(&e); }

class WorldHitTestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.Enter(4);
    rig.World().Track(-1);
    rig.Frames(1);
    ASSERT_NE(rig.engine->CurrentCamera(), nullptr);
    // The renderer gives the camera its screen; the rig has none. Above the hall, looking along
    // +z (up is -y).
    CCamera& view = rig.engine->CurrentCamera()->m_Camera;
    view.SetProjection(CCamera::kDefaultFov, 640, 480, 4, 3);
    view.SetFar(5000);
    view.frame.SetPosition(RootFrame, CVector(0, -400, -300));
    view.frame.SetRotation(RootFrame, CQuaternion(0, 0, 0, 1));
    // The decor tests' floor shows its back to a camera above it: turned over, with the same
    // footprint (x -90..110, z -30..70), it shows its front.
    CDecor* hall = rig.engine->DecMan()->m_pArea->GetModule(4);
    ASSERT_NE(hall, nullptr);
    for (auto& e : hall->m_pColBase->m_Elements.elements)
      if (e->name == "COL_sol")
        e->frame.SetRotation(e->frame.Parent(), CQuaternion(0.70710677f, 0, 0, 0.70710677f));
    // The walker skeleton has no mesh, hence no box: each entity gets one round its origin,
    // 30 wide and 80 high, on its repere frame.
    for (int32_t id : {100, 77, 120}) {
      CEntite* e = Entity(id);
      ASSERT_NE(e->m_pRepere, nullptr);
      e->m_RepereBox.Set(ToFrameCoordinates(*e->m_pRepere, Origin(id)), CVector(1, 0, 0),
                         CVector(0, 1, 0), CVector(0, 0, 1), 15, 40, 15);
      e->m_bRepereBoxValid = true;
    }
  }
  // The screen point of a world point through the current camera.
  void Screen(const CVector& world, int32_t& x, int32_t& y) {
    CCamera& view = rig.engine->CurrentCamera()->m_Camera;
    const CVector local = ToFrameCoordinates(view.frame, world);
    CVector s;
    view.Project(s, local);
    x = int32_t(std::lround(s.x));
    y = int32_t(std::lround(s.y));
  }
  HitRecord At(const CVector& world, uint32_t mask) {
    int32_t x = 0, y = 0;
    Screen(world, x, y);
    HitRecord hit{};
    EXPECT_TRUE(WorldHitTest(*rig.engine, x, y, mask, hit));
    return hit;
  }
  CEntite* Entity(int32_t id) { return rig.engine->ObjMan()->FindEntite(id); }
  CVector Origin(int32_t id) {
    CVector p;
    Entity(id)->GetFrame()->GetPosition(p, RootFrame);
    return p;
  }

  placetest::PlaceRig rig;
};

TEST_F(WorldHitTestTest, EntitiesExitsAndTheFloorUnderThePointer) {
  const CVector guard = Origin(77);
  const struct {
    const char* name;
    CVector aim;
    uint32_t mask;
    uint32_t kind;
    CEntite* entity;
    CVector point;
    float tolerance;
  } cases[] = {
      {"the guard before the floor", Origin(77), 0xEFB, HIT_CHARACTER, Entity(77), guard, 0},
      {"the floor", CVector(40, 0, 50), 0xEFB, HIT_FLOOR, nullptr, CVector(40, 0, 50), 12},
      {"the hero is never hit", Origin(100), 0xEFB, HIT_FLOOR, nullptr, CVector(0, 0, 0), 200},
      {"doors are never hit", Origin(120), 0xFFFF, HIT_NOTHING, nullptr, CVector(0, 0, 0), 0},
      // Exit 20 (T01 round (100, 0, 0)): its volume, whatever the mask says of floors.
      {"the exit", CVector(100, 0, 0), HIT_EXIT, HIT_EXIT, nullptr, CVector(100, 0, 0), 0},
      {"the exit before the floor", CVector(100, 0, 0), 0xEFB, HIT_EXIT, nullptr,
       CVector(100, 0, 0), 0},
      {"characters left out", Origin(77), HIT_FLOOR, HIT_FLOOR, nullptr, guard, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HitRecord hit = At(c.aim, c.mask);
    EXPECT_EQ(hit.hitKind, c.kind);
    EXPECT_EQ(hit.hitEntity, c.entity);
    if (c.kind == HIT_NOTHING) continue;
    EXPECT_NEAR(hit.hitPoint[0], c.point.x, c.tolerance + 0.01f);
    EXPECT_NEAR(hit.hitPoint[1], c.point.y, c.tolerance + 0.01f);
    EXPECT_NEAR(hit.hitPoint[2], c.point.z, c.tolerance + 0.01f);
  }
}

TEST_F(WorldHitTestTest, AFloorPointInsideAnExitVolumeIsThatExit) {
  CDecor* hall = rig.engine->DecMan()->m_pArea->GetModule(4);
  ASSERT_NE(hall, nullptr);
  CNodeList* exits = rig.engine->DecMan()->GetModuleExits(-1);
  ASSERT_NE(exits, nullptr);
  // Straight down onto the floor (up is -y), inside T01 and outside it.
  const struct {
    float x;
    uint32_t kind;
    CVector point;
  } cases[] = {
      {104, HIT_EXIT, CVector(100, 0, 0)},
      {60, HIT_FLOOR, CVector(60, 0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    CHitScan scan(CVector(c.x, -500, 0), CVector(c.x, 500, 0));
    scan.Meshes(*hall->m_pColBase, HIT_FLOOR, exits);
    HitRecord hit{};
    scan.Result(hit);
    EXPECT_EQ(hit.hitKind, c.kind);
    EXPECT_NEAR(hit.hitPoint[0], c.point.x, 0.01f);
    EXPECT_NEAR(hit.hitPoint[1], c.point.y, 0.01f);
    EXPECT_NEAR(hit.hitPoint[2], c.point.z, 0.01f);
  }
}

// A floor of 2 x 2 quads of 10 round (x, 0, z) in the x-z plane, its front side up (-y).
CDbFile FloorAt(float x, float z) {
  CDbFile db;
  testsupport::AddGrid(db, "COL_sol_a01", {x - 10, 0, z - 10}, {10, 0, 0}, {0, 0, 10}, 2, 2);
  return db;
}

TEST(HitScanTest, AtEqualDistanceTheEntityTestedFirstBeatsTheFloor) {
  const CDbFile db = FloorAt(-20, 10);
  CColModule floor("Col", db, 0);
  Unlisted guard{77};
  // A box whose top face lies on the floor's plane, lifted toward the segment's start, or
  // lowered below the floor.
  const struct {
    float top;
    bool useTree;
    uint32_t kind;
  } cases[] = {
      {0.0f, true, HIT_CHARACTER}, {0.0f, false, HIT_CHARACTER}, {-1.0f, true, HIT_CHARACTER},
      {1.0f, true, HIT_FLOOR},     {1.0f, false, HIT_FLOOR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.top);
    COrientedBox box;
    box.Set(CVector(-20, c.top + 5, 10), CVector(1, 0, 0), CVector(0, 1, 0), CVector(0, 0, 1), 5, 5,
            5);
    CHitScan scan(CVector(-20, -500, 10), CVector(-20, 500, 10));
    scan.Box(nullptr, box, HIT_CHARACTER, Handle(guard), false, CVector(-60, 0, 30));
    scan.Meshes(floor, 0xEFB, nullptr, c.useTree);
    HitRecord hit{};
    scan.Result(hit);
    EXPECT_EQ(hit.hitKind, c.kind);
    EXPECT_EQ(hit.hitEntity, c.kind == HIT_CHARACTER ? Handle(guard) : nullptr);
    const CVector expected = c.kind == HIT_CHARACTER ? CVector(-60, 0, 30) : CVector(-20, 0, 10);
    EXPECT_FLOAT_EQ(hit.hitPoint[0], expected.x);
    EXPECT_FLOAT_EQ(hit.hitPoint[2], expected.z);
  }
  // Walls are left out by a mask without them; nothing hit gives the origin.
  CHitScan scan(CVector(-20, -500, 10), CVector(-20, 500, 10));
  scan.Meshes(floor, HIT_WALL, nullptr);
  HitRecord hit{};
  scan.Result(hit);
  EXPECT_EQ(hit.hitKind, HIT_NOTHING);
  EXPECT_EQ(hit.hitPoint[1], 0.0f);
}

TEST_F(WorldHitTestTest, TheControlSetsTheHooksOfTheCursorAndOfTheAdventure) {
  CGameControlEngines control(*rig.engine);
  control.Attach(nullptr, rig.adv.get());
  HitRecord hit = {HIT_CHARACTER, Entity(77), {1, 2, 3}, 0};
  control.SetCursorHit(hit);
  EXPECT_EQ(rig.engine->ObjMan()->m_pCursorEntite, Entity(77));
  float point[3] = {};
  EXPECT_EQ(rig.World().PreviousHit(point), 77);
  EXPECT_FLOAT_EQ(point[2], 3.0f);

  // A record that names an entity released since: no entity under the cursor.
  Unlisted gone{5};
  hit.hitEntity = Handle(gone);
  control.SetCursorHit(hit);
  EXPECT_EQ(rig.engine->ObjMan()->m_pCursorEntite, nullptr);
  EXPECT_EQ(rig.World().PreviousHit(point), -1);
  EXPECT_TRUE(control.IsDead(Handle(gone)));

  // The hero walks to the point, stopping at the distance; his head turns toward it.
  const float goal[3] = {40, 0, 20};
  control.GoTo(control.Hero(), goal, 10.0f, false);
  EXPECT_EQ(control.Hero(), rig.hero);
  EXPECT_EQ(control.PauseStatus(rig.hero), 1);
  EXPECT_FLOAT_EQ(rig.hero->m_fArrivalMargin, 10.0f);
  EXPECT_FLOAT_EQ(rig.hero->m_Target.x, 40.0f);
}

}  // namespace
