#pragma once
// The object through which callers program the rasterizer: bind images, set the clip rectangle,
// the colour, the key and the blend factors, then select a routine record by feature flags. Every
// state programs the one RasterContext, so a state that draws re-binds and re-selects after another
// one has drawn.
//
// Drawing protocol: SetTarget (null for a depth-only pass), SetZBuffer, SetClipRect, lock the
// images, Begin; per material the Set... calls then SelectRoutine(flags); per polygon fill the
// vertex list and, with three vertices or more, call DrawTriangle when curFlags has 0x40000000,
// else Raster.triangleRoutine; End, unlock.
#include <cstdint>

#include "image/Image.h"
#include "image/PixelFormat.h"
#include "image/Rect.h"
#include "raster/RasterContext.h"

// The processor feature word the routines are chosen by (the identification instruction's
// feature bits). The application installs the framework's word; until then it is read from the
// platform's processor. nullptr goes back to that default.
using RasterFeatureSource = uint32_t (*)();
void SetRasterFeatureSource(RasterFeatureSource source);
uint32_t RasterProcessorFeatures();

class RasterState {
 public:
  // Zeroes the fields, invalidates the shared selection, sets the processor class from
  // RasterProcessorFeatures and selects record 0.
  RasterState();

  void Begin();
  void End() { active = 0; }

  void SetClipRect(const CRect& rect);
  void SetColor(uint32_t argb);
  void SetColorKey(uint32_t argb);
  void SetColorKeyIndex(int index);
  // Each factor x 32, truncated; the fourth value (alpha) is not used.
  void SetBlendFactors(float red, float green, float blue, float alpha);

  void SetTarget(CImage* image);
  void SetZBuffer(CImage* image);
  void SetTexture(CImage* image);
  void SetPalette(CImage* image);

  void SelectRoutine(uint32_t flags, uint32_t classWord);
  void SelectRoutine(uint32_t flags) { SelectRoutine(flags, ClassWord()); }
  void SetCpuClass(uint32_t cpuFeatures);
  CPixelFormat& GetZBufferFormat(CPixelFormat& out) const;

  // Draws the vertex list with the selected record or, when the first vertex's x lies within 32
  // pixels of both others', with the Linear twin just before it.
  void DrawTriangle();

  uint32_t ClassWord() const { return uint32_t(cpuClass) | uint32_t(targetClass) << 8; }

  const RasterRoutine* routine = nullptr;
  uint8_t active = 0;
  CImage* zBuffer = nullptr;
  CImage* texture = nullptr;
  CImage* palette = nullptr;
  CRect clip;
  uint32_t available = 0;
  uint8_t cpuClass = 0;
  uint8_t targetClass = 0;
  uint8_t classPadding[2] = {0, 0};
  uint32_t zFormat = 0;
  uint32_t color = 0;
  uint32_t colorKey = 0;

 private:
  void LoadRecord(const RasterRoutine& record);
};
