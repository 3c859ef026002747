/*
 * Slides the two bottom panels up and down and passes the game task's requests on to the info bar
 * and the notice task. Opening or closing sets a state and a start time; OnRun then works out the
 * panel's place each frame from the time elapsed. A mode is applied at once through SetMode, or
 * kept pending by StartClosing until the panel is down. OnInit must come first, as it places the
 * panel and builds the info bar; with no bar, the forwarding calls do nothing or return a default.
 */
#include "ui/screens/IntJeu.h"

#include "common/Log.h"
#include "ui/screens/InfoBarEngine.h"
#include "ui/screens/InfoBarTask.h"
#include "ui/screens/IntInfoBar.h"
#include "ui/widgets/GestionInt.h"
#include "ui/widgets/Slider.h"

namespace {
constexpr int32_t kModeGauge = 6, kModeHourglass = 7;
double Now() { return Widgets().Now(); }
}  // namespace

// -----------------------------------------------------------------------------------------------
// CIntPanel

CIntPanel::CIntPanel(const char* templateName, ui::IInfoBarEngine* engine)
    : CWidgetInterface(templateName, -1), m_pEngine(engine) {}

// Puts the panel just below the display. With a display 600 high the saved position is 600 - 20 =
// 580, and the root goes to 20 + 580 = 600, the first row out of sight.
void CIntPanel::PlaceClosed() {
  m_nLeftMargin = 10;
  m_nStrip = 20;
  MoveTo({m_nLeftMargin, m_nStrip}, false);
  SetSavedPosition({m_nLeftMargin, CGestionInt::Height() - m_nStrip});
  m_nState = CLOSED;
  m_HourglassName = "Csablier";
  if (m_pRoot) MoveTo({m_pRoot->GetRect().left, m_nStrip + GetSavedPosition().y}, false);
}

void CIntPanel::StartClosing(int32_t mode) {
  m_dSlideDuration = kSlide;
  m_nState = CLOSING;
  // Mode 0 asks for no change, so a mode left by an earlier close stays pending.
  if (mode != 0) m_nPendingMode = mode;
  m_dSlideStart = Now();
  ResetRollover();
}

int CIntPanel::OnRun() {
  if ((m_nState != OPENING && m_nState != CLOSING) || !m_pRoot) return 1;
  const int32_t B = CGestionInt::Height() - m_nStrip;
  const int32_t h = m_pRoot->GetHeight();
  const double t = Now() - m_dSlideStart + m_dSlideOffset;
  const double D = m_dSlideDuration;
  const int32_t y = GetSavedPosition().y;
  const int32_t x = m_pRoot->GetRect().left - m_nLeftMargin;
  int32_t target;
  if (m_nState == OPENING) {
    // The panel climbs its own height h in D seconds but stops by position, not by time. With B =
    // 580 and h = 600, target is 280 after 0.1 s and reaches 0 after about 0.193 s.
    target = int32_t(B - h * t / D);
    // An opening that begins with the panel partly up holds its place until the formula catches
    // up, so the panel never jumps down first.
    if (target > y) target = y;
    if (target <= 0) {
      target = 0;
      m_nState = OPEN;
    }
  } else {
    // Reaches B exactly when t equals D. With B = 580 and h = 600 it gives -20 at the start, 280
    // after 0.1 s and 580 after 0.2 s; the next line keeps the panel from moving up.
    target = int32_t(B - (D - t) * h / D);
    if (target < y) target = y;
    if (target >= B) {
      // The mode asked for by the close takes effect once the panel is down.
      const int32_t pending = m_nPendingMode;
      // Cleared so that a later close with mode 0 does not apply it again. The forced call below
      // applies the mode even if it is already the current one.
      m_nPendingMode = 0;
      SetMode(pending, true);
      m_nState = CLOSED;
      if (IsEnabled()) Enable(false);
      target = B;
    }
  }
  if (target != y) {
    SetSavedPosition({x, target});
    MoveTo({m_pRoot->GetRect().left, m_nStrip + target}, false);
  }
  return 1;
}

void CIntPanel::SetMode(int32_t mode, bool force) {
  if (mode == 0 || (mode == m_nMode && !force)) return;
  ApplyMode(mode);
  Redraw();
  // Kept last: during ApplyMode and Redraw, m_nMode still holds the former mode.
  m_nMode = mode;
}

// -----------------------------------------------------------------------------------------------
// CIntJeu

CIntJeu::CIntJeu(const char* templateName, ui::IInfoBarEngine* engine)
    : CIntPanel(templateName, engine) {}

CIntJeu::~CIntJeu() {
  ui::IInterfaceShell& shell = ui::InterfaceShell();
  if (m_pInfoBar) {
    // Each task leaves the shell's list before it is deleted, or the list would keep a pointer to
    // a dead object.
    shell.RemTask(m_pInfoBar);
    delete m_pInfoBar;
    m_pInfoBar = nullptr;
  }
  // A rebuilt panel makes a notice task of its own: this one must not run on with its sprites.
  if (m_pNotices) {
    shell.RemTask(m_pNotices);
    delete m_pNotices;
    m_pNotices = nullptr;
  }
}

void CIntJeu::OnInit() {
  m_pGauge = FindWidget(kGaugeId);
  if (m_pGauge) m_pGauge->SetFlagDeep(0);
  PlaceClosed();
  if (m_pInfoBar) return;  // built once
  const char* bar = nullptr;
  switch (CGestionInt::Width()) {
    case 640:
      bar = "c6je2";
      break;
    case 800:
    case 1024:
      bar = "c8je2";
      break;
    default:
      FatalError("R\xE9solution inconnue !");
  }
  m_pInfoBar = new CIntInfoBar(bar, m_pEngine, 0);
  m_pInfoBar->AddTask(false);
  m_pInfoBar->Enable(false);
  m_pInfoBar->SetItemClicks(true);
  m_pNotices = new InfoBarTask();
  ui::InterfaceShell().AddTask(m_pNotices, true, false, true);
}

void CIntJeu::ApplyMode(int32_t mode) {
  auto* gauge = dynamic_cast<CWidgetSlider*>(m_pGauge);
  if (mode == kModeGauge) {
    if (m_pGauge) m_pGauge->SetVisible(1);
    if (gauge) {
      // Maximum and value get the same number, so the gauge starts full: 50 gives 50 out of 50.
      // SetGaugeValue only stores the number, so call it before mode 6 is set; once in mode 6,
      // only a forced SetMode shows a new one.
      gauge->SetMax(m_nGaugeValue);
      gauge->SetValue(m_nGaugeValue);
    }
  } else if (mode == kModeHourglass) {
    if (m_pGauge) m_pGauge->SetVisible(0);
    SetBitmap(m_HourglassName);
  }
}

void CIntJeu::Open(int32_t mode) {
  // The test reads the info bar's state, not the panel's: while the bar is open or opening, only
  // the mode changes.
  if (IsInfoBarOpen()) {
    SetMode(mode, false);
    return;
  }
  m_nState = OPENING;
  if (!IsEnabled()) Enable(true);
  m_dSlideDuration = kSlide;
  SetMode(mode, false);
  // Taken after SetMode, so the time spent applying the mode does not count as slide time.
  m_dSlideStart = Now();
  ResetRollover();
}

void CIntJeu::Close(int32_t mode) {
  if (IsInfoBarOpen())
    StartClosing(mode);
  else
    SetMode(mode, false);
}

void CIntJeu::CloseAll(int32_t mode) {
  // Close decides by the info bar's state, so it has to run before CloseInfoBar changes that
  // state.
  Close(mode);
  CloseInfoBar();
}

void CIntJeu::AddItem(int32_t page, const char* name, int32_t id, int32_t state,
                      const char* bubble) {
  if (m_pInfoBar) m_pInfoBar->AddItem(page, name, id, state, bubble);
}

void CIntJeu::AddNewItem(int32_t page, const char* name, int32_t id, int32_t state,
                         const char* bubble) {
  // A page outside 0 to 2 gets no notice, but the item is still passed to the info bar.
  InfoBarAddItem(page, name);
  AddItem(page, name, id, state, bubble);
}

void CIntJeu::RemoveItem(int32_t page, int32_t id) {
  if (m_pInfoBar) m_pInfoBar->RemoveItem(page, id);
}

void CIntJeu::SetItemState(int32_t page, int32_t id, int32_t state) {
  if (m_pInfoBar) m_pInfoBar->SetItemState(page, id, state);
}

void CIntJeu::ClearInfoBarPage(int32_t page) {
  if (m_pInfoBar) m_pInfoBar->ClearPage(page);
}

void CIntJeu::ShowInfoBarPage(int32_t page, bool open) {
  if (m_pInfoBar) m_pInfoBar->ShowPage(page);
  if (open) OpenInfoBar();
}

void CIntJeu::OpenInfoBar() {
  HideBubble();
  Trace("        <<<< Skip >>>>\n");
  if (m_pEngine) m_pEngine->ClearSkip();
  if (m_pInfoBar) m_pInfoBar->Open();
}

void CIntJeu::CloseInfoBar() {
  HideBubble();
  Trace("        <<<< Skip >>>>\n");
  if (m_pEngine) m_pEngine->ClearSkip();
  if (m_pInfoBar) m_pInfoBar->Close();
}

void CIntJeu::ToggleInfoBar() {
  if (m_nMode != 1 && m_nMode != kModeGauge && m_nMode != kModeHourglass) return;
  // A bar still sliding up counts as open and is sent down; one sliding down is sent up again.
  if (IsInfoBarOpen()) {
    ShowInfoBarPage(0, false);
    CloseInfoBar();
  } else {
    ShowInfoBarPage(0, true);
  }
}

bool CIntJeu::IsInfoBarOpen() const { return m_pInfoBar && m_pInfoBar->IsOpen(); }

bool CIntJeu::IsInfoBarMoving() const { return m_pInfoBar && m_pInfoBar->IsMoving(); }

int32_t CIntJeu::InfoBarTop() const {
  return m_pInfoBar ? m_pInfoBar->GetOpenTop() : CGestionInt::Height();
}

bool CIntJeu::GetItemClick(int32_t& page, int32_t& id) {
  // TakeItemClick wants the id first and the page second, the reverse of this method. Both are
  // int32_t, so the compiler would not catch a swap.
  return m_pInfoBar && m_pInfoBar->TakeItemClick(id, page);
}

bool CIntJeu::TakeMenuClick() { return m_pInfoBar && m_pInfoBar->TakeMenuClick(); }

bool CIntJeu::TakeGameClick() { return m_pInfoBar && m_pInfoBar->TakeGameClick(); }

void CIntJeu::EnableMenuButton(bool on) {
  if (m_pInfoBar) m_pInfoBar->EnableMenuButton(on);
}

void CIntJeu::EnableGameButton(bool on) {
  if (m_pInfoBar) m_pInfoBar->EnableGameButton(on);
}

void CIntJeu::Suspend() {
  // Remembers whether the panel was enabled, so Resume does not bring up one that was already
  // disabled. Pair the calls: a second Suspend in a row would store 0 and Resume would leave the
  // panel disabled.
  m_bResume = IsEnabled();
  if (m_bResume) Enable(false);
  if (m_pInfoBar) m_pInfoBar->Suspend();
}

void CIntJeu::Resume() {
  if (m_bResume) Enable(true);
  if (m_pInfoBar) m_pInfoBar->Resume();
}

void CIntJeu::InfoBarAddItem(int32_t page, const char* name) {
  if (page < 0 || page > 2) {
    Trace(
        "** WARNING: CIntJeu::InfoBarAddItem - entr\xE9"
        "e inconnue (%d)\n",
        page);
    return;
  }
  CStrn icon(name ? name : "");
  // The notice's icon is the item's name with an n added: "abc" gives "abcn", and a null name
  // gives "n".
  icon += "n";
  if (m_pNotices) m_pNotices->AddNotice(page, icon);
}

// -----------------------------------------------------------------------------------------------
// CIntSablier

CIntSablier::CIntSablier(const char* templateName, ui::IInfoBarEngine* engine)
    : CIntPanel(templateName, engine) {}

void CIntSablier::OnInit() { PlaceClosed(); }

// Needs no test of the state: if the panel is already down, the next OnRun clamps target to B and
// finishes at once, so the mode still takes effect.
void CIntSablier::Close(int32_t mode) { StartClosing(mode); }

// Other modes leave the picture alone, though SetMode still redraws and records them.
void CIntSablier::ApplyMode(int32_t mode) {
  if (mode == kModeHourglass) SetBitmap(m_HourglassName);
}
