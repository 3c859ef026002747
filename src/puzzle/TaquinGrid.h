#pragma once
// The rules of the sliding-block puzzle, apart from its scene: 32 numbered cubes in a grid of
// 9 x 13 x 7 cells. A push moves the whole line of cubes through a cube one cell along an axis;
// it is allowed only when the line can slide (the cell at its far end is empty), is one unbroken
// run of at least two cubes, and leaves all 32 cubes joined face to face.
#include <array>
#include <cstdint>
#include <vector>

class CTaquinGrid {
 public:
  static constexpr int kSizeI = 9;
  static constexpr int kSizeJ = 13;
  static constexpr int kSizeK = 7;
  static constexpr int kCubes = 32;
  static constexpr int kDirections = 6;

  // One cell: the cube number (0 empty) and two words cleared with it.
  struct Cell {
    int32_t number = 0;
    int32_t word1 = 0;
    int32_t word2 = 0;
  };
  // A direction of push: the grid axis (0 i, 1 j, 2 k) and the way the line moves (+1 or -1).
  struct Direction {
    int axis;
    int step;
  };
  static Direction DirectionOf(int direction);

  // The direction and the cube named by a face box ("B" + X|Y|Z + P|N + the cube's two digits,
  // 01 to 32); false for any other name.
  static bool ParseFaceBox(const char* name, int& direction, int32_t& cube);

  CTaquinGrid() { Reset(); }
  // Every cell emptied, then the start layout.
  void Reset();
  void Clear();
  // Every cell emptied, then the goal layout.
  void SetGoal();
  // The goal cells hold the goal numbers (the other cells are not looked at).
  bool IsSolved() const;
  // The cell of a cube; false when it is in none.
  bool Find(int32_t cube, int& i, int& j, int& k) const;
  bool CanMove(int32_t cube, int direction) const;
  // Shifts the line through the cube one cell in the direction, its trailing end emptied; false
  // (nothing moved) when the push is not allowed.
  bool DoMove(int32_t cube, int direction);
  // The cubes of the line through a cube along a direction's axis, in cell order (0 for empty
  // cells); its length is the axis size.
  int LineOf(int32_t cube, int direction, int32_t* line) const;

  // A cell's id in save archives.
  static constexpr uint32_t CellId(int i, int j, int k) { return uint32_t(i + 10 * j + 100 * k); }
  // Writes one "CTaquinElement" block per cell ("ID", "Val" = i, j, k, number) to the open save.
  bool SaveCells() const;
  // Applies cells read from a save (i, j, k, number each) over the grid. A cell outside the grid,
  // a number above 32, or a result without each of the cubes 1 to 32 exactly once changes
  // nothing: false, with a warning, and the grid keeps its layout.
  bool ApplyCells(const std::vector<std::array<int32_t, 4>>& values);

  Cell& At(int i, int j, int k) { return cells[i][j][k]; }
  const Cell& At(int i, int j, int k) const { return cells[i][j][k]; }

  Cell cells[kSizeI][kSizeJ][kSizeK];

 private:
  // Shifts the line through (i, j, k) in place.
  void Shift(int i, int j, int k, int direction);
  // Every cube joined to cube 1 face to face.
  bool AllJoined() const;
};
