/*
 * Drives sub-dialogues through a fake world and checks what they send. The usual path is to build
 * exchanges of numbered lines, call Begin for the hero, then Step with a click or a skip, and read
 * back the queued messages as text and the calls made on the world. Reading the messages empties
 * the queue, so an expectation covers what was sent since the previous read. Gifts and uses also
 * file callbacks on the hero's animation states, which the tests fire with world.Play.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EventFixture.h"
#include "adventure/SubDial.h"

namespace {

using Lines = std::vector<std::vector<int32_t>>;

// Sub-dialogues spoken to character 33 in conversation 21, begun by the hero 9.
class SubDialTest : public EventFixture {
 protected:
  SubDialTest() {
    world.entities[33] = 0;
    world.positions[33] = CVector(0.0f, 0.0f, 4.0f);
  }
  // Numbers the exchanges from 1 and hangs the pairs on the first one, so pairs need at least one
  // exchange. SetPairs gets a bare pointer without a length, hence the closing pair: {{60, 1}}
  // goes in as (60, 1), (-1, -1).
  static void Exchanges(CNodeList& out, const Lines& lines,
                        std::vector<CExchangeList::Pair> pairs = {}) {
    int32_t number = 1;
    for (const auto& exchange : lines) {
      auto* x = new CExchangeList(number++);
      for (int32_t line : exchange) x->AddLine(line);
      out.Insert(x);
    }
    if (!pairs.empty()) {
      pairs.emplace_back(-1, -1);
      static_cast<CExchangeList*>(out.GetHead())->SetPairs(pairs.data());
    }
  }
  // Serves the classes that share this constructor signature; CSDGive and CSDUse take other
  // arguments and are built in their tests. The fixed 80 comes back in the final message
  // 7(80,0,0). Message 6 is queued when baseJeu is given, as the skipping test does with 81.
  template <class T>
  std::unique_ptr<CSubDial> Make(int32_t type, const Lines& lines,
                                 std::vector<CExchangeList::Pair> pairs = {},
                                 int32_t baseJeu = static_cast<int32_t>(U)) {
    CNodeList x;
    Exchanges(x, lines, std::move(pairs));
    auto sub = std::make_unique<T>(world, 5, type, 33, x, "", 0, U, 80, baseJeu, false, true);
    sub->m_nDialId = 21;
    return sub;
  }
  // The nodes are deleted once formatted, so a test that wants a payload has to read it before
  // this call.
  std::string Messages(CSubDial& s) {
    std::string out;
    for (CNode* n = s.Messages().GetHead(); n; n = n->GetNext())
      out += Format(*static_cast<CAEngineMsg*>(n));
    s.Messages().DeleteAll();
    return out;
  }
};

TEST_F(SubDialTest, AnEmptyFirstExchangeWaitsForTheNextClick) {
  auto sub = Make<CSDStand>(CSubDial::kStand, {{}, {100}});
  EXPECT_TRUE(sub->Begin(9));
  EXPECT_EQ(sub->m_bFirstEc, 1);
  EXPECT_EQ(Messages(*sub), "13(0,0,0) ");
  EXPECT_TRUE(sub->Step(9, 0.0f, false, false));  // no click: it waits
  EXPECT_EQ(Messages(*sub), "");
  EXPECT_TRUE(sub->Step(9, 0.0f, true, false));  // on to the second exchange
  EXPECT_EQ(sub->m_bFirstEc, 0);
  EXPECT_EQ(Messages(*sub), "13(0,0,0) ");
  EXPECT_TRUE(sub->Step(9, 0.0f, true, false));
  EXPECT_EQ(Messages(*sub), "5(100,88ff88,1) 13(1,0,0) ");
  EXPECT_FALSE(sub->Step(9, 0.0f, true, false));
  EXPECT_EQ(Messages(*sub), "13(0,0,0) 7(80,0,0) ");
  EXPECT_EQ(sub->m_nStatus, CSubDial::kFinished);
  EXPECT_EQ(sub->m_nCount, 1u);
  EXPECT_TRUE(sub->IsOnce());
}

// Return and closing types fall back to kNotBegun at their end, so Begin accepts them again;
// greeting and topic stay kFinished and refuse. For the two repeatable types the last check proves
// that a successful second Begin omits the pair (60, 1).
TEST_F(SubDialTest, WhichTypesPlayAgainAndTheirItemsComeOnce) {
  struct Row {
    const char* name;
    int32_t type;
    bool again;
  };
  const Row rows[] = {{"greeting", CSubDial::kStand, false},
                      {"topic", CSubDial::kSujet, false},
                      {"return", CSubDial::kRetour, true},
                      {"closing", CSubDial::kFin, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::unique_ptr<CSubDial> sub;
    if (r.type == CSubDial::kRetour)
      sub = Make<CSDRetour>(r.type, {{100}}, {{60, 1}});
    else if (r.type == CSubDial::kFin)
      sub = Make<CSDFin>(r.type, {{100}}, {{60, 1}});
    else if (r.type == CSubDial::kSujet)
      sub = Make<CSDSujet>(r.type, {{100}}, {{60, 1}});
    else
      sub = Make<CSDStand>(r.type, {{100}}, {{60, 1}});
    ASSERT_TRUE(sub->Begin(9));
    EXPECT_NE(Messages(*sub).find("1(60,1,0) "), std::string::npos);
    EXPECT_FALSE(sub->Step(9, 0.0f, true, false));
    EXPECT_EQ(sub->m_nStatus, r.again ? CSubDial::kNotBegun : CSubDial::kFinished);
    Messages(*sub);
    EXPECT_EQ(sub->Begin(9), r.again);
    // Given once: a second beginning hands out nothing.
    EXPECT_EQ(Messages(*sub).find("1(60,1,0)"), std::string::npos);
  }
}

// Begin speaks 100, the skip cuts the exchange short and the next click goes to 102, so 101 is not
// spoken.
TEST_F(SubDialTest, SkippingEndsTheLineAndMovesToTheNextExchange) {
  auto sub = Make<CSDStand>(CSubDial::kStand, {{100, 101}, {102}}, {}, 81);
  world.player = 9;
  sub->Begin(9);
  Messages(*sub);
  Acts();
  EXPECT_TRUE(sub->Step(9, 0.0f, false, true));
  EXPECT_EQ(Messages(*sub), "19(0,0,0) ");
  EXPECT_EQ(Acts(), Calls{"SendEvent(19, 33)"});
  EXPECT_TRUE(sub->Step(9, 0.0f, true, false));
  EXPECT_EQ(Messages(*sub), "5(102,88ff88,1) 13(1,0,0) ");
  // Skipping the last exchange finishes, with the notices of the conversation.
  EXPECT_FALSE(sub->Step(9, 0.0f, false, true));
  // The queue holds 19, 6 and 7 at this point, so the node after the head is message 6, the one
  // that carries the record.
  auto* notice = static_cast<CAEngineMsg*>(sub->Messages().GetHead()->GetNext());
  ASSERT_NE(notice->Payload(), nullptr);
  auto* record = static_cast<CBaseJeuRecord*>(notice->Payload());
  EXPECT_EQ(record->m_nId, 21);
  // The type sits above the lower sixteen bits, which hold the sub-dialogue's id 5.
  EXPECT_EQ(record->m_nPriority, (CSubDial::kStand << 16) | 5);
  EXPECT_EQ(record->m_nCharacter, 9);
  EXPECT_EQ(record->m_nReserved, 33u);
  EXPECT_EQ(record->m_Text, "pause");
  CVector where;
  record->m_Default.GetPosition(where, RootFrame);
  EXPECT_EQ(where.z, 4.0f);
  EXPECT_EQ(Messages(*sub), "19(0,0,0) 6(81,0,0)+record 7(80,0,0) ");
}

TEST_F(SubDialTest, TerminateOnAFinishedSubDialogueOnlyWarns) {
  auto sub = Make<CSDStand>(CSubDial::kStand, {{100}});
  EXPECT_TRUE(sub->Terminate());
  EXPECT_EQ(sub->m_nCount, 1u);
  EXPECT_FALSE(sub->Terminate());
  EXPECT_EQ(sub->m_nCount, 1u);
  // The literal is cut after \xE9 because a hex escape takes in as many hex digits as follow, and
  // the c of the next word is one.
  EXPECT_NE(Trace().find("** WARNING: \xE9"
                         "chec CSubDial[5]::Terminate() : session d\xE9j\xE0 "
                         "finie...\n"),
            std::string::npos);
}

// The height picks both the event and the state: 0 gives event 10 and "pick 0 - pause", 3 gives 13
// and "pick 3 - pause". Height 7 has no such state on the hero, yet the gift begins and queues the
// same messages.
TEST_F(SubDialTest, AGiftHandsTheObjectOverWithThePickOfItsHeight) {
  world.player = 9;
  struct Row {
    int32_t height;
    Calls acts;
  };
  const Row rows[] = {
      {0, {"SendEvent(10, -1)", "EntiteCallback(\"pick 0 - pause\", -1)"}},
      {3, {"SendEvent(13, -1)", "EntiteCallback(\"pick 3 - pause\", -1)"}},
      {7, {}},  // no such animation: nothing sent, nothing filed
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.height);
    CNodeList x;
    Exchanges(x, {{180}});
    CSDGive give(world, 8, 33, x, "", 0, U, static_cast<int32_t>(U), static_cast<int32_t>(U), false,
                 true, r.height, 55);
    Acts();
    ASSERT_TRUE(give.Begin(9));
    EXPECT_EQ(Messages(give), "5(180,88ff88,1) 13(1,0,0) 2(55,0,0) 20(1,0,0) ");
    EXPECT_EQ(Acts(), r.acts);
    EXPECT_TRUE(give.IsOnce());
    EXPECT_EQ(give.m_bAnimDone, 0);
    if (!r.acts.empty()) {
      world.Play(9, "pick " + std::to_string(r.height) + " - pause");
      EXPECT_EQ(give.m_bAnimDone, 1);
    }
  }
}

// The hero has a state "eteint", but the animation leaves its last name empty, so five callbacks
// are filed. Playing two states takes their nodes off and leaves three for the destructor to
// remove.
TEST_F(SubDialTest, AUseFilesItsMomentsAndForgetsThemWhenDeleted) {
  world.player = 9;
  world.Automate(9, {"utilise", "prend", "pose", "flamme", "eteint", "bruit"});
  world.LoadVFX(90);
  CNodeList x;
  Exchanges(x, {{200}});
  CSDUse::Anim anim{44, "utilise", 70, "prend", "pose", "bruit", "main", true, "flamme", ""};
  auto use = std::make_unique<CSDUse>(world, 6, 33, x, "", 0, 90, static_cast<int32_t>(U),
                                      static_cast<int32_t>(U), false, true, anim);
  Acts();
  ASSERT_TRUE(use->Begin(9));
  EXPECT_EQ(Acts(), (Calls{"EntiteCallback(\"utilise\", -1)", "SendEvent(44, -1)",
                           "EntiteCallback(\"prend\", -1)", "EntiteCallback(\"pose\", -1)",
                           "MoveVFXToEntite(90, 70, \"main\", 1)", "EntiteCallback(\"flamme\", -1)",
                           "EntiteCallback(\"bruit\", -1)"}));
  world.Play(9, "prend");
  world.Play(9, "utilise");
  EXPECT_EQ(use->m_bMoments[0], 1);  // link
  EXPECT_EQ(use->m_bMoments[4], 1);  // animation
  EXPECT_EQ(use->m_bMoments[1], 0);  // the unlink has its own state
  EXPECT_EQ(world.Filed(9), 3u);
  // Deleted with three nodes still filed: the hero keeps none of them.
  use.reset();
  EXPECT_EQ(world.Filed(9), 0u);
  world.Play(9, "pose");

  // An effect asked for on an accessory that does not exist is dropped.
  CNodeList y;
  world.LoadVFX(91);
  // The flag that puts the effect on the accessory is still set, so without an accessory the
  // constructor warns and stores U as the effect.
  anim.accessory = static_cast<int32_t>(U);
  CSDUse lone(world, 7, 33, y, "", 0, 91, static_cast<int32_t>(U), static_cast<int32_t>(U), false,
              true, anim);
  EXPECT_EQ(lone.m_nEffect, U);
  EXPECT_NE(Trace().find("** WARNING: CSDUse[ 7 ]::CSDUse() : FX sur accessoire inexistant"),
            std::string::npos);
}

}  // namespace
