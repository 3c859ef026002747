#pragma once
// The rules of the code-guessing puzzle, apart from its screen: a hidden code of five different
// symbols among fifteen, guesses built symbol by symbol and scored when complete, five tries.
#include <cstdint>

class CMastermindRules {
 public:
  static constexpr int kPositions = 5;
  static constexpr int kSymbols = 15;
  static constexpr int kTries = 5;
  // Marks of a scored position.
  enum : int32_t { kRight = 0, kElsewhere = 1, kAbsent = 2 };
  // What a check ends with.
  enum class Outcome { kGoOn, kWon, kLost };

  // Five different values of the shared generator modulo 15, each one logged.
  void MakeCode();
  // An empty guess: no symbol, every mark absent, symbols open, check closed, undo allowed.
  void ResetGuess();
  // Places the symbol at the next position (a new guess begins after a scored one) and answers
  // that position; the fifth symbol opens the check and closes the symbols. -1 when the guess is
  // full and not yet checked, or the symbol is out of range.
  int32_t AddSymbol(int32_t symbol);
  // Takes the last symbol back; its position, or -1 when there is none or undo is not allowed.
  int32_t Undo();
  // Scores the complete guess: won when all five are right; else each position gets "elsewhere"
  // from a code position not already matched, and the fifth wrong try loses.
  Outcome Check();
  // True when a scored guess is waiting for the next symbol.
  bool Scored() const { return entered == kPositions && !checkEnabled; }

  int32_t entered = 0;
  int32_t tries = 0;
  int32_t code[kPositions] = {0, 1, 2, 3, 4};
  int32_t guess[kPositions] = {-1, -1, -1, -1, -1};
  int32_t marks[kPositions] = {kAbsent, kAbsent, kAbsent, kAbsent, kAbsent};
  int32_t rightPlaces = 0;
  bool symbolsEnabled = true;
  bool checkEnabled = false;
  bool undoAllowed = true;
};
