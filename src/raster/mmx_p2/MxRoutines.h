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

// The Pentium II/III twins (class 0x628): the same operations, except that left and right are
// chosen by comparing values as numbers (ties fixed per case, slopes for a lone lower section)
// and the first column is clamped against clipLeftF before its truncation.
void TriangleLinearII();
void StepLinearII(RasterEdge* left, RasterEdge* right, int32_t endRow);
void TriangleFastPerspectiveII();
void StepFastPerspectiveII(RasterEdge* left, RasterEdge* right, int32_t endRow);
void TriangleLinearGouraudII();
void StepLinearGouraudII(RasterEdge* left, RasterEdge* right, int32_t endRow);
void TriangleFastPerspectiveGouraudII();
void StepFastPerspectiveGouraudII(RasterEdge* left, RasterEdge* right, int32_t endRow);
void TriangleZi32LinearII();
void StepZi32LinearII(RasterEdge* left, RasterEdge* right, int32_t endRow);
void TriangleZi32FastPerspectiveII();
void StepZi32FastPerspectiveII(RasterEdge* left, RasterEdge* right, int32_t endRow);
void TriangleZi32LinearGouraudII();
void StepZi32LinearGouraudII(RasterEdge* left, RasterEdge* right, int32_t endRow);
void TriangleZi32FastPerspectiveGouraudII();
void StepZi32FastPerspectiveGouraudII(RasterEdge* left, RasterEdge* right, int32_t endRow);
// Depth-only drawing: depth is the only interpolant and the target is never touched.
void TriangleZOnlyMX();
void StepZOnlyMX(RasterEdge* left, RasterEdge* right, int32_t endRow);
void TriangleZOnlyII();
void StepZOnlyII(RasterEdge* left, RasterEdge* right, int32_t endRow);
// Shadow drawing (rows 209 and 212): x is the only interpolant; the step routine keeps the shadow
// forms of the current row (lanes 0, 2, 3 of shadowRow) and advances them with every row.
void TriangleShadowII();
void StepShadowII(RasterEdge* left, RasterEdge* right, int32_t endRow);
// The shadow tests at the column itself: "ShadowFlatPII" in 53-bit arithmetic with exact
// divisions, "ShadowFlatP!!!" (ShadowFlatP3) in single precision with the SSE reciprocal
// estimate, both rounding toward zero. A pixel is painted with the flat colour when the map's
// depth minus the pixel's light depth exceeds the bias; pixels without scene depth or projected
// outside the map stay as they are.
void ShadowFlatPII(int32_t first, int32_t end, RasterEdge* left, RasterEdge* right);
void ShadowFlatP3(int32_t first, int32_t end, RasterEdge* left, RasterEdge* right);
// ShadowFlatP3's scalar twin: one column at a time, the same bits (ShadowFlatP3 runs four
// columns in SSE lanes where the host has them).
void ShadowFlatP3_C(int32_t first, int32_t end, RasterEdge* left, RasterEdge* right);
// Depth-only spans: the entry takes the depth (z >> 16 for 16-bit entries) when it is at least
// the entry, so an equal depth is rewritten unchanged.
void Zi32b15AsmMMX3(int32_t first, int32_t end, RasterEdge* left, RasterEdge* right);
void Zi32b32AsmMMX3(int32_t first, int32_t end, RasterEdge* left, RasterEdge* right);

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

// The 72 blend spans: (flags, group, span) per row, in the order of the table's 0x604 block. The
// flags carry the mode (several stored names are cut short, so the name is not parsed).
#define RASTER_MX_BLEND_SPANS(X)                                                                   \
  X(0x200810e, Zi32Linear, Zi32Texture8LinearAddTransparency1516MX)                                \
  X(0x4220810e, Zi32FastPerspective, Zi32Texture8FastPerspectiveAddTransparency1516MX)             \
  X(0x1010810e, Zi32LinearGouraud, Zi32Texture8LinearVarTransparencyGouraudmono1516MX)             \
  X(0x5030810e, Zi32FastPerspectiveGouraud,                                                        \
    Zi32Texture8FastPerspectiveVarTransparencyGoudmono1516MX)                                      \
  X(0x1050810e, Zi32LinearGouraud, Zi32Texture8LinearVarTransparencyOpacityGouraudmono1516MX)      \
  X(0x5070810e, Zi32FastPerspectiveGouraud,                                                        \
    Zi32Texture8FastPerspectiveVarTransparencyOpacityGoudm156MX)                                   \
  X(0x210810e, Zi32LinearGouraud, Zi32Texture8LinearAddTransparencyGouraudmono1516MX)              \
  X(0x4230810e, Zi32FastPerspectiveGouraud,                                                        \
    Zi32Texture8FastPerspectiveAddTransparencyGoudmono1516MX)                                      \
  X(0x400810e, Zi32Linear, Zi32Texture8LinearSrcSubDestTransparency1516MX)                         \
  X(0x4420810e, Zi32FastPerspective, Zi32Texture8FastPerspectiveSrcSubDestTransparency1516MX)      \
  X(0x800810e, Zi32Linear, Zi32Texture8LinearDestSubSrcTransparency1516MX)                         \
  X(0x4820810e, Zi32FastPerspective, Zi32Texture8FastPerspectiveDestSubSrcTransparency1516MX)      \
  X(0x1200810e, Zi32Linear, Zi32Texture8LinearAddVarTransparency1516MX)                            \
  X(0x5220810e, Zi32FastPerspective, Zi32Texture8FastPerspectiveAddVarTransparency1516MX)          \
  X(0x1400810e, Zi32Linear, Zi32Texture8LinearSrcSubDestVarTransparency1516MX)                     \
  X(0x5420810e, Zi32FastPerspective, Zi32Texture8FastPerspectiveSrcSubDestVarTransparency1516MX)   \
  X(0x1800810e, Zi32Linear, Zi32Texture8LinearDestSubSrcVarTransparency1516MX)                     \
  X(0x5820810e, Zi32FastPerspective, Zi32Texture8FastPerspectiveDestSubSrcVarTransparency1516MX)   \
  X(0x12008008, Linear, Texture8LinearAddVarTransparency1516MX)                                    \
  X(0x5220800a, FastPerspective, Texture8FastPerspectiveAddVarTransparency1516MX)                  \
  X(0x14008008, Linear, Texture8LinearSrcSubDestVarTransparency1516MX)                             \
  X(0x5420800a, FastPerspective, Texture8FastPerspectiveSrcSubDestVarTransparency1516MX)           \
  X(0x18008008, Linear, Texture8LinearDestSubSrcVarTransparency1516MX)                             \
  X(0x5820800a, FastPerspective, Texture8FastPerspectiveDestSubSrcVarTransparency1516MX)           \
  X(0x2008008, Linear, Texture8LinearAddTransparency1516MX)                                        \
  X(0x4220800a, FastPerspective, Texture8FastPerspectiveAddTransparency1516MX)                     \
  X(0x10108008, LinearGouraud, Texture8LinearVarTransparencyGouraudmono1516MX)                     \
  X(0x5030800a, FastPerspectiveGouraud, Texture8FastPerspectiveVarTransparencyGouraudmono1516MX)   \
  X(0x10508008, LinearGouraud, Texture8LinearVarTransparencyOpacityGouraudmono1516MX)              \
  X(0x5070800a, FastPerspectiveGouraud, Texture8FastPerspectiveVarTransparencyOpacityGourdmon5MX)  \
  X(0x2108008, LinearGouraud, Texture8LinearAddTransparencyGouraudmono1516MX)                      \
  X(0x4230800a, FastPerspectiveGouraud, Texture8FastPerspectiveAddTransparencyGouraudmono1516MX)   \
  X(0x4008008, Linear, Texture8LinearSrcSubDestTransparency1516MX)                                 \
  X(0x4420800a, FastPerspective, Texture8FastPerspectiveSrcSubDestTransparency1516MX)              \
  X(0x8008008, Linear, Texture8LinearDestSubSrcTransparency1516MX)                                 \
  X(0x4820800a, FastPerspective, Texture8FastPerspectiveDestSubSrcTransparency1516MX)              \
  X(0x200010e, Zi32Linear, Zi32Texture16LinearAddTransparency1516MX)                               \
  X(0x4220010e, Zi32FastPerspective, Zi32Texture16FastPerspectiveAddTransparency1516MX)            \
  X(0x1010010e, Zi32LinearGouraud, Zi32Texture16LinearVarTransparencyGouraudmono1516MX)            \
  X(0x5030010e, Zi32FastPerspectiveGouraud,                                                        \
    Zi32Texture16FastPerspectiveVarTransparencyGoudmono1516MX)                                     \
  X(0x1050010e, Zi32LinearGouraud, Zi32Texture16LinearVarTransparencyOpacityGouraudmono1516MX)     \
  X(0x5070010e, Zi32FastPerspectiveGouraud,                                                        \
    Zi32Texture16FastPerspectiveVarTransparencyOpacitGoudm156MX)                                   \
  X(0x210010e, Zi32LinearGouraud, Zi32Texture16LinearAddTransparencyGouraudmono1516MX)             \
  X(0x4230010e, Zi32FastPerspectiveGouraud,                                                        \
    Zi32Texture16FastPerspectiveAddTransparencyGoudmono1516MX)                                     \
  X(0x400010e, Zi32Linear, Zi32Texture16LinearSrcSubDestTransparency1516MX)                        \
  X(0x4420010e, Zi32FastPerspective, Zi32Texture16FastPerspectiveSrcSubDestTransparency1516MX)     \
  X(0x800010e, Zi32Linear, Zi32Texture16LinearDestSubSrcTransparency1516MX)                        \
  X(0x4820010e, Zi32FastPerspective, Zi32Texture16FastPerspectiveDestSubSrcTransparency1516MX)     \
  X(0x1200010e, Zi32Linear, Zi32Texture16LinearAddVarTransparency1516MX)                           \
  X(0x5220010e, Zi32FastPerspective, Zi32Texture16FastPerspectiveAddVarTransparency1516MX)         \
  X(0x1400010e, Zi32Linear, Zi32Texture16LinearSrcSubDestVarTransparency1516MX)                    \
  X(0x5420010e, Zi32FastPerspective, Zi32Texture16FastPerspectiveSrcSubDestVarTransparency1516MX)  \
  X(0x1800010e, Zi32Linear, Zi32Texture16LinearDestSubSrcVarTransparency1516MX)                    \
  X(0x5820010e, Zi32FastPerspective, Zi32Texture16FastPerspectiveDestSubSrcVarTransparency1516MX)  \
  X(0x12000008, Linear, Texture16LinearAddVarTransparency1516MX)                                   \
  X(0x5220000a, FastPerspective, Texture16FastPerspectiveAddVarTransparency1516MX)                 \
  X(0x14000008, Linear, Texture16LinearSrcSubDestVarTransparency1516MX)                            \
  X(0x5420000a, FastPerspective, Texture16FastPerspectiveSrcSubDestVarTransparency1516MX)          \
  X(0x18000008, Linear, Texture16LinearDestSubSrcVarTransparency1516MX)                            \
  X(0x5820000a, FastPerspective, Texture16FastPerspectiveDestSubSrcVarTransparency1516MX)          \
  X(0x2000008, Linear, Texture16LinearAddTransparency1516MX)                                       \
  X(0x4220000a, FastPerspective, Texture16FastPerspectiveAddTransparency1516MX)                    \
  X(0x10100008, LinearGouraud, Texture16LinearVarTransparencyGouraudmono1516MX)                    \
  X(0x5030000a, FastPerspectiveGouraud, Texture16FastPerspectiveVarTransparencyGouraudmono1516MX)  \
  X(0x10500008, LinearGouraud, Texture16LinearVarTransparencyOpacityGouraudmono1516MX)             \
  X(0x5070000a, FastPerspectiveGouraud, Texture16FastPerspectiveVarTransparencyOpacityGourdmon5MX) \
  X(0x2100008, LinearGouraud, Texture16LinearAddTransparencyGouraudmono1516MX)                     \
  X(0x4230000a, FastPerspectiveGouraud, Texture16FastPerspectiveAddTransparencyGouraudmono1516MX)  \
  X(0x4000008, Linear, Texture16LinearSrcSubDestTransparency1516MX)                                \
  X(0x4420000a, FastPerspective, Texture16FastPerspectiveSrcSubDestTransparency1516MX)             \
  X(0x8000008, Linear, Texture16LinearDestSubSrcTransparency1516MX)                                \
  X(0x4820000a, FastPerspective, Texture16FastPerspectiveDestSubSrcTransparency1516MX)

#define RASTER_MX_DECLARE_SPAN(group, name) \
  void name(int32_t first, int32_t end, RasterEdge* left, RasterEdge* right);
RASTER_MX_OPAQUE_SPANS(RASTER_MX_DECLARE_SPAN)
#undef RASTER_MX_DECLARE_SPAN
#define RASTER_MX_DECLARE_BLEND_SPAN(flags, group, name) \
  void name(int32_t first, int32_t end, RasterEdge* left, RasterEdge* right);
RASTER_MX_BLEND_SPANS(RASTER_MX_DECLARE_BLEND_SPAN)
#undef RASTER_MX_DECLARE_BLEND_SPAN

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

// What a blend span puts on top of its shaded texel.
enum class MxBlend {
  Opaque,
  Add,          // target + texel, saturated per channel
  SrcSub,       // texel - target, clamped at 0
  DestSub,      // target - texel, clamped at 0
  AddVar,       // target + weighted texel
  SrcSubVar,    // weighted texel (clamped) - target
  DestSubVar,   // target - weighted texel (clamped)
  Interpolate,  // target moved toward the texel by the factor / 32
};

// The layout and factor words a blend reads, as the target and factor set-up store them.
struct MxBlendInputs {
  uint16_t redBlueMask = 0, greenMask = 0;  // 0xF81F, 0x07E0 (5-6-5) or 0x7C1F, 0x03E0 (5-5-5)
  uint16_t redBlueFill = 0, greenFill = 0;  // 0x00E0, 0xF800 or 0x80E0, 0xFC00
  uint16_t red = 0, green = 0, blue = 0;    // factors, 32 = weight 1
};
// Blends texel t (already looked up and shaded) onto target pixel d with packed saturating
// lane operations; scalar and SSE2 lanes give the same bits.
uint16_t MxBlendPixel(MxBlend mode, uint16_t d, uint16_t t, const MxBlendInputs& in,
                      MxPixelPath path);
