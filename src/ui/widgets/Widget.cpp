#include "ui/widgets/Widget.h"

#include <cstdlib>
#include <cstring>

#include "framework/Clock.h"

uint8_t CWidgetReceiver::OnEvent(CWidgetObjet* widget, int32_t type, int32_t a, int32_t b) {
  return m_pParent ? m_pParent->OnEvent(widget, type, a, b) : 1;
}

// ---- shared state ----

double WidgetState::Now() const { return timeSource ? timeSource() : Vexagen::GetTime(); }

void WidgetState::Reset() { *this = WidgetState{}; }

void WidgetState::Forget(const CWidgetObjet* widget) {
  if (focus == widget) {
    focus = nullptr;
    focusLocked = 0;
  }
  if (rolloverWidget == widget) rolloverWidget = nullptr;
  if (bubbleOwner == widget) {
    bubbleOwner = nullptr;
    bubbleArmed = 0;
  }
}

WidgetState& Widgets() {
  static WidgetState state;
  return state;
}

int32_t TextAnchorX(const WidgetRect& rect, int32_t alignment, int32_t margin, int32_t textWidth,
                    bool rightToLeft) {
  int32_t d = rightToLeft ? textWidth : 0;
  int32_t width = rect.right - rect.left + 1;
  switch (alignment) {
    case 0:
      return rect.left + margin + d;
    case 1:
      return rect.left + (width - textWidth) / 2 + d;
    case 2:
      return rect.left + d + width - margin - textWidth;
    default:
      return rect.left;
  }
}

int32_t MirroredAlignment(int32_t alignment) {
  switch (alignment) {
    case 0:
      return 2;
    case 2:
      return 0;
    case 11:
      return 12;
    case 12:
      return 11;
    case 21:
      return 22;
    case 22:
      return 21;
    default:
      return alignment;
  }
}

// ---- construction ----

CWidgetObjet::CWidgetObjet(void* soundSession)
    : m_nWidgetId(Widgets().serial), m_pRoot(this), m_pSoundSession(soundSession) {
  m_bRightToLeft = Widgets().rightToLeft;
  ++Widgets().serial;
}

CWidgetObjet::~CWidgetObjet() {
  WidgetState& state = Widgets();
  if (state.bubbleOwner == this) HideBubble();
  if (state.focus == this) {
    state.focus = nullptr;
    state.focusLocked = 0;
  }
  // Children first go out of the list so none is reached through a half-destroyed parent.
  m_Children.DeleteAll();
  // Nothing may point at a deleted widget, even one deleted without leaving the rollover first.
  state.Forget(this);
}

// ---- tree ----

void CWidgetObjet::SetPlacement(const char* name, int32_t id, int32_t x, int32_t y, int32_t width,
                                int32_t height) {
  SetName(name);
  m_nWidgetId = id;
  m_Rect = {x, y, x + width - 1, y + height - 1};
  if (m_pParentWidget) {
    m_Rect.left += m_pParentWidget->m_Rect.left;
    m_Rect.right += m_pParentWidget->m_Rect.left;
    m_Rect.top += m_pParentWidget->m_Rect.top;
    m_Rect.bottom += m_pParentWidget->m_Rect.top;
  }
}

void CWidgetObjet::AddChild(CWidgetObjet* child) {
  if (!child || child == this) return;
  if (child->m_pParentWidget) child->m_pParentWidget->RemoveChild(child);
  child->m_pParentWidget = this;
  child->SetParentReceiver(this);
  child->m_pRoot = m_pRoot;
  m_Children.Insert(child);
  UpdateBounds();
}

void CWidgetObjet::RemoveChild(CWidgetObjet* child) {
  if (!child || child->m_pParentWidget != this) return;
  m_Children.Remove(child);
  UpdateBounds();
  child->m_pParentWidget = nullptr;
  child->SetParentReceiver(nullptr);
}

void CWidgetObjet::DeleteChild(CWidgetObjet* child) {
  if (!child || child->m_pParentWidget != this) return;
  if (Widgets().rolloverWidget == child) child->RolloverLeave();
  RemoveChild(child);
  delete child;
}

CWidgetObjet* CWidgetObjet::FindById(int32_t id) {
  if (m_nWidgetId == id) return this;
  for (CNode* n = m_Children.GetHead(); n; n = n->GetNext())
    if (CWidgetObjet* hit = static_cast<CWidgetObjet*>(n)->FindById(id)) return hit;
  return nullptr;
}

CWidgetObjet* CWidgetObjet::FindByName(const char* name) {
  // A widget without a name (the root of a screen whose template is missing) matches nothing.
  if (!name) return nullptr;
  if (GetName() && std::strcmp(GetName(), name) == 0) return this;
  for (CNode* n = m_Children.GetHead(); n; n = n->GetNext())
    if (CWidgetObjet* hit = static_cast<CWidgetObjet*>(n)->FindByName(name)) return hit;
  return nullptr;
}

// ---- geometry ----

void CWidgetObjet::SetPosition(WidgetPoint point) {
  int32_t w = GetWidth(), h = GetHeight();
  m_Rect = {point.x, point.y, point.x + w - 1, point.y + h - 1};
}

void CWidgetObjet::MoveBy(int32_t dx, int32_t dy) {
  m_Rect.left += dx;
  m_Rect.right += dx;
  m_Rect.top += dy;
  m_Rect.bottom += dy;
}

void CWidgetObjet::MoveByDeep(int32_t dx, int32_t dy) {
  MoveBy(dx, dy);
  for (CNode* n = m_Children.GetHead(); n; n = n->GetNext())
    static_cast<CWidgetObjet*>(n)->MoveByDeep(dx, dy);
  Refresh();
}

void CWidgetObjet::MoveTo(WidgetPoint point, bool centred) {
  int32_t dx = point.x - m_Rect.left, dy = point.y - m_Rect.top;
  if (centred) {
    // Halves toward zero, as integer division does.
    dx -= GetWidth() / 2;
    dy -= GetHeight() / 2;
  }
  if (dx != 0 || dy != 0) MoveByDeep(dx, dy);
}

void CWidgetObjet::MoveToRelative(WidgetPoint point, bool centred) {
  WidgetPoint origin = m_pRoot->GetPosition();
  MoveTo({origin.x + point.x, origin.y + point.y}, centred);
}

void CWidgetObjet::Refresh() { UpdateBounds(); }

void CWidgetObjet::UpdateBounds() {
  for (CWidgetObjet* w = this; w;) {
    w->m_Bounds = w->m_Rect;
    for (CNode* n = w->m_Children.GetHead(); n; n = n->GetNext()) {
      const CWidgetObjet* c = static_cast<const CWidgetObjet*>(n);
      if (!c->m_bCountsInBounds) continue;
      if (c->m_Bounds.left < w->m_Bounds.left) w->m_Bounds.left = c->m_Bounds.left;
      if (c->m_Bounds.top < w->m_Bounds.top) w->m_Bounds.top = c->m_Bounds.top;
      if (c->m_Bounds.right > w->m_Bounds.right) w->m_Bounds.right = c->m_Bounds.right;
      if (c->m_Bounds.bottom > w->m_Bounds.bottom) w->m_Bounds.bottom = c->m_Bounds.bottom;
    }
    if (w->IsRoot() || !w->m_bCountsInBounds) break;
    w = w->m_pParentWidget;
  }
}

// ---- input ----

template <typename F>
uint8_t CWidgetObjet::OfferToChildren(F handler) {
  if (!m_bEnabled || !m_bVisible) return 0;
  for (CNode* n = m_Children.GetHead(); n; n = n->GetNext()) {
    CWidgetObjet* child = static_cast<CWidgetObjet*>(n);
    if (child->m_bEnabled && child->m_bVisible && handler(child)) return 1;
  }
  return 0;
}

uint8_t CWidgetObjet::OnKeyUp(int32_t key, int32_t ch, int32_t mod) {
  return OfferToChildren([&](CWidgetObjet* c) { return c->OnKeyUp(key, ch, mod); });
}
uint8_t CWidgetObjet::OnKeyDown(int32_t key, int32_t ch, int32_t mod) {
  return OfferToChildren([&](CWidgetObjet* c) { return c->OnKeyDown(key, ch, mod); });
}
uint8_t CWidgetObjet::OnLButtonDown(int32_t x, int32_t y, int32_t mod) {
  return OfferToChildren([&](CWidgetObjet* c) { return c->OnLButtonDown(x, y, mod); });
}
uint8_t CWidgetObjet::OnMButtonDown(int32_t x, int32_t y, int32_t mod) {
  return OfferToChildren([&](CWidgetObjet* c) { return c->OnMButtonDown(x, y, mod); });
}
uint8_t CWidgetObjet::OnRButtonDown(int32_t x, int32_t y, int32_t mod) {
  return OfferToChildren([&](CWidgetObjet* c) { return c->OnRButtonDown(x, y, mod); });
}
uint8_t CWidgetObjet::OnLButtonUp(int32_t x, int32_t y, int32_t mod) {
  if (!m_bEnabled || !m_bVisible) return 0;
  if (m_bPointerInside) SetFocus();
  return OfferToChildren([&](CWidgetObjet* c) {
    if (c->m_bPointerInside) c->SetFocus();
    return c->OnLButtonUp(x, y, mod);
  });
}
uint8_t CWidgetObjet::OnMButtonUp(int32_t x, int32_t y, int32_t mod) {
  return OfferToChildren([&](CWidgetObjet* c) { return c->OnMButtonUp(x, y, mod); });
}
uint8_t CWidgetObjet::OnRButtonUp(int32_t x, int32_t y, int32_t mod) {
  return OfferToChildren([&](CWidgetObjet* c) { return c->OnRButtonUp(x, y, mod); });
}

uint8_t CWidgetObjet::OnMouseMove(int32_t x, int32_t y, int32_t mod) {
  WidgetState& state = Widgets();
  m_bPointerInside = HitTest(x, y);
  m_Pointer = {x, y};
  if (m_bBubbleEnabled) {
    bool reachable = m_bEnabled || m_bBubbleWhenDisabled;
    if ((state.bubbleOwner == this && !m_bPointerInside) || !m_bVisible || !reachable) {
      HideBubble();
    } else if (state.bubbleOwner != this && m_bPointerInside) {
      // Every move inside re-arms: the bubble needs the pointer to rest.
      state.bubbleArmTime = state.Now();
      state.bubbleArmed = 1;
    }
  }
  for (CNode* n = m_Children.GetHead(); n; n = n->GetNext())
    if (static_cast<CWidgetObjet*>(n)->OnMouseMove(x, y, mod)) return 1;
  return 0;
}

// ---- state ----

void CWidgetObjet::SetFlagDeep(uint8_t enabled) {
  m_bEnabled = enabled;
  for (CNode* n = m_Children.GetHead(); n; n = n->GetNext())
    static_cast<CWidgetObjet*>(n)->SetFlagDeep(enabled);
}

void CWidgetObjet::SetVisible(uint8_t on) {
  if (m_bVisible == on) return;
  for (CNode* n = m_Children.GetHead(); n; n = n->GetNext())
    static_cast<CWidgetObjet*>(n)->SetVisible(on);
  if (!m_bVisible && Widgets().rolloverWidget == this) RolloverLeave();
  m_bVisible = on;
}

void CWidgetObjet::Deactivate() {
  if (Widgets().rolloverWidget == this) RolloverLeave();
  if (m_pParentWidget) {
    Hide();
    m_bInactive = 1;
  }
}

void CWidgetObjet::SetRollover(uint8_t enabled, int32_t cursor) {
  m_bRolloverEnabled = enabled;
  bool changed = false;
  if (cursor > 0 && cursor != m_nRolloverCursor) {
    m_nRolloverCursor = cursor;
    changed = true;
  }
  if (Widgets().rolloverWidget == this) {
    if (!enabled)
      RolloverLeave();
    else if (changed)
      RolloverEnter();
  }
}

void CWidgetObjet::SetBorder(uint8_t enabled, uint32_t colour, int32_t width) {
  m_bBorder = enabled;
  m_nBorderColour = colour;
  m_nBorderWidth = width;
}

void CWidgetObjet::SetFocus() {
  WidgetState& state = Widgets();
  if (state.focusLocked) return;
  if (state.focus) state.focus->KillFocus();
  state.focus = this;
}

void CWidgetObjet::KillFocus() {
  WidgetState& state = Widgets();
  if (state.focusLocked) return;
  state.focus = nullptr;
}

void CWidgetObjet::ForceFocus() {
  Widgets().focusLocked = 0;
  SetFocus();
  Widgets().focusLocked = 1;
}

void CWidgetObjet::UnlockFocus() {
  if (!Widgets().focusLocked) return;
  Widgets().focusLocked = 0;
  KillFocus();
}

void CWidgetObjet::SetFrameChecks(uint8_t bubble, uint8_t rollover) {
  Widgets().checkBubble = bubble;
  Widgets().checkRollover = rollover;
}

// ---- per frame ----

void CWidgetObjet::Update() {
  if (Widgets().checkBubble) CheckBubble();
  if (Widgets().checkRollover) CheckRollover();
  for (CNode* n = m_Children.GetHead(); n;) {
    CNode* next = n->GetNext();
    CWidgetObjet* child = static_cast<CWidgetObjet*>(n);
    if (!child->m_bInactive) child->Update();
    n = next;
  }
}

void CWidgetObjet::CheckRollover() {
  WidgetState& state = Widgets();
  if (m_bPointerInside) {
    if (IsRoot() || !m_bRolloverEnabled) return;
    if (state.rolloverWidget != this) {
      if (m_bVisible && m_bEnabled) RolloverEnter();
    } else if (!m_bVisible || !m_bEnabled) {
      RolloverLeave();
    }
  } else if (state.rolloverWidget == this) {
    RolloverLeave();
  }
}

void CWidgetObjet::RolloverEnter() {
  Widgets().rolloverWidget = this;
  OnEvent(this, WIDGET_ROLLOVER, m_nRolloverCursor, 1);
}

void CWidgetObjet::RolloverLeave() {
  Widgets().rolloverWidget = nullptr;
  OnEvent(this, WIDGET_ROLLOVER, m_nRolloverCursor, 0);
}

void CWidgetObjet::CheckBubble() {
  WidgetState& state = Widgets();
  if (m_bPointerInside && m_bBubbleEnabled && m_bVisible && (m_bEnabled || m_bBubbleWhenDisabled) &&
      state.bubbleArmed && !state.bubbleOwner && state.Now() - state.bubbleArmTime >= 0.5) {
    ShowBubble();
    state.bubbleArmed = 0;
  }
}

void CWidgetObjet::EnableBubble(uint8_t whenDisabled) {
  m_bBubbleEnabled = 1;
  m_bBubbleWhenDisabled = whenDisabled;
}

void CWidgetObjet::ShowBubble() {
  if (!m_bBubbleEnabled) return;
  Widgets().bubbleOwner = this;
}

void CWidgetObjet::HideBubble() {
  Widgets().bubbleOwner = nullptr;
  Widgets().bubbleArmed = 0;
}

// ---- text alignment ----

void CWidgetObjet::SetAlignment(int32_t alignment) {
  m_nAlignment = m_nBaseAlignment = alignment;
  if (m_bRightToLeft) MirrorAlignment();
}

void CWidgetObjet::MirrorAlignment() {
  if (!m_bRightToLeft) {
    m_nAlignment = m_nBaseAlignment;
    return;
  }
  int32_t mirrored = MirroredAlignment(m_nAlignment);
  if (mirrored != m_nAlignment) {
    m_nBaseAlignment = m_nAlignment;
    m_nAlignment = mirrored;
  }
}

void CWidgetObjet::SetRightToLeft(uint8_t on) {
  if (m_bRightToLeft == on) return;
  m_bRightToLeft = on;
  MirrorAlignment();
  UpdateText();
  for (CNode* n = m_Children.GetHead(); n; n = n->GetNext())
    static_cast<CWidgetObjet*>(n)->SetRightToLeft(on);
}

void CWidgetObjet::Layout() {
  for (CNode* n = m_Children.GetHead(); n; n = n->GetNext())
    static_cast<CWidgetObjet*>(n)->Layout();
  UpdateBounds();
}

// ---- template reading ----

namespace {
int32_t Decimal(const std::string& word) { return int32_t(std::strtol(word.c_str(), nullptr, 10)); }
bool Same(const std::string& word, const char* keyword) {
  size_t i = 0;
  for (; keyword[i]; ++i) {
    if (i >= word.size()) return false;
    char c = word[i];
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (c != keyword[i]) return false;
  }
  return i == word.size();
}
uint32_t Colour(const std::vector<std::string>& args, int32_t at) {
  auto channel = [&](int32_t i) {
    int32_t v = Decimal(args[size_t(at + i)]);
    return uint32_t(v > 255 ? 255 : (v < 0 ? 0 : v));
  };
  return 0xFF000000u | channel(0) << 16 | channel(1) << 8 | channel(2);
}
}  // namespace

void CWidgetObjet::ParseParams(const std::vector<std::string>& args) {
  auto arg = [&](size_t i) { return i < args.size() ? Decimal(args[i]) : 0; };
  SetPlacement(args.empty() ? nullptr : args[0].c_str(), 0, arg(1), arg(2), arg(3), arg(4));
}

bool CWidgetObjet::ParseBaseSection(const std::vector<std::string>& args, int32_t& index) {
  if (index < 0 || size_t(index) >= args.size()) return false;
  const std::string& word = args[size_t(index)];
  int32_t count;
  if (Same(word, "BORDER"))
    count = 4;
  else if (Same(word, "BULLE"))
    count = 21;
  else if (Same(word, "ROLLOVER"))
    count = 1;
  else if (Same(word, "ANIMS"))
    count = 3;
  else
    return false;
  // A section cut short by the end of its line reads nothing past it: missing values are 0.
  std::vector<std::string> values(size_t(count), "0");
  for (int32_t i = 0; i < count && size_t(index + 1 + i) < args.size(); ++i)
    values[size_t(i)] = args[size_t(index + 1 + i)];
  if (count == 4) {
    SetBorder(1, Colour(values, 0), Decimal(values[3]));
  } else if (count == 21) {
    m_BubbleValues.clear();
    for (const std::string& v : values) m_BubbleValues.push_back(Decimal(v));
    EnableBubble(m_bBubbleWhenDisabled);
  } else if (count == 1) {
    SetRollover(1, Decimal(values[0]));
  } else {
    m_bAnimationWanted = Decimal(values[0]) != 0;
    SetAnimateOnRollover(Decimal(values[1]) != 0);
    m_nAnimSpeed = Decimal(values[2]);
  }
  int32_t available = int32_t(args.size()) - index - 1;
  index += count < available ? count : available;
  return true;
}
