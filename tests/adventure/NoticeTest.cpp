/*
 * Checks how engine activations become messages in notice lists. An entry activation wraps its
 * event numbers, flags, quest, chapter and the player's position in a record carried as the
 * message's payload, while document activations and posted messages carry plain values and no
 * payload. The tests read the lists from the head, since the order of posting has to be kept, and
 * one of them takes a payload over to check its ownership.
 */
#include <gtest/gtest.h>

#include "AdvTestSupport.h"
#include "interp/Engines.h"

namespace {

using interp::kUndefined;

class NoticeTest : public AdvTest {};

TEST_F(NoticeTest, BaseJeuEntriesGoStraightToTheirNoticesWithThePlayersFrame) {
  // The player's position, quest and chapter are set before the activations because the records
  // are expected to hold them.
  world.player = 9;
  world.positions[9] = CVector(1.5f, -2.0f, 3.0f);
  Engine().m_nQuest = 2;
  Engine().m_nChapter = 5;
  struct Case {
    const char* command;
    uint32_t entry, event, subEvent;
    bool flag1, flag2;
  };
  // The event number ends up in the record's m_nId and the sub-event in m_nPriority, so the
  // SUBEVENT row gives 7 and 3; a number that was not given stays kUndefined.
  const Case cases[] = {
      {"BASIC", 40, kUndefined, kUndefined, false, false},
      {"EVENT", 41, 7, kUndefined, false, false},
      {"SUBEVENT", 42, 7, 3, false, false},
      {"CTR", 43, 8, kUndefined, false, true},
  };
  for (const Case& c : cases)
    Engine().ActivateBaseJeu(c.entry, c.event, c.subEvent, c.flag1, c.flag2);

  ASSERT_EQ(Engine().m_BaseJeuNotices.GetCount(), 4);
  CNode* node = Engine().m_BaseJeuNotices.GetHead();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    auto* msg = static_cast<CAEngineMsg*>(node);
    EXPECT_EQ(msg->Kind(), CAEngineMsg::kBaseJeu);
    EXPECT_EQ(msg->m_nValue1, c.entry);
    auto* record = static_cast<CBaseJeuRecord*>(msg->Payload());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(static_cast<uint32_t>(record->m_nId), c.event);
    EXPECT_EQ(static_cast<uint32_t>(record->m_nPriority), c.subEvent);
    EXPECT_EQ(record->m_nCharacter, 9);
    EXPECT_EQ(record->m_nReserved, kUndefined);
    CVector position;
    record->m_Frame.GetPosition(position, RootFrame);
    EXPECT_EQ(position.x, 1.5f);
    EXPECT_EQ(position.y, -2.0f);
    EXPECT_EQ(position.z, 3.0f);
    // The second frame of the record stays at the origin here, unlike m_Frame, which holds the
    // player's place.
    record->m_Default.GetPosition(position, RootFrame);
    EXPECT_EQ(position.x, 0.0f);
    EXPECT_EQ(record->m_bFlag1, c.flag1);
    EXPECT_EQ(record->m_bFlag2, c.flag2);
    EXPECT_EQ(record->m_nQuest, 2u);
    EXPECT_EQ(record->m_nChapter, 5u);
    EXPECT_TRUE(record->m_Text.IsEmpty());
    EXPECT_TRUE(record->m_TextW.IsEmpty());
    EXPECT_EQ(record->m_nZero, 0u);
    node = node->GetNext();
  }
  // One frame query for each of the four activations, and no other call to the world.
  EXPECT_EQ(WorldCalls(), Calls(4, "EntiteFrame(9)"));

  // The reader takes the record over; notices left unread are deleted with their records.
  auto* first = static_cast<CAEngineMsg*>(Engine().m_BaseJeuNotices.GetHead());
  Engine().m_BaseJeuNotices.Remove(first);
  // The payload moves into the unique_ptr, so the record outlives the message deleted on the next
  // line. It is the BASIC entry, whose sub-event was undefined.
  std::unique_ptr<CNode> record = first->TakePayload();
  delete first;
  EXPECT_EQ(record->m_nPriority, static_cast<int32_t>(kUndefined));
}

TEST_F(NoticeTest, NoPlayerStillGivesAnEntry) {
  Engine().ActivateBaseJeu(40, kUndefined, kUndefined, false, false);
  // \xE9 is the single Latin-1 byte for é; the log is compared byte by byte, so a UTF-8 é would
  // not match.
  EXPECT_NE(Trace().find("entit\xE9 #-1 inexistante"), std::string::npos);
  ASSERT_EQ(Engine().m_BaseJeuNotices.GetCount(), 1);
  auto* msg = static_cast<CAEngineMsg*>(Engine().m_BaseJeuNotices.GetHead());
  // Without a player the failed lookup is only logged; the entry is still posted, with -1 as its
  // character.
  EXPECT_EQ(static_cast<CBaseJeuRecord*>(msg->Payload())->m_nCharacter, -1);
}

TEST_F(NoticeTest, DocumentsAndPostedMessagesKeepTheirOrderAndValues) {
  Engine().ActivateBaseDoc(12);
  Engine().ActivateBaseDoc(13);
  CNodeList queue;
  PostMsg(queue, CAEngineMsg::kSubTitle, 500, 0x88FF88);
  PostMsg(queue, CAEngineMsg::kPutItem, 3, 0);
  struct Expected {
    const CNodeList* list;
    int32_t index, kind;
    uint32_t v1, v2, v3;
  };
  // The third value was not passed to PostMsg() and has to read as 0. The index counts within a
  // row's own list, so both lists start at 0.
  const Expected expected[] = {
      {&Engine().m_BaseDocNotices, 0, CAEngineMsg::kBaseDoc, 12, 0, 0},
      {&Engine().m_BaseDocNotices, 1, CAEngineMsg::kBaseDoc, 13, 0, 0},
      {&queue, 0, CAEngineMsg::kSubTitle, 500, 0x88FF88, 0},
      {&queue, 1, CAEngineMsg::kPutItem, 3, 0, 0},
  };
  for (const Expected& e : expected) {
    auto* msg = static_cast<CAEngineMsg*>(e.list->GetAt(e.index));
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(msg->Kind(), e.kind);
    EXPECT_EQ(msg->m_nValue1, e.v1);
    EXPECT_EQ(msg->m_nValue2, e.v2);
    EXPECT_EQ(msg->m_nValue3, e.v3);
    EXPECT_EQ(msg->Payload(), nullptr);
  }
}

}  // namespace
