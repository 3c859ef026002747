#include "render/Fade16.h"

#include <algorithm>

#include "framework/Clock.h"
#include "image/Span16.h"

namespace {

// The part of every picture that the fade covers.
struct FadeArea {
  int32_t left = 0, top = 0, width = 0, height = 0;

  // Keeps the area inside a picture; a picture that is not a locked 16-bit one empties it.
  void FitInside(const CImage& image) {
    if (image.BytesPerPixel() != 2 || !image.Pixels()) {
      width = height = 0;
      return;
    }
    width = std::min(width, int32_t(image.Width()) - left);
    height = std::min(height, int32_t(image.Height()) - top);
  }
  bool Empty() const { return width <= 0 || height <= 0; }
};

uint16_t* At(const CImage& image, const FadeArea& area) {
  return reinterpret_cast<uint16_t*>(image.PixelAddress(area.left, area.top));
}

}  // namespace

CFade16::CFade16(bool r5g6b5) { BuildFadeTables(r5g6b5); }

void CFade16::Start(int32_t mode, int32_t duration, bool fine, uint32_t colour) {
  m_nMode = mode;
  m_nDuration = duration;
  m_bFine = fine;
  m_nColor = colour;
  m_nLevel = -1;
}

void CFade16::SetFade(int32_t duration, bool fine) {
  Start(FADE_PICTURES, duration, fine, m_nColor);
}

void CFade16::SetFadeFromColor(int32_t duration, bool fine, uint32_t colour) {
  Start(FADE_FROM_COLOR, duration, fine, colour);
}

void CFade16::SetFadeToColor(int32_t duration, bool fine, uint32_t colour) {
  Start(FADE_TO_COLOR, duration, fine, colour);
}

bool CFade16::Step(CImage& destination, const CImage& a, const CImage* b, const CRect* clip) {
  const int32_t max = m_bFine ? 63 : 31;
  // A duration of 0 or below (other than one level per step) has no time to fade in: the fade
  // is over at once rather than dividing by it.
  bool over = false;
  if (m_nDuration == -1) {
    ++m_nLevel;
  } else if (m_nDuration <= 0) {
    m_nLevel = 0;
    over = true;
  } else if (m_nLevel == -1) {
    m_dStartTime = Vexagen::GetTime();
    m_nLevel = 0;
  } else {
    double level = (Vexagen::GetTime() - m_dStartTime) * max * 1000.0 / m_nDuration;
    m_nLevel = level >= max + 1 ? max + 1 : int32_t(level);  // no overflow after long waits
  }
  over = over || m_nLevel > max;

  FadeArea area{0, 0, int32_t(a.Width()), int32_t(a.Height())};
  if (clip)
    area = {clip->left, clip->top, clip->right - clip->left + 1, clip->bottom - clip->top + 1};
  if (area.left < 0) area.width += area.left, area.left = 0;
  if (area.top < 0) area.height += area.top, area.top = 0;
  area.FitInside(destination);
  area.FitInside(a);
  if (m_nMode == FADE_PICTURES) {
    if (b)
      area.FitInside(*b);
    else
      area.width = 0;
  }

  if (!area.Empty()) {
    uint16_t* d = At(destination, area);
    const int32_t dp = destination.Pitch();
    const uint16_t* pa = At(a, area);
    const int32_t ap = a.Pitch();
    const auto w = uint32_t(area.width), h = uint32_t(area.height);
    // A fine level L draws half the pixels at L / 2: even ones for even L, odd ones for odd L.
    auto cross = [&](int32_t level) {
      const uint16_t* pb = At(*b, area);
      const uint32_t l = uint32_t(level);
      if (!m_bFine)
        CrossFade16(d, dp, pa, ap, pb, b->Pitch(), w, h, l);
      else if (l % 2 == 0)
        CrossFade16Even(d, dp, pa, ap, pb, b->Pitch(), w, h, l / 2);
      else
        CrossFade16Odd(d, dp, pa, ap, pb, b->Pitch(), w, h, l / 2);
    };
    auto toColour = [&](int32_t level) {
      const uint32_t l = uint32_t(level);
      if (!m_bFine)
        FadeToColor16(d, dp, pa, ap, m_nColor, w, h, l);
      else if (l % 2 == 0)
        FadeToColor16Even(d, dp, pa, ap, m_nColor, w, h, l / 2);
      else
        FadeToColor16Odd(d, dp, pa, ap, m_nColor, w, h, l / 2);
    };
    // The final frame is the top level: picture B, picture A without colour, or the colour.
    const int32_t level = over ? max : m_nLevel;
    switch (m_nMode) {
      case FADE_PICTURES:
        cross(level);
        break;
      case FADE_FROM_COLOR:
        toColour(max - level);
        break;
      default:
        toColour(level);
        break;
    }
  }
  return !over;
}

void ResetFadeTables() { SharedFadeTables().layout = -1; }
