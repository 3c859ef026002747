/*
 * Lets the player choose the slot for a new save and answers 1 when a slot is confirmed, 0 on
 * cancel; the save itself is not written here. OnInit builds the rows through AddRows and selects
 * the first empty slot. SelectRow then keeps the chosen slot and its picture in step with the
 * list, and Validate asks before a used slot is accepted. Slots are read through the static
 * CRestore, one at a time: each successful Open is followed by its Close before the next.
 */
#include "ui/screens/IntSave.h"

#include <memory>

#include "common/Log.h"
#include "common/Restore.h"
#include "image/Image.h"
#include "ui/widgets/Bitmap.h"
#include "ui/widgets/GestionInt.h"
#include "ui/widgets/Listbox.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/Static.h"

namespace {
constexpr int32_t kSaveCursorActive = 104;
// kSaveQuestText is a base: a save of quest 3 shows text 1003.
constexpr int32_t kSaveEmptyText = 1011, kSaveQuestText = 1000, kOverwriteText = 72, kSaveTwoButtons = 66;
constexpr int32_t kSaveRed = 201, kSaveGreen = 216, kSaveBlue = 227, kSaveMargin = 2;

// The widths of the four columns, then the row height and font size, for one interface width. The
// columns add up to 360 at 640 and to 450 at 800.
struct Geometry {
  int32_t number, title, date, time, rowHeight, fontSize;
};
}  // namespace

CWidgetObjet* CIntSave::s_pRollover = nullptr;

CIntSave::CIntSave(const char* templateName, int32_t user, const char* saveFolder)
    : CWidgetInterface(templateName, -1),
      m_nUser(user),
      m_SaveFolder(saveFolder ? saveFolder : "") {
  const int32_t length = m_SaveFolder.GetLength();
  // A folder that is not empty is made to end with a backslash; null or empty stays empty.
  if (length > 0 && m_SaveFolder.GetBuffer()[length - 1] != '\\') m_SaveFolder += "\\";
  ui::IInterfaceShell& shell = ui::InterfaceShell();
  if (shell.HasMouseTask()) shell.SetCursor(kSaveCursorActive);
}

CIntSave::~CIntSave() {
  // The pointer is static and outlives the screen. It is cleared only if it points into this
  // screen's own widgets, so the highlight of another screen is left alone.
  if (s_pRollover && m_pRoot && s_pRollover->GetRoot() == m_pRoot) s_pRollover = nullptr;
}

void CIntSave::OnInit() {
  // A missing widget, or one of another type, gives null here; the rest of the code accepts that.
  m_pList = dynamic_cast<CWidgetListbox*>(FindWidget(kListId));
  m_pShot = dynamic_cast<CWidgetBitmap*>(FindWidget(kShotId));
  m_pUnused = FindWidget(kUnusedId);
  CWidgetObjet* validate = FindWidget(kValidateId);
  for (CWidgetObjet* w : {static_cast<CWidgetObjet*>(m_pList), validate, FindWidget(kCancelId),
                          FindWidgetByName("IDHAUT"), FindWidgetByName("IDBAS")})
    if (w) w->SetRollover(1, kSaveCursorActive);
  if (validate) validate->ForceFocus();
  if (!m_pList) {
    // Nothing to choose from: only cancel can end the screen.
    Trace("** WARNING: CIntSave::OnInit - %s sans liste %d !\n", m_TemplateName.GetBuffer(),
          int(kListId));
    return;
  }
  // A second modal run of the same screen keeps its rows.
  if (m_pList->GetLineCount() == 0) AddRows();
  // Slots count from 1 and rows from 0: a first empty slot 3 selects row 2. With every slot used,
  // row 0 is selected.
  const int32_t row = m_nFirstEmpty == -1 ? 0 : m_nFirstEmpty - 1;
  m_pList->Select(row, 1);
  // Called directly, so that the slot and the picture are set whether or not Select reports the
  // change.
  SelectRow(row);
}

void CIntSave::AddRows() {
  CStrnW empty;
  CGestionInt::Catalog().GetString(kSaveEmptyText, empty);
  Geometry g{};
  switch (CGestionInt::Width()) {
    case 640:
      g = {40, 200, 60, 60, 20, 16};
      break;
    default:
      // The rows are laid out for 640 and 800 only. As the album does, another interface width
      // (1024) is a warning in the trace, not the end of the game: a save must stay possible, on
      // the rows of 800.
      if (CGestionInt::Width() != 800)
        Trace("** WARNING: CIntSave::AddRows - R\xE9solution inconnue !\n");
      g = {30, 240, 90, 90, 30, 20};
      break;
  }
  const char* font = CGestionInt::FontName().GetBuffer();
  // All cells share the style; only the number, width, text and italic vary. Italic marks an empty
  // slot.
  auto cell = [&](int32_t n, int32_t width, const char16_t* text, uint8_t italic) {
    return CreateStatique("static", n + 100, 0, 0, width, g.rowHeight, 1, text, 0, kSaveRed, kSaveGreen,
                          kSaveBlue, font, g.fontSize, 0, 0, italic, 0, 0, 0, 1, 0, 0, 0, nullptr,
                          nullptr, 0, 0, kSaveMargin);
  };
  m_nFirstEmpty = -1;
  // Rows are added in slot order without gaps, because SelectRow finds the slot as row + 1.
  for (int32_t n = 1; n <= kSlots; ++n) {
    const int32_t line = m_pList->AddLine();
    if (line < 0) return;
    CStrnW number;
    number.Format(u"%d.", n);
    m_pList->AddCell(line, 0, cell(n, g.number, number.GetBuffer(), 0));
    // The getters below describe the save that is open, so their texts must be taken before Close.
    if (CRestore::Open(m_SaveFolder, uint32_t(m_nUser), uint32_t(n), false)) {
      CStrnW title;
      CGestionInt::Catalog().GetString(int32_t(kSaveQuestText + CRestore::GetQuest()), title);
      const CStrnW date(CRestore::GetLocalDate()), time(CRestore::GetLocalTime());
      m_pList->AddCell(line, 1, cell(n, g.title, title.GetBuffer(), 0));
      m_pList->AddCell(line, 2, cell(n, g.date, date.GetBuffer(), 0));
      m_pList->AddCell(line, 3, cell(n, g.time, time.GetBuffer(), 0));
      CRestore::Close();
    } else {
      // An empty slot has no date or time cell. Only the first one is remembered, for OnInit to
      // select.
      m_pList->AddCell(line, 1, cell(n, g.title, empty.GetBuffer(), 1));
      if (m_nFirstEmpty == -1) m_nFirstEmpty = n;
    }
  }
}

void CIntSave::SelectRow(int32_t row) {
  // Row -1, no selection, gives slot 0, which Validate refuses. This is set even when there is no
  // picture widget.
  m_nChosenSlot = row + 1;
  if (!m_pShot) return;
  if (row != -1 &&
      CRestore::Open(m_SaveFolder, uint32_t(m_nUser), uint32_t(m_nChosenSlot), false)) {
    // The picture belongs to the open save, so it is handed to the widget before Close.
    CImage* shot = CRestore::Shoot();
    // A save whose picture cannot be read shows none, never the previous slot's.
    if (shot && shot->Width() > 0 && shot->Height() > 0)
      m_pShot->SetImage(*shot);
    else
      m_pShot->Clear();
    CRestore::Close();
  } else {
    m_pShot->Clear();
  }
}

void CIntSave::Validate() {
  // Slot 0 is the automatic save's: the player never writes over it from here.
  if (m_nChosenSlot < 1 || m_nChosenSlot > kSlots) return;
  bool yes = true;
  // An empty slot is accepted without a question; for a used one, only the answer 1 counts as yes.
  if (CRestore::Exists(m_SaveFolder, uint32_t(m_nUser), uint32_t(m_nChosenSlot), false)) {
    {
      auto box = std::make_unique<CWidgetMessageBox>("MessageBoxSave", kOverwriteText, kSaveTwoButtons);
      yes = box->DoModal() == 1;
    }
    // The message box is destroyed by now, so the focus can return to the button.
    if (CWidgetObjet* validate = FindWidget(kValidateId)) validate->ForceFocus();
  }
  // A refusal leaves the screen open with the same slot chosen.
  if (!yes) return;
  m_nResult = 1;
  m_bEndRequest = 1;
}

uint8_t CIntSave::OnEvent(CWidgetObjet* widget, int32_t type, int32_t a, int32_t b) {
  const int32_t id = widget ? widget->GetId() : -1;
  switch (type) {
    case BOUTON_CLIC:
      if (id == kValidateId)
        Validate();
      else if (id == kCancelId)
        m_nResult = 0, m_bEndRequest = 1;
      break;
    // Same path as the button, so the question about overwriting cannot be bypassed.
    case WIDGET_VALIDER:
      Validate();
      break;
    case WIDGET_ANNULER:
      m_nResult = 0;
      m_bEndRequest = 1;
      break;
    case LISTBOX_SELECTION:
      SelectRow(a);
      break;
    case WIDGET_ROLLOVER:
      if (!widget) break;
      // 1 is entering and 0 is leaving; other values are ignored. The widget highlighted before is
      // reset when a new one is entered.
      if (b == 1) {
        widget->NextFrame();
        if (s_pRollover && s_pRollover != widget) s_pRollover->ResetFrame();
        s_pRollover = widget;
      } else if (b == 0) {
        widget->ResetFrame();
        s_pRollover = nullptr;
      }
      break;
    default:
      break;
  }
  return 1;
}
