// Triangle set-up and edge stepping of the MMX-class rows. Every operation runs at 53 bits
// rounded toward zero (the guard of each triangle routine), every stored single is rounded
// toward zero and every conversion to an integer truncates.
#include <bit>
#include <cfenv>
#include <utility>

#include "platform/ProcessorMath.h"
#include "raster/mmx_p2/MxRoutines.h"

RasterScratch MxScratch;

bool MxRightOf(float a, float b) {
  const uint32_t ba = std::bit_cast<uint32_t>(a), bb = std::bit_cast<uint32_t>(b);
  if (ba == bb) return (ba >> 31) != 0;
  // Sign-magnitude to an ordered integer: negative values reversed below the positive ones.
  auto key = [](uint32_t bits) {
    return (bits >> 31) ? -int64_t(bits & 0x7fffffff) - 1 : int64_t(bits);
  };
  return key(ba) > key(bb);
}

namespace {

// What a group carries: perspective divisor, intensity, a depth buffer.
template <bool Perspective, bool Gouraud, bool Zi32>
struct Group {
  static constexpr bool kZ = Perspective || Zi32;  // edges carry z
};

// Stored single, rounded toward zero (the rounding mode of the guard).
inline float Store(double value) { return float(value); }

template <bool P, bool G, bool Z, bool O = false, bool II = false>
int32_t PrepareVertex(RasterVertex& v) {
  const RasterContext& c = Raster;
  const double y = double(v.y) + 0.5;
  v.x = Store(double(v.x) + 0.5);
  v.y = Store(y);
  if constexpr (O) {
  } else if constexpr (P) {
    v.u = Store(double(v.u) * double(c.uScale) * double(v.rhw));
    v.v = Store(double(v.v) * double(c.vScale) * double(v.rhw));
  } else {
    v.u = Store(double(v.u) * double(c.uScale));
    v.v = Store(double(v.v) * double(c.vScale));
  }
  if constexpr (G) {
    if (v.c2 >= 1.0f) v.c2 = 1.0f;
    v.c2 = Store(double(v.c2) * 32767.0);
  }
  if constexpr (Z && !P) v.rhw = platform::AddToExponentBits(v.rhw, 0x0F800000u);
  return RasterTrunc(y);
}

// One edge from the upper vertex p to the lower vertex q over rows first..end-1, its values
// prestepped from p to the centre of row first (biased row first + 1).
template <bool P, bool G, bool Z, bool O, bool XOnly = false>
void SetupEdge(RasterEdge& e, const RasterVertex& p, const RasterVertex& q, int32_t first,
               int32_t end) {
  RasterScratch& s = MxScratch;
  e.start = first;
  e.end = end;
  s.sampleRow = first + 1;
  const double h = 1.0 / (double(q.y) - double(p.y));
  const double prestep = double(s.sampleRow) - double(p.y);
  auto fill = [&](float pv, float qv, float& value, float& step) {
    const double d = (double(qv) - double(pv)) * h;
    step = Store(d);
    value = Store(double(pv) + d * prestep);
  };
  fill(p.x, q.x, e.x, e.slope);
  if constexpr (XOnly) return;
  if constexpr (Group<P, G, Z>::kZ) fill(p.rhw, q.rhw, e.z, e.dz);
  if constexpr (O) return;
  fill(p.u, q.u, e.u, e.du);
  fill(p.v, q.v, e.v, e.dv);
  if constexpr (G) fill(p.c2, q.c2, e.intensity, e.dIntensity);
}

template <bool Z, bool O>
void HandOver(RasterEdge* left, RasterEdge* right, int32_t endRow) {
  RasterContext& c = Raster;
  RasterScratch& s = MxScratch;
  // Depth-only drawing never touches the target.
  if constexpr (!O)
    s.lineAddress = RasterAdvance(c.targetBase, ptrdiff_t(c.targetPitch) * left->start);
  if constexpr (Z) s.zLineAddress = RasterAdvance(c.zBase, ptrdiff_t(c.zPitch) * left->start);
  c.stepRoutine(left, right, endRow);
}

// One triangle of the fan: a, b, cv in buffer order with their rows.
template <bool P, bool G, bool Z, bool O = false, bool II = false>
void DrawOne(const RasterVertex& a, const RasterVertex& b, const RasterVertex& cv, int32_t ra,
             int32_t rb, int32_t rc) {
  RasterContext& c = Raster;
  RasterScratch& s = MxScratch;
  RasterEdge* e = s.edges;
  const int32_t clipTop = c.clipTop, clipBottom = c.clipBottomEnd;
  s.nextLeftEdge = nullptr;
  if (ra == rb && rb == rc) return;

  if (ra != rb && rb != rc && ra != rc) {
    // General case: sort by row (no two equal).
    const RasterVertex *top = &a, *mid = &b, *bot = &cv;
    int32_t t = ra, m = rb, bo = rc;
    if (t > m) std::swap(top, mid), std::swap(t, m);
    if (m > bo) std::swap(mid, bot), std::swap(m, bo);
    if (t > m) std::swap(top, mid), std::swap(t, m);
    if (t >= clipBottom || bo <= clipTop) return;
    if (t < clipTop) t = clipTop;
    if (bo > clipBottom) {
      bo = clipBottom;
      if (m > clipBottom) m = clipBottom;
    }
    SetupEdge<P, G, Z, O>(e[0], *top, *bot, t, bo);
    if (m > clipTop) {
      SetupEdge<P, G, Z, O>(e[1], *top, *mid, t, m);
      // The long edge is right: bit order (MMX class) or as numbers, ties right (II class).
      if (II ? e[0].slope >= e[1].slope : MxRightOf(e[0].slope, e[1].slope)) {
        // The middle vertex lies on the left: the left edge changes at the split.
        if (m != clipBottom) {
          SetupEdge<P, G, Z, O>(e[2], *mid, *bot, m, bo);
          s.nextLeftEdge = &e[2];
          s.nextRightEdge = &e[0];
        }
        HandOver<Z, O>(&e[1], &e[0], m);
      } else {
        if (m != clipBottom) {
          // Only the right edge changes: the gradients come from the first section.
          SetupEdge<P, G, Z, O, true>(e[2], *mid, *bot, m, bo);
          s.nextLeftEdge = &e[0];
          s.nextRightEdge = &e[2];
        }
        HandOver<Z, O>(&e[0], &e[1], m);
      }
    } else {
      // The upper section is wholly above the clip: only the lower one.
      SetupEdge<P, G, Z, O>(e[1], *mid, *bot, m > clipTop ? m : clipTop, bo);
      // The II class compares the slopes (ties: long edge left), the MMX class the first x.
      if (II ? e[1].slope > e[0].slope : MxRightOf(e[0].x, e[1].x))
        HandOver<Z, O>(&e[1], &e[0], bo);
      else
        HandOver<Z, O>(&e[0], &e[1], bo);
    }
    return;
  }

  // Two vertices share a row.
  const RasterVertex *first, *second, *single;  // the pair in buffer order, the lone vertex
  int32_t pairRow, singleRow;
  bool testFirst;  // flat bottom: which of the pair is tested against the other
  if (rb == rc) {
    first = &b, second = &cv, single = &a, pairRow = rb, singleRow = ra, testFirst = false;
  } else if (ra == rb) {
    first = &a, second = &b, single = &cv, pairRow = ra, singleRow = rc, testFirst = true;
  } else {
    first = &a, second = &cv, single = &b, pairRow = ra, singleRow = rb, testFirst = false;
  }
  if (pairRow < singleRow) {
    // Flat top.
    int32_t t = pairRow, bo = singleRow;
    if (t >= clipBottom || bo <= clipTop) return;
    if (t < clipTop) t = clipTop;
    if (bo > clipBottom) bo = clipBottom;
    SetupEdge<P, G, Z, O>(e[1], *first, *single, t, bo);
    SetupEdge<P, G, Z, O>(e[0], *second, *single, t, bo);
    if (II ? e[0].x >= e[1].x : MxRightOf(e[0].x, e[1].x))
      HandOver<Z, O>(&e[1], &e[0], bo);
    else
      HandOver<Z, O>(&e[0], &e[1], bo);
  } else {
    // Flat bottom.
    int32_t t = singleRow, bo = pairRow;
    if (t >= clipBottom || bo <= clipTop) return;
    if (t < clipTop) t = clipTop;
    if (bo > clipBottom) bo = clipBottom;
    const RasterVertex* tested = testFirst ? first : second;
    const RasterVertex* other = testFirst ? second : first;
    const bool testedRight = II ? tested->x > other->x : MxRightOf(tested->x, other->x);
    const RasterVertex* leftV = testedRight ? other : tested;
    const RasterVertex* rightV = testedRight ? tested : other;
    SetupEdge<P, G, Z, O>(e[0], *single, *leftV, t, bo);
    SetupEdge<P, G, Z, O>(e[1], *single, *rightV, t, bo);
    HandOver<Z, O>(&e[0], &e[1], bo);
  }
}

template <bool P, bool G, bool Z, bool O = false, bool II = false>
void Triangle() {
  platform::ScopedRoundTowardZero rounding;
  RasterContext& c = Raster;
  RasterScratch& s = MxScratch;
  RasterVertex* a = c.vertices;
  if (c.vertexEnd - a < 3) return;
  s.vertexRow0 = PrepareVertex<P, G, Z, O>(a[0]);
  s.vertexRow1 = PrepareVertex<P, G, Z, O>(a[1]);
  for (RasterVertex* third = a + 2; third < c.vertexEnd; ++third) {
    s.vertexRow2 = PrepareVertex<P, G, Z, O>(*third);
    DrawOne<P, G, Z, O, II>(a[0], third[-1], *third, s.vertexRow0, s.vertexRow1, s.vertexRow2);
    s.vertexRow1 = s.vertexRow2;
  }
}

template <bool P, bool G, bool Z, bool O = false, bool II = false>
inline void StepLeft(RasterEdge& l) {
  l.x = Store(double(l.x) + double(l.slope));
  if constexpr (Group<P, G, Z>::kZ) l.z = Store(double(l.z) + double(l.dz));
  if constexpr (O) return;
  l.u = Store(double(l.u) + double(l.du));
  l.v = Store(double(l.v) + double(l.dv));
  if constexpr (G) l.intensity = Store(double(l.intensity) + double(l.dIntensity));
}

template <bool P, bool G, bool Z, bool O = false, bool II = false>
void Step(RasterEdge* left, RasterEdge* right, int32_t endRow) {
  // Normally under the triangle routine's rounding already; a direct call gets its own.
  if (!platform::RoundingTowardZero()) {
    platform::ScopedRoundTowardZero rounding;
    Step<P, G, Z, O, II>(left, right, endRow);
    return;
  }
  RasterContext& c = Raster;
  RasterScratch& s = MxScratch;
  const double k = 1.0 / (double(right->slope) - double(left->slope));
  // Depth-only drawing works out the depth gradient alone.
  const double ug = O ? 0 : (double(right->du) - double(left->du)) * k;
  const double vg = O ? 0 : (double(right->dv) - double(left->dv)) * k;
  if constexpr (!O) {
    c.dudx = Store(ug);
    c.dvdx = Store(vg);
  }
  double zg = 0;
  if constexpr (Group<P, G, Z>::kZ) {
    zg = (double(right->dz) - double(left->dz)) * k;
    c.dzdx = Store(zg);
  }
  if constexpr (P) {
    c.dudx32 = Store(32.0 * ug);
    c.dvdx32 = Store(32.0 * vg);
    c.dzdx32 = Store(32.0 * zg);
  } else if constexpr (!O) {
    s.uStepFixed = uint32_t(RasterTrunc(ug)) << 6;
    s.vStepFixed = uint32_t(RasterTrunc(vg)) << 6;
    s.uStepPair[0] = s.uStepPair[1] = 2 * s.uStepFixed;
    s.vStepPair[0] = s.vStepPair[1] = 2 * s.vStepFixed;
  }
  if constexpr (Z) s.zStepFixed = uint32_t(RasterTrunc(P ? zg * 2147483648.0 : zg));
  if constexpr (G) {
    const double ig = (double(right->dIntensity) - double(left->dIntensity)) * k;
    c.didx = Store(ig);
    const uint32_t fixed = uint32_t(RasterTrunc(ig));
    s.intensityStepFixed = fixed & 0xffff;
    for (uint16_t& lane : s.intensityStepQuad) lane = uint16_t(2 * fixed);
  }

  s.splitRow = endRow;
  s.rowsLeft = endRow - left->start;
  for (;;) {
    for (;;) {
      int32_t first, end = RasterTrunc(right->x);
      if (end > c.clipRightEnd) end = c.clipRightEnd;
      if constexpr (II) {
        // Clamped before the truncation; clipLeftF holds clipLeft exactly, so the columns agree.
        first = RasterTrunc(left->x > c.clipLeftF ? double(left->x) : double(c.clipLeftF));
      } else {
        first = RasterTrunc(left->x);
        if (first <= c.clipLeft) first = c.clipLeft;
      }
      s.spanStart = first;
      s.spanEnd = end;
      if (first < end) c.spanRoutine(first, end, left, right);
      if constexpr (!O) s.lineAddress = RasterAdvance(s.lineAddress, c.targetPitch);
      if constexpr (Z) s.zLineAddress = RasterAdvance(s.zLineAddress, c.zPitch);
      if (--s.rowsLeft <= 0) break;
      right->x = Store(double(right->x) + double(right->slope));
      StepLeft<P, G, Z, O>(*left);
    }
    right->x = Store(double(right->x) + double(right->slope));
    if (!s.nextLeftEdge) return;
    if (s.nextLeftEdge == left) StepLeft<P, G, Z, O>(*left);
    left = s.nextLeftEdge;
    right = s.nextRightEdge;
    s.nextLeftEdge = nullptr;
    s.rowsLeft = right->end - s.splitRow;
  }
}

}  // namespace

#define RASTER_MX_GROUP(name, P, G, Z)                                       \
  void Triangle##name##MX() { Triangle<P, G, Z>(); }                         \
  void Step##name##MX(RasterEdge* left, RasterEdge* right, int32_t endRow) { \
    Step<P, G, Z>(left, right, endRow);                                      \
  }                                                                          \
  void Triangle##name##II() { Triangle<P, G, Z, false, true>(); }            \
  void Step##name##II(RasterEdge* left, RasterEdge* right, int32_t endRow) { \
    Step<P, G, Z, false, true>(left, right, endRow);                         \
  }
RASTER_MX_GROUP(Linear, false, false, false)
RASTER_MX_GROUP(FastPerspective, true, false, false)
RASTER_MX_GROUP(LinearGouraud, false, true, false)
RASTER_MX_GROUP(FastPerspectiveGouraud, true, true, false)
RASTER_MX_GROUP(Zi32Linear, false, false, true)
RASTER_MX_GROUP(Zi32FastPerspective, true, false, true)
RASTER_MX_GROUP(Zi32LinearGouraud, false, true, true)
RASTER_MX_GROUP(Zi32FastPerspectiveGouraud, true, true, true)
#undef RASTER_MX_GROUP

void TriangleZOnlyMX() { Triangle<false, false, true, true>(); }
void StepZOnlyMX(RasterEdge* left, RasterEdge* right, int32_t endRow) {
  Step<false, false, true, true>(left, right, endRow);
}
void TriangleZOnlyII() { Triangle<false, false, true, true, true>(); }
void StepZOnlyII(RasterEdge* left, RasterEdge* right, int32_t endRow) {
  Step<false, false, true, true, true>(left, right, endRow);
}
