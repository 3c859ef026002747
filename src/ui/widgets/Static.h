#pragma once
// The label: one line of text (or a paragraph when its text settings ask for it), an optional
// background bitmap at its top-left corner and an optional icon at its centre. It reacts to no
// input of its own.
#include <cstdint>
#include <string>
#include <vector>

#include "common/Strn.h"
#include "ui/widgets/Widget.h"

class CWidgetStatique : public CWidgetObjet {
 public:
  explicit CWidgetStatique(ui::ISoundSession* soundSession = nullptr);
  ~CWidgetStatique() override;

  void ParseParams(const std::vector<std::string>& arguments) override;
  void AfterParse() override;
  // The base layout, then only the bitmap and the icon shown.
  void Layout() override;

  // The set-up of a label made in code: with `applyText`, the text settings (and, for text id 0,
  // the text itself); then the bitmap and icon names; `options` is not used.
  void Configure(uint8_t applyText, const char16_t* text, int32_t textId, int32_t red,
                 int32_t green, int32_t blue, const char* fontName, int32_t size,
                 uint8_t loadFontFile, uint8_t bold, uint8_t italic, uint8_t underline,
                 uint8_t strikeout, uint8_t antialiased, uint8_t quiet, uint8_t shadow,
                 uint8_t outline, int32_t alignment, const char* bitmap, const char* icon,
                 int32_t options, uint8_t multiLine, int32_t margin);

  CSpriteE* GetBitmapSprite() const { return m_pBitmap; }
  CSpriteE* GetIconSprite() const { return m_pIcon; }

 protected:
  CStrn m_BitmapName;
  CSpriteE* m_pBitmap = nullptr;
  CStrn m_IconName;
  CSpriteE* m_pIcon = nullptr;
};
