#pragma once
// The one record every rasterizer routine works from. Routines take no arguments of their own
// (the processor-specific spans and steps are handed their edges, the portable ones read them here)
// and return nothing: whichever RasterState set a value last is what they draw with.
//
// Arithmetic of the portable routines: single-precision floats rounded to nearest (the
// floating-point environment is never touched), the perspective division in double, every
// float-to-integer conversion through RasterTrunc, fixed-point values in uint32_t.
#include <cstddef>
#include <cstdint>

#include "image/Image.h"

// Feature flags of requests and records.
enum : uint32_t {
  RASTER_FLAT = 0x1,
  RASTER_RHW = 0x2,             // interpolate the reciprocal depth
  RASTER_ZBUFFER = 0x4,         // a depth buffer takes part
  RASTER_TEXTURE = 0x8,         // a colour texture
  RASTER_TEXTURE_Z16 = 0x10,    // the texture is a 16-bit depth map
  RASTER_NEVER = 0x20,          // no record has it
  RASTER_ZI32 = 0x100,          // 32-bit depth values
  RASTER_B15 = 0x800,           // 16-bit depth values
  RASTER_TEXTURE_Z32 = 0x2000,  // the texture is a 32-bit depth map
  RASTER_PALETTED = 0x8000,     // texels are palette indexes
  RASTER_SHADOW = 0x10000,      // shadow test against a depth map
  RASTER_WIREFRAME = 0x40000,
  RASTER_RGB_SHADING = 0x80000,  // no record has it
  RASTER_GOURAUDMONO = 0x100000,
  RASTER_PERSPECTIVE = 0x200000,
  RASTER_OPACITY = 0x400000,
  RASTER_ADD = 0x2000000,
  RASTER_SRC_SUB_DEST = 0x4000000,
  RASTER_DEST_SUB_SRC = 0x8000000,
  RASTER_VAR = 0x10000000,
  RASTER_DRAW_THROUGH_STATE = 0x40000000,  // processor perspective rows: RasterState::DrawTriangle
  // Bits that need an image bound (the availability test) and the depth-format bits.
  RASTER_AVAILABILITY_MASK = 0xa03e,
  RASTER_DEPTH_FORMAT_MASK = 0x1fc6,
};

// Processor classes (low byte of a class word) and target classes (high byte).
enum : uint32_t {
  RASTER_CPU_PORTABLE = 0x01,
  RASTER_CPU_FPU = 0x02,
  RASTER_CPU_MMX = 0x04,
  RASTER_CPU_PENTIUM2 = 0x08,
  RASTER_CPU_K63D = 0x10,
  RASTER_CPU_PENTIUM3 = 0x20,
  RASTER_TARGET_8 = 0x01,
  RASTER_TARGET_R5G5B5 = 0x02,
  RASTER_TARGET_R5G6B5 = 0x04,
  RASTER_TARGET_24 = 0x08,
  RASTER_TARGET_32 = 0x10,
  RASTER_TARGET_OTHER16 = 0x20,
};

inline constexpr int RasterMaxVertices = 64;

// One vertex of the polygon list, nine floats. x, y in pixels (pixel centres at +0.5); rhw the
// reciprocal depth; u, v in texture repeats; c0..c3 colour channels in 0..1, c2 the intensity.
struct RasterVertex {
  float x = 0, y = 0, rhw = 0, u = 0, v = 0, c0 = 0, c1 = 0, c2 = 0, c3 = 0;
};
static_assert(sizeof(RasterVertex) == 36);

// One edge of the triangle being drawn. The largest finite float as slope marks an empty edge.
struct RasterEdge {
  int32_t start = 0;  // first row served
  int32_t end = 0;    // the row after the last
  float x = 0;        // x at the current row's centre line
  float z = 0;
  float slope = 0;  // dx/dy
  float dz = 0;
  float u = 0, v = 0;
  float du = 0, dv = 0;
  float intensity = 0;  // 0..32767
  float dIntensity = 0;
};

// One signature per level for every row: processor steps take the first section's edges and end
// row, processor spans the first and end column and the section's edges; the portable routines
// read the same values from the context and ignore the arguments.
using RasterTriangleRoutine = void (*)();
using RasterStepRoutine = void (*)(RasterEdge* left, RasterEdge* right, int32_t endRow);
using RasterSpanRoutine = void (*)(int32_t first, int32_t end, RasterEdge* left, RasterEdge* right);

struct RasterRoutine {
  uint32_t classWord;  // processor classes served in the low byte, target classes in the next
  uint32_t flags;
  RasterTriangleRoutine triangle;
  RasterStepRoutine step;  // null in record 0
  RasterSpanRoutine span;  // null in record 0
  const char* name;        // a label for traces; never compared
};

struct RasterContext {
  RasterContext() = default;
  // vertexEnd points into the object itself: a copy would point into the original.
  RasterContext(const RasterContext&) = delete;
  RasterContext& operator=(const RasterContext&) = delete;

  // Current selection.
  uint32_t curFlags = 0;
  uint32_t curClass = 0;
  RasterTriangleRoutine triangleRoutine = nullptr;
  RasterStepRoutine stepRoutine = nullptr;
  RasterSpanRoutine spanRoutine = nullptr;
  const char* routineName = nullptr;
  // False when the current selection fell to record 0 only because an image was not bound: the
  // same request then selects again, so binding the image first is enough to get its row.
  bool selectionCached = false;

  // Target.
  CImage* target = nullptr;
  int32_t targetPitch = 0;  // bytes per row
  uint8_t* targetBase = nullptr;
  uint32_t packedColor = 0;
  uint32_t packedKey = 0;
  uint32_t redMask = 0, greenMask = 0;
  uint32_t redCarry = 0, greenCarry = 0;
  uint64_t splitMask = 0, splitHighMask = 0;

  // Depth buffer.
  int32_t zPitch = 0;  // bytes per row
  uint8_t* zBase = nullptr;

  // Clip rectangle (ends exclusive).
  int32_t clipTop = 0;
  int32_t clipBottomEnd = 0;
  int32_t clipRightEnd = 0;
  float clipRightEndF = 0;
  int32_t clipLeft = 0;
  float clipLeftF = 0;
  // The float forms the processor set-up routines clip with.
  float clipBottomF = 0;
  float clipFarF = 0;
  float clipRightF2 = 0;  // read with clipLeftNegF as one 64-bit pair: keep them adjacent
  float clipLeftNegF = 0;

  // Texture.
  uint8_t* texPixels = nullptr;
  int32_t texPitch = 0;  // texels per row
  int32_t texPitchShift = 0;
  uint32_t texWidthNotMask = 0, texHeightNotMask = 0;
  uint32_t texWidth = 0, texHeight = 0;  // bounds of the shadow map read
  float uScale = 0, vScale = 0;
  uint64_t uMask = 0, vMask = 0;
  uint64_t texelShift = 0;

  // Palette of 8-bit texels: 16-bit entries in rows of paletteWidth, the shaded rows from row 3.
  uint8_t* palettePixels = nullptr;
  uint8_t* paletteShaded = nullptr;
  uint32_t paletteWidth = 0;

  // Blend factors (0..32).
  uint16_t blendRed = 0, blendGreen = 0, blendBlue = 0;
  uint64_t blendRedBlue = 0, blendGreenHigh = 0;

  // Polygon.
  RasterVertex vertices[RasterMaxVertices];
  RasterVertex* vertexEnd = vertices;
  RasterEdge edges[3];  // the portable set-up's long, upper and lower edges
  RasterEdge* leftEdge = nullptr;
  RasterEdge* rightEdge = nullptr;
  RasterEdge* lowerLeftEdge = nullptr;
  RasterEdge* lowerRightEdge = nullptr;
  RasterEdge* curLeftEdge = nullptr;

  // Span.
  uint8_t* rowPtr = nullptr;
  uint8_t* zRowPtr = nullptr;
  int32_t spanStart = 0;
  int32_t spanEnd = 0;

  // Gradients along x, per triangle.
  float dzdx = 0, dzdx32 = 0;
  uint32_t dzdxFixed = 0;
  float dudx = 0, dvdx = 0, dudx32 = 0, dvdx32 = 0;
  uint32_t dudxFixed = 0, dvdxFixed = 0;
  float didx = 0;
  uint32_t didxFixed = 0;

  // Shadow projection. Coefficient rows in lanes (C, 0, A, B): 0 per row, 1 per column,
  // 2 constants, 3 offsets (P, -, Q, R). shadowRow holds the forms at column 0 of the current row.
  float shadowCoef[4][4] = {};
  float shadowRow[4] = {};
  float shadowOffsetX = 0, shadowOffsetY = 0;
  float shadowXLow = 0, shadowXHigh = 0, shadowYLow = 0, shadowYHigh = 0;
  int32_t shadowBias = 0;

  // The polygon list: empty it, append the vertices of one convex polygon, draw when it holds
  // three or more.
  void ClearVertices() { vertexEnd = vertices; }
  int VertexCount() const { return int(vertexEnd - vertices); }
  // Appends a vertex; a 65th is never written (an assertion in debug builds).
  void AddVertex(const RasterVertex& vertex);
};

// The process-wide context.
extern RasterContext Raster;

// Puts the context back to its initial values (tests, and a display reset).
void ResetRasterContext();

// Float to signed 32-bit, rounding toward zero; NaN and values out of range give 0x80000000, as
// the processor's conversion does.
inline int32_t RasterTrunc(double value) {
  if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
  return int32_t(value);
}

// A row pointer moved by a byte count; a null base (nothing bound) stays null.
inline uint8_t* RasterAdvance(uint8_t* base, ptrdiff_t bytes) {
  return base ? base + bytes : nullptr;
}
