#pragma once
// Creating puzzles from their type number, and the run contract the game task's frame follows
// when a script asks for a puzzle.
#include <functional>
#include <memory>

#include "puzzle/Puzzle.h"
#include "puzzle/PuzzleHost.h"

class CPuzzleFactory {
 public:
  using Maker = std::function<std::unique_ptr<CPuzzle>(puzzle::IPuzzleInterp&)>;
  static constexpr uint32_t kFirstType = 1;  // sliding blocks
  static constexpr uint32_t kLastType = 3;   // rune duel

  // Replaces the maker of a type (1 sliding blocks, 2 code guessing, 3 runes); null puts the
  // puzzle class of that type back.
  static void SetMaker(uint32_t type, Maker maker);
  // A new puzzle, or null with a warning for a type outside 1..3 or one without a maker: a
  // damaged request must not stop the program.
  static std::unique_ptr<CPuzzle> CreatePuzzle(uint32_t type, puzzle::IPuzzleInterp& interp);
  // The puzzle in progress of the save archive open for reading: null when its section "Puzzle"
  // is missing (no puzzle was in progress), null with a warning when its "Type" names no
  // puzzle, and a fatal error (the save is damaged) when it has no "Type"; otherwise the new
  // puzzle, which has read the rest of its section.
  static std::unique_ptr<CPuzzle> RestorePuzzle(puzzle::IPuzzleInterp& interp);

  // One frame's puzzle step. When the interpreter asks for a puzzle: pause the world, freeze
  // adventure and interpreter time, create a puzzle or reuse the kept one (whatever type is
  // asked), run it modally, report its status (4 keeps it, 1 won, anything else lost and
  // deleted), then unfreeze interpreter and adventure time and resume the world. A type that
  // gives no puzzle runs nothing and is reported lost so the script goes on. True when a
  // puzzle was asked for.
  static bool RunRequested(puzzle::IPuzzleInterp& interp, puzzle::IPuzzleEngines& engines,
                           puzzle::IPuzzleTaskRunner& runner, std::unique_ptr<CPuzzle>& kept);
};
