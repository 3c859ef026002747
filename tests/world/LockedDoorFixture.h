#pragma once
// A locked door's leaf across a doorway, the room toward +z and the stair's passage behind it, over
// a collision base seen from above; characters of the walker's strides with an exit into the
// stair under them. The stop before a locked door is driven through the engine's own walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "DbText.h"
#include "DbWriter.h"
#include "ObjManFixture.h"
#include "TestSupport.h"

namespace lockeddoortest {

using namespace objmantest;

constexpr float kPi = 3.14159265f;

// The way an entity faces (its mesh frame's +z), laid on the floor.
inline CVector FloorFacing(CEntite& e) {
  CQuaternion q;
  e.GetFrame()->GetRotation(q, RootFrame);
  CVector f;
  CQuaternion::Rotate(f, q, CVector(0, 0, 1));
  f.y = 0;
  return f;
}

// Where the entity stands along z: its mesh frame's (his figure), as the exits see it.
inline float MeshZ(CEntite& e) {
  CVector p;
  e.GetFrame()->GetPosition(p, RootFrame);
  return p.z;
}
inline float MeshX(CEntite& e) {
  CVector p;
  e.GetFrame()->GetPosition(p, RootFrame);
  return p.x;
}

// Turns the entity a quarter or half round until it faces along z with this sign.
inline void TurnToFace(CEntite& e, float sign) {
  constexpr float kQuarter = 1.57079633f;
  for (const CQuaternion& q :
       {CQuaternion(CVector(1, 0, 0), kQuarter), CQuaternion(CVector(1, 0, 0), -kQuarter),
        CQuaternion(CVector(0, 1, 0), 0.0f), CQuaternion(CVector(0, 1, 0), 2 * kQuarter)}) {
    e.m_pReference->SetRotation(RootFrame, q);
    if (FloorFacing(e).z * sign > 0.5f) return;
  }
  ADD_FAILURE() << "no turn faces " << sign;
}

constexpr char kStoppedAtDoor1[] =
    "INFO: Entit\xE9 Wen arr\xEAt\xE9"
    "e devant la porte #1 : porte verrouill\xE9"
    "e...";

inline size_t Count(const std::string& lines, const std::string& line) {
  size_t n = 0;
  for (size_t at = lines.find(line); at != std::string::npos; at = lines.find(line, at + 1)) ++n;
  return n;
}

// A collision base seen from above: floor over some areas of the level plane, walls over
// others; a mover whose circle overlaps a wall is pushed off it, a segment over a wall is
// stopped by it.
class PlanColModule : public FakeColModule {
 public:
  bool Collide(const CVector&, CFrame& frame, float radius, bool, int32_t, bool,
               bool* noFloor) override {
    CVector p;
    frame.GetPosition(p, RootFrame);
    if (noFloor) {
      *noFloor = true;
      for (const RunDecor::Area& a : floors)
        if (a.Holds(p)) *noFloor = false;
    }
    bool pushed = false;
    for (const RunDecor::Area& w : walls) {
      const float x = std::clamp(p.x, w.x0, w.x1), z = std::clamp(p.z, w.z0, w.z1);
      const float d = std::hypot(p.x - x, p.z - z);
      if (d >= radius) continue;
      pushed = true;
      if (d > 1e-3f) p = CVector(x + (p.x - x) / d * radius, p.y, z + (p.z - z) / d * radius);
    }
    frame.SetPosition(RootFrame, p);
    return pushed;
  }
  // Walls and glass stop a walk; only walls stop the eye.
  bool TestSegment(CFrame& from, CFrame& to, float*) override {
    return !Blocked(from, to, walls) && !Blocked(from, to, glass);
  }
  bool TestSight(CFrame& from, CFrame& to) override { return !Blocked(from, to, walls); }
  static bool Blocked(CFrame& from, CFrame& to, const std::vector<RunDecor::Area>& areas) {
    CVector a, b;
    from.GetPosition(a, RootFrame);
    to.GetPosition(b, RootFrame);
    for (const RunDecor::Area& w : areas) {
      float t0 = 0, t1 = 1;
      bool crosses = true;
      for (const auto& [at, step, lo, hi] :
           {std::tuple{a.x, b.x - a.x, w.x0, w.x1}, std::tuple{a.z, b.z - a.z, w.z0, w.z1}}) {
        if (std::fabs(step) < 1e-6f) {
          crosses = crosses && at >= lo && at <= hi;
          continue;
        }
        const float e = std::min((lo - at) / step, (hi - at) / step);
        const float l = std::max((lo - at) / step, (hi - at) / step);
        t0 = std::max(t0, e);
        t1 = std::min(t1, l);
      }
      if (crosses && t0 <= t1) return true;
    }
    return false;
  }
  std::vector<RunDecor::Area> floors, walls, glass;
};

// A door's leaf 200 wide, 20 thick and 300 high, modelled as the sample's are: upright along its
// model's z, its face along y; its pelvis (the frame its box is measured in) at x = hinge of its
// reference mark, the leaf itself centred on the mark.
inline std::string LeafModel(float hinge) {
  std::string text = "mesh \"vantail\"\n";
  for (float z : {0.0f, 300.0f})
    for (float y : {-10.0f, 10.0f})
      for (float x : {-100.0f, 100.0f})
        text += "  vertex " + std::to_string(x - hinge) + " " + std::to_string(y) + " " +
                std::to_string(z) + "\n";
  text += "  boneNames \"BASSIN\"\n  vertexBones 0 0 0 0 0 0 0 0\n";
  for (const char* f : {"0 1 3", "0 3 2", "4 6 7", "4 7 5", "0 4 5", "0 5 1", "2 3 7", "2 7 6",
                        "0 2 6", "0 6 4", "1 5 7", "1 7 3"})
    text += std::string("  face ") + f + "\n";
  const std::string at = std::to_string(hinge) + " 0 0";
  return text + "end\nframe \"_REPERE\"\n  kind 1\nend\nframe \"BASSIN\"\n  parent \"_REPERE\"\n"
                "  kind 1\n  position " + at + "\nend\nframe \"os\"\n  parent \"BASSIN\"\n"
                "  class \"skeleton\"\nend\nframe \"vantail\"\n  mesh \"vantail\"\nend\n"
                "animation \"_REPERE\"\n  word 10\n  poskey 0 0 0 0\n  poskey 10 0 0 0\nend\n"
                "animation \"BASSIN\"\n  word 10\n  poskey 0 " + at + "\n  poskey 10 " + at +
                "\nend\n";
}

// A state of the walker whose animation is that file of ANIM\.
inline std::string Plays(const std::string& name, const std::string& animation,
                         const std::string& tags, const std::string& transitions) {
  return "\"" + name + "\" " + animation + " " + tags + "\n{\n" + transitions + "}\n";
}

// The room lies toward +z, the leaf across z = 0 (200 wide, 20 thick), the stair's passage
// behind it; the doorway's wall on both sides of the leaf. Characters walk with the walker's
// strides (40 units in 10 frames) and stand still in their pauses.
class LockedDoorTest : public ObjManTest {
 protected:
  void SetUp() override {
    ObjManTest::SetUp();
    std::string stand =
        testsupport::ReadFileBytes(std::string(WORLD_SOURCE_DATA_DIR) + "/walk.txt");
    stand.replace(stand.find("poskey 10 0 0 40"), 16, "poskey 10 0 0 0");
    stand.replace(stand.find("rotkey 10 0 0.7071068 0 0.7071068"), 33, "rotkey 10 0 0 0 1");
    Put(0, "ANIM/stand.db", dbtool::WriteDb(dbtool::ParseDbText(stand)));
    Put(0, "AUT/marcheur.aut",
        Plays("pause", "stand", "break", "  walk marche\n  e8 \"pause - porte\"\n") +
            Plays("marche", "walk", "", "  default pause\n") +
            Plays("pause - porte", "stand", "volatile", "  default pause\n") + "end\n");
    Put(0, "AUT/vantail.aut",
        Plays("pause", "stand", "", "  default pause\n  e8 open\n  e9 close\n") +
            Plays("open", "stand", "", "  default pause\n") +
            Plays("close", "stand", "", "  default pause\n") + "end\n");
    plan.floors = {{-400, 400, -10, 800}, {-100, 100, -400, -10}};  // the room, the passage
    plan.walls = {{-400, -110, -10, 10}, {110, 400, -10, 10}};      // the doorway's wall
    decor.base = &plan;
  }
  void TearDown() override {
    decor.base = nullptr;
    man.reset();
    leafTypes.clear();
    ObjManTest::TearDown();
  }
  // The leaf of door 1, its model facing the room or away from it, its pelvis at the hinge.
  CDoor* AddDoor1(bool facesRoom, float hinge, bool locked) {
    const std::string name = "vantail" + std::to_string(leafTypes.size());
    const std::string model = dbtool::WriteDb(dbtool::ParseDbText(LeafModel(hinge)));
    Put(0, "MESH/" + name + ".db", model);
    leafTypes.push_back(std::make_unique<CGAnimType>(name.c_str(), 300, 100, &leaves));
    EXPECT_TRUE(leafTypes.back()->LoadAnimated("MESH\\", nullptr, name.c_str()));
    CFrame spawn;
    auto* leaf = new RecordingEntite(&decor, "porte1", "door", 50, leafTypes.back().get(), nullptr,
                                     decor.place, 4, spawn, 100, 0.0f, 0.0f, 0.0f, -1, 1, 0,
                                     entitytest::kGrey, entitytest::kGrey);
    leaf->m_pObjMan = man.get();
    EXPECT_TRUE(leaf->Load(nullptr, "vantail", "AUT\\", events.get(), nullptr)) << trace->Take();
    man->AddToList(LIST_CHARACTERS, leaf);
    TurnToFace(*leaf, facesRoom ? 1.0f : -1.0f);
    return AddDoor(1, leaf, false, locked);
  }
  // A character standing at (x, z) facing along z with that sign (his walk's way), whose exit
  // (into door 1's stair) holds his figure over z0..z1 (x -90..90).
  RecordingEntite* AddWalker(const char* name, int32_t id, float x, float z, float facing, float z0,
                             float z1) {
    RecordingEntite* e = Add(LIST_CHARACTERS, name, "wen", id, 4, "marcheur", x, z);
    e->log = nullptr;
    // The walker's model lies along its walk, not upright: its feelers would find the doorway's
    // walls under its feet. It walks straight, the collision base answering only the stop.
    e->m_bColDec = false;
    Face(*e, facing);
    CExitInfo exit;
    exit.id = 20;
    exit.targetBox = 21;
    exit.door = 1;
    decor.exits[id] = {exit, 4};
    decor.exitBoxes[id] = {-90, 90, z0, z1};
    return e;
  }
  // Turns the character to walk along z with that sign (his walk turns him no more).
  static void Face(CEntite& e, float sign) {
    e.m_pReference->SetRotation(RootFrame, CQuaternion(CVector(0, 1, 0), sign > 0 ? 0 : kPi));
  }
  // Walks the character toward (x, z) for at most that many frames, until he arrives or is
  // stopped; the lowest z his figure reached.
  float WalkTo(CEntite& e, float x, float z, int frames) {
    CFrame goal;
    goal.SetPosition(RootFrame, CVector(x, 0, z));
    e.GoTo(&goal, 0.0f, false);
    float lowest = MeshZ(e);
    for (int i = 0; i < frames && (e.m_bMoving || i == 0); ++i) {
      Frames(1);
      lowest = std::min(lowest, MeshZ(e));
    }
    return lowest;
  }
  // A camera over the room, looking at the door.
  void CameraInTheRoom() {
    man->m_ViewPoint = [](int32_t, CVector& eye) {
      eye = CVector(0, -300, 900);
      return true;
    };
  }
  // The camera the player looks through: 0 none known, 1 over the room, 2 over the room beyond a
  // wall of the collision base, 3 over the room behind a glass pane. Undone by Unseen.
  void SeenBy(int camera) {
    man->m_ViewPoint = nullptr;
    if (camera) CameraInTheRoom();
    if (camera == 2) plan.walls.push_back(kBeforeCamera);
    if (camera == 3) plan.glass.push_back(kBeforeCamera);
  }
  void Unseen(int camera) {
    if (camera == 2) plan.walls.pop_back();
    if (camera == 3) plan.glass.pop_back();
  }
  void Release(RecordingEntite* hero, CDoor* door) {
    man->ReleaseEntite(LIST_CHARACTERS, hero->m_nId);
    man->ReleaseEntite(LIST_CHARACTERS, door->m_pEntity->m_nId);
    man->m_Lists[LIST_DOORS].DeleteAll();
  }
  static constexpr RunDecor::Area kBeforeCamera{-400, 400, 500, 510};

  PlanColModule plan;
  CFamily leaves{"porte", 2, "ANIM\\", true};
  std::vector<std::unique_ptr<CGAnimType>> leafTypes;
};

}  // namespace lockeddoortest
