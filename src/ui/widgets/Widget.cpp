/*
 * Implements the base widget: a tree of rectangles in which each node owns its sprites and its
 * text renderer. Input goes down from parent to child until a handler returns nonzero, while
 * events climb through the parent receivers. Focus, rollover and the help bubble live in one
 * shared WidgetState, so one widget at a time holds each of them and must be forgotten there when
 * it is deleted. ParseParams stores names, AfterParse makes sprites from them, and Layout settles
 * sizes and text places. Rectangles share one coordinate system, not relative to the parent, and
 * include their right and bottom edges.
 */
#include "ui/widgets/Widget.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "common/Log.h"
#include "framework/Clock.h"
#include "ui/widgets/GestionInt.h"

uint8_t CWidgetReceiver::OnEvent(CWidgetObjet* widget, int32_t type, int32_t a, int32_t b) {
  // The event climbs one receiver at a time; the one without a parent answers 1.
  return m_pParent ? m_pParent->OnEvent(widget, type, a, b) : 1;
}

// ---- shared state ----

double WidgetState::Now() const { return timeSource ? timeSource() : Vexagen::GetTime(); }

void WidgetState::Reset() { *this = WidgetState{}; }

void WidgetState::Forget(const CWidgetObjet* widget) {
  // Compares addresses without reading the widget, so it can run from the destructor. The lock
  // goes with the focus, since a lock left behind would make SetFocus refuse the next widget.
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
  // Built at the first call, so widgets constructed during static initialisation already find it
  // ready.
  static WidgetState state;
  return state;
}

int32_t TextAnchorX(const WidgetRect& rect, int32_t alignment, int32_t margin, int32_t textWidth,
                    bool rightToLeft) {
  // Right-to-left text is anchored at its right end, hence the added text width. With a rect from
  // 100 to 299, a text 60 wide, margin 10 and alignment 2, the anchor is 100 + 200 - 10 - 60 =
  // 230, or 290 for right-to-left.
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
  // Swaps left and right within each vertical placement and leaves centred values alone. Applying
  // it twice gives the first value back.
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

CWidgetObjet::CWidgetObjet(ui::ISoundSession* soundSession)
    : m_nWidgetId(Widgets().serial), m_pRoot(this), m_pSoundSession(soundSession) {
  m_bRightToLeft = CGestionInt::IsRightToLeft();
  // The sprites come from the resolution that is current when the widget is built.
  m_pSprites = std::make_unique<CSpriteMan>(CGestionInt::ResolutionFolder().GetBuffer(),
                                            CGestionInt::PixelFormat());
  // The serial gives each new widget a provisional id, until SetPlacement sets the real one.
  ++Widgets().serial;
}

CWidgetObjet::~CWidgetObjet() {
  WidgetState& state = Widgets();
  // Must come before Forget, which would clear the owner but leave the bubble on screen.
  if (state.bubbleOwner == this) HideBubble();
  m_pRenderer.reset();
  if (state.focus == this) {
    state.focus = nullptr;
    state.focusLocked = 0;
  }
  // This pointer refers to a sprite owned by m_pSprites, so it is cleared before that manager
  // goes.
  m_pBitmapSprite = nullptr;
  m_pSprites.reset();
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
  // A template can give any 32-bit value: kept to a range where the rectangle, its sums with its
  // parents' corners and its width stay far from overflowing. No screen comes near it.
  const auto bounded = [](int32_t v) {
    constexpr int32_t kMaxPlacement = 1 << 20;
    return std::clamp(v, -kMaxPlacement, kMaxPlacement);
  };
  x = bounded(x);
  y = bounded(y);
  width = bounded(width);
  height = bounded(height);
  // Edges are inclusive: x 10 and width 5 cover 10 to 14. A width of 0 puts right one before left,
  // which counts as no size and lets AddSprite or Layout fill it in.
  m_Rect = {x, y, x + width - 1, y + height - 1};
  // The coordinates count from the parent's corner only if the parent is already set; AddChild
  // does not shift a widget that was placed before.
  if (m_pParentWidget) {
    m_Rect.left += m_pParentWidget->m_Rect.left;
    m_Rect.right += m_pParentWidget->m_Rect.left;
    m_Rect.top += m_pParentWidget->m_Rect.top;
    m_Rect.bottom += m_pParentWidget->m_Rect.top;
  }
}

void CWidgetObjet::AddChild(CWidgetObjet* child) {
  // The child must not be an ancestor of this widget either: the walks over children and parents
  // rely on a tree without loops.
  if (!child || child == this) return;
  // A widget is itself the list node, so it has to leave its old list before it is inserted in
  // another.
  if (child->m_pParentWidget) child->m_pParentWidget->RemoveChild(child);
  child->m_pParentWidget = this;
  child->SetParentReceiver(this);
  // The whole subtree now belongs to this tree: none may keep the root it came from, which can
  // be deleted (a page screen whose widgets a tab adopts).
  child->SetRootDeep(m_pRoot);
  m_Children.Insert(child);
  UpdateBounds();
}

void CWidgetObjet::SetRootDeep(CWidgetObjet* root) {
  m_pRoot = root;
  for (CNode* n = m_Children.GetHead(); n; n = n->GetNext())
    static_cast<CWidgetObjet*>(n)->SetRootDeep(root);
}

void CWidgetObjet::RemoveChild(CWidgetObjet* child) {
  if (!child || child->m_pParentWidget != this) return;
  m_Children.Remove(child);
  // Bounds are computed again once the child is out of the list, so the ancestors can shrink. The
  // child is not deleted and passes to the caller.
  UpdateBounds();
  child->m_pParentWidget = nullptr;
  child->SetParentReceiver(nullptr);
}

void CWidgetObjet::DeleteChild(CWidgetObjet* child) {
  if (!child || child->m_pParentWidget != this) return;
  // Done while the child still has its parent, so that the leave event can climb; after
  // RemoveChild it would go no further than the child.
  if (Widgets().rolloverWidget == child) child->RolloverLeave();
  RemoveChild(child);
  delete child;
}

CWidgetObjet* CWidgetObjet::FindById(int32_t id) {
  // Depth first, the widget before its children: with duplicate ids the first one met in that
  // order wins.
  if (m_nWidgetId == id) return this;
  for (CNode* n = m_Children.GetHead(); n; n = n->GetNext())
    if (CWidgetObjet* hit = static_cast<CWidgetObjet*>(n)->FindById(id)) return hit;
  return nullptr;
}

CWidgetObjet* CWidgetObjet::FindByName(const char* name) {
  // A widget without a name (the root of a screen whose template is missing) matches nothing.
  if (!name) return nullptr;
  // Names are compared with their case, unlike template keywords.
  if (GetName() && std::strcmp(GetName(), name) == 0) return this;
  for (CNode* n = m_Children.GetHead(); n; n = n->GetNext())
    if (CWidgetObjet* hit = static_cast<CWidgetObjet*>(n)->FindByName(name)) return hit;
  return nullptr;
}

// ---- geometry ----

void CWidgetObjet::SetPosition(WidgetPoint point) {
  // The size is taken before the rectangle is overwritten. Sprites, text and children stay where
  // they are; MoveTo is the call that carries them along.
  int32_t w = GetWidth(), h = GetHeight();
  m_Rect = {point.x, point.y, point.x + w - 1, point.y + h - 1};
}

void CWidgetObjet::MoveBy(int32_t dx, int32_t dy) {
  m_Rect.left += dx;
  m_Rect.right += dx;
  m_Rect.top += dy;
  m_Rect.bottom += dy;
  MoveSpritesBy(dx, dy);
  // The renderer is shifted, not rebuilt, because a move changes neither the text's extent nor its
  // line breaks.
  if (m_pRenderer) {
    CTextDraw& r = *m_pRenderer;
    r.m_nX += dx;
    r.m_nY += dy;
    r.m_ClipRect = CRect(r.m_ClipRect.left + dx, r.m_ClipRect.top + dy, r.m_ClipRect.right + dx,
                         r.m_ClipRect.bottom + dy);
    if (auto* multi = dynamic_cast<CTextDrawMulti*>(&r))
      multi->m_Box = CRect(multi->m_Box.left + dx, multi->m_Box.top + dy, multi->m_Box.right + dx,
                           multi->m_Box.bottom + dy);
    // The stored box follows the move; otherwise the next PlaceText of a paragraph would put the
    // clip back in the old place.
    if (m_bCustomTextBox)
      m_TextBox = {r.m_ClipRect.left, r.m_ClipRect.top, r.m_ClipRect.right, r.m_ClipRect.bottom};
  }
}

void CWidgetObjet::MoveByDeep(int32_t dx, int32_t dy) {
  MoveBy(dx, dy);
  for (CNode* n = m_Children.GetHead(); n; n = n->GetNext())
    static_cast<CWidgetObjet*>(n)->MoveByDeep(dx, dy);
  // Comes after the children have moved, since the bounds are built from theirs.
  Refresh();
}

void CWidgetObjet::MoveTo(WidgetPoint point, bool centred) {
  // Works with a distance, so that sprites, text and children can all shift by the same amount.
  // Centred on x 100, a widget 41 wide gets its left edge at 100 - 20 = 80.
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
  // Climbs towards the root, recomputing each level from its own rectangle and the stored bounds
  // of its children. Starting afresh at m_Rect is what lets bounds shrink as well as grow.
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
    // A widget that does not count in bounds changes nothing for its ancestors, so the climb can
    // end there.
    if (w->IsRoot() || !w->m_bCountsInBounds) break;
    w = w->m_pParentWidget;
  }
}

// ---- input ----

template <typename F>
uint8_t CWidgetObjet::OfferToChildren(F handler) {
  if (!m_bEnabled || !m_bVisible) return 0;
  // Children are asked in list order and the first nonzero answer ends the search. A handler that
  // returns 0 must leave its child in the list, because the next node is read from it afterwards.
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
  // The flag dates from the last OnMouseMove and is not tested against x and y here. Focus is set
  // on the way down, so a child under the pointer takes it over from its parent.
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
  // Moves do not go through OfferToChildren: hidden and disabled widgets receive them too and so
  // learn that the pointer has left them.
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
  // A child that returns 1 ends the pass, and the siblings after it keep their earlier pointer
  // state.
  for (CNode* n = m_Children.GetHead(); n; n = n->GetNext())
    if (static_cast<CWidgetObjet*>(n)->OnMouseMove(x, y, mod)) return 1;
  return 0;
}

// ---- state ----

void CWidgetObjet::SetFlagDeep(uint8_t enabled) {
  // The value overwrites that of the whole subtree: a child disabled on its own is enabled again
  // along with its parent.
  m_bEnabled = enabled;
  for (CNode* n = m_Children.GetHead(); n; n = n->GetNext())
    static_cast<CWidgetObjet*>(n)->SetFlagDeep(enabled);
}

void CWidgetObjet::SetVisible(uint8_t on) {
  // An unchanged value ends the call before the children, so those shown or hidden on their own
  // keep their setting.
  if (m_bVisible == on) return;
  for (CNode* n = m_Children.GetHead(); n; n = n->GetNext())
    static_cast<CWidgetObjet*>(n)->SetVisible(on);
  if (!m_bVisible && Widgets().rolloverWidget == this) RolloverLeave();
  m_bVisible = on;
}

void CWidgetObjet::Deactivate() {
  // Left now because the parent's Update skips inactive children, so CheckRollover would no longer
  // run here.
  if (Widgets().rolloverWidget == this) RolloverLeave();
  if (m_pParentWidget) {
    Hide();
    m_bInactive = 1;
  }
}

void CWidgetObjet::SetRollover(uint8_t enabled, int32_t cursor) {
  m_bRolloverEnabled = enabled;
  bool changed = false;
  // A cursor of 0 or less keeps the one set before.
  if (cursor > 0 && cursor != m_nRolloverCursor) {
    m_nRolloverCursor = cursor;
    changed = true;
  }
  // If the pointer is already on the widget, a new cursor is announced at once by sending the
  // enter event again.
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
  // The old holder is told first: its KillFocus sets the shared focus to null and would wipe out
  // the new holder if the two lines were swapped.
  if (state.focus) state.focus->KillFocus();
  state.focus = this;
}

void CWidgetObjet::KillFocus() {
  WidgetState& state = Widgets();
  if (state.focusLocked) return;
  state.focus = nullptr;
}

void CWidgetObjet::ForceFocus() {
  // SetFocus refuses while the lock is on, so the lock is lifted for the call. Set again
  // afterwards, it makes SetFocus and KillFocus do nothing until UnlockFocus.
  Widgets().focusLocked = 0;
  SetFocus();
  Widgets().focusLocked = 1;
}

void CWidgetObjet::UnlockFocus() {
  if (!Widgets().focusLocked) return;
  // Cleared before KillFocus, which would otherwise return without giving up the focus.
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
    // The next node is read first, so a child may leave the list during its own Update.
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
      // Catches a widget hidden or disabled under a resting pointer, when no mouse move comes to
      // report it.
      RolloverLeave();
    }
  } else if (state.rolloverWidget == this) {
    RolloverLeave();
  }
}

void CWidgetObjet::RolloverEnter() {
  // Stored before the event goes out, so its receivers already see the new holder. The event
  // carries the cursor and then 1 for enter or 0 for leave.
  Widgets().rolloverWidget = this;
  OnEvent(this, WIDGET_ROLLOVER, m_nRolloverCursor, 1);
  // A widget that SetAnimation keeps running is left alone, so the end of a rollover cannot stop
  // it.
  if (m_bAnimateOnRollover && !m_bAnimationWanted) ApplyAnimation(1);
}

void CWidgetObjet::RolloverLeave() {
  Widgets().rolloverWidget = nullptr;
  OnEvent(this, WIDGET_ROLLOVER, m_nRolloverCursor, 0);
  if (m_bAnimateOnRollover && !m_bAnimationWanted) ApplyAnimation(0);
}

void CWidgetObjet::CheckBubble() {
  WidgetState& state = Widgets();
  // The delay counts from the last move inside. After moves at 10.0 and 10.3 on the Now() clock,
  // the bubble can appear from 10.8.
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

void CWidgetObjet::SetBulle(int32_t textId, const char16_t* text, uint32_t textColour,
                            uint8_t loadFontFile, uint8_t bold, uint8_t italic, uint8_t underline,
                            uint8_t strikeout, uint8_t antialiased, uint8_t quiet, uint8_t shadow,
                            uint8_t outline, uint8_t border, uint8_t darken, uint32_t background,
                            uint32_t borderColour) {
  m_bBubbleEnabled = 1;
  m_nBubbleTextId = textId;
  m_BubbleText = CStrnW(text ? text : u"");
  // Darkening forces white text, and below it leaves the stored background and border colours
  // untouched.
  m_nBubbleTextColour = darken ? 0xFFFFFFFFu : textColour;
  // The order matters: ShowBubble passes these entries on by index.
  const uint8_t style[7] = {loadFontFile, bold, italic, underline, strikeout, antialiased, quiet};
  std::memcpy(m_BubbleStyle, style, sizeof style);
  m_bBubbleShadow = shadow;
  m_bBubbleOutline = outline;
  m_bBubbleBorder = border;
  m_bBubbleDarken = darken;
  if (!darken) {
    m_nBubbleBackground = background;
    if (border) m_nBubbleBorderColour = borderColour;
  }
}

void CWidgetObjet::SetBulleText(int32_t textId, const char16_t* text) {
  m_nBubbleTextId = textId;
  m_BubbleText = CStrnW(text ? text : u"");
  // Disarmed as well as hidden, so the new text waits for another move inside the widget and its
  // delay.
  Widgets().bubbleArmed = 0;
  HideBubbleIfShown();
}

void CWidgetObjet::ShowBubble() {
  if (!m_bBubbleEnabled) return;
  ui::IInterfaceShell& shell = ui::InterfaceShell();
  const int32_t anchorX = m_Pointer.x + 3, anchorY = m_Pointer.y + shell.CursorHeight();
  CGestionInt::ShowBubble(m_nBubbleTextId, m_BubbleText.GetBuffer(), m_nBubbleTextColour,
                          m_BubbleStyle[0], m_BubbleStyle[1], m_BubbleStyle[2], m_BubbleStyle[3],
                          m_BubbleStyle[4], m_BubbleStyle[5], m_BubbleStyle[6], m_bBubbleShadow,
                          m_bBubbleOutline, m_bBubbleBorder, m_bBubbleDarken, m_nBubbleBackground,
                          m_nBubbleBorderColour, anchorX, anchorY);
  const CGestionInt::Bubble& bubble = CGestionInt::GetBubble();
  // No owner is recorded for a bubble that did not appear. CheckBubble disarms all the same, so
  // the next try needs a new mouse move.
  if (!bubble.shown) return;
  const int32_t w = bubble.right - bubble.left + 1, h = bubble.bottom - bubble.top + 1;
  int32_t x = anchorX, y = anchorY;
  // Above the pointer when it would pass the bottom, then left when it would pass the right edge.
  if (anchorY + h >= CGestionInt::Height()) {
    x = m_Pointer.x + 3;
    y = m_Pointer.y - h - 5;
    CGestionInt::MoveBubble(x, y);
  }
  // Uses the y found above, so a bubble in the bottom right corner keeps its vertical correction.
  if (w + m_Pointer.x + 3 >= CGestionInt::Width())
    CGestionInt::MoveBubble(CGestionInt::Width() - w, y);
  Widgets().bubbleOwner = this;
}

void CWidgetObjet::HideBubble() {
  // Hides the bubble whichever widget owns it; HideBubbleIfShown is the form limited to this
  // widget.
  Widgets().bubbleOwner = nullptr;
  Widgets().bubbleArmed = 0;
  CGestionInt::HideBubble();
}

void CWidgetObjet::HideBubbleIfShown() {
  if (Widgets().bubbleOwner == this) HideBubble();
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
  // With right-to-left on, 2 becomes 0 and the base keeps 2, which comes back when the direction
  // is turned off. Run this once per change: a second run with the flag still on would turn 0 into
  // 2 again.
  int32_t mirrored = MirroredAlignment(m_nAlignment);
  if (mirrored != m_nAlignment) {
    m_nBaseAlignment = m_nAlignment;
    m_nAlignment = mirrored;
  }
}

void CWidgetObjet::SetRightToLeft(uint8_t on) {
  if (m_bRightToLeft == on) return;
  m_bRightToLeft = on;
  // The alignment comes before the text because UpdateText builds its format and position from it.
  MirrorAlignment();
  UpdateText();
  for (CNode* n = m_Children.GetHead(); n; n = n->GetNext())
    static_cast<CWidgetObjet*>(n)->SetRightToLeft(on);
}

void CWidgetObjet::Layout() {
  // A widget without a size takes that of its text, so the text must have been measured by
  // UpdateText before this. PlaceText follows because it aligns within the final rectangle.
  if (GetWidth() <= 0) SetWidth(m_TextExtent.cx);
  if (GetHeight() <= 0) SetHeight(m_TextExtent.cy);
  PlaceText();
  for (CNode* n = m_Children.GetHead(); n; n = n->GetNext())
    static_cast<CWidgetObjet*>(n)->Layout();
  UpdateBounds();
}

// ---- template reading ----

namespace {
// A word that does not start with a number gives 0, and reading stops at the first character that
// is not a digit.
int32_t Decimal(const std::string& word) { return int32_t(std::strtol(word.c_str(), nullptr, 10)); }
// Only the template word is put in capitals, so the keyword must be passed in capitals. The final
// length test keeps BULLES from matching BULLE.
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
// Needs three words from at onwards. The values 300, 128 and 0 give 0xFFFF8000: each channel is
// held to 0 to 255 and the alpha is always full.
uint32_t Colour(const std::vector<std::string>& args, int32_t at) {
  auto channel = [&](int32_t i) {
    int32_t v = Decimal(args[size_t(at + i)]);
    return uint32_t(v > 255 ? 255 : (v < 0 ? 0 : v));
  };
  return 0xFF000000u | channel(0) << 16 | channel(1) << 8 | channel(2);
}
}  // namespace

void CWidgetObjet::ParseParams(const std::vector<std::string>& args) {
  // Missing placement words count as 0, so a short line still gives a valid rectangle.
  auto arg = [&](size_t i) { return i < args.size() ? Decimal(args[i]) : 0; };
  SetPlacement(args.empty() ? nullptr : args[0].c_str(), 0, arg(1), arg(2), arg(3), arg(4));
  for (size_t i = 5; i < args.size(); ++i) {
    if (Same(args[i], "BITMAPS")) {
      // Stepping over the name keeps a bitmap that is called like a keyword from being read as
      // one.
      if (i + 1 < args.size()) m_BitmapName = args[++i].c_str();
    } else if (Same(args[i], "PATTERNS")) {
      m_bPatterns = 1;
      // When the line ends early, the remaining names stay as they were; AddSprite makes no sprite
      // from an empty one.
      for (int k = 0; k < 9 && i + 1 < args.size(); ++k) m_PatternNames[k] = args[++i].c_str();
    }
  }
}

bool CWidgetObjet::ParseBaseSection(const std::vector<std::string>& args, int32_t& index) {
  if (index < 0 || size_t(index) >= args.size()) return false;
  const std::string& word = args[size_t(index)];
  // The count also identifies the section further down, so each keyword needs a different one.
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
    // Three colour channels, then the width.
    SetBorder(1, Colour(values, 0), Decimal(values[3]));
  } else if (count == 21) {
    m_BubbleValues.clear();
    for (const std::string& v : values) m_BubbleValues.push_back(Decimal(v));
    auto flag = [&](int i) { return uint8_t(m_BubbleValues[size_t(i)] != 0); };
    // Of the 21 values, 0 is the text id, 1 to 3 the text colour, 4 to 14 the flags, 15 to 17 the
    // background and 18 to 20 the border colour.
    SetBulle(m_BubbleValues[0], nullptr, Colour(values, 1), flag(4), flag(5), flag(6), flag(7),
             flag(8), flag(9), flag(10), flag(11), flag(12), flag(13), flag(14), Colour(values, 15),
             Colour(values, 18));
  } else if (count == 1) {
    SetRollover(1, Decimal(values[0]));
  } else {
    SetAnimation(Decimal(values[0]) != 0);
    SetAnimateOnRollover(Decimal(values[1]) != 0);
    m_nAnimSpeed = Decimal(values[2]);
    SetAnimSpeed(m_nAnimSpeed);
  }
  // Leaves index on the last word used, never past the line. BORDER at word 6 of a 9-word line has
  // 2 words left, so index stops at 8.
  int32_t available = int32_t(args.size()) - index - 1;
  index += count < available ? count : available;
  return true;
}

// ---- sprites ----

namespace {
CRect ClipOf(const WidgetRect& r) {
  // The sprite clip rectangle is inclusive here: the widget's own pixels, no more.
  return CRect(r.left, r.top, r.right, r.bottom);
}
template <typename F>
void ForEachSprite(CSpriteMan& sprites, F f) {
  // The next node is read after f has run, so f must not delete the sprite it is given.
  for (CNode* n = sprites.m_Sprites.GetHead(); n; n = n->GetNext()) f(static_cast<CSpriteE*>(n));
}
}  // namespace

CSpriteE* CWidgetObjet::AddSprite(const char* name, int32_t id, bool autoAnimate, bool centred,
                                  int32_t animMode, const char* folder,
                                  const char* alternateFolder) {
  // A name of at most one character means that no sprite is wanted. The null result is normal and
  // callers have to accept it.
  if (!name || std::strlen(name) <= 1) return nullptr;
  CSpriteE* sprite = m_pSprites->CreateSprite(name, id, folder);
  if (!sprite && alternateFolder) sprite = m_pSprites->CreateSprite(name, id, alternateFolder);
  if (!sprite)
    FatalError("CWidgetObjet::AddSprite : Sprite non trouv\xE9 (nom:%s;id_widget:%d;id:%d) !", name,
               m_nWidgetId, id);
  sprite->m_bUseBankPos = false;
  if (sprite->m_pBank->GetCount() > 0) {
    // autoAnimate takes precedence over animMode, and an empty bank is not animated at all.
    if (autoAnimate) {
      sprite->m_nStep = 1;
      sprite->m_bPingPong = true;
    } else if (animMode > 0) {
      sprite->m_nStep = animMode;
    }
  }
  const platform::Size size = GetSpriteSize(sprite);
  // The first sprite gives its size to a widget that has none. This precedes the placing because
  // the centre depends on the size.
  if (GetWidth() <= 0) SetWidth(size.cx);
  if (GetHeight() <= 0) SetHeight(size.cy);
  PlaceSprite(sprite, centred ? GetCentre() : GetPosition(), centred);
  sprite->m_bFlag = 1;
  return sprite;
}

void CWidgetObjet::SetBitmap(const char* name) {
  if (m_pBitmapSprite && name && m_BitmapName == name) return;
  // DeleteSprite also clears m_pBitmapSprite, so no old pointer remains if the new name yields no
  // sprite.
  if (m_pBitmapSprite) DeleteSprite(m_pBitmapSprite);
  m_BitmapName = name;
  m_pBitmapSprite = AddSprite(name, 0, false, false, 0, nullptr, nullptr);
}

bool CWidgetObjet::DeleteSprite(CSpriteE* sprite) {
  if (!sprite) return false;
  // The pointers held by this class are cleared before the sprite goes. Those that a derived
  // widget keeps are its own to clear.
  if (sprite == m_pBitmapSprite) m_pBitmapSprite = nullptr;
  for (CSpriteE*& pattern : m_pPatternSprites)
    if (pattern == sprite) pattern = nullptr;
  m_pSprites->DeleteSprite(sprite);
  return true;
}

bool CWidgetObjet::SetSpriteVisible(CSpriteE* sprite, bool on) {
  if (!sprite) return false;
  sprite->m_bFlag = on ? 1 : 0;
  return true;
}

void CWidgetObjet::SetSpritesVisible(bool on) {
  ForEachSprite(*m_pSprites, [&](CSpriteE* s) { s->m_bFlag = on ? 1 : 0; });
}

bool CWidgetObjet::PlaceSprite(CSpriteE* sprite, WidgetPoint anchor, bool centred) {
  if (!sprite) return false;
  int32_t x = anchor.x, y = anchor.y;
  if (centred) {
    int32_t hx = 0, hy = 0;
    sprite->GetOffset(SPR_CURRENT_FRAME, hx, hy);
    const platform::Size size = GetSpriteSize(sprite);
    // Halves rounded down.
    x += hx - (size.cx >> 1);
    y += hy - (size.cy >> 1);
  }
  if (sprite->m_nX == x && sprite->m_nY == y) return true;
  sprite->m_nX = x;
  sprite->m_nY = y;
  const int32_t right = x + GetSpriteSize(sprite).cx - 1, bottom = y + GetSpriteSize(sprite).cy - 1;
  // The clip takes in the whole current frame, edges included: 32 by 16 at 10, 20 is clipped to
  // 10, 20, 41, 35.
  sprite->m_ClipRect = CRect(x, y, right, bottom);
  return true;
}

void CWidgetObjet::MoveSpritesBy(int32_t dx, int32_t dy) {
  ForEachSprite(*m_pSprites, [&](CSpriteE* s) {
    s->m_nX += dx;
    s->m_nY += dy;
    // The clip has to travel with the sprite, or the moved image would be cut off at its old
    // place.
    s->m_ClipRect = CRect(s->m_ClipRect.left + dx, s->m_ClipRect.top + dy, s->m_ClipRect.right + dx,
                          s->m_ClipRect.bottom + dy);
  });
}

platform::Size CWidgetObjet::GetSpriteSize(CSpriteE* sprite) const {
  platform::Size size;
  if (!sprite || sprite->m_pBank->GetCount() <= 0) return size;
  sprite->m_pBank->GetSize(sprite->ResolveFrame(SPR_CURRENT_FRAME), size.cx, size.cy);
  return size;
}

void CWidgetObjet::DrawSprites(CImage& surface) { m_pSprites->DrawAll(surface); }

void CWidgetObjet::SetAnimation(uint8_t on) {
  // This is the lasting wish, while m_bAnimating is what runs now; a rollover changes just the
  // second.
  m_bAnimationWanted = on;
  ApplyAnimation(on);
}

void CWidgetObjet::ApplyAnimation(uint8_t on) {
  if (m_bAnimating == on) return;
  bool changed = false;
  ForEachSprite(*m_pSprites, [&](CSpriteE* s) {
    if (s->m_pBank->GetCount() <= 0) return;
    s->m_nStep = on ? 1 : 0;
    changed = true;
  });
  // If no sprite could be animated the flag stays 0, so a later call tries again once there are
  // sprites.
  m_bAnimating = changed ? on : 0;
}

void CWidgetObjet::SetAnimSpeed(int32_t speed) {
  ForEachSprite(*m_pSprites, [&](CSpriteE* s) { s->m_fRate = float(speed); });
}

void CWidgetObjet::SetFrame(int32_t frame) {
  ForEachSprite(*m_pSprites, [&](CSpriteE* s) { s->m_nFrame = frame; });
}

void CWidgetObjet::NextFrame() {
  ForEachSprite(*m_pSprites, [&](CSpriteE* s) {
    const int32_t count = s->m_pBank->GetCount();
    // Wraps at the end: a bank of 4 goes 0, 1, 2, 3, 0. An empty bank stays at 0.
    s->m_nFrame = count > 0 && s->m_nFrame + 1 < count ? s->m_nFrame + 1 : 0;
  });
}

void CWidgetObjet::ResetFrame() { SetFrame(0); }

void CWidgetObjet::AfterParse() {
  if (!m_bPatterns) {
    SetBitmap(m_BitmapName);
    return;
  }
  for (int k = 0; k < 9; ++k)
    m_pPatternSprites[k] = AddSprite(m_PatternNames[k], k + 1, false, false, 0, nullptr, nullptr);
  // The frame is drawn by DrawBackground alone.
  SetSpritesVisible(false);
  // Runs after the tiles exist because the tile size is read from the first of them.
  if (GetWidth() >= 1 && GetHeight() >= 1) SetSize(GetWidth(), GetHeight());
}

void CWidgetObjet::SetSize(int32_t width, int32_t height) {
  if (!m_bPatterns) {
    m_Rect.right = m_Rect.left + width - 1;
    m_Rect.bottom = m_Rect.top + height - 1;
    m_pSprites->SetClipRect(ClipOf(m_Rect));
    return;
  }
  // The height of the first tile serves as the side for both axes, so the tiles are expected to be
  // square and alike.
  const int32_t t = GetSpriteSize(m_pPatternSprites[0]).cy;
  if (t <= 0) {
    // A frame of tiles with no side cannot be laid out: keep the plain rectangle.
    Trace("** WARNING: CWidgetObjet::SetSize : motif de taille nulle (%s)\n",
          GetName() ? GetName() : "");
    m_nTileSize = 0;
    m_nTilesX = m_nTilesY = 0;
    m_Rect.right = m_Rect.left + width - 1;
    m_Rect.bottom = m_Rect.top + height - 1;
    return;
  }
  int32_t x = m_Rect.left, y = m_Rect.top;
  // The tile count is rounded up and the excess is shared between both sides. For width 100 and t
  // 32, nx goes from 3 to 4 and x moves left by (128 - 100) / 2 = 14.
  int32_t nx = width / t, ny = height / t;
  if (width % t != 0) {
    ++nx;
    x -= (t * nx - width) / 2;
  }
  if (height % t != 0) {
    ++ny;
    y -= (t * ny - height) / 2;
  }
  m_nTileSize = t;
  m_nTilesX = nx;
  m_nTilesY = ny;
  // Adds a ring of border tiles around the inner area: 4 inner tiles of 32 make a rectangle 192
  // wide. The arguments are the inner size, so passing GetWidth() back in makes the frame grow
  // again.
  m_Rect = {x - t, y - t, x + t * (nx + 1) - 1, y + t * (ny + 1) - 1};
}

void CWidgetObjet::DrawBackground(CImage* surface, platform::DeviceContext*,
                                  const WidgetRect& rect) {
  if (!surface) return;
  if (!m_bPatterns) {
    if (!m_pBitmapSprite) return;
    m_pBitmapSprite->m_ClipRect = ClipOf(rect);
    ForEachSprite(*m_pSprites, [&](CSpriteE* s) {
      if (s->m_bFlag) s->Draw(*surface, SPR_CURRENT_FRAME);
    });
    return;
  }
  const int32_t t = m_nTileSize, nx = m_nTilesX, ny = m_nTilesY, x = rect.left, y = rect.top;
  if (t <= 0) return;
  // Draws one tile sprite at a given place. The same nine sprites are reused across the grid, so
  // their position and clip are overwritten before each draw.
  auto draw = [&](int k, int32_t px, int32_t py) {
    CSpriteE* s = m_pPatternSprites[k - 1];
    if (!s) return;
    s->m_ClipRect = ClipOf(rect);
    s->m_nX = px;
    s->m_nY = py;
    s->Draw(*surface, SPR_CURRENT_FRAME);
  };
  // Tiles 1 to 4 are the corners, clockwise from the top left; 5 to 8 are the left, top, right and
  // bottom edges, and 9 fills the inside. Template names must follow this order.
  draw(1, x, y);
  draw(2, x + t * (nx + 1), y);
  draw(3, x + t * (nx + 1), y + t * (ny + 1));
  draw(4, x, y + t * (ny + 1));
  for (int32_t j = 1; j <= ny; ++j) draw(5, x, y + t * j);
  for (int32_t i = 1; i <= nx; ++i) draw(6, x + t * i, y);
  for (int32_t j = 1; j <= ny; ++j) draw(7, x + t * (nx + 1), y + t * j);
  for (int32_t i = 1; i <= nx; ++i) draw(8, x + t * i, y + t * (ny + 1));
  for (int32_t i = 1; i <= nx; ++i)
    for (int32_t j = 1; j <= ny; ++j) draw(9, x + t * i, y + t * j);
}

// ---- drawing ----

void CWidgetObjet::Render(CImage* surface, platform::DeviceContext* dc) {
  // The widget that Render is called on paints its background here; its descendants go through
  // RenderTree, which draws their sprites directly.
  if (surface) DrawBackground(surface, dc, m_Rect);
  for (CNode* n = m_Children.GetHead(); n; n = n->GetNext())
    static_cast<CWidgetObjet*>(n)->RenderTree(surface, dc);
}

void CWidgetObjet::RenderTree(CImage* surface, platform::DeviceContext* dc) {
  // A hidden widget hides its whole subtree, whatever its children's own flags say.
  if (!m_bVisible) return;
  if (surface) DrawSprites(*surface);
  Paint(surface, dc);
  // Text is drawn in a pass that has a device context and no surface, so images and text take two
  // separate passes over the tree.
  if (!surface && dc && m_pRenderer) m_pRenderer->Draw(dc);
  for (CNode* n = m_Children.GetHead(); n; n = n->GetNext())
    static_cast<CWidgetObjet*>(n)->RenderTree(surface, dc);
}

// ---- text ----

namespace {
uint32_t Channel(int32_t v) { return uint32_t(v > 255 ? 255 : (v < 0 ? 0 : v)); }
}  // namespace

void CWidgetObjet::SetTextParams(int32_t textId, int32_t red, int32_t green, int32_t blue,
                                 const char* fontName, int32_t size, uint8_t loadFontFile,
                                 uint8_t bold, uint8_t italic, uint8_t underline, uint8_t strikeout,
                                 uint8_t antialiased, uint8_t quiet, uint8_t shadow,
                                 uint8_t outline, int32_t alignment, uint8_t multiLine,
                                 int32_t margin) {
  m_nTextMargin = margin;
  m_bHasText = 1;
  m_bMultiLine = multiLine;
  // The alignment is set afresh before mirroring, so repeated calls do not flip it back and forth.
  m_nAlignment = m_nBaseAlignment = alignment;
  if (CGestionInt::IsRightToLeft()) {
    m_bRightToLeft = 1;
    MirrorAlignment();
  }
  if (textId > 0) {
    CStrnW text;
    // An id missing from the catalog leaves an empty text and the id -1. An id of 0 or less skips
    // this block and keeps the present text.
    if (!CGestionInt::Catalog().GetString(textId, text)) textId = -1;
    m_Text = text;
  }
  m_nTextId = textId;
  m_nTextColour = 0xFF000000u | Channel(red) << 16 | Channel(green) << 8 | Channel(blue);
  m_FontName = fontName;
  m_nTextSize = size;
  const uint8_t style[7] = {loadFontFile, bold, italic, underline, strikeout, antialiased, quiet};
  std::memcpy(m_TextStyle, style, sizeof style);
  m_bShadow = shadow;
  m_bOutline = outline;
  m_nTextScroll = 0;
  // Comes last because the renderer is built from all the fields set above.
  UpdateText();
}

void CWidgetObjet::SetText(const char16_t* text) {
  m_Text = CStrnW(text ? text : u"");
  m_bHasText = 1;
  m_nTextId = -1;
  m_nTextScroll = 0;
  UpdateText();
}

bool CWidgetObjet::SetTextId(int32_t id) {
  CStrnW text;
  if (id <= 0 || !CGestionInt::Catalog().GetString(id, text)) return false;
  SetText(text.GetBuffer());
  // Set after SetText, which resets the id to -1 for text that does not come from the catalog.
  m_nTextId = id;
  return true;
}

void CWidgetObjet::SetTextNumber(int32_t n) {
  m_Text = CStrnW(std::to_string(n).c_str());
  m_nTextId = -1;
  UpdateText();
}

CStrn CWidgetObjet::GetTextNarrow() const {
  std::string narrow;
  for (int32_t i = 0; i < m_Text.GetLength(); ++i) {
    char16_t c = m_Text.GetBuffer()[i];
    // Codes below 256 keep their value as one byte; anything higher, such as a Greek letter,
    // becomes a question mark.
    narrow += c < 256 ? char(c) : '?';
  }
  return CStrn(narrow.c_str());
}

bool CWidgetObjet::SetTextColor(uint32_t colour) {
  if (colour == m_nTextColour) return false;
  m_nTextColour = colour;
  // A colour does not alter the measurements, so the live renderer is changed in place;
  // SetTextSize has to rebuild it.
  if (m_pRenderer) m_pRenderer->m_TextColor = colour;
  return true;
}

void CWidgetObjet::SetTextBackground(uint32_t colour) {
  m_bTextTransparent = 0;
  if (colour == m_nTextBackground && m_pRenderer && m_pRenderer->m_nBkMode == 2) return;
  // Kept in the widget as well, so that ApplyTextStyle can give it to renderers built later.
  m_nTextBackground = colour;
  if (m_pRenderer) {
    m_pRenderer->m_nBkMode = 2;
    m_pRenderer->m_BkColor = colour;
  }
}

bool CWidgetObjet::SetTextSize(int32_t size) {
  if (size == m_nTextSize) return false;
  m_nTextSize = size;
  UpdateText();
  return true;
}

void CWidgetObjet::SetTextScroll(int32_t offset) {
  // The offset moves multi-line text alone; PlaceText does not use it for a single line.
  m_nTextScroll = offset;
  PlaceText();
}

void CWidgetObjet::SetTextBox(const WidgetRect& box) {
  m_bCustomTextBox = 1;
  m_TextBox = box;
  PlaceText();
}

void CWidgetObjet::ApplyTextStyle(CTextDraw& r) const {
  r.m_nRtl = m_bRightToLeft;
  r.m_TextColor = m_nTextColour;
  if (!m_bTextTransparent) {
    r.m_nBkMode = 2;
    r.m_BkColor = m_nTextBackground;
  }
  r.m_bShadow = m_bShadow != 0;
  // A shadow takes precedence: with both flags set, the outline is not drawn.
  r.m_bOutline = !m_bShadow && m_bOutline;
}

std::unique_ptr<CTextDraw> CWidgetObjet::CreateTextRenderer(const char16_t* text) {
  // Every widget text is in the interface font, whatever face the template named.
  return std::make_unique<CTextDraw>(0, text ? text : u"", m_Rect.left, m_Rect.top,
                                     CGestionInt::FontName(), m_nTextSize, m_TextStyle[0],
                                     m_TextStyle[1], m_TextStyle[2], m_TextStyle[3], m_TextStyle[4],
                                     m_TextStyle[5], m_TextStyle[6]);
}

std::unique_ptr<CTextDrawMulti> CWidgetObjet::CreateParagraphRenderer(const char16_t* text) {
  // The caller owns the result. It does not become m_pRenderer, and ApplyTextStyle has not been
  // run on it.
  auto r = std::make_unique<CTextDrawMulti>(0, text ? text : u"", m_Rect.left, m_Rect.top,
                                            CGestionInt::FontName(), m_nTextSize, m_TextStyle[0],
                                            m_TextStyle[1], m_TextStyle[2], m_TextStyle[3],
                                            m_TextStyle[4], m_TextStyle[5], m_TextStyle[6]);
  r->m_nFormat = TEXT_WORDBREAK;
  const WidgetRect box = m_bCustomTextBox ? m_TextBox : m_Rect;
  r->SetParagraph(box.left, box.right - box.left, nullptr, box.top, -1);
  r->m_ClipRect = CRect(box.left, box.top, box.right, box.bottom);
  return r;
}

namespace {
uint32_t MultiLineFormat(int32_t alignment, bool rightToLeft) {
  uint32_t format = 0;
  // The tens give the vertical place: none for the top, 1 for the middle, 2 for the bottom. The
  // units change meaning: below 10, 0 is left and 1 centred, whereas from 10 on, 0 is centred and
  // 1 left; 2 is right in both.
  switch (alignment) {
    case 1:
      format = TEXT_CENTER;
      break;
    case 2:
      format = TEXT_RIGHT;
      break;
    case 10:
      format = TEXT_CENTER | TEXT_VCENTER;
      break;
    case 11:
      format = TEXT_VCENTER;
      break;
    case 12:
      format = TEXT_RIGHT | TEXT_VCENTER;
      break;
    case 20:
      format = TEXT_CENTER | TEXT_BOTTOM;
      break;
    case 21:
      format = TEXT_BOTTOM;
      break;
    case 22:
      format = TEXT_RIGHT | TEXT_BOTTOM;
      break;
    default:
      break;
  }
  // Tests the alignment after mirroring: a left-aligned 0 arrives here as 2 in a right-to-left
  // widget and gets both the right and the reading-order flags.
  if (rightToLeft && (alignment == 2 || alignment == 12 || alignment == 22))
    format |= TEXT_RTLREADING;
  // Word-break always; the word ellipsis has no bit of its own here: long words are cut.
  return format | TEXT_WORDBREAK;
}
}  // namespace

void CWidgetObjet::UpdateText() {
  if (!m_bHasText) return;
  m_pRenderer.reset();
  if (!m_bMultiLine) {
    m_pRenderer = CreateTextRenderer(m_Text.GetBuffer());
    ApplyTextStyle(*m_pRenderer);
    m_pRenderer->m_ClipRect = CRect(m_Rect.left, m_Rect.top, m_Rect.right, m_Rect.bottom);
    // Measured before PlaceText, which needs the extent to align the line.
    m_pRenderer->GetExtent(m_TextExtent);
  } else {
    // Held in its own pointer first, because m_nFormat belongs to the multi-line type; it has to
    // be set before the text is measured.
    auto multi = std::make_unique<CTextDrawMulti>(
        0, m_Text.GetBuffer(), m_Rect.left, m_Rect.top, CGestionInt::FontName(), m_nTextSize,
        m_TextStyle[0], m_TextStyle[1], m_TextStyle[2], m_TextStyle[3], m_TextStyle[4],
        m_TextStyle[5], m_TextStyle[6]);
    ApplyTextStyle(*multi);
    multi->m_nFormat = MultiLineFormat(m_nAlignment, m_bRightToLeft);
    multi->GetExtent(m_TextExtent);
    m_pRenderer = std::move(multi);
  }
  PlaceText();
}

void CWidgetObjet::PlaceText() {
  if (!m_pRenderer) return;
  if (auto* multi = dynamic_cast<CTextDrawMulti*>(m_pRenderer.get())) {
    const int32_t left = m_Rect.left + m_nTextMargin, top = m_Rect.top - m_nTextScroll;
    const int32_t width = m_Rect.right - left;
    // Line breaks depend on the width alone, so a change of height or scroll does not mark the
    // text as stale.
    if (multi->m_Box.right - multi->m_Box.left != width) multi->m_bStale = true;
    // The scroll moves the top of the box while the clip keeps its place: an offset of 30 slides
    // the text up by 30 and the lines above the edge are cut off.
    multi->m_Box = CRect(left, top, m_Rect.right, m_Rect.bottom);
    const WidgetRect clip =
        m_bCustomTextBox ? m_TextBox : WidgetRect{left, m_Rect.top, m_Rect.right, m_Rect.bottom};
    multi->m_ClipRect = CRect(clip.left, clip.top, clip.right, clip.bottom);
    return;
  }
  m_pRenderer->m_nX =
      TextAnchorX(m_Rect, m_nAlignment, m_nTextMargin, m_TextExtent.cx, m_bRightToLeft);
  // Alignments 0 to 2 centre a single line vertically; the others put it at the top. Text 25 high
  // in a widget 20 high gives -5 >> 1 = -3, so it starts 3 above the rectangle.
  if (m_nAlignment >= 0 && m_nAlignment <= 2) {
    // The height difference halved rounding down.
    const int32_t diff = GetHeight() - m_TextExtent.cy;
    m_pRenderer->m_nY = m_Rect.top + (diff >> 1);
  } else {
    m_pRenderer->m_nY = m_Rect.top;
  }
  m_pRenderer->m_nRtl = m_bRightToLeft;
  m_pRenderer->m_ClipRect = CRect(m_Rect.left, m_Rect.top, m_Rect.right, m_Rect.bottom);
}

// ---- sounds ----

ui::IWidgetSound* CWidgetObjet::AddSound(const char* name, int32_t volume) {
  // Without a session there is no sound and the result is null, so callers test the pointer before
  // playing.
  if (!m_pSoundSession) return nullptr;
  ui::IWidgetSound* sound = m_pSoundSession->AddSound(name, -1);
  if (sound) sound->SetVolume(volume);
  return sound;
}

void CWidgetObjet::RemoveSound(ui::IWidgetSound* sound) {
  if (m_pSoundSession && sound) m_pSoundSession->RemoveSound(sound);
}
