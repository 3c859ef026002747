/*
 * Lists a user's saved games, shows the picture of the selected one and ends with a choice to load
 * or cancel. OnInit fills one row per slot, selects the newest save and goes through
 * ReactualiseListBox to OnListBoxSelection, which also serves the list's selection events. The row
 * number doubles as the slot number, and m_nSelected carries it to OnLoad. CRestore is used
 * through static calls, so each successful Open is matched by a Close before the next one.
 */
#include "ui/screens/IntLoad.h"

#include "common/Log.h"
#include "common/Restore.h"
#include "framework/DebugStream.h"
#include "image/Image.h"
#include "ui/screens/IntAccueil.h"
#include "ui/widgets/Bitmap.h"
#include "ui/widgets/GestionInt.h"
#include "ui/widgets/Listbox.h"
#include "ui/widgets/Static.h"

using Vexagen::DebugStream;

namespace {
constexpr int32_t kLoadCursorActive = 104;
constexpr int32_t kLoadEmptyText = 1011, kLoadQuestText = 1000;
constexpr int32_t kLoadRed = 201, kLoadGreen = 216, kLoadBlue = 227, kLoadMargin = 2;
constexpr int32_t kLoadRowHeight = 30, kFontSize = 20;
constexpr int32_t kWidths[4] = {30, 240, 90, 90};

// Writes the entry line now and the exit line when the scope ends.
class CTraceScope {
 public:
  // Keeps the pointer and not a copy, so the name must outlive the scope; the callers here pass
  // literals.
  explicit CTraceScope(const char* name) : m_name(name) { DebugStream << '<' << m_name << ">\n"; }
  ~CTraceScope() { DebugStream << "</" << m_name << ">\n"; }
  // A copy would write the exit line a second time when it is destroyed.
  CTraceScope(const CTraceScope&) = delete;
  CTraceScope& operator=(const CTraceScope&) = delete;

 private:
  const char* m_name;
};
}  // namespace

CWidgetObjet* CIntLoad::s_pRollover = nullptr;

CIntLoad::CIntLoad(const char* templateName, int32_t user, int32_t quest, const char* saveFolder)
    : CWidgetInterface(templateName, -1), m_nUser(user) {
  CTraceScope trace("CIntLoad::CIntLoad()");
  (void)quest;
  m_SaveFolder = ui::SaveFolderOf(saveFolder);
}

CIntLoad::~CIntLoad() {
  // The pointer is static and outlives the screen, so it is dropped if it points into this
  // screen's tree; otherwise the next rollover would call ResetFrame on a dead widget.
  if (s_pRollover && m_pRoot && s_pRollover->GetRoot() == m_pRoot) s_pRollover = nullptr;
}

void CIntLoad::OnInit() {
  CTraceScope trace("CIntLoad::OnInit()");
  m_pShot = dynamic_cast<CWidgetBitmap*>(FindWidget(kShotId));
  m_pList = dynamic_cast<CWidgetListbox*>(FindWidget(kListId));
  CWidgetObjet* load = FindWidget(kLoadId);
  for (CWidgetObjet* w : {static_cast<CWidgetObjet*>(m_pList), load, FindWidget(kCancelId)})
    if (w) w->SetRollover(1, kLoadCursorActive);
  if (load) load->ForceFocus();
  for (const char* name : {"IDHAUTCE", "IDBASCE"})
    if (CWidgetObjet* w = FindWidgetByName(name)) w->SetRollover(1, kLoadCursorActive);
  if (!m_pList) {
    // Nothing to choose from: only cancel can end the screen.
    Trace("** WARNING: CIntLoad::OnInit - %s sans liste %d !\n", m_TemplateName.GetBuffer(),
          int(kListId));
    return;
  }
  // A second modal run of the same screen keeps its rows.
  if (m_pList->GetLineCount() != 0) {
    // Runs the selection again, so the picture is read afresh from the save.
    ReactualiseListBox();
    return;
  }

  CStrnW empty;
  CGestionInt::Catalog().GetString(kLoadEmptyText, empty);
  const char* font = CGestionInt::FontName().GetBuffer();
  // Makes one text cell. The cells of a row share the id slot + 100, so slot 3 gives 103 in every
  // column; the column only sets the width.
  auto cell = [&](int32_t slot, int32_t column, const char16_t* text, uint8_t italic) {
    return CreateStatique("static", slot + 100, 0, 0, kWidths[column], kLoadRowHeight, 1, text, 0, kLoadRed,
                          kLoadGreen, kLoadBlue, font, kFontSize, 0, 0, italic, 0, 0, 0, 1, 0, 0, 0,
                          nullptr, nullptr, 0, 0, kLoadMargin);
  };
  CSaveTime best;
  // If no save opens, row 0 is the one selected.
  int32_t bestRow = 0;
  for (int32_t slot = 0; slot < kSlots; ++slot) {
    // Lines are added in slot order to an empty list, because the selected row is later used as
    // the slot to open.
    const int32_t line = m_pList->AddLine();
    if (line < 0) break;
    CStrnW number;
    // Slot 0 has no number, slot 3 shows "3.".
    if (slot != 0) number.Format(u"%d.", slot);
    m_pList->AddCell(line, 0, cell(slot, 0, number.GetBuffer(), 0));
    if (CRestore::Open(m_SaveFolder, uint32_t(m_nUser), uint32_t(slot), slot == 0)) {
      const CStrnW date(CRestore::GetLocalDate()), time(CRestore::GetLocalTime());
      // The local date and time are for display, the UTC fields for ranking, so a change of time
      // zone or summer time does not upset the order. Everything is read before Close.
      CSaveTime when{CRestore::GetUtc(0), CRestore::GetUtc(1), CRestore::GetUtc(2),
                     CRestore::GetUtc(3), CRestore::GetUtc(4), CRestore::GetUtc(5),
                     CRestore::GetUtc(6)};
      const uint32_t quest = CRestore::GetQuest();
      CRestore::Close();
      if (CompareDateTimeUTC(when, best)) {
        best = when;
        bestRow = slot;
      }
      CStrnW title;
      // Slot 0 has a fixed title, text 1000; the other slots take theirs from the quest, so quest
      // 3 gives text 1003.
      CGestionInt::Catalog().GetString(slot == 0 ? kLoadQuestText : int32_t(kLoadQuestText + quest), title);
      m_pList->AddCell(line, 1, cell(slot, 1, title.GetBuffer(), 0));
      m_pList->AddCell(line, 2, cell(slot, 2, date.GetBuffer(), 0));
      m_pList->AddCell(line, 3, cell(slot, 3, time.GetBuffer(), 0));
    } else {
      m_pList->AddCell(line, 1, cell(slot, 1, empty.GetBuffer(), 1));
    }
  }
  m_pList->Select(bestRow, 1);
  ReactualiseListBox();
}

// True if save is at least as recent as best. The date decides first; on the same day the times
// are compared in seconds, 01:02:03 being 3723. Equality counts as true, so of two saves with the
// same time the later slot is selected.
bool CIntLoad::CompareDateTimeUTC(const CSaveTime& save, const CSaveTime& best) {
  CTraceScope trace("CIntLoad::CompareDateTimeUTC()");
  if (save.year != best.year) return save.year > best.year;
  if (save.month != best.month) return save.month > best.month;
  if (save.day != best.day) return save.day > best.day;
  const uint32_t a = save.hour * 3600u + save.minute * 60u + save.second;
  const uint32_t b = best.hour * 3600u + best.minute * 60u + best.second;
  return a >= b;
}

void CIntLoad::ReactualiseListBox() {
  CTraceScope trace("CIntLoad::ReactualiseListBox()");
  if (!m_pList) return;
  m_pList->Show();
  m_pList->PlaceLines();
  const int32_t row = m_pList->GetSelection();
  // Called directly, so that m_nSelected and the picture match the list without waiting for a
  // selection event.
  if (row != -1) OnListBoxSelection(row);
}

void CIntLoad::OnListBoxSelection(int32_t row) {
  CTraceScope trace("CIntLoad::OnListBoxSelection()");
  // Kept even when the slot turns out to be empty; OnLoad checks for the save itself.
  m_nSelected = row;
  if (row == -1) {
    DebugStream << "<RemoveBitmap 1>\n";
    if (m_pShot) m_pShot->Clear();
    DebugStream << "</RemoveBitmap 1>\n";
    return;
  }
  DebugStream << "<CRestore.Open>\n";
  if (CRestore::Open(m_SaveFolder, uint32_t(m_nUser), uint32_t(row), row == 0)) {
    DebugStream << "<Shoot>\n";
    // The picture comes from the open save, so it is shown before Close.
    CImage* shot = CRestore::Shoot();
    DebugStream << static_cast<const void*>(shot) << '\n';
    DebugStream << "</Shoot>\n";
    DebugStream << "<UseSurface>\n";
    // A save whose picture cannot be read shows none, never the previous slot's.
    if (m_pShot) {
      if (shot && shot->Width() > 0 && shot->Height() > 0)
        m_pShot->SetImage(*shot);
      else
        m_pShot->Clear();
    }
    DebugStream << "</UseSurface>\n";
    DebugStream << "<Close>\n";
    CRestore::Close();
    DebugStream << "</Close>\n";
  } else {
    DebugStream << "<RemoveBitmap 2>\n";
    if (m_pShot) m_pShot->Clear();
    DebugStream << "</RemoveBitmap 2>\n";
  }
  DebugStream << "</CRestore.Open>\n";
}

void CIntLoad::OnLoad() {
  CTraceScope trace("CIntLoad::OnLoad()");
  // Refuses -1, the value for no selection, as well as rows past the last slot.
  if (m_nSelected < 0 || m_nSelected >= kSlots) return;
  // Checked at the moment of loading: for an empty slot, or a save gone since the list was filled,
  // nothing happens and the screen stays up.
  if (!CRestore::Exists(m_SaveFolder, uint32_t(m_nUser), uint32_t(m_nSelected), m_nSelected == 0))
    return;
  // The result tells the outcomes apart, 0 for load and 1 for cancel; the end request closes the
  // screen in both cases.
  m_nResult = 0;
  m_bEndRequest = 1;
}

void CIntLoad::OnCancel() {
  CTraceScope trace("CIntLoad::OnCancel()");
  m_nResult = 1;
  m_bEndRequest = 1;
}

uint8_t CIntLoad::OnEvent(CWidgetObjet* widget, int32_t type, int32_t a, int32_t b) {
  CTraceScope trace("CIntLoad::OnEvent()");
  // Validate and cancel events work without a widget; -1 then stands in for the id.
  const int32_t id = widget ? widget->GetId() : -1;
  switch (type) {
    case WIDGET_ROLLOVER:
      if (!widget) break;
      if (b == 1) {
        widget->NextFrame();
        // Resets the widget left behind, so two are not highlighted if the new one is entered
        // before the old one reports the pointer gone.
        if (s_pRollover && s_pRollover != widget) s_pRollover->ResetFrame();
        s_pRollover = widget;
      } else if (b == 0) {
        widget->ResetFrame();
        s_pRollover = nullptr;
      }
      break;
    case BOUTON_CLIC:
      if (id == kLoadId) OnLoad();
      if (id == kCancelId) OnCancel();
      break;
    case WIDGET_VALIDER:
      OnLoad();
      break;
    case WIDGET_ANNULER:
      OnCancel();
      break;
    case LISTBOX_SELECTION:
      // Here a holds the selected row, with -1 clearing the picture.
      OnListBoxSelection(a);
      break;
    default:
      break;
  }
  return 1;
}
