/*
 * Turns coordinates into a pixel address, inclusive end points into a length and a colour into a
 * 16-bit value, then leaves the storing to the span routines. The value follows ScreenPixelFormat
 * and not the image's own format, so the image must share the screen's layout.
 */
#include "image/Pixel16.h"

#include "image/Span16.h"

CPixelFormat ScreenPixelFormat;
CPixelFormat KeyedTexturePixelFormat;
CPixelFormat AlphaTexturePixelFormat;
bool SoftwareRendering = false;

namespace {

uint16_t* Address(CImage& image, int32_t x, int32_t y) {
  return reinterpret_cast<uint16_t*>(image.PixelAddress(x, y));
}

// The colour's alpha byte has no effect, as PackColor reads only the low three bytes. Until the
// display set-up fills the format, its flags are zero and the result is 0.
uint32_t Packed(const CColor32& colour) { return PackColor(ScreenPixelFormat, colour); }

// Runs given backwards cover nothing.
uint32_t RunLength(int32_t first, int32_t last) {
  // Both ends count, so 3 to 7 is 5 pixels. The 64-bit difference cannot overflow for far-apart
  // ends.
  return last < first ? 0 : uint32_t(int64_t(last) - first + 1);
}

}  // namespace

void PutPixel16(uint16_t* pixel, uint32_t value) { StorePixel16(pixel, value); }

void BlendPixel16(uint16_t* pixel, uint32_t value, uint32_t mask) {
  BlendStore16(pixel, value, mask);
}

uint32_t ScreenBlendMask() {
  return ScreenPixelFormat == CPixelFormat(PFID_R5G5B5) ? BlendMask555 : BlendMask565;
}

void PlotPixel16(CImage& image, const CColor32& colour, int32_t x, int32_t y) {
  PutPixel16(Address(image, x, y), Packed(colour));
}

void BlendPlotPixel16(CImage& image, const CColor32& colour, int32_t x, int32_t y) {
  BlendPixel16(Address(image, x, y), Packed(colour), ScreenBlendMask());
}

void HLine16(CImage& image, const CColor32& colour, int32_t x1, int32_t x2, int32_t y) {
  FillSpan16(Address(image, x1, y), RunLength(x1, x2), Packed(colour));
}

void BlendHLine16(CImage& image, const CColor32& colour, int32_t x1, int32_t x2, int32_t y) {
  BlendSpan16(Address(image, x1, y), RunLength(x1, x2), Packed(colour), ScreenBlendMask());
}

void VLine16(CImage& image, const CColor32& colour, int32_t y1, int32_t y2, int32_t x) {
  // The pitch is already counted in pixels, which suits a uint16_t pointer, so it is passed on
  // without scaling to bytes.
  FillColumn16(Address(image, x, y1), image.Pitch(), RunLength(y1, y2), Packed(colour));
}

void BlendVLine16(CImage& image, const CColor32& colour, int32_t y1, int32_t y2, int32_t x) {
  BlendColumn16(Address(image, x, y1), image.Pitch(), RunLength(y1, y2), Packed(colour),
                ScreenBlendMask());
}
