/*
 * Edits one line of text from key events while the field has the focus, and draws its caret.
 * OnKeyDown works on a copy of the text, with Insert filtering what is typed; only a copy that
 * ends up different is stored, sent to the spin and reported by an event. m_nCursor counts the
 * characters before the caret and can be out of date when the text is changed elsewhere, so
 * OnKeyDown and Paint clamp it before use. The spin's own changes come back through OnEvent, which
 * writes its number into the field.
 */
#include "ui/widgets/Edit.h"

#include <algorithm>
#include <limits>

#include "framework/Keys.h"
#include "image/Pixel16.h"
#include "platform/CodePage.h"
#include "ui/widgets/Slider.h"
#include "ui/widgets/WidgetKinds.h"

namespace {
constexpr int32_t kKeyEscape = 1, kKeyBackspace = 14, kKeyEnter = 28, kKeyNumpadEnter = 102,
                  kKeyHome = 108, kKeyLeft = 111, kKeyRight = 112, kKeyEnd = 113, kKeyErase = 117;

// The digit of a numeric-pad key, 0 for another key.
char16_t PadDigit(int32_t key) {
  switch (key) {
    case 71:
      return u'7';
    case 72:
      return u'8';
    case 73:
      return u'9';
    case 75:
      return u'4';
    case 76:
      return u'5';
    case 77:
      return u'6';
    case 79:
      return u'1';
    case 80:
      return u'2';
    case 81:
      return u'3';
    // This is the character 0 (code 48), not the value 0, so Insert does not take the pad's zero
    // for "no pad key".
    case 82:
      return u'0';
    default:
      return 0;
  }
}

// The leading decimal number of the text, held within 32 bits.
int32_t Decimal(const std::u16string& text) {
  int64_t v = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') break;
    // Capping at each step keeps the 64-bit product from overflowing however long the text is:
    // "9999999999" gives 2147483647. "12a3" gives 12 and an empty text 0.
    v = std::min<int64_t>(v * 10 + (c - u'0'), std::numeric_limits<int32_t>::max());
  }
  return int32_t(v);
}

int32_t DigitCount(int32_t v) {
  // Widened before the sign change, because the lowest 32-bit value has no positive counterpart in
  // 32 bits. The sign is not counted: -45 gives 2, and 0 gives 1.
  int64_t n = v < 0 ? -int64_t(v) : v;
  int32_t digits = 1;
  while (n >= 10) {
    n /= 10;
    ++digits;
  }
  return digits;
}
}  // namespace

CWidgetEdit::CWidgetEdit(ui::ISoundSession* soundSession) : CWidgetObjet(soundSession) {}
CWidgetEdit::~CWidgetEdit() = default;

void CWidgetEdit::ParseParams(const std::vector<std::string>& args) {
  PlaceFromArguments(*this, args);
  for (int32_t i = 6; i < int32_t(args.size()); ++i) {
    if (ParseBaseSection(args, i)) continue;
    const std::string& word = args[size_t(i)];
    SectionReader r{args, i};
    if (SameKeyword(word, "TEXTE")) {
      // Read in a statement of its own: as arguments of one call, this and the r.Int() below would
      // have no fixed order.
      const TextSectionValues values = ReadTextValues(r);
      ApplyTextValues(*this, values, r.Int(), 0, 10);
    } else if (SameKeyword(word, "BITMAPS")) {
      m_BackName = r.Word().c_str();
    } else if (SameKeyword(word, "ICONES")) {
      m_IconName = r.Word().c_str();
    } else if (SameKeyword(word, "PARAMS")) {
      m_bFreeText = uint8_t(r.Int() != 0);
      m_nMaxLength = r.Int();
    } else if (SameKeyword(word, "CURSOR")) {
      m_bCaret = 1;
      const int32_t red = r.Int(), green = r.Int(), blue = r.Int();
      m_nCaretColour = OpaqueColour(red, green, blue);
      m_nCaretHeight = r.Int();
    } else if (SameKeyword(word, "SPIN")) {
      const std::string name = r.Word();
      CWidgetObjet* found = GetRoot() ? GetRoot()->FindByName(name.c_str()) : nullptr;
      // An unknown name or a widget of another kind gives null here and leaves the field without a
      // spin. The slider must therefore already be in the tree when this section is read.
      if (auto* spin = dynamic_cast<CWidgetSlider*>(found)) {
        AddChild(spin);
        m_pSpin = spin;
        m_bHasSpin = 1;
        // A spin needs numbers, so it switches the field to digits only. Sections apply in order,
        // and a later PARAMS sets the mode again.
        m_bFreeText = 0;
      }
    }
  }
}

void CWidgetEdit::AfterParse() {
  m_pBack = AddSprite(m_BackName, 1, false, false, 0, nullptr, nullptr);
  m_pIcon = AddSprite(m_IconName, 4, false, true, 0, nullptr, nullptr);
  Layout();
}

void CWidgetEdit::Layout() {
  CWidgetObjet::Layout();
  SetSpritesVisible(false);
  SetSpriteVisible(m_pBack, true);
  SetSpriteVisible(m_pIcon, true);
  if (!m_pSpin) return;
  // The point is the middle of a spin that touches the field's right edge: left 100, field width
  // 80 and spin width 20 give x = 190.
  m_pSpin->MoveTo(
      {m_Rect.left + m_pSpin->GetWidth() / 2 + GetWidth(), m_Rect.top + GetHeight() / 2}, true);
  // Replaces the length given by PARAMS: a spin maximum of 100 allows 3 characters.
  m_nMaxLength = DigitCount(m_pSpin->GetMax());
}

void CWidgetEdit::Insert(std::u16string& text, int32_t key) {
  char16_t c = PadDigit(key);
  if (!c) {
    const uint8_t typed = Vexagen::KeyToAscii();
    c = typed ? platform::Cp1252ToUnicode(typed) : 0;
  }
  // Compared as signed 64-bit, so a zero or negative maximum accepts nothing instead of wrapping
  // round to a huge limit.
  if (int64_t(text.size()) + 1 > m_nMaxLength) return;
  // A zero is refused only at the front: before "5" it is dropped, after it the text becomes "50".
  if (!m_bFreeText && (c < u'0' || c > u'9' || (c == u'0' && m_nCursor == 0))) return;
  // No character, no change.
  if (!c) return;
  text.insert(size_t(m_nCursor), 1, c);
  ++m_nCursor;
}

uint8_t CWidgetEdit::OnKeyDown(int32_t key, int32_t ch, int32_t mod) {
  std::u16string text(m_Text.GetBuffer() ? m_Text.GetBuffer() : u"");
  CWidgetObjet::OnKeyDown(key, ch, mod);
  if (!IsFocused()) return 0;
  const int32_t length = int32_t(text.size());
  // The text may have changed since the focus came (the spin, the screen).
  m_nCursor = std::clamp(m_nCursor, 0, length);
  switch (key) {
    case kKeyEscape:
      // The event goes out before the focus is given up, so its receiver still finds the field
      // focused.
      OnEvent(this, EDIT_ANNULER, 0, 0);
      KillFocus();
      break;
    case kKeyEnter:
    case kKeyNumpadEnter:
      OnEvent(this, EDIT_VALIDER, 0, 0);
      KillFocus();
      break;
    case kKeyBackspace:
      // The cursor steps back first and then names the character to remove: in "abc" with the
      // cursor at 2, "b" goes and the cursor ends at 1.
      if (m_nCursor > 0) text.erase(size_t(--m_nCursor), 1);
      break;
    case kKeyErase:
      if (m_nCursor < length) text.erase(size_t(m_nCursor), 1);
      break;
    case kKeyHome:
      m_nCursor = 0;
      break;
    case kKeyEnd:
      m_nCursor = length;
      break;
    case kKeyLeft:
      if (m_nCursor > 0) --m_nCursor;
      break;
    case kKeyRight:
      if (m_nCursor < length) ++m_nCursor;
      break;
    default:
      Insert(text, key);
      break;
  }
  // Cursor moves and refused characters leave the copy equal, so they raise no event. A null
  // buffer counts as empty text.
  if (text != std::u16string(m_Text.GetBuffer() ? m_Text.GetBuffer() : u"")) {
    SetText(text.c_str());
    // An emptied field sends 0. SetText comes before this because a SLIDER_NEWVALUE sent in answer
    // makes OnEvent write the slider's value, which a later SetText would undo.
    if (!m_bFreeText && m_pSpin) m_pSpin->SetValue(Decimal(text));
    OnEvent(this, WIDGET_TOUCHE, 0, 0);
  }
  return 0;
}

uint8_t CWidgetEdit::OnKeyUp(int32_t key, int32_t ch, int32_t mod) {
  CWidgetObjet::OnKeyUp(key, ch, mod);
  return 0;
}

void CWidgetEdit::SetFocus() {
  CWidgetObjet::SetFocus();
  m_nCursor = m_Text.GetLength();
}

void CWidgetEdit::KillFocus() { CWidgetObjet::KillFocus(); }

void CWidgetEdit::Update() {
  // The whole tree is drawn every frame, so the blinking caret needs nothing more here.
  CWidgetObjet::Update();
}

void CWidgetEdit::Paint(CImage* surface, platform::DeviceContext*) {
  if (!surface || !IsFocused() || !m_bCaret) return;
  const double now = Widgets().Now(), t = now - m_BlinkStart;
  // The caret shows for the first half second and is hidden for the second. Past 1 s the cycle
  // restarts and that frame draws nothing: 0.3 draws, 0.7 does not, 1.02 restarts.
  if (t > 0.5 && t <= 1.0) return;
  if (t > 1.0) {
    m_BlinkStart = now;
    return;
  }
  const int32_t cursor = std::clamp(m_nCursor, 0, m_Text.GetLength());
  int32_t prefix = 0;
  if (cursor > 0) {
    // The caret's offset is the measured width of the text before it. A cursor above 0 after the
    // clamp means the text is not empty, so the buffer can be read.
    const std::u16string head(m_Text.GetBuffer(), size_t(cursor));
    platform::Size size;
    CreateTextRenderer(head.c_str())->GetExtent(size);
    prefix = size.cx;
  }
  // Starts from where the text is drawn, so the caret follows the text and not the field's edge;
  // the edge serves only when there is no renderer.
  const int32_t x = (m_pRenderer ? m_pRenderer->m_nX : m_Rect.left) + prefix;
  const int32_t half = GetHeight() / 2, caret = m_nCaretHeight / 2;
  // The caret is centred on the field's mid-height: top 100, height 20 and caret height 10 give
  // rows 105 to 115.
  int32_t y1 = m_Rect.top + (half - caret), y2 = m_Rect.top + half + caret;
  // The line is drawn unchecked: keep it on the surface.
  const int32_t width = int32_t(surface->Width()), height = int32_t(surface->Height());
  if (x < 0 || x >= width || height <= 0) return;
  y1 = std::clamp(y1, 0, height - 1);
  y2 = std::clamp(y2, 0, height - 1);
  // A negative caret height from the template turns the two ends round; nothing is drawn then.
  if (y1 > y2) return;
  VLine16(*surface, CColor32(m_nCaretColour), y1, y2, x);
}

uint8_t CWidgetEdit::OnEvent(CWidgetObjet* widget, int32_t type, int32_t a, int32_t b) {
  // The null test matters for a field without a spin: a null widget would equal the null m_pSpin,
  // which is then dereferenced. The text is written before the event is passed on, so later
  // receivers read the new number.
  if (type == SLIDER_NEWVALUE && widget && widget == m_pSpin) SetTextNumber(m_pSpin->GetValue());
  return CWidgetObjet::OnEvent(widget, type, a, b);
}
