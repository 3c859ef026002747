// The rune-draw duel's rules on boards the tests lay out: taking and dealing, every move of a
// held rune, the claim-row rule, redraws and running out, the turn, and the ends of bouts and
// matches with and without a stake.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/Random.h"
#include "puzzle/RunesRules.h"

namespace {

using namespace runes;
using Rune = BoardView::Rune;

// What the rules report.
struct RecEvents : IRunesEvents {
  void PlaySound(Sound sound) override { sounds.push_back(sound); }
  void Comment(uint32_t number) override { comments.push_back(number); }
  void HideToken(char side, int32_t n) override {
    // The string constructor makes a one-character string of the side, so the parts join as text:
    // 'T' with 2 gives "T_2", the form the redraw test compares.
    tokens.push_back(std::string(1, side) + "_" + std::to_string(n));
  }
  void StartRules() override { ++rules; }
  std::vector<Sound> sounds;
  std::vector<uint32_t> comments;
  std::vector<std::string> tokens;
  int rules = 0;
};

// Each test gets a fresh rules object wired to a recorder, lays out the cells it needs, then
// drives the rules by hand. DoAction decides a move and Step carries it out, so a test can look at
// the state between the two.
class RunesRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fixed seed makes every draw repeatable from run to run. It has to come before NewBout,
    // which lays a random common row.
    platform::Srand(1);
    rules.NewBout();
    // NewBout leaves the hands undealt, and a rune cannot be taken then. Setting the flag lets a
    // test place hand runes itself without clicking the pile.
    rules.dealt = true;
  }
  // An empty board with a common row of the given runes.
  void Lay(std::initializer_list<Rune> common) {
    // This empties the hands and claim rows as well as the common row, so hand runes and claims
    // have to be placed after Lay.
    for (Rune& cell : rules.board.cells) cell = {};
    int32_t j = 0;
    for (const Rune& r : common) rules.At(kCommonRow, j++) = r;
  }
  // The side takes the rune of its hand slot.
  void Take(int32_t slot) {
    // The slot is looked up in the hand of the side to move, so side must be set first, the slot
    // must hold a rune and nothing may be held yet. The assertion below returns only from this
    // helper; the calling test goes on.
    rules.DoAction(rules.side == kHero ? kHeroHand : kOpponentHand, slot);
    ASSERT_EQ(rules.state, CRunesRules::kHeld);
  }
  // Declared before the rules, which keep its address: members are destroyed in reverse order, so
  // the recorder outlives them.
  RecEvents events;
  CRunesRules rules{&events};
};

TEST_F(RunesRulesTest, ANewBoutLaysFourNeutralKindsAndThePileDealsBothHandsOnce) {
  // A second new bout clears the dealt flag that SetUp forced, so the real deal can be tested.
  rules.NewBout();
  std::set<int32_t> kinds;
  for (int32_t j = 0; j < 4; ++j) {
    EXPECT_EQ(rules.At(kCommonRow, j).owner, kNeutral);
    kinds.insert(rules.At(kCommonRow, j).kind);
  }
  // A set drops duplicates, so four entries from four cells mean that no kind came up twice.
  EXPECT_EQ(kinds.size(), 4u);
  EXPECT_TRUE(rules.HandEmpty(kHero));
  EXPECT_TRUE(rules.HandEmpty(kOpponent));
  rules.DoAction(kHeroHand, 0);
  EXPECT_EQ(rules.state, CRunesRules::kNothingHeld) << "nothing to take before the deal";
  rules.DoAction(kHeroPile, -1);
  for (int32_t i = 0; i < 7; ++i) {
    EXPECT_EQ(rules.At(kHeroHand, i).owner, kHero);
    EXPECT_EQ(rules.At(kOpponentHand, i).owner, kOpponent);
  }
  const Rune first = rules.At(kHeroHand, 0);
  rules.DoAction(kHeroPile, -1);
  EXPECT_EQ(rules.At(kHeroHand, 0).kind, first.kind) << "dealt once a bout";
  // Both pile clicks comment, though only the first one deals; the refused take before them adds
  // nothing.
  EXPECT_EQ(events.comments, (std::vector<uint32_t>{555, 555}));
  rules.stake = true;
  rules.DoAction(kHeroPile, -1);
  EXPECT_EQ(events.comments.back(), 557u) << "three victories still needed";
}

TEST_F(RunesRulesTest, EveryMoveOfAHeldRune) {
  struct Case {
    const char* what;
    ZoneSlot click;
    int32_t state;  // decided (kHeld: nothing happens)
    // Actions left out of 3 once the move is decided: 2 when it costs one, 3 when it is free or
    // refused.
    int32_t actions;
  } cases[] = {
      {"own hand: back to hand, free", {kHeroHand, 5}, CRunesRules::kHandMove, 3},
      {"opponent's rune: exchange", {kOpponentHand, 2}, CRunesRules::kExchange, 2},
      {"neutral common of the kind: capture", {kCommonRow, 0}, CRunesRules::kCapture, 2},
      {"own common of the kind: discard", {kCommonRow, 1}, CRunesRules::kDiscard, 2},
      {"opponent's common, no claim: nothing", {kCommonRow, 2}, CRunesRules::kHeld, 3},
      {"common of another kind: nothing", {kCommonRow, 3}, CRunesRules::kHeld, 3},
      {"claim under the opponent's rune of the kind", {kHeroClaims, 2}, CRunesRules::kClaim, 2},
      {"claim under another common: nothing", {kHeroClaims, 3}, CRunesRules::kHeld, 3},
      {"the opponent's claim row: nothing", {kOpponentClaims, 2}, CRunesRules::kHeld, 3},
      {"own pile: redraw", {kHeroPile, -1}, CRunesRules::kRedraw, 2},
      {"the opponent's pile: nothing", {kOpponentPile, -1}, CRunesRules::kHeld, 3},
  };
  for (const Case& c : cases) {
    // The held rune is of kind 4, so slots 0 to 2 offer the same kind under each possible owner,
    // and slot 3 a neutral rune of the wrong kind.
    Lay({{4, kNeutral}, {4, kHero}, {4, kOpponent}, {5, kNeutral}});
    rules.state = CRunesRules::kNothingHeld;
    // At most one action is spent per case, so the turn never passes and the hero stays the side
    // to move throughout the loop.
    rules.actionsLeft = 3;
    rules.At(kHeroHand, 0) = {4, kHero};
    // Besides being the target of the hand move, this second rune keeps the hand from running
    // empty when the held one is played, which would set off a redraw.
    rules.At(kHeroHand, 5) = {6, kHero};
    rules.At(kOpponentHand, 2) = {1, kOpponent};
    Take(0);
    rules.DoAction(c.click.zone, c.click.slot);
    EXPECT_EQ(rules.state, c.state) << c.what;
    // The action is already paid here, before Step has moved any rune.
    EXPECT_EQ(rules.actionsLeft, c.actions) << c.what;
    rules.Step();
    switch (c.state) {
      case CRunesRules::kHandMove:
        EXPECT_EQ(rules.At(kHeroHand, 5), (Rune{4, kHero}));
        EXPECT_EQ(rules.At(kHeroHand, 0), (Rune{6, kHero})) << "swapped";
        break;
      case CRunesRules::kExchange:
        // The runes trade places and each takes the owner of the hand it lands in: the 4 becomes
        // the opponent's, the 1 the hero's.
        EXPECT_EQ(rules.At(kOpponentHand, 2), (Rune{4, kOpponent}));
        EXPECT_EQ(rules.At(kHeroHand, 0), (Rune{1, kHero}));
        break;
      case CRunesRules::kCapture:
        EXPECT_EQ(rules.At(kCommonRow, 0), (Rune{4, kHero}));
        break;
      case CRunesRules::kDiscard:
        EXPECT_EQ(rules.At(kCommonRow, 1), (Rune{4, kHero}));
        EXPECT_EQ(rules.At(kHeroHand, 0).kind, -1) << "the held rune is gone";
        break;
      case CRunesRules::kClaim:
        EXPECT_EQ(rules.At(kHeroClaims, 2), (Rune{4, kHero}));
        break;
      case CRunesRules::kRedraw:
        EXPECT_EQ(rules.At(kHeroHand, 0).owner, kHero);
        EXPECT_NE(rules.At(kHeroHand, 0).kind, 4) << "another kind than the held one";
        break;
      default:
        // Step leaves a refused click alone: the rune is still held, and Cancel can put it back.
        EXPECT_EQ(rules.state, CRunesRules::kHeld) << c.what;
        rules.Cancel();
        EXPECT_EQ(rules.At(kHeroHand, 0), (Rune{4, kHero})) << "back in its cell";
        break;
    }
    if (c.state != CRunesRules::kHeld) EXPECT_EQ(rules.state, CRunesRules::kNothingHeld) << c.what;
  }
}

TEST_F(RunesRulesTest, ALaidClaimLetsTheOpponentsRuneBeCapturedAndGoesWithIt) {
  Lay({{4, kOpponent}, {5, kNeutral}, {6, kNeutral}, {2, kNeutral}});
  rules.At(kHeroHand, 0) = {4, kHero};
  rules.At(kHeroHand, 1) = {4, kHero};
  // A spare rune: after the claim and the capture have used both 4s the hand is still not empty,
  // so the turn simply passes.
  rules.At(kHeroHand, 2) = {3, kHero};
  rules.At(kOpponentClaims, 0) = {4, kOpponent};
  // Exactly enough for the claim and the capture; the refused click between them costs nothing.
  rules.actionsLeft = 2;
  Take(0);
  rules.DoAction(kCommonRow, 0);
  EXPECT_EQ(rules.state, CRunesRules::kHeld) << "no claim laid yet";
  rules.DoAction(kHeroClaims, 0);
  rules.Step();
  EXPECT_EQ(rules.At(kHeroClaims, 0), (Rune{4, kHero}));
  Take(1);
  rules.DoAction(kCommonRow, 0);
  ASSERT_EQ(rules.state, CRunesRules::kCapture);
  rules.Step();
  EXPECT_EQ(rules.At(kCommonRow, 0), (Rune{4, kHero}));
  EXPECT_EQ(rules.At(kHeroClaims, 0).kind, -1) << "the claims at that position go";
  EXPECT_EQ(rules.At(kOpponentClaims, 0).kind, -1);
  EXPECT_EQ(rules.side, kOpponent) << "its last action: the turn passed";
  EXPECT_EQ(rules.actionsLeft, 3);
}

TEST_F(RunesRulesTest, AnEmptyHandIsRedrawnThenLosesTheBoutOrStartsItOver) {
  struct Case {
    int32_t side;
    int32_t redraws;
    bool stake;
    int32_t state;
    // Defeats still to come, counted down from 3: only the hero's lost bout with a stake takes it
    // to 2.
    uint32_t defeats;
    // The token hidden carries the redraw count before it drops: with 2 left, "T_2" goes and 1
    // remains.
    const char* token;
  } cases[] = {
      {kHero, 2, false, CRunesRules::kNothingHeld, 3, "T_2"},
      {kOpponent, 1, false, CRunesRules::kNothingHeld, 3, "A_1"},
      {kHero, 0, true, CRunesRules::kOpponentWonBout, 2, ""},
      {kOpponent, 0, true, CRunesRules::kBoutOver, 3, ""},
  };
  for (const Case& c : cases) {
    events.tokens.clear();
    // Slot 0 already belongs to the side, so playing a 4 on it is a discard: the hand empties
    // while the row stays as it was and no bout is won by capture.
    Lay({{4, c.side}, {5, kNeutral}, {6, kNeutral}, {2, kNeutral}});
    rules.stake = c.stake;
    rules.defeats = rules.victories = 3;
    rules.side = c.side;
    rules.state = CRunesRules::kNothingHeld;
    rules.actionsLeft = 3;
    rules.redraws[c.side] = c.redraws;
    rules.At(c.side == kHero ? kHeroHand : kOpponentHand, 3) = {4, c.side};
    Take(3);
    rules.DoAction(kCommonRow, 0);  // the last rune discarded
    rules.Step();
    EXPECT_EQ(rules.state, c.state) << c.side << c.redraws;
    EXPECT_EQ(rules.defeats, c.defeats);
    EXPECT_EQ(rules.victories, 3u);
    if (c.redraws > 0) {
      EXPECT_FALSE(rules.HandEmpty(c.side));
      EXPECT_EQ(rules.redraws[c.side], c.redraws - 1);
      EXPECT_EQ(events.tokens, std::vector<std::string>{c.token});
    }
  }
  // The bout started over: a new one, counts unchanged, with its comment.
  events.comments.clear();
  // This continues from the last case, where the opponent ran out with no redraws left and the
  // state is kBoutOver.
  rules.Step();
  EXPECT_EQ(rules.side, kHero);
  EXPECT_FALSE(rules.dealt);
  EXPECT_EQ(rules.defeats, 3u);
  ASSERT_EQ(events.comments.size(), 1u);
  // A coin picks between the two restart comments, so either is accepted.
  EXPECT_TRUE(events.comments[0] == 660 || events.comments[0] == 663);
}

// The side captures the last common rune it does not own.
void WinBout(CRunesRules& rules, int32_t side) {
  for (Rune& cell : rules.board.cells) cell = {};
  // Three of the four common runes are already the side's, so capturing the neutral 6 in slot 3
  // completes the row. That capture also plays the only rune in the hand, yet it must count as a
  // won bout.
  for (int32_t j = 0; j < 3; ++j) rules.At(kCommonRow, j) = {j, side};
  rules.At(kCommonRow, 3) = {6, kNeutral};
  rules.side = side;
  rules.state = CRunesRules::kNothingHeld;
  rules.At(side == kHero ? kHeroHand : kOpponentHand, 0) = {6, side};
  rules.DoAction(side == kHero ? kHeroHand : kOpponentHand, 0);
  rules.DoAction(kCommonRow, 3);
  rules.Step();  // the capture: the bout is won
  rules.Step();  // its end
}

TEST_F(RunesRulesTest, WithAStakeTheThirdBoutEndsTheMatch) {
  struct Case {
    int32_t winner;
    // One comment per bout, chosen by the counter after its decrement: the hero's wins leave 2, 1
    // and 0 to go, giving 567, 571 and 568.
    std::vector<uint32_t> comments;
    uint32_t status;
  } cases[] = {
      {kHero, {567, 571, 568}, CRunesRules::kWon},
      {kOpponent, {569, 572, 570}, CRunesRules::kLost},
  };
  for (const Case& c : cases) {
    rules.stake = true;
    rules.victories = rules.defeats = 3;
    // The case before ended the match, so the status must be set back to running along with the
    // counters.
    rules.status = CRunesRules::kRunning;
    events.comments.clear();
    for (int bout = 0; bout < 3; ++bout) {
      // Checked before each bout, so a match that ended after one or two bouts would fail here.
      EXPECT_EQ(rules.status, CRunesRules::kRunning);
      WinBout(rules, c.winner);
    }
    EXPECT_EQ(events.comments, c.comments);
    EXPECT_EQ(rules.status, c.status);
  }
}

TEST_F(RunesRulesTest, WithoutAStakeBoutsGoOnUntilThePlayerLeaves) {
  for (int bout = 0; bout < 5; ++bout) WinBout(rules, bout % 2 == 0 ? kHero : kOpponent);
  EXPECT_EQ(rules.status, CRunesRules::kRunning);
  EXPECT_EQ(rules.victories, 3u);
  EXPECT_EQ(rules.defeats, 3u);
  for (size_t i = 0; i < events.comments.size(); ++i) {
    const uint32_t n = events.comments[i];
    // The hero wins the even bouts and the opponent the odd ones, so the index tells which pair
    // applies; the coin picks within the pair.
    EXPECT_TRUE(i % 2 == 0 ? (n == 658 || n == 662) : (n == 659 || n == 661)) << n;
  }
  rules.DoAction(kSkull, -1);
  EXPECT_EQ(events.rules, 1);
  rules.DoAction(kExit, -1);
  // Like a move, leaving is only decided by the click; the status is checked after the Step.
  rules.Step();
  EXPECT_EQ(rules.status, CRunesRules::kLeft);
}

TEST_F(RunesRulesTest, TheOpponentTakesTheRuneOfItsBestMoveThenPlaysIt) {
  Lay({{5, kNeutral}, {1, kNeutral}, {4, kNeutral}, {2, kNeutral}});
  rules.side = kOpponent;
  // The 6 matches nothing in the row, while the 4 in slot 3 can capture the neutral 4 in common
  // slot 2. The best move is therefore not the first rune of the hand.
  rules.At(kOpponentHand, 1) = {6, kOpponent};
  rules.At(kOpponentHand, 3) = {4, kOpponent};
  rules.At(kHeroHand, 0) = {0, kHero};
  // A turn takes two calls: the first picks up the rune and remembers its target, the second plays
  // it there.
  rules.ComputerMove();
  EXPECT_EQ(rules.state, CRunesRules::kHeld);
  EXPECT_EQ(rules.heldSlot, 3);
  EXPECT_EQ(rules.computerTarget, (ZoneSlot{kCommonRow, 2}));
  rules.ComputerMove();
  EXPECT_EQ(rules.state, CRunesRules::kCapture);
  rules.Step();
  EXPECT_EQ(rules.At(kCommonRow, 2), (Rune{4, kOpponent}));
  // The hero's turn: the opponent does nothing.
  rules.side = kHero;
  rules.ComputerMove();
  EXPECT_EQ(rules.state, CRunesRules::kNothingHeld);
}

}  // namespace
