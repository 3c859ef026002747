#pragma once
// The credits: the paragraph of the "Credit" template scrolls upward from below the visible area
// and the screen closes by itself once the whole text has passed, or at once on a click or cancel.
#include <cstdint>
#include <string>

#include "ui/widgets/WidgetInterface.h"

class CWidgetStatiqueMulti;

namespace ui {

// 30 line feeds, then the text; every trailing line feed of that removed but the first character
// kept, so an empty text leaves one line feed.
std::u16string CreditText(const char16_t* text);

// The scroll: at most one pixel per step and one per 0.01 s.
struct CCreditScroll {
  double lastStep = 0;
  int32_t offset = 0;
  // true when the offset moved.
  bool Step(double now) {
    if (now - lastStep < 0.01) return false;
    ++offset;
    lastStep = now;
    return true;
  }
};

}  // namespace ui

class CIntCredit : public CWidgetInterface {
 public:
  CIntCredit();

  void OnInit() override;
  int OnRun() override;
  uint8_t OnEvent(CWidgetObjet* widget, int32_t type, int32_t a, int32_t b) override;

  int32_t ScrollOffset() const { return m_Scroll.offset; }

 private:
  void End();

  ui::CCreditScroll m_Scroll;
  CWidgetStatiqueMulti* m_pText = nullptr;
};
