// Doors: the state machine of a door record over a door entity with "open" and "close" states.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ObjManFixture.h"

namespace {

using namespace objmantest;

class DoorTest : public ObjManTest {
 protected:
  void SetUp() override {
    ObjManTest::SetUp();
    entity = Add(LIST_CHARACTERS, "porte1", "door", 50, 4, "porte");
  }
  // Runs the door entity until the awaited state's end calls the door back.
  void Settle() {
    for (int i = 0; i < 40 && door->m_nStatus != CDoor::kIdle; ++i) Frames(1);
  }
  int Count(const std::string& lines, const std::string& text) {
    int n = 0;
    for (size_t at = lines.find(text); at != std::string::npos; at = lines.find(text, at + 1)) ++n;
    return n;
  }
  RecordingEntite* entity = nullptr;
  CDoor* door = nullptr;
};

TEST_F(DoorTest, TheStateTable) {
  // From closed and open, each change slow or immediate: the state after the call, after the
  // entity's callback, and the event sent.
  const struct {
    bool open, immediate;
    uint32_t status;
    int32_t event;
    bool openAfter;
  } cases[] = {{false, false, CDoor::kOpening, 8, true},
               {false, true, CDoor::kIdle, -1, true},
               {true, false, CDoor::kClosing, 9, false},
               {true, true, CDoor::kIdle, -1, false}};
  int32_t number = 1;
  for (const auto& c : cases) {
    door = AddDoor(number++, entity, c.open, false);
    entity->m_Events.DeleteAll();
    EXPECT_TRUE(c.open ? door->Close(c.immediate) : door->Open(c.immediate));
    EXPECT_EQ(door->m_nStatus, c.status);
    if (c.event < 0) {
      EXPECT_EQ(entity->m_Events.GetHead(), nullptr);
      EXPECT_EQ(entity->m_StateName, c.openAfter ? "open" : "close");
    } else {
      ASSERT_NE(entity->m_Events.GetTail(), nullptr);
      EXPECT_EQ(entity->m_Events.GetTail()->m_nId, c.event);
      EXPECT_EQ(door->m_bOpen, c.open) << "unchanged until the entity calls back";
      Settle();
    }
    EXPECT_EQ(door->m_bOpen, c.openAfter);
    EXPECT_EQ(door->m_nStatus, CDoor::kIdle);
    man->m_Lists[LIST_DOORS].Remove(door);
    delete door;
  }
}

TEST_F(DoorTest, RefusalsAreLoggedOncePerCause) {
  door = AddDoor(1, entity, false, false);
  trace->Take();
  EXPECT_TRUE(door->Open(false));
  EXPECT_FALSE(door->Open(false));
  std::string lines = trace->Take();
  EXPECT_EQ(Count(lines,
                  "** WARNING: \xE9"
                  "chec CDoor[1]::Open(false) : porte verrouill\xE9"
                  "e ou pas pr\xEAte ou d\xE9j\xE0 ouverte...\n"),
            1);
  Settle();

  CDoor* locked = AddDoor(2, entity, false, true);
  trace->Take();
  EXPECT_FALSE(locked->Close(true));
  EXPECT_EQ(trace->Take(),
            "** WARNING: \xE9"
            "chec CDoor[2]::Close(true) : porte verrouill\xE9"
            "e...\n\r\n"
            "** WARNING: \xE9"
            "chec CDoor[2]::Close(true) : porte d\xE9j\xE0 ferm\xE9"
            "e...\n\r\n");
  EXPECT_FALSE(locked->Open(true));
  EXPECT_FALSE(locked->m_bOpen);

  // A callback with no change under way is logged and ignored.
  EXPECT_TRUE(door->Callback());
  EXPECT_TRUE(Count(trace->Take(), "CDoor[1]::Callback () : contexte inconnu (status=0)"));
}

TEST_F(DoorTest, ARefusedRegistrationSendsNothing) {
  // An entity whose automaton has no "open" state refuses the callback.
  Put(0, "AUT/simple.aut", State("pause", "", "") + "end\n");
  RecordingEntite* plain = Add(LIST_CHARACTERS, "porte2", "door", 51, 4, "simple");
  door = AddDoor(3, plain, true, false);
  EXPECT_TRUE(door->m_bOpen) << "created open without an open state: reported open";
  EXPECT_EQ(plain->m_StateName, "pause");
  door->m_bOpen = false;
  plain->m_Events.DeleteAll();
  trace->Take();
  EXPECT_FALSE(door->Open(false));
  EXPECT_EQ(plain->m_Events.GetHead(), nullptr);
  EXPECT_EQ(door->m_nStatus, CDoor::kIdle);
  EXPECT_TRUE(Count(trace->Take(), "CDoor[3]::Open(false) : callback refus\xE9"));
  // The door is not stuck: an immediate opening still works.
  EXPECT_TRUE(door->Open(true));
  EXPECT_TRUE(door->m_bOpen);
}

}  // namespace
