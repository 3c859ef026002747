#pragma once
// What a puzzle run needs of the interpreter, the engines and the application's task runner, and
// the settings the shell gives every puzzle. The puzzle module sits below them all, so they
// implement these interfaces and fill the settings.
#include <cstdint>
#include <functional>

#include "common/Strn.h"

class CPuzzle;
class GTask;
class IAdvSound;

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
  // The script's rune-duel value: 0 a duel without a stake, 1 with one; kUnsetValue when the
  // script never set it.
  static constexpr int32_t kUnsetValue = 143165576;
  virtual int32_t RuneDuelValue() { return kUnsetValue; }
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

// The shell's settings and services the puzzles read. The shell fills them before it runs a
// puzzle; tests fill them with their own folders and fakes.
struct CPuzzleShell {
  CStrn screensPath;    // [Paths] "Screens", with its trailing backslash
  CStrn objetsPath;     // [Paths] "Objets"
  CStrn scenarioPath;   // [Paths] "Scenario"
  CStrn warpsPath;      // [Paths] "Warps": pre-rendered pictures and depths
  CStrn interfacePath;  // [Paths] "Interface": the puzzles' sounds are under it
  CStrn voicesPath;     // the current locale's voices folder
  CStrn catalogPath;    // the current locale's catalogs folder
  CStrn subtitleFont;   // font 3 of the current locale
  int32_t subtitleFontSize = 16;
  bool subtitles = true;        // [Display] "Sous Titres"
  bool lightSoft = false;       // [Display] "LightSoft": the puzzles' cheat keys
  int32_t voicesVolume = 100;   // [Sound] "Voices"
  int32_t generalVolume = 100;  // [Sound] "General"
  // Null: the program's sound service.
  IAdvSound* sound = nullptr;
  // The shell's task of that name (the cursor task "Mouse"); empty: none.
  std::function<GTask*(const char*)> findTask;
};

CPuzzleShell& Shell();

}  // namespace puzzle
