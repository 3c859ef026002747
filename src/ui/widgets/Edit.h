#pragma once
// The one-line text entry field: typing while it has the focus, a blinking caret, cursor keys,
// backspace and erase. In numeric mode it takes digits only (no leading zero) and may be coupled
// to a slider of the same template, its spin, which it places at its right: the slider writes its
// value into the field and typing a number moves the slider.
#include <cstdint>
#include <string>
#include <vector>

#include "common/Strn.h"
#include "ui/widgets/Widget.h"

class CWidgetSlider;

class CWidgetEdit : public CWidgetObjet {
 public:
  explicit CWidgetEdit(ui::ISoundSession* soundSession = nullptr);
  ~CWidgetEdit() override;

  // Writes the spin's new value into the field, then passes every event on.
  uint8_t OnEvent(CWidgetObjet* widget, int32_t type, int32_t a, int32_t b) override;
  uint8_t OnKeyUp(int32_t key, int32_t character, int32_t modifiers) override;
  // Edits the text while focused; always lets the key go on to the other listeners.
  uint8_t OnKeyDown(int32_t key, int32_t character, int32_t modifiers) override;
  // The caret, in the pixel pass.
  void Paint(CImage* surface, platform::DeviceContext* dc) override;
  void ParseParams(const std::vector<std::string>& arguments) override;
  void AfterParse() override;
  void Update() override;
  void Layout() override;
  // Focus puts the cursor at the end of the text.
  void SetFocus() override;
  void KillFocus() override;

  int32_t GetCursor() const { return m_nCursor; }
  bool IsFreeText() const { return m_bFreeText; }
  int32_t GetMaxLength() const { return m_nMaxLength; }
  CWidgetSlider* GetSpin() const { return m_pSpin; }
  uint32_t GetCaretColor() const { return m_nCaretColour; }

 protected:
  void Insert(std::u16string& text, int32_t key);

  CStrn m_BackName;
  CSpriteE* m_pBack = nullptr;
  CStrn m_IconName;
  CSpriteE* m_pIcon = nullptr;
  uint8_t m_bFreeText = 1;
  int32_t m_nMaxLength = 10;
  uint8_t m_bCaret = 0;
  uint32_t m_nCaretColour = 0xFF000000u;
  int32_t m_nCaretHeight = 10;
  int32_t m_nCursor = 0;
  uint8_t m_bHasSpin = 0;
  CWidgetSlider* m_pSpin = nullptr;
  double m_BlinkStart = 0;
};
