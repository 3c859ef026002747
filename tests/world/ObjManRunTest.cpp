// The object manager's entity clock, its frame step (projectiles, entities, exits and doors,
// effects) and its walks, over a recording decor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "DbText.h"
#include "DbWriter.h"
#include "ObjManFixture.h"
#include "TestSupport.h"
#include "framework/Clock.h"
#include "platform/Clock.h"

namespace {

using namespace objmantest;

constexpr uint64_t kSecond = 1000000;

TEST_F(ObjManTest, TheClockLeavesOutTheTimeBetweenAFreezeAndItsUnfreeze) {
  // Each case: seconds before the freeze, frozen, after the unfreeze; the step covers the two
  // outer spans only.
  const struct {
    int nested;
    double before, frozen, after;
  } cases[] = {{1, 2, 5, 1}, {2, 0.5, 5, 3}, {3, 0, 7, 0.25}};
  for (const auto& c : cases) {
    man->StepTime();
    platform::AdvanceVirtualClock(uint64_t(c.before * kSecond));
    for (int i = 0; i < c.nested; ++i) {
      man->FreezeTime();
      platform::AdvanceVirtualClock(uint64_t(c.frozen / c.nested * kSecond));
    }
    for (int i = 0; i < c.nested; ++i) {
      EXPECT_TRUE(man->m_bFrozen) << "inner unfreezes keep the clock frozen";
      man->UnFreezeTime();
    }
    EXPECT_FALSE(man->m_bFrozen);
    platform::AdvanceVirtualClock(uint64_t(c.after * kSecond));
    EXPECT_NEAR(man->StepTime(), c.before + c.after, 1e-3) << c.nested;
  }
}

TEST_F(ObjManTest, AStepWhileFrozenTakesThePendingTime) {
  man->StepTime();
  platform::AdvanceVirtualClock(2 * kSecond);
  man->FreezeTime();
  platform::AdvanceVirtualClock(4 * kSecond);
  EXPECT_NEAR(man->StepTime(), 2.0, 1e-3);
  platform::AdvanceVirtualClock(4 * kSecond);
  man->UnFreezeTime();
  platform::AdvanceVirtualClock(kSecond / 2);
  EXPECT_NEAR(man->StepTime(), 0.5, 1e-3);
  // A reset forgets what was banked.
  platform::AdvanceVirtualClock(kSecond);
  man->FreezeTime();
  man->UnFreezeTime();
  man->ResetTime();
  EXPECT_NEAR(man->StepTime(), 0.0, 1e-3);
}

TEST_F(ObjManTest, APlaceLoadDuringAPauseKeepsTheWorldPaused) {
  man->StepTime();
  man->FreezeTime();  // the world paused
  platform::AdvanceVirtualClock(5 * kSecond);
  // A place loads: the clock is reset and frozen around the load, as the world engine does.
  man->ResetTime();
  man->FreezeTime();
  platform::AdvanceVirtualClock(3 * kSecond);
  man->UnFreezeTime();
  EXPECT_TRUE(man->m_bFrozen) << "still paused";
  platform::AdvanceVirtualClock(kSecond);
  man->UnFreezeTime();  // resumed
  platform::AdvanceVirtualClock(kSecond / 4);
  EXPECT_NEAR(man->StepTime(), 0.25, 1e-3);
}

TEST_F(ObjManTest, AnUnfreezeWithoutAFreezeIsAnAssertion) {
  testsupport::AssertionsThrow asserts;
  EXPECT_THROW(man->UnFreezeTime(), testsupport::AssertionFailure);
  man->FreezeTime();
  man->UnFreezeTime();
  EXPECT_THROW(man->UnFreezeTime(), testsupport::AssertionFailure);
}

TEST_F(ObjManTest, RunGoesProjectilesEntitiesThenEffects) {
  man->m_pFXMan = new FakeFXMan(&fx);
  man->m_Lists[LIST_PROJECTILES].Insert(new FakeProjectile(70, -1, &log));
  man->m_Lists[LIST_PROJECTILES].Insert(new FakeProjectile(71, 0, &log));
  Add(LIST_CHARACTERS, "hero", "wen", 1, 4);
  Add(LIST_CHARACTERS, "far", "per", 2, 5);      // a character runs in any module
  Add(LIST_CHARACTERS, "flying", "per", 71, 4);  // moved by its projectile, not run
  Add(LIST_CHARACTERS, "box here", "objet_int", 3, 4);
  Add(LIST_CHARACTERS, "box there", "objet_int", 4, 5);  // another module: left alone
  Frames(1);
  EXPECT_EQ(log,
            (std::vector<std::string>{"projectile 70", "projectile deleted 70", "projectile 71",
                                      "run hero", "run far", "run box here"}));
  EXPECT_EQ(man->m_Lists[LIST_PROJECTILES].GetCount(), 1);
  EXPECT_EQ(decor.log.front(), "purge");
  EXPECT_EQ(fx.back(), "run");

  // A failing entity ends the step: neither the entities after it nor the effects run.
  log.clear();
  fx.clear();
  static_cast<RecordingEntite*>(man->FindEntite(2))->answer = false;
  EXPECT_EQ(Frames(1), 0);
  EXPECT_EQ(log, (std::vector<std::string>{"projectile 71", "run hero", "run far"}));
  EXPECT_TRUE(fx.empty());
}

TEST_F(ObjManTest, AnEntityReleasedDuringItsStepLetsTheOthersRun) {
  Add(LIST_CHARACTERS, "first", "per", 1, 4);
  Add(LIST_CHARACTERS, "leaving", "per", 2, 4)->releasedBy = man.get();
  Add(LIST_CHARACTERS, "last", "per", 3, 4);
  Frames(1);
  EXPECT_EQ(log, (std::vector<std::string>{"run first", "run leaving", "run last"}));
  EXPECT_EQ(man->FindEntite(2), nullptr);
  EXPECT_EQ(man->m_Lists[LIST_CHARACTERS].GetCount(), 2);
}

TEST_F(ObjManTest, TheEntityUnderTheCursorKeepsItsHighlight) {
  CEntite* pointed = Add(LIST_CHARACTERS, "pointed", "per", 1, 4);
  CEntite* other = Add(LIST_CHARACTERS, "other", "per", 2, 4);
  for (CEntite* e : {pointed, other}) e->m_bHighlightOn = true;
  man->m_pCursorEntite = pointed;
  Frames(1);
  EXPECT_FALSE(pointed->m_bHighlightRestart) << "no fade-back started";
  EXPECT_TRUE(other->m_bHighlightRestart) << "fading back";
}

TEST_F(ObjManTest, AnExitWithoutDoorMovesAtOnceAndReportsOnlyForTheTrackedEntity) {
  CGFrameNode* box = decor.AddBox(true, 21, 5, 300, 40);
  RecordingEntite* hero = Add(LIST_CHARACTERS, "Wen", "wen", 1, 4);
  RecordingEntite* other = Add(LIST_CHARACTERS, "Ida", "wen", 2, 4);
  CExitInfo exit;
  exit.id = 20;
  exit.targetBox = 21;
  decor.exits[1] = {exit, 4};
  decor.exits[2] = {exit, 4};
  hero->m_Target = CVector(1, 2, 3);
  trace->Take();
  EXPECT_EQ(Frames(1, other), 2);
  EXPECT_EQ(hero->m_nMod, 5);
  EXPECT_EQ(other->m_nMod, 5);
  std::string lines = trace->Take();
  EXPECT_NE(lines.find("INFO: Entit\xE9 Wen change de module: de module #4 vers entr\xE9"
                       "e #21 \r\n(module #5)\n"),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("INFO: Entit\xE9 Ida change de module: de module #4 vers entr\xE9"
                       "e #21 \r\n(module #5)\n"),
            std::string::npos);
  // Only the tracked entity changes the current module, the exit's flag and its goals.
  EXPECT_EQ(decor.module, 5);
  EXPECT_EQ(std::count(decor.log.begin(), decor.log.end(), "crossed 20"), 1);
  EXPECT_TRUE(other->m_bLastReached);
  EXPECT_FLOAT_EQ(other->m_Target.x, 0.0f);
  EXPECT_FLOAT_EQ(hero->m_Target.x, 1.0f);
  CVector p;
  hero->m_Frame.GetPosition(p, RootFrame);
  CVector b;
  box->m_Frame.GetPosition(b, RootFrame);
  EXPECT_NEAR(p.x, b.x, 1e-3);
  EXPECT_NEAR(p.z, b.z, 1e-3);

  // An untracked entity crossing gives 0; an exit keeping the position leaves the spawn alone.
  exit.keepPosition = true;
  decor.exits[1] = {exit, 5};
  decor.AddBox(true, 21, 6, 0, 0);  // not found: the first box 21 wins
  hero->m_Frame.SetPosition(RootFrame, CVector(7, 0, 7));
  EXPECT_EQ(Frames(1, other), 0);
  hero->m_Frame.GetPosition(p, RootFrame);
  EXPECT_NEAR(p.x, 7.0f, 1e-3);
}

TEST_F(ObjManTest, AMissingDestinationBoxIsFatal) {
  Add(LIST_CHARACTERS, "Wen", "wen", 1, 4);
  CExitInfo exit;
  exit.id = 20;
  exit.targetBox = 99;
  decor.exits[1] = {exit, 4};
  try {
    Frames(1);
    FAIL() << "no fatal error";
  } catch (const std::domain_error& e) {
    EXPECT_STREQ(e.what(),
                 "Trigger #20: boite de destination #99 pas d\xE9"
                 "finie...");
  }
}

TEST_F(ObjManTest, CharactersAtClosedDoorsWaitForTheOneBeingOpened) {
  decor.AddBox(true, 21, 5, 300, 0);
  RecordingEntite* first = Add(LIST_CHARACTERS, "Wen", "wen", 1, 4);
  RecordingEntite* second = Add(LIST_CHARACTERS, "Ida", "wen", 2, 4);
  RecordingEntite* door1 = Add(LIST_CHARACTERS, "porte1", "door", 50, 4, "porte");
  RecordingEntite* door2 = Add(LIST_CHARACTERS, "porte2", "door", 51, 4, "porte");
  CDoor* d1 = AddDoor(1, door1, false, false);
  CDoor* d2 = AddDoor(2, door2, false, false);
  CExitInfo exit;
  exit.targetBox = 21;
  exit.id = 20;
  exit.door = 1;
  decor.exits[1] = {exit, 4};
  exit.id = 30;
  exit.door = 2;
  decor.exits[2] = {exit, 4};

  Frames(2);
  EXPECT_EQ(man->m_pOpeningDoor, d1);
  ASSERT_NE(first->m_EndCallbacks.GetHead(), nullptr);
  EXPECT_STREQ(first->m_EndCallbacks.GetHead()->GetName(), "pause - porte");
  EXPECT_EQ(first->m_StateName, "pause - porte");
  // The second one waits: a walk event, no callback, its door untouched.
  EXPECT_EQ(second->m_EndCallbacks.GetHead(), nullptr);
  EXPECT_EQ(d2->m_nStatus, 0u);
  EXPECT_EQ(first->m_nMod, 4);
  EXPECT_EQ(second->m_nMod, 4);

  // The wait ends: door 1 opens, then the first character goes through with a walk event.
  // Nobody is tracked: the current module stays the doors' own, where they run.
  for (int i = 0; i < 40 && first->m_nMod == 4; ++i) Frames(1);
  EXPECT_TRUE(d1->m_bOpen);
  EXPECT_EQ(first->m_nMod, 5);
  EXPECT_EQ(man->m_pOpeningDoor, nullptr);
  // Then the second character's door opens in its turn.
  for (int i = 0; i < 40 && second->m_nMod == 4; ++i) Frames(1);
  EXPECT_TRUE(d2->m_bOpen);
  EXPECT_EQ(second->m_nMod, 5);
}

TEST_F(ObjManTest, AnOpenDoorGivesAWalkEventAndTheMoveInTheSameStep) {
  decor.AddBox(true, 21, 5, 300, 0);
  RecordingEntite* hero = Add(LIST_CHARACTERS, "Wen", "wen", 1, 4);
  RecordingEntite* door = Add(LIST_CHARACTERS, "porte1", "door", 50, 4, "porte");
  AddDoor(1, door, true, false);
  CExitInfo exit;
  exit.id = 20;
  exit.targetBox = 21;
  exit.door = 1;
  decor.exits[1] = {exit, 4};
  EXPECT_EQ(Frames(1, hero), 2);
  EXPECT_EQ(hero->m_nMod, 5);
  ASSERT_NE(hero->m_Events.GetTail(), nullptr);
  EXPECT_EQ(hero->m_Events.GetTail()->m_nId, 1);
}

TEST_F(ObjManTest, ARefusedDoorWaitMarksNoDoor) {
  decor.AddBox(true, 21, 5, 300, 0);
  // Without a "pause - porte" state the callback is refused.
  Put(0, "AUT/simple.aut", State("pause", "", "") + "end\n");
  Add(LIST_CHARACTERS, "Wen", "wen", 1, 4, "simple");
  RecordingEntite* door = Add(LIST_CHARACTERS, "porte1", "door", 50, 4, "porte");
  CDoor* d = AddDoor(1, door, false, false);
  CExitInfo exit;
  exit.id = 20;
  exit.targetBox = 21;
  exit.door = 1;
  decor.exits[1] = {exit, 4};
  Frames(3);
  EXPECT_EQ(man->m_pOpeningDoor, nullptr);
  EXPECT_EQ(d->m_nStatus, 0u);
  EXPECT_FALSE(d->m_bOpen);
}

// The way an entity faces (its mesh frame's +z), laid on the floor.
CVector FloorFacing(CEntite& e) {
  CQuaternion q;
  e.GetFrame()->GetRotation(q, RootFrame);
  CVector f;
  CQuaternion::Rotate(f, q, CVector(0, 0, 1));
  f.y = 0;
  return f;
}

// Where the entity stands along z: its mesh frame's, as the exits see it.
float MeshZ(CEntite& e) {
  CVector p;
  e.GetFrame()->GetPosition(p, RootFrame);
  return p.z;
}

// Turns the entity a quarter or half round until it faces along z with this sign.
void TurnToFace(CEntite& e, float sign) {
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

size_t Count(const std::string& lines, const std::string& line) {
  size_t n = 0;
  for (size_t at = lines.find(line); at != std::string::npos; at = lines.find(line, at + 1)) ++n;
  return n;
}

// A collision base seen from above: floor over some areas of the level plane, walls over
// others; a mover whose circle overlaps a wall is pushed off it.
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
  std::vector<RunDecor::Area> floors, walls;
};

// A door's leaf 200 wide, 20 thick and 300 high, modelled as the sample's are: upright along its
// model's z, its face along y; its pelvis (the frame its box is measured in) at x = hinge of its
// reference mark, the leaf itself centred on the mark.
std::string LeafModel(float hinge) {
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

// A locked door refuses to open: a character on its exit would wait there for ever. He stops
// off the exit instead, on the side of the leaf he came from (a standing one on the side away
// from the exit), on floor and clear of the walls and the leaf, whichever way the leaf's model
// faces and wherever its pelvis lies; the stop is said once, his walk ended once, and where no
// place fits he walks off as he is asked. The room lies toward +z (where the walker walks), the
// leaf across z = 0, the exit behind it.
TEST_F(ObjManTest, ACharacterOnTheExitOfALockedDoorStopsOnHisSideFreeToWalk) {
  struct Case {
    const char* what;
    bool leafFacesRoom;
    float hinge;           // where the leaf's pelvis lies across it
    float exitZ0, exitZ1;  // the exit's depth (from the back to the front)
    float start, step;     // where the hero's step begins and its move (0: standing there)
    bool lockedWhileWaiting;  // the door locked as he waits on its exit for it to open
    float end;             // where he ends; 0: where he stood, then a click walks him off
  };
  constexpr float kThin0 = -45, kThin1 = -5;  // behind the leaf, thinner than 2r + 10
  constexpr float kDeep0 = -300, kDeep1 = 70;  // beyond the place before the leaf
  const Case cases[] = {
      {"walked in through the leaf, its model facing away", false, 0, kThin0, kThin1, 5, -25,
       false, 35},
      {"walked in, the leaf's pelvis at its hinge", true, 100, kThin0, kThin1, 25, -40, false,
       35},
      {"standing there (a game loaded), the leaf's model facing away", false, 0, kThin0, kThin1,
       -25, 0, false, 40},
      {"standing there, the leaf's pelvis at its hinge", true, 100, kThin0, kThin1, -25, 0,
       false, 40},
      {"the door locked as he waits on its exit, the leaf's model facing away", false, 0,
       kThin0, kThin1, -25, 0, true, 40},
      {"no way off: a deep exit under him, where he stands", true, 0, kDeep0, kDeep1, 60, 0,
       false, 0},
  };
  PlanColModule plan;
  plan.floors = {{-400, 400, -10, 400}, {-100, 100, -400, -10}};  // the room, the passage
  plan.walls = {{-400, -110, -10, 10}, {110, 400, -10, 10}};      // the doorway's wall
  decor.base = &plan;
  CFamily leaves("porte", 2, "ANIM\\", true);
  int32_t id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    decor.exits.clear();
    man->m_Lists[LIST_DOORS].DeleteAll();
    man->m_pOpeningDoor = nullptr;
    const std::string leafName = "vantail" + std::to_string(id);
    const std::string model = dbtool::WriteDb(dbtool::ParseDbText(LeafModel(c.hinge)));
    Put(0, "MESH/" + leafName + ".db", model);
    Put(0, "ANIM/" + leafName + ".db", model);
    CGAnimType leafType(leafName.c_str(), 300 + id, 100, &leaves);
    ASSERT_TRUE(leafType.LoadAnimated("MESH\\", nullptr, leafName.c_str()));
    RecordingEntite* hero = Add(LIST_CHARACTERS, "Wen", "wen", id++, 4);
    CFrame spawn;
    auto* leaf = new RecordingEntite(&decor, "porte1", "door", id++, &leafType, nullptr,
                                     decor.place, 4, spawn, 100, 0.0f, 0.0f, 0.0f, -1, 1, 0,
                                     kGrey, kGrey);
    leaf->m_pObjMan = man.get();
    ASSERT_TRUE(leaf->Load(nullptr, "porte", "AUT\\", events.get(), nullptr)) << trace->Take();
    man->AddToList(LIST_CHARACTERS, leaf);
    TurnToFace(*leaf, c.leafFacesRoom ? 1.0f : -1.0f);
    const float r = hero->GetRadius();
    hero->m_pReference->SetPosition(RootFrame, CVector(0, 0, c.start));
    CDoor* door = AddDoor(1, leaf, false, !c.lockedWhileWaiting);
    CExitInfo exit;
    exit.id = 20;
    exit.targetBox = 21;
    exit.door = 1;
    decor.exits[hero->m_nId] = {exit, 4};
    decor.exitBoxes[hero->m_nId] = {-90, 90, c.exitZ0, c.exitZ1};
    hero->stepZ = c.step;
    trace->Take();
    Frames(1);
    hero->stepZ = 0;
    if (c.lockedWhileWaiting) {
      ASSERT_EQ(man->m_pOpeningDoor, door);
      door->m_bLocked = true;
    }
    // (The walker's pause moves its figure on at the end of each of its strides: a few frames.)
    Frames(3);
    CVector p;
    hero->m_pReference->GetPosition(p, RootFrame);
    const float end = c.end != 0 ? c.end : c.start;
    EXPECT_NEAR(p.z, end, 5.0f);
    EXPECT_NEAR(p.x, 0.0f, 1.0f) << "before the doorway, not beside it";
    if (c.lockedWhileWaiting) Frames(20);  // his wait ends: the door refuses to open
    const std::string lines = trace->Take();
    EXPECT_EQ(hero->m_nMod, 4);
    EXPECT_EQ(man->m_pOpeningDoor, nullptr);
    EXPECT_FALSE(door->m_bOpen);
    // Said once as he comes to the door, not at every frame.
    EXPECT_EQ(Count(lines, kStoppedAtDoor1), 1u) << lines;
    if (c.end != 0) {
      // Off the exit, on the room's side of the leaf and clear of it; not waiting at the door.
      EXPECT_GT(p.z, 10 + r) << "on the room's side, clear of the leaf";
      EXPECT_EQ(hero->m_EndCallbacks.GetHead(), nullptr);
      if (!c.lockedWhileWaiting) EXPECT_EQ(hero->m_StateName, "pause");
    } else {
      // Left where he stands; a click walks him off the exit, and that walk runs to its end.
      CFrame goal;
      goal.SetPosition(RootFrame, CVector(0, 0, 200));
      hero->GoTo(&goal, 0.0f, false);
      for (int i = 0; i < 200 && !hero->m_bLastReached; ++i) Frames(1);
      hero->m_pReference->GetPosition(p, RootFrame);
      EXPECT_GT(p.z, c.exitZ1) << "walked off the exit";
      EXPECT_TRUE(hero->m_bLastReached) << "the walk ran to its end";
      EXPECT_EQ(Count(trace->Take(), kStoppedAtDoor1), 0u);
    }
    decor.exits.erase(hero->m_nId);
    decor.exitBoxes.erase(hero->m_nId);
    man->ReleaseEntite(LIST_CHARACTERS, hero->m_nId);
    man->ReleaseEntite(LIST_CHARACTERS, leaf->m_nId);
  }
  decor.base = nullptr;
}

// Once he walked off, each new arrival at the locked door is said again; unlocked, the door opens
// for him as for anyone.
TEST_F(ObjManTest, TheStopBeforeALockedDoorIsSaidAtEachArrivalUntilItIsUnlocked) {
  PlanColModule plan;
  plan.floors = {{-1000, 1000, -1000, 1000}};
  decor.base = &plan;
  decor.AddBox(true, 21, 5, 300, 0);
  RecordingEntite* hero = Add(LIST_CHARACTERS, "Wen", "wen", 1, 4);
  RecordingEntite* leaf = Add(LIST_CHARACTERS, "porte1", "door", 50, 4, "porte");
  TurnToFace(*leaf, -1.0f);
  const float leafZ = MeshZ(*leaf);
  CDoor* door = AddDoor(1, leaf, false, true);
  CExitInfo exit;
  exit.id = 20;
  exit.targetBox = 21;
  exit.door = 1;
  decor.exits[1] = {exit, 4};
  decor.exitsFromZ[1] = leafZ;
  trace->Take();
  for (int arrival = 0; arrival < 2; ++arrival) {
    hero->m_pReference->SetPosition(RootFrame, CVector(0, 0, leafZ - 20));
    hero->stepZ = 40;
    Frames(1);
    hero->stepZ = 0;
    Frames(3);
    EXPECT_LT(MeshZ(*hero), leafZ);
  }
  EXPECT_EQ(Count(trace->Take(), kStoppedAtDoor1), 2u);
  EXPECT_EQ(hero->m_nMod, 4);

  door->m_bLocked = false;
  hero->m_pReference->SetPosition(RootFrame, CVector(0, 0, leafZ + 20));
  for (int i = 0; i < 40 && hero->m_nMod == 4; ++i) Frames(1);
  EXPECT_TRUE(door->m_bOpen);
  EXPECT_EQ(hero->m_nMod, 5);
  EXPECT_EQ(Count(trace->Take(), kStoppedAtDoor1), 0u);
  decor.base = nullptr;
}

TEST_F(ObjManTest, WalksFollowPlaceModuleLinksAndFlags) {
  Add(LIST_CHARACTERS, "hero", "wen", 1, 4);
  Add(LIST_CHARACTERS, "next door", "per", 2, 5);
  Add(LIST_CHARACTERS, "far", "per", 3, 6);
  Add(LIST_DECOR, "vase", "objet_dec", 10, 4);
  Add(LIST_FIXED_DECOR, "pillar", "objet_dec", 11, 4);
  Add(LIST_OBJECTS, "key", "objet_int", 12, 4)->Enable(false);
  Add(LIST_OBJECTS, "ghost", "objet_int", 13, 4)->m_bVisible = false;
  Add(LIST_ALTER_EGOS, "ego", "per", 1, 4);
  decor.links.insert({4, 5});
  const struct {
    int32_t module;
    bool visible, skip, inactive;
    std::vector<std::string> expected;
  } cases[] = {
      {-1, false, false, false, {"hero", "next door", "far", "vase", "pillar", "ghost"}},
      {-1, false, true, false, {"hero", "next door", "far", "vase", "ghost"}},
      {4, false, false, false, {"hero", "next door", "vase", "pillar", "ghost"}},
      {6, false, false, false, {"far"}},
      {4, true, true, true, {"hero", "next door", "vase", "key"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Walk(c.module, c.visible, c.skip, c.inactive), c.expected) << c.module;
  // Another place's entities and a manager without place yield nothing.
  decor.place = 2;
  EXPECT_TRUE(Walk(-1, false, false, true).empty());
  decor.place = -1;
  EXPECT_TRUE(Walk(-1, false, false, true).empty());
}

TEST_F(ObjManTest, EntiteModuleAnswersForTheControlledCharacter) {
  Add(LIST_CHARACTERS, "hero", "wen", 1, 4);
  Add(LIST_OBJECTS, "key", "objet_int", 12, 6);
  int32_t module = 0;
  ASSERT_TRUE(man->EntiteModule(-1, module));
  EXPECT_EQ(module, 4);
  ASSERT_TRUE(man->EntiteModule(12, module));
  EXPECT_EQ(module, 6);
  EXPECT_TRUE(man->SetEntiteModule(-1, 5));
  ASSERT_TRUE(man->EntiteModule(1, module));
  EXPECT_EQ(module, 5);
  trace->Take();
  EXPECT_FALSE(man->EntiteModule(77, module));
  EXPECT_FALSE(man->SetEntiteModule(77, 5));
  std::string lines = trace->Take();
  EXPECT_NE(lines.find("** WARNING: \xE9"
                       "chec CObjMan::EntiteModule(77) : entit\xE9 inexistante...\n"),
            std::string::npos);
  EXPECT_NE(lines.find("** WARNING: \xE9"
                       "chec CObjMan::SetEntiteModule(77, 5) : entit\xE9 inexistante...\n"),
            std::string::npos);
}

TEST_F(ObjManTest, FixedDecorObjectsAreSwitchedByTheirNumber) {
  CEntite* pillar = Add(LIST_FIXED_DECOR, "Pillar", "objet_dec", 11, 4);
  Add(LIST_DECOR, "Vase", "objet_dec", 10, 4);
  decor.fixed.Insert(new CNode("pillar", 3, 0));
  decor.fixed.Insert(new CNode("vase", 4, 0));
  EXPECT_TRUE(man->EnableObjetDecorFixe(3, false));
  EXPECT_FALSE(pillar->m_bActive);
  EXPECT_FALSE(man->ObjetDecorFixeActif(3));
  EXPECT_TRUE(man->EnableObjetDecorFixe(3, true));
  EXPECT_TRUE(man->ObjetDecorFixeActif(3));
  trace->Take();
  EXPECT_FALSE(man->EnableObjetDecorFixe(9, true));
  EXPECT_FALSE(man->ObjetDecorFixeActif(4));
  std::string lines = trace->Take();
  EXPECT_NE(lines.find("** WARNING: \xE9"
                       "chec CObjMan::EnableObjetDecorFixe(9, true) : objet d\xE9"
                       "cor inexistant...\n"),
            std::string::npos);
  EXPECT_NE(lines.find("** WARNING: \xE9"
                       "chec CObjMan::ObjetDecorFixeActif(4) : entit\xE9 'vase' pas un objet "
                       "d\xE9"
                       "cor fixe...\n"),
            std::string::npos);
}

}  // namespace
