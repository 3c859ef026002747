#pragma once
// The modal question or notice box: a screen of its own template, centred on the interface, with
// an affirmative button (widget 3) and, unless a one-button flag is given, a second one (widget
// 4). DoModal answers 1 for the affirmative button or the validate keys, 0 for the other button or
// the cancel key. The message text goes to the template's widget named "Texte" when it has one.
#include <cstdint>

#include "common/Strn.h"
#include "ui/widgets/WidgetInterface.h"

class CWidgetMessageBox : public CWidgetInterface {
 public:
  // Flags: 0x10 one button, bubble 85; 0x20 one button, bubble 84; 0x80 two buttons, bubbles 85
  // and 84; 0x100 two buttons, bubbles 81 and 84. Other bits are ignored.
  enum : int32_t {
    kOneButton85 = 0x10,
    kOneButton84 = 0x20,
    kTwoButtons85 = 0x80,
    kTwoButtons81 = 0x100
  };
  // The text of the interface catalog's id (a missing id warns and leaves the text empty).
  CWidgetMessageBox(const char* templateName, int32_t textId, int32_t flags);
  CWidgetMessageBox(const char* templateName, const char16_t* text, int32_t flags);
  ~CWidgetMessageBox() override;

  void OnInit() override;
  int OnRun() override;
  uint8_t OnEvent(CWidgetObjet* widget, int32_t type, int32_t a, int32_t b) override;

  const CStrnW& GetMessageText() const { return m_Text; }
  bool HasTwoButtons() const { return m_bTwoButtons; }
  // Whether the template file of a box is in the interface folder.
  static bool TemplateExists(const char* templateName);

 protected:
  void End(uint8_t result);

  CWidgetObjet* m_pButton1 = nullptr;
  CWidgetObjet* m_pButton2 = nullptr;
  int32_t m_nFlags;
  uint8_t m_bTwoButtons = 0;
  uint8_t m_bNoAnswer = 0;  // the template has no button 3
  CStrnW m_Text;
};
