/*
 * Keeps the cube numbers of the puzzle in a three-dimensional array and decides which pushes are
 * legal. A push goes through CanMove, which reads the line through the cube, tests it, then tries
 * the shift on a copy of the grid and floods it from cube 1; DoMove repeats the shift on the real
 * cells only after that succeeds. Cubes have no stored position, so the methods that take a cube
 * number search the cells for it. Saved cells are likewise merged into a copy, which replaces the
 * grid only if it holds a complete set of cubes.
 */
#include "puzzle/TaquinGrid.h"

#include <cstring>

#include "common/Log.h"
#include "common/Saver.h"

namespace {

// Indexed by Direction::axis, so the order must stay i, j, k.
constexpr int kSizes[3] = {CTaquinGrid::kSizeI, CTaquinGrid::kSizeJ, CTaquinGrid::kSizeK};

// Start layout: (i, j, k, number).
constexpr int kStart[][4] = {
    {3, 2, 2, 1},   {3, 3, 2, 2},   {3, 4, 2, 3},  {3, 5, 2, 4},   {3, 6, 2, 5},   {3, 8, 2, 6},
    {3, 9, 2, 7},   {4, 5, 2, 8},   {4, 6, 2, 9},  {4, 9, 2, 10},  {4, 10, 2, 11}, {5, 6, 2, 12},
    {5, 7, 2, 13},  {5, 10, 2, 14}, {6, 7, 2, 15}, {2, 6, 3, 16},  {3, 4, 3, 17},  {3, 5, 3, 18},
    {3, 6, 3, 19},  {3, 7, 3, 20},  {3, 8, 3, 21}, {3, 9, 3, 22},  {3, 10, 3, 23}, {4, 5, 3, 24},
    {4, 6, 3, 25},  {4, 7, 3, 26},  {4, 9, 3, 27}, {4, 10, 3, 28}, {5, 7, 3, 29},  {5, 9, 3, 30},
    {5, 10, 3, 31}, {4, 7, 4, 32},
};

// Goal layout.
constexpr int kGoal[][4] = {
    {3, 4, 2, 1},  {3, 5, 2, 2},   {3, 6, 2, 3},  {3, 7, 2, 4},   {3, 8, 2, 5},   {3, 9, 2, 26},
    {3, 10, 2, 6}, {4, 5, 2, 8},   {4, 6, 2, 9},  {4, 7, 2, 13},  {4, 9, 2, 7},   {4, 10, 2, 11},
    {5, 6, 2, 12}, {5, 7, 2, 15},  {5, 9, 2, 10}, {5, 10, 2, 14}, {3, 4, 3, 17},  {3, 5, 3, 18},
    {3, 6, 3, 16}, {3, 7, 3, 20},  {3, 8, 3, 21}, {3, 9, 3, 22},  {3, 10, 3, 23}, {4, 5, 3, 24},
    {4, 6, 3, 19}, {4, 7, 3, 32},  {4, 9, 3, 27}, {4, 10, 3, 28}, {5, 6, 3, 25},  {5, 7, 3, 29},
    {5, 9, 3, 30}, {5, 10, 3, 31},
};

// Directions by face: X → k, Y → i, Z → j; P pushes toward higher k, lower i, higher j.
constexpr CTaquinGrid::Direction kDirectionTable[CTaquinGrid::kDirections] = {
    {2, +1}, {2, -1}, {0, -1}, {0, +1}, {1, +1}, {1, -1},
};

}  // namespace

// The table is indexed unchecked: direction must be 0 to 5.
CTaquinGrid::Direction CTaquinGrid::DirectionOf(int direction) {
  return kDirectionTable[direction];
}

// Directions come in pairs per axis letter, P even and N odd: "BYN07" gives 1 * 2 + 1 = 3 and cube
// 7. The outputs are written only on success.
bool CTaquinGrid::ParseFaceBox(const char* name, int& direction, int32_t& cube) {
  if (name == nullptr || std::strlen(name) != 5 || name[0] != 'B') return false;
  const char* axes = "XYZ";
  const char* axis = name[1] ? std::strchr(axes, name[1]) : nullptr;
  if (axis == nullptr || (name[2] != 'P' && name[2] != 'N')) return false;
  if (name[3] < '0' || name[3] > '9' || name[4] < '0' || name[4] > '9') return false;
  const int number = (name[3] - '0') * 10 + (name[4] - '0');
  if (number < 1 || number > kCubes) return false;
  direction = int(axis - axes) * 2 + (name[2] == 'P' ? 0 : 1);
  cube = number;
  return true;
}

void CTaquinGrid::Clear() {
  for (auto& plane : cells)
    for (auto& row : plane)
      for (Cell& cell : row) cell = Cell{};
}

void CTaquinGrid::Reset() {
  Clear();
  for (const auto& s : kStart) cells[s[0]][s[1]][s[2]].number = s[3];
}

void CTaquinGrid::SetGoal() {
  Clear();
  for (const auto& g : kGoal) cells[g[0]][g[1]][g[2]].number = g[3];
}

// The goal lists 32 cells with 32 different cubes, so while each cube is in the grid once, a full
// match leaves the other cells empty.
bool CTaquinGrid::IsSolved() const {
  for (const auto& g : kGoal)
    if (cells[g[0]][g[1]][g[2]].number != g[3]) return false;
  return true;
}

// Stops at the first match, leaving i, j, k on it. A cube that is nowhere leaves them at 9, 13, 7,
// outside the grid, so they are usable only after true. Number 0 stops at an empty cell but still
// returns false.
bool CTaquinGrid::Find(int32_t cube, int& i, int& j, int& k) const {
  for (i = 0; i < kSizeI; ++i)
    for (j = 0; j < kSizeJ; ++j)
      for (k = 0; k < kSizeK; ++k)
        if (cells[i][j][k].number == cube) return cube != 0;
  return false;
}

// Returns 0, with line untouched, for a bad direction or a cube not in the grid. The caller's
// array needs room for the longest axis, 13 entries.
int CTaquinGrid::LineOf(int32_t cube, int direction, int32_t* line) const {
  int at[3];
  if (direction < 0 || direction >= kDirections || !Find(cube, at[0], at[1], at[2])) return 0;
  const int axis = kDirectionTable[direction].axis;
  for (int n = 0; n < kSizes[axis]; ++n) {
    int c[3] = {at[0], at[1], at[2]};
    c[axis] = n;
    line[n] = cells[c[0]][c[1]][c[2]].number;
  }
  return kSizes[axis];
}

// Overwrites the cell at the far end, so that cell must already be empty or its cube is lost;
// CanMove checks this first.
void CTaquinGrid::Shift(int i, int j, int k, int direction) {
  const Direction d = kDirectionTable[direction];
  const int size = kSizes[d.axis];
  auto cell = [&](int n) -> Cell& {
    int c[3] = {i, j, k};
    c[d.axis] = n;
    return cells[c[0]][c[1]][c[2]];
  };
  if (d.step > 0) {
    // Starts at the far end so that each cell is read before it is overwritten: 0 5 6 0 becomes 0
    // 0 5 6. The other branch mirrors this.
    for (int n = size - 1; n > 0; --n) cell(n) = cell(n - 1);
    cell(0) = Cell{};
  } else {
    for (int n = 0; n < size - 1; ++n) cell(n) = cell(n + 1);
    cell(size - 1) = Cell{};
  }
}

// Breadth-first flood from cube 1. Marking a cube when it is queued lets it enter once, so kCubes
// queue entries are enough.
bool CTaquinGrid::AllJoined() const {
  bool marked[kCubes + 1] = {};
  int queue[kCubes][3];
  int head = 0, tail = 0;
  int i, j, k;
  if (!Find(1, i, j, k)) return false;
  marked[1] = true;
  queue[tail][0] = i, queue[tail][1] = j, queue[tail][2] = k, ++tail;
  int count = 1;
  static constexpr int kSteps[6][3] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                       {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
  while (head < tail) {
    const int* from = queue[head++];
    for (const auto& s : kSteps) {
      // Through the consecutive occupied cells in that direction.
      int c[3] = {from[0] + s[0], from[1] + s[1], from[2] + s[2]};
      // Cubes already marked do not stop the scan; only an empty cell or the grid's edge does.
      while (c[0] >= 0 && c[0] < kSizeI && c[1] >= 0 && c[1] < kSizeJ && c[2] >= 0 &&
             c[2] < kSizeK) {
        const int32_t n = cells[c[0]][c[1]][c[2]].number;
        if (n == 0) break;
        if (n >= 1 && n <= kCubes && !marked[n] && tail < kCubes) {
          marked[n] = true;
          ++count;
          queue[tail][0] = c[0], queue[tail][1] = c[1], queue[tail][2] = c[2], ++tail;
        }
        c[0] += s[0], c[1] += s[1], c[2] += s[2];
      }
    }
  }
  return count == kCubes;
}

bool CTaquinGrid::CanMove(int32_t cube, int direction) const {
  int32_t line[kSizeJ];
  const int size = LineOf(cube, direction, line);
  if (size == 0) return false;
  const Direction d = kDirectionTable[direction];
  // 1. The far end in the direction of movement is free.
  if (line[d.step > 0 ? size - 1 : 0] != 0) return false;
  // 2. and 3. One unbroken run of at least two cubes.
  int first = -1, last = -1, count = 0;
  for (int n = 0; n < size; ++n)
    if (line[n] != 0) {
      if (first < 0) first = n;
      last = n;
      ++count;
    }
  // In the start layout the j line through cube 1 has cubes at 2 to 6, 8 and 9: 7 cubes over a
  // span of 8, so the gap refuses the push.
  if (count < 2 || last - first + 1 != count) return false;
  // 4. All 32 joined after the shift.
  CTaquinGrid copy = *this;
  int i, j, k;
  // The result needs no test, since LineOf has already found this cube.
  Find(cube, i, j, k);
  copy.Shift(i, j, k, direction);
  return copy.AllJoined();
}

bool CTaquinGrid::DoMove(int32_t cube, int direction) {
  if (!CanMove(cube, direction)) return false;
  int i, j, k;
  Find(cube, i, j, k);
  Shift(i, j, k, direction);
  return true;
}

bool CTaquinGrid::SaveCells() const {
  bool ok = true;
  for (int i = 0; i < kSizeI; ++i)
    for (int j = 0; j < kSizeJ; ++j)
      for (int k = 0; k < kSizeK; ++k) {
        // The &= still makes each call after a failure, so every block is closed and the remaining
        // cells are attempted.
        ok &= CSaver::BeginBlock();
        ok &= CSaver::WriteString("Class", "CTaquinElement");
        ok &= CSaver::WriteUInt("ID", CellId(i, j, k));
        ok &= CSaver::WriteInt4("Val", i, j, k, cells[i][j][k].number);
        ok &= CSaver::EndBlock();
      }
  return ok;
}

// Cells not listed keep their present content, and a cell listed twice takes the last value.
bool CTaquinGrid::ApplyCells(const std::vector<std::array<int32_t, 4>>& values) {
  CTaquinGrid candidate = *this;
  bool valid = true;
  for (const auto& v : values) {
    if (v[0] < 0 || v[0] >= kSizeI || v[1] < 0 || v[1] >= kSizeJ || v[2] < 0 || v[2] >= kSizeK ||
        v[3] < 0 || v[3] > kCubes) {
      valid = false;
      break;
    }
    candidate.cells[v[0]][v[1]][v[2]] = Cell{v[3], 0, 0};
  }
  if (valid) {
    // Counts each number over the merged grid. A cube listed in a new cell while its old one was
    // not emptied counts 2 and rejects the whole set.
    int seen[kCubes + 1] = {};
    for (const auto& plane : candidate.cells)
      for (const auto& row : plane)
        for (const Cell& cell : row) ++seen[cell.number];
    for (int n = 1; n <= kCubes; ++n) valid = valid && seen[n] == 1;
  }
  // The message literal is split before its last "e" because a hex escape would otherwise take
  // that letter as another digit.
  if (!valid) {
    // The scene's blocks are then not applied either, so the grid and the cubes agree.
    Trace(
        "** WARNING: CTaquin::Restore() : grille de l'archive invalide, disposition de "
        "d\xE9part gard\xE9"
        "e...\n");
    return false;
  }
  *this = candidate;
  return true;
}
