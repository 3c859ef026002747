/*
 * Runs a question or notice box and turns its button and key events into a result of 1 or 0. The
 * constructors settle the text, OnInit finds the template's widgets and sets them up from the
 * flags, and OnEvent calls End for an answer. End only records the result and the request to stop;
 * the modal run does the stopping. A template without button 3 is ended from OnRun instead.
 */
#include "ui/widgets/MessageBox.h"

#include "common/File.h"
#include "common/Log.h"
#include "ui/widgets/GestionInt.h"

namespace {
constexpr int32_t kBoxCursorNormal = 103, kBoxCursorRollover = 104;
}

CWidgetMessageBox::CWidgetMessageBox(const char* templateName, int32_t textId, int32_t flags)
    : CWidgetInterface(templateName, -1), m_nFlags(flags) {
  if (!CGestionInt::Catalog().GetString(textId, m_Text)) {
    // A typo in the data must not end the program at a question: the box shows no text.
    ::Warning("CWidgetMessageBox::CWidgetMessageBox - Id inconnu %d !", textId);
    m_Text = CStrnW(u"");
  }
}

CWidgetMessageBox::CWidgetMessageBox(const char* templateName, const char16_t* text, int32_t flags)
    : CWidgetInterface(templateName, -1), m_nFlags(flags), m_Text(text ? text : u"") {}

// The box can close with the pointer still on a button, so the normal cursor is put back here
// instead of relying on a last rollover event.
CWidgetMessageBox::~CWidgetMessageBox() {
  ui::IInterfaceShell& shell = ui::InterfaceShell();
  if (shell.HasMouseTask()) shell.SetCursor(kBoxCursorNormal);
}

// Builds the folder, "Int", the name and the extension into one path and tries to open it for
// reading; a null name counts as empty.
bool CWidgetMessageBox::TemplateExists(const char* templateName) {
  CStrn file = CGestionInt::InterfaceFolder();
  file += "Int";
  file += templateName ? templateName : "";
  file += CGestionInt::TemplateExtension();
  CFile probe;
  return probe.Open(file, CFile::kAccessRead | CFile::kShareRead);
}

void CWidgetMessageBox::End(uint8_t result) {
  m_nResult = result;
  m_bEndRequest = 1;
}

int CWidgetMessageBox::OnRun() {
  if (m_bNoAnswer) End(0);
  return 1;
}

void CWidgetMessageBox::OnInit() {
  m_bNoAnswer = 0;
  m_pButton1 = FindWidget(3);
  m_pButton2 = FindWidget(4);
  if (CWidgetObjet* text = FindWidgetByName("Texte")) text->SetText(m_Text.GetBuffer());
  if (!m_pButton1) {
    // Nothing could answer the box: it answers no at once rather than wait forever.
    Trace("** WARNING: CWidgetMessageBox::OnInit - %s sans bouton 3 !\n",
          m_TemplateName.GetBuffer());
    // The modal run clears an end asked before it starts: the first frame ends it.
    m_bNoAnswer = 1;
    return;
  }
  // OnEvent accepts the validate and cancel events from widget 3 only, so that button is given the
  // focus.
  m_pButton1->ForceFocus();
  m_pButton1->SetRollover(1, kBoxCursorRollover);
  if (m_pButton2) m_pButton2->SetRollover(1, kBoxCursorRollover);
  // The one-button flags win over the two-button ones, and 85 wins over 84: flags 0x30 give one
  // button with bubble 85. With no known flag there are two buttons and the bubbles are left as
  // they were. The result follows the flags alone, even if the template has no widget 4.
  m_bTwoButtons = (m_nFlags & (kOneButton85 | kOneButton84)) == 0;
  if (!m_bTwoButtons) {
    if (m_pButton2) m_pButton2->Hide();
    m_pButton1->SetBulleText((m_nFlags & kOneButton85) ? 85 : 84, nullptr);
  } else if (m_nFlags & (kTwoButtons85 | kTwoButtons81)) {
    m_pButton1->SetBulleText((m_nFlags & kTwoButtons85) ? 85 : 81, nullptr);
    if (m_pButton2) m_pButton2->SetBulleText(84, nullptr);
  }
  MoveTo({CGestionInt::Width() / 2, CGestionInt::Height() / 2}, true);
}

uint8_t CWidgetMessageBox::OnEvent(CWidgetObjet* widget, int32_t type, int32_t a, int32_t b) {
  const int32_t id = widget ? widget->GetId() : -1;
  ui::IInterfaceShell& shell = ui::InterfaceShell();
  switch (type) {
    case WIDGET_ROLLOVER:
      // b is 0 when the rollover ends and 1 when it starts, with the cursor kind in a; kinds below
      // 100 leave the cursor unchanged.
      if (b == 0)
        shell.SetCursor(kBoxCursorNormal);
      else if (b == 1 && a >= 100)
        shell.SetCursor(a);
      break;
    case BOUTON_CLIC:
      if (id == 3) End(1);
      if (id == 4) End(0);
      break;
    case WIDGET_ANNULER:
      if (id == 3) End(0);
      break;
    case WIDGET_VALIDER:
      if (id == 3) End(1);
      break;
    default:
      break;
  }
  return 1;
}
