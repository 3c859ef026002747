#pragma once
// The contract between the scripts' external commands and variables and the engines behind
// them: one table with a row per entry and per edge case, walked by one parameterised test.
//
// A row says how a script writes the call, at which level it runs and, for each kind of engine
// set the test can be given, what must happen:
// - recording engines (the fakes of this folder) answer from the row's scripted answers and
//   must see exactly the row's calls, in order;
// - real engines are built over the row's small world and must show the row's effects.
// Both must give the row's value (variables) and the interpreter's own trace lines.
//
// An engine set that cannot build a row's world or observe its effects skips that row, so each
// engine switches its rows on by implementing the facts and effects they name. Fact and effect
// words are listed with IContractEngines.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "interp/Interp.h"

namespace contract {

enum Form : int32_t {
  kStatement,  // #CALL: a command
  kValue,      // @CALL in an expression: a variable
};

// The level that stands for "each of the three levels": the row is a scoped entry's and runs
// from the game, the quest and the chapter program, with L in its calls and effects replaced by
// the level.
constexpr int32_t kEachLevel = -1;

struct Row {
  const char* call;  // as a script writes it, without the prefix character
  Form form = kStatement;
  int32_t level = 2;         // 0 game, 1 quest, 2 chapter, or kEachLevel
  const char* answers = "";  // recording engines: their scripted state, ';' between facts
  const char* calls = "";    // recording engines: every engine call, in order, ';' between
  uint32_t value = 0;        // a variable's value
  const char* log = "";      // what the interpreter itself traces (engines trace too)
  const char* world = "";    // real engines: the small world they are built over
  const char* effects = "";  // real engines: what they show afterwards ("-": nothing at all)
};

// The engines one instantiation gives the interpreter.
//
// Answers (recording engines): "A.Op=V", "G.Op=V" (what that operation of the adventure or
// world engine answers), "player N" (the controlled character), "event N" (an event with that
// id in some area), "subtitle N" (on screen), "area N" (loaded in the decor manager), "zi" (the
// current place is an interest zone), "stream" (stream channels initialised), "music" and
// "paused" (stream channel 1 playing or paused).
//
// Calls (recording engines): "A.Op(args)" adventure engine, "G.Op(args)" world engine,
// "S.Op(args)" stream channels, "A.EventN.Op(args)" an event; numbers as scripts write them
// (U for 0x8888888, -1 for 0xFFFFFFFF), texts quoted, flags true/false.
//
// World and effects (real engines): short sentences naming characters, areas, items, timers,
// doors, effects, sounds and the music; "log TEXT" is a line the engines trace (TEXT as traced,
// without its line end), "-" says nothing at all changes and nothing is traced.
class IContractEngines {
 public:
  virtual ~IContractEngines() = default;
  virtual IAEngine* Adv() = 0;
  virtual IGEngine* World() = 0;
  virtual CInterpServices Services() = 0;

  // Recording engines take answers (and pass over world facts) and keep the journal of calls;
  // real engines build worlds (and pass over answers) and observe effects. A fact they cannot
  // take (false) skips the row on this engine set.
  virtual bool Answer(const std::string& fact) = 0;
  virtual bool Build(const std::string& fact) = 0;
  virtual bool Records() const = 0;
  virtual std::vector<std::string> TakeCalls() = 0;
  virtual bool Observes() const = 0;
  // Whether the engines can show that effect at all; a row naming one they cannot is skipped.
  virtual bool CanObserve(const std::string& /*effect*/) const { return true; }
  // The effects named by the row, as far as the engines show them after the call (trace: what
  // was traced during it): each expected effect that holds is given back unchanged, so the test
  // compares the two lists.
  virtual std::vector<std::string> Check(const std::vector<std::string>& effects,
                                         const std::string& trace) = 0;
};

using EngineFactory = std::unique_ptr<IContractEngines> (*)();

struct Case {
  const Row* row;
  int32_t level;
  EngineFactory engines;
};

// Every row of the table, and the cases one engine set runs (scoped rows once per level).
const std::vector<Row>& Rows();
std::vector<Case> Cases(EngineFactory engines);
std::string CaseName(const testing::TestParamInfo<Case>& info);

// The row's column split at ';' (blanks around each part removed), with L read as the level.
std::vector<std::string> Split(const char* column, int32_t level);

// The lines as the trace file holds them: each traced text is followed by a line end of its own.
std::string Traced(const char* lines);

inline void PrintTo(const Case& c, std::ostream* os) {
  *os << c.row->call << " at level " << c.level;
}

class CommandContract : public testing::TestWithParam<Case> {};

}  // namespace contract
