/*
 * Links the guessing rules to a screen of widgets and carries the puzzle from its first frame to
 * its closing fade. A click arrives in CMastermindScreen::OnEvent, passes to the puzzle, which
 * changes m_Rules, and comes back as slots, marks and button states. The puzzle owns the screen
 * through m_pScreen while the screen holds a plain pointer back, so the two destructors have to
 * agree on who deletes it. A finished game only sets m_nStatus; Run acts on it once the wait begun
 * by Check has elapsed or been cut short.
 */
#include "puzzle/Mastermind.h"

#include "common/Log.h"
#include "framework/Clock.h"
#include "platform/DateTime.h"
#include "platform/Random.h"
#include "puzzle/PuzzleRollover.h"
#include "ui/widgets/GestionInt.h"

namespace {

void SetCursor(int32_t id) { ui::InterfaceShell().SetCursor(id); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// The screen.

CMastermindScreen::CMastermindScreen(CMastermind* puzzle)
    : CWidgetInterface("Master"), m_pPuzzle(puzzle) {}

// The shell's exit deletes every listed task before the modal stack, this screen before the
// puzzle that made it: the puzzle must not remove or delete it again.
CMastermindScreen::~CMastermindScreen() {
  // When the puzzle itself deletes the screen, unique_ptr::reset has already nulled m_pScreen, so
  // this test fails and nothing is released. It holds only when the screen is deleted from
  // elsewhere.
  if (m_pPuzzle && m_pPuzzle->m_pScreen.get() == this) {
    CMastermind::SharedState().rollover = nullptr;
    (void)m_pPuzzle->m_pScreen.release();
  }
}

void CMastermindScreen::OnInit() {
  for (int i = 0; i < CMastermindRules::kSymbols; ++i) m_pSymbols[i] = FindWidget(kFirstSymbol + i);
  for (int i = 0; i < CMastermindRules::kPositions; ++i) {
    m_pSlots[i] = FindWidget(kFirstSlot + i);
    m_pMarks[i] = FindWidget(kFirstMark + i);
  }
  m_pGiveUp = FindWidget(kGiveUp);
  m_pCheck = FindWidget(kCheck);
  m_pTries = FindWidget(kTries);
  for (CWidgetObjet* w : m_pSymbols)
    if (w) w->SetRollover(1, kCursorActive);
  for (CWidgetObjet* w : {m_pGiveUp, m_pCheck})
    if (w) w->SetRollover(1, kCursorActive);
  for (CWidgetObjet* w : m_pSlots)
    if (w) w->Hide();
  for (CWidgetObjet* w : m_pMarks)
    if (w) w->SetAnimSpeed(2);
  // A puzzle started from a scripted sequence finds the pointer hidden. The screen's pointer
  // cursor is set too: the game's last cursor (the exit arrow of the click that led here) would
  // otherwise stand over the puzzle until the pointer leaves a button.
  ui::InterfaceShell().ShowMouse(true);
  SetCursor(kCursorPointer);
}

// Undoes what ShowMarks left: a mark still animating has its speed and animation cleared before it
// goes back to frame 0.
void CMastermindScreen::ClearGuess() {
  for (CWidgetObjet* w : m_pMarks)
    if (w) {
      w->SetAnimSpeed(0);
      w->SetAnimation(0);
      w->SetFrame(0);
    }
  for (CWidgetObjet* w : m_pSlots)
    if (w) w->Hide();
}

void CMastermindScreen::ApplyButtons() {
  for (CWidgetObjet* w : m_pSymbols)
    if (w) w->SetFlagDeep(m_pPuzzle->m_Rules.symbolsEnabled ? 1 : 0);
  if (m_pCheck) m_pCheck->SetFlagDeep(m_pPuzzle->m_Rules.checkEnabled ? 1 : 0);
}

void CMastermindScreen::ShowMarks() {
  for (int i = 0; i < CMastermindRules::kPositions; ++i) {
    CWidgetObjet* w = m_pMarks[i];
    if (!w) continue;
    switch (m_pPuzzle->m_Rules.marks[i]) {
      case CMastermindRules::kRight:
        w->SetFrame(1);
        break;
      case CMastermindRules::kElsewhere:
        w->SetAnimSpeed(2);
        w->SetAnimation(1);
        break;
      default:
        w->SetFrame(0);
        break;
    }
  }
  // The tries widget moves one frame at each check, a winning one included.
  if (m_pTries) m_pTries->NextFrame();
}

uint8_t CMastermindScreen::OnEvent(CWidgetObjet* widget, int32_t type, int32_t a, int32_t b) {
  if (type == WIDGET_ROLLOVER) {
    puzzle::OnScreenRollover(widget, a, b, CMastermind::SharedState().rollover);
    return 1;
  }
  if (type != BOUTON_CLIC || !widget) return 0;
  widget->SetFrame(0);
  const int32_t id = widget->GetId();
  // Ids map straight onto symbols: 666007 - 666000 gives symbol 7, which is also the frame its
  // slot shows.
  if (id >= kFirstSymbol && id < kFirstSymbol + CMastermindRules::kSymbols) {
    const int32_t symbol = id - kFirstSymbol;
    const int32_t position = m_pPuzzle->AddSymbol(symbol);
    // A position of -1 means the full guess still waits for its check; no slot changes then.
    if (position >= 0 && m_pSlots[position]) {
      m_pSlots[position]->Show();
      m_pSlots[position]->SetFrame(symbol);
    }
  } else if (id == kGiveUp) {
    m_pPuzzle->GiveUp();
  } else if (id == kCheck) {
    // Check must come first: right marks are set as symbols are entered, but the elsewhere marks
    // exist only after it.
    m_pPuzzle->Check();
    ShowMarks();
  }
  return 0;
}

bool CMastermindScreen::OnRButtonUp(int x, int y, uint32_t modifiers) {
  const bool used = CWidgetInterface::OnRButtonUp(x, y, modifiers);
  if (m_pPuzzle->m_Rules.undoAllowed) m_pPuzzle->Undo();
  return used;
}

// ---------------------------------------------------------------------------------------------
// The puzzle.

CMastermind::Shared& CMastermind::SharedState() {
  static Shared shared;
  return shared;
}

CMastermind::CMastermind(puzzle::IPuzzleInterp* interp) : CPuzzle(interp) {
  m_nType = kType;
  SetName("Master");
  m_bLightSoft = puzzle::Shell().lightSoft;
  m_pScreen = std::make_unique<CMastermindScreen>(this);
  // Drawn after the puzzle, which puts its picture under the screen every frame.
  m_pScreen->m_nRenderPriority = CMastermindScreen::kRenderPriority;
  m_pScreen->AddTask(true);
  platform::Srand(uint32_t(platform::TimeSeconds()));
  m_nWaitState = kNoWait;
}

CMastermind::~CMastermind() {
  // The rollover may point to a widget of this screen, which is about to go with its tree.
  if (SharedState().rollover) SharedState().rollover = nullptr;
  if (!m_pScreen) return;
  m_pScreen->RemTask();
  // The screen deletes its widget tree with itself: detaching the widgets first would leak them.
  m_pScreen.reset();
}

bool CMastermind::Init() {
  // Read before CPuzzle::Init, which sets the flag itself. On a second entry the code, the guess
  // and the tries already used stay as they were.
  const bool again = m_bInitialised != 0;
  if (!CPuzzle::Init()) return false;
  if (!again) {
    ResetGuess();
    MakeCode();
  }
  m_bInitialised = 1;
  if (useFade) PrepareFadeIn();
  // Hidden only after PrepareFadeIn has drawn the screen into the fade's picture; Run shows it
  // again once state is kShown.
  m_pScreen->m_bHidden = 1;
  return true;
}

void CMastermind::ResetGuess() {
  m_Rules.ResetGuess();
  m_pScreen->ClearGuess();
  m_pScreen->ApplyButtons();
}

int32_t CMastermind::AddSymbol(int32_t symbol) {
  // The rules would begin a new guess by themselves, but only this ResetGuess also clears the old
  // slots and marks on screen.
  if (m_Rules.Scored()) ResetGuess();
  const int32_t position = m_Rules.AddSymbol(symbol);
  m_pScreen->ApplyButtons();
  return position;
}

void CMastermind::Undo() {
  const int32_t position = m_Rules.Undo();
  if (position < 0) return;
  if (CWidgetObjet* slot = m_pScreen->m_pSlots[position]) slot->Hide();
  m_pScreen->ApplyButtons();
}

void CMastermind::Check() {
  const CMastermindRules::Outcome outcome = m_Rules.Check();
  m_pScreen->ApplyButtons();
  if (outcome == CMastermindRules::Outcome::kGoOn) return;
  // The outcome is stored at once below, yet Run leaves it alone until the wait is over, so the
  // marks stay in view meanwhile.
  m_nWaitState = kStartWait;
  m_fWaitLength = kWaitSeconds;
  m_nStatus = outcome == CMastermindRules::Outcome::kWon ? kWon : kLost;
}

// Starts no wait, so the next Run of the shown puzzle begins to close it.
void CMastermind::GiveUp() {
  m_nStatus = kLost;
  Trace(
      "\nMastermind : D\xE9"
      "faite\n");
}

int CMastermind::Run() {
  if (clicked || fading || state != kShown) return CPuzzle::Run();
  m_pScreen->m_bHidden = 0;
  bool waiting = false;
  if (m_nWaitState == kStartWait) {
    SharedState().waitStart = Vexagen::GetTime();
    m_nWaitState = kWaiting;
    m_pScreen->SetDisabled(true);
  }
  // With a start at 20.0 and a length of 10, a time of 29.9 still waits and 30.0 moves on to
  // kWaitCut, the state a mouse press sets too.
  if (m_nWaitState == kWaiting) {
    if (Vexagen::GetTime() - SharedState().waitStart < m_fWaitLength)
      waiting = true;
    else
      m_nWaitState = kWaitCut;
  }
  if (!waiting) {
    if (m_nWaitState == kWaitCut) {
      m_pScreen->SetDisabled(false);
      m_nWaitState = kNoWait;
    }
    if (m_nStatus == kWon || m_nStatus == kLost || m_nStatus == kLeft) {
      clicked = true;
      if (useFade) {
        PrepareFadeOut();
        m_pScreen->m_bHidden = 1;
      }
    }
  }
  return CPuzzle::Run();
}

bool CMastermind::OnKeyUp(int keyCode, int character, uint32_t modifiers) {
  if (m_bLightSoft && keyCode == kCheatKey) m_nStatus = kWon;
  return CPuzzle::OnKeyUp(keyCode, character, modifiers);
}

bool CMastermind::OnLButtonDown(int x, int y, uint32_t modifiers) {
  // Only a running wait can be cut; a press before Run has stamped the start changes nothing here.
  if (m_nWaitState == kWaiting) m_nWaitState = kWaitCut;
  return CPuzzle::OnLButtonDown(x, y, modifiers);
}

void CMastermind::RenderInterface() {
  // PrepareFadeIn calls this too, which puts the widgets into the frame the opening fade ends on.
  m_pScreen->Redraw();
  m_pScreen->Render();
}
