// The rune-draw duel's board zones under hovered names, and the comments it picks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/Random.h"
#include "puzzle/RunesBoard.h"

namespace {

using runes::ZoneSlot;

TEST(RunesBoard, HoverZoneOfNames) {
  // The board holds rune "R_12" in cell 16 (the common row's slot 2).
  auto cellOfRune = [](const char* name) { return std::strcmp(name, "R_12") == 0 ? 16 : -1; };
  struct Case {
    const char* name;
    ZoneSlot expected;
  } cases[] = {
      {"S_JT_03", {0, 3}},
      {"s_aa_00", {4, 0}},
      {"S_AT_01", {3, 1}},
      {"S_JA_06", {1, 6}},
      {"S_JC_02", {2, 2}},
      {"P_A", {9, -1}},
      {"p_t", {8, -1}},
      {"Crane", {7, -1}},
      {"SORTIE", {10, -1}},
      {"Plateau", {11, -1}},
      {"R_12", {2, 2}},
      {"R_13", {-1, -1}},
      {"_D_JT_00", {-1, -1}},
      {"Tirage_T_1", {-1, -1}},
      // Slot shapes with no slot of their zone, or too short to name one.
      {"S_JC_05", {-1, -1}},
      {"S_AT_0x", {-1, -1}},
      {"S_JT", {-1, -1}},
      {"S_", {-1, -1}},
  };
  for (const Case& c : cases) EXPECT_EQ(runes::HoverZone(c.name, cellOfRune), c.expected) << c.name;
  EXPECT_EQ(runes::HoverZone(nullptr, cellOfRune), ZoneSlot{});
}

TEST(RunesBoard, CellsBelongToTheirZones) {
  struct Case {
    int32_t cell;
    ZoneSlot expected;
  } cases[] = {{0, {0, 0}},  {6, {0, 6}},  {7, {1, 0}},    {14, {2, 0}},  {17, {2, 3}},
               {18, {3, 0}}, {25, {4, 3}}, {26, {-1, -1}}, {-1, {-1, -1}}};
  for (const Case& c : cases) EXPECT_EQ(runes::ZoneOfCell(c.cell), c.expected) << c.cell;
}

TEST(RunesBoard, Comments) {
  // The hero's pile: 555 without a stake; with one by the victories still needed.
  EXPECT_EQ(runes::PileComment(false, 2), 555u);
  const uint32_t pile[4] = {555, 566, 565, 557};
  for (uint32_t v = 0; v < 4; ++v) EXPECT_EQ(runes::PileComment(true, v), pile[v]) << v;
  // The end of a bout with a stake, by the counter after its decrement.
  const uint32_t won[3] = {568, 571, 567}, lost[3] = {570, 572, 569};
  for (uint32_t n = 0; n < 3; ++n) {
    EXPECT_EQ(runes::BoutEndComment(true, true, n, 0), won[n]);
    EXPECT_EQ(runes::BoutEndComment(true, false, n, 1), lost[n]);
  }
  // Without a stake, and the restart, by the coin.
  EXPECT_EQ(runes::BoutEndComment(false, true, 3, 0), 658u);
  EXPECT_EQ(runes::BoutEndComment(false, true, 3, 1), 662u);
  EXPECT_EQ(runes::BoutEndComment(false, false, 3, 0), 659u);
  EXPECT_EQ(runes::BoutEndComment(false, false, 3, 1), 661u);
  EXPECT_EQ(runes::RestartComment(0), 660u);
  EXPECT_EQ(runes::RestartComment(1), 663u);
}

TEST(RunesBoard, CoinAndRestoredCounters) {
  // r = int(value / 32767 x 2): below half 0, from half 1 (32767 itself gives 2, still "other").
  struct Case {
    int value;
    int32_t coin;
  } cases[] = {{0, 0}, {16383, 0}, {16384, 1}, {32767, 1}};
  for (const Case& c : cases) EXPECT_EQ(runes::Coin(c.value), c.coin) << c.value;
  EXPECT_EQ(runes::ClampCounter(0), 1u);
  EXPECT_EQ(runes::ClampCounter(2), 2u);
  EXPECT_EQ(runes::ClampCounter(70000), 3u);
}

}  // namespace

namespace {

using runes::BoardView;
using runes::ComputerChoice;

// A board from the opponent's hand kinds, the common row (kind and owner), its claim row.
BoardView Board(std::initializer_list<int32_t> hand, std::initializer_list<std::pair<int, int>> row,
                std::initializer_list<int32_t> claims = {},
                std::initializer_list<int32_t> heroHand = {1}) {
  BoardView board;
  int n = 0;
  for (int32_t kind : hand) board.cells[7 + n++].kind = kind;
  n = 0;
  for (auto [kind, owner] : row) {
    board.cells[14 + n].kind = kind;
    board.cells[14 + n++].owner = owner;
  }
  n = 0;
  for (int32_t kind : claims) board.cells[22 + n++].kind = kind;
  n = 0;
  for (int32_t kind : heroHand) board.cells[n++].kind = kind;
  return board;
}

TEST(RunesComputerMove, ThePriorities) {
  constexpr int H = runes::kHero, A = runes::kOpponent, N = runes::kNeutral;
  struct Case {
    const char* what;
    BoardView board;
    ComputerChoice expected;
  } cases[] = {
      {"capture a neutral rune",
       Board({3, 4}, {{-1, N}, {4, N}, {-1, N}, {-1, N}}),
       {5, 1, {2, 1}}},
      {"the first claim ends the scan before a neutral rune",
       Board({3, 4}, {{4, H}, {4, N}, {-1, N}, {-1, N}}),
       {3, 1, {4, 0}}},
      {"capture the hero's rune over its own claim",
       Board({2, 4}, {{4, H}, {-1, N}, {-1, N}, {-1, N}}, {0}),
       {4, 1, {2, 0}}},
      {"claim first", Board({2, 4}, {{4, H}, {-1, N}, {-1, N}, {-1, N}}), {3, 1, {4, 0}}},
      {"discard on its own rune",
       Board({5, 5}, {{5, A}, {-1, N}, {-1, N}, {-1, N}}),
       {2, 0, {2, 0}}},
      {"a capture later in the row beats a discard",
       Board({5}, {{5, A}, {-1, N}, {5, N}, {-1, N}}),
       {5, 0, {2, 2}}},
      {"the lowest slot of the best priority",
       Board({6, 1, 1}, {{1, N}, {-1, N}, {-1, N}, {-1, N}}),
       {5, 1, {2, 0}}},
      {"an empty hand", Board({}, {{1, N}}), {}},
  };
  for (const Case& c : cases) {
    platform::Srand(1);
    EXPECT_EQ(runes::ChooseComputerMove(c.board), c.expected) << c.what;
  }
}

TEST(RunesComputerMove, WithoutAMatchThirtyPercentExchangeElseRedraw) {
  const BoardView board = Board({3}, {{1, runes::kNeutral}}, {}, {2, -1, 4, -1, -1, 6});
  // Seed 1 gives 41, 18467, 6334, 26500, 19169, 15724, 11478, 29358: 41 % 100 is a redraw.
  platform::Srand(1);
  EXPECT_EQ(runes::ChooseComputerMove(board), (ComputerChoice{1, 0, {9, -1}}));
  // Six values on, 11478 % 100 = 78: an exchange with occupied hero slot 29358 % 3 = 0 → slot 0.
  platform::Srand(1);
  for (int i = 0; i < 6; ++i) platform::Rand();
  EXPECT_EQ(runes::ChooseComputerMove(board), (ComputerChoice{0, 0, {0, 0}}));
  // Over many draws about three in ten are exchanges.
  platform::Srand(7);
  int exchanges = 0;
  for (int i = 0; i < 1000; ++i) exchanges += runes::ChooseComputerMove(board).priority == 0;
  EXPECT_GT(exchanges, 250);
  EXPECT_LT(exchanges, 350);
}

}  // namespace
