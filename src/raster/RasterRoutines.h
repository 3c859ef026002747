#pragma once
// The routine table, its class index and the portable routines of the untextured rows.
#include <cstdint>

#include "raster/RasterContext.h"
#include "raster/RasterTexturedRows.h"

inline constexpr int RasterRoutineCount = 422;
extern const RasterRoutine RasterRoutineTable[RasterRoutineCount];
inline const RasterRoutine* RasterRoutineTableEnd() {
  return RasterRoutineTable + RasterRoutineCount;
}

// For each low byte of a class word, the first record of that processor class (the end of the
// table when none, and always for 0). Built on first use; never changes afterwards.
const RasterRoutine* const* RasterClassIndex();

// Portable triangle set-up and edge walking.
void DrawTriangleC();
void WalkEdges(RasterEdge* left, RasterEdge* right, int32_t endRow);
void WalkEdgesLower(int32_t firstRow, int32_t endRow, RasterEdge* left, RasterEdge* right);
// Fills one edge between two vertices (either order); false when the edge is empty.
bool SetupEdge(const RasterVertex& a, const RasterVertex& b, RasterEdge& edge,
               bool skipInterpolants);

// Untextured portable spans and record 0's triangle routine.
void FlatC(int32_t first, int32_t end, RasterEdge* left, RasterEdge* right);
void Zi32FlatC(int32_t first, int32_t end, RasterEdge* left, RasterEdge* right);
void Zi32b32C(int32_t first, int32_t end, RasterEdge* left, RasterEdge* right);
void Zi32b15C(int32_t first, int32_t end, RasterEdge* left, RasterEdge* right);
void ShadowFlatC(int32_t first, int32_t end, RasterEdge* left, RasterEdge* right);
void DrawWireframe();

// The textured spans of the portable rows, one per row, each drawing what its row's flags ask.
#define RASTER_DECLARE_TEXTURED_SPAN(flags, name) \
  void name(int32_t first, int32_t end, RasterEdge* left, RasterEdge* right);
RASTER_TEXTURED_ROWS(RASTER_DECLARE_TEXTURED_SPAN)
#undef RASTER_DECLARE_TEXTURED_SPAN

// The per-pixel reference of the textured spans: the same pixels and depth values as the span
// of a row with these flags, computed one pixel at a time by the plain formulas. Kept beside the
// fast spans as their twin (tests and benchmarks compare them).
void RasterTexturedSpanReference(uint32_t flags);
