#pragma once
// Screen fades of 16-bit pictures: picture to picture, a solid colour into a picture, or a
// picture out to a solid colour, over a time or one level per step. The scaling goes through the
// shared fade tables of the image module, built for the screen's format.
#include <cstdint>

#include "image/Image.h"
#include "image/Rect.h"

enum : int32_t {
  FADE_PICTURES = 0,    // picture A to picture B
  FADE_FROM_COLOR = 1,  // the colour into picture A
  FADE_TO_COLOR = 2,    // picture A out to the colour
};

class CFade16 {
 public:
  // Builds the shared tables for r5g6b5 (true) or r5g5b5 unless they already hold that format;
  // every fade then draws with them.
  explicit CFade16(bool r5g6b5);

  // Duration in milliseconds, or -1 for one level per step; fine: 63 levels instead of 31.
  void SetFade(int32_t duration, bool fine);
  // The colour is a pixel value in the screen's format.
  void SetFadeFromColor(int32_t duration, bool fine, uint32_t colour);
  void SetFadeToColor(int32_t duration, bool fine, uint32_t colour);

  // Draws the current frame into the destination and returns true while the fade runs; draws the
  // final frame and returns false once it is over. Picture B is read by picture-to-picture fades
  // only. Every picture is read through its own pitch; the clip rectangle (inclusive) limits the
  // pixels drawn, else the whole of picture A is. Nothing is drawn where a picture is missing or
  // smaller than the area.
  bool Step(CImage& destination, const CImage& a, const CImage* b, const CRect* clip);

  int32_t Mode() const { return m_nMode; }
  int32_t Level() const { return m_nLevel; }

 private:
  void Start(int32_t mode, int32_t duration, bool fine, uint32_t colour);

  int32_t m_nMode = FADE_PICTURES;
  double m_dStartTime = 0;
  int32_t m_nLevel = -1;
  int32_t m_nDuration = 0;
  uint32_t m_nColor = 0;
  bool m_bFine = false;
};

// Tests: forgets the shared tables, so the next fade builds them anew.
void ResetFadeTables();
