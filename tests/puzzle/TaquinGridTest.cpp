// The sliding-block puzzle's grid: its layouts, the face-box names, and which pushes it allows.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "puzzle/TaquinGrid.h"

namespace {

// The goal as the table of the puzzle's design gives it: (i, j, k, number).
constexpr int kGoal[][4] = {
    {3, 4, 2, 1},  {3, 5, 2, 2},   {3, 6, 2, 3},  {3, 7, 2, 4},   {3, 8, 2, 5},   {3, 9, 2, 26},
    {3, 10, 2, 6}, {4, 5, 2, 8},   {4, 6, 2, 9},  {4, 7, 2, 13},  {4, 9, 2, 7},   {4, 10, 2, 11},
    {5, 6, 2, 12}, {5, 7, 2, 15},  {5, 9, 2, 10}, {5, 10, 2, 14}, {3, 4, 3, 17},  {3, 5, 3, 18},
    {3, 6, 3, 16}, {3, 7, 3, 20},  {3, 8, 3, 21}, {3, 9, 3, 22},  {3, 10, 3, 23}, {4, 5, 3, 24},
    {4, 6, 3, 19}, {4, 7, 3, 32},  {4, 9, 3, 27}, {4, 10, 3, 28}, {5, 6, 3, 25},  {5, 7, 3, 29},
    {5, 9, 3, 30}, {5, 10, 3, 31},
};

// Seen from the cells, BXP pushes toward higher k and BXN toward lower k, BYP toward lower i and
// BYN toward higher i. On Y the sign therefore runs against the index.
enum { kBXP = 0, kBXN = 1, kBYP = 2, kBYN = 3, kBZP = 4, kBZN = 5 };

TEST(TaquinGrid, TheStartIsNotSolvedAndTheGoalIs) {
  CTaquinGrid grid;
  EXPECT_FALSE(grid.IsSolved());
  int count = 0;
  for (auto& plane : grid.cells)
    for (auto& row : plane)
      for (auto& cell : row) count += cell.number != 0;
  EXPECT_EQ(count, 32);
  EXPECT_EQ(grid.At(3, 2, 2).number, 1);
  // In the goal cube 32 sits at (4, 7, 3), so here it starts one cell too far along k.
  EXPECT_EQ(grid.At(4, 7, 4).number, 32);

  grid.Clear();
  // The goal is written from the table rather than with SetGoal(), so IsSolved() is checked
  // against an independent copy of the layout.
  for (const auto& g : kGoal) grid.At(g[0], g[1], g[2]).number = g[3];
  EXPECT_TRUE(grid.IsSolved());
  // Cells outside the goal are not looked at.
  grid.At(0, 0, 0).number = 5;
  EXPECT_TRUE(grid.IsSolved());
  // Emptying the one cell that holds cube 32 is enough to undo the solution.
  grid.At(4, 7, 3).number = 0;
  EXPECT_FALSE(grid.IsSolved());
}

TEST(TaquinGrid, FaceBoxNamesGiveTheDirectionAndTheCube) {
  struct Case {
    const char* name;
    bool valid;
    int direction;
    int32_t cube;
  } cases[] = {
      {"BXP05", true, kBXP, 5},  {"BXN01", true, kBXN, 1}, {"BYP12", true, kBYP, 12},
      {"BYN32", true, kBYN, 32}, {"BZP07", true, kBZP, 7}, {"BZN20", true, kBZN, 20},
      {"BXP00", false, 0, 0},    {"BXP33", false, 0, 0},   {"BWP01", false, 0, 0},
      {"BXQ01", false, 0, 0},    {"BXP1", false, 0, 0},    {"BXP01x", false, 0, 0},
      {"cube01", false, 0, 0},   {"BX P1", false, 0, 0},   {"", false, 0, 0},
  };
  for (const Case& c : cases) {
    // Neither -1 is an expected value, so an output left unwritten for an accepted name fails
    // below.
    int direction = -1;
    int32_t cube = -1;
    EXPECT_EQ(CTaquinGrid::ParseFaceBox(c.name, direction, cube), c.valid) << c.name;
    // For refused names only the return value counts; the zeros in those rows are fillers.
    if (c.valid) {
      EXPECT_EQ(direction, c.direction) << c.name;
      EXPECT_EQ(cube, c.cube) << c.name;
    }
  }
  int direction;
  int32_t cube;
  EXPECT_FALSE(CTaquinGrid::ParseFaceBox(nullptr, direction, cube));
}

TEST(TaquinGrid, RefusedPushesLeaveTheGridAsItWas) {
  struct Case {
    const char* why;
    int32_t cube;
    int direction;
  } cases[] = {
      {"a lone cube on its line", 32, kBYP},
      {"a gap in the line", 1, kBZP},
      {"the group split: 26 and 32 lifted off", 32, kBXP},
      {"a cube in no cell", 33, kBXN},
  };
  for (const Case& c : cases) {
    CTaquinGrid grid;
    const CTaquinGrid before = grid;
    EXPECT_FALSE(grid.CanMove(c.cube, c.direction)) << c.why;
    EXPECT_FALSE(grid.DoMove(c.cube, c.direction)) << c.why;
    // The whole cell array is compared, so a refused push that disturbed another line would show
    // too.
    EXPECT_EQ(std::memcmp(&grid.cells, &before.cells, sizeof grid.cells), 0) << c.why;
  }
  // A full line: the end cell is taken whichever way it is pushed.
  CTaquinGrid full;
  full.Clear();
  // Cubes 1 to 9 fill the line from i = 0 to i = 8, leaving no empty cell to shift into.
  for (int i = 0; i < CTaquinGrid::kSizeI; ++i) full.At(i, 0, 0).number = i + 1;
  EXPECT_FALSE(full.CanMove(1, kBYN));
  EXPECT_FALSE(full.CanMove(1, kBYP));
}

TEST(TaquinGrid, AnAcceptedPushShiftsTheLineAndEmptiesItsTail) {
  CTaquinGrid grid;
  ASSERT_TRUE(grid.CanMove(32, kBXN));
  // Cube 26 starts at (4, 7, 3) and 32 at (4, 7, 4). Pushing either one toward lower k moves both
  // by one cell, to k = 2 and k = 3, and leaves k = 4 empty.
  ASSERT_TRUE(grid.DoMove(26, kBXN)) << "any cube of the line pushes it";
  EXPECT_EQ(grid.At(4, 7, 2).number, 26);
  EXPECT_EQ(grid.At(4, 7, 3).number, 32);
  EXPECT_EQ(grid.At(4, 7, 4).number, 0);
  // Pushed back the other way: both return.
  ASSERT_TRUE(grid.DoMove(32, kBXP));
  const CTaquinGrid start;
  EXPECT_EQ(std::memcmp(&grid.cells, &start.cells, sizeof grid.cells), 0);
}

TEST(TaquinGrid, AGridOnePushFromTheGoalIsSolvedByThatPush) {
  CTaquinGrid grid;
  grid.Clear();
  for (const auto& g : kGoal) grid.At(g[0], g[1], g[2]).number = g[3];
  // The pair 19 / 25 pushed toward higher i, so one push toward lower i solves it.
  ASSERT_TRUE(grid.DoMove(19, kBYN));
  // Without this check a push that moved nothing would pass, because the grid was already solved
  // before it.
  EXPECT_FALSE(grid.IsSolved());
  ASSERT_TRUE(grid.DoMove(19, kBYP));
  EXPECT_TRUE(grid.IsSolved());
}

}  // namespace

namespace {

TEST(TaquinGridSave, CellsFromASaveAreCheckedBeforeTheyApply) {
  using Values = std::vector<std::array<int32_t, 4>>;
  // The goal, as a save of a solved grid would hold it, every other cell empty.
  Values goal;
  // With k running fastest, cell (i, j, k) lands at index i * 91 + j * 7 + k, which the next
  // statement relies on: (4, 7, 3) is entry 364 + 49 + 3 = 416 of 819.
  for (int i = 0; i < 9; ++i)
    for (int j = 0; j < 13; ++j)
      for (int k = 0; k < 7; ++k) goal.push_back({i, j, k, 0});
  for (const auto& g : kGoal) goal[size_t(g[0] * 13 * 7 + g[1] * 7 + g[2])][3] = g[3];

  CTaquinGrid grid;
  ASSERT_TRUE(grid.ApplyCells(goal));
  EXPECT_TRUE(grid.IsSolved());

  struct Case {
    const char* why;
    std::array<int32_t, 4> extra;
  } cases[] = {
      {"cell (9, 0, 0)", {9, 0, 0, 0}}, {"cell (0, 13, 0)", {0, 13, 0, 0}},
      {"cell (0, 0, 7)", {0, 0, 7, 0}}, {"cell (-1, 0, 0)", {-1, 0, 0, 0}},
      {"number 33", {0, 0, 0, 33}},     {"number -1", {0, 0, 0, -1}},
      {"cube 1 twice", {0, 0, 0, 1}},   {"cube 32 gone", {4, 7, 3, 0}},
  };
  for (const Case& c : cases) {
    CTaquinGrid start;
    Values values = goal;
    // The extra entry comes after 819 valid ones, so applying entries as they are read would
    // already have put the goal in the grid before the refusal. The comparison with a fresh grid
    // catches that.
    values.push_back(c.extra);
    EXPECT_FALSE(start.ApplyCells(values)) << c.why;
    const CTaquinGrid fresh;
    EXPECT_EQ(std::memcmp(&start.cells, &fresh.cells, sizeof start.cells), 0) << c.why;
  }
}

TEST(TaquinGridSave, CellIds) {
  EXPECT_EQ(CTaquinGrid::CellId(0, 0, 0), 0u);
  EXPECT_EQ(CTaquinGrid::CellId(8, 12, 6), 728u);
  // The ids fit i + 10 * j + 100 * k: 3 + 20 + 100 = 123 here, and 8 + 120 + 600 = 728 above. They
  // are not the flat index of the save test, which would give 288 for this cell.
  EXPECT_EQ(CTaquinGrid::CellId(3, 2, 1), 123u);
}

}  // namespace
