/*
 * Maps scene object names to board zones and slots, picks the numbers of the spoken comments and
 * chooses the opponent's move. Nothing is stored between calls; the move choice also depends on
 * the shared random generator. A rune's name goes through the caller's lookup to a cell, then
 * through the zone table to a slot. The move chooser reads a board view and returns a hand slot
 * with its target, leaving the caller to play it.
 */
#include "puzzle/RunesBoard.h"

#include <cctype>
#include <cstring>

#include "platform/Random.h"

namespace runes {

namespace {

bool Same(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::toupper(static_cast<unsigned char>(*a)) !=
        std::toupper(static_cast<unsigned char>(*b)))
      return false;
  // Equal only if both strings ended together, so a name that merely begins with the other is
  // refused.
  return *a == *b;
}

bool StartsWith(const char* name, const char* prefix) {
  for (; *prefix; ++name, ++prefix)
    if (!*name || std::toupper(static_cast<unsigned char>(*name)) !=
                      std::toupper(static_cast<unsigned char>(*prefix)))
      return false;
  return true;
}

char Upper(char c) { return char(std::toupper(static_cast<unsigned char>(c))); }

}  // namespace

ZoneSlot ZoneOfCell(int32_t cell) {
  for (int zone = 0; zone < kZones; ++zone)
    if (cell >= kZoneFirst[zone] && cell < kZoneFirst[zone] + kZoneSize[zone])
      return {zone, cell - kZoneFirst[zone]};
  return {};
}

ZoneSlot HoverZone(const char* name, const std::function<int32_t(const char*)>& cellOfRune) {
  if (name == nullptr) return {};
  if (Same(name, "Sortie")) return {kExit, -1};
  if (Same(name, "Crane")) return {kSkull, -1};
  if (Same(name, "Plateau")) return {kBoard, -1};
  if (Same(name, "P_T")) return {kHeroPile, -1};
  if (Same(name, "P_A")) return {kOpponentPile, -1};
  if (StartsWith(name, "S_")) {
    // The slot digit is the seventh character, so this check must come before name[6] is read.
    // "S_AT_02" gives the hero's claims, slot 2; "S_AT_05" is refused below because that zone has
    // four slots.
    if (std::strlen(name) < 7) return {};
    const char third = Upper(name[2]), fourth = Upper(name[3]);
    int32_t zone;
    if (third == 'A')
      zone = fourth == 'T' ? kHeroClaims : kOpponentClaims;
    else
      zone = fourth == 'T' ? kHeroHand : fourth == 'A' ? kOpponentHand : kCommonRow;
    const int32_t slot = name[6] - '0';
    if (slot < 0 || slot >= kZoneSize[zone]) return {};
    return {zone, slot};
  }
  // A lookup answer of -1 matches no zone range and so comes back as no zone.
  if (StartsWith(name, "R_") && cellOfRune) return ZoneOfCell(cellOfRune(name));
  return {};
}

int32_t Coin(int randomValue) {
  // 16383 scales to just under 1 and truncates to 0, while 16384 gives 1. The top value 32767
  // reaches about 2, which the comparison folds into 1.
  return int32_t(float(randomValue) * (1.0f / 32767.0f) * 2.0f) == 0 ? 0 : 1;
}

uint32_t PileComment(bool stake, uint32_t victoriesNeeded) {
  if (!stake) return 555;
  static constexpr uint32_t kByVictories[4] = {555, 566, 565, 557};
  return kByVictories[victoriesNeeded > 3 ? 3 : victoriesNeeded];
}

uint32_t BoutEndComment(bool stake, bool heroWon, uint32_t counter, int32_t coin) {
  if (!stake) return heroWon ? (coin == 0 ? 658 : 662) : (coin == 0 ? 659 : 661);
  static constexpr uint32_t kWon[3] = {568, 571, 567};
  static constexpr uint32_t kLost[3] = {570, 572, 569};
  const uint32_t index = counter > 2 ? 2 : counter;
  return heroWon ? kWon[index] : kLost[index];
}

uint32_t RestartComment(int32_t coin) { return coin == 0 ? 660 : 663; }

ComputerChoice ChooseComputerMove(const BoardView& board) {
  ComputerChoice best;
  for (int32_t i = 0; i < kZoneSize[kOpponentHand]; ++i) {
    const BoardView::Rune& held = board.cells[kZoneFirst[kOpponentHand] + i];
    if (held.kind < 0) continue;
    ComputerChoice move;
    move.handSlot = i;
    for (int32_t j = 0; j < kZoneSize[kCommonRow]; ++j) {
      const BoardView::Rune& common = board.cells[kZoneFirst[kCommonRow] + j];
      if (common.kind < 0 || common.kind != held.kind) continue;
      if (common.owner == kNeutral) {
        move.priority = 5;
        move.target = {kCommonRow, j};
        break;
      }
      if (common.owner == kHero) {
        // Claim cells pair with the common row by column: slot j of the claims answers slot j of
        // the row.
        if (board.cells[kZoneFirst[kOpponentClaims] + j].kind >= 0) {
          move.priority = 4;
          move.target = {kCommonRow, j};
        } else {
          move.priority = 3;
          move.target = {kOpponentClaims, j};
        }
        break;
      }
      // Its own rune: a discard, kept unless a better move comes later in the row.
      if (move.priority < 2) {
        move.priority = 2;
        move.target = {kCommonRow, j};
      }
    }
    // Each held rune without a move on the row rolls for itself, so the number of random draws
    // depends on the hand.
    if (move.priority < 0) {
      if (platform::Rand() % 100 > 69) {
        int32_t occupied[7], count = 0;
        for (int32_t h = 0; h < kZoneSize[kHeroHand]; ++h)
          if (board.cells[kZoneFirst[kHeroHand] + h].kind >= 0) occupied[count++] = h;
        // An empty hero hand would make the modulo below divide by zero; the rune then falls back
        // to a redraw.
        if (count > 0) {
          // An exchange ranks below a redraw, so it is chosen only when every held rune rolled
          // one; a single redraw at priority 1 beats it.
          move.priority = 0;
          move.target = {kHeroHand, occupied[platform::Rand() % count]};
        }
      }
      if (move.priority < 0) {
        move.priority = 1;
        move.target = {kOpponentPile, -1};
      }
    }
    // The strict comparison keeps the earlier slot on a tie.
    if (move.priority > best.priority) best = move;
  }
  return best;
}

uint32_t ClampCounter(uint32_t value) { return value < 1 ? 1 : value > 3 ? 3 : value; }

}  // namespace runes
