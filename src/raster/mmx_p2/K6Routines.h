/*
 * Declares the triangle, step and span entry points for the K6-3D rows, most of them generated by
 * macros so that names and signatures stay uniform. Each group has a triangle routine without
 * arguments and a step routine that receives a left edge, a right edge and an end row. The spans
 * below them all share one signature, two column bounds and two edges, which is also how WalkRows
 * calls ctx.spanRoutine. The textured spans come from a single list whose second column names the
 * group a span belongs to, while the depth-only and shadow spans are declared by hand outside that
 * list.
 */
#pragma once
// The K6-3D class rows (class word 0x610, the depth-only pair and the shadow row 0x2010): the
// MMX class's set-up, stepping and pixel operations, computed in single precision rounded to
// nearest with the processor's reciprocal estimate in place of every division and conversions
// that saturate by sign. The processor's packed instructions do not exist here: plain float
// arithmetic is the same operation lane by lane. The step routine hands the columns to the span
// as arguments only (spanStart and spanEnd stay as they were).
#include <cstdint>

#include "raster/mmx_p2/MxRoutines.h"

// Triangle and step routines, one pair per group.
#define RASTER_K6_DECLARE_GROUP(name) \
  void Triangle##name##K63D();        \
  void Step##name##K63D(RasterEdge* left, RasterEdge* right, int32_t endRow);
// Pasting turns Linear into TriangleLinearK63D and StepLinearK63D; the macro body ends in a
// semicolon, so these lines carry none. The step parameters match the call DrawFanTriangle makes
// through ctx.stepRoutine: left edge, right edge and the smaller of their two end rows. Edges
// below the middle vertex are not among the arguments; WalkEdges, the portable counterpart, takes
// those from lowerLeftEdge and lowerRightEdge in the shared context. The first eight groups
// combine with or without Zi32, Linear or FastPerspective, and plain or Gouraud, and must stay
// spelled exactly as in the second column of RASTER_K6_SPANS.
RASTER_K6_DECLARE_GROUP(Linear)
RASTER_K6_DECLARE_GROUP(FastPerspective)
RASTER_K6_DECLARE_GROUP(LinearGouraud)
RASTER_K6_DECLARE_GROUP(FastPerspectiveGouraud)
RASTER_K6_DECLARE_GROUP(Zi32Linear)
RASTER_K6_DECLARE_GROUP(Zi32FastPerspective)
RASTER_K6_DECLARE_GROUP(Zi32LinearGouraud)
RASTER_K6_DECLARE_GROUP(Zi32FastPerspectiveGouraud)
RASTER_K6_DECLARE_GROUP(ZOnly)
RASTER_K6_DECLARE_GROUP(Shadow)
#undef RASTER_K6_DECLARE_GROUP

// Depth-only spans: the start depth in single precision, saturating at 2147483647; the entry
// takes the depth (z >> 16 for 16-bit entries) when it is at least the entry.
void Zi32b15K63D(int32_t first, int32_t end, RasterEdge* left, RasterEdge* right);
// With 32-bit entries the depth is compared unshifted, so this span separates depths that the
// 16-bit form treats as equal. For example, depth 0x00012345 loses against a 32-bit entry of
// 0x00012346, but shifted right by 16 it becomes 1 and passes against a 16-bit entry of 1.
// Equality passes in both forms, so drawing the same surface twice writes it again. The saturation
// limit 2147483647 shifts down to 32767, the largest value the 16-bit form can store. The column
// range must be taken from first and end, because spanStart and spanEnd in the context may still
// describe an earlier span.
void Zi32b32K63D(int32_t first, int32_t end, RasterEdge* left, RasterEdge* right);
// The shadow test of the K6-3D row (stored name "ShadowFlatK63D").
void ShadowFlatK63D(int32_t first, int32_t end, RasterEdge* left, RasterEdge* right);

// z x 2^31 by adding 31 to the exponent of a single, truncated: 24 significant bits; 1.0 or more
// gives 2147483647, -1.0 or less -2147483648, NaN -2147483648.
int32_t K6DepthScaled(float value);

// The 104 textured spans: (flags, group, span) per row, in the order of the table's 0x610 block,
// each named by its row's stored name. The flags carry the mode.
#define RASTER_K6_SPANS(X)                                                                         \
  X(0x10810e, Zi32LinearGouraud, Zi32Texture8LinearGouraudmono1516K63D)                            \
  X(0x4030810e, Zi32FastPerspectiveGouraud, Zi32Texture8FastPerspectiveGouraudmono1516K63D)        \
  X(0x50810e, Zi32LinearGouraud, Zi32Texture8LinearOpacityGouraudmono1516K63D)                     \
  X(0x4070810e, Zi32FastPerspectiveGouraud, Zi32Texture8FastPerspectiveOpacityGouraudmono1516K63D) \
  X(0x200810e, Zi32Linear, Zi32Texture8LinearAddTransparency1516K63D)                              \
  X(0x4220810e, Zi32FastPerspective, Zi32Texture8FastPerspectiveAddTransparency1516K63D)           \
  X(0x1010810e, Zi32LinearGouraud, Zi32Texture8LinearVarTransparencyGouraudmono1516K63D)           \
  X(0x5030810e, Zi32FastPerspectiveGouraud,                                                        \
    Zi32Texture8FastPerspectiveVarTransparencyGoudmono1516K63D)                                    \
  X(0x1050810e, Zi32LinearGouraud, Zi32Texture8LinearVarTransparencyOpacityGouraudmono1516K63D)    \
  X(0x5070810e, Zi32FastPerspectiveGouraud,                                                        \
    Zi32Texture8FastPerspectiveVarTransparencyOpacityGoudm156K6)                                   \
  X(0x810e, Zi32Linear, Zi32Texture8Linear1516K63D)                                                \
  X(0x4020810e, Zi32FastPerspective, Zi32Texture8FastPerspective1516K63D)                          \
  X(0x40810e, Zi32Linear, Zi32Texture8LinearOpacity1516K63D)                                       \
  X(0x4060810e, Zi32FastPerspective, Zi32Texture8FastPerspectiveOpacity1516K63D)                   \
  X(0x210810e, Zi32LinearGouraud, Zi32Texture8LinearAddTransparencyGouraudmono1516K63D)            \
  X(0x4230810e, Zi32FastPerspectiveGouraud,                                                        \
    Zi32Texture8FastPerspectiveAddTransparencyGoudmono1516K63D)                                    \
  X(0x400810e, Zi32Linear, Zi32Texture8LinearSrcSubDestTransparency1516K63D)                       \
  X(0x4420810e, Zi32FastPerspective, Zi32Texture8FastPerspectiveSrcSubDestTransparency1516K63D)    \
  X(0x800810e, Zi32Linear, Zi32Texture8LinearDestSubSrcTransparency1516K63D)                       \
  X(0x4820810e, Zi32FastPerspective, Zi32Texture8FastPerspectiveDestSubSrcTransparency1516K63D)    \
  X(0x1200810e, Zi32Linear, Zi32Texture8LinearAddVarTransparency1516K63D)                          \
  X(0x5220810e, Zi32FastPerspective, Zi32Texture8FastPerspectiveAddVarTransparency1516K63D)        \
  X(0x1400810e, Zi32Linear, Zi32Texture8LinearSrcSubDestVarTransparency1516K63D)                   \
  X(0x5420810e, Zi32FastPerspective, Zi32Texture8FastPerspectiveSrcSubDestVarTransparency1516II)   \
  X(0x1800810e, Zi32Linear, Zi32Texture8LinearDestSubSrcVarTransparency1516K63D)                   \
  X(0x5820810e, Zi32FastPerspective, Zi32Texture8FastPerspectiveDestSubSrcVarTransparency1516II)   \
  X(0x12008008, Linear, Texture8LinearAddVarTransparency1516K63D)                                  \
  X(0x5220800a, FastPerspective, Texture8FastPerspectiveAddVarTransparency1516K63D)                \
  X(0x14008008, Linear, Texture8LinearSrcSubDestVarTransparency1516K63D)                           \
  X(0x5420800a, FastPerspective, Texture8FastPerspectiveSrcSubDestVarTransparency1516K63D)         \
  X(0x18008008, Linear, Texture8LinearDestSubSrcVarTransparency1516K63D)                           \
  X(0x5820800a, FastPerspective, Texture8FastPerspectiveDestSubSrcVarTransparency1516K63D)         \
  X(0x108008, LinearGouraud, Texture8LinearGouraudmono1516K63D)                                    \
  X(0x4030800a, FastPerspectiveGouraud, Texture8FastPerspectiveGouraudmono1516K63D)                \
  X(0x508008, LinearGouraud, Texture8LinearGouraudmonoOpacity1516K63D)                             \
  X(0x4070800a, FastPerspectiveGouraud, Texture8FastPerspectiveOpacityGouraudmono1516K63D)         \
  X(0x2008008, Linear, Texture8LinearAddTransparency1516K63D)                                      \
  X(0x4220800a, FastPerspective, Texture8FastPerspectiveAddTransparency1516K63D)                   \
  X(0x10108008, LinearGouraud, Texture8LinearVarTransparencyGouraudmono1516K63D)                   \
  X(0x5030800a, FastPerspectiveGouraud, Texture8FastPerspectiveVarTransparencyGouraudmono1516K63D) \
  X(0x10508008, LinearGouraud, Texture8LinearVarTransparencyOpacityGouraudmono1516K63D)            \
  X(0x5070800a, FastPerspectiveGouraud,                                                            \
    Texture8FastPerspectiveVarTransparencyOpacityGourdmon5K63D)                                    \
  X(0x8008, Linear, Texture8Linear1516K63D)                                                        \
  X(0x4020800a, FastPerspective, Texture8FastPerspective1516K63D)                                  \
  X(0x408008, Linear, Texture8LinearOpacity1516K63D)                                               \
  X(0x4060800a, FastPerspective, Texture8FastPerspectiveOpacity1516K63D)                           \
  X(0x2108008, LinearGouraud, Texture8LinearAddTransparencyGouraudmono1516K63D)                    \
  X(0x4230800a, FastPerspectiveGouraud, Texture8FastPerspectiveAddTransparencyGouraudmono1516K63D) \
  X(0x4008008, Linear, Texture8LinearSrcSubDestTransparency1516K63D)                               \
  X(0x4420800a, FastPerspective, Texture8FastPerspectiveSrcSubDestTransparency1516K63D)            \
  X(0x8008008, Linear, Texture8LinearDestSubSrcTransparency1516K63D)                               \
  X(0x4820800a, FastPerspective, Texture8FastPerspectiveDestSubSrcTransparency1516K63D)            \
  X(0x10010e, Zi32LinearGouraud, Zi32Texture16LinearGouraudmono1516K63D)                           \
  X(0x4030010e, Zi32FastPerspectiveGouraud, Zi32Texture16FastPerspectiveGouraudmono1516K63D)       \
  X(0x50010e, Zi32LinearGouraud, Zi32Texture16LinearOpacityGouraudmono1516K63D)                    \
  X(0x4070010e, Zi32FastPerspectiveGouraud,                                                        \
    Zi32Texture16FastPerspectiveOpacityGouraudmono1516K63D)                                        \
  X(0x200010e, Zi32Linear, Zi32Texture16LinearAddTransparency1516K63D)                             \
  X(0x4220010e, Zi32FastPerspective, Zi32Texture16FastPerspectiveAddTransparency1516K63D)          \
  X(0x1010010e, Zi32LinearGouraud, Zi32Texture16LinearVarTransparencyGouraudmono1516K63D)          \
  X(0x5030010e, Zi32FastPerspectiveGouraud,                                                        \
    Zi32Texture16FastPerspectiveVarTransparencyGoudmono1516K63D)                                   \
  X(0x1050010e, Zi32LinearGouraud, Zi32Texture16LinearVarTransparencyOpacityGouraudmono1516II)     \
  X(0x5070010e, Zi32FastPerspectiveGouraud,                                                        \
    Zi32Texture16FastPerspectiveVarTransparencyOpacitGoudm156K6)                                   \
  X(0x10e, Zi32Linear, Zi32Texture16Linear1516K63D)                                                \
  X(0x4020010e, Zi32FastPerspective, Zi32Texture16FastPerspective1516K63D)                         \
  X(0x40010e, Zi32Linear, Zi32Texture16LinearOpacity1516K63D)                                      \
  X(0x4060010e, Zi32FastPerspective, Zi32Texture16FastPerspectiveOpacity1516K63D)                  \
  X(0x210010e, Zi32LinearGouraud, Zi32Texture16LinearAddTransparencyGouraudmono1516K63D)           \
  X(0x4230010e, Zi32FastPerspectiveGouraud,                                                        \
    Zi32Texture16FastPerspectiveAddTransparencyGoudmono1516II)                                     \
  X(0x400010e, Zi32Linear, Zi32Texture16LinearSrcSubDestTransparency1516K63D)                      \
  X(0x4420010e, Zi32FastPerspective, Zi32Texture16FastPerspectiveSrcSubDestTransparency1516K63D)   \
  X(0x800010e, Zi32Linear, Zi32Texture16LinearDestSubSrcTransparency1516K63D)                      \
  X(0x4820010e, Zi32FastPerspective, Zi32Texture16FastPerspectiveDestSubSrcTransparency1516K63D)   \
  X(0x1200010e, Zi32Linear, Zi32Texture16LinearAddVarTransparency1516K63D)                         \
  X(0x5220010e, Zi32FastPerspective, Zi32Texture16FastPerspectiveAddVarTransparency1516K63D)       \
  X(0x1400010e, Zi32Linear, Zi32Texture16LinearSrcSubDestVarTransparency1516K63D)                  \
  X(0x5420010e, Zi32FastPerspective, Zi32Texture16FastPerspectiveSrcSubDestVarTransparency1516K6)  \
  X(0x1800010e, Zi32Linear, Zi32Texture16LinearDestSubSrcVarTransparency1516K63D)                  \
  X(0x5820010e, Zi32FastPerspective, Zi32Texture16FastPerspectiveDestSubSrcVarTransparency1516K6)  \
  X(0x12000008, Linear, Texture16LinearAddVarTransparency1516K63D)                                 \
  X(0x5220000a, FastPerspective, Texture16FastPerspectiveAddVarTransparency1516K63D)               \
  X(0x14000008, Linear, Texture16LinearSrcSubDestVarTransparency1516K63D)                          \
  X(0x5420000a, FastPerspective, Texture16FastPerspectiveSrcSubDestVarTransparency1516K63D)        \
  X(0x18000008, Linear, Texture16LinearDestSubSrcVarTransparency1516K63D)                          \
  X(0x5820000a, FastPerspective, Texture16FastPerspectiveDestSubSrcVarTransparency1516K63D)        \
  X(0x100008, LinearGouraud, Texture16LinearGouraudmono1516K63D)                                   \
  X(0x4030000a, FastPerspectiveGouraud, Texture16FastPerspectiveGouraudmono1516K63D)               \
  X(0x500008, LinearGouraud, Texture16LinearGouraudmonoOpacity1516K63D)                            \
  X(0x4070000a, FastPerspectiveGouraud, Texture16FastPerspectiveOpacityGouraudmono1516K63D)        \
  X(0x2000008, Linear, Texture16LinearAddTransparency1516K63D)                                     \
  X(0x4220000a, FastPerspective, Texture16FastPerspectiveAddTransparency1516K63D)                  \
  X(0x10100008, LinearGouraud, Texture16LinearVarTransparencyGouraudmono1516K63D)                  \
  X(0x5030000a, FastPerspectiveGouraud,                                                            \
    Texture16FastPerspectiveVarTransparencyGouraudmono1516K63D)                                    \
  X(0x10500008, LinearGouraud, Texture16LinearVarTransparencyOpacityGouraudmono1516K63D)           \
  X(0x5070000a, FastPerspectiveGouraud,                                                            \
    Texture16FastPerspectiveVarTransparencyOpacityGourdmon5K63D)                                   \
  X(0x8, Linear, Texture16Linear1516K63D)                                                          \
  X(0x4020000a, FastPerspective, Texture16FastPerspective1516K63D)                                 \
  X(0x400008, Linear, Texture16LinearOpacity1516K63D)                                              \
  X(0x4060000a, FastPerspective, Texture16FastPerspectiveOpacity1516K63D)                          \
  X(0x2100008, LinearGouraud, Texture16LinearAddTransparencyGouraudmono1516K63D)                   \
  X(0x4230000a, FastPerspectiveGouraud,                                                            \
    Texture16FastPerspectiveAddTransparencyGouraudmono1516K63D)                                    \
  X(0x4000008, Linear, Texture16LinearSrcSubDestTransparency1516K63D)                              \
  X(0x4420000a, FastPerspective, Texture16FastPerspectiveSrcSubDestTransparency1516K63D)           \
  X(0x8000008, Linear, Texture16LinearDestSubSrcTransparency1516K63D)                              \
  X(0x4820000a, FastPerspective, Texture16FastPerspectiveDestSubSrcTransparency1516K63D)

// Only the third column is used here; flags and group are accepted because every row of
// RASTER_K6_SPANS passes three arguments to whatever macro is given as X. The row X(0x8008,
// Linear, Texture8Linear1516K63D) therefore becomes a declaration of Texture8Linear1516K63D with
// the common span signature. The semicolon belongs in the body, since the list puts no separator
// between rows. Names are taken whole and not pasted from parts because the stored names are
// irregular: some end in K63D, others in K6 or II, and some shorten Gouraud to Goud or Gourd, so
// they cannot be derived from flags and group.
#define RASTER_K6_DECLARE_SPAN(flags, group, name) \
  void name(int32_t first, int32_t end, RasterEdge* left, RasterEdge* right);
// Expands to 104 declarations: 52 Texture8 rows, then 52 Texture16 rows, each half starting with
// its 26 Zi32 rows. A repeated row would still compile here, as a function may be declared twice
// with the same signature, and a misspelled name would also pass as a new function, so neither
// mistake shows up at this point. Flags, group and name have to agree within a row: 0x8008 is
// Linear and 0x108008 is LinearGouraud, differing only in 0x100000, while 0x8 is the Texture16
// partner of 0x8008. The list macro stays defined after this, so an including file can expand it
// again with its own three-argument macro.
RASTER_K6_SPANS(RASTER_K6_DECLARE_SPAN)
#undef RASTER_K6_DECLARE_SPAN
