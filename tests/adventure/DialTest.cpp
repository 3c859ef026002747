/*
 * Drives conversations run by run and compares the messages they post, the acts asked of the
 * characters and the resulting status and mode. Many tests build a conversation by hand from
 * sub-dialogues and push it on with Talk(); one lets the server's factories build it, and the last
 * two run whole engine frames. A conversation opens when the hero is in its zone, plays
 * sub-dialogues on clicks, and closes when he leaves or when it is disabled or aborted. Messages()
 * and Acts() empty what they return, so a call whose result is ignored clears the way for the next
 * comparison.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "EventFixture.h"
#include "adventure/EvtDial.h"
#include "adventure/Perso.h"
#include "adventure/SrvEvt.h"
#include "adventure/SubDial.h"

namespace {

using Lines = std::vector<std::vector<int32_t>>;

// A conversation 21 with character 33 (the target of its zone), topics in inventory 1 and
// objects in inventory 0. The hero 9 holds topic 7 and object 55; turns are instant.
class DialTest : public EventFixture {
 protected:
  DialTest() : hero(0, 9, 4, 1, U, U, true, true, true, &world) {
    hero.Detach();
    hero.AddInvent(0);
    hero.AddInvent(1);
    hero.GetInvent(0)->AddItem(55);
    hero.GetInvent(1)->AddItem(7);
    world.entities[33] = 0;
    world.Automate(33, {"aauto 1"});
    world.instantTurns = true;
  }
  CEventDesc DialDesc() {
    CEventDesc d;
    d.id = 21;
    d.area = 4;
    d.needsAction = true;
    return d;
  }
  // Exchanges from lines; the pairs go to the first exchange.
  static void Exchanges(CNodeList& out, const Lines& lines,
                        std::vector<CExchangeList::Pair> pairs = {}) {
    int32_t number = 1;
    for (const auto& exchange : lines) {
      auto* x = new CExchangeList(number++);
      for (int32_t line : exchange) x->AddLine(line);
      out.Insert(x);
    }
    if (!pairs.empty()) {
      // SetPairs() gets a bare pointer with no length, so the (-1, -1) pair marks the end. The
      // pairs go on the head of the list, so lines must hold at least one exchange when pairs are
      // given.
      pairs.emplace_back(-1, -1);
      static_cast<CExchangeList*>(out.GetHead())->SetPairs(pairs.data());
    }
  }
  // Character 33 is fixed as the sub-dialogue's interlocutor, even in the test that gives the
  // conversation another partner. The pointer is returned so that a test can change the
  // sub-dialogue after it has joined.
  template <class T>
  T* Add(CEvtDial& dial, uint32_t id, int32_t type, const Lines& lines,
         std::vector<CExchangeList::Pair> pairs = {}, bool ends = false) {
    CNodeList x;
    Exchanges(x, lines, std::move(pairs));
    auto* sub = new T(world, id, type, 33, x, "", 0, U, static_cast<int32_t>(U),
                      static_cast<int32_t>(U), ends, true);
    Join(dial, sub);
    return sub;
  }
  CSDGive* AddGive(CEvtDial& dial, uint32_t id, int32_t object, const Lines& lines) {
    CNodeList x;
    Exchanges(x, lines);
    auto* sub = new CSDGive(world, id, 33, x, "", 0, U, static_cast<int32_t>(U),
                            static_cast<int32_t>(U), false, true, 1, object);
    Join(dial, sub);
    return sub;
  }
  // The list is chosen by the sub-dialogue's own type, so a CSDStand made with kUse lands among
  // the used objects.
  static void Join(CEvtDial& dial, CSubDial* sub) {
    dial.SubDials(sub->Type()).Insert(sub);
    sub->m_nDialId = dial.Id();
  }
  // The greeting 1 (two exchanges, an item with the first), topic 7, the gift of object 55,
  // the closing line 9 and the return line 4.
  void Standard(CEvtDial& dial) {
    // Line numbers differ between the sub-dialogues, so a 5(...) message tells which one is
    // playing: 5(170,...) is the topic, 5(180,...) the gift.
    Add<CSDStand>(dial, 1, CSubDial::kStand, {{100, 101}, {102}}, {{60, 0}});
    Add<CSDSujet>(dial, 7, CSubDial::kSujet, {{170}});
    AddGive(dial, 8, 55, {{180}});
    Add<CSDFin>(dial, 9, CSubDial::kFin, {{190}});
    Add<CSDRetour>(dial, 4, CSubDial::kRetour, {{140}});
  }
  // Replaces the conversation held by the fixture and destroys the earlier one, so a reference
  // from an earlier call must not be used afterwards.
  CEvtDial& Make(bool aauto = true) {
    dial = std::make_unique<CEvtDial>(world, DialDesc(), 33, aauto);
    Wire(*dial, 33);
    dial->SetInventories(0, 1);
    return *dial;
  }
  // One run with the hero acting; an item and inventory of -1 mean that nothing was chosen. Run()
  // takes them before browse, unlike the parameters here.
  int32_t Talk(bool action, bool browse = false, int32_t item = -1, int32_t inventory = -1) {
    return Run(*dial, action, item, inventory, browse, false, &hero);
  }

  CPerso hero;
  std::unique_ptr<CEvtDial> dial;
};

TEST_F(DialTest, AConversationFromGreetingToReturn) {
  CEvtDial& d = Make();
  Standard(d);
  EXPECT_EQ(d.m_nKind, 6);
  enum Op { kRun, kAbort, kEnableAndRun };
  struct Row {
    const char* name;
    Op op;
    const char* play;  // a state the hero reaches first
    bool action, browse;
    int32_t item, inventory;
    const char* messages;
    int32_t status, mode;
  };
  const Row rows[] = {
      {"entering the zone stops the interlocutor and opens", kRun, "", false, false, -1, -1,
       "14(1,33,0) ", 1, 0},
      {"a click: the greeting's first line and its item", kRun, "", true, false, -1, -1,
       "1(60,0,0) 5(100,88ff88,1) 13(1,0,0) ", 5, 0},
      {"a click shows the next line", kRun, "", false, true, -1, -1, "5(101,88ff88,1) 13(1,0,0) ",
       5, 0},
      {"the end of the first exchange", kRun, "", false, true, -1, -1, "13(0,0,0) ", 5, 0},
      {"the second exchange", kRun, "", false, true, -1, -1, "5(102,88ff88,1) 13(1,0,0) ", 5, 0},
      {"the greeting ends: the choice, topics and objects", kRun, "", false, true, -1, -1,
       "13(0,0,0) 15(1,0,0) 3(7,1,2) 15(1,1,0) ", 1, 1},
      {"a topic chosen", kRun, "", true, false, 7, 1, "3(7,1,1) 5(170,88ff88,1) 13(1,0,0) ", 5, 4},
      {"the topic ends and is spent", kRun, "", false, true, -1, -1, "13(0,0,0) 15(1,0,0) ", 1, 4},
      {"an object given", kRun, "", true, false, 55, 0,
       "5(180,88ff88,1) 13(1,0,0) 2(55,0,0) 20(1,0,0) ", 5, 5},
      {"the gift ends", kRun, "pick 1 - pause", false, true, -1, -1, "13(0,0,0) 15(1,0,0) ", 1, 1},
      {"no greeting left: the closing line", kRun, "", true, false, -1, -1,
       "5(190,88ff88,1) 13(1,0,0) ", 5, 3},
      {"aborted during the closing line", kAbort, "", false, false, -1, -1, "14(0,33,0) 3(7,1,1) ",
       0, 2},
      {"enabled again: the return line", kEnableAndRun, "", true, false, -1, -1,
       "14(1,33,0) 5(140,88ff88,1) 13(1,0,0) ", 5, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    if (*r.play) world.Play(9, r.play);
    if (r.op == kAbort) {
      // Code 38 also disables the conversation, so the next row must enable it first. The mode is
      // left at 2, which makes that run begin with the return line.
      EXPECT_TRUE(d.Command(38, 0, 0));
      EXPECT_FALSE(d.IsEnabled());
    } else {
      if (r.op == kEnableAndRun) d.Enable(true);
      EXPECT_EQ(Talk(r.action, r.browse, r.item, r.inventory), CEvent::kResultKeep);
    }
    EXPECT_EQ(Messages(d), r.messages);
    EXPECT_EQ(d.m_nStatus, r.status);
    EXPECT_EQ(d.m_nMode, r.mode);
  }
  EXPECT_NE(Trace().find("INFO: CEvtDial[21]::Abort()\n"), std::string::npos);
  EXPECT_EQ(world.Filed(9), 0u);
}

TEST_F(DialTest, TheControlCodes) {
  CEvtDial& d = Make();
  Standard(d);
  Add<CSDStand>(d, 2, CSubDial::kUse, {{200}});  // a used object, filed as such
  // Packs the state into one string. Types are walked in ascending order and a type without a
  // sub-dialogue adds no digit, so type 1 leaves no gap. In 0--e:111011 the fourth digit is 0:
  // topic 7 is off.
  auto flags = [&] {
    std::string out = std::to_string(d.m_nMode) + (d.m_bOnce ? "o" : "-") +
                      (d.m_bQuit ? "q" : "-") + (d.IsEnabled() ? "e" : "-") + ":";
    for (int32_t type = 0; type < CSubDialBase::kTypes; ++type)
      for (CNode* n = d.SubDials(type).GetHead(); n; n = n->GetNext())
        out += static_cast<CSubDial*>(n)->IsActive() ? "1" : "0";
    return out;
  };
  struct Row {
    uint32_t code, value;
    bool answer;
    const char* after;  // Mode, Once, quit, enabled: STAND RETOUR FIN SUJET GIVE USE
  };
  // Up to code 19 the rows come in pairs, off then on, so each pair restores the state for the
  // next. The value is the sub-dialogue's id, and id 99 finds no greeting. Code 39 raises the quit
  // flag, which stays up in the rows after it; code 40 copies its value into Once.
  const Row rows[] = {
      {3, 7, true, "0--e:111011"},  {2, 7, true, "0--e:111111"},  {16, 7, true, "0--e:111011"},
      {15, 7, true, "0--e:111111"}, {5, 4, true, "0--e:101111"},  {4, 4, true, "0--e:111111"},
      {12, 1, true, "0--e:011111"}, {11, 1, true, "0--e:111111"}, {14, 9, true, "0--e:110111"},
      {13, 9, true, "0--e:111111"}, {18, 2, true, "0--e:111110"}, {17, 2, true, "0--e:111111"},
      {20, 8, true, "0--e:111101"}, {19, 8, true, "0--e:111111"}, {12, 99, false, "0--e:111111"},
      {39, 0, true, "0-qe:111111"}, {40, 1, true, "0oqe:111111"}, {40, 0, true, "0-qe:111111"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    EXPECT_EQ(d.Command(r.code, r.value, 0), r.answer);
    EXPECT_EQ(flags(), r.after);
  }
  // Codes without an effect answer true and change nothing.
  const std::string before = flags();
  for (uint32_t code : std::initializer_list<uint32_t>{0, 1, 6, 7, 8, 9, 10, 21, 25, 30, 37, 41}) {
    SCOPED_TRACE(code);
    EXPECT_TRUE(d.Command(code, 7, 0));
    EXPECT_EQ(flags(), before);
  }
}

TEST_F(DialTest, TheStateQueries) {
  CEvtDial& d = Make();
  Standard(d);
  auto* topic = static_cast<CSubDial*>(d.SubDials(CSubDial::kSujet).GetHead());
  topic->m_nCount = 2;
  topic->m_bOnce = 1;
  struct Row {
    int32_t kind;
    uint32_t value, word;
    bool answer;
    uint32_t wordAfter;
  };
  // The word is both input and output. Kind 4 returns the topic's count, 2, through it, while kind
  // 16 reads from it the type to search and leaves it alone. Kind 17 answers false yet still
  // writes 33, so the answer alone does not tell whether the word changed.
  const Row rows[] = {
      {4, 7, 0, true, 2},                             // the topic has been played twice
      {1, 1, 0, false, 0},                            // the greeting not yet
      {1, 7, 5, false, 5},                            // no greeting 7
      {16, 9, 3, true, 3},                            // FIN 9 exists
      {16, 9, 2, false, 2},                           // not among the returns
      {16, 9, 40, false, 40}, {17, 0, 0, false, 33},  // the interlocutor
      {9, 1, 0, false, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.kind);
    uint32_t word = r.word;
    EXPECT_EQ(d.State(r.kind, r.value, word), r.answer);
    EXPECT_EQ(word, r.wordAfter);
  }
}

TEST_F(DialTest, SomeInterlocutorsWaitForTheHerosStance) {
  for (int32_t partner : {13, 17, 33}) {
    SCOPED_TRACE(partner);
    world.entities[partner] = 0;
    // An earlier round can leave the hero in pause02, the very stance being waited for, so he is
    // put back to the plain pause.
    world.automata[9].current = "pause";
    world.automata[9].pauseLevel = 0;
    dial = std::make_unique<CEvtDial>(world, DialDesc(), partner, false);
    Wire(*dial, partner);
    dial->SetInventories(0, 1);
    Add<CSDStand>(*dial, 1, CSubDial::kStand, {{100}});
    Talk(false);
    Messages(*dial);
    Acts();
    const bool waits = partner != 33;
    EXPECT_EQ(Talk(true), waits ? 0 : CEvent::kResultKeep);
    const Calls acts = Acts();
    if (waits) {
      // Only the last three acts are compared, so acts asked for before them do not matter here.
      EXPECT_EQ(Calls(acts.end() - 3, acts.end()),
                (Calls{"ForcePause(9, -1, true)", "SetPauseLevel(9, 2)", "QueueEvent(9, 23)"}));
      EXPECT_EQ(dial->m_nStatus, CEvtDial::kOpen);
      EXPECT_EQ(Talk(false), 0);  // still not in the stance
      EXPECT_EQ(Messages(*dial), "");
      world.Play(9, "pause02");
      // No second click is needed: the one that asked for the stance still counts, and reaching
      // pause02 is enough to start the line.
      EXPECT_EQ(Talk(false), CEvent::kResultKeep);
    }
    EXPECT_EQ(Messages(*dial), "5(100,88ff88,1) 13(1,0,0) ");
    EXPECT_EQ(dial->m_nStatus, CEvtDial::kTalking);
    EXPECT_FALSE(shared.dialStance);
  }
}

TEST_F(DialTest, ADisableDuringTheConversationClosesItOnTheNextRun) {
  CEvtDial& d = Make(false);
  Standard(d);
  Talk(false);
  Talk(true);
  ASSERT_EQ(d.m_nStatus, CEvtDial::kTalking);
  Messages(d);
  Acts();
  d.Enable(false);
  EXPECT_TRUE(d.IsEnabled());
  // While a sub-dialogue plays, Enable(false) just sets a pending mark, and the conversation still
  // counts as enabled. The next run sends the dialogue off, returns to idle and applies the
  // disable.
  EXPECT_EQ(d.m_bDisablePending, 1);
  EXPECT_EQ(Talk(false), 0);
  EXPECT_EQ(Messages(d), "14(0,33,0) 3(7,1,1) ");
  EXPECT_EQ(d.m_nStatus, CEvtDial::kIdle);
  EXPECT_EQ(d.m_nMode, 0);  // a greeting cut short leaves the mode
  EXPECT_FALSE(d.IsEnabled());
  EXPECT_EQ(Acts(), Calls{"ForcePause(9, -1, true)"});
  // Idle, a disable is at once.
  d.Enable(true);
  d.Enable(false);
  EXPECT_FALSE(d.IsEnabled());
}

TEST_F(DialTest, TheInterlocutorGoesBackToItsOwnBehaviour) {
  CEvtDial& d = Make(true);
  Standard(d);
  Talk(false);
  Messages(d);
  // The hero walks away while the conversation is open.
  world.inTrigger.clear();
  EXPECT_EQ(Talk(false), CEvent::kResultKeep);
  EXPECT_EQ(Messages(d), "3(7,1,1) 14(0,33,0) 16(1,33,21) ");
  EXPECT_EQ(d.m_nStatus, CEvtDial::kClosing);
  // Until the engine answers (code 39), it asks again.
  EXPECT_EQ(Talk(false), CEvent::kResultKeep);
  EXPECT_EQ(Messages(d), "16(1,33,21) ");
  Acts();
  // Code 39 does not change the status itself; the next run does, sending event 18 to character 33
  // twice.
  EXPECT_TRUE(d.Command(39, 0, 0));
  EXPECT_EQ(Talk(false), CEvent::kResultKeep);
  EXPECT_EQ(Acts(), (Calls{"SendEvent(18, 33)", "SendEvent(18, 33)"}));
  EXPECT_EQ(d.m_nStatus, CEvtDial::kReturning);
  // The return ends when 33 plays aauto 1 again, the state the constructor gave to Automate().
  world.Play(33, "aauto 1");
  EXPECT_EQ(Talk(false), 0);
  EXPECT_EQ(d.m_nStatus, CEvtDial::kIdle);

  // Without the return to autonomy the closing is over in one run.
  CEvtDial& plain = Make(false);
  Standard(plain);
  // The zone was emptied above, so the hero is put back before this conversation can open.
  world.inTrigger.insert({9, 50});
  Talk(false);
  world.inTrigger.clear();
  EXPECT_EQ(Talk(false), CEvent::kResultKeep);
  EXPECT_EQ(Talk(false), 0);
  EXPECT_EQ(Messages(plain), "14(1,33,0) 3(7,1,1) 14(0,33,0) ");
  EXPECT_EQ(plain.m_nStatus, CEvtDial::kIdle);
}

TEST_F(DialTest, AbortByStatus) {
  struct Row {
    int32_t status;
    const char* messages;
  };
  // Of these statuses, just the open one, 1, owes a dialogue off; all the rows end idle and
  // disabled. An abort during a playing line, status 5, is part of the story test above.
  const Row rows[] = {{0, ""}, {1, "14(0,33,0) "}, {2, ""}, {3, ""}, {4, ""}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.status);
    CEvtDial& d = Make();
    Standard(d);
    d.m_nStatus = r.status;
    d.Abort();
    EXPECT_EQ(Messages(d), r.messages);
    EXPECT_EQ(d.m_nStatus, 0);
    EXPECT_FALSE(d.IsEnabled());
    EXPECT_NE(Trace().find("INFO: CEvtDial[21]::Abort()\n"), std::string::npos);
  }
}

TEST_F(DialTest, NothingToBeginEndsTheAttempt) {
  struct Row {
    const char* name;
    bool standActive, finActive, once;
    const char* warning;
  };
  // m_bOnce decides where the attempt fails: a first conversation in BeginDefault(), with neither
  // greeting nor closing line to play, a resumed one in BeginSubDial(), where the active closing
  // line does not help.
  const Row rows[] = {
      {"first greeting and closing line off", false, false, false,
       "CEvtDial[21]::BeginDefault() : arbo dialogues invalide"},
      {"resumed with no greeting left", false, true, true,
       "CEvtDial[21]::BeginSubDial() : arbo dialogues invalide"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CEvtDial& d = Make(false);
    Add<CSDStand>(d, 1, CSubDial::kStand, {{100}})->SetActive(r.standActive);
    Add<CSDStand>(d, 2, CSubDial::kStand, {{101}});
    // The second greeting is kept out through its node flag, so neither greeting can start in
    // either row.
    d.SubDials(CSubDial::kStand).GetHead()->GetNext()->m_bFlag = 0;
    Add<CSDFin>(d, 9, CSubDial::kFin, {{190}})->SetActive(r.finActive);
    d.m_bOnce = r.once;
    Talk(false);
    Acts();
    EXPECT_EQ(Talk(true), 0);
    EXPECT_EQ(Messages(d), "14(1,33,0) 14(0,33,0) ");
    EXPECT_EQ(d.m_nStatus, CEvtDial::kIdle);
    const Calls acts = Acts();
    EXPECT_EQ(acts.back(), "ForcePause(9, -1, true)");
    EXPECT_NE(Trace().find(r.warning), std::string::npos);
  }
}

TEST_F(DialTest, AGiftNobodyWaitsForEndsTheAttemptQuietly) {
  CEvtDial& d = Make(false);
  Standard(d);
  Talk(false);
  Messages(d);
  Acts();
  // Object 56 matches no gift, as Standard() has just the one for 55. The attempt ends idle but
  // leaves the mode at the choice.
  EXPECT_EQ(Talk(true, false, 56, 0), 0);
  EXPECT_EQ(Messages(d), "");  // no dialogue off either
  EXPECT_EQ(d.m_nStatus, CEvtDial::kIdle);
  EXPECT_EQ(d.m_nMode, CEvtDial::kChoice);
  EXPECT_EQ(Acts().back(), "ForcePause(9, -1, true)");
}

TEST_F(DialTest, StartAtBeginsTheNamedSubDialogue) {
  CEvtDial& d = Make();
  Standard(d);
  Add<CSDSujet>(d, 6, CSubDial::kSujet, {{160}});
  // The start point is packed into one number, type in the upper 16 bits and id in the lower: (4
  // << 16) | 6 is 262150. The run answers 0 although the topic is now playing.
  EXPECT_EQ(d.RunTimed(0, 0, 0.0f, (CSubDial::kSujet << 16) | 6, 0, 0), 0);
  EXPECT_EQ(d.m_nStatus, CEvtDial::kTalking);
  EXPECT_EQ(d.m_nMode, CSubDial::kSujet);
  EXPECT_EQ(d.m_nSub, 6u);
  EXPECT_TRUE(d.m_bOnce && d.m_bGone == 0);
  // Starting at topic 6 leaves topic 7 inactive. No dialogue on is posted either: the messages
  // begin with the topic itself.
  EXPECT_FALSE(d.Find(CSubDial::kSujet, 7)->IsActive());
  EXPECT_EQ(Messages(d), "3(6,1,1) 5(160,88ff88,1) 13(1,0,0) ");
  // A type past the seven lists is refused.
  CEvtDial& other = Make();
  other.StartAt(9u << 16);
  EXPECT_EQ(other.m_nStatus, CEvtDial::kIdle);
}

TEST_F(DialTest, TheFactoriesBuildTheConversation) {
  CNodeList engineQueue;
  CSrvEvt server(world, sound, engineQueue);
  // These differ from the fixture's 0 and 1, so finding them in the conversation shows that they
  // came from the server.
  server.m_nInvObject = 3;
  server.m_nInvTopic = 4;
  server.ChangeLieu(4);
  CDialDesc entry;
  entry.id = 21;
  entry.area = 4;
  entry.entite = 33;
  entry.dist1 = 500;
  entry.triggerEntity = 33;
  entry.aauto = false;
  ASSERT_TRUE(server.CreateEvtDial(0, entry));
  auto* d = dynamic_cast<CEvtDial*>(server.GetEvent(21));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->m_nKind, 6);
  EXPECT_EQ(d->m_nInvObject, 3);
  EXPECT_EQ(d->m_nInvTopic, 4);
  EXPECT_EQ(d->m_bAuto, 0);

  CSubDialDesc sub;
  sub.id = 5;
  // An exchange is its lines, then a flat list of pairs. In {60, 3, -1, -1} the first pair is (60,
  // 3) and the second ends the list, so PairCount() is 1.
  sub.exchanges = {{{100, 101}, {60, 3, -1, -1}}, {{102}, {}}};
  for (int32_t kind : {0, 2, 3, 4}) {
    sub.kind = kind;
    EXPECT_TRUE(server.CreateSubDial(0, 21, 4, sub));
  }
  sub.kind = 5;
  sub.height = 1;
  // For a gift, access carries the object expected and height is passed along. A used object takes
  // its code and animation state from anim1 and anim2 instead.
  sub.access = 55;
  EXPECT_TRUE(server.CreateSubDial(0, 21, 4, sub));
  sub.kind = CSubDialDesc::kUse;
  sub.anim1 = 44;
  sub.anim2 = "utilise";
  EXPECT_TRUE(server.CreateSubDial(0, 21, 4, sub));
  sub.kind = 1;
  // Kind 1 is the choice, a mode without sub-dialogues, so it is refused and list 1 stays empty.
  EXPECT_FALSE(server.CreateSubDial(0, 21, 4, sub));
  EXPECT_FALSE(server.CreateSubDial(0, 22, 4, sub));  // no such dialogue

  for (int32_t type : {0, 2, 3, 4, 5, 6}) {
    SCOPED_TRACE(type);
    CSubDial* s = d->Find(type, 5);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_nInterlocutor, 33);
    EXPECT_EQ(s->m_nDialId, 21u);
    ASSERT_EQ(s->Exchanges().GetCount(), 2);
    auto* first = static_cast<CExchangeList*>(s->Exchanges().GetHead());
    EXPECT_EQ(first->LineCount(), 2);
    EXPECT_EQ(first->GetPair(0), CExchangeList::Pair(60, 3));
    EXPECT_EQ(first->PairCount(), 1);
  }
  EXPECT_EQ(d->SubDials(1).GetCount(), 0);
  auto* give = static_cast<CSDGive*>(d->Find(5, 5));
  EXPECT_EQ(give->m_nObject, 55);
  EXPECT_EQ(give->m_nHeight, 1);
  auto* use = static_cast<CSDUse*>(d->Find(6, 5));
  EXPECT_EQ(use->m_nCode, 44);
  EXPECT_EQ(use->m_AnimState, "utilise");
  engineQueue.DeleteAll();
}

}  // namespace

namespace {

// Through the engine: its frame runs the server and answers the conversation's request to turn
// the interlocutor back (kind 16) with code 39 once the character has turned.
class DialEngineTest : public EventFixture {};

TEST_F(DialEngineTest, TheInterlocutorTurnsBackAndReturnsToAutonomy) {
  CAEngine& engine = Engine();
  world.modules[33] = 1;
  world.entities[33] = 0;
  world.Automate(33, {"aauto 1"});
  // At 100 the hero is within the 500 of dist1, so the first frame opens the conversation;
  // clearing the distances later puts him out of reach.
  world.distances[{9, 33}] = 100.0f;
  engine.LoadPerso(0, 9, 1, 4, U, U, true, true, true);
  engine.LoadPerso(0, 33, 2, 4, U, U, true, true, true);
  ASSERT_TRUE(engine.LoadArea(4));
  engine.SetAATarget(33, 88);
  CDialDesc entry;
  entry.id = 21;
  entry.area = 4;
  entry.entite = 33;
  entry.dist1 = 500;
  // aauto keeps its default here, and the test needs that default to be on, or there would be no
  // return to autonomy to check.
  entry.triggerEntity = 33;
  ASSERT_TRUE(engine.m_SrvEvt.CreateEvtDial(0, entry));
  auto* dial = static_cast<CEvtDial*>(engine.m_SrvEvt.GetEvent(21));
  engine.Run();
  EXPECT_EQ(dial->m_nStatus, CEvtDial::kOpen);
  EXPECT_EQ(engine.m_nPartner, 33u);  // dialogue on

  // The hero walks away: the engine turns 33 toward its box and answers with code 39.
  world.distances.clear();
  world.Take();
  engine.Run();
  EXPECT_EQ(dial->m_nStatus, CEvtDial::kClosing);
  // One frame covers both halves, the conversation's request and the engine's answer, so the quit
  // flag is already up while the status waits for the next frame.
  EXPECT_EQ(dial->m_bQuit, 1);
  const Calls calls = world.Take();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "OrienteEntiteVersBox(33, 88, 0, 15)"),
            calls.end());
  engine.Run();
  EXPECT_EQ(dial->m_nStatus, CEvtDial::kReturning);
  EXPECT_EQ(Acts(), (Calls{"SendEvent(18, 33)", "SendEvent(18, 33)"}));
  world.Play(33, "aauto 1");
  engine.Run();
  EXPECT_EQ(dial->m_nStatus, CEvtDial::kIdle);
  EXPECT_EQ(engine.m_SrvEvt.ModalEvent(), nullptr);
}

TEST_F(DialEngineTest, APickIsDoneOnceTheEngineEndsItsLine) {
  CAEngine& engine = Engine();
  world.instantTurns = true;
  world.holdsBow.insert(9);
  engine.LoadPerso(0, 9, 1, 4, U, U, true, true, true);
  ASSERT_TRUE(engine.LoadArea(4));
  CEvtDesc entry;
  entry.id = 3;
  entry.area = 4;
  entry.trigger = 50;
  entry.triggerEntity = 20;
  entry.entite = 30;
  entry.comment = 70;
  ASSERT_TRUE(engine.m_SrvEvt.CreateEvtPick(0, entry));
  CEvent* pick = engine.m_SrvEvt.GetEvent(3);
  engine.m_bAction = 1;
  engine.Run();
  EXPECT_EQ(pick->GetCount(), 1u);
  // The pick's comment, 70, becomes the engine's current line, and the pick stays busy while it
  // lasts; U means no line.
  EXPECT_EQ(engine.m_nSubTitle, 70u);
  EXPECT_TRUE(pick->IsBusy());
  // Without a voice or a text the line is over at the next frame; the event follows.
  engine.Run();
  EXPECT_EQ(engine.m_nSubTitle, U);
  EXPECT_FALSE(pick->IsBusy());
  // A third frame lets the event run again and drop its own mark.
  engine.Run();
  EXPECT_EQ(pick->m_bSubTitleShowing, 0);
}

}  // namespace
