#pragma once
// Drawing primitives for 16-bit images in the screen's layout: pixels and horizontal or vertical
// runs, opaque or as a 50 % blend. The colour (alpha, red, green, blue from the high byte down)
// is packed to ScreenPixelFormat on every call. Nothing is locked, clipped or checked.
#include <cstdint>

#include "image/Image.h"
#include "image/PixelFormat.h"

// Display choices, set by the display set-up when it opens and read by textures, the renderer,
// backgrounds and sprites. All are zero until then.
// Pixel format of the back buffer.
extern CPixelFormat ScreenPixelFormat;
// Texture format for colour-keyed (one-bit alpha) textures, and the one with the most alpha bits.
extern CPixelFormat KeyedTexturePixelFormat;
extern CPixelFormat AlphaTexturePixelFormat;
// True when the game draws with the software rasterizer and textures load into memory images.
extern bool SoftwareRendering;

// Stores one pixel / blends one pixel.
void PutPixel16(uint16_t* pixel, uint32_t value);
void BlendPixel16(uint16_t* pixel, uint32_t value, uint32_t mask);
// 0x7BDE when the screen is r5g5b5, 0xF7DE otherwise.
uint32_t ScreenBlendMask();

void PlotPixel16(CImage& image, const CColor32& colour, int32_t x, int32_t y);
void BlendPlotPixel16(CImage& image, const CColor32& colour, int32_t x, int32_t y);
void HLine16(CImage& image, const CColor32& colour, int32_t x1, int32_t x2, int32_t y);
void BlendHLine16(CImage& image, const CColor32& colour, int32_t x1, int32_t x2, int32_t y);
void VLine16(CImage& image, const CColor32& colour, int32_t y1, int32_t y2, int32_t x);
void BlendVLine16(CImage& image, const CColor32& colour, int32_t y1, int32_t y2, int32_t x);
