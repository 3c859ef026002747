/*
 * Builds a label from template arguments or from values passed in code, then shows its sprites.
 * ParseParams and Configure only record text settings and the two sprite names; AfterParse turns
 * those names into sprites and calls Layout, so it has to run after either of them, and Configure
 * does this itself.
 */
#include "ui/widgets/Static.h"

#include "ui/widgets/WidgetKinds.h"

CWidgetStatique::CWidgetStatique(ui::ISoundSession* soundSession) : CWidgetObjet(soundSession) {}
CWidgetStatique::~CWidgetStatique() = default;

void CWidgetStatique::ParseParams(const std::vector<std::string>& args) {
  PlaceFromArguments(*this, args);
  for (int32_t i = 6; i < int32_t(args.size()); ++i) {
    if (ParseBaseSection(args, i)) continue;
    const std::string& word = args[size_t(i)];
    SectionReader r{args, i};
    if (SameKeyword(word, "TEXTE")) {
      ReadTextSection(*this, r, true);
    } else if (SameKeyword(word, "BITMAPS")) {
      m_BitmapName = r.Word().c_str();
    } else if (SameKeyword(word, "ICONES")) {
      m_IconName = r.Word().c_str();
    } else if (SameKeyword(word, "PARAMS")) {
      r.Int();  // read and not used
    }
  }
}

void CWidgetStatique::AfterParse() {
  m_pBitmap = AddSprite(m_BitmapName, 1, false, false, 0, nullptr, nullptr);
  m_pIcon = AddSprite(m_IconName, 4, false, true, 0, nullptr, nullptr);
  Layout();
}

void CWidgetStatique::Layout() {
  CWidgetObjet::Layout();
  // The base layout's sprites are all hidden first and the label's two shown after; the other
  // order would hide these two as well.
  SetSpritesVisible(false);
  SetSpriteVisible(m_pBitmap, true);
  SetSpriteVisible(m_pIcon, true);
}

void CWidgetStatique::Configure(uint8_t applyText, const char16_t* text, int32_t textId,
                                int32_t red, int32_t green, int32_t blue, const char* fontName,
                                int32_t size, uint8_t loadFontFile, uint8_t bold, uint8_t italic,
                                uint8_t underline, uint8_t strikeout, uint8_t antialiased,
                                uint8_t quiet, uint8_t shadow, uint8_t outline, int32_t alignment,
                                const char* bitmap, const char* icon, int32_t /*options*/,
                                uint8_t multiLine, int32_t margin) {
  if (applyText) {
    SetTextParams(textId, red, green, blue, fontName, size, loadFontFile, bold, italic, underline,
                  strikeout, antialiased, quiet, shadow, outline, alignment, multiLine, margin);
    // `text` counts only for text id 0, where a null pointer gives an empty text; with any other
    // id it is ignored.
    if (textId == 0) SetText(text ? text : u"");
  }
  m_BitmapName = bitmap ? bitmap : "";
  m_IconName = icon ? icon : "";
  // Comes last because AfterParse creates the sprites from the two names just stored.
  AfterParse();
}
