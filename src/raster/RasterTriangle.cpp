// Portable triangle set-up and edge walking: the polygon list is drawn as a fan around its first
// vertex; each triangle's edges are set up with a prestep from the true vertex, then walked row by
// row, each row clipped to the clip rectangle and handed to the span routine.
#include <algorithm>
#include <cfloat>

#include "raster/RasterRoutines.h"

namespace {

constexpr float kEmptySlope = FLT_MAX;
constexpr float kTriangleDepthUnits = 2147483648.0f;  // 2^31 per unit of rhw

bool Perspective(uint32_t flags) { return (flags & RASTER_PERSPECTIVE) && (flags & RASTER_RHW); }

void PrepareVertex(RasterVertex& v, uint32_t flags, float uScale, float vScale) {
  v.x += 0.5f;
  v.y += 0.5f;
  v.u *= uScale;
  v.v *= vScale;
  if (Perspective(flags)) {
    v.u *= v.rhw;
    v.v *= v.rhw;
  } else {
    v.rhw *= kTriangleDepthUnits;
  }
  if (flags & RASTER_GOURAUDMONO) {
    if (v.c2 > 1.0f) v.c2 = 1.0f;
    v.c0 *= 32767.0f;
    v.c1 *= 32767.0f;
    v.c2 *= 32767.0f;
    v.c3 *= 32767.0f;
  }
}

void MarkEmpty(RasterEdge& edge) {
  edge.slope = kEmptySlope;
  edge.start = edge.end = 0;
}

void DrawFanTriangle(RasterVertex* a, RasterVertex* p, RasterVertex* c) {
  RasterContext& ctx = Raster;
  // Order by y; the comparison order decides between equal values.
  RasterVertex *top, *middle, *bottom;
  if (a->y > p->y) {
    if (p->y > c->y) {
      top = c, middle = p, bottom = a;
    } else {
      top = p;
      if (c->y <= a->y)
        middle = c, bottom = a;
      else
        middle = a, bottom = c;
    }
  } else {
    if (p->y < c->y) {
      top = a, middle = p, bottom = c;
    } else {
      bottom = p;
      if (c->y < a->y)
        top = c, middle = a;
      else
        top = a, middle = c;
    }
  }
  // Of two vertices on one row, the left one is the top (at the top) or the bottom (at the bottom).
  if (middle->y == top->y && middle->x < top->x) std::swap(top, middle);
  if (middle->y == bottom->y && middle->x < bottom->x) std::swap(middle, bottom);

  RasterEdge& longEdge = ctx.edges[0];
  RasterEdge& upper = ctx.edges[1];
  RasterEdge& lower = ctx.edges[2];
  if (!SetupEdge(*top, *bottom, longEdge, false)) return;
  if (!SetupEdge(*top, *middle, upper, false)) {
    // Flat top, or the upper part outside the clip rows: one pair, chosen by x at the first row.
    if (!SetupEdge(*middle, *bottom, lower, false)) return;
    if (longEdge.x < lower.x) {
      ctx.leftEdge = &longEdge;
      ctx.rightEdge = &lower;
    } else {
      ctx.leftEdge = &lower;
      ctx.rightEdge = &longEdge;
    }
    ctx.lowerLeftEdge = ctx.lowerRightEdge = nullptr;
  } else {
    if (longEdge.slope < upper.slope) {
      ctx.leftEdge = &longEdge;
      ctx.rightEdge = &upper;
    } else {
      ctx.leftEdge = &upper;
      ctx.rightEdge = &longEdge;
    }
    // A middle vertex right of both others makes the lower edge a right edge: x is enough.
    const bool rightOnly = middle->x > top->x && middle->x > bottom->x;
    if (!SetupEdge(*middle, *bottom, lower, rightOnly)) {
      ctx.lowerLeftEdge = ctx.lowerRightEdge = nullptr;
    } else if (ctx.leftEdge->end > ctx.rightEdge->end) {
      ctx.lowerLeftEdge = ctx.leftEdge;
      ctx.lowerRightEdge = &lower;
    } else {
      ctx.lowerLeftEdge = &lower;
      ctx.lowerRightEdge = ctx.rightEdge;
    }
  }
  if (ctx.stepRoutine)
    ctx.stepRoutine(ctx.leftEdge, ctx.rightEdge, std::min(ctx.leftEdge->end, ctx.rightEdge->end));
}

// Rows [row, endRow) between two edges, with the gradients already set.
void WalkRows(int32_t row, int32_t endRow, RasterEdge* left, RasterEdge* right) {
  RasterContext& ctx = Raster;
  const uint32_t flags = ctx.curFlags;
  const int32_t clipLeft = RasterTrunc(ctx.clipLeftF);
  for (; row < endRow; ++row) {
    const int32_t start = std::max(RasterTrunc(left->x), clipLeft);
    const int32_t end = std::min(RasterTrunc(right->x), ctx.clipRightEnd);
    if (start < end) {
      ctx.spanStart = start;
      ctx.spanEnd = end;
      ctx.spanRoutine(start, end, left, right);
    }
    ctx.rowPtr = RasterAdvance(ctx.rowPtr, ctx.targetPitch);
    left->x += left->slope;
    right->x += right->slope;
    if (flags & (RASTER_RHW | RASTER_ZBUFFER)) ctx.zRowPtr = RasterAdvance(ctx.zRowPtr, ctx.zPitch);
    if (flags & RASTER_RHW) left->z += left->dz;
    if (flags & RASTER_TEXTURE) {
      left->u += left->du;
      left->v += left->dv;
    }
    if (flags & RASTER_GOURAUDMONO) left->intensity += left->dIntensity;
    if (flags & RASTER_SHADOW)
      for (int lane = 0; lane < 4; ++lane) ctx.shadowRow[lane] += ctx.shadowCoef[0][lane];
  }
}

}  // namespace

bool SetupEdge(const RasterVertex& first, const RasterVertex& second, RasterEdge& edge,
               bool skipInterpolants) {
  const RasterContext& ctx = Raster;
  const RasterVertex* a = &first;
  const RasterVertex* b = &second;
  if (RasterTrunc(a->y) == RasterTrunc(b->y)) {
    MarkEmpty(edge);
    return false;
  }
  if (b->y < a->y) std::swap(a, b);
  const int32_t ya = RasterTrunc(a->y);
  const int32_t yb = RasterTrunc(b->y);
  if (ya >= ctx.clipBottomEnd || yb <= ctx.clipTop) {
    MarkEmpty(edge);
    return false;
  }
  edge.start = std::max(ya, ctx.clipTop);
  edge.end = std::min(yb, ctx.clipBottomEnd);
  const float inv = 1.0f / (b->y - a->y);
  const float prestep = float(edge.start + 1) - a->y;
  edge.slope = (b->x - a->x) * inv;
  edge.x = a->x + prestep * edge.slope;
  if (!skipInterpolants) {
    const uint32_t flags = ctx.curFlags;
    if (flags & RASTER_RHW) {
      edge.dz = (b->rhw - a->rhw) * inv;
      edge.z = a->rhw + prestep * edge.dz;
    }
    if (flags & RASTER_TEXTURE) {
      edge.du = (b->u - a->u) * inv;
      edge.u = a->u + prestep * edge.du;
      edge.dv = (b->v - a->v) * inv;
      edge.v = a->v + prestep * edge.dv;
    }
    if (flags & RASTER_GOURAUDMONO) {
      edge.dIntensity = (b->c2 - a->c2) * inv;
      edge.intensity = a->c2 + prestep * edge.dIntensity;
    }
  }
  return true;
}

void DrawTriangleC() {
  RasterContext& ctx = Raster;
  RasterVertex* v = ctx.vertices;
  const int count = std::min(ctx.VertexCount(), RasterMaxVertices);
  if (count < 3) return;
  const uint32_t flags = ctx.curFlags;
  PrepareVertex(v[0], flags, ctx.uScale, ctx.vScale);
  PrepareVertex(v[1], flags, ctx.uScale, ctx.vScale);
  for (int i = 2; i < count; ++i) {
    PrepareVertex(v[i], flags, ctx.uScale, ctx.vScale);
    DrawFanTriangle(&v[0], &v[i - 1], &v[i]);
  }
}

void WalkEdges(RasterEdge*, RasterEdge*, int32_t) {
  RasterContext& ctx = Raster;
  RasterEdge* left = ctx.leftEdge;
  RasterEdge* right = ctx.rightEdge;
  const uint32_t flags = ctx.curFlags;
  ctx.curLeftEdge = left;
  const int32_t row = left->start;
  ctx.rowPtr = RasterAdvance(ctx.targetBase, ptrdiff_t(row) * ctx.targetPitch);
  ctx.zRowPtr = RasterAdvance(ctx.zBase, ptrdiff_t(row) * ctx.zPitch);

  // One division per triangle: for a linear quantity, d/dx = (right d/dy - left d/dy) / (right
  // dx/dy - left dx/dy).
  const float inv = 1.0f / (right->slope - left->slope);
  if (flags & RASTER_RHW) {
    ctx.dzdx = (right->dz - left->dz) * inv;
    ctx.dzdx32 = 32.0f * ctx.dzdx;
    ctx.dzdxFixed =
        uint32_t(Perspective(flags) ? RasterTrunc(ctx.dzdx * kTriangleDepthUnits) : RasterTrunc(ctx.dzdx));
  }
  if (flags & RASTER_TEXTURE) {
    ctx.dudx = (right->du - left->du) * inv;
    ctx.dvdx = (right->dv - left->dv) * inv;
    if (Perspective(flags)) {
      ctx.dudx32 = 32.0f * ctx.dudx;
      ctx.dvdx32 = 32.0f * ctx.dvdx;
    } else {
      ctx.dudxFixed = uint32_t(RasterTrunc(ctx.dudx)) << 6;
      ctx.dvdxFixed = uint32_t(RasterTrunc(ctx.dvdx)) << 6;
    }
  }
  if (flags & RASTER_GOURAUDMONO) {
    ctx.didx = (right->dIntensity - left->dIntensity) * inv;
    ctx.didxFixed = uint32_t(RasterTrunc(ctx.didx));
  }
  if (flags & RASTER_SHADOW) {
    for (int lane = 0; lane < 4; ++lane)
      ctx.shadowRow[lane] = ctx.shadowCoef[0][lane] * float(row) + ctx.shadowCoef[2][lane];
  }

  const int32_t stop = std::min(left->end, right->end);
  WalkRows(row, stop, left, right);
  if (ctx.lowerLeftEdge) {
    ctx.curLeftEdge = ctx.lowerLeftEdge;
    WalkEdgesLower(std::max(stop, row), ctx.lowerLeftEdge->end, ctx.lowerLeftEdge,
                   ctx.lowerRightEdge);
  }
}

void WalkEdgesLower(int32_t firstRow, int32_t endRow, RasterEdge* left, RasterEdge* right) {
  WalkRows(firstRow, endRow, left, right);
}
