// The stop before a locked door: a character on the exit of a closed and locked door is stopped
// once as he comes to it, put off the exit on the side of the leaf he is on, where the player
// sees him, and left free to walk; never taken through the door. Driven by the engine's own walk
// (GoTo and the walker's strides) over a collision base seen from above.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "LockedDoorFixture.h"
#include "common/Restore.h"
#include "common/Saver.h"

namespace {

using namespace lockeddoortest;
using namespace objmantest;

// Where the hero ends after a walk (GoTo, the walker's strides) onto the exit of the locked
// door, at four phases of his stride: off the exit on the side he came from, back along his
// walk, never past the leaf; his walk ended, the stop said once, the module unchanged.
TEST_F(LockedDoorTest, AWalkOntoALockedDoorsExitEndsOnTheSideItCameFrom) {
  const struct Case {
    const char* what;
    float z0, z1;      // the exit's depth (the leaf lies across z = 0)
    bool facesRoom;    // the leaf's model
    bool wallBehind;   // a wall across the doorway just behind the leaf
  } cases[] = {
      {"an exit before the leaf", 30, 120, true, false},
      {"an exit before the leaf, a wall across the doorway behind it", 30, 120, true, true},
      {"an exit across the leaf", -60, 60, true, false},
      {"an exit across the leaf, its model facing away", -60, 60, false, false},
      {"an exit behind the leaf, walked into through it", -45, -5, true, false},
      {"an exit behind the leaf, its model facing away", -45, -5, false, false},
      {"an exit behind the leaf and beyond its reach, walked into through it", -80, -40, true,
       false},
  };
  int32_t id = 1;
  for (const Case& c : cases)
    for (const float phase : {0.0f, 10.0f, 20.0f, 30.0f}) {
      SCOPED_TRACE(std::string(c.what) + ", stride phase " + std::to_string(int(phase)));
      if (c.wallBehind) plan.walls.push_back({-110, 110, -14, -11});
      CDoor* door = AddDoor1(c.facesRoom, 0, true);
      RecordingEntite* hero = AddWalker("Wen", id, 0, 300 + phase, -1, c.z0, c.z1);
      trace->Take();
      const float lowest = WalkTo(*hero, 0, -300, 200);
      Frames(30);  // standing there
      const float r = hero->GetRadius();
      const float z = MeshZ(*hero);
      const std::string lines = trace->Take();
      EXPECT_GT(z, c.z1) << "off the exit, on the room's side: " << z;
      EXPECT_GE(z, 10 + r) << "clear of the leaf: " << z;
      EXPECT_GT(lowest, std::min(c.z0, -10.0f)) << "never through the door: " << lowest;
      EXPECT_NEAR(MeshX(*hero), 0, 1) << "before the doorway, at z " << z;
      EXPECT_FALSE(hero->m_bMoving) << "his walk ended there";
      EXPECT_EQ(Count(lines, kStoppedAtDoor1), 1u) << lines;
      EXPECT_EQ(hero->m_nMod, 4);
      EXPECT_FALSE(door->m_bOpen);
      man->ReleaseEntite(LIST_CHARACTERS, hero->m_nId);
      man->ReleaseEntite(LIST_CHARACTERS, door->m_pEntity->m_nId);
      man->m_Lists[LIST_DOORS].DeleteAll();
      if (c.wallBehind) plan.walls.pop_back();
      ++id;
    }
}

// A character already standing on the exit (a game loaded there; the door locked as he waits on
// it for it to open) is put at the nearest place off the exit on his own side of the leaf, where
// the player sees him: before the leaf whatever lies behind it.
TEST_F(LockedDoorTest, ACharacterStandingOnALockedDoorsExitStaysInTheRoomHeIsIn) {
  const struct Case {
    const char* what;
    float z0, z1, at;     // the exit's depth, where he stands
    bool lockedWhileWaiting;
    bool wallBehind;
    float end;            // where his figure ends (z)
  } cases[] = {
      {"a game loaded, an exit before the leaf", 30, 115, 60, false, false, 120},
      {"a game loaded, a wall across the doorway behind the leaf", 30, 115, 60, false, true, 120},
      {"the door locked as he waits on its exit before the leaf", 30, 115, 140, true, false, 120},
      {"the door locked as he waits, a deep exit across the leaf", -200, 155, 190, true, false,
       160},
  };
  CameraInTheRoom();
  int32_t id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.wallBehind) plan.walls.push_back({-110, 110, -14, -11});
    CDoor* door = AddDoor1(true, 0, !c.lockedWhileWaiting);
    RecordingEntite* hero = AddWalker("Wen", id, 0, c.at, -1, c.z0, c.z1);
    trace->Take();
    if (c.lockedWhileWaiting) {
      // He walks onto the exit and waits there for the door to open; it is locked meanwhile.
      CFrame goal;
      goal.SetPosition(RootFrame, CVector(0, 0, -300));
      hero->GoTo(&goal, 0.0f, false);
      for (int i = 0; i < 100 && !man->m_pOpeningDoor; ++i) Frames(1);
      ASSERT_EQ(man->m_pOpeningDoor, door);
      door->m_bLocked = true;
    }
    Frames(40);
    const float z = MeshZ(*hero);
    const std::string lines = trace->Take();
    EXPECT_NEAR(z, c.end, 3) << "off the exit, on his side of the leaf: " << z;
    EXPECT_NEAR(MeshX(*hero), 0, 1);
    EXPECT_EQ(Count(lines, kStoppedAtDoor1), 1u) << lines;
    EXPECT_EQ(hero->m_nMod, 4);
    EXPECT_FALSE(door->m_bOpen);
    EXPECT_EQ(man->m_pOpeningDoor, nullptr);
    man->ReleaseEntite(LIST_CHARACTERS, hero->m_nId);
    man->ReleaseEntite(LIST_CHARACTERS, door->m_pEntity->m_nId);
    man->m_Lists[LIST_DOORS].DeleteAll();
    if (c.wallBehind) plan.walls.pop_back();
    ++id;
  }
}

// The stop moves the character whatever his step did (the reference frame moved by a step here,
// as a script's move would) and whatever the leaf's rig: the leaf's model facing the room or away,
// its pelvis in its middle or at its hinge. Standing behind the leaf, he goes before it where the
// camera sees only the room, behind it where no camera is known (his own side first); where no
// place fits he stays, and walks off the exit as he is asked.
TEST_F(LockedDoorTest, TheStopFitsAnyLeafAndAnyStep) {
  struct Case {
    const char* what;
    bool leafFacesRoom;
    float hinge;              // where the leaf's pelvis lies across it
    float exitZ0, exitZ1;     // the exit's depth (from the back to the front)
    float start, step;        // where his step begins and its move (0: standing there)
    bool lockedWhileWaiting;  // the door locked as he waits on its exit for it to open
    int camera;               // as SeenBy takes it
    float end;                // where his figure ends; 0: where he stood, then a click walks him off
  };
  constexpr float kThin0 = -45, kThin1 = -5;    // behind the leaf, thinner than 2r + 10
  constexpr float kDeep0 = -400, kDeep1 = 400;  // beyond every place tried
  const Case cases[] = {
      {"walked in through the leaf, its model facing away", false, 0, kThin0, kThin1, 5, -25,
       false, 0, 35},
      {"walked in, the leaf's pelvis at its hinge", true, 100, kThin0, kThin1, 25, -40, false, 0,
       35},
      {"standing there (a game loaded), the leaf's model facing away", false, 0, kThin0, kThin1,
       -25, 0, false, 1, 40},
      {"standing there, the leaf's pelvis at its hinge", true, 100, kThin0, kThin1, -25, 0, false,
       1, 40},
      {"standing there, no camera known: his own side", true, 0, kThin0, kThin1, -25, 0, false, 0,
       -50},
      {"standing there, a camera that sees no place: his own side", true, 0, kThin0, kThin1, -25,
       0, false, 2, -50},
      {"standing there, a glass pane before the camera: before the leaf, seen through it", true,
       0, kThin0, kThin1, -25, 0, false, 3, 40},
      {"the door locked as he waits on its exit, the leaf's model facing away", false, 0, kThin0,
       kThin1, -25, 0, true, 1, 40},
      {"no way off: a deep exit under him, where he stands", true, 0, kDeep0, kDeep1, 60, 0,
       false, 1, 0},
  };
  int32_t id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SeenBy(c.camera);
    CDoor* door = AddDoor1(c.leafFacesRoom, c.hinge, !c.lockedWhileWaiting);
    RecordingEntite* hero = AddWalker("Wen", id, 0, c.start, 1, c.exitZ0, c.exitZ1);
    const float r = hero->GetRadius();
    hero->stepZ = c.step;
    trace->Take();
    Frames(1);
    hero->stepZ = 0;
    if (c.lockedWhileWaiting) {
      ASSERT_EQ(man->m_pOpeningDoor, door);
      door->m_bLocked = true;
    }
    Frames(3);
    const float end = c.end != 0 ? c.end : c.start;
    EXPECT_NEAR(MeshZ(*hero), end, 5.0f);
    EXPECT_NEAR(MeshX(*hero), 0.0f, 1.0f) << "before the doorway, not beside it";
    if (c.lockedWhileWaiting) Frames(20);  // his wait ends: the door refuses to open
    const std::string lines = trace->Take();
    EXPECT_EQ(hero->m_nMod, 4);
    EXPECT_EQ(man->m_pOpeningDoor, nullptr);
    EXPECT_FALSE(door->m_bOpen);
    // Said once as he comes to the door, not at every frame.
    EXPECT_EQ(Count(lines, kStoppedAtDoor1), 1u) << lines;
    if (c.end > 0) {
      // Off the exit, on the room's side of the leaf and clear of it; not waiting at the door.
      EXPECT_GT(MeshZ(*hero), 10 + r) << "on the room's side, clear of the leaf";
      EXPECT_EQ(hero->m_EndCallbacks.GetHead(), nullptr);
      if (!c.lockedWhileWaiting) EXPECT_EQ(hero->m_StateName, "pause");
    } else if (c.end == 0) {
      // Left where he stands; a click walks him off the exit, and that walk runs to its end.
      WalkTo(*hero, 0, 500, 200);
      EXPECT_GT(MeshZ(*hero), c.exitZ1) << "walked off the exit";
      EXPECT_TRUE(hero->m_bLastReached) << "the walk ran to its end";
      EXPECT_EQ(Count(trace->Take(), kStoppedAtDoor1), 0u);
    }
    man->ReleaseEntite(LIST_CHARACTERS, hero->m_nId);
    man->ReleaseEntite(LIST_CHARACTERS, door->m_pEntity->m_nId);
    man->m_Lists[LIST_DOORS].DeleteAll();
    Unseen(c.camera);
    ++id;
  }
}

// Once he walked off, each new arrival at the locked door is said again; unlocked, the door opens
// for him as for anyone.
TEST_F(LockedDoorTest, TheStopBeforeALockedDoorIsSaidAtEachArrivalUntilItIsUnlocked) {
  decor.AddBox(true, 21, 5, 300, 0);
  CDoor* door = AddDoor1(true, 0, true);
  RecordingEntite* hero = AddWalker("Wen", 1, 0, 300, -1, 30, 120);
  trace->Take();
  for (int arrival = 0; arrival < 2; ++arrival) {
    LockedDoorTest::Face(*hero, -1);
    WalkTo(*hero, 0, -300, 200);
    EXPECT_GT(MeshZ(*hero), 120);
    LockedDoorTest::Face(*hero, 1);
    WalkTo(*hero, 0, 300, 200);  // away, and back to the door again
  }
  EXPECT_EQ(Count(trace->Take(), kStoppedAtDoor1), 2u);
  EXPECT_EQ(hero->m_nMod, 4);

  door->m_bLocked = false;
  LockedDoorTest::Face(*hero, -1);
  CFrame goal;
  goal.SetPosition(RootFrame, CVector(0, 0, -300));
  hero->GoTo(&goal, 0.0f, false);
  for (int i = 0; i < 200 && hero->m_nMod == 4; ++i) Frames(1);
  EXPECT_TRUE(door->m_bOpen);
  EXPECT_EQ(hero->m_nMod, 5);
  EXPECT_EQ(Count(trace->Take(), kStoppedAtDoor1), 0u);
}

// Two characters, each left standing on a deep exit of the locked door where no place fits: each
// is stopped once, and each walks off when asked; a game saved so and loaded again stops each of
// them once more, as a new arrival.
TEST_F(LockedDoorTest, EachCharacterHasHisOwnStop) {
  Install("GAME/SAVES/USER01/readme.txt");
  AddDoor1(true, 0, true);
  RecordingEntite* wen = AddWalker("Wen", 1, -40, 60, 1, -400, 400);
  RecordingEntite* ida = AddWalker("Ida", 2, 40, 60, 1, -400, 400);
  for (int32_t id : {1, 2}) decor.exitBoxes[id] = {-400, 400, -400, 400};
  const std::string idaStopped =
      "INFO: Entit\xE9 Ida arr\xEAt\xE9"
      "e devant la porte #1 : porte verrouill\xE9"
      "e...";
  for (const bool restored : {false, true}) {
    SCOPED_TRACE(restored ? "saved and loaded again" : "as they came");
    if (restored) {
      ASSERT_TRUE(CSaver::Create("SAVES\\", 1, 1, nullptr, false));
      CSaver::WriteSection("Int");
      CSaver::WriteUInt("Quest", 1);
      CSaver::WriteUInt("Chapt", 1);
      CSaver::WriteSection("Eng");
      EXPECT_TRUE(man->Save());
      ASSERT_TRUE(CSaver::Close());
      CStrn className;
      uint32_t id = 0;
      ASSERT_TRUE(CRestore::Open("SAVES\\", 1, 1, false)) << trace->Take();
      ASSERT_TRUE(CRestore::FindSection("Eng", false));
      ASSERT_TRUE(CRestore::NextObject(false, className, id));
      EXPECT_TRUE(man->Restore()) << trace->Take();
      CRestore::Close();
    }
    trace->Take();
    Frames(10);
    const std::string lines = trace->Take();
    EXPECT_EQ(Count(lines, kStoppedAtDoor1), 1u) << lines;
    EXPECT_EQ(Count(lines, idaStopped), 1u) << lines;
    EXPECT_NEAR(MeshZ(*wen), 60, 1) << "no place fits: he stays";
    EXPECT_NEAR(MeshZ(*ida), 60, 1);
  }
  // Each one walks off the exit as he is asked, the other one's stop notwithstanding.
  CFrame goal;
  goal.SetPosition(RootFrame, CVector(-40, 0, 500));
  wen->GoTo(&goal, 0.0f, false);
  goal.SetPosition(RootFrame, CVector(40, 0, 500));
  ida->GoTo(&goal, 0.0f, false);
  for (int i = 0; i < 200 && (wen->m_bMoving || ida->m_bMoving); ++i) Frames(1);
  EXPECT_GT(MeshZ(*wen), 400) << "walked off the exit";
  EXPECT_GT(MeshZ(*ida), 400);
  EXPECT_TRUE(wen->m_bLastReached);
  EXPECT_TRUE(ida->m_bLastReached);
  const std::string lines = trace->Take();
  EXPECT_EQ(Count(lines, kStoppedAtDoor1), 0u) << lines;
  EXPECT_EQ(Count(lines, idaStopped), 0u) << lines;
}

// A walk the stop cannot end (a script waits on his arrival, so his pause is refused) goes on
// toward its goal beyond the locked door: it never takes him onto the exit again nor past the
// leaf, whatever walls the data has; he is kept off it on the room's side, stopped once.
TEST_F(LockedDoorTest, AWalkTheStopCannotEndNeverCrossesTheLockedDoor) {
  const struct Case {
    const char* what;
    float z0, z1;
  } cases[] = {
      {"an exit before the leaf", 30, 120},
      {"an exit across the leaf", -60, 60},
      {"an exit behind the leaf", -45, -5},
  };
  std::vector<int> fired;
  int32_t id = 1;
  for (const Case& c : cases)
    for (const float phase : {0.0f, 20.0f}) {
      SCOPED_TRACE(std::string(c.what) + ", stride phase " + std::to_string(int(phase)));
      CDoor* door = AddDoor1(true, 0, true);
      RecordingEntite* hero = AddWalker("Wen", id, 0, 300 + phase, -1, c.z0, c.z1);
      const float r = hero->GetRadius();
      ASSERT_TRUE(man->EntiteGotoCallback(new Callback("", 7, false, &fired), id));
      trace->Take();
      const float lowest = WalkTo(*hero, 0, -300, 200);
      const std::string lines = trace->Take();
      // (The fixture's leaf is no obstacle: before he comes to an exit behind it, his walk takes
      // him into it.)
      EXPECT_GT(lowest, std::max(c.z0, std::min(c.z1, 10 + r)) - 5) << "never across: " << lowest;
      EXPECT_GT(MeshZ(*hero), std::max(c.z1, 10 + r) - 5) << "kept on the room's side";
      EXPECT_TRUE(hero->m_bMoving) << "his walk goes on";
      EXPECT_EQ(Count(lines, kStoppedAtDoor1), 1u) << lines;
      EXPECT_EQ(hero->m_nMod, 4);
      EXPECT_FALSE(door->m_bOpen);
      EXPECT_TRUE(fired.empty()) << "never arrived";
      man->ReleaseEntite(LIST_CHARACTERS, hero->m_nId);
      man->ReleaseEntite(LIST_CHARACTERS, door->m_pEntity->m_nId);
      man->m_Lists[LIST_DOORS].DeleteAll();
      ++id;
    }
}

// From between the leaf and an exit that lies before it, a walk into the room takes him away from
// the door: it crosses the exit and ends where it was sent, whatever camera the player looks
// through and wherever his stride puts his figure onto the exit; no stop, the module unchanged,
// never behind the leaf. So does the walk from where the stop itself left him, when he stood on
// that exit: one floor click takes him into the room.
TEST_F(LockedDoorTest, AWalkAwayFromTheLeafCrossesAnExitBeforeItIntoTheRoom) {
  const char* const seen[] = {"no camera known", "a camera over the room",
                              "a camera beyond a wall, seeing no place",
                              "a camera behind a glass pane"};
  int32_t id = 1;
  for (int camera = 0; camera < 4; ++camera)
    for (const float start : {35.0f, 45.0f, 50.0f, 55.0f, 100.0f}) {
      const bool onExit = start > 60;
      SCOPED_TRACE(std::string(seen[camera]) + (onExit ? ", standing on the exit at z "
                                                       : ", from between leaf and exit at z ") +
                   std::to_string(int(start)));
      SeenBy(camera);
      CDoor* door = AddDoor1(true, 0, true);
      RecordingEntite* hero = AddWalker("Wen", id, 0, start, 1, 60, 140);
      trace->Take();
      Frames(3);
      if (onExit) {
        // The nearest place off the exit on his side: between the leaf and the exit.
        EXPECT_NEAR(MeshZ(*hero), 50, 3) << "put off the exit";
        EXPECT_EQ(Count(trace->Take(), kStoppedAtDoor1), 1u);
      }
      const float lowest = WalkTo(*hero, 0, 400, 300);
      const std::string lines = trace->Take();
      EXPECT_NEAR(MeshZ(*hero), 400, 20) << "walked into the room (the walker ends on a stride)";
      EXPECT_NEAR(MeshX(*hero), 0, 1);
      EXPECT_TRUE(hero->m_bLastReached) << "his walk ran to its end";
      EXPECT_GT(lowest, 10) << "never behind the leaf: " << lowest;
      EXPECT_EQ(Count(lines, kStoppedAtDoor1), 0u) << lines;
      EXPECT_EQ(hero->m_nMod, 4);
      EXPECT_FALSE(door->m_bOpen);
      Release(hero, door);
      Unseen(camera);
      ++id;
    }
}

// A walk from between the leaf and the exit to a goal on the exit itself asks for the door: it is
// stopped once as it comes onto the exit, back along his way, between the leaf and the exit.
TEST_F(LockedDoorTest, AWalkAwayFromTheLeafToAGoalOnTheExitIsStopped) {
  CameraInTheRoom();
  CDoor* door = AddDoor1(true, 0, true);
  RecordingEntite* hero = AddWalker("Wen", 1, 0, 40, 1, 60, 140);
  trace->Take();
  WalkTo(*hero, 0, 100, 100);
  const std::string lines = trace->Take();
  EXPECT_EQ(Count(lines, kStoppedAtDoor1), 1u) << lines;
  EXPECT_GT(MeshZ(*hero), 10 + hero->GetRadius()) << "clear of the leaf";
  EXPECT_LT(MeshZ(*hero), 60) << "off the exit, back along his way";
  EXPECT_FALSE(hero->m_bMoving);
  EXPECT_EQ(hero->m_nMod, 4);
  EXPECT_FALSE(door->m_bOpen);
}

// Where no place off the exit fits (an exit deep on both sides of the leaf), a character stopped
// there stays, and no walk takes him through the doorway toward a goal behind the leaf: not one
// a script waits on (which goes on, the script never told he arrived), nor the player's (which
// ends at the leaf); a walk away from it goes where it is sent.
TEST_F(LockedDoorTest, WhereNoPlaceFitsNoWalkGoesThroughTheLockedDoor) {
  const struct Case {
    const char* what;
    bool scriptWaits;
    float start;      // where he stands on the exit (x 0)
    float x, z;       // his goal
    bool through;     // the goal lies behind the leaf, within its doorway
  } cases[] = {
      {"a walk a script waits on", true, 60, 0, -300, true},
      {"a walk a script waits on, from nearer the leaf", true, 45, 0, -300, true},
      {"the player's walk", false, 60, 0, -300, true},
      {"the player's walk, from nearer the leaf", false, 45, 0, -300, true},
      {"the player's walk away from the leaf", false, 60, 0, 300, false},
  };
  std::vector<int> fired;
  int32_t id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fired.clear();
    CameraInTheRoom();
    CDoor* door = AddDoor1(true, 0, true);
    RecordingEntite* hero = AddWalker("Wen", id, 0, c.start, -1, -400, 400);
    decor.exitBoxes[id] = {-400, 400, -400, 400};
    trace->Take();
    Frames(3);
    EXPECT_NEAR(MeshZ(*hero), c.start, 1) << "no place fits: he stays";
    EXPECT_EQ(Count(trace->Take(), kStoppedAtDoor1), 1u);
    if (c.scriptWaits) ASSERT_TRUE(man->EntiteGotoCallback(new Callback("", 7, false, &fired), id));
    Face(*hero, c.z > c.start ? 1 : -1);
    const float lowest = WalkTo(*hero, c.x, c.z, 300);
    const std::string lines = trace->Take();
    EXPECT_EQ(hero->m_nMod, 4);
    EXPECT_FALSE(door->m_bOpen);
    if (c.through) {
      EXPECT_GT(lowest, 10) << "never across the leaf's plane in its doorway: " << lowest;
      EXPECT_TRUE(fired.empty()) << "never told he arrived";
      EXPECT_EQ(hero->m_bMoving, c.scriptWaits) << "the player's walk ends at the leaf";
    } else {
      EXPECT_NEAR(MeshZ(*hero), c.z, 5) << "walked where he was sent";
      EXPECT_NEAR(MeshX(*hero), c.x, 5);
      EXPECT_TRUE(hero->m_bLastReached);
    }
    EXPECT_EQ(Count(lines, kStoppedAtDoor1), 0u) << lines;
    Release(hero, door);
    ++id;
  }
}

// A wall of the collision base on the exit of a locked door, against the walker's collisions with
// the decor: a walk toward the door is stopped as it comes onto the exit, before the wall; a walk
// away from the leaf that the wall holds on the exit goes nowhere, and he is stopped there as one
// standing on it, put off the exit on his side where the player sees him, his walk ended; with
// no wall the walk away crosses the exit to its goal.
TEST_F(LockedDoorTest, AWalkAWallHoldsOnALockedDoorsExitIsStopped) {
  const struct Case {
    const char* what;
    float start, goal;  // along z (x 0)
    float z0, z1;       // the exit's depth
    bool wall;          // a wall across his way on the exit (x -60..60, z 70..80 or 130..140)
    bool camera;        // a camera over the room beside the wall, else none known
    float end0, end1;   // where his figure ends
    bool stopped;
  } cases[] = {
      {"toward the door", 300, -300, 30, 120, true, false, 120, 130, true},
      {"toward the door, seen by a camera", 320, -300, 30, 120, true, true, 120, 130, true},
      {"away from the leaf", 40, 400, 65, 140, true, false, 45, 64, true},
      {"away from the leaf, from nearer it", 35, 400, 65, 140, true, false, 45, 64, true},
      {"away from the leaf, seen by a camera", 45, 400, 65, 140, true, true, 45, 64, true},
      {"away from the leaf, no wall", 40, 400, 65, 140, false, false, 380, 420, false},
  };
  int32_t id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool toward = c.goal < c.start;
    if (c.wall) plan.walls.push_back({-60, 60, toward ? 70.0f : 130.0f, toward ? 80.0f : 140.0f});
    man->m_ViewPoint = nullptr;
    if (c.camera)
      man->m_ViewPoint = [](int32_t, CVector& eye) {
        eye = CVector(400, -300, 300);
        return true;
      };
    CDoor* door = AddDoor1(true, 0, true);
    RecordingEntite* hero = AddWalker("Wen", id, 0, c.start, toward ? -1 : 1, c.z0, c.z1);
    hero->m_bColDec = true;
    trace->Take();
    const float lowest = WalkTo(*hero, 0, c.goal, 200);
    Frames(10);
    const std::string lines = trace->Take();
    const float z = MeshZ(*hero);
    EXPECT_GE(z, c.end0);
    EXPECT_LE(z, c.end1);
    EXPECT_TRUE(z < c.z0 || z > c.z1) << "off the exit: " << z;
    EXPECT_GT(lowest, 10) << "never behind the leaf: " << lowest;
    EXPECT_NEAR(MeshX(*hero), 0, 1);
    EXPECT_FALSE(hero->m_bMoving) << "his walk ended";
    EXPECT_EQ(Count(lines, kStoppedAtDoor1), c.stopped ? 1u : 0u) << lines;
    EXPECT_EQ(hero->m_nMod, 4);
    EXPECT_FALSE(door->m_bOpen);
    Release(hero, door);
    if (c.wall) plan.walls.pop_back();
    ++id;
  }
}

}  // namespace
