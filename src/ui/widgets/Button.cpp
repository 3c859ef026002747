/*
 * Turns pointer, key and frame events into the looks and clicks of a push button. Set-up goes
 * through ParseParams or Configure; AfterParse then makes the sprites from the stored names and
 * Layout puts them in the released state. m_bPressed links the handlers: Press sets it, Release
 * clears it when the button comes up or the pointer slides off, and both the click on release and
 * the repeats in Update depend on it. The pressed and disabled looks replace the normal one only
 * if their own sprite could be shown.
 */
#include "ui/widgets/Button.h"

#include <cstdlib>

namespace {
constexpr int32_t kButtonKeyEscape = 1, kKeyOne = 2, kKeyTwo = 3, kButtonKeyEnter = 28, kButtonKeyNumpadEnter = 102;
}

CWidgetBouton::CWidgetBouton(ui::ISoundSession* soundSession) : CWidgetObjet(soundSession) {}

// The pointer is null when no sound was set, so RemoveSound has to accept null.
CWidgetBouton::~CWidgetBouton() { RemoveSound(m_pClickSound); }

void CWidgetBouton::ParseParams(const std::vector<std::string>& args) {
  PlaceFromArguments(*this, args);
  // Sections are looked for from index 6 on. A word that no branch knows is passed over without a
  // message.
  for (int32_t i = 6; i < int32_t(args.size()); ++i) {
    if (ParseBaseSection(args, i)) continue;
    const std::string& word = args[size_t(i)];
    SectionReader r{args, i};
    const bool texte = SameKeyword(word, "TEXTE"), texte2 = SameKeyword(word, "TEXTE2");
    if (texte || texte2) {
      ReadTextSection(*this, r, texte2);
    } else if (SameKeyword(word, "BITMAPS")) {
      for (CStrn& name : m_Names) name = r.Word().c_str();
    } else if (SameKeyword(word, "ICONES")) {
      for (CStrn& name : m_IconNames) name = r.Word().c_str();
    } else if (SameKeyword(word, "PARAMS")) {
      m_bAutoRepeat = uint8_t(r.Int() != 0);
    } else if (SameKeyword(word, "SOUND")) {
      std::string name = r.Word();
      int32_t volume = r.Int();
      SetSound(name.c_str(), volume);
    } else if (SameKeyword(word, "COLORAPP")) {
      // Separate declarators are evaluated from left to right. Three r.Int() calls as arguments of
      // one call would have no fixed order and could mix up the channels.
      int32_t red = r.Int(), green = r.Int(), blue = r.Int();
      // A channel outside 0..255 would spill into its neighbour's bits: 300, 0, -5 is held to 255,
      // 0, 0 and gives 0xFFFF0000.
      auto clamp = [](int32_t v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); };
      SetPressedColor(0xFF000000u | clamp(red) << 16 | clamp(green) << 8 | clamp(blue));
    }
  }
}

void CWidgetBouton::Configure(uint8_t applyText, const char16_t* text, int32_t textId, int32_t red,
                              int32_t green, int32_t blue, const char* fontName, int32_t size,
                              uint8_t loadFontFile, uint8_t bold, uint8_t italic, uint8_t underline,
                              uint8_t strikeout, uint8_t antialiased, uint8_t quiet, uint8_t shadow,
                              uint8_t outline, int32_t alignment, const char* normal,
                              const char* pressed, const char* disabled, const char* icon,
                              const char* disabledIcon, uint8_t autoRepeat, uint8_t multiLine,
                              int32_t margin) {
  if (applyText) {
    SetTextParams(textId, red, green, blue, fontName, size, loadFontFile, bold, italic, underline,
                  strikeout, antialiased, quiet, shadow, outline, alignment, multiLine, margin);
    if (textId == 0) SetText(text);
  }
  m_Names[0] = normal;
  m_Names[1] = pressed;
  m_Names[2] = disabled;
  m_IconNames[0] = icon;
  m_IconNames[1] = disabledIcon;
  m_bAutoRepeat = autoRepeat;
  // Has to come last, since it makes the sprites from the names stored just above.
  AfterParse();
}

void CWidgetBouton::AfterParse() {
  for (int k = 0; k < 3; ++k)
    m_pSprites3[k] = AddSprite(m_Names[k], k + 1, false, true, 0, nullptr, nullptr);
  // The bitmaps take numbers 1 to 3 and the icons go on with 4 and 5.
  for (int k = 0; k < 2; ++k)
    m_pIcons[k] = AddSprite(m_IconNames[k], k + 4, false, true, 0, nullptr, nullptr);
  Layout();
}

void CWidgetBouton::Layout() {
  CWidgetObjet::Layout();
  m_bPressed = 0;
  // Everything is hidden first, so a pressed or disabled sprite left from before goes too.
  SetSpritesVisible(false);
  SetSpriteVisible(m_pSprites3[0], true);
  SetSpriteVisible(m_pIcons[0], true);
  // Comes after the normal look is shown, because for a disabled button it swaps that look for the
  // disabled one.
  SetFlagDeep(m_bEnabled);
}

void CWidgetBouton::SetFlagDeep(uint8_t enabled) {
  CWidgetObjet::SetFlagDeep(enabled);
  // A missing disabled bitmap or icon keeps the enabled look.
  if (enabled) {
    SetSpriteVisible(m_pSprites3[0], true);
    SetSpriteVisible(m_pSprites3[2], false);
    SetSpriteVisible(m_pIcons[0], true);
    SetSpriteVisible(m_pIcons[1], false);
  } else {
    // Bitmap and icon are swapped independently: with a disabled icon but no disabled bitmap, only
    // the icon changes.
    if (SetSpriteVisible(m_pSprites3[2], true)) SetSpriteVisible(m_pSprites3[0], false);
    if (SetSpriteVisible(m_pIcons[1], true)) SetSpriteVisible(m_pIcons[0], false);
  }
}

void CWidgetBouton::SetSound(const char* name, int32_t volume) {
  // The old sound goes first, while its pointer is still held.
  RemoveSound(m_pClickSound);
  m_pClickSound = AddSound(name, volume);
}

void CWidgetBouton::Press() {
  if (m_bPressed) return;
  if (SetSpriteVisible(m_pSprites3[1], true)) SetSpriteVisible(m_pSprites3[0], false);
  m_bPressed = 1;
  // The flag keeps the colour from being saved twice; a second save would take the pressed colour
  // as the one to restore.
  if (m_bHasPressedColour && m_bHasText && !m_bPressedColourShown) {
    SaveTextColor();
    SetTextColor(m_nPressedColour);
    m_bPressedColourShown = 1;
  }
}

void CWidgetBouton::Release() {
  if (SetSpriteVisible(m_pSprites3[0], true)) SetSpriteVisible(m_pSprites3[1], false);
  m_bPressed = 0;
  // Release may run on a button that is not pressed, so the colour is restored only if Press
  // changed it.
  if (m_bPressedColourShown) {
    RestoreTextColor();
    m_bPressedColourShown = 0;
  }
}

void CWidgetBouton::Click() {
  if (m_pClickSound) m_pClickSound->Play(0);
  const WidgetPoint p = LocalPointerPosition(*this);
  OnEvent(this, BOUTON_CLIC, p.x, p.y);
}

uint8_t CWidgetBouton::OnLButtonDown(int32_t x, int32_t y, int32_t mod) {
  if (!HitTest(x, y)) return 0;
  CWidgetObjet::OnLButtonDown(x, y, mod);
  if (m_bAutoRepeat) {
    Click();
    // The period counts from this first click, so the next one comes in the first Update at least
    // 0.2 s later.
    m_RepeatStart = Widgets().Now();
  }
  Press();
  return 1;
}

uint8_t CWidgetBouton::OnLButtonUp(int32_t x, int32_t y, int32_t mod) {
  if (!HitTest(x, y)) return 0;
  CWidgetObjet::OnLButtonUp(x, y, mod);
  // A press that slid off was already undone by OnMouseMove, so coming back and letting go does
  // not click. Release runs before Click, so the event's receiver finds the button up.
  if (m_bPressed) {
    Release();
    if (!m_bAutoRepeat) Click();
  }
  return 1;
}

uint8_t CWidgetBouton::OnMouseMove(int32_t x, int32_t y, int32_t mod) {
  CWidgetObjet::OnMouseMove(x, y, mod);
  if (m_bEnabled && m_bVisible && m_bPressed && !HitTest(x, y)) {
    Release();
    return 1;
  }
  return 0;
}

uint8_t CWidgetBouton::OnKeyUp(int32_t key, int32_t ch, int32_t mod) {
  CWidgetObjet::OnKeyUp(key, ch, mod);
  if (!IsFocused()) return 0;
  switch (key) {
    case kButtonKeyEscape:
      OnEvent(this, WIDGET_ANNULER, 0, 0);
      break;
    // Enter raises WIDGET_VALIDER, not BOUTON_CLIC: there is no click sound and no pressed look.
    case kButtonKeyEnter:
    case kButtonKeyNumpadEnter:
      OnEvent(this, WIDGET_VALIDER, 0, 0);
      break;
    case kKeyOne:
    case kKeyTwo:
      OnEvent(this, WIDGET_TOUCHE, 0, 0);
      break;
    default:
      break;
  }
  return 0;
}

void CWidgetBouton::Update() {
  CWidgetObjet::Update();
  if (!m_bAutoRepeat || !m_bPressed) return;
  // A button hidden while held is let go here, which ends the repeats.
  if (!m_bVisible) {
    Release();
    return;
  }
  const double now = Widgets().Now();
  if (m_bEnabled && m_bPointerInside && now - m_RepeatStart >= m_RepeatPeriod) {
    Click();
    // Counting restarts from now, so missed periods are not made up: a frame arriving 0.5 s late
    // gives one click, not two.
    m_RepeatStart = now;
  }
}
