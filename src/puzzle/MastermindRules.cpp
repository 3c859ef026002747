/*
 * Draws the code, builds a guess symbol by symbol and scores it. AddSymbol and Undo keep
 * rightPlaces and the right marks current, so Check recognises a win from the count alone and
 * otherwise only looks for misplaced symbols.
 */
#include "puzzle/MastermindRules.h"

#include "common/Log.h"
#include "platform/Random.h"

void CMastermindRules::MakeCode() {
  Trace("Combinaison : \n");
  for (int i = 0; i < kPositions; ++i) {
    bool taken;
    // Draws again until the value differs from the earlier ones.
    do {
      code[i] = platform::Rand() % kSymbols;
      taken = false;
      for (int j = 0; j < i; ++j) taken = taken || code[j] == code[i];
    } while (taken);
    Trace("%d\n", code[i]);
  }
}

void CMastermindRules::ResetGuess() {
  entered = 0;
  rightPlaces = 0;
  for (int i = 0; i < kPositions; ++i) {
    marks[i] = kAbsent;
    guess[i] = -1;
  }
  symbolsEnabled = true;
  checkEnabled = false;
  undoAllowed = true;
}

int32_t CMastermindRules::AddSymbol(int32_t symbol) {
  if (symbol < 0 || symbol >= kSymbols) return -1;
  if (entered == kPositions) {
    // A full guess takes no symbol until it is scored; after that a new guess begins.
    if (checkEnabled) return -1;
    ResetGuess();
  }
  const int32_t position = entered;
  guess[position] = symbol;
  if (symbol == code[position]) {
    ++rightPlaces;
    marks[position] = kRight;
  }
  if (position == kPositions - 1) {
    checkEnabled = true;
    symbolsEnabled = false;
  }
  ++entered;
  return position;
}

int32_t CMastermindRules::Undo() {
  if (!undoAllowed || entered <= 0) return -1;
  --entered;
  const int32_t position = entered;
  if (guess[position] == code[position]) {
    --rightPlaces;
    marks[position] = kAbsent;
  }
  guess[position] = -1;
  checkEnabled = false;
  symbolsEnabled = true;
  return position;
}

CMastermindRules::Outcome CMastermindRules::Check() {
  checkEnabled = false;
  undoAllowed = false;
  if (rightPlaces == kPositions) return Outcome::kWon;
  symbolsEnabled = true;
  // Code 3 7 1 9 4 against guess 7 7 5 9 3 gives marks 2 0 2 0 1: the first 7 finds its match
  // already right, the 3 finds position 0 open. A right mark is never overwritten, because the
  // code's values all differ.
  for (int i = 0; i < kPositions; ++i)
    for (int j = 0; j < kPositions; ++j)
      if (j != i && marks[j] != kRight && code[j] == guess[i]) marks[i] = kElsewhere;
  ++tries;
  return tries >= kTries ? Outcome::kLost : Outcome::kGoOn;
}
