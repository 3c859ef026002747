// The untextured portable spans (flat colour, depth only, flat with depth, shadow test) and the
// wireframe of record 0.
#include <algorithm>

#include "image/Draw.h"
#include "raster/RasterRoutines.h"

namespace {

uint16_t* TargetRow() { return reinterpret_cast<uint16_t*>(Raster.rowPtr); }
uint32_t* DepthRow32() { return reinterpret_cast<uint32_t*>(Raster.zRowPtr); }
uint16_t* DepthRow16() { return reinterpret_cast<uint16_t*>(Raster.zRowPtr); }

// Depth at the centre of the span's first pixel, in depth-buffer units.
uint32_t StartDepth() {
  const RasterEdge& left = *Raster.curLeftEdge;
  const float prestep = float(Raster.spanStart + 1) - left.x;
  return uint32_t(RasterTrunc(left.z + prestep * Raster.dzdx));
}

}  // namespace

void FlatC(int32_t, int32_t, RasterEdge*, RasterEdge*) {
  const uint16_t colour = uint16_t(Raster.packedColor);
  uint16_t* row = TargetRow();
  std::fill(row + Raster.spanStart, row + Raster.spanEnd, colour);
}

void Zi32FlatC(int32_t, int32_t, RasterEdge*, RasterEdge*) {
  const uint16_t colour = uint16_t(Raster.packedColor);
  const uint32_t step = Raster.dzdxFixed;
  uint16_t* row = TargetRow();
  uint32_t* depth = DepthRow32();
  uint32_t z = StartDepth();
  for (int32_t x = Raster.spanStart; x < Raster.spanEnd; ++x, z += step) {
    if (z > depth[x]) {
      row[x] = colour;
      depth[x] = z;
    }
  }
}

void Zi32b32C(int32_t, int32_t, RasterEdge*, RasterEdge*) {
  const uint32_t step = Raster.dzdxFixed;
  uint32_t* depth = DepthRow32();
  uint32_t z = StartDepth();
  for (int32_t x = Raster.spanStart; x < Raster.spanEnd; ++x, z += step)
    if (z > depth[x]) depth[x] = z;
}

void Zi32b15C(int32_t, int32_t, RasterEdge*, RasterEdge*) {
  const uint32_t step = Raster.dzdxFixed;
  uint16_t* depth = DepthRow16();
  uint32_t z = StartDepth();
  for (int32_t x = Raster.spanStart; x < Raster.spanEnd; ++x, z += step) {
    const uint16_t z16 = uint16_t(z >> 16);
    if (z16 > depth[x]) depth[x] = z16;
  }
}

void ShadowFlatC(int32_t, int32_t, RasterEdge*, RasterEdge*) {
  const RasterContext& c = Raster;
  const float ax = c.shadowCoef[1][2], bx = c.shadowCoef[1][3], cx = c.shadowCoef[1][0];
  const float pOff = c.shadowCoef[3][0], qOff = c.shadowCoef[3][2], rOff = c.shadowCoef[3][3];
  const float x = float(c.spanStart);
  float A = ax * x + c.shadowRow[2];
  float B = bx * x + c.shadowRow[3];
  float C = cx * x + c.shadowRow[0];
  const uint16_t colour = uint16_t(c.packedColor);
  const uint16_t* map = reinterpret_cast<const uint16_t*>(c.texPixels);
  uint16_t* row = TargetRow();
  const uint32_t* depth = DepthRow32();
  for (int32_t px = c.spanStart; px < c.spanEnd; ++px, A += ax, B += bx, C += cx) {
    // A depth of 0 (nothing drawn) gives an infinite w, which fails the bounds below.
    const float w = 1.0f / (float(depth[px]) * 4.656612873077393e-10f);
    const float P = w * C + pOff;
    const float Q = w * A + qOff;
    const float R = w * B + rOff;
    if (!(c.shadowXLow * P < Q && c.shadowXHigh * P > Q)) continue;
    if (!(c.shadowYLow * P < R && c.shadowYHigh * P > R)) continue;
    const float k = 1.0f / P;
    const int32_t column = RasterTrunc(Q * k + c.shadowOffsetX);
    const int32_t mapRow = RasterTrunc(R * k + c.shadowOffsetY);
    // The bounds test is strict in floating point, yet the truncated position can still land
    // one past the last column or row: test the integers against the map too.
    if (!map || uint32_t(column) >= c.texWidth || uint32_t(mapRow) >= c.texHeight) continue;
    const uint16_t d = map[ptrdiff_t(mapRow) * c.texPitch + column];
    if (d == 0) continue;
    if (RasterTrunc(float(d) - 32767.0f * k) > c.shadowBias) row[px] = colour;
  }
}

void DrawWireframe() {
  RasterContext& c = Raster;
  // With no target (an unserved depth-only request) there is nothing to draw lines into.
  if (!c.target) return;
  const int count = std::min(c.VertexCount(), RasterMaxVertices);
  const CRect clip(RasterTrunc(c.clipLeftF), c.clipTop, c.clipRightEnd - 1, c.clipBottomEnd - 1);
  auto point = [](const RasterVertex& v) { return CPoint{RasterTrunc(v.x), RasterTrunc(v.y)}; };
  const CPoint v0 = point(c.vertices[0]);
  for (int i = 2; i < count; ++i) {
    const CPoint p = point(c.vertices[i - 1]);
    const CPoint q = point(c.vertices[i]);
    DrawLine(*c.target, v0, p, clip, 0xffffffff);
    DrawLine(*c.target, p, q, clip, 0xffffffff);
    DrawLine(*c.target, q, v0, clip, 0xffffffff);
  }
}
