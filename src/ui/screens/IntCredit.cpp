/*
 * Pads the template's paragraph once in OnInit, then lets OnRun advance a clock-gated offset and
 * pass it to the text widget. The screen ends when that offset exceeds the padded text's height;
 * OnEvent takes the shorter way to the same End.
 */
#include "ui/screens/IntCredit.h"

#include "framework/Clock.h"
#include "ui/widgets/GestionInt.h"
#include "ui/widgets/StaticMulti.h"

namespace ui {

std::u16string CreditText(const char16_t* text) {
  std::u16string out(30, u'\n');
  if (text) out += text;
  size_t end = out.size();
  while (end > 1 && out[end - 1] == u'\n') --end;
  out.resize(end);
  return out;
}

}  // namespace ui

namespace {
constexpr int32_t kTextId = 100101;
constexpr int32_t kButtonId = 100102;
constexpr int32_t kCreditCursorRollover = 100;
constexpr int32_t kCursorNormal = 103;
}  // namespace

CIntCredit::CIntCredit() : CWidgetInterface("Credit") {}

void CIntCredit::OnInit() {
  m_pText = dynamic_cast<CWidgetStatiqueMulti*>(FindWidget(kTextId));
  if (CWidgetObjet* button = FindWidget(kButtonId)) {
    button->ForceFocus();
    button->SetRollover(1, kCreditCursorRollover);
  }
  if (m_pText) {
    std::u16string text = ui::CreditText(m_pText->GetText());
    m_pText->SetText(text.c_str());
  }
  // Starting from the current time makes the first pixel wait its full 0.01 s.
  m_Scroll = {Vexagen::GetTime(), 0};
}

int CIntCredit::OnRun() {
  if (m_Scroll.Step(Vexagen::GetTime())) {
    m_Scroll.lastStep = Vexagen::GetTime();
    if (m_pText) m_pText->SetTextScroll(m_Scroll.offset);
  }
  // A template without its paragraph has nothing to show: it ends at once.
  int32_t height = m_pText ? m_pText->GetLineCount() * m_pText->GetLineHeight() : 0;
  // The height includes the padding lines: 40 lines of 16 pixels give 640, so offset 641 ends the
  // screen.
  if (m_Scroll.offset > height) End();
  return 1;
}

uint8_t CIntCredit::OnEvent(CWidgetObjet* widget, int32_t type, int32_t a, int32_t b) {
  (void)widget;
  switch (type) {
    case BOUTON_CLIC:
    case WIDGET_ANNULER:
      End();
      break;
    case WIDGET_ROLLOVER:
      // Leaving restores the normal cursor; entering sets cursor a only from 100 upward.
      if (b == 0)
        ui::InterfaceShell().SetCursor(kCursorNormal);
      else if (b == 1 && a >= 100)
        ui::InterfaceShell().SetCursor(a);
      break;
    default:
      break;
  }
  return 1;
}

void CIntCredit::End() {
  m_nResult = 1;
  m_bEndRequest = 1;
}
