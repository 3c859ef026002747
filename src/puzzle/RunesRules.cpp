/*
 * Runs the duel as a state machine over the board's cells. One action takes a rune from the hand
 * of the side to play, a second one decides its destination, and the next Step carries the move
 * out, checks for the end of the bout and passes the turn. The opponent plays through the same
 * DoAction path, one action per ComputerMove call, so Step has to run between its moves. Cell
 * changes, sounds, cursors and comments are reported through the events interface as they happen.
 */
#include "puzzle/RunesRules.h"

#include "platform/Random.h"

namespace runes {

namespace {

int32_t HandOf(int32_t side) { return side == kHero ? kHeroHand : kOpponentHand; }
int32_t ClaimsOf(int32_t side) { return side == kHero ? kHeroClaims : kOpponentClaims; }
int32_t PileOf(int32_t side) { return side == kHero ? kHeroPile : kOpponentPile; }
int32_t Other(int32_t side) { return side == kHero ? kOpponent : kHero; }

}  // namespace

// The cell is stored before the event is sent, so a listener that reads the board back sees the
// new rune.
void CRunesRules::Set(int32_t zone, int32_t slot, BoardView::Rune rune) {
  if (!Valid(zone, slot)) return;
  At(zone, slot) = rune;
  if (m_pEvents) m_pEvents->CellChanged(kZoneFirst[zone] + slot);
}

bool CRunesRules::HandEmpty(int32_t s) const {
  const int32_t hand = HandOf(s);
  for (int32_t i = 0; i < kZoneSize[hand]; ++i)
    if (At(hand, i).kind >= 0) return false;
  return true;
}

bool CRunesRules::OwnsCommonRow(int32_t s) const {
  for (int32_t j = 0; j < kZoneSize[kCommonRow]; ++j)
    if (At(kCommonRow, j).kind < 0 || At(kCommonRow, j).owner != s) return false;
  return true;
}

// The hero never draws the kind he is holding, which makes a redraw always change his rune. This
// relies on held still being set, so Step clears it only after the draw.
int32_t CRunesRules::DrawKind(int32_t owner) const {
  int32_t kind = platform::Rand() % kKinds;
  if (owner == kHero && held.kind >= 0)
    while (kind == held.kind) kind = platform::Rand() % kKinds;
  return kind;
}

// The common row gets distinct kinds by drawing again on a repeat; hands may contain duplicates.
void CRunesRules::Deal(int32_t zone) {
  if (zone == kCommonRow) {
    bool used[kKinds] = {};
    for (int32_t j = 0; j < kZoneSize[kCommonRow]; ++j) {
      int32_t kind = platform::Rand() % kKinds;
      while (used[kind]) kind = platform::Rand() % kKinds;
      used[kind] = true;
      Set(kCommonRow, j, {kind, kNeutral});
    }
    return;
  }
  if (zone != kHeroHand && zone != kOpponentHand) return;
  const int32_t owner = zone == kHeroHand ? kHero : kOpponent;
  for (int32_t i = 0; i < kZoneSize[zone]; ++i) Set(zone, i, {DrawKind(owner), owner});
}

void CRunesRules::NewBout() {
  side = kHero;
  state = kNothingHeld;
  held = {};
  heldSlot = -1;
  target = {};
  computerTarget = {};
  // Hands stay empty until the hero clicks his pile. The victory and defeat counters are left
  // alone here, since they run across bouts.
  dealt = false;
  for (int32_t zone = 0; zone < kZones; ++zone)
    for (int32_t slot = 0; slot < kZoneSize[zone]; ++slot) Empty(zone, slot);
  Deal(kCommonRow);
  actionsLeft = kActions;
  redraws[0] = redraws[1] = kRedraws;
  Cursor(kCursorPointer);
  if (m_pEvents) m_pEvents->ShowTokens();
}

void CRunesRules::DoAction(int32_t zone, int32_t slot) {
  // The skull and the exit are tested before the state, so they answer even while a rune is held
  // or the opponent is playing.
  if (zone == kSkull) {
    if (m_pEvents) m_pEvents->StartRules();
    return;
  }
  if (zone == kExit) {
    state = kLeave;
    Sound(Sound::kExit);
    return;
  }
  if (state == kNothingHeld) {
    if (zone == HandOf(side) && Valid(zone, slot) && At(zone, slot).kind >= 0) {
      held = At(zone, slot);
      heldSlot = slot;
      Empty(zone, slot);
      Cursor(kFirstRuneCursor + held.kind);
      state = kHeld;
      Sound(Sound::kTake);
    } else if (zone == kHeroPile) {
      // The comment is spoken on every such click, but the hands are dealt only on the first one
      // of the bout.
      Say(PileComment(stake, victories));
      if (side == kHero && !dealt) {
        Deal(kHeroHand);
        Deal(kOpponentHand);
        dealt = true;
        Sound(Sound::kRedraw);
      }
    }
    return;
  }
  // In any other state the click is dropped, so a decided move cannot be replaced before Step has
  // run it.
  if (state == kHeld) ChooseMove(zone, slot);
}

void CRunesRules::ChooseMove(int32_t zone, int32_t slot) {
  const int32_t hand = HandOf(side);
  auto decide = [&](int32_t next, runes::Sound sound, bool costs) {
    target = {zone, slot};
    state = next;
    // The action is paid for when the move is decided, not when Step performs it.
    if (costs) --actionsLeft;
    Sound(sound);
  };
  // Any slot of the own hand will do, including the one the rune came from, and it costs no
  // action.
  if (zone == hand && Valid(zone, slot)) {
    decide(kHandMove, Sound::kBackToHand, false);
  } else if (zone == HandOf(Other(side)) && Valid(zone, slot) && At(zone, slot).kind >= 0) {
    decide(kExchange, Sound::kExchange, true);
  } else if (zone == kCommonRow && Valid(zone, slot) && At(zone, slot).kind == held.kind) {
    // Taking the other side's rune needs an own claim already laid in that column. Without one
    // nothing is decided and the rune stays held.
    const int32_t owner = At(zone, slot).owner;
    if (owner == kNeutral)
      decide(kCapture, Sound::kCapture, true);
    else if (owner == side)
      decide(kDiscard, Sound::kCapture, true);
    else if (At(ClaimsOf(side), slot).kind >= 0)
      decide(kCapture, Sound::kCapture, true);
  } else if (zone == ClaimsOf(side) && Valid(zone, slot) && At(zone, slot).kind < 0 &&
             At(kCommonRow, slot).kind == held.kind && At(kCommonRow, slot).owner == Other(side)) {
    decide(kClaim, Sound::kClaim, true);
  } else if (zone == PileOf(side)) {
    decide(kRedraw, Sound::kRedraw, true);
  }
}

void CRunesRules::Cancel() {
  if (state != kHeld) return;
  // The slot was emptied when the rune was taken, so putting it back overwrites nothing.
  Set(HandOf(side), heldSlot, held);
  held = {};
  heldSlot = -1;
  Cursor(kCursorPointer);
  state = kNothingHeld;
  Sound(Sound::kCancel);
}

void CRunesRules::RefillOrEnd() {
  if (!HandEmpty(side)) return;
  if (redraws[side] > 0) {
    Deal(HandOf(side));
    // The token number is the count before the decrement: with 2 redraws left, token 2 is hidden
    // and 1 remains.
    if (m_pEvents) m_pEvents->HideToken(side == kHero ? 'T' : 'A', redraws[side]);
    --redraws[side];
    return;
  }
  // A hero out of runes and redraws loses the bout, while an opponent in the same position only
  // causes a restart that changes no counter.
  if (side == kHero) {
    if (stake && defeats > 0) --defeats;
    state = kOpponentWonBout;
  } else {
    state = kBoutOver;
  }
}

void CRunesRules::EndTurnIfDone() {
  // A bout that has just ended keeps its side and action count; NewBout resets both.
  if (state != kNothingHeld && state != kHeld) return;
  if (actionsLeft > 0) return;
  actionsLeft = kActions;
  side = Other(side);
}

void CRunesRules::Step() {
  const int32_t hand = HandOf(side);
  switch (state) {
    case kNothingHeld:
    case kHeld:
      EndTurnIfDone();
      return;
    case kHeroWonBout:
    case kOpponentWonBout: {
      const bool heroWon = state == kHeroWonBout;
      // The counter was already lowered when the bout was decided, so the comment and the zero
      // test below see the new value.
      Say(BoutEndComment(stake, heroWon, heroWon ? victories : defeats, Coin(platform::Rand())));
      if ((heroWon ? victories : defeats) == 0) {
        status = heroWon ? kWon : kLost;
        state = kNothingHeld;
        Cursor(kCursorPointer);
      } else {
        NewBout();
      }
      return;
    }
    case kBoutOver:
      Say(RestartComment(Coin(platform::Rand())));
      NewBout();
      return;
    case kLeave:
      status = kLeft;
      return;
    default:
      break;
  }
  // States 2 to 7: the move decided for the held rune.
  const BoardView::Rune rune = held;
  const int32_t from = heldSlot;
  bool checkHand = false;
  switch (state) {
    case kRedraw:
      Set(hand, from, {DrawKind(side), side});
      break;
    case kHandMove: {
      const BoardView::Rune there = At(hand, target.slot);
      Set(hand, target.slot, rune);
      // Swaps the two slots. When the rune returns to its own slot, there is the empty cell, and
      // writing it back would erase the rune.
      if (target.slot != from) Set(hand, from, there);
      break;
    }
    case kExchange: {
      const int32_t otherHand = HandOf(Other(side));
      const BoardView::Rune theirs = At(otherHand, target.slot);
      // Owners are rewritten along with the swap, so each rune belongs to the hand it lands in.
      Set(otherHand, target.slot, {rune.kind, Other(side)});
      Set(hand, from, {theirs.kind, side});
      break;
    }
    case kCapture:
      // A capture clears both sides' claims in that column, since they were laid against the rune
      // now being replaced.
      Empty(kHeroClaims, target.slot);
      Empty(kOpponentClaims, target.slot);
      Set(kCommonRow, target.slot, {rune.kind, side});
      checkHand = true;
      break;
    case kClaim:
      Set(ClaimsOf(side), target.slot, rune);
      checkHand = true;
      break;
    // The rune is written to no cell, so it vanishes when held is cleared below.
    case kDiscard:
      checkHand = true;
      break;
    default:
      return;
  }
  held = {};
  heldSlot = -1;
  state = kNothingHeld;
  Cursor(kCursorPointer);
  // The win is tested before the empty hand, so completing the row with the last rune wins instead
  // of using up a redraw.
  if (checkHand && OwnsCommonRow(side)) {
    if (side == kHero) {
      if (stake && victories > 0) --victories;
      state = kHeroWonBout;
    } else {
      if (stake && defeats > 0) --defeats;
      state = kOpponentWonBout;
    }
    return;
  }
  // Only moves that leave the hand one rune shorter can empty it; a redraw, hand move or exchange
  // refills the slot.
  if (checkHand) RefillOrEnd();
  EndTurnIfDone();
}

void CRunesRules::ComputerMove() {
  if (side != kOpponent) return;
  // Second call: plays the rune taken by the first one on the target remembered then.
  if (state == kHeld) {
    DoAction(computerTarget.zone, computerTarget.slot);
    computerTarget = {};
    return;
  }
  if (state != kNothingHeld) return;
  const ComputerChoice choice = ChooseComputerMove(board);
  // With an empty hand there is nothing to take, and the turn is left as it stands.
  if (choice.priority < 0) return;
  computerTarget = choice.target;
  DoAction(kOpponentHand, choice.handSlot);
}

}  // namespace runes
