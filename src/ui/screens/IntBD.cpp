/*
 * Shows a book of sheets, each with pages of text and image blocks, and keeps track of which
 * entries are unlocked. CIntBD does the paging, the click handling, the capture and the fades;
 * CIntBaseJeu reads the index, lays out sheets, links sub-sheets and handles saves. An entry that
 * has no block yet is kept in a pending list, and LoadFiche gives pending pages and texts to a
 * sheet as it loads. Clicks inside a page only record a target, which OnRun shows later. Closing
 * goes from RequestLeave through LeaveStep to OnRun, which waits for the fade before it reports
 * the book closed.
 */
#include "ui/screens/IntBD.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "common/Log.h"
#include "common/Restore.h"
#include "common/Saver.h"
#include "framework/DirectDraw.h"
#include "image/Image.h"
#include "image/Pixel16.h"
#include "render/Display.h"
#include "render/Fade16.h"
#include "ui/widgets/GestionInt.h"
#include "ui/widgets/StaticMulti.h"
#include "ui/widgets/WidgetTemplate.h"

namespace {

constexpr int32_t kFadeMs = 500;
constexpr int32_t kImageIds = 900000;
// A chain longer than the sheets means a damaged save: the walk stops.
constexpr int32_t kMaxChainSteps = 100000;

// Image ids are six digits starting with 9: 910010 / 100000 is 9, while the text id 15020 gives 0.
bool IsImageId(int32_t id) { return id / 100000 == 9; }
// Multiples of ten are main sheets. Others, such as 11 or 25, are sub-sheets, which are reached
// through their prev and next links.
bool IsMainSheet(int32_t sheet) { return sheet % 10 == 0; }

void ShowMouse(bool on) { ui::InterfaceShell().ShowMouse(on); }

// A key of the restored block; false (value untouched) when it is missing or unreadable.
bool ReadInt(const char* key, int32_t& value) {
  ParseValue values[1];
  int32_t count = 0;
  if (!CRestore::ReadKey(key, "d", values, count) || count != 1) return false;
  value = int32_t(values[0].n);
  return true;
}
bool ReadBool(const char* key, bool& value) {
  ParseValue values[1];
  int32_t count = 0;
  if (!CRestore::ReadKey(key, "b", values, count) || count != 1) return false;
  value = values[0].n != 0;
  return true;
}

const char kPageInfoWarning[] =
    "** WARNING: CIntBaseJeu::Restore() (pageinfo) : \xE9"
    "chec restauration cl\xE9 '%s'...\n";
const char kSheetKeyWarning[] =
    "** WARNING: CIntBaseJeu::Restore() : \xE9"
    "chec restauration cl\xE9 '%s'... (fiche %d)\n";

}  // namespace

// ---- CIntBD ----

CIntBD::CIntBD(const char* baseFolder, const char* fontName, int32_t fontSize, bool transitions,
               const char* catalogFolder)
    : CWidgetInterface("Album"),
      m_FontName(fontName),
      m_nFontSize(fontSize),
      m_BaseFolder(baseFolder),
      m_bTransitions(transitions) {
  CStrn catalog(catalogFolder);
  catalog += "bjeu.cat";
  m_Catalog.Load(catalog);
}

CIntBD::~CIntBD() {
  // The capture may still be locked, so its locks are released before the picture is destroyed.
  // The sound belongs to the root widget's list and is taken out through it.
  if (m_pCapture) m_pCapture->UnlockAll();
  if (m_pPageSound && m_pRoot) m_pRoot->RemoveSound(m_pPageSound);
}

// The main sheet under which an entry is filed. Text 15020 gives 15020 / 10000 * 10 = 10; image
// 910010 first loses 900000 and also gives 10; text 35010 gives 30, which folds to 20.
int32_t CIntBD::Section(int32_t id) {
  const int32_t base = IsImageId(id) ? id - kImageIds : id;
  return FoldSection(base / 10000 * 10);
}

// Sheets 30, 50 and 70 count as part of 20, 40 and 60. The stepping in CIntBaseJeu jumps over the
// same three numbers, so the two must be changed together.
int32_t CIntBD::FoldSection(int32_t sheet) {
  return sheet == 30 || sheet == 50 || sheet == 70 ? sheet - 10 : sheet;
}

bool CIntBD::LoadFiche(int32_t sheet) {
  CBDFicheBaseJeu* fiche = FindSheet(sheet);
  if (!fiche) {
    ::Warning("CIntBD::LoadFiche - fiche inexistante : %d", sheet);
    return false;
  }
  // Loading happens once per sheet. It is given the pending states, and those it marks as used are
  // removed below, so that a state is not held both by its block and by a pending list.
  if (!fiche->loaded) fiche->Load(m_PendingPages, m_PendingTexts);
  for (CNodeList* list : {&m_PendingPages, &m_PendingTexts}) {
    for (CNode* n = list->GetHead(); n;) {
      // The next node is taken before this one can be deleted.
      CNode* next = n->GetNext();
      const bool used = list == &m_PendingPages ? static_cast<CPageInfos*>(n)->used
                                                : static_cast<CBlocTexteInfos*>(n)->used;
      if (used) {
        list->Remove(n);
        delete n;
      }
      n = next;
    }
  }
  return true;
}

void CIntBD::OnInit() {
  m_bClosed = 0;
  m_pRollover = nullptr;
  m_pPrevButton = FindWidget(kPrevId);
  m_pNextButton = FindWidget(kNextId);
  m_pContentsButton = FindWidget(kContentsId);
  m_pCloseButton = FindWidget(kCloseId);
  for (CWidgetObjet* button : {m_pPrevButton, m_pNextButton, m_pContentsButton, m_pCloseButton})
    if (button) button->SetRollover(1, 104);
  // The screen must be prepared before the first ShowSheet, which lays out the shared text widget
  // that InitScreen looks up.
  InitScreen();
  // The sound is added only if there is none yet, so a second OnInit does not add it again.
  if (GetSoundSession() && !m_pPageSound && m_pRoot) m_pPageSound = m_pRoot->AddSound("photo", 100);
  ShowMouse(true);
  // An entry's section that has no sheet opens the contents.
  const int32_t sheet = FindSheet(m_nCurSheet) ? m_nCurSheet : m_nContents;
  m_nCurSheet = m_nCurPage = -1;
  ShowSheet(sheet, 1);
}

bool CIntBD::IsSheetActive(int32_t sheet) const {
  const CBDFicheBaseJeu* fiche = FindSheet(sheet);
  return fiche && fiche->IsActive();
}

void CIntBD::SetSheetActive(int32_t sheet, bool active) {
  if (CBDFicheBaseJeu* fiche = FindSheet(sheet)) fiche->active = active;
}

// Walks the main sheets ten at a time, passing over inactive ones, and stops at the first number
// with no sheet. From 10, with 20 inactive and 30 active, it gives 30; without a sheet 20 it gives
// -1. The loop's limit keeps the addition from overflowing.
int32_t CIntBD::NextActiveSheet(int32_t sheet) const {
  for (int32_t s = sheet; s <= INT32_MAX - 10;) {
    s += 10;
    if (!FindSheet(s)) return -1;
    if (IsSheetActive(s)) return s;
  }
  return -1;
}

int32_t CIntBD::PrevActiveSheet(int32_t sheet) const {
  for (int32_t s = sheet; s >= INT32_MIN + 10;) {
    s -= 10;
    if (!FindSheet(s)) return -1;
    if (IsSheetActive(s)) return s;
  }
  return -1;
}

void CIntBD::GoContents() {
  if (m_nCurSheet != m_nContents) ShowSheet(m_nContents, 1);
}

// Turns the pages of the current sheet first and moves to the next active sheet, at page 1, only
// when there are none left. At the very end nothing changes.
void CIntBD::GetNextSheet() {
  const CBDFicheBaseJeu* fiche = FindSheet(m_nCurSheet);
  const int32_t page = fiche ? fiche->NextPage() : -1;
  if (page != -1) {
    ShowSheet(m_nCurSheet, page);
  } else {
    const int32_t sheet = NextActiveSheet(m_nCurSheet);
    if (sheet != -1) ShowSheet(sheet, 1);
  }
}

void CIntBD::GetPrevSheet() {
  const CBDFicheBaseJeu* fiche = FindSheet(m_nCurSheet);
  const int32_t page = fiche ? fiche->PrevPage() : -1;
  if (page != -1) {
    ShowSheet(m_nCurSheet, page);
  } else {
    const int32_t sheet = PrevActiveSheet(m_nCurSheet);
    // Page -1 asks ShowSheet for the last page, so that paging backwards enters the earlier sheet
    // at its end.
    if (sheet != -1) ShowSheet(sheet, -1);
  }
}

void CIntBD::RequestLeave() {
  // A second request during the closing fade is ignored; otherwise the fade would start over. The
  // busy state set here is lifted by OnRun once the book has closed.
  if (m_bLeaving) return;
  HideBubble();
  ResetRollover();
  SetBusy(true);
  m_bLeaving = 1;
  LeaveStep();
}

// Sets the block itself if a page already holds it, and otherwise a pending state under the same
// id. The answer says whether anything changed, and a newly created pending state counts as a
// change even when it is switched off.
bool CIntBD::SetTextActive(int32_t id, bool active) {
  for (CNode* s = m_Sheets.GetHead(); s; s = s->GetNext())
    for (CNode* p = static_cast<CBDFiche*>(s)->pages.GetHead(); p; p = p->GetNext())
      if (auto* block = static_cast<CBlocTexte*>(static_cast<CBDPage*>(p)->texts.FindById(id))) {
        const bool changed = block->active != uint8_t(active);
        block->active = active;
        return changed;
      }
  auto* state = static_cast<CBlocTexteInfos*>(m_PendingTexts.FindById(id));
  const bool created = !state;
  if (created) {
    state = new CBlocTexteInfos(id);
    m_PendingTexts.Insert(state);
  }
  const bool changed = created || state->active != uint8_t(active);
  state->active = active;
  return changed;
}

// Follows the same steps as SetTextActive with image blocks. Callers rely on the answer: a change
// is what moves the current sheet and links a sub-sheet.
bool CIntBD::SetImageActive(int32_t id, bool active) {
  for (CNode* s = m_Sheets.GetHead(); s; s = s->GetNext())
    for (CNode* p = static_cast<CBDFiche*>(s)->pages.GetHead(); p; p = p->GetNext())
      if (auto* block = static_cast<CBlocImage*>(static_cast<CBDPage*>(p)->images.FindById(id))) {
        const bool changed = block->active != uint8_t(active);
        block->active = active;
        return changed;
      }
  auto* state = static_cast<CBlocImageInfos*>(m_PendingImages.FindById(id));
  const bool created = !state;
  if (created) {
    state = new CBlocImageInfos(id);
    m_PendingImages.Insert(state);
  }
  const bool changed = created || state->active != uint8_t(active);
  state->active = active;
  return changed;
}

bool CIntBD::Capture() {
  if (!DisplayExists()) return false;
  if (m_pCapture) m_pCapture->UnlockAll();
  m_pCapture.reset();
  CImage& back = Vexagen::BackBuffer;
  // A size of at least 1 is asked for, so that a picture without width or height is never created.
  const uint32_t width = uint32_t(std::max(CGestionInt::Width(), 1));
  const uint32_t height = uint32_t(std::max(CGestionInt::Height(), 1));
  m_pCapture = std::make_unique<CMipImage>(width, height, back.Format(), 0, 1);
  back.Lock(IMAGE_LOCK_READ, 0);
  m_pCapture->Lock(0);
  const uint32_t rows = std::min(back.Height(), m_pCapture->Height());
  const size_t bytes = size_t(std::min(back.Width(), m_pCapture->Width())) * back.BytesPerPixel();
  // The capture has the back buffer's pixel format, so whole rows can be copied as bytes. Each
  // row's address is asked for separately because the two pictures may space their rows
  // differently, and the smaller of the two sizes limits the copy.
  for (uint32_t y = 0; y < rows; ++y)
    std::memcpy(m_pCapture->PixelAddress(0, int32_t(y)), back.PixelAddress(0, int32_t(y)), bytes);
  m_pCapture->Unlock();
  back.UnlockAll();
  return true;
}

void CIntBD::StartFade() {
  // Without a captured picture there is nothing to fade between: the step is over at once.
  if (!m_pCapture || !m_pBackground) {
    m_bFadeDone = 1;
    return;
  }
  // Input is suspended only when no fade is running. Render resumes it once at the end of a fade,
  // so a fade replaced halfway must not suspend it a second time.
  if (!m_pFade) {
    SuspendInput();
    ShowMouse(false);
  }
  m_pFade = std::make_unique<CFade16>(ScreenPixelFormat.GetId() == PFID_R5G6B5);
  m_pFade->SetFade(kFadeMs, false);
  m_bFirstFadeFrame = 1;
  m_bFadeDone = 0;
}

bool CIntBD::Render() {
  if (m_bTransitions && m_pFade && m_pCapture && m_pBackground) {
    // The page is drawn into the background once, at the first frame, and the later steps of the
    // fade blend that still picture with the capture.
    if (m_bFirstFadeFrame) {
      OnRender(*m_pBackground);
      m_bFirstFadeFrame = 0;
    }
    CImage& back = Vexagen::BackBuffer;
    back.Lock(IMAGE_LOCK_WRITE, 0);
    m_pCapture->Lock(0);
    m_pBackground->Lock(IMAGE_LOCK_READ, 0);
    // Opening passes the capture first and the page second; leaving swaps the two, so the same
    // fade runs back to the captured picture.
    const bool running = m_bLeaving
                             ? m_pFade->Step(back, *m_pBackground, m_pCapture.get(), nullptr)
                             : m_pFade->Step(back, *m_pCapture, m_pBackground.get(), nullptr);
    m_pBackground->UnlockAll();
    m_pCapture->Unlock();
    back.UnlockAll();
    if (!running) {
      // OnRun waits for this flag before it closes the book. Dropping the fade sends the next
      // Render to the branches below.
      m_bFadeDone = 1;
      m_pFade.reset();
      ShowMouse(true);
      ResumeInput();
    }
    return true;
  }
  // m_bClosed stays set until TakeChanged reads it, so the captured picture is still drawn after
  // OnRun has cleared m_bLeaving.
  if ((m_bLeaving || m_bClosed) && m_bTransitions && m_pCapture) {
    // The game's picture stays until the game task draws again.
    CImage& back = Vexagen::BackBuffer;
    back.Lock(IMAGE_LOCK_WRITE, 0);
    m_pCapture->Lock(0);
    const uint32_t rows = std::min(back.Height(), m_pCapture->Height());
    const size_t bytes = size_t(std::min(back.Width(), m_pCapture->Width())) * back.BytesPerPixel();
    for (uint32_t y = 0; y < rows; ++y)
      std::memcpy(back.PixelAddress(0, int32_t(y)), m_pCapture->PixelAddress(0, int32_t(y)), bytes);
    m_pCapture->Unlock();
    back.UnlockAll();
    return true;
  }
  return CWidgetInterface::Render();
}

void CIntBD::DeletePageWidgets() {
  for (CWidgetObjet* widget : m_PageWidgets) {
    // The remembered widget is forgotten before its deletion, since ResetFrame would otherwise be
    // called later on a dead pointer.
    if (widget == m_pRollover) m_pRollover = nullptr;
    if (m_pRoot && widget->GetParentWidget() == m_pRoot) m_pRoot->DeleteChild(widget);
  }
  m_PageWidgets.clear();
}

void CIntBD::RunPendingShow() {
  if (!m_bShowPending) return;
  // The flag falls before the sheet is shown, so one click leads to one change of page and a
  // request made meanwhile is not lost.
  m_bShowPending = false;
  ShowSheet(m_nPendingSheet, m_nPendingPage);
}

uint8_t CIntBD::OnEvent(CWidgetObjet* widget, int32_t type, int32_t a, int32_t b) {
  const int32_t id = widget ? widget->GetId() : -1;
  switch (type) {
    case WIDGET_ROLLOVER:
      if (!widget) break;
      if (b == 1) {
        widget->NextFrame();
        if (m_pRollover && m_pRollover != widget) m_pRollover->ResetFrame();
        m_pRollover = widget;
      } else {
        widget->ResetFrame();
        // Only the remembered widget clears the memory: if another was entered before this one's
        // leave event arrives, that one stays remembered.
        if (m_pRollover == widget) m_pRollover = nullptr;
      }
      break;
    case BOUTON_CLIC:
      if (id == kPrevId) {
        GetPrevSheet();
      } else if (id == kNextId) {
        GetNextSheet();
      } else if (id == kContentsId) {
        GoContents();
      } else if (id == kCloseId) {
        RequestLeave();
      } else if (widget && widget->GetName() && std::strcmp(widget->GetName(), "Bloc_Image") == 0) {
        // The page's widgets, this button among them, are rebuilt once the click has returned.
        for (CNode* s = m_Sheets.GetHead(); s; s = s->GetNext())
          for (CNode* p = static_cast<CBDFiche*>(s)->pages.GetHead(); p; p = p->GetNext())
            if (auto* block =
                    static_cast<CBlocImage*>(static_cast<CBDPage*>(p)->images.FindById(id))) {
              // The block with the button's id gives the target. OnRun picks it up through
              // RunPendingShow.
              m_bShowPending = true;
              m_nPendingSheet = block->targetSheet;
              m_nPendingPage = block->targetPage;
              return EventHook();
            }
      }
      break;
    case HYPER_LIEN:
      // For a link, a is the sheet and b the page. Sheet -1 means no target, and page -1 means
      // page 1: a = 12, b = -1 opens sheet 12 at its first page. The change waits for OnRun, as
      // with images.
      if (a == -1) break;
      if (m_pPageSound) m_pPageSound->Play(0);
      m_bShowPending = true;
      m_nPendingSheet = a;
      m_nPendingPage = b == -1 ? 1 : b;
      break;
    default:
      break;
  }
  return EventHook();
}

// ---- CIntBaseJeu ----

CIntBaseJeu::CIntBaseJeu(const char* baseFolder, const char* fontName, int32_t fontSize,
                         bool transitions, bool reset, const char* catalogFolder)
    : CIntBD(baseFolder, fontName, fontSize, transitions, catalogFolder) {
  // The states must be in the list before ReadIndex runs, because it loads each sheet and the
  // loading takes its texts from there. Section(11999) is 10, which becomes the current sheet.
  if (reset) {
    // No sheet exists yet: every entry becomes a pending text state.
    for (int32_t i = 0; i < 12000; ++i) {
      auto* state = new CBlocTexteInfos(i);
      state->active = 1;
      m_PendingTexts.Insert(state);
    }
    m_nCurSheet = Section(11999);
  }
  ReadIndex(reset);
}

void CIntBaseJeu::ReadIndex(bool reset) {
  if (CGestionInt::Width() != 800) {
    // Sheets are laid out for 800 x 600 only; they are read from there at any display size so the
    // entries and the save stay whole, but the book is not shown at another size.
    m_bShowable = false;
    static bool warned = false;
    if (!warned)
      Trace(
          "** WARNING: CIntBD::GetResolPath - r\xE9"
          "solution non g\xE9r\xE9"
          "e !\n");
    warned = true;
  }
  CStrn folder(m_BaseFolder);
  folder += "800x600\\";
  CStrn indexName(m_BaseFolder);
  indexName += "index.txt";
  CWordParser index(indexName);
  while (!index.IsEof()) {
    const std::string word = index.GetWord();
    int32_t sheet;
    uint8_t active, underline;
    if (word == "SOMMAIRE") {
      sheet = index.GetInt();
      // The contents sheet is active whatever the index says about others, and its number is the
      // one ShowSheet falls back on when an entry has no sheet.
      m_nContents = sheet;
      active = 1;
      underline = 0;
    } else if (word == "FICHE") {
      sheet = index.GetInt();
      active = reset ? 1 : index.GetBool();
      underline = index.GetBool();
    } else {
      continue;
    }
    // The first entry for a sheet number wins, and a later one is reported and dropped.
    if (FindSheet(sheet)) {
      Trace("** WARNING: CIntBaseJeu - fiche %d d\xE9j\xE0 dans l'index\n", sheet);
      continue;
    }
    auto* fiche =
        new CBDFicheBaseJeu(sheet, folder, &m_Catalog, m_FontName, m_nFontSize, active, underline);
    fiche->SetTextWidget(m_pSharedText);
    // The sheet goes into the list first because LoadFiche looks it up there by number.
    m_Sheets.Insert(fiche);
    LoadFiche(sheet);
  }
}

void CIntBaseJeu::InitScreen() {
  m_pSharedText = dynamic_cast<CWidgetStatiqueMultiHyper*>(FindWidget(kSharedTextId));
  if (m_pSharedText) {
    m_pSharedText->SetLinkColors(1, 0, 0, 0, 191, 0, 34, 31, 52, 131, 255, 80, 80, 1);
    m_pSharedText->SetTextSize(m_nFontSize);
  }
  m_pExtra = FindWidget(kExtraId);
  // The sheets were created by the constructor, before the widget was looked up, so each is given
  // it now.
  for (CNode* n = m_Sheets.GetHead(); n; n = n->GetNext())
    static_cast<CBDFiche*>(n)->SetTextWidget(m_pSharedText);
  if (m_bTransitions) Capture();
}

void CIntBaseJeu::ShowSheet(int32_t sheet, int32_t page) {
  if (m_pSharedText) m_pSharedText->SetScrollValue(1);
  // An unknown sheet leaves the current page in place, since its widgets are deleted only after
  // this test.
  if (!LoadFiche(sheet)) return;
  ResetRollover();
  DeletePageWidgets();
  CBDFicheBaseJeu* fiche = FindSheet(sheet);
  // The last page is read after LoadFiche, so it is that of the loaded sheet.
  if (page == -1) page = fiche->lastPage;
  // The shared text widget is used by every sheet except a main one without its own background.
  bool shared = true;
  if (!fiche->background.IsEmpty()) {
    SetBitmap("BDFondVignette");
  } else if (IsMainSheet(sheet)) {
    SetBitmap("BDPlanche");
    shared = false;
  } else {
    SetBitmap("");
  }
  if (m_pSharedText) {
    // A zone holds left, top, width and height, where -1 keeps the widget's present value. With
    // {-1, 40, 300, -1} only the top and the width change. Layout comes last, so the text is set
    // out for the new size.
    const WidgetRect& r = m_pSharedText->GetRect();
    const int32_t left = fiche->zone[0] == -1 ? r.left : fiche->zone[0];
    const int32_t top = fiche->zone[1] == -1 ? r.top : fiche->zone[1];
    const int32_t width = fiche->zone[2] == -1 ? m_pSharedText->GetWidth() : fiche->zone[2];
    const int32_t height = fiche->zone[3] == -1 ? m_pSharedText->GetHeight() : fiche->zone[3];
    m_pSharedText->MoveTo({left, top}, false);
    m_pSharedText->SetSize(width, height);
    m_pSharedText->Layout();
  }
  if (m_pRoot) fiche->ShowPage(page, *this, m_pRoot, m_Sheets, shared, m_PageWidgets);
  m_nCurPage = page;
  m_nCurSheet = sheet;
  // Going back is possible unless this is page 1 and no earlier active sheet exists; the next
  // button follows the same rule with the last page.
  if (m_pPrevButton) m_pPrevButton->SetFlagDeep(page != 1 || PrevActiveSheet(sheet) != -1);
  if (m_pNextButton)
    m_pNextButton->SetFlagDeep(page != fiche->lastPage || NextActiveSheet(sheet) != -1);
  if (m_pContentsButton) m_pContentsButton->SetFlagDeep(sheet != m_nContents);
  if (m_pRoot) {
    const WidgetPoint pointer = m_pRoot->GetPointerPosition();
    // The pointer's position is replayed because the widgets beneath it are new, and they would
    // otherwise not react until the mouse moved.
    OnMouseMove(pointer.x, pointer.y, 0);
  }
}

int32_t CIntBaseJeu::NextActiveSheet(int32_t sheet) const {
  // Sub-sheets follow their chain rather than their numbers, and a link of 0 means there is no
  // neighbour.
  if (!IsMainSheet(sheet)) {
    const CBDFicheBaseJeu* fiche = FindSheet(sheet);
    return fiche && fiche->next != 0 ? fiche->next : -1;
  }
  for (int32_t s = sheet; s <= INT32_MAX - 20;) {
    // Sheets 30, 50 and 70 are stepped over, so the order is 10, 20, 40, 60, 80. The largest step
    // is 20, hence the limit of INT32_MAX - 20.
    s += s == 20 || s == 40 || s == 60 ? 20 : 10;
    if (!FindSheet(s)) return -1;
    if (IsSheetActive(s)) return s;
  }
  return -1;
}

int32_t CIntBaseJeu::PrevActiveSheet(int32_t sheet) const {
  if (!IsMainSheet(sheet)) {
    const CBDFicheBaseJeu* fiche = FindSheet(sheet);
    return fiche && fiche->prev != 0 ? fiche->prev : -1;
  }
  for (int32_t s = sheet; s >= INT32_MIN + 20;) {
    // The mirror of the forward step: 80, 60, 40, 20, 10.
    s -= s == 40 || s == 60 || s == 80 ? 20 : 10;
    if (!FindSheet(s)) return -1;
    if (IsSheetActive(s)) return s;
  }
  return -1;
}

bool CIntBaseJeu::OnRButtonUp(int x, int y, uint32_t modifiers) {
  if (m_bInputDisabled || !m_pRoot) return false;
  // The widgets get the click first. If none takes it, the book goes up to the main sheet: from 12
  // to 12 / 10 * 10 = 10, and from 35 to 30, which folds to 20.
  if (m_pRoot->OnRButtonUp(x, y, int32_t(modifiers))) return true;
  ShowSheet(FoldSection(m_nCurSheet / 10 * 10), m_nCurPage);
  return true;
}

// Appends a sub-sheet to the chain in the order of unlocking. Linking 11 and then 12 to an empty
// chain gives 11 a prev of 0, 12 a prev of 11, and 11 a next of 12. During a restore nothing is
// linked, because the save brings its own prev and next.
void CIntBaseJeu::Link(int32_t subSheet) {
  CBDFicheBaseJeu* fiche = FindSheet(subSheet);
  if (!fiche || m_bRestoring) return;
  fiche->prev = m_nLastLinked;
  if (CBDFicheBaseJeu* last = FindSheet(m_nLastLinked)) last->next = subSheet;
  m_nLastLinked = subSheet;
}

void CIntBaseJeu::SetSheetActive(int32_t sheet, bool active) {
  CIntBD::SetSheetActive(sheet, active);
  if (!IsMainSheet(sheet))
    Link(sheet);
  else
    m_nLastLinked = 0;
}

bool CIntBaseJeu::SetImageActive(int32_t id, bool active) {
  const bool changed = CIntBD::SetImageActive(id, active);
  // Image 911010 belongs to sheet 11010 / 1000 = 11, a sub-sheet, and links it; image 910010 gives
  // the main sheet 10 and links nothing. An image already in the wanted state leaves the chain
  // alone.
  const int32_t sheet = (id - kImageIds) / 1000;
  if (changed && !IsMainSheet(sheet)) Link(sheet);
  return changed;
}

bool CIntBaseJeu::ActivateEntry(int32_t id, int32_t /*unused*/, bool active) {
  const bool changed = IsImageId(id) ? SetImageActive(id, active) : SetTextActive(id, active);
  // The book will next open at the section of the last entry that changed. Setting an entry to the
  // state it already has does not move it.
  if (changed) m_nCurSheet = Section(id);
  return changed;
}

void CIntBaseJeu::UnlockFinishedGame() {
  struct Entry {
    int32_t id;
    bool active;
  };
  static constexpr Entry kEntries[] = {
      {910010, true}, {910020, true}, {910030, true}, {910040, true}, {910050, true},
      {910060, true}, {11010, true},  {11020, true},  {911010, true}, {12010, true},
      {12020, true},  {912010, true}, {13010, true},  {13020, true},  {13030, true},
      {913010, true}, {14010, true},  {914010, true}, {15010, true},  {15020, true},
      {15030, true},  {15021, false}, {15040, true},  {15022, false}, {15050, true},
      {15023, false}, {15060, true},  {15024, false}, {915010, true}, {16010, true},
      {916010, true},
  };
  // The order matters, since newly shown images link their sub-sheets as they come: 911010 to
  // 916010 chain sheets 11 to 16 in that order.
  for (const Entry& e : kEntries) ActivateEntry(e.id, -1, e.active);
  // ActivateEntry moves the current sheet only on a change, so it is set here for the case where
  // everything was already unlocked.
  m_nCurSheet = 10;
}

void CIntBaseJeu::Enter() {
  if (m_pSharedText) m_pSharedText->Hide();
  if (m_bTransitions) {
    // The capture comes before the sheet is shown, so that it holds the picture from which the
    // fade starts.
    Capture();
    StartFade();
  }
  Enable(true);
  // With transitions the pointer comes back at the end of the fade, in Render.
  if (!m_bTransitions) ShowMouse(true);
  if (FindSheet(m_nCurSheet))
    ShowSheet(m_nCurSheet, m_nCurPage);
  else
    ShowSheet(m_nContents, 1);
}

void CIntBaseJeu::Leave() {
  if (m_pSharedText) m_pSharedText->Hide();
  Enable(false);
}

bool CIntBaseJeu::TakeChanged() {
  // Reading the flag clears it, so a closing is reported once. Clearing it also stops Render from
  // holding the captured picture.
  const bool closed = m_bClosed;
  m_bClosed = 0;
  return closed;
}

void CIntBaseJeu::LeaveStep() {
  // A sub-sheet is not kept as the place to return to: closing on 12 leaves 10 as the current
  // sheet.
  m_nCurSheet = FoldSection(m_nCurSheet / 10 * 10);
  if (m_bTransitions) StartFade();
  m_nResult = 1;
  m_bEndRequest = 1;
}

int CIntBaseJeu::OnRun() {
  // Runs outside the click that asked for the page, when the clicked button may be deleted.
  RunPendingShow();
  if (m_bLeaving && !m_bClosed) {
    // Without transitions the book closes on the first run after the request; with them it waits
    // until the fade is over, which StartFade reports at once if there is no picture to fade.
    m_bClosed = !m_bTransitions || m_bFadeDone;
    if (m_bClosed) {
      m_bLeaving = 0;
      SetBusy(false);
      ResetRollover();
      HideBubble();
    }
  }
  return 1;
}

// ---- saves ----

void CIntBaseJeu::Save() {
  Trace("INFO: CIntBaseJeu::Save()...\n");
  CSaver::WriteSection("BJeu");
  for (CNode* n = m_Sheets.GetHead(); n; n = n->GetNext()) static_cast<CBDFiche*>(n)->Save();
  // States still pending have no page to be saved with, so each is written as a block of its own.
  // The class names must stay the same as those Restore compares.
  for (CNode* n = m_PendingPages.GetHead(); n; n = n->GetNext()) {
    const auto* state = static_cast<const CPageInfos*>(n);
    CSaver::BeginBlock();
    CSaver::WriteString("Class", "CPageInfos");
    CSaver::WriteUInt("ID   ", uint32_t(state->m_nId));
    CSaver::WriteInt("Fiche", state->sheet);
    CSaver::WriteInt("Page ", state->page);
    CSaver::WriteInt("Type ", state->m_nId);
    CSaver::WriteBool("Vue  ", state->seen != 0);
    CSaver::EndBlock();
  }
  for (CNode* n = m_PendingTexts.GetHead(); n; n = n->GetNext()) {
    CSaver::BeginBlock();
    CSaver::WriteString("Class", "CBlocTexteInfos");
    CSaver::WriteUInt("ID   ", uint32_t(n->m_nId));
    CSaver::WriteBool("Active", static_cast<const CBlocTexteInfos*>(n)->active != 0);
    CSaver::EndBlock();
  }
  for (CNode* n = m_PendingImages.GetHead(); n; n = n->GetNext()) {
    CSaver::BeginBlock();
    CSaver::WriteString("Class", "CBlocImageInfos");
    CSaver::WriteUInt("ID   ", uint32_t(n->m_nId));
    CSaver::WriteBool("Active", static_cast<const CBlocImageInfos*>(n)->active != 0);
    CSaver::EndBlock();
  }
}

// The sheet must exist, as Restore checks before calling, because it is used here without a test.
// A missing key is traced and leaves its default: link 0, or false.
void CIntBaseJeu::RestoreSheet(int32_t sheet) {
  CBDFicheBaseJeu* fiche = FindSheet(sheet);
  int32_t prev = 0, next = 0;
  bool active = false;
  if (!ReadInt("Prev", prev)) Trace(kSheetKeyWarning, "Prev", sheet);
  if (!ReadInt("Next", next)) Trace(kSheetKeyWarning, "Next", sheet);
  if (!ReadBool("Active", active)) Trace(kSheetKeyWarning, "Active", sheet);
  fiche->prev = prev;
  fiche->next = next;
  fiche->active = active;
  Trace("CIntBaseJeu::Restore : fiche [%d] Active [%d]\n", sheet, int(active));
  CStrn pageClass;
  uint32_t pageId = 0;
  CRestore::PushPosition();
  while (CRestore::NextObject(true, pageClass, pageId)) {
    if (pageClass == "CBDPageBaseJeu") {
      bool seen = false;
      if (!ReadBool("Vue", seen)) Trace(kSheetKeyWarning, "Vue", sheet);
      const int32_t page = int32_t(pageId);
      if (CBDPage* p = fiche->FindPage(page)) {
        p->seen = seen;
      } else {
        // Pending pages are found by page + 500 * sheet, so page 2 of sheet 11 has key 5502. The
        // sum is unsigned so that odd values from a damaged save wrap round instead of overflowing
        // a signed integer.
        const int32_t key = int32_t(uint32_t(page) + 500u * uint32_t(sheet));
        auto* state = static_cast<CPageInfos*>(m_PendingPages.FindById(key));
        if (!state) {
          state = new CPageInfos(sheet, page);
          m_PendingPages.Insert(state);
        }
        state->seen = seen;
      }
      Trace("CIntBaseJeu::Restore : page [%d] Vue [%d]\n", page, int(seen));
      CStrn blockClass;
      uint32_t blockId = 0;
      CRestore::PushPosition();
      while (CRestore::NextObject(true, blockClass, blockId)) {
        bool blockActive = false;
        if (!ReadBool("Active", blockActive)) Trace(kPageInfoWarning, "Active");
        // Blocks take the same path as entries unlocked in play, so one without a page becomes
        // pending. Link holds back meanwhile because m_bRestoring is set.
        ActivateEntry(int32_t(blockId), -1, blockActive);
        if (!CRestore::SkipBlock()) break;
      }
      CRestore::PopPosition();
    }
    if (!CRestore::SkipBlock()) break;
  }
  CRestore::PopPosition();
}

void CIntBaseJeu::RestorePageInfos() {
  int32_t sheet = 0, page = 0;
  bool seen = false;
  if (!ReadInt("Fiche", sheet)) Trace(kPageInfoWarning, "Fiche");
  if (!ReadInt("Page", page)) Trace(kPageInfoWarning, "Page");
  if (!ReadBool("Vue", seen)) Trace(kPageInfoWarning, "Vue");
  // A page that exists takes the seen flag directly; otherwise the flag is kept as a pending
  // state, reused if one has the same key.
  if (CBDFicheBaseJeu* fiche = FindSheet(sheet))
    if (CBDPage* p = fiche->FindPage(page)) {
      p->seen = seen;
      return;
    }
  const int32_t key = int32_t(uint32_t(page) + 500u * uint32_t(sheet));
  auto* state = static_cast<CPageInfos*>(m_PendingPages.FindById(key));
  if (!state) {
    state = new CPageInfos(sheet, page);
    m_PendingPages.Insert(state);
  }
  state->seen = seen;
}

void CIntBaseJeu::Restore() {
  Trace("INFO: CIntBaseJeu::Restore()...\n");
  if (!CRestore::FindSection("BJeu", false)) {
    Trace(
        "** WARNING: CIntBaseJeu::Restore(): archive corrompue\n(section 'BJeu' "
        "introuvable)\n");
    return;
  }
  // While this is set, Link does nothing, so restored images cannot overwrite the chain read from
  // the save.
  m_bRestoring = true;
  CStrn className;
  uint32_t id = 0;
  while (CRestore::NextObject(true, className, id)) {
    // RestoreSheet moves through the objects nested in the block. The position is put back
    // afterwards so that SkipBlock starts from this object.
    CRestore::PushPosition();
    if (className == "CBDFicheBaseJeu") {
      if (FindSheet(int32_t(id)))
        RestoreSheet(int32_t(id));
      else
        Trace("** WARNING: CIntBaseJeu::Restore(): archive corrompue\n(fiche %d inexistante)\n",
              int32_t(id));
    } else if (className == "CPageInfos") {
      RestorePageInfos();
    } else if (className == "CBlocTexteInfos" || className == "CBlocImageInfos") {
      bool active = false;
      if (!ReadBool("Active", active)) Trace(kPageInfoWarning, "Active");
      ActivateEntry(int32_t(id), -1, active);
    }
    CRestore::PopPosition();
    if (!CRestore::SkipBlock()) break;
  }
  m_bRestoring = false;
  // The next unlocked sub-sheet joins the chain at its end.
  m_nLastLinked = 0;
  // Finds the first sub-sheet with a link and follows next to the end. For the chain 11, 12, 13 it
  // stops at 13, to which Link will attach the next one. A next that names no sheet also ends the
  // walk.
  for (CNode* n = m_Sheets.GetHead(); n && !m_nLastLinked; n = n->GetNext()) {
    const auto* fiche = static_cast<const CBDFicheBaseJeu*>(n);
    if (IsMainSheet(fiche->m_nId) || (fiche->prev == 0 && fiche->next == 0)) continue;
    int32_t tail = fiche->m_nId;
    for (int32_t steps = 0; steps < kMaxChainSteps; ++steps) {
      const CBDFicheBaseJeu* at = FindSheet(tail);
      if (!at || at->next == 0 || !FindSheet(at->next)) break;
      tail = at->next;
    }
    m_nLastLinked = tail;
  }
  if (m_nLastLinked == 0) {
    // A chain of one sub-sheet has no links: it is the one sub-sheet with an image shown.
    int32_t found = 0, count = 0;
    for (CNode* n = m_Sheets.GetHead(); n; n = n->GetNext()) {
      if (IsMainSheet(n->m_nId)) continue;
      for (CNode* p = static_cast<CBDFiche*>(n)->pages.GetHead(); p; p = p->GetNext()) {
        bool shown = false;
        for (CNode* b = static_cast<CBDPage*>(p)->images.GetHead(); b && !shown; b = b->GetNext())
          shown = static_cast<CBlocImage*>(b)->active;
        if (shown) {
          found = n->m_nId;
          ++count;
          // One shown image is enough, so a sheet is counted once even when several of its pages
          // have one.
          break;
        }
      }
    }
    // With two or more candidates none can be told to be the chain's end, so m_nLastLinked stays 0
    // and the next sub-sheet starts a new chain.
    if (count == 1) m_nLastLinked = found;
  }
}
