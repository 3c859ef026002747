#pragma once
// Blit and conversion: copies the common top-left area of two images, converting pixels between
// RGB formats of 8, 16, 24 and 32 bits, from 8-bit paletted pixels through a palette, and between
// depth formats. Unsupported format pairs copy nothing.
#include <cstdint>

#include "image/Image.h"
#include "image/Rect.h"

// Works on images that are already locked. The palette's first row holds its entries.
void ConvertImage(CImage& destination, CImage& source, CImage* palette, bool useKey, uint32_t key);
void ConvertDepthImage(CImage& destination, CImage& source);

// Lock what is not locked yet, convert, unlock what was locked here (destination first).
void BlitImage(CImage& destination, CImage& source, bool useKey, uint32_t key);
void CopyImage(CImage& destination, CImage& source);
void CopyImageKeyed(CImage& destination, CImage& source, uint32_t key);
void BlitPalettedImage(CImage& destination, CImage& source, CImage& palette, bool useKey,
                       uint32_t key);
void CopyPalettedImage(CImage& destination, CImage& source, CImage& palette);
void CopyPalettedImageKeyed(CImage& destination, CImage& source, CImage& palette, uint32_t key);

// Copies a rectangle between two 16-bit images of the same format, skipping source pixels equal
// to the key colour (a colour word packed into the source format).
void BlitRectTransparent(CImage& destination, const CRect& destinationRect, CImage& source,
                         const CRect& sourceRect, const CColor32& keyColour);

// The members of the family, one per (source, destination) depth pair.
void ConvertRgb8To16(CImage& d, CImage& s, bool useKey, uint32_t key);
void ConvertRgb8To24(CImage& d, CImage& s, bool useKey, uint32_t key);
void ConvertRgb8To32(CImage& d, CImage& s, bool useKey, uint32_t key);
void ConvertRgb16To8(CImage& d, CImage& s, bool useKey, uint32_t key);
void ConvertRgb16To16(CImage& d, CImage& s, bool useKey, uint32_t key);
void ConvertRgb16To24(CImage& d, CImage& s, bool useKey, uint32_t key);
void ConvertRgb16To32(CImage& d, CImage& s, bool useKey, uint32_t key);
void ConvertRgb24To8(CImage& d, CImage& s, bool useKey, uint32_t key);
void ConvertRgb24To16(CImage& d, CImage& s, bool useKey, uint32_t key);
void ConvertRgb24To24(CImage& d, CImage& s, bool useKey, uint32_t key);
void ConvertRgb24To32(CImage& d, CImage& s, bool useKey, uint32_t key);
void ConvertRgb32To8(CImage& d, CImage& s, bool useKey, uint32_t key);
void ConvertRgb32To16(CImage& d, CImage& s, bool useKey, uint32_t key);
void ConvertRgb32To24(CImage& d, CImage& s, bool useKey, uint32_t key);
void ConvertRgb32To32(CImage& d, CImage& s, bool useKey, uint32_t key);
void ConvertPal16To16(CImage& d, CImage& s, CImage* p, bool useKey, uint32_t key);
void ConvertPal16To24(CImage& d, CImage& s, CImage* p, bool useKey, uint32_t key);
void ConvertPal16To32(CImage& d, CImage& s, CImage* p, bool useKey, uint32_t key);
void ConvertPal24To8(CImage& d, CImage& s, CImage* p, bool useKey, uint32_t key);
void ConvertPal24To16(CImage& d, CImage& s, CImage* p, bool useKey, uint32_t key);
void ConvertPal24To24(CImage& d, CImage& s, CImage* p, bool useKey, uint32_t key);
void ConvertPal24To32(CImage& d, CImage& s, CImage* p, bool useKey, uint32_t key);
void ConvertPal32To8(CImage& d, CImage& s, CImage* p, bool useKey, uint32_t key);
void ConvertPal32To16(CImage& d, CImage& s, CImage* p, bool useKey, uint32_t key);
void ConvertPal32To24(CImage& d, CImage& s, CImage* p, bool useKey, uint32_t key);
void ConvertPal32To32(CImage& d, CImage& s, CImage* p, bool useKey, uint32_t key);
