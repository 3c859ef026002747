/*
 * Builds toggle buttons, and the group that keeps one of them selected, from the words of template
 * lines. ParseParams reads names, text ids and sounds, AfterParse makes the sprites, and Layout
 * then shows the starting look, so the steps run in that order. A button press followed by a
 * release inside the toggle flips its state, plays the new state's sound and sends
 * COMMUTATEUR_CLIC through OnEvent. The group recognises the event as coming from one of its
 * children and has the last word on which toggle is in state 2. Sprites that a template leaves out
 * are null, and SetSpriteVisible answers false for them, which is how the fallbacks work.
 */
#include "ui/widgets/Toggle.h"

#include <algorithm>

#include "ui/widgets/WidgetKinds.h"

// ---- toggle ----

CWidgetCommutateur::CWidgetCommutateur(ui::ISoundSession* soundSession)
    : CWidgetObjet(soundSession) {}

CWidgetCommutateur::~CWidgetCommutateur() {
  // The sounds come from the session, so they are handed back while the base part still holds the
  // session pointer.
  for (StateLook& look : m_Looks) ReleaseSound(look);
}

void CWidgetCommutateur::ReleaseSound(StateLook& look) {
  if (!look.sound) return;
  // Stopped before removal, because the pointer is not used again once the session has removed it.
  // The null then makes a second release harmless.
  look.sound->Stop();
  RemoveSound(look.sound);
  look.sound = nullptr;
}

void CWidgetCommutateur::SetSound(int32_t which, const char* name, int32_t volume) {
  StateLook& look = m_Looks[Look(which)];
  // The old sound leaves the session before its pointer is overwritten. Without a session AddSound
  // gives null and the click is silent.
  ReleaseSound(look);
  look.sound = AddSound(name, volume);
}

void CWidgetCommutateur::ParseParams(const std::vector<std::string>& args) {
  PlaceFromArguments(*this, args);
  // Sections start at word 6. ParseBaseSection leaves i on the last value it used, so ++i lands on
  // the next keyword.
  for (int32_t i = 6; i < int32_t(args.size()); ++i) {
    if (ParseBaseSection(args, i)) continue;
    const std::string& word = args[size_t(i)];
    SectionReader r{args, i};
    if (SameKeyword(word, "TEXTE")) {
      m_nTextIds[0] = ReadTextSection(*this, r, false);
    } else if (SameKeyword(word, "TEXTE2")) {
      m_nTextIds[1] = r.Int();
    } else if (SameKeyword(word, "BITMAPS") || SameKeyword(word, "BITMAPS2")) {
      // The length tells the two keywords apart: BITMAPS2 has 8 letters and fills the look of
      // state 2, BITMAPS has 7 and fills that of state 1. ICONES and SOUND use the same test with
      // their own lengths.
      StateLook& look = m_Looks[word.size() == 8 ? 1 : 0];
      for (CStrn& name : look.bitmapNames) name = r.Word().c_str();
    } else if (SameKeyword(word, "ICONES") || SameKeyword(word, "ICONES2")) {
      StateLook& look = m_Looks[word.size() == 7 ? 1 : 0];
      for (CStrn& name : look.iconNames) name = r.Word().c_str();
    } else if (SameKeyword(word, "SOUND") || SameKeyword(word, "SOUND2")) {
      const int32_t which = word.size() == 6 ? 2 : 1;
      // Name and volume are read in separate statements because C++ does not fix the order in
      // which call arguments are evaluated.
      const std::string name = r.Word();
      const int32_t volume = r.Int();
      SetSound(which, name.c_str(), volume);
    }
  }
}

void CWidgetCommutateur::AfterParse() {
  // State 1 gets sprite ids 1 to 3 for bitmaps and 4 to 5 for icons, state 2 gets 6 to 8 and 9 to
  // 10. Bitmaps come first, so a widget without a size takes it from a bitmap before icons are
  // centred in it.
  for (int32_t s = 0; s < 2; ++s) {
    StateLook& look = m_Looks[s];
    for (int32_t k = 0; k < 3; ++k)
      look.bitmaps[k] =
          AddSprite(look.bitmapNames[k], s * 5 + k + 1, false, false, 0, nullptr, nullptr);
    for (int32_t k = 0; k < 2; ++k)
      look.icons[k] = AddSprite(look.iconNames[k], s * 5 + k + 4, false, true, 0, nullptr, nullptr);
  }
  // AddSprite leaves each new sprite visible; Layout hides them all and shows just the normal
  // look.
  Layout();
}

void CWidgetCommutateur::Layout() {
  CWidgetObjet::Layout();
  // Dropping a press under way means that the button release that follows is not taken for a
  // click.
  m_bPressed = 0;
  SetSpritesVisible(false);
  if (StateLook* look = Current()) {
    SetSpriteVisible(look->bitmaps[0], true);
    SetSpriteVisible(look->icons[0], true);
  }
}

void CWidgetCommutateur::SetFlagDeep(uint8_t enabled) {
  CWidgetObjet::SetFlagDeep(enabled);
  StateLook* look = Current();
  if (!look) return;
  if (enabled) {
    SetSpriteVisible(look->bitmaps[0], true);
    SetSpriteVisible(look->bitmaps[2], false);
    SetSpriteVisible(look->icons[0], true);
    SetSpriteVisible(look->icons[1], false);
  } else {
    // A missing disabled bitmap or icon keeps the enabled look.
    if (SetSpriteVisible(look->bitmaps[2], true)) SetSpriteVisible(look->bitmaps[0], false);
    if (SetSpriteVisible(look->icons[1], true)) SetSpriteVisible(look->icons[0], false);
  }
}

void CWidgetCommutateur::SetState(int32_t state) {
  if (state == m_nState) return;
  m_nState = state;
  // The sprites of the state being left belong to the other look, so everything is hidden before
  // the new look is shown.
  SetSpritesVisible(false);
  StateLook* look = Current();
  if (!look) return;
  // An id that is not positive or not in the catalog leaves the text as it is.
  SetTextId(m_nTextIds[Look(state)]);
  // Exactly one of the three bitmap conditions holds: pressed and disabled together, for example,
  // select bitmap 2 alone.
  const bool enabled = m_bEnabled != 0, pressed = m_bPressed != 0;
  SetSpriteVisible(look->bitmaps[0], !pressed && enabled);
  SetSpriteVisible(look->bitmaps[1], pressed && enabled);
  SetSpriteVisible(look->bitmaps[2], !enabled);
  SetSpriteVisible(look->icons[0], !pressed && enabled);
  SetSpriteVisible(look->icons[1], !enabled);
}

void CWidgetCommutateur::Press() {
  if (StateLook* look = Current())
    if (SetSpriteVisible(look->bitmaps[1], true)) SetSpriteVisible(look->bitmaps[0], false);
  // Set even when there is no pressed bitmap: the normal one then stays on screen and the click
  // still counts.
  m_bPressed = 1;
}

void CWidgetCommutateur::Release() {
  if (StateLook* look = Current())
    if (SetSpriteVisible(look->bitmaps[0], true)) SetSpriteVisible(look->bitmaps[1], false);
  m_bPressed = 0;
}

uint8_t CWidgetCommutateur::OnLButtonDown(int32_t x, int32_t y, int32_t mod) {
  // Returning 0 lets the parent offer the click to the next child; 1 ends the search.
  if (!HitTest(x, y)) return 0;
  CWidgetObjet::OnLButtonDown(x, y, mod);
  Press();
  return 1;
}

uint8_t CWidgetCommutateur::OnLButtonUp(int32_t x, int32_t y, int32_t mod) {
  if (!HitTest(x, y)) return 0;
  CWidgetObjet::OnLButtonUp(x, y, mod);
  if (m_bPressed) {
    // Released first, so that SetState sees m_bPressed at 0 and shows the normal bitmap of the new
    // state.
    Release();
    // 3 - 1 gives 2 and 3 - 2 gives 1. The sound below is therefore that of the state just
    // entered.
    SetState(3 - m_nState);
    if (StateLook* look = Current())
      if (look->sound) look->sound->Play(0);
    const WidgetPoint p = LocalPointerPosition(*this);
    // Sent after the flip, so a group can still correct the state in its handler.
    OnEvent(this, COMMUTATEUR_CLIC, p.x, p.y);
  }
  return 1;
}

uint8_t CWidgetCommutateur::OnMouseMove(int32_t x, int32_t y, int32_t mod) {
  CWidgetObjet::OnMouseMove(x, y, mod);
  if (m_bEnabled && m_bVisible && m_bPressed && !HitTest(x, y)) {
    // Sliding off the toggle cancels the press: with m_bPressed cleared, letting the button go no
    // longer flips the state.
    Release();
    return 1;
  }
  return 0;
}

// ---- group ----

CWidgetGroupeCommutateurs::CWidgetGroupeCommutateurs(ui::ISoundSession* soundSession)
    : CWidgetObjet(soundSession) {}

CWidgetGroupeCommutateurs::~CWidgetGroupeCommutateurs() = default;

void CWidgetGroupeCommutateurs::SetArrangement(int32_t arrangement) {
  if (arrangement == kNone || arrangement == kColumn || arrangement == kRow)
    m_nArrangement = arrangement;
}

void CWidgetGroupeCommutateurs::ParseParams(const std::vector<std::string>& args) {
  PlaceFromArguments(*this, args);
  for (int32_t i = 6; i < int32_t(args.size()); ++i) {
    if (ParseBaseSection(args, i)) continue;
    const std::string& word = args[size_t(i)];
    SectionReader r{args, i};
    if (SameKeyword(word, "BITMAPS")) {
      for (CStrn& name : m_BackNames) name = r.Word().c_str();
    } else if (SameKeyword(word, "COMMUTATEURS")) {
      m_nCount = r.Int();
      SetArrangement(r.Int());
      // Names past the end of the line are not read, whatever the count says.
      for (int32_t k = 0; k < m_nCount && i + 1 < int32_t(args.size()); ++k) {
        const std::string name = r.Word();
        // Only a toggle is adopted: another widget of that name (the root, an ancestor) would
        // break the tree.
        CWidgetObjet* found = GetRoot() ? GetRoot()->FindByName(name.c_str()) : nullptr;
        // The search covers widgets already in the tree, so toggles must be built before their
        // group reads this section. A name without a match is skipped.
        if (auto* toggle = dynamic_cast<CWidgetCommutateur*>(found)) AddChild(toggle);
      }
    }
  }
}

void CWidgetGroupeCommutateurs::AfterParse() {
  for (int32_t k = 0; k < 2; ++k)
    m_pBack[k] = AddSprite(m_BackNames[k], k + 1, false, false, 0, nullptr, nullptr);
  Layout();
}

void CWidgetGroupeCommutateurs::SetFlagDeep(uint8_t enabled) {
  CWidgetObjet::SetFlagDeep(enabled);
  // A missing disabled background keeps the enabled one.
  if (enabled) {
    SetSpriteVisible(m_pBack[0], true);
    SetSpriteVisible(m_pBack[1], false);
  } else if (SetSpriteVisible(m_pBack[1], true)) {
    SetSpriteVisible(m_pBack[0], false);
  }
}

void CWidgetGroupeCommutateurs::Layout() {
  // The base lays out the children first, so a toggle sized by its text has its final size before
  // the sums below.
  CWidgetObjet::Layout();
  SetSpritesVisible(false);
  SetSpriteVisible(m_pBack[0], true);
  // The sums run over the toggles present; the divisor is the count the template gave.
  if (m_nArrangement == kColumn || m_nArrangement == kRow) {
    const bool column = m_nArrangement == kColumn;
    int32_t sum = 0;
    for (CNode* n = m_Children.GetHead(); n; n = n->GetNext()) {
      const auto* child = static_cast<CWidgetObjet*>(n);
      sum += column ? child->GetHeight() : child->GetWidth();
    }
    // A count of -1 or less (bad data) would divide by zero or less: one gap then.
    const int64_t divisor = std::max<int64_t>(int64_t(m_nCount) + 1, 1);
    // A column 200 high with three toggles of 40 and a count of 3 gets gaps of (200 - 120) / 4 =
    // 20, so the tops lie 20, 80 and 140 below the group's. Toggles too large for the group give a
    // negative gap and overlap.
    const int32_t gap = int32_t(((column ? GetHeight() : GetWidth()) - sum) / divisor);
    int32_t at = (column ? m_Rect.top : m_Rect.left) + gap;
    for (CNode* n = m_Children.GetHead(); n; n = n->GetNext()) {
      auto* child = static_cast<CWidgetObjet*>(n);
      if (column) {
        // MoveTo takes off the same half height that is added here, so the child's top lands
        // exactly on at, for odd heights too.
        child->MoveTo({m_Rect.left + GetWidth() / 2, at + child->GetHeight() / 2}, true);
        at += child->GetHeight() + gap;
      } else {
        child->MoveTo({at + child->GetWidth() / 2, m_Rect.top + GetHeight() / 2}, true);
        at += child->GetWidth() + gap;
      }
    }
    UpdateBounds();
  }
  int32_t index = 0;
  for (CNode* n = m_Children.GetHead(); n; n = n->GetNext())
    if (auto* toggle = dynamic_cast<CWidgetCommutateur*>(static_cast<CWidgetObjet*>(n)))
      toggle->SetGroupIndex(index++);
  // When the first toggle was already current it goes to 1 and straight back to 2, so the order of
  // these lines matters.
  if (m_pCurrent) m_pCurrent->SetState(1);
  m_pCurrent = GetToggle(0);
  if (m_pCurrent) m_pCurrent->SetState(2);
}

void CWidgetGroupeCommutateurs::Select(CWidgetCommutateur* toggle) {
  if (!toggle) return;
  if (toggle != m_pCurrent) {
    if (m_pCurrent) m_pCurrent->SetState(1);
    m_pCurrent = toggle;
  }
  // Done for the current toggle too: a click on it has just flipped it from 2 to 1, and this puts
  // it back.
  toggle->SetState(2);
}

CWidgetCommutateur* CWidgetGroupeCommutateurs::GetToggle(int32_t n) const {
  if (n < 0) return nullptr;
  // Counts n down over all children; a child that is not a toggle takes up a place and gives null.
  for (CNode* node = m_Children.GetHead(); node; node = node->GetNext())
    if (n-- == 0) return dynamic_cast<CWidgetCommutateur*>(static_cast<CWidgetObjet*>(node));
  return nullptr;
}

bool CWidgetGroupeCommutateurs::Contains(const CWidgetObjet* widget) const {
  for (CNode* node = m_Children.GetHead(); node; node = node->GetNext())
    if (static_cast<const CWidgetObjet*>(node) == widget) return true;
  return false;
}

uint8_t CWidgetGroupeCommutateurs::OnEvent(CWidgetObjet* widget, int32_t type, int32_t a,
                                           int32_t b) {
  // Clicks from widgets that are not direct children select nothing and are just passed on.
  if (type == COMMUTATEUR_CLIC && Contains(widget))
    Select(dynamic_cast<CWidgetCommutateur*>(widget));
  return CWidgetObjet::OnEvent(widget, type, a, b);
}
