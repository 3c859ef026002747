/*
 * Keeps a thumb at one of m_nCount positions and converts between that index, a value in the range
 * and a pixel place. Recompute derives the scale from the rectangle, the thumb sprite and the
 * count. Dragging, paging, stepping and setting a value all go through SetPosition, which clamps,
 * places the thumb and sends SLIDER_NEWVALUE. A press is tracked by three flags, pressed, dragging
 * and repeating, which Stop clears together. ParseParams must run before AfterParse, which turns
 * the parsed range into a count and creates the sprites.
 */
#include "ui/widgets/Slider.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "ui/widgets/Button.h"
#include "ui/widgets/WidgetKinds.h"

namespace {
// Callers add and subtract in 64 bits and clamp here, so extreme template values stop at the
// int32_t limits instead of overflowing.
int32_t Saturate(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return int32_t(v);
}
// Truncation toward zero that stays defined for any float (NaN gives 0).
int32_t Truncate(float v) {
  // NaN is the one value that differs from itself.
  if (!(v == v)) return 0;
  // 2147483520 is the largest float below 2^31. Converting a float outside the int32_t range is
  // undefined, so both ends are cut off before the cast.
  if (v >= 2147483520.0f) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return int32_t(v);
}
}  // namespace

CWidgetSlider::CWidgetSlider(ui::ISoundSession* soundSession) : CWidgetObjet(soundSession) {}
CWidgetSlider::~CWidgetSlider() = default;

void CWidgetSlider::ParseParams(const std::vector<std::string>& args) {
  PlaceFromArguments(*this, args);
  for (int32_t i = 6; i < int32_t(args.size()); ++i) {
    if (ParseBaseSection(args, i)) continue;
    const std::string& word = args[size_t(i)];
    SectionReader r{args, i};
    if (SameKeyword(word, "PARAMS")) {
      m_nMin = r.Int();
      m_nMax = r.Int();
      m_nInitial = r.Int();
      m_nPageStep = r.Int();
      m_bHorizontal = uint8_t(r.Int() != 0);
      m_bInverted = uint8_t(r.Int() == 0);
    } else if (SameKeyword(word, "BITMAPS")) {
      m_TrackName = r.Word().c_str();
      m_ThumbName = r.Word().c_str();
    } else if (SameKeyword(word, "CURSORZONE")) {
      // Kept as half extents because OnMouseMove compares them with the pointer's distance from
      // the slider's centre.
      m_nZoneHalfWidth = r.Int() / 2;
      m_nZoneHalfHeight = r.Int() / 2;
    } else if (SameKeyword(word, "BOUTONHAUT") || SameKeyword(word, "BOUTONBAS")) {
      const bool haut = SameKeyword(word, "BOUTONHAUT");
      const std::string name = r.Word();
      (haut ? m_nHautStep : m_nBasStep) = r.Int();
      // Only a button is adopted: another widget of that name would not click.
      CWidgetObjet* found = GetRoot() ? GetRoot()->FindByName(name.c_str()) : nullptr;
      // The button must already be under the root when this section is parsed. The step has been
      // read by then, so it is kept even if no button is found.
      if (auto* button = dynamic_cast<CWidgetBouton*>(found)) {
        AddChild(button);
        m_bHasButtons = 1;
        if (haut) {
          m_pHaut = button;
          m_bHasHaut = 1;
        } else {
          m_pBas = button;
          m_bHasBas = 1;
        }
      }
    } else if (SameKeyword(word, "OFFSETX")) {
      // Used on horizontal sliders only: it shortens the travel at both ends and shifts the
      // thumb's start.
      m_nMargin = r.Int();
    }
  }
}

void CWidgetSlider::AfterParse() {
  m_nPosition = Saturate(int64_t(m_nInitial) - m_nMin);
  // Both ends count: a range of -5 to 5 has 11 positions.
  m_nCount = Saturate(int64_t(m_nMax) - m_nMin + 1);
  m_pTrack = AddSprite(m_TrackName, 1, false, true, 0, nullptr, nullptr);
  m_pThumb = AddSprite(m_ThumbName, 2, false, true, 0, nullptr, nullptr);
  if (m_pThumb) {
    const platform::Size size = GetSpriteSize(m_pThumb);
    m_nHitHalfHeight = int32_t(uint32_t(size.cy) / 2);
    m_nHitHalfWidth = int32_t(uint32_t(size.cx) / 2);
  } else {
    // With no thumb sprite the hit box shrinks to the single point of the thumb's centre.
    m_nHitHalfHeight = m_nHitHalfWidth = 0;
  }
  Layout();
}

// Spreads the positions over the travel left to the thumb's centre. A vertical slider 200 high
// with a thumb of 20 and 10 positions has 180 / 9 = 20 pixels per position, so position 3 puts the
// centre at 10 + 60 = 70 below the top.
void CWidgetSlider::Recompute() {
  m_nCentreX = m_Rect.left + GetWidth() / 2;
  m_nCentreY = m_Rect.top + GetHeight() / 2;
  const platform::Size thumb = GetSpriteSize(m_pThumb);
  // One position (or none, from a range written backwards) has no span to share: the thumb
  // stays at the track start and no pointer position moves it.
  const int64_t gaps = int64_t(m_nCount) - 1;
  auto perPosition = [&](int64_t span) { return gaps > 0 ? float(span) / float(gaps) : 0.0f; };
  if (m_bHorizontal) {
    m_fPixelsPerPosition = perPosition(int64_t(GetWidth()) - thumb.cx - 2 * int64_t(m_nMargin));
    m_nHalfThumbWidth = thumb.cx / 2;
    m_nTrackStartX = m_Rect.left + m_nHalfThumbWidth;
    m_nThumbY = m_nCentreY;
  } else {
    m_fPixelsPerPosition = perPosition(int64_t(GetHeight()) - thumb.cy);
    m_nHalfThumbHeight = thumb.cy / 2;
    m_nTrackStartY = m_Rect.top + m_nHalfThumbHeight;
    m_nThumbX = m_nCentreX;
  }
  m_fPositionsPerPixel = m_fPixelsPerPosition != 0 ? 1.0f / m_fPixelsPerPosition : 0.0f;
  const int32_t old = m_nPosition;
  // No valid position is -1, so SetPosition cannot return early and the thumb is placed again even
  // at the same index. Each Layout or Refresh therefore reports SLIDER_NEWVALUE, and a listener
  // that lays the slider out in response would recurse.
  m_nPosition = -1;
  SetPosition(old);
}

void CWidgetSlider::SetPosition(int32_t p) {
  const int32_t last = m_nCount > 1 ? m_nCount - 1 : 0;
  if (p < 0) p = 0;
  if (p > last) p = last;
  // An unchanged index sends no event, so pushing against either end of the track is silent.
  if (p == m_nPosition) return;
  m_nPosition = p;
  const int32_t offset = Truncate(float(p) * m_fPixelsPerPosition);
  if (m_bHorizontal)
    m_nThumbX = Saturate(int64_t(offset) + m_nMargin + m_nTrackStartX);
  else
    m_nThumbY = Saturate(int64_t(offset) + m_nTrackStartY);
  PlaceSprite(m_pThumb, {m_nThumbX, m_nThumbY}, true);
  // Sent after the index and the thumb are updated, so a listener that calls GetValue reads the
  // new value.
  OnEvent(this, SLIDER_NEWVALUE, GetValue(), 0);
}

// An inverted slider counts down from the maximum: with a range of 1 to 10, position 0 is value 10
// and position 9 is value 1. SetValue applies the reverse mapping.
int32_t CWidgetSlider::GetValue() const {
  return m_bInverted ? Saturate(int64_t(m_nMax) - m_nPosition)
                     : Saturate(int64_t(m_nMin) + m_nPosition);
}

void CWidgetSlider::SetValue(int32_t value) {
  SetPosition(m_bInverted ? Saturate(int64_t(m_nMax) - value) : Saturate(int64_t(value) - m_nMin));
}

// Leaves the pixels per position as they were, so the caller has to run Layout afterwards for the
// thumb to match a new count, as the list box does. The value is reported even if the index comes
// out the same.
void CWidgetSlider::SetRange(int32_t count, int32_t pageStep, int32_t value) {
  m_nCount = m_nMax = count;
  m_nPageStep = pageStep;
  m_nMin = 1;
  m_nPosition = -1;
  SetValue(value);
}

void CWidgetSlider::SetMax(int32_t maximum) {
  if (maximum == m_nMax) return;
  m_nMax = m_nCount = maximum;
  m_nMin = 1;
  Layout();
  // From -1, GetValue falls just outside the range, 0 or maximum + 1 when inverted, and SetValue
  // clamps either one to position 0. The index is first, so an inverted slider then reads its
  // maximum.
  m_nPosition = -1;
  SetValue(GetValue());
}

void CWidgetSlider::Refresh() {
  CWidgetObjet::Refresh();
  Recompute();
}

void CWidgetSlider::Layout() {
  CWidgetObjet::Layout();
  m_bPressed = 0;
  SetSpritesVisible(false);
  SetSpriteVisible(m_pTrack, true);
  SetSpriteVisible(m_pThumb, true);
  Recompute();
  // The buttons sit outside the rectangle, each touching its edge: a button 16 wide to the left is
  // centred 8 pixels before it.
  const int32_t midX = m_Rect.left + GetWidth() / 2, midY = m_Rect.top + GetHeight() / 2;
  if (m_bHorizontal) {
    if (m_pHaut) m_pHaut->MoveTo({m_Rect.left - m_pHaut->GetWidth() / 2, midY}, true);
    if (m_pBas) m_pBas->MoveTo({m_Rect.left + GetWidth() + m_pBas->GetWidth() / 2, midY}, true);
  } else {
    if (m_pHaut) m_pHaut->MoveTo({midX, m_Rect.top - m_pHaut->GetHeight() / 2}, true);
    if (m_pBas) m_pBas->MoveTo({midX, m_Rect.top + GetHeight() + m_pBas->GetHeight() / 2}, true);
  }
}

bool CWidgetSlider::OverThumb(int32_t x, int32_t y) const {
  return std::llabs(int64_t(x) - m_nThumbX) <= m_nHitHalfWidth &&
         std::llabs(int64_t(y) - m_nThumbY) <= m_nHitHalfHeight;
}

void CWidgetSlider::TrackClick(int32_t x, int32_t y) {
  // The hit half height on both orientations, as the track has always measured it.
  const int64_t h = m_nHitHalfHeight;
  const int32_t pointer = m_bHorizontal ? x : y;
  // A reference, so the tests after SetPosition see the thumb's new place. If the page step
  // carried the thumb past the pointer, the hold ends; otherwise the repeat would page back and
  // forth around it. A thumb at 50 paged by 60 towards a pointer at 100 lands on 110 and stops.
  const int32_t& thumb = m_bHorizontal ? m_nThumbX : m_nThumbY;
  if (pointer > thumb + h) {
    SetPosition(Saturate(int64_t(m_nPosition) + m_nPageStep));
    if (thumb > pointer) Stop();
  } else if (pointer < thumb - h) {
    SetPosition(Saturate(int64_t(m_nPosition) - m_nPageStep));
    if (thumb < pointer) Stop();
  }
}

uint8_t CWidgetSlider::OnLButtonDown(int32_t x, int32_t y, int32_t mod) {
  const uint8_t taken = CWidgetObjet::OnLButtonDown(x, y, mod);
  if (!HitTest(x, y)) return taken;
  m_bPressed = 1;
  if (OverThumb(x, y)) {
    m_bDragging = 1;
  } else {
    m_PressTime = Widgets().Now();
    m_bRepeating = 0;
    // Comes last because it may call Stop, which must not be undone by setting the press flags
    // afterwards.
    TrackClick(x, y);
  }
  return 1;
}

uint8_t CWidgetSlider::OnLButtonUp(int32_t x, int32_t y, int32_t mod) {
  const uint8_t taken = CWidgetObjet::OnLButtonUp(x, y, mod);
  if (!m_bPressed) return taken;
  Stop();
  return 1;
}

uint8_t CWidgetSlider::OnMouseMove(int32_t x, int32_t y, int32_t mod) {
  CWidgetObjet::OnMouseMove(x, y, mod);
  if (!m_bEnabled || !m_bVisible || !m_bPressed) return 0;
  if (m_bDragging) {
    // The thumb follows the pointer only inside the zone around the slider's centre. Leaving it
    // ends the press, and coming back does not resume the drag.
    if (std::llabs(int64_t(x) - m_nCentreX) <= m_nZoneHalfWidth &&
        std::llabs(int64_t(y) - m_nCentreY) <= m_nZoneHalfHeight) {
      const float along =
          m_bHorizontal
              ? float(x - m_Rect.left) + m_fPixelsPerPosition * 0.5f - float(m_nHalfThumbWidth)
              : float(y - m_Rect.top) + m_fPixelsPerPosition * 0.5f - float(m_nHalfThumbHeight);
      // The half position added above makes the truncation pick the nearest position. On a
      // vertical slider with 20 pixels per position and a half thumb of 10, a pointer 72 below the
      // top gives 72 / 20 = 3.6, so position 3, whose centre is at 70.
      SetPosition(Truncate(along * m_fPositionsPerPixel));
    } else {
      Stop();
    }
  } else if (OverThumb(x, y)) {
    // A press begun on the track becomes a drag once the pointer is over the thumb, and Update
    // then stops paging.
    m_bDragging = 1;
  }
  return 0;
}

void CWidgetSlider::Update() {
  CWidgetObjet::Update();
  if (!m_bEnabled || !m_bVisible || !m_bPointerInside || !m_bPressed || m_bDragging) return;
  // The update that finds the delay elapsed only sets the flag; paging starts with the next one.
  // It pauses while the pointer is outside the slider.
  if (m_bRepeating)
    TrackClick(m_Pointer.x, m_Pointer.y);
  else if (Widgets().Now() - m_PressTime >= m_RepeatDelay)
    m_bRepeating = 1;
}

void CWidgetSlider::Step() {
  const int64_t step = m_bHorizontal ? -int64_t(m_nBasStep) : int64_t(m_nBasStep);
  // The sum is made in 64 bits and SetPosition clamps it, so a step larger than the room left goes
  // to the end.
  SetPosition(Saturate(m_nPosition + step));
}

void CWidgetSlider::StepBack() {
  const int64_t step = m_bHorizontal ? int64_t(m_nHautStep) : -int64_t(m_nHautStep);
  SetPosition(Saturate(m_nPosition + step));
}

uint8_t CWidgetSlider::OnEvent(CWidgetObjet* widget, int32_t type, int32_t a, int32_t b) {
  if (type == BOUTON_CLIC && widget) {
    if (widget == m_pBas)
      StepBack();
    else if (widget == m_pHaut)
      Step();
  }
  return CWidgetObjet::OnEvent(widget, type, a, b);
}

void CWidgetSlider::EnableButton(CWidgetBouton* button, uint8_t on) {
  if (!button || button->IsEnabled() == (on != 0)) return;
  // A held button is released before its state changes, so it is not left pressed once disabled. A
  // null button or one already in the wanted state is left alone.
  if (button->IsPressed()) button->Release();
  button->SetFlagDeep(on ? 1 : 0);
}

void CWidgetSlider::EnableHautButton(uint8_t on) { EnableButton(m_pHaut, on); }
void CWidgetSlider::EnableBasButton(uint8_t on) { EnableButton(m_pBas, on); }
