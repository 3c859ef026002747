// A character against an obstacle of the module's collision base: a box of walls standing on a
// floor. Asked to walk away from it, he turns where he stands and walks off, whichever side of
// him the box is on and however close; asked to walk into it, he stays out of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "DbText.h"
#include "DbWriter.h"
#include "EntityFixture.h"
#include "TestSupport.h"
#include "geometry3d/DbFile.h"
#include "world/ColModule.h"

namespace obstacletest {

using namespace entitytest;

constexpr double kFrame = 1.0 / 30.0;
constexpr float kPi = 3.1415927f;

// The box's footprint on the floor (world x and z); its walls stand 70 high.
constexpr float kLeft = -100, kRight = 100, kNear = 100, kFar = 300;

// A floor at height y (up is -Y) and the box's four walls, each quad both ways as the sample's
// crates have them: the mover is kept on the side he comes from.
std::string ObstacleScene(float y) {
  auto v = [](float x, float yy, float z) {
    return "  vertex " + std::to_string(x) + " " + std::to_string(yy) + " " + std::to_string(z) +
           "\n";
  };
  std::string text = "version 11\nmesh \"COL_sol\"\n";
  text += v(-2000, y, -2000) + v(2000, y, -2000) + v(2000, y, 2000) + v(-2000, y, 2000);
  text += "  face 0 1 2\n  face 0 2 3\n  face 0 2 1\n  face 0 3 2\nend\nmesh \"COL_murBox\"\n";
  const float corners[4][2] = {{kLeft, kNear}, {kRight, kNear}, {kRight, kFar}, {kLeft, kFar}};
  for (const auto& c : corners) text += v(c[0], y - 70, c[1]) + v(c[0], y, c[1]);
  for (int i = 0; i < 4; ++i) {
    const int a = 2 * i, b = 2 * ((i + 1) % 4);
    const std::string t = std::to_string(a), u = std::to_string(a + 1), w = std::to_string(b),
                      x = std::to_string(b + 1);
    text += "  face " + t + " " + w + " " + x + "\n  face " + t + " " + x + " " + u + "\n";
    text += "  face " + t + " " + x + " " + w + "\n  face " + t + " " + u + " " + x + "\n";
  }
  text += "end\nframe \"COL_sol\"\n  mesh \"COL_sol\"\nend\n";
  text += "frame \"COL_murBox\"\n  mesh \"COL_murBox\"\nend\n";
  return text;
}

// How far a point of the floor lies from the box's footprint (0 inside it).
float OutOfBox(float x, float z) {
  const float dx = std::max({kLeft - x, 0.0f, x - kRight});
  const float dz = std::max({kNear - z, 0.0f, z - kFar});
  return std::sqrt(dx * dx + dz * dz);
}

class EntityObstacleTest : public EntityStepTest {
 protected:
  void SetUp() override {
    EntityStepTest::SetUp();
    // The walker's skeleton with a pause that stands still and a walk that carries him 40
    // units ahead (-Y of the model, whose up is +Z) a cycle.
    const std::string walk =
        testsupport::ReadFileBytes(std::string(WORLD_SOURCE_DATA_DIR) + "/walk.txt");
    const std::string step = "poskey 10 0 0 40";
    ASSERT_NE(walk.find(step), std::string::npos);
    for (const auto& [name, key] : {std::pair<std::string, std::string>{"stand", "poskey 10 0 0 0"},
                                    {"stride", "poskey 10 0 -40 0"}}) {
      std::string text = walk;
      text.replace(text.find(step), step.size(), key);
      Put(0, "ANIM/" + name + ".db", dbtool::WriteDb(dbtool::ParseDbText(text)));
    }
  }
  void TearDown() override {
    entity.reset();
    decor.base = nullptr;
    col.reset();
    EntityStepTest::TearDown();
  }
  // The floor at height y and the box on it; a walker of the hero's automaton (its pause and
  // its walk turn the walker toward the path) standing at (x, y, z), turned by heading from +Z.
  CEntite* Place(float y, float x, float z, float heading) {
    entity.reset();
    if (!col || colY != y) {
      const std::string bytes = dbtool::WriteDb(dbtool::ParseDbText(ObstacleScene(y)));
      CDbFile db;
      db.Read(bytes.data(), bytes.size());
      col = std::make_unique<CColModule>("Col", db, 0);
      colY = y;
    }
    decor.base = col.get();
    CEntite* e = Load(
        "\"pause\" stand break rotation_1\n{\n  default pause\n  walk marche\n}\n"
        "\"marche\" stride rotation_1\n{\n  default pause\n}\nend\n",
        0);
    EXPECT_TRUE(loaded) << trace->Take();
    e->m_bColBox = false;
    e->m_bColDec = true;
    e->m_bColEnt = false;
    // Upright: the fixture's spawn stands the walker's up on the world's down (+Y).
    e->m_pReference->Rotate(RootFrame, CQuaternion(CVector(0, 0, 1), kPi));
    e->TurnInstant(heading * Sense(e));
    const CVector at = World(e->m_pRepere);
    e->m_pReference->Translate(RootFrame, CVector(x - at.x, y - at.y, z - at.z));
    e->ResetFrameCache();
    e->GetBaseFrame().GetPosition(e->m_BasePosition, RootFrame);
    return e;
  }
  // The sign that makes TurnInstant's angles turn from +Z toward +X.
  float Sense(CEntite* e) {
    CVector a = Ahead(e);
    e->TurnInstant(0.5f);
    CVector b = Ahead(e);
    e->TurnInstant(-0.5f);
    return std::atan2(b.x, b.z) > std::atan2(a.x, a.z) ? 1.0f : -1.0f;
  }
  CVector Ahead(CEntite* e) {
    CFrame base = e->GetBaseFrame();
    CFrame ahead(base);
    ahead.Translate(&base, CVector(0, 0, -1));
    return World(&ahead) - World(&base);
  }
  // One frame of the world for the walker: its frame step, then its collision step.
  void Frame(CEntite* e) {
    col->PurgeLists();
    e->Run(kFrame);
    e->CollisionStep(kFrame);
  }
  // Walks the walker to (x, z) for at most the given frames; the nearest it came to the box.
  float Walk(CEntite* e, float x, float z, int frames) {
    CFrame goal;
    goal.SetPosition(RootFrame, CVector(x, World(e->m_pRepere).y, z));
    e->GoTo(&goal, 0.0f, false);
    float nearest = 1e9f;
    for (int i = 0; i < frames && e->m_bMoving; ++i) {
      Frame(e);
      const CVector p = World(e->m_pRepere);
      nearest = std::min(nearest, OutOfBox(p.x, p.z));
    }
    return nearest;
  }
  std::unique_ptr<CColModule> col;
  float colY = 0;  // the floor's height in col
};

TEST_F(EntityObstacleTest, AgainstTheBoxHeWalksAwayAndNeverIntoIt) {
  CEntite* probe = Place(0, 0, -500, 0);
  const float r = probe->GetRadius();
  // Where he stands (his feet on the floor at y), his heading from +Z (toward +X positive: the
  // box at +X of him is on his right), and the goal he is sent to, away from the box.
  const struct {
    const char* what;
    float y, x, z, heading, goalX, goalZ;
  } cases[] = {
      // At the near right corner, walking toward the near face with the box on his right front,
      // sent back diagonally behind his right (the hall's blue crate).
      {"at a corner, sent back past it", 300, kRight + 10, kNear - 0.9f * r, -kPi / 2, 300, 400},
      // Touching the near face, facing it; sent straight back, a hair to either side.
      {"facing the box, sent back to the right", 0, 0, kNear - r - 0.5f, 0, 30, -300},
      {"facing the box, sent back to the left", 150, 0, kNear - r - 0.5f, 0, -30, -300},
      // Shoulder to a side face, facing along it; sent back behind him, on the box's side of
      // his path but clear of the box.
      {"the box on his right, sent back", -230, kLeft - r - 0.5f, 200, 0, kLeft - r + 40, -200},
      {"the box on his left, sent back", 60, kRight + r + 0.5f, 200, 0, kRight + r - 40, -200},
      // Sunk into the near face by half his radius, the box at his back or before him.
      {"sunk in, the box behind him", 0, 0, kNear - 0.5f * r, kPi, 0, -300},
      {"sunk in, facing the box", 300, 20, kNear - 0.5f * r, 0.2f, 60, -300},
      // Against the far face, facing it; sent past the corner behind him.
      {"against the far face", -80, 50, kFar + r + 0.5f, kPi, 250, 500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CEntite* e = Place(c.y, c.x, c.z, c.heading);
    const float nearest = Walk(e, c.goalX, c.goalZ, 600);
    const CVector p = World(e->m_pRepere);
    EXPECT_FALSE(e->m_bMoving) << "still at " << p.x << ", " << p.z;
    EXPECT_LT(std::hypot(p.x - c.goalX, p.z - c.goalZ), 60.0f);
    EXPECT_NEAR(p.y, c.y, 0.5f);
    // A pushed mover keeps his radius and a hundredth from the walls.
    EXPECT_GE(nearest, 0.99f * r);
    // Sent back into the box, he stops at its wall, out of it; and walks away once more.
    const float into = Walk(e, (kLeft + kRight) / 2, (kNear + kFar) / 2, 300);
    EXPECT_GE(into, 0.99f * r);
    EXPECT_GE(OutOfBox(World(e->m_pRepere).x, World(e->m_pRepere).z), 0.99f * r);
    Walk(e, c.goalX, c.goalZ, 600);
    EXPECT_FALSE(e->m_bMoving);
    const CVector q = World(e->m_pRepere);
    EXPECT_LT(std::hypot(q.x - c.goalX, q.z - c.goalZ), 60.0f);
  }
}

// Sunk into the box's near face (his circle overlapping it, as a script's placement, a leaf
// swinging into him or another entity's move can leave him), touching it, he is sent away at
// every heading and every slant from straight out to along the face (where the push out of the
// face is sideways to his path). Each ask walks him off: he is done turning in place within a
// second, arrives and his arrival's callback fires, the "one side blocked" line stops, and no
// frame after the first placement finds him nearer the box than his radius.
TEST_F(EntityObstacleTest, SunkIntoTheBoxHeWalksOffAtTheFirstAskWhateverTheSlant) {
  CEntite* probe = Place(0, 0, -500, 0);
  const float r = probe->GetRadius();
  const float aways[] = {150, 400};  // how far the goals lie from where he stands
  // Where he stands, in radii: off the middle of the near face (his overlap with it), or off the
  // near right corner, sunk in by 0.43 r and pushed out along the corner's diagonal.
  const struct {
    const char* what;
    float out, overlap;
  } depths[] = {{"touching", 0, -0.025f},
                {"sunk a quarter radius", 0, 0.25f},
                {"sunk half", 0, 0.5f},
                {"sunk at the corner", 0.4f, 0.6f}};
  for (const auto& depth : depths) {
    int failed = 0;
    std::string failures;
    for (int h = 0; h < 8; ++h)
      for (int k = 0; k <= 10; ++k)
        for (const float away : aways) {
          const float heading = h * kPi / 4;
          const float slant = (k - 5) * kPi / 10;  // from the face's normal; +-pi/2 along the face
          const float x = depth.out > 0 ? kRight + depth.out * r : 0;
          const float z = kNear - (1 - depth.overlap) * r;
          const float goalX = x + away * std::sin(slant), goalZ = z - away * std::cos(slant);
          CEntite* e = Place(0, x, z, heading);
          std::vector<int> arrived;
          CFrame goal;
          goal.SetPosition(RootFrame, CVector(goalX, 0, goalZ));
          e->GoTo(&goal, 0.0f, false);
          EXPECT_TRUE(e->RegisterGotoCallback(new Callback("pause", 1, false, &arrived)));
          // The frames whose collision step ends with one feeler blocked, each of which writes
          // "il reste des collisions".
          int turning = 0, frames = 0, blocked = 0;
          float nearest = 1e9f;
          for (; frames < 600 && e->m_bMoving; ++frames) {
            if (e->m_bInitialTurn) ++turning;
            Frame(e);
            if (e->m_bLeftFree != e->m_bRightFree) ++blocked;
            const CVector p = World(e->m_pRepere);
            nearest = std::min(nearest, OutOfBox(p.x, p.z));
          }
          const CVector p = World(e->m_pRepere);
          const float off = std::hypot(p.x - goalX, p.z - goalZ);
          if (e->m_bMoving || arrived.size() != 1 || off >= 60 || turning > 30 || blocked > 10 ||
              nearest < 0.99f * r || std::fabs(p.y) > 0.5f) {
            ++failed;
            failures += "\n  heading " + std::to_string(h * 45) + ", slant " +
                        std::to_string((k - 5) * 18) + ", " + std::to_string(int(away)) +
                        " away: " + (e->m_bMoving ? "still moving" : "stopped") + " at " +
                        std::to_string(p.x) + ", " + std::to_string(p.z) + " (" +
                        std::to_string(off) + " off its goal), arrivals " +
                        std::to_string(arrived.size()) + ", turning frames " +
                        std::to_string(turning) + ", blocked lines " + std::to_string(blocked) +
                        ", nearest " + std::to_string(nearest);
          }
        }
    EXPECT_EQ(failed, 0) << depth.what << ": " << failed << " of 176 asks fail" << failures;
  }
}

}  // namespace obstacletest
