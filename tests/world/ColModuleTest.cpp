// The collision base of a module: classes from element names, switching objects, the save
// blocks, the segment test and the placement of a mover against floors, walls and entities.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "TestSupport.h"
#include "TraceCapture.h"
#include "WorldTestSupport.h"
#include "common/Saver.h"
#include "geometry3d/DbFile.h"
#include "geometry3d/OrientedBox.h"
#include "world/ColModule.h"

namespace {

constexpr float kR = 10.0f;  // mover radius

// The dbtool scene data/colscene.txt: a floor at y = 0 (up is -Y), a wall at x = 10 facing -X,
// a decoy floor at y = -5 whose element name has no underscore, and a mesh that is not a
// collision mesh.
CDbFile Scene() {
  const std::string bytes =
      testsupport::ReadFileBytes(std::string(WORLD_DATA_DIR) + "/colscene.db");
  CDbFile db;
  db.Read(bytes.data(), bytes.size());
  return db;
}

CVector At(CFrame& f) {
  CVector p;
  f.GetPosition(p, RootFrame);
  return p;
}

struct Mover {
  explicit Mover(const CVector& p) : frame(RootFrame, p, CQuaternion(0, 0, 0, 1), 1.0f) {}
  CFrame frame;
};

class ColModuleTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  CDbFile db = Scene();
  CColModule col{"Col", db, 4};

  uint32_t FlagsOf(const std::string& name) {
    for (auto& e : col.m_Elements.elements)
      if (e->name == name) return e->flags;
    ADD_FAILURE() << name;
    return 0;
  }
};

TEST_F(ColModuleTest, ClassesComeFromTheNamesAndTheDecoyNeverCollides) {
  EXPECT_EQ(col.GetId(), 8888);
  EXPECT_EQ(col.GetModule(), 4);
  EXPECT_EQ(col.m_Meshes.size(), 3u);  // "Mesh_other" is not a collision mesh
  EXPECT_EQ(col.m_Elements.elements.size(), 3u);
  EXPECT_EQ(FlagsOf("COL_sol_a01"), kColFloor);
  EXPECT_EQ(FlagsOf("COL_mur_a03"), kColWall);
  EXPECT_EQ(FlagsOf("COLsol"), 0u);
  // Bounds of the last "COL_" mesh in name order (the floor, after the wall).
  EXPECT_EQ(col.m_Bounds.min.x, -100.0f);
  EXPECT_EQ(col.m_Bounds.max.y, 0.0f);
  EXPECT_EQ(col.m_Bounds.max.z, 100.0f);

  // Resting on the real floor, not on the decoy 5 units above it.
  Mover m({-30, -10, 0});
  bool noFloor = true;
  col.Collide(At(m.frame), m.frame, kR, true, 1, false, &noFloor);
  EXPECT_FALSE(noFloor);
  EXPECT_NEAR(At(m.frame).y, -10.0f, 1e-4f);
}

TEST_F(ColModuleTest, CollidePassesFloorAndWall) {
  struct Case {
    const char* what;
    CVector from, to;
    bool floor;
    uint32_t passes;
    CVector expected;
    bool pushed;
    int noFloor;  // -1: left unwritten
  } cases[] = {
      {"no move", {-30, -10, 0}, {-30, -10, 0}, true, 1, {-30, -10, 0}, false, 0},
      {"0.75 r", {-30, -10, 0}, {-37.5f, -10, 0}, true, 2, {-37.5f, -10, 0}, false, 0},
      {"1.0 r", {-30, -10, 0}, {-40, -10, 0}, true, 3, {-40, -10, 0}, false, 0},
      {"2r above the floor", {-30, -20, 0}, {-30, -20, 0}, true, 1, {-30, -10, 0}, false, 0},
      {"floor out of reach", {-30, -60, 0}, {-30, -60, 0}, true, 1, {-30, -60, 0}, false, 1},
      {"floor = false", {-30, -60, 0}, {-30, -60, 0}, false, 1, {-30, -60, 0}, false, -1},
      {"wall push", {0, -10, 0}, {5, -10, 0}, true, 1, {-0.05f, -10, 0}, true, 0},
  };
  // The box trees only narrow the candidates: every triangle gives the same placements.
  for (const Case& c : cases)
    for (bool tree : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (tree ? "" : ", every triangle"));
      col.m_bUseBoxTree = tree;
      Mover m(c.to);
      bool noFloor = c.noFloor == 1 ? false : true;
      const bool initial = noFloor;
      const bool pushed = col.Collide(c.from, m.frame, kR, c.floor, 1, false, &noFloor);
      EXPECT_EQ(col.m_nLastPasses, c.passes);
      EXPECT_EQ(pushed, c.pushed);
      const CVector p = At(m.frame);
      EXPECT_NEAR(p.x, c.expected.x, 1e-3f);
      EXPECT_NEAR(p.y, c.expected.y, 1e-3f);
      EXPECT_NEAR(p.z, c.expected.z, 1e-3f);
      if (c.noFloor < 0)
        EXPECT_EQ(noFloor, initial);
      else
        EXPECT_EQ(noFloor, c.noFloor == 1);
    }
}

TEST_F(ColModuleTest, SwitchingAWallOffAndOnAgain) {
  TraceCapture trace(dir);
  EXPECT_TRUE(col.EnableObjet(3, false));
  EXPECT_EQ(FlagsOf("COL_mur_a03"), kColOff);
  Mover m({5, -10, 0});
  EXPECT_FALSE(col.Collide({0, -10, 0}, m.frame, kR, true, 1, false, nullptr));
  EXPECT_NEAR(At(m.frame).x, 5.0f, 1e-4f);

  EXPECT_TRUE(col.EnableObjet(3, true));
  EXPECT_EQ(FlagsOf("COL_mur_a03"), kColWall);
  Mover n({5, -10, 0});
  EXPECT_TRUE(col.Collide({0, -10, 0}, n.frame, kR, true, 1, false, nullptr));

  EXPECT_FALSE(col.EnableObjet(7, false));
  EXPECT_FALSE(col.EnableObjet(103, true));  // five characters never match
  EXPECT_EQ(trace.Take(),
            "** WARNING: CColBase[Col]::EnableObjet (7, false) failed...\n\r\n"
            "** WARNING: CColBase[Col]::EnableObjet (103, true) failed...\n\r\n");
}

TEST_F(ColModuleTest, SegmentsCrossWallsButNotFloorsAndTheEyeSeesThroughGlass) {
  Mover a({0, -10, 0}), below({0, 10, 0}), beyond({20, -10, 0});
  EXPECT_TRUE(col.TestSegment(a.frame, below.frame, nullptr));
  EXPECT_FALSE(col.TestSegment(a.frame, beyond.frame, nullptr));
  float nearest = 1000.0f;
  EXPECT_FALSE(col.TestSegment(a.frame, beyond.frame, &nearest));
  EXPECT_NEAR(nearest, 10.0f, 1e-4f);
  col.EnableObjet(3, false);
  EXPECT_TRUE(col.TestSegment(a.frame, beyond.frame, nullptr));
  EXPECT_TRUE(col.TestSight(a.frame, beyond.frame));
  // Glass stops a walk, not the eye; a wall stops both.
  col.EnableObjet(3, true);
  EXPECT_FALSE(col.TestSight(a.frame, beyond.frame));
  for (auto& e : col.m_Elements.elements)
    if (e->name == "COL_mur_a03") e->flags = kColGlass;
  EXPECT_FALSE(col.TestSegment(a.frame, beyond.frame, nullptr));
  EXPECT_TRUE(col.TestSight(a.frame, beyond.frame));
}

TEST_F(ColModuleTest, ObstaclesRecordContactsAndCylindersPushApart) {
  COrientedBox box;
  box.centre = {0, 0, 0};
  box.halfExtent[0] = box.halfExtent[1] = box.halfExtent[2] = 5.0f;
  box.radius = std::sqrt(75.0f);
  CFrame obstacleFrame(RootFrame, {-60, -10, 0}, CQuaternion(0, 0, 0, 1), 1.0f);
  col.AddObstacle(7, &box, obstacleFrame);
  // The mover's own registrations sit on it and never push it.
  col.AddObstacle(1, &box, obstacleFrame);

  Mover m({-48, -10, 0});
  EXPECT_TRUE(col.Collide(At(m.frame), m.frame, kR, true, 1, true, nullptr));
  const CVector p = At(m.frame);
  // 7 from the box face at -55: pushed out by (10 - 7) x 1.01.
  EXPECT_NEAR(p.x, -48 + 3 * 1.01f, 1e-3f);
  ASSERT_EQ(col.m_Contacts.size(), 1u);
  const CColModule::Contact* contact = col.FindContact(7);
  ASSERT_NE(contact, nullptr);
  EXPECT_EQ(contact->priority, int32_t(1000.0f * (p.x + 60)));

  col.PurgeLists();
  CFrame cylinderFrame(RootFrame, {-15, -30, 0}, CQuaternion(0, 0, 0, 1), 1.0f);
  col.AddCylinder(9, 10.0f, &cylinderFrame);
  col.AddCylinder(1, 50.0f, &m.frame);
  Mover n({0 - 2, -10, 0});
  EXPECT_TRUE(col.Collide(At(n.frame), n.frame, kR, true, 1, true, nullptr));
  EXPECT_NEAR(At(n.frame).x, 5.0f, 1e-3f);  // touching: 20 apart horizontally
  EXPECT_TRUE(col.m_Contacts.empty());

  // On the cylinder's axis there is no direction: left alone. With entities off, nothing.
  Mover axis({-15, -10, 0});
  EXPECT_FALSE(col.Collide(At(axis.frame), axis.frame, kR, true, 1, true, nullptr));
  Mover off({-2, -10, 0});
  EXPECT_FALSE(col.Collide(At(off.frame), off.frame, kR, true, 1, false, nullptr));
  EXPECT_NEAR(At(off.frame).x, -2.0f, 1e-4f);
}

// A scene file whose wall element has a scale near zero or out of range, or a rotation far from
// unit length (which turns every point into a scaled one, out of the range of a float): the
// element is refused with the warning when the module loads, and a mover near it keeps a finite
// position, on the floor, as if the wall were not there. A usable scale stays a wall (0 stands for
// no scale), and so do rotations of about unit length and a turn written with a longer w alone,
// which the rotation matrix makes the identity.
TEST_F(ColModuleTest, DegenerateElementPlacementsAreRefusedWhenTheModuleLoads) {
  const float inf = std::numeric_limits<float>::infinity();
  const float h = std::sqrt(0.5f);
  const CQuaternion none(0, 0, 0, 1);
  const struct {
    float scale;
    CQuaternion rotation;
    bool refused;
  } cases[] = {{1e-29f, none, true},        {inf, none, true},
               {std::nanf(""), none, true}, {0.0f, none, false},
               {-1e-30f, none, true},       {1e-7f, none, true},
               {0.5f, none, false},         {1.0f, {0, 1e10f, 0, 1}, true},
               {1.0f, {0, 1, 0, 1}, true},  {1.0f, {0, 0.3f * h, 0, 0.3f * h}, true},
               {1.0f, {0, h, 0, h}, false}, {1.0f, {0, 0.7072f, 0, 0.7071f}, false},
               {1.0f, {0, 0, 0, 4}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scale << " (" << c.rotation.x << ", " << c.rotation.y
                                    << ", " << c.rotation.z << ", " << c.rotation.w << ")");
    CDbFile scene = Scene();
    scene.frames.at("COL_mur_a03").scale = c.scale;
    scene.frames.at("COL_mur_a03").rotation = c.rotation;
    TraceCapture trace(dir);
    CColModule odd("Col", scene, 4);
    const std::string warnings = trace.Take();
    EXPECT_EQ(warnings.find("** WARNING: CColBase[Col]::CColBase (COL_mur_a03, ") == 0, c.refused)
        << warnings;
    for (auto& e : odd.m_Elements.elements)
      if (e->name == "COL_mur_a03") EXPECT_EQ(e->mesh == nullptr, c.refused);
    Mover m({5, -10, 0});
    bool noFloor = true;
    odd.Collide({0, -10, 0}, m.frame, kR, true, 1, false, &noFloor);
    const CVector p = At(m.frame);
    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    EXPECT_FALSE(noFloor);
    EXPECT_NEAR(p.y, -10.0f, 1e-3f);
    if (c.refused) EXPECT_NEAR(p.x, 5.0f, 1e-3f);
  }
  // A push out of the range of a float (a radius near the largest float) is left out.
  Mover huge({5, -10, 0});
  col.Collide({5, -10, 0}, huge.frame, 3e38f, false, 1, false, nullptr);
  const CVector p = At(huge.frame);
  EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
}

class ColModuleSaveTest : public WorldDiskTest {};

TEST_F(ColModuleSaveTest, SaveWritesNumberedObjects) {
  Install("GAME/SAVES/USER01/readme.txt");
  CDbFile db = Scene();
  CColModule col("Col", db, 4);
  col.EnableObjet(3, false);
  col.EnableObjet(3, true);
  ASSERT_TRUE(CSaver::Create("SAVES\\", 1, 2, nullptr, false));
  CSaver::WriteSection("Dec");
  EXPECT_TRUE(col.Save());
  ASSERT_TRUE(CSaver::Close());
  const std::string saved = tmp.Read("overlay/c/GAME/SAVES/USER01/G02c.SAV");
  EXPECT_NE(saved.find("        Class\t\t\"MColObj\"\r\n"
                       "        ID   \t\t3\r\n"
                       "        Mod \t\t4\r\n"
                       "        Tag \t\t2\r\n"),
            std::string::npos)
      << saved;
  EXPECT_NE(saved.find("        ID   \t\t1\r\n"), std::string::npos);
  EXPECT_EQ(saved.find("COLsol"), std::string::npos);
}

}  // namespace
