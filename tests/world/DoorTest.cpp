// Doors: the state machine of a door record over a door entity with "open" and "close" states,
// and the door's block of a saved game.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "ObjManFixture.h"
#include "TestSupport.h"
#include "common/Restore.h"
#include "common/Saver.h"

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

// A door's block of a saved game, written and read back through an archive of the test.
class DoorSaveTest : public ObjManTest {
 protected:
  void SetUp() override {
    ObjManTest::SetUp();
    Install("GAME/SAVES/USER01/readme.txt");
  }
  void TearDown() override {
    if (CSaver::IsOpen()) CSaver::Close();
    if (CRestore::IsOpen()) CRestore::Close();
    ObjManTest::TearDown();
  }
  std::string Archive(uint32_t slot) {
    return testsupport::ReadFileBytes(
        (tmp.Path() / ("overlay/c/GAME/SAVES/USER01/G0" + std::to_string(slot) + "c.SAV"))
            .string());
  }
  // The interpreter's section comes first in every save.
  static void Header() {
    CSaver::WriteSection("Int");
    CSaver::WriteUInt("Quest", 1);
    CSaver::WriteUInt("Chapt", 1);
  }
  // An archive holding one door block with the keys given ("true", "false", a number or else a
  // text); the door reads it.
  void ReadBlock(CDoor& door, const std::vector<std::pair<std::string, std::string>>& keys) {
    ASSERT_TRUE(CSaver::Create("SAVES\\", 1, 4, nullptr, false));
    Header();
    CSaver::WriteSection("Portes");
    CSaver::BeginBlock();
    CSaver::WriteString("Class", "Porte");
    CSaver::WriteInt("ID", door.m_nId);
    for (const auto& [key, value] : keys) {
      if (value == "true" || value == "false")
        CSaver::WriteBool(key.c_str(), value == "true");
      else if (std::isdigit(static_cast<unsigned char>(value[0])))
        CSaver::WriteUInt(key.c_str(), uint32_t(std::stoul(value)));
      else
        CSaver::WriteString(key.c_str(), value.c_str());
    }
    CSaver::EndBlock();
    ASSERT_TRUE(CSaver::Close());
    ASSERT_TRUE(CRestore::Open("SAVES\\", 1, 4, false));
    ASSERT_TRUE(CRestore::FindSection("Portes", false));
    CStrn className;
    uint32_t id = 0;
    ASSERT_TRUE(CRestore::NextObject(true, className, id));
    trace->Take();
    door.Restore();
    restoreTrace = trace->Take();
    CRestore::Close();
  }
  std::string restoreTrace;  // what the door's last Restore traced
};

TEST_F(DoorSaveTest, TheBlockHoldsItsFiveKeys) {
  auto* entity = Add(LIST_CHARACTERS, "porte1", "door", 50, 4, "porte");
  CDoor* door = AddDoor(3, entity, true, false);
  door->m_nStatus = CDoor::kClosing;
  ASSERT_TRUE(CSaver::Create("SAVES\\", 1, 2, nullptr, false));
  CSaver::WriteSection("Portes");
  EXPECT_TRUE(door->Save());
  ASSERT_TRUE(CSaver::Close());
  EXPECT_NE(Archive(2).find("[Portes]\r\n\r\n\r\n"
                            "    {\r\n"
                            "        Class\t\t\"Porte\"\r\n"
                            "        ID\t\t3\r\n"
                            "        Open\t\ttrue\r\n"
                            "        Locked\t\tfalse\r\n"
                            "        Status\t\t2\r\n"
                            "    }\r\n"),
            std::string::npos);
}

TEST_F(DoorSaveTest, RestoreStopsAtTheFirstMissingKey) {
  // The keys in the block; what the door holds after, starting from closed, unlocked and idle;
  // the key reported missing.
  const struct {
    std::vector<std::pair<std::string, std::string>> keys;
    bool open, locked;
    uint32_t status;
    const char* missing;
  } cases[] = {
      {{{"Open", "true"}, {"Locked", "true"}, {"Status", "2"}}, true, true, 2, nullptr},
      {{{"Locked", "true"}, {"Status", "1"}}, false, false, 0, "Open"},
      {{{"Open", "true"}, {"Status", "1"}}, true, false, 0, "Locked"},
      {{{"Open", "true"}, {"Locked", "true"}}, true, true, 0, "Status"},
      {{{"Open", "oui"}, {"Locked", "true"}, {"Status", "1"}}, false, false, 0, "Open"},
  };
  auto* entity = Add(LIST_CHARACTERS, "porte1", "door", 50, 4, "porte");
  int32_t number = 1;
  for (const auto& c : cases) {
    CDoor* door = AddDoor(number++, entity, false, false);
    ReadBlock(*door, c.keys);
    EXPECT_EQ(door->m_bOpen, c.open);
    EXPECT_EQ(door->m_bLocked, c.locked);
    EXPECT_EQ(door->m_nStatus, c.status);
    const std::string expected = c.missing ? "** WARNING: \xE9"
                                             "chec CDoor::Restore() : porte #" +
                                                 std::to_string(door->m_nId) + " : cl\xE9 '" +
                                                 c.missing + "' inexistante...\n\r\n"
                                           : "";
    EXPECT_EQ(restoreTrace, expected);
  }
}

TEST_F(DoorSaveTest, ADoorRestoredBusyWaitsForItsCallback) {
  auto* entity = Add(LIST_CHARACTERS, "porte1", "door", 50, 4, "porte");
  CDoor* door = AddDoor(1, entity, true, false);
  // Saved while it was opening.
  ReadBlock(*door, {{"Open", "false"}, {"Locked", "false"}, {"Status", "1"}});
  EXPECT_FALSE(door->Open(false));
  EXPECT_FALSE(door->Open(true));
  EXPECT_FALSE(door->Close(true));
  EXPECT_FALSE(door->m_bOpen);
  door->Callback();
  EXPECT_TRUE(door->m_bOpen);
  EXPECT_EQ(door->m_nStatus, CDoor::kIdle);
  EXPECT_TRUE(door->Close(true));
}

}  // namespace
