/*
 * Checks how the engine's door commands change a door's linker and which calls they pass to the
 * fake world. The outcome depends on where the player is: in the door's area, in another area, or
 * with no area loaded. A state set from elsewhere stays in the linker until Update applies it in
 * the door's own area. WorldCalls and Trace hand over what was recorded since their last call, so
 * tests also call them just to discard earlier output.
 */
#include <gtest/gtest.h>

#include "AdvTestSupport.h"

namespace {

const char kNoArea[] = " : aucun lieu charg\xE9...\n\r\n";

std::string NoAreaWarning(const std::string& call) {
  // The literal is split after \xE9 because a hex escape takes every hex digit that follows, and
  // would swallow the c of "chec".
  return "** WARNING: \xE9"
         "chec CAdvDoor[ 12 ]::" +
         call + kNoArea;
}

class DoorTest : public AdvTest {
 protected:
  void SetUp() override {
    world.doors[12];
    Engine().m_nQuest = 1;
    Engine().m_nChapter = 3;
  }
  // 0: door's area 4 current, 1: none loaded, 2: area 7 current.
  void Place(int where) {
    world.areaLoaded = where != 1;
    world.area = where == 2 ? 7 : 4;
  }
};

TEST_F(DoorTest, OperationsByWhereTheDoorIs) {
  struct Case {
    const char* op;
    // Reaches only OpenDoor and CloseDoor, and shows up as the last argument of ChangeDoorState;
    // the lock commands take no such flag.
    bool on;
    int where;
    bool result;
    Calls calls;
    const char* warning;
    bool locked, closed;  // the linker's state afterwards
  };
  // In another area a command changes the linker alone and still answers true. With no area loaded
  // it answers false and warns, yet the linker changes all the same: Lock at 1 returns false but
  // ends with locked true.
  const Case cases[] = {
      {"Lock", true, 0, true, {"LockDoor(12, true)"}, "", true, true},
      {"Lock", true, 2, true, {}, "", true, true},
      {"Lock", true, 1, false, {}, "Lock(true)", true, true},
      {"Unlock", false, 1, false, {}, "Lock(false)", false, true},
      {"Open", true, 0, true, {"ChangeDoorState(12, true, true)"}, "", false, false},
      {"Open", false, 0, true, {"ChangeDoorState(12, true, false)"}, "", false, false},
      {"Open", false, 2, true, {}, "", false, false},
      {"Open", true, 1, false, {}, "Open(true)", false, false},
      {"Close", true, 0, true, {"ChangeDoorState(12, false, true)"}, "", false, true},
      {"Close", false, 1, false, {}, "Close(false)", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " where " + std::to_string(c.where));
    // A fresh engine for each case, so no linker is left from the one before; the Trace call then
    // drops whatever this wrote.
    DestroyEngine();
    Engine();
    Trace();
    Place(c.where);
    const std::string op = c.op;
    // Every case starts from a door made by an earlier command (locked 0, closed 1)...
    ASSERT_NE(Engine().GetOrMakeDoor(1, 12, 4), nullptr);
    // ...or, for opened states, one opened beforehand.
    if (op == "Close") Engine().GetAdvDoor(12, 4)->m_bClosed = 0;
    // Discards calls recorded during the preparation, so that the comparison below covers the
    // command alone.
    WorldCalls();
    bool result = false;
    if (op == "Lock") result = Engine().LockDoor(1, 12, 4);
    if (op == "Unlock") result = Engine().UnlockDoor(1, 12, 4);
    if (op == "Open") result = Engine().OpenDoor(1, 12, 4, c.on);
    if (op == "Close") result = Engine().CloseDoor(1, 12, 4, c.on);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(WorldCalls(), c.calls);
    EXPECT_EQ(Trace(), *c.warning ? NoAreaWarning(c.warning) : "");
    const CAdvDoor* door = Engine().GetAdvDoor(12, 4);
    EXPECT_EQ(door->IsLocked(), c.locked);
    EXPECT_EQ(door->IsClosed(), c.closed);
  }
}

TEST_F(DoorTest, ALockedDoorOfAnotherAreaIsAppliedOnEntryAtOnce) {
  Place(2);
  EXPECT_TRUE(Engine().LockDoor(1, 12, 4));
  EXPECT_EQ(WorldCalls(), Calls{});
  EXPECT_TRUE(Engine().DoorLocked(12, 4));
  // The lookup needs both the door and the area to match: door 12 of area 7 and door 13 of area 4
  // are unknown.
  EXPECT_FALSE(Engine().DoorLocked(12, 7));
  EXPECT_FALSE(Engine().DoorLocked(13, 4));

  Place(0);
  EXPECT_TRUE(Engine().GetAdvDoor(12, 4)->Update());
  // Closed since it was made; the world jumps it to that state.
  EXPECT_EQ(WorldCalls(), (Calls{"LockDoor(12, true)", "ChangeDoorState(12, false, true)"}));
  EXPECT_TRUE(world.doors[12].locked);
}

TEST_F(DoorTest, ADoorChangedWithNoAreaLoadedKeepsItsStateForItsArea) {
  Place(1);
  EXPECT_FALSE(Engine().LockDoor(1, 12, 4));
  EXPECT_FALSE(Engine().OpenDoor(1, 12, 4, true));
  EXPECT_EQ(Trace(), NoAreaWarning("Lock(true)") + NoAreaWarning("Open(true)"));
  // Update fails in the same way as the commands while no area is loaded, and must not lose the
  // pending lock and opening that are applied below.
  EXPECT_FALSE(Engine().GetAdvDoor(12, 4)->Update());
  EXPECT_EQ(Trace(), NoAreaWarning("Update()"));

  Place(0);
  EXPECT_TRUE(Engine().GetAdvDoor(12, 4)->Update());
  EXPECT_EQ(WorldCalls(), (Calls{"LockDoor(12, true)", "ChangeDoorState(12, true, true)"}));
  EXPECT_TRUE(world.doors[12].open);

  // Closed again between areas: entering applies the close.
  Place(1);
  // The false answer only tells that no area was loaded; the close is remembered.
  EXPECT_FALSE(Engine().CloseDoor(1, 12, 4, false));
  Place(0);
  EXPECT_TRUE(Engine().GetAdvDoor(12, 4)->Update());
  EXPECT_FALSE(world.doors[12].open);
}

TEST_F(DoorTest, UpdateOfAnotherAreaSendsNothingAndARefusedStateIsReported) {
  Place(2);
  Engine().LockDoor(1, 12, 4);
  // Having nothing to apply here counts as success, unlike the case with no area loaded.
  EXPECT_TRUE(Engine().GetAdvDoor(12, 4)->Update());
  EXPECT_EQ(WorldCalls(), Calls{});
  Place(0);
  // Only the open or close call is refused, which is enough to make the whole Update fail.
  world.refuse.insert("ChangeDoorState");
  EXPECT_FALSE(Engine().GetAdvDoor(12, 4)->Update());
}

// The first argument is the scope: 1 for the quest, 2 for the chapter. Asking again with the same
// scope, door and area returns the same linker instead of a second one.
TEST_F(DoorTest, OneDoorPerScopeInAnArea) {
  Place(2);
  CAdvDoor* quest = Engine().GetOrMakeDoor(1, 12, 4);
  CAdvDoor* chapter = Engine().GetOrMakeDoor(2, 12, 4);
  ASSERT_TRUE(quest && chapter);
  EXPECT_NE(quest, chapter);
  EXPECT_EQ(Engine().GetOrMakeDoor(1, 12, 4), quest);
  EXPECT_EQ(Engine().GetOrMakeDoor(2, 12, 4), chapter);
  EXPECT_EQ(Engine().GetOrMakeDoor(3, 12, 4), nullptr);  // no such scope
  EXPECT_FALSE(Engine().LockDoor(3, 12, 4));
  // The chapter's door goes with the chapter, the quest's stays.
  Engine().CloseChapterLinkers();
  // The lookup takes no scope, so once the chapter's linker is gone it finds the quest's.
  EXPECT_EQ(Engine().GetAdvDoor(12, 4), quest);
  Engine().CloseQuestLinkers();
  EXPECT_EQ(Engine().GetAdvDoor(12, 4), nullptr);
}

}  // namespace
