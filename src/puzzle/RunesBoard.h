#pragma once
// The rune-draw duel's board and its spoken comments, apart from the scene: the five zones of
// the 26 cells, the zone and slot under a hovered object's name, and the dialogue entries the
// duel plays at its piles and at the end of a bout.
#include <cstdint>
#include <functional>

namespace runes {

// Zones of the board, and the named objects that act as zones of their own.
enum : int32_t {
  kHeroHand = 0,
  kOpponentHand = 1,
  kCommonRow = 2,
  kHeroClaims = 3,
  kOpponentClaims = 4,
  kSkull = 7,
  kHeroPile = 8,
  kOpponentPile = 9,
  kExit = 10,
  kBoard = 11,
};
constexpr int kZones = 5;
constexpr int kCells = 26;
constexpr int32_t kZoneFirst[kZones] = {0, 7, 14, 18, 22};
constexpr int32_t kZoneSize[kZones] = {7, 7, 4, 4, 4};

struct ZoneSlot {
  int32_t zone = -1;
  int32_t slot = -1;
  bool operator==(const ZoneSlot&) const = default;
};

// The zone and slot of a cell (0 to 25); -1, -1 outside the board.
ZoneSlot ZoneOfCell(int32_t cell);

// The zone and slot under an object of that name (compared without regard to case): the exit,
// the skull, the board and the piles (slot -1); a slot shape "S_" + two letters + "_0" + slot; a
// rune "R_..." by the cell that holds it (cellOfRune answers -1 when no cell does); -1, -1 for
// anything else. A slot shape whose name is too short or whose slot is not one of its zone's is
// no zone: the name comes from a scene file.
ZoneSlot HoverZone(const char* name, const std::function<int32_t(const char*)>& cellOfRune);

// An even chance from the shared generator's value (0 to 32767): 0 or 1.
int32_t Coin(int randomValue);

// The comment when the hero clicks his pile: by victories still needed with a stake.
uint32_t PileComment(bool stake, uint32_t victoriesNeeded);
// The comment at the end of a bout: with a stake by the counter after its decrement (victories
// still needed when the hero won, defeats still allowed when he lost); without, by the coin.
uint32_t BoutEndComment(bool stake, bool heroWon, uint32_t counter, int32_t coin);
// The opponent ran out of runes and redraws: the bout starts over.
uint32_t RestartComment(int32_t coin);
// A counter read from a save: a bout would make 0 wrap and the match never end.
uint32_t ClampCounter(uint32_t value);

// Owners of a rune.
enum : int32_t { kHero = 0, kOpponent = 1, kNeutral = 2 };

// What the opponent's choice looks at: the kind (0 to 6, -1 for an empty cell) and the owner of
// the rune in each cell.
struct BoardView {
  struct Rune {
    int32_t kind = -1;
    int32_t owner = kNeutral;
    bool operator==(const Rune&) const = default;
  };
  Rune cells[kCells];
};

// The opponent's move: the hand slot it takes and where it goes. Priorities: 5 capture a neutral
// common rune, 4 capture one of the hero's when its own claim cell is laid, 3 lay the claim, 2
// discard on its own common rune, 0 exchange with a random rune of the hero's hand, 1 redraw
// from its pile.
struct ComputerChoice {
  int32_t priority = -1;
  int32_t handSlot = -1;
  ZoneSlot target;
  bool operator==(const ComputerChoice&) const = default;
};

// For each rune of the opponent's hand the best move over the common row in order (the first
// capture or claim ends the scan; a discard lets it go on); without one, a 30 % chance (the
// shared generator modulo 100 above 69) of an exchange, else a redraw. The move taken is the
// lowest slot of the highest priority. Priority -1 when the opponent's hand is empty.
ComputerChoice ChooseComputerMove(const BoardView& board);

}  // namespace runes
