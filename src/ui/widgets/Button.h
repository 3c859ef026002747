#pragma once
// The push button: three bitmaps (normal, pressed, disabled), two icons (enabled, disabled), an
// optional text that can change colour while pressed, a click sound. A plain button clicks when
// press and release both happen over it; an auto-repeat button clicks at the press and then every
// 0.2 s while held over it.
#include <cstdint>
#include <string>
#include <vector>

#include "ui/widgets/Widget.h"
#include "ui/widgets/WidgetKinds.h"

class CWidgetBouton : public CWidgetObjet {
 public:
  explicit CWidgetBouton(ui::ISoundSession* soundSession = nullptr);
  ~CWidgetBouton() override;

  void SetFlagDeep(uint8_t enabled) override;
  uint8_t OnKeyUp(int32_t key, int32_t character, int32_t modifiers) override;
  uint8_t OnLButtonDown(int32_t x, int32_t y, int32_t modifiers) override;
  uint8_t OnLButtonUp(int32_t x, int32_t y, int32_t modifiers) override;
  uint8_t OnMouseMove(int32_t x, int32_t y, int32_t modifiers) override;
  void ParseParams(const std::vector<std::string>& arguments) override;
  void AfterParse() override;
  void Update() override;
  void Layout() override;

  // The template's set-up in one call (buttons made in code). With applyText the text settings
  // go to SetTextParams and, for text id 0, `text` is shown as it is.
  void Configure(uint8_t applyText, const char16_t* text, int32_t textId, int32_t red,
                 int32_t green, int32_t blue, const char* fontName, int32_t size,
                 uint8_t loadFontFile, uint8_t bold, uint8_t italic, uint8_t underline,
                 uint8_t strikeout, uint8_t antialiased, uint8_t quiet, uint8_t shadow,
                 uint8_t outline, int32_t alignment, const char* normal, const char* pressed,
                 const char* disabled, const char* icon, const char* disabledIcon,
                 uint8_t autoRepeat, uint8_t multiLine, int32_t margin);
  // Replaces the click sound (released through the screen's sound session).
  void SetSound(const char* name, int32_t volume);
  void SetPressedColor(uint32_t colour) {
    m_bHasPressedColour = 1;
    m_nPressedColour = colour;
  }
  bool IsPressed() const { return m_bPressed; }
  void Press();
  void Release();

  CSpriteE* GetStateSprite(int32_t which) const { return m_pSprites3[which]; }  // 0..2
  CSpriteE* GetIconSprite(int32_t which) const { return m_pIcons[which]; }      // 0..1

 protected:
  void Click();

  uint8_t m_bPressed = 0;
  CStrn m_Names[3];
  CSpriteE* m_pSprites3[3] = {};
  CStrn m_IconNames[2];
  CSpriteE* m_pIcons[2] = {};
  double m_RepeatStart = 0;
  double m_RepeatPeriod = 0.2;
  uint8_t m_bAutoRepeat = 0;
  uint8_t m_bHasPressedColour = 0;
  uint32_t m_nPressedColour = 0;
  uint8_t m_bPressedColourShown = 0;
  ui::IWidgetSound* m_pClickSound = nullptr;
};
