#pragma once
// The rules of the rune-draw duel as a state machine, apart from the scene, the voices and the
// cursor sprites: the board's runes (kind and owner per cell), the turn, the actions left, the
// redraws, the held rune and the move it was given. What the puzzle shows or plays in answer is
// reported through IRunesEvents. Random kinds come from the shared generator.
#include <cstdint>

#include "puzzle/RunesBoard.h"

namespace runes {

// The action sounds (all the same sound on the board, told apart for the listener).
enum class Sound { kTake, kCancel, kExit, kBackToHand, kExchange, kRedraw, kClaim, kCapture };

class IRunesEvents {
 public:
  virtual ~IRunesEvents() = default;
  virtual void PlaySound(Sound sound) { (void)sound; }
  virtual void SetCursor(int32_t id) { (void)id; }
  // A dialogue entry to speak now (the pile comment, a bout's end).
  virtual void Comment(uint32_t number) { (void)number; }
  // The redraw token "Tirage_<side letter>_<n>" is hidden, or all four are shown (n = 0).
  virtual void HideToken(char side, int32_t n) { (void)side, (void)n; }
  virtual void ShowTokens() {}
  // The skull was clicked: the rules are explained.
  virtual void StartRules() {}
  // A rune was dealt or placed in a cell, or a cell emptied: the scene follows.
  virtual void CellChanged(int32_t cell) { (void)cell; }
};

class CRunesRules {
 public:
  // States of the action machine.
  enum : int32_t {
    kNothingHeld = 0,
    kHeld = 1,
    kRedraw = 2,
    kHandMove = 3,
    kExchange = 4,
    kCapture = 5,
    kClaim = 6,
    kDiscard = 7,
    kHeroWonBout = 8,
    kOpponentWonBout = 9,
    kLeave = 10,
    kBoutOver = 11,
  };
  // Match status, as the puzzle reports it.
  enum : uint32_t { kWon = 1, kLost = 2, kRunning = 3, kLeft = 4 };
  static constexpr int32_t kActions = 3;
  static constexpr int32_t kRedraws = 2;
  static constexpr uint32_t kBouts = 3;
  static constexpr int32_t kKinds = 7;
  static constexpr int32_t kCursorPointer = 104;
  static constexpr int32_t kFirstRuneCursor = 1000;

  explicit CRunesRules(IRunesEvents* events = nullptr) : m_pEvents(events) {}

  // A new bout: the hero to play, every cell emptied, four neutral runes of different kinds on
  // the common row, hands not dealt, three actions, two redraws a side.
  void NewBout();
  // A side's hand (a new rune in each slot), or the common row (four neutral runes, four kinds).
  void Deal(int32_t zone);
  // A random kind for a new rune of that owner; the hero's redraw never gives the held kind.
  int32_t DrawKind(int32_t owner) const;

  // A click (or the opponent's choice) on a zone and slot: takes a rune, deals, or gives the
  // held rune its move, which the next Step carries out.
  void DoAction(int32_t zone, int32_t slot);
  // A right click: the held rune goes back to its cell.
  void Cancel();
  // One processed frame: the decided move carried out, a bout's end, the turn passed on.
  void Step();
  // The opponent's play of one processed frame: takes the rune of its best move, then (with the
  // rune held) acts on the target chosen with it.
  void ComputerMove();

  // Helpers for the puzzle and the tests.
  BoardView::Rune& At(int32_t zone, int32_t slot) { return board.cells[kZoneFirst[zone] + slot]; }
  const BoardView::Rune& At(int32_t zone, int32_t slot) const {
    return board.cells[kZoneFirst[zone] + slot];
  }
  static bool Valid(int32_t zone, int32_t slot) {
    return zone >= 0 && zone < kZones && slot >= 0 && slot < kZoneSize[zone];
  }
  bool HandEmpty(int32_t side) const;
  // The bout is won when all four common runes belong to the side.
  bool OwnsCommonRow(int32_t side) const;

  BoardView board;
  bool stake = false;
  uint32_t victories = kBouts;  // bouts the hero still has to win
  uint32_t defeats = kBouts;    // bouts the hero may still lose
  int32_t actionsLeft = kActions;
  int32_t redraws[2] = {kRedraws, kRedraws};
  int32_t side = kHero;
  int32_t state = kNothingHeld;
  bool dealt = false;
  uint32_t status = kRunning;
  // The held rune and the cell it came from.
  BoardView::Rune held;
  int32_t heldSlot = -1;
  // The move decided for the held rune.
  ZoneSlot target;
  // The opponent's chosen target while it holds a rune.
  ZoneSlot computerTarget;

 private:
  void Set(int32_t zone, int32_t slot, BoardView::Rune rune);
  void Empty(int32_t zone, int32_t slot) { Set(zone, slot, BoardView::Rune{}); }
  void Sound(runes::Sound sound) {
    if (m_pEvents) m_pEvents->PlaySound(sound);
  }
  void Cursor(int32_t id) {
    if (m_pEvents) m_pEvents->SetCursor(id);
  }
  void Say(uint32_t number) {
    if (m_pEvents) m_pEvents->Comment(number);
  }
  // The side's hand is empty after a move: a redraw, or the bout is lost (hero) or over.
  void RefillOrEnd();
  void EndTurnIfDone();
  void ChooseMove(int32_t zone, int32_t slot);

  IRunesEvents* m_pEvents;
};

}  // namespace runes
