/*
 * Turns type numbers into puzzles through a table of makers that can be replaced at run time. New
 * requests and restored saves both go through CreatePuzzle, so a replaced maker serves both.
 * RunRequested stops the world, runs the puzzle modally and reports its status; the caller's
 * pointer carries a puzzle the player left over to the next request.
 */
#include "puzzle/PuzzleFactory.h"

#include <array>

#include "common/Log.h"
#include "common/Restore.h"
#include "puzzle/Mastermind.h"
#include "puzzle/Runes.h"
#include "puzzle/Taquin.h"

namespace {

// The puzzles built so far; a type without one gives no puzzle.
CPuzzleFactory::Maker BuiltIn(uint32_t type) {
  switch (type) {
    case CTaquin::kType:
      return [](puzzle::IPuzzleInterp& interp) -> std::unique_ptr<CPuzzle> {
        return std::make_unique<CTaquin>(&interp);
      };
    case CMastermind::kType:
      return [](puzzle::IPuzzleInterp& interp) -> std::unique_ptr<CPuzzle> {
        return std::make_unique<CMastermind>(&interp);
      };
    case CRunes::kType:
      return [](puzzle::IPuzzleInterp& interp) -> std::unique_ptr<CPuzzle> {
        return std::make_unique<CRunes>(&interp);
      };
    default:
      return nullptr;
  }
}

// The table is built on first use, so it is ready however early SetMaker is called. The type is
// the index itself, which leaves slot 0 empty.
std::array<CPuzzleFactory::Maker, CPuzzleFactory::kLastType + 1>& Makers() {
  static std::array<CPuzzleFactory::Maker, CPuzzleFactory::kLastType + 1> makers = [] {
    std::array<CPuzzleFactory::Maker, CPuzzleFactory::kLastType + 1> table;
    for (uint32_t type = CPuzzleFactory::kFirstType; type <= CPuzzleFactory::kLastType; ++type)
      table[type] = BuiltIn(type);
    return table;
  }();
  return makers;
}

}  // namespace

void CPuzzleFactory::SetMaker(uint32_t type, Maker maker) {
  if (type >= kFirstType && type <= kLastType)
    Makers()[type] = maker ? std::move(maker) : BuiltIn(type);
}

std::unique_ptr<CPuzzle> CPuzzleFactory::CreatePuzzle(uint32_t type,
                                                      puzzle::IPuzzleInterp& interp) {
  // The range test comes first because the table is indexed without a check.
  if (type < kFirstType || type > kLastType || !Makers()[type]) {
    Warning("CPuzzleFactory::CreatePuzzle() : type de puzzle %u inconnu\n", type);
    return nullptr;
  }
  return Makers()[type](interp);
}

std::unique_ptr<CPuzzle> CPuzzleFactory::RestorePuzzle(puzzle::IPuzzleInterp& interp) {
  if (!CRestore::FindSection("Puzzle", false)) return nullptr;
  ParseValue values[1];
  int32_t count = 0;
  // Every puzzle writes its type first: a section without one is a damaged save.
  if (!CRestore::ReadKey("Type", "u", values, count) || count < 1)
    FatalError(
        "CPuzzleFactory::RestorePuzzle() : \xE9"
        "chec restauration cl\xE9 'Type'\n");
  // The type is read first because it decides which class reads the rest of the section.
  std::unique_ptr<CPuzzle> puzzle = CreatePuzzle(values[0].n, interp);
  if (puzzle) puzzle->Restore();
  return puzzle;
}

bool CPuzzleFactory::RunRequested(puzzle::IPuzzleInterp& interp, puzzle::IPuzzleEngines& engines,
                                  puzzle::IPuzzleTaskRunner& runner,
                                  std::unique_ptr<CPuzzle>& kept) {
  uint32_t type = 0;
  if (!interp.GetPuzzle(type)) return false;
  engines.PauseWorld();
  engines.FreezeAdventureTime(true);
  interp.FreezeTime(true);
  if (!kept) kept = CreatePuzzle(type, interp);
  if (!kept) {
    interp.EndPuzzle(false);
  } else {
    // The status is read straight after this call, so the call has to last until the puzzle has
    // ended.
    runner.AddModalTask(*kept);
    if (kept->GetStatus() == CPuzzle::kLeft) {
      interp.EndPuzzleLeft();
    } else {
      // Any status other than kWon counts as lost here, even kRunning. The status must be read
      // before the reset destroys the puzzle.
      interp.EndPuzzle(kept->GetStatus() == CPuzzle::kWon);
      kept.reset();
    }
  }
  // The stops are undone in reverse order, on every path that made them.
  interp.FreezeTime(false);
  engines.FreezeAdventureTime(false);
  engines.ResumeWorld();
  return true;
}
