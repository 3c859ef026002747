#pragma once
// Routines on raw 16-bit pixel memory (r5g6b5 or r5g5b5): fills, 50 % blends, darkening, a
// reversed row copy and the screen fades. Pitches are in pixels; colours are already packed.
// No image object, lock or allocation is involved.
#include <cstddef>
#include <cstdint>

// Blend masks: they clear the lowest bit of every channel so that halving cannot carry.
inline constexpr uint32_t BlendMask555 = 0x7BDE;
inline constexpr uint32_t BlendMask565 = 0xF7DE;

inline uint16_t Blend16(uint32_t pixel, uint32_t colour, uint32_t mask) {
  return uint16_t(((pixel & mask) >> 1) + ((colour & mask) >> 1));
}

void FillRect16(uint16_t* destination, int32_t pitch, uint32_t width, uint32_t height,
                uint32_t colour);
void DarkenRect16(uint16_t* destination, int32_t pitch, uint32_t width, uint32_t height,
                  uint32_t mask);
void FillSpan16(uint16_t* destination, uint32_t count, uint32_t colour);
void BlendSpan16(uint16_t* destination, uint32_t count, uint32_t colour, uint32_t mask);
void FillColumn16(uint16_t* destination, int32_t pitch, uint32_t count, uint32_t colour);
void BlendColumn16(uint16_t* destination, int32_t pitch, uint32_t count, uint32_t colour,
                   uint32_t mask);
void StorePixel16(uint16_t* destination, uint32_t colour);
void BlendStore16(uint16_t* destination, uint32_t colour, uint32_t mask);
// Source row i goes to destination row (rows - 1 - i); both blocks contiguous.
void CopyRowsFlipped(const void* source, void* destination, size_t bytesPerRow, uint32_t rows);

// Fade tables of the screen fade effect: 32 levels x 256 entries each, indexed by the pixel's
// low byte (blue), its high byte (red) and (pixel >> 5) & 0xFF (green). An entry holds the
// channel scaled by level / 32 at its bit position, shifted up by 16.
struct FadeTables {
  uint32_t low[32][256];
  uint32_t middle[32][256];
  uint32_t high[32][256];
  int layout = -1;  // -1 none, 0 r5g5b5, 1 r5g6b5
};
// The shared tables used by the fade routines.
FadeTables& SharedFadeTables();
// Builds the shared tables for a screen layout unless they already hold it.
void BuildFadeTables(bool r5g6b5);

void CrossFade16(uint16_t* destination, int32_t destinationPitch, const uint16_t* a, int32_t pitchA,
                 const uint16_t* b, int32_t pitchB, uint32_t width, uint32_t height,
                 uint32_t level);
void CrossFade16Even(uint16_t* destination, int32_t destinationPitch, const uint16_t* a,
                     int32_t pitchA, const uint16_t* b, int32_t pitchB, uint32_t width,
                     uint32_t height, uint32_t level);
void CrossFade16Odd(uint16_t* destination, int32_t destinationPitch, const uint16_t* a,
                    int32_t pitchA, const uint16_t* b, int32_t pitchB, uint32_t width,
                    uint32_t height, uint32_t level);
void FadeToColor16(uint16_t* destination, int32_t destinationPitch, const uint16_t* source,
                   int32_t sourcePitch, uint32_t colour, uint32_t width, uint32_t height,
                   uint32_t level);
void FadeToColor16Even(uint16_t* destination, int32_t destinationPitch, const uint16_t* source,
                       int32_t sourcePitch, uint32_t colour, uint32_t width, uint32_t height,
                       uint32_t level);
void FadeToColor16Odd(uint16_t* destination, int32_t destinationPitch, const uint16_t* source,
                      int32_t sourcePitch, uint32_t colour, uint32_t width, uint32_t height,
                      uint32_t level);
