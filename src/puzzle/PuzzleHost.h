#pragma once
// What a puzzle run needs of the interpreter, the engines and the application's task runner.
// The puzzle module sits below them all, so they implement these interfaces.
#include <cstdint>

class CPuzzle;

namespace puzzle {

// The interpreter's side of a puzzle: the pending request and the result it learns.
class IPuzzleInterp {
 public:
  virtual ~IPuzzleInterp() = default;
  // True with the requested type when a script instruction asked for a puzzle.
  virtual bool GetPuzzle(uint32_t& type) = 0;
  // Result 1 when won, 2 when lost.
  virtual void EndPuzzle(bool won) = 0;
  // The player left the puzzle, its state kept: result 4.
  virtual void EndPuzzleLeft() = 0;
  virtual void FreezeTime(bool freeze) = 0;
};

// The engines' pause and freeze around a modal puzzle.
class IPuzzleEngines {
 public:
  virtual ~IPuzzleEngines() = default;
  virtual void PauseWorld() = 0;
  virtual void ResumeWorld() = 0;
  virtual void FreezeAdventureTime(bool freeze) = 0;
};

// The application's task runner: runs the puzzle's frames as a modal task until it ends.
class IPuzzleTaskRunner {
 public:
  virtual ~IPuzzleTaskRunner() = default;
  // Not super, modal, ending the program when the task's Init fails.
  virtual void AddModalTask(CPuzzle& puzzle) = 0;
};

}  // namespace puzzle
