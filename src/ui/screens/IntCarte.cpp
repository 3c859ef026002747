#include "ui/screens/IntCarte.h"

#include <utility>

#include "common/Log.h"
#include "ui/widgets/GestionInt.h"
#include "ui/widgets/Listbox.h"
#include "ui/widgets/Static.h"

namespace {
constexpr int32_t kCursorRollover = 104;
constexpr int32_t kRowHeight = 30, kFontHeight = 15, kMargin = 2;
constexpr int32_t kRed = 201, kGreen = 216, kBlue = 227;
constexpr int32_t kNoSoundId = 199, kFirstRowId = 200, kNoSoundText = 103;
}  // namespace

CIntCarte::CIntCarte(const char* templateName, int32_t index)
    : CWidgetInterface(templateName, -1), m_nIndex(index), m_nOpeningIndex(index) {
  ui::IInterfaceShell& shell = ui::InterfaceShell();
  if (shell.HasMouseTask()) shell.SetCursor(kCursorRollover);
}

CWidgetStatique* CIntCarte::Cell(int32_t id, int32_t width, const char16_t* text, int32_t textId) {
  return CreateStatique("", id, 0, 0, width, kRowHeight, 1, text, textId, kRed, kGreen, kBlue,
                        CGestionInt::FontName().GetBuffer(), kFontHeight, 0, 0, 0, 0, 0, 0, 1, 0, 0,
                        0, nullptr, nullptr, 0, 0, kMargin);
}

void CIntCarte::OnInit() {
  m_pRollover = nullptr;
  if (CWidgetObjet* title = FindWidget(kTitleId)) title->SetTextId(TitleTextId());
  m_pList = dynamic_cast<CWidgetListbox*>(FindWidget(kListId));
  if (m_pList) {
    m_pList->SetRollover(1, kCursorRollover);
  }
  if (CWidgetObjet* validate = FindWidget(kValidateId)) {
    validate->SetRollover(1, kCursorRollover);
    validate->ForceFocus();
  }
  if (!m_pList) {
    // A template without its list leaves nothing to choose: the index stays as it came.
    Trace("** WARNING: CIntCarte::OnInit - %s sans liste %d !\n", m_TemplateName.GetBuffer(),
          int(kListId));
    return;
  }
  // A second modal run of the same screen keeps the rows it built.
  if (m_pList->GetLineCount() == 0) AddRows();
  SelectStart(m_nOpeningIndex);
}

uint8_t CIntCarte::OnEvent(CWidgetObjet* widget, int32_t type, int32_t a, int32_t b) {
  const int32_t id = widget ? widget->GetId() : -1;
  (void)a;
  switch (type) {
    case BOUTON_CLIC:
      if (id != kValidateId) break;
      [[fallthrough]];
    case WIDGET_VALIDER:
      if (m_pList) m_nIndex = IndexOfRow(m_pList->GetSelection());
      m_nResult = 1;
      m_bEndRequest = 1;
      break;
    case WIDGET_ANNULER:
      if (m_pList) SelectStart(m_nOpeningIndex);
      m_nIndex = m_nOpeningIndex;
      m_nResult = 1;
      m_bEndRequest = 1;
      break;
    case WIDGET_ROLLOVER:
      if (!widget) break;
      if (b == 1) {
        widget->NextFrame();
        if (m_pRollover && m_pRollover != widget) m_pRollover->ResetFrame();
        m_pRollover = widget;
      } else {
        widget->ResetFrame();
        m_pRollover = nullptr;
      }
      break;
    default:
      break;
  }
  return 1;
}

CIntCarteGraphique::CIntCarteGraphique(const char* templateName, int32_t index,
                                       std::vector<CStrn> descriptions)
    : CIntCarte(templateName, index), m_Descriptions(std::move(descriptions)) {}

void CIntCarteGraphique::AddRows() {
  for (size_t n = 0; n < m_Descriptions.size(); ++n) {
    const int32_t line = m_pList->AddLine();
    if (line < 0) return;  // the list is full (it has warned)
    const CStrnW text(m_Descriptions[n]);
    m_pList->AddCell(line, 0, Cell(kFirstRowId + int32_t(n), 380, text.GetBuffer(), 0));
  }
}

void CIntCarteGraphique::SelectStart(int32_t index) {
  if (index >= m_pList->GetLineCount()) index = 0;
  // -1 shows row 0 selected, but nothing is chosen until the player validates.
  m_nIndex = index;
  m_pList->Select(index, 1);
}

CIntCarteSon::CIntCarteSon(const char* templateName, int32_t index,
                           std::vector<ui::SoundCardRow> devices)
    : CIntCarte(templateName, index), m_Devices(std::move(devices)) {}

void CIntCarteSon::AddRows() {
  m_pList->AddCell(m_pList->AddLine(), 0, Cell(kNoSoundId, 285, nullptr, kNoSoundText));
  for (size_t n = 0; n < m_Devices.size(); ++n) {
    const ui::SoundCardRow& device = m_Devices[n];
    const int32_t line = m_pList->AddLine();
    if (line < 0) return;  // the list is full (it has warned)
    const int32_t id = kFirstRowId + int32_t(n);
    const CStrnW name(device.name);
    m_pList->AddCell(line, 0, Cell(id, 285, name.GetBuffer(), 0));
    m_pList->AddCell(line, 1, Cell(id, 35, device.hardware3D ? u"3D" : u"", 0));
    m_pList->AddCell(line, 2, Cell(id, 70, device.certified ? u"Certified" : u"", 0));
  }
}

void CIntCarteSon::SelectStart(int32_t index) {
  const int32_t rows = m_pList->GetLineCount();
  // Row index + 1 must exist: an index equal to the device count is a device that has gone,
  // and falls back like any other index beyond the table.
  if (index + 1 < rows) {
    // Below -1 is no index of the table: taken as no sound.
    m_nIndex = index < -1 ? -1 : index;
  } else if (rows < 2) {
    m_nIndex = -1;
  } else {
    m_nIndex = 0;
  }
  m_pList->Select(m_nIndex + 1, 1);
}
