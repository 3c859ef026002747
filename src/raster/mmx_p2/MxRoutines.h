#pragma once
// Triangle set-up, edge stepping and the opaque texel spans of the MMX-class rows (class word
// 0x604). They draw with their own arithmetic: 53-bit intermediates rounded toward zero, singles
// stored rounded toward zero, 32-level shading and their own perspective runs, so their pixels
// are not those of the portable rows of the same flags.
//
// The three levels talk through the context (gradients, clip, texture) and RasterScratch (edges,
// row addresses, fixed-point steps). The directed rounding is confined to each triangle routine:
// the caller's rounding mode and SSE control word are back as they were when it returns.
#include <cstdint>

#include "raster/RasterContext.h"

// The private block the triangle, step and span levels of these rows share.
struct RasterScratch {
  RasterEdge edges[3];
  int32_t vertexRow0 = 0, vertexRow1 = 0, vertexRow2 = 0;
  int32_t sampleRow = 0;
  RasterEdge* nextLeftEdge = nullptr;  // left edge of the second section; null with one section
  RasterEdge* nextRightEdge = nullptr;
  uint8_t* lineAddress = nullptr;   // first byte of the target row being drawn
  uint8_t* zLineAddress = nullptr;  // first byte of the depth row being drawn
  int32_t splitRow = 0;             // end row of the first section
  int32_t rowsLeft = 0;
  int32_t spanStart = 0;  // the span raises it by one: the centre of its first pixel
  int32_t spanEnd = 0;
  // Per-pixel steps in the spans' fixed forms.
  uint32_t uStepFixed = 0, vStepFixed = 0;  // trunc(gradient) * 64, modulo 2^32
  uint32_t uStepPair[2] = {}, vStepPair[2] = {};
  uint16_t intensityStepQuad[4] = {};  // 2 * trunc(intensity gradient), modulo 2^16
  uint32_t intensityStepFixed = 0;     // trunc(intensity gradient) & 0xFFFF
  uint32_t zStepFixed = 0;
};

extern RasterScratch MxScratch;

// Triangle routines: draw the polygon list as a fan around its first vertex.
void TriangleLinearMX();
void TriangleFastPerspectiveMX();
void TriangleLinearGouraudMX();
void TriangleFastPerspectiveGouraudMX();
void TriangleZi32LinearMX();
void TriangleZi32FastPerspectiveMX();
void TriangleZi32LinearGouraudMX();
void TriangleZi32FastPerspectiveGouraudMX();

// Step routines: gradients once per triangle, then the rows.
void StepLinearMX(RasterEdge* left, RasterEdge* right, int32_t endRow);
void StepFastPerspectiveMX(RasterEdge* left, RasterEdge* right, int32_t endRow);
void StepLinearGouraudMX(RasterEdge* left, RasterEdge* right, int32_t endRow);
void StepFastPerspectiveGouraudMX(RasterEdge* left, RasterEdge* right, int32_t endRow);
void StepZi32LinearMX(RasterEdge* left, RasterEdge* right, int32_t endRow);
void StepZi32FastPerspectiveMX(RasterEdge* left, RasterEdge* right, int32_t endRow);
void StepZi32LinearGouraudMX(RasterEdge* left, RasterEdge* right, int32_t endRow);
void StepZi32FastPerspectiveGouraudMX(RasterEdge* left, RasterEdge* right, int32_t endRow);

// The 32 opaque spans: (group, span) per row, in the order of the table's 0x604 block.
#define RASTER_MX_OPAQUE_SPANS(X)                                                     \
  X(Zi32LinearGouraud, Zi32Texture8LinearGouraudmono1516MX)                           \
  X(Zi32FastPerspectiveGouraud, Zi32Texture8FastPerspectiveGouraudmono1516MX)         \
  X(Zi32LinearGouraud, Zi32Texture8LinearOpacityGouraudmono1516MX)                    \
  X(Zi32FastPerspectiveGouraud, Zi32Texture8FastPerspectiveOpacityGouraudmono1516MX)  \
  X(Zi32Linear, Zi32Texture8Linear1516MX)                                             \
  X(Zi32FastPerspective, Zi32Texture8FastPerspective1516MX)                           \
  X(Zi32Linear, Zi32Texture8LinearOpacity1516MX)                                      \
  X(Zi32FastPerspective, Zi32Texture8FastPerspectiveOpacity1516MX)                    \
  X(LinearGouraud, Texture8LinearGouraudmono1516MX)                                   \
  X(FastPerspectiveGouraud, Texture8FastPerspectiveGouraudmono1516MX)                 \
  X(LinearGouraud, Texture8LinearGouraudmonoOpacity1516MX)                            \
  X(FastPerspectiveGouraud, Texture8FastPerspectiveOpacityGouraudmono1516MX)          \
  X(Linear, Texture8Linear1516MX)                                                     \
  X(FastPerspective, Texture8FastPerspective1516MX)                                   \
  X(Linear, Texture8LinearOpacity1516MX)                                              \
  X(FastPerspective, Texture8FastPerspectiveOpacity1516MX)                            \
  X(Zi32LinearGouraud, Zi32Texture16LinearGouraudmono1516MX)                          \
  X(Zi32FastPerspectiveGouraud, Zi32Texture16FastPerspectiveGouraudmono1516MX)        \
  X(Zi32LinearGouraud, Zi32Texture16LinearOpacityGouraudmono1516MX)                   \
  X(Zi32FastPerspectiveGouraud, Zi32Texture16FastPerspectiveOpacityGouraudmono1516MX) \
  X(Zi32Linear, Zi32Texture16Linear1516MX)                                            \
  X(Zi32FastPerspective, Zi32Texture16FastPerspective1516MX)                          \
  X(Zi32Linear, Zi32Texture16LinearOpacity1516MX)                                     \
  X(Zi32FastPerspective, Zi32Texture16FastPerspectiveOpacity1516MX)                   \
  X(LinearGouraud, Texture16LinearGouraudmono1516MX)                                  \
  X(FastPerspectiveGouraud, Texture16FastPerspectiveGouraudmono1516MX)                \
  X(LinearGouraud, Texture16LinearGouraudmonoOpacity1516MX)                           \
  X(FastPerspectiveGouraud, Texture16FastPerspectiveOpacityGouraudmono1516MX)         \
  X(Linear, Texture16Linear1516MX)                                                    \
  X(FastPerspective, Texture16FastPerspective1516MX)                                  \
  X(Linear, Texture16LinearOpacity1516MX)                                             \
  X(FastPerspective, Texture16FastPerspectiveOpacity1516MX)

#define RASTER_MX_DECLARE_SPAN(group, name) \
  void name(int32_t first, int32_t end, RasterEdge* left, RasterEdge* right);
RASTER_MX_OPAQUE_SPANS(RASTER_MX_DECLARE_SPAN)
#undef RASTER_MX_DECLARE_SPAN

// Pixel arithmetic of the spans, in two implementations giving the same bits: plain integer code
// and SSE2 (which every x86-64 processor has). The spans use SSE2 where it is built in, unless a
// test or benchmark asks for the scalar path.
enum class MxPixelPath { Scalar, Sse2 };
void SetMxPixelPath(MxPixelPath path);
MxPixelPath GetMxPixelPath();
bool MxSse2Available();

// A 16-bit texel shaded to level 0..63 (levels above 31 come only from negative intensities) with
// the target's red-and-blue and green masks: each channel c becomes floor(c * level / 32); on a
// 5-5-5 target red loses its lowest bit first and bit 15 is cleared.
uint16_t MxShadeTexel(uint16_t texel, uint32_t level, uint16_t redBlueMask, uint16_t greenMask);
// Two texels at once through SSE2 (the scalar form where SSE2 is not built in).
void MxShadeTexelPairSse2(const uint16_t texels[2], const uint32_t levels[2], uint16_t redBlueMask,
                          uint16_t greenMask, uint16_t out[2]);
// A signed saturating pair step of the intensity lanes.
uint16_t MxAddSaturate(uint16_t lane, uint16_t step);

// Bits of a single-precision value ordered so that -0.0 lies below +0.0; true when a lies right
// of b, and on equal bit patterns when a has its sign bit set.
bool MxRightOf(float a, float b);
