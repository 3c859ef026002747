/*
 * Checks how the event server builds, files and looks up events, and how it passes commands and
 * sub-dialogues on to a dialogue. The test doubles write what they receive into strings, and the
 * fake sound device lists its calls, so most checks compare whole transcripts, order included.
 * Take also empties the device's list; a test calls it before the step it wants to observe. Events
 * registered with the server are left to it and are not deleted by the tests.
 */
#include <gtest/gtest.h>

#include <string>

#include "AdvTestSupport.h"
#include "ScriptedEvent.h"
#include "adventure/DialSeams.h"
#include "adventure/SrvEvt.h"
#include "interp/Engines.h"

namespace {

using interp::kUndefined;

// A test-only dialogue event: records the commands and queries it receives.
class ScriptedDial : public ScriptedEvent, public IEvtDial {
 public:
  ScriptedDial(IAdvWorld& world, const CEventDesc& desc) : ScriptedEvent(world, desc) {
    dialog = true;
  }
  // Sub-dialogues accepted by the server end up in these lists, and this is where they are freed.
  ~ScriptedDial() override {
    for (CNodeList& list : lists) list.DeleteAll();
  }
  bool Command(uint32_t code, uint32_t v1, uint32_t v2) override {
    seen +=
        "cmd " + std::to_string(code) + " " + std::to_string(v1) + " " + std::to_string(v2) + "; ";
    return true;
  }
  bool State(int32_t kind, uint32_t value, uint32_t& word) override {
    seen += "state " + std::to_string(kind) + " " + std::to_string(value) + "; ";
    // An arbitrary answer that the test expects to find unchanged in the caller's word after
    // DialState.
    word = 3;
    return true;
  }
  // The type is used directly as an index, so the caller must have checked that it is from 0 to
  // kTypes - 1.
  CNodeList& SubDials(int32_t type) override { return lists[type]; }
  int32_t Interlocutor() const override { return 33; }
  void SetInventories(int32_t object, int32_t topic) override {
    inventories = std::to_string(object) + " " + std::to_string(topic);
  }

  CNodeList lists[CSubDialBase::kTypes];
  std::string seen;
  std::string inventories;
};

// Writes its failure and its deletion to a log owned by the test, so its fate can still be read
// once the object is gone. The log must therefore outlive every instance.
class TestSubDial : public CSubDialBase {
 public:
  TestSubDial(uint32_t id, int32_t type, const char* sound, std::string* log)
      : CSubDialBase(id, type), m_sound(sound), m_log(log) {}
  ~TestSubDial() override { *m_log += "deleted " + std::to_string(Id()) + "; "; }
  const char* SoundName() const override { return m_sound; }
  void Failed(const char* text) override { *m_log += "failed \"" + std::string(text) + "\"; "; }

 private:
  const char* m_sound;
  std::string* m_log;
};

class ServerPlumbingTest : public AdvTest {
 protected:
  ServerPlumbingTest() : server(world, sound, queue) {
    server.m_nQuest = 1;
    server.m_nChapter = 2;
  }
  // A destructor body runs before the members are destroyed, so the queue is emptied while the
  // server still exists.
  ~ServerPlumbingTest() override { queue.DeleteAll(); }
  // Builds a dialogue the way a factory would, base description first and registration second. The
  // returned pointer is only for looking: the server holds the dialogue from here on.
  ScriptedDial* AddDial(uint32_t id, int32_t scope, uint32_t area) {
    CEvtDesc entry;
    entry.id = id;
    entry.area = area;
    CEventDesc d = server.BaseDesc(scope, entry);
    auto* dial = new ScriptedDial(world, d);
    CDialDesc desc;
    desc.trigger1 = 50;
    EXPECT_TRUE(server.RegisterDial(dial, desc));
    return dial;
  }

  std::string log;  // outlives the server, whose sub-dialogues write to it when deleted
  CNodeList queue;
  CSrvEvt server;
};

TEST_F(ServerPlumbingTest, TheEventsSessionHasAGroupPerScope) {
  CFakeAdvSound other;
  CFakeAdvWorld w;
  { CSrvEvt s(w, other, queue); }
  // The server lived in an inner block, so the end of its session is already in the list. The
  // session opens first, and the groups follow with the scope numbers 0, 1 and 2.
  EXPECT_EQ(other.Take(),
            (Calls{"NewSession(\"WORLDSND\\\")", "AddGroup(\"Game\", 0)", "AddGroup(\"Quest\", 1)",
                   "AddGroup(\"Chapter\", 2)", "~Session(\"WORLDSND\\\")"}));
  // Without a sound device there is no session and events have no sound.
  other.deviceOpen = false;
  CSrvEvt s(w, other, queue);
  EXPECT_EQ(s.Session(), nullptr);
  EXPECT_EQ(other.Take(), Calls{});
}

TEST_F(ServerPlumbingTest, AFactoryBuildsTheBaseFromTheEntryAndRegistersWithItsZone) {
  CEvtDesc entry;
  entry.id = 14;
  entry.area = 4;
  entry.status = false;
  entry.action = true;
  entry.comment = 120;
  entry.sound1 = "grince";
  entry.sound2 = 70;
  entry.baseJeu = 5;
  entry.baseDoc = 6;
  entry.persist = true;
  entry.curseur1 = 104;
  entry.curseur2 = true;
  // With no trigger given, the condition is expected in mode 1 and takes its zone from dist, 3
  // here, instead of a trigger number.
  entry.trigger = kUndefined;
  entry.dist = 3;
  entry.triggerEntity = 20;
  entry.orientation = 2;
  // Drops the calls made while the fixture's server was built, leaving only those of this event
  // for the check below.
  sound.Take();
  auto* e = new ScriptedEvent(world, server.BaseDesc(2, entry));
  ASSERT_TRUE(server.RegisterEntry(e, entry));
  EXPECT_EQ(e->Scope(), 2);
  EXPECT_EQ(e->m_nArea, 4u);
  EXPECT_FALSE(e->IsEnabled());
  EXPECT_EQ(e->m_bNeedsAction, 1);
  EXPECT_EQ(e->m_nSubTitle, 120);
  EXPECT_EQ(e->m_nSoundVolume, 70);
  EXPECT_EQ(e->m_nBaseJeuNotice, 5);
  EXPECT_EQ(e->m_nBaseDocNotice, 6);
  EXPECT_EQ(e->m_bRepeat, 1);
  EXPECT_EQ(e->m_nCursor, 104);
  EXPECT_EQ(e->m_bOwnCursor, 1);
  EXPECT_EQ(e->m_nEffect, kUndefined);
  EXPECT_EQ(sound.Take(), Calls{"AddSound(2, \"grince\", 14, 0)"});
  ASSERT_NE(e->Condition(), nullptr);
  EXPECT_EQ(e->Condition()->m_nMode, 1);
  EXPECT_EQ(e->Condition()->m_nZone, 3);
  EXPECT_EQ(e->Condition()->m_nTarget, 20);
  EXPECT_EQ(e->Condition()->m_nExtra, 2);
  EXPECT_EQ(server.GetEventInArea(14, 4), e);

  // The same id again in that area and scope: refused, and the factory answers false.
  auto* twin = new ScriptedEvent(world, server.BaseDesc(2, entry));
  EXPECT_FALSE(server.RegisterEntry(twin, entry));
}

TEST_F(ServerPlumbingTest, ADialogueTakesTheInventoryNumbersAndAnswersCommandsAndQueries) {
  // Both numbers must be set before the dialogue is registered, since it is handed them during
  // registration.
  server.m_nInvObject = 7;
  server.m_nInvTopic = 8;
  ScriptedDial* dial = AddDial(20, 2, 4);
  EXPECT_EQ(dial->inventories, "7 8");
  ScriptedEvent* plain = new ScriptedEvent(world, server.BaseDesc(0, CEvtDesc{}));
  plain->m_nArea = 4;

  EXPECT_TRUE(server.DialCommand(20, 4, 37, 2, 9));
  EXPECT_FALSE(server.DialCommand(20, 5, 37, 2, 9));  // another area
  EXPECT_TRUE(server.DialCommandById(20, 39, 0, 0));
  EXPECT_FALSE(server.DialCommandById(21, 39, 0, 0));
  uint32_t word = 0;
  EXPECT_TRUE(server.DialState(20, 4, 11, word));
  EXPECT_EQ(word, 3u);
  EXPECT_FALSE(server.DialState(99, 4, 11, word));
  // Only the calls that reached the dialogue appear. The attempts with area 5, id 21 and id 99
  // left no trace.
  EXPECT_EQ(dial->seen, "cmd 37 2 9; cmd 39 0 0; state 4 11; ");
  // An event that is not a dialogue takes no dialogue command.
  delete plain;
}

TEST_F(ServerPlumbingTest, ASubDialogueJoinsTheListOfItsTypeWithTheDialoguesSoundAndIds) {
  ScriptedDial* dial = AddDial(20, 2, 4);
  sound.Take();
  auto* sub = new TestSubDial(300, 4, "cloche", &log);
  ASSERT_TRUE(server.AddSubDial(4, 2, 20, sub));
  // The type given to the constructor, 4, picks the list. The level given to AddSubDial, 2,
  // becomes the sound group.
  EXPECT_EQ(dial->lists[4].GetHead(), sub);
  EXPECT_EQ(sub->m_pSession, server.Session());
  EXPECT_NE(sub->m_pSound, nullptr);
  EXPECT_EQ(sub->m_nGroup, 2);
  EXPECT_EQ(sub->m_nInterlocutor, 33);
  EXPECT_EQ(sub->m_nDialId, 20u);
  EXPECT_EQ(sound.Take(), Calls{"AddSound(2, \"cloche\", 300, 0)"});

  // Without a sound name, no sound; a name leaving the sounds folder is refused.
  auto* quiet = new TestSubDial(301, 0, "", &log);
  ASSERT_TRUE(server.AddSubDial(4, 2, 20, quiet));
  auto* outside = new TestSubDial(302, 0, "../x", &log);
  ASSERT_TRUE(server.AddSubDial(4, 2, 20, outside));
  // Only the sound is refused: the sub-dialogue itself was accepted and AddSubDial answered true.
  EXPECT_EQ(outside->m_pSound, nullptr);
  EXPECT_EQ(sound.Take(), Calls{});

  // Wrong area, wrong scope level, unknown dialogue, a type outside the lists: told and deleted.
  const struct {
    uint32_t area;
    int32_t level;
    uint32_t dial;
    int32_t type;
  } refused[] = {{5, 2, 20, 0}, {4, 1, 20, 0}, {4, 2, 21, 0}, {4, 2, 20, 7}};
  // Each row spoils one value of a call that would succeed: area 4, level 2, dialogue 20, type 0.
  for (const auto& r : refused) {
    log.clear();
    EXPECT_FALSE(
        server.AddSubDial(r.area, r.level, r.dial, new TestSubDial(400, r.type, "", &log)));
    // Comparing the whole log also fixes the order: the sub-dialogue is told of the failure while
    // it still exists, then deleted once.
    EXPECT_EQ(log, "failed \"\"; deleted 400; ");
  }
}

}  // namespace
