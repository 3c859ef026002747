/*
 * Runs an inventory bar that slides in from the bottom of the screen and shows a page's items
 * through a window of seven slots. Each item has a record in its page's visible or hidden list,
 * and changes to these lists are followed by a new layout and scroll range. Open and Close only
 * start a slide; OnRun moves the bar and settles its final state. OnEvent stores clicks in flags
 * that the Take methods hand over once. When an item is already selected, a click on another goes
 * through Combine, which changes the inventory through the engine.
 */
#include "ui/screens/IntInfoBar.h"

#include "common/Log.h"
#include "ui/screens/InfoBarEngine.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/GestionInt.h"
#include "ui/widgets/Slider.h"
#include "ui/widgets/Tab.h"

namespace {

constexpr int32_t kCursorPointer = 103, kInfoBarCursorActive = 104;
// A slot is 69 pixels wide but the next one starts 85 further on, which leaves a gap of 16.
constexpr int32_t kSlotWidth = 69, kSlots = 7, kOriginX = 64, kOriginY = 100;
constexpr int32_t kSlotStep = 85, kSlotHeight = 50;
// Only the hidden state moves a record to the other list, and only the disabled state turns its
// button off.
constexpr int32_t kHidden = 6, kDisabled = 1, kNew = 3, kKept = 5;

// Two items that make a third, in either order.
struct Combination {
  // first must be the smaller id, because Combine sorts the two ids before it compares them.
  int32_t first, second, result;
};
constexpr Combination kCombinations[] = {
    {2160, 2195, 2196}, {3405, 3500, 3502}, {3406, 3409, 3420},
    {5001, 5200, 5015}, {7001, 7008, 7007}, {8004, 8005, 8006},
};

int32_t CursorOfPage(int32_t page) {
  switch (page) {
    case 0:
      return 108;
    case 1:
      return 102;
    case 2:
      return 109;
    default:
      return -1;
  }
}

double InfoBarNow() { return Widgets().Now(); }

}  // namespace

// -----------------------------------------------------------------------------------------------
// CInfoPage

CInfoPage::CInfoPage(int32_t page, int32_t slotWidth, int32_t slots, int32_t originX,
                     int32_t originY)
    : CNode(page),
      m_nSlotWidth(slotWidth),
      m_nSlots(slots),
      m_nOriginX(originX),
      m_nOriginY(originY) {
  SetName("Page");
}

// A record sits in one of the two lists at a time, so both have to be emptied.
CInfoPage::~CInfoPage() {
  m_Visible.DeleteAll();
  m_Hidden.DeleteAll();
}

CInfoPage::Item* CInfoPage::FindItem(int32_t id) const {
  if (CNode* n = m_Visible.FindById(id)) return static_cast<Item*>(n);
  return static_cast<Item*>(m_Hidden.FindById(id));
}

// The window start is kept as an item id, not an index, so it stays on the same record when others
// are inserted or removed. -1 stands for an empty window.
CInfoPage::Item* CInfoPage::FirstShownRecord() const {
  if (m_nFirstShown == -1) return nullptr;
  return static_cast<Item*>(m_Visible.FindById(m_nFirstShown));
}

void CInfoPage::HideWindow() {
  Item* record = FirstShownRecord();
  for (int32_t i = 0; i < m_nSlots && record; ++i, record = static_cast<Item*>(record->GetNext()))
    record->button->Hide();
}

// Must run while the record is still linked, since it reads its neighbours. With ids 12, 11, 10
// and the window at 11, removing 11 moves the start to 10; had the window been at 10, removing 10
// would move it to 11.
void CInfoPage::ReplaceFirstShown(Item* leaving) {
  if (leaving->m_nId != m_nFirstShown) return;
  if (CNode* next = leaving->GetNext())
    m_nFirstShown = next->m_nId;
  else if (CNode* previous = leaving->GetPrev())
    // With no follower the window keeps its width by starting one earlier, never on a record
    // that has gone.
    m_nFirstShown = previous->m_nId;
  else
    m_nFirstShown = -1;
}

void CInfoPage::AddButton(CWidgetObjet* button, int32_t state, int32_t cursor) {
  button->SetVisibleByte(0);
  auto* record = new Item(button->GetId(), button);
  // New items go to the head of the list, and the window is then moved to start on them.
  m_Visible.Insert(record, m_Visible.GetHead());
  record->position = IndexOf(record->m_nId);
  SetItemState(record->m_nId, state);
  button->SetRollover(1, cursor);
  m_nFirstShown = record->m_nId;
  if (m_bShown) Layout();
  // The record pushed out of the window.
  CNode* out = FirstShownRecord();
  // Seven steps from the first shown record reach the eighth, the one just past the last slot.
  // With seven records or fewer the walk ends on null and nothing is hidden.
  for (int32_t i = 0; i < m_nSlots && out; ++i) out = out->GetNext();
  if (out) static_cast<Item*>(out)->button->Hide();
}

// Looks among the visible records only; a hidden item has to be brought back first, as ClearPage
// does.
void CInfoPage::RemoveButton(int32_t id) {
  auto* record = static_cast<Item*>(m_Visible.FindById(id));
  if (!record) {
    Trace("** WARNING: Tentative de destruction d'un bouton inexistant (%d)\n", id);
    return;
  }
  ReplaceFirstShown(record);
  m_Visible.Remove(record);
  delete record;
  if (m_bShown) Layout();
}

// Besides storing the state, moves the record between the lists when it enters or leaves the
// hidden state. Any other change leaves the lists and the window alone.
void CInfoPage::SetItemState(int32_t id, int32_t state) {
  auto* record = static_cast<Item*>(m_Visible.FindById(id));
  const bool wasVisible = record != nullptr;
  if (!record) record = static_cast<Item*>(m_Hidden.FindById(id));
  if (!record) {
    Trace("** WARNING: CInfoPage::SetItemState - Bouton non trouv\xE9 (id:%d;state:%d) !\n", id,
          state);
    return;
  }
  record->state = state;
  if (wasVisible && state == kHidden) {
    // The window start is moved on before the record leaves the list, while its neighbours can
    // still be read.
    ReplaceFirstShown(record);
    m_Visible.Remove(record);
    m_Hidden.Insert(record);
    if (m_bShown) {
      record->button->Hide();
      Layout();
    }
  } else if (!wasVisible && state != kHidden) {
    m_Hidden.Remove(record);
    record->button->SetVisibleByte(0);
    // The insertion can shift which records fall inside the window, and Layout shows buttons but
    // hides none, so all are hidden beforehand.
    for (CNode* n = m_Visible.GetHead(); n; n = n->GetNext()) static_cast<Item*>(n)->button->Hide();
    // Back where it was inserted, counted from the first record.
    m_Visible.Insert(record, m_Visible.GetAt(record->position < 0 ? 0 : record->position));
    record->position = IndexOf(id);
    // A record that returns at the head takes the window with it; one that returns to an empty
    // list becomes the start as well.
    if (m_Visible.GetHead() == record) m_nFirstShown = id;
    if (m_nFirstShown == -1) m_nFirstShown = id;
    if (m_bShown) Layout();
  }
  record->button->SetFlagDeep(state != kDisabled);
}

// Centres each button in its slot. A button 39 wide and 30 high in the third slot lands at x = 64
// + 15 + 170 = 249 and y = 100 + 10 = 110. Buttons outside the window are not hidden here; callers
// see to that.
void CInfoPage::Layout() {
  Item* record = FirstShownRecord();
  for (int32_t i = 0; i < m_nSlots && record; ++i, record = static_cast<Item*>(record->GetNext())) {
    CWidgetObjet* button = record->button;
    button->Show();
    button->MoveToRelative({m_nOriginX + (m_nSlotWidth - button->GetWidth()) / 2 + kSlotStep * i,
                            m_nOriginY + (kSlotHeight - button->GetHeight()) / 2},
                           false);
  }
}

void CInfoPage::Show(bool on) {
  m_bShown = on ? 1 : 0;
  if (on) {
    for (CNode* n = m_Visible.GetHead(); n; n = n->GetNext()) static_cast<Item*>(n)->button->Hide();
    Layout();
  } else {
    HideWindow();
  }
}

// n counts from 1, as the slider does: 3 starts the window on the third record. Values outside the
// list are ignored, and so is a page that is not shown.
void CInfoPage::ScrollTo(int32_t n) {
  if (!m_bShown || n < 1 || n - 1 >= m_Visible.GetCount()) return;
  // The old window is hidden before its start changes, because HideWindow finds its buttons from
  // that start.
  HideWindow();
  m_nFirstShown = m_Visible.GetAt(n - 1)->m_nId;
  Layout();
}

int32_t CInfoPage::IndexOf(int32_t id) {
  int32_t index = 0;
  for (CNode* n = m_Visible.GetHead(); n; n = n->GetNext(), ++index)
    if (n->m_nId == id) return index;
  Trace("** WARNING: Recherche de l'index d'un bouton inexistant (%d)\n", id);
  return -1;
}

bool CInfoPage::AtStart() const {
  Item* first = FirstShownRecord();
  return !first || first == m_Visible.GetHead();
}

// True when no record lies beyond the last slot: seven records from the window start give true,
// eight give false. An empty page is at its start and its end at once.
bool CInfoPage::AtEnd() const {
  CNode* record = FirstShownRecord();
  for (int32_t i = 0; i < m_nSlots; ++i) {
    if (!record) return true;
    record = record->GetNext();
  }
  return record == nullptr;
}

// -----------------------------------------------------------------------------------------------
// CIntInfoBar

CWidgetObjet* CIntInfoBar::s_pRollover = nullptr;

CIntInfoBar::CIntInfoBar(const char* templateName, ui::IInfoBarEngine* engine, int32_t)
    : CWidgetInterface(templateName, -1), m_pEngine(engine) {
  // The refusal sound stays null without a sound session, so each use tests it.
  if (ui::ISoundSession* session = GetSoundSession())
    m_pRefusal = session->AddSound("InvImpossible", -1);
}

CIntInfoBar::~CIntInfoBar() {
  // The rollover pointer is shared by all bars, so it is cleared only when its widget belongs to
  // this bar's tree. Left set, it would outlive the widget it points to.
  if (s_pRollover && m_pRoot && s_pRollover->GetRoot() == m_pRoot) s_pRollover = nullptr;
  if (m_pRefusal)
    if (ui::ISoundSession* session = GetSoundSession()) session->RemoveSound(m_pRefusal);
  m_pRefusal = nullptr;
  m_Pages.DeleteAll();
}

// The bubble takes its text from either argument: the two fixed buttons pass a text id and null,
// items pass -1 and their own string.
void CIntInfoBar::SetBubbleLook(CWidgetObjet& widget, int32_t textId, const char16_t* text) {
  widget.SetBulle(textId, text, 0xFFFF0000u, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0xFFFFFF00u,
                  0xFF000000u);
}

void CIntInfoBar::OnInit() {
  m_pTab = dynamic_cast<CWidgetTab*>(FindWidget(kTabId));
  m_pWidget10100 = FindWidget(10100);
  m_pWidget10101 = FindWidget(10101);
  for (CWidgetObjet* w : {m_pWidget10100, m_pWidget10101})
    if (w) w->SetRollover(1, kInfoBarCursorActive);
  m_pScroll = dynamic_cast<CWidgetSlider*>(FindWidget(kScrollId));
  m_pGameButton = FindWidgetByName("IDBOUTONJEU");
  m_pMenuButton = FindWidgetByName("IDBOUTONMENU");
  if (m_pGameButton) m_pGameButton->SetRollover(1, 6);
  if (m_pMenuButton) m_pMenuButton->SetRollover(1, 5);

  // On a screen 600 high with a root of 150, the open top is 450 and the saved y, the distance
  // below that place, starts at 150. The bar is then parked at 600, just under the screen.
  const int32_t height = CGestionInt::Height();
  if (m_pRoot) {
    m_nRootLeft = m_pRoot->GetRect().left;
    m_nOpenTop = height - m_pRoot->GetHeight();
    MoveTo({m_nRootLeft, m_nOpenTop}, false);
  }
  // Closed: one root height below the open place.
  SetSavedPosition({m_nRootLeft, height - m_nOpenTop});
  if (m_pRoot) MoveTo({m_nRootLeft, height}, false);
  m_nState = CLOSED;

  if (m_pGameButton) SetBubbleLook(*m_pGameButton, 7, nullptr);
  if (m_pMenuButton) SetBubbleLook(*m_pMenuButton, 8, nullptr);

  // Page 0 is the only page made, and a repeated OnInit keeps it with its items.
  if (!GetPage(0)) m_Pages.Insert(new CInfoPage(0, kSlotWidth, kSlots, kOriginX, kOriginY));
}

CInfoPage* CIntInfoBar::GetPage(int32_t page) const {
  return static_cast<CInfoPage*>(m_Pages.FindById(page));
}

// Saved y runs from H, closed, to 0, open, in proportion to the time elapsed. With H at 150, half
// the duration gives 75 in either direction.
int CIntInfoBar::OnRun() {
  if (m_nState != OPENING && m_nState != CLOSING) return 1;
  const int32_t H = CGestionInt::Height() - m_nOpenTop;
  const double t = InfoBarNow() - m_dSlideStart + m_dSlideOffset;
  const double D = m_dSlideDuration;
  const int32_t y = GetSavedPosition().y;
  int32_t target;
  if (m_nState == OPENING) {
    target = int32_t(H - H * t / D);
    // Keeps an opening bar from dropping back. If a close is reversed at y 75, the formula starts
    // again from 150, so with no time offset the bar waits at 75 until half the duration has
    // passed. The closing branch has the mirrored limit.
    if (target > y) target = y;
    if (target <= 0) {
      target = 0;
      HideBubble();
      m_nState = OPEN;
    }
  } else {
    target = int32_t(H - (D - t) * H / D);
    if (target < y) target = y;
    if (target >= H) {
      target = H;
      m_nState = CLOSED;
      HideBubble();
      // The bar stays enabled through the closing slide and is disabled only here, at its end.
      if (IsEnabled()) Enable(false);
    }
  }
  if (target != y) {
    const int32_t x = m_pRoot ? m_pRoot->GetRect().left - m_nRootLeft : 0;
    SetSavedPosition({x, target});
    // The bar is drawn where the slide has brought it.
    if (m_pRoot) MoveTo({m_nRootLeft + x, m_nOpenTop + target}, false);
    const int32_t page = m_pTab ? m_pTab->GetCurrentPage() : 0;
    // Hiding and showing the page makes Layout run again after the move, so the items follow the
    // bar.
    ShowPageWidgets(page, false);
    ShowPageWidgets(page, true);
  }
  return 1;
}

void CIntInfoBar::ShowPageWidgets(int32_t page, bool on) {
  if (CInfoPage* p = GetPage(page)) p->Show(on);
  if (CWidgetSlider* bar = ScrollBarOf(page)) {
    if (on)
      bar->Show();
    else
      bar->Hide();
  }
}

// Accepts page 0 only, and turns every state but 5 into 3, so an item cannot be added hidden or
// disabled.
void CIntInfoBar::AddItem(int32_t page, const char* name, int32_t id, int32_t state,
                          const char* bubble) {
  if (page != 0) return;
  if (state != kKept) state = kNew;
  if (!name) name = "";
  Trace("INFO: INVENTORY : Adding Item '%s' (page:%d;id:%d;state:%d;bulle:%s)\n", name, 0, id,
        state, bubble ? bubble : "");
  CStrn icon(name);
  // The icon name is the item's name plus "n": "Key" gives "Keyn". It becomes a cursor sprite
  // under the item's id, which RemoveItem deletes by that same id.
  icon += "n";
  ui::InterfaceShell().CreateCursorSprite(icon, id);
  CWidgetBouton* button = CreateBouton(name, id, 0, 0, 0, 0, 0, nullptr, 0, 0, 0, 0,
                                       CGestionInt::FontName().GetBuffer(), 0, 0, 0, 0, 0, 0, 0, 1,
                                       0, 0, 1, "", "", "", icon, "", 0, 0, 2);
  button->SetSound("SItem", 100);
  button->m_bBubbleWhenDisabled = 1;
  if (bubble && *bubble) {
    const CStrnW text{CStrn(bubble)};
    SetBubbleLook(*button, -1, text.GetBuffer());
  }
  AddWidget(button);
  if (m_pTab) m_pTab->AssignWidget(0, button);
  if (CInfoPage* p = GetPage(0)) p->AddButton(button, state, CursorOfPage(0));
  UpdateScrollRange(0);
}

void CIntInfoBar::RemoveItem(int32_t page, int32_t id) {
  CInfoPage* p = GetPage(page);
  if (!p || !p->HasItem(id)) {
    Trace("** WARNING: Tentative de destruction d'un bouton inexistant (id:%d;page:%d)\n", id,
          page);
    return;
  }
  // The button is fetched first because RemoveButton deletes the record that leads to it.
  CWidgetObjet* button = p->FindItem(id)->button;
  p->RemoveButton(id);
  if (m_pTab) m_pTab->UnassignWidget(page, button);
  button->Deactivate();
  UpdateScrollRange(page);
  ui::IInterfaceShell& shell = ui::InterfaceShell();
  // The cursor is changed before the item's sprite is deleted, in case that sprite is the current
  // cursor.
  shell.SetCursor(kInfoBarCursorActive);
  shell.DeleteCursorSprite(id);
}

void CIntInfoBar::SetItemState(int32_t page, int32_t id, int32_t state) {
  // Page 0 keeps its items as they are, unless they are to be kept enabled.
  if (page == 0 && state != kKept) return;
  CInfoPage* p = GetPage(page);
  if (!p) return;
  p->SetItemState(id, state);
  UpdateScrollRange(page);
}

// A negative page means page 0. Both loops take the head again on each turn, since RemoveItem
// deletes the node they stand on.
void CIntInfoBar::ClearPage(int32_t page) {
  if (page < 0) page = 0;
  CInfoPage* p = GetPage(page);
  if (!p) return;
  while (CNode* n = p->Visible().GetHead()) RemoveItem(page, n->m_nId);
  while (CNode* n = p->Hidden().GetHead()) {
    // A hidden item comes back among the visible ones first, so that it goes like any other.
    const int32_t id = n->m_nId;
    // Goes straight to the page, because this class's own SetItemState ignores state 3 on page 0.
    p->SetItemState(id, kNew);
    RemoveItem(page, id);
  }
}

void CIntInfoBar::ShowPage(int32_t page) {
  if (page == 0 && m_pTab) m_pTab->SelectTab(0);
}

// Enabling comes first because a closed bar has been disabled by OnRun. A call during the opening
// slide does not restart its clock.
void CIntInfoBar::Open() {
  Enable(true);
  PointerRefresh();
  if (m_nState == CLOSED || m_nState == CLOSING) {
    m_dSlideDuration = kSlide;
    m_nState = OPENING;
    m_dSlideStart = InfoBarNow();
    ResetRollover();
  }
}

void CIntInfoBar::Close() {
  if (m_nState == OPEN || m_nState == OPENING) {
    m_dSlideDuration = kSlide;
    m_nState = CLOSING;
    m_dSlideStart = InfoBarNow();
    ui::InterfaceShell().SetCursor(kCursorPointer);
  }
}

// Hands over a click once. The outputs are untouched when it returns false, and a newer click
// replaces one not yet taken.
bool CIntInfoBar::TakeItemClick(int32_t& id, int32_t& page) {
  if (!m_bClickPending) return false;
  id = m_nClickId;
  page = m_nClickPage;
  m_bClickPending = 0;
  return true;
}

bool CIntInfoBar::TakeMenuClick() {
  if (!m_bMenuClicked) return false;
  PointerAway();
  m_bMenuClicked = 0;
  return true;
}

bool CIntInfoBar::TakeGameClick() {
  if (!m_bGameClicked) return false;
  m_bGameClicked = 0;
  return true;
}

void CIntInfoBar::EnableMenuButton(bool on) {
  if (m_bMenuEnabled == uint8_t(on)) return;
  m_bMenuEnabled = on;
  if (m_pMenuButton) m_pMenuButton->SetFlagDeep(on);
}

void CIntInfoBar::EnableGameButton(bool on) {
  if (m_bGameEnabled == uint8_t(on)) return;
  m_bGameEnabled = on;
  if (m_pGameButton) m_pGameButton->SetFlagDeep(on);
}

// Suspend and Resume must be paired: a second Suspend in a row finds the bar disabled and records
// that, so Resume would then leave it off.
void CIntInfoBar::Suspend() {
  m_bResume = IsEnabled();
  if (m_bResume) Enable(false);
}

void CIntInfoBar::Resume() {
  if (m_bResume) Enable(true);
}

void CIntInfoBar::UpdateScrollRange(int32_t page) {
  CInfoPage* p = GetPage(page);
  CWidgetSlider* bar = ScrollBarOf(page);
  // The maximum is the last useful window start, counted from 1. Ten items give 4, where the
  // window shows items 4 to 10; seven or fewer give 1, which leaves nothing to scroll.
  if (p && bar) bar->SetMax(p->GetCount() < 8 ? 1 : p->GetCount() - 6);
  UpdateScrollArrows(page);
}

void CIntInfoBar::UpdateScrollArrows(int32_t page) {
  CInfoPage* p = GetPage(page);
  CWidgetSlider* bar = ScrollBarOf(page);
  if (!p || !bar) return;
  bar->EnableHautButton(!p->AtStart());
  bar->EnableBasButton(!p->AtEnd());
}

// Needs a non-null engine, which OnEvent checks first. Unless both the selected and the clicked
// item are on page 0, the click is simply stored for TakeItemClick.
void CIntInfoBar::Combine(int32_t clicked, int32_t currentPage) {
  int32_t selected = -1, selectedPage = -1;
  m_pEngine->GetSelected(selected, selectedPage);
  if (selectedPage != 0 || currentPage != 0) {
    m_nClickId = clicked;
    m_nClickPage = currentPage;
    m_bClickPending = 1;
    return;
  }
  // A click on the selected item itself drops the selection.
  if (selected == clicked) {
    m_pEngine->SetSelected(-1, -1);
    return;
  }
  // Sorting makes the order of clicks irrelevant: 2195 selected and 2160 clicked become 2160 and
  // 2195, which match the first entry and give 2196.
  const int32_t lo = selected < clicked ? selected : clicked;
  const int32_t hi = selected < clicked ? clicked : selected;
  const Combination* found = nullptr;
  for (const Combination& c : kCombinations)
    if (c.first == lo && c.second == hi) found = &c;
  // A pair that makes nothing leaves the inventory and the selection as they were and stores no
  // click.
  if (!found) {
    if (m_pRefusal) m_pRefusal->Play(0);
    return;
  }
  const int32_t player = m_pEngine->GetPlayerID();
  // Each notice is sent only if the engine reports that its change took place.
  if (m_pEngine->RemItemInvent(player, 0, lo)) m_pEngine->NoticeRemoved(lo, 0);
  if (m_pEngine->RemItemInvent(player, 0, hi)) m_pEngine->NoticeRemoved(hi, 0);
  if (m_pEngine->AddItemInvent(player, 0, found->result)) m_pEngine->NoticeAdded(found->result, 0);
  // The new item is reported as though it had been clicked.
  m_nClickId = found->result;
  m_nClickPage = currentPage;
  m_bClickPending = 1;
}

uint8_t CIntInfoBar::OnEvent(CWidgetObjet* widget, int32_t type, int32_t a, int32_t b) {
  switch (type) {
    case WIDGET_ROLLOVER:
      if (!widget) break;
      if (b == 0) {
        ui::InterfaceShell().SetCursor(kCursorPointer);
        widget->ResetFrame();
        // Only cursors 5 and 6, given to the menu and game buttons in OnInit, start the highlight
        // below. Other widgets that are entered leave it alone.
        s_pRollover = nullptr;
      } else if (b == 1 && (a == 5 || a == 6)) {
        widget->NextFrame();
        if (s_pRollover && s_pRollover != widget) s_pRollover->ResetFrame();
        s_pRollover = widget;
      }
      break;
    case BOUTON_CLIC: {
      if (!widget) break;
      const int32_t id = widget->GetId();
      if (widget == m_pMenuButton || id == kMenuButtonId) {
        // A click on a button switched off by EnableMenuButton is swallowed, and never reaches the
        // item handling. The game button works alike.
        if (m_bMenuEnabled) m_bMenuClicked = 1;
        break;
      }
      if (widget == m_pGameButton || id == kGameButtonId) {
        if (m_bGameEnabled) m_bGameClicked = 1;
        break;
      }
      if (!m_bItemClicks || !m_pEngine) break;
      const int32_t page = m_pTab ? m_pTab->GetCurrentPage() : 0;
      CInfoPage* p = GetPage(page);
      if (p && p->HasItem(id)) Combine(id, page);
      break;
    }
    case SLIDER_NEWVALUE:
      if (widget && widget->GetId() == kScrollId) {
        // The slider's value is the window start counted from 1, and the arrows are refreshed once
        // the window has moved.
        if (CInfoPage* p = GetPage(0)) p->ScrollTo(a);
        UpdateScrollArrows(0);
      }
      break;
    case TAB_CHANGE:
      // a is the page being left and b the one entered; hiding first keeps the page shown if both
      // are the same.
      ShowPageWidgets(a, false);
      ShowPageWidgets(b, true);
      return 0;
    default:
      break;
  }
  return 1;
}
