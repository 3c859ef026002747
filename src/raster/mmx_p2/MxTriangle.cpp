// Triangle set-up and edge stepping of the processor-class rows: one implementation with a class
// switch. The MMX and Pentium II/III classes run every operation at 53 bits rounded toward zero
// (the guard of each triangle routine), store singles rounded toward zero and truncate every
// conversion. The K6-3D class computes the same formulas in single precision rounded to nearest,
// replaces every division by the reciprocal estimate and saturates its conversions.
#include <bit>
#include <cfenv>
#include <cmath>
#include <utility>

#include "platform/ProcessorMath.h"
#include "raster/mmx_p2/K6Routines.h"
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

int32_t K6DepthScaled(float value) {
  // Adding 31 to the exponent multiplies by 2^31; from 1.0 up the product is beyond the 32-bit
  // range and saturates. The test comes first so that a huge value cannot carry its exponent
  // into the sign bit.
  if (std::isnan(value)) return INT32_MIN;
  if (value >= 1.0f) return INT32_MAX;
  if (value <= -1.0f) return INT32_MIN;
  return platform::TruncSaturate(platform::AddToExponentBits(value, 0x0F800000u));
}

namespace {

enum class Cls { Mx, Ii, K6 };
enum class Draws { Texels, DepthOnly, Shadow };

// What a row carries: perspective divisor, intensity, a depth buffer, what it draws, its class.
template <bool P_, bool G_, bool Z_, Draws D_, Cls C_>
struct Kind {
  static constexpr bool P = P_, G = G_;
  static constexpr bool Z = Z_;  // a depth buffer row (zLineAddress) is walked
  static constexpr Cls C = C_;
  static constexpr bool kK6 = C == Cls::K6, kII = C == Cls::Ii;
  static constexpr bool kShadow = D_ == Draws::Shadow;
  static constexpr bool kTarget = D_ != Draws::DepthOnly;  // lineAddress is walked
  static constexpr bool kUV = D_ == Draws::Texels;
  static constexpr bool kEdgeZ = !kShadow && (P || Z);  // edges carry z
};

// Stored single of the 53-bit classes, rounded toward zero (the rounding mode of the guard).
inline float Store(double value) { return float(value); }

inline float Recip(float d) { return platform::RcpEstimate3DNow(d); }

template <class K>
int32_t PrepareVertex(RasterVertex& v) {
  const RasterContext& c = Raster;
  if constexpr (K::kK6) {
    v.x = v.x + 0.5f;
    v.y = v.y + 0.5f;
    if constexpr (K::kUV) {
      v.u = v.u * c.uScale;
      v.v = v.v * c.vScale;
      if constexpr (K::P) {
        v.u = v.u * v.rhw;
        v.v = v.v * v.rhw;
      }
    }
    if constexpr (K::G) {
      if (v.c2 >= 1.0f) v.c2 = 1.0f;
      v.c2 = v.c2 * 32767.0f;
    }
    if constexpr (K::kEdgeZ && !K::P) v.rhw = platform::AddToExponentBits(v.rhw, 0x0F800000u);
    return platform::TruncSaturate(v.y);
  } else {
    const double y = double(v.y) + 0.5;
    v.x = Store(double(v.x) + 0.5);
    v.y = Store(y);
    if constexpr (!K::kUV) {
    } else if constexpr (K::P) {
      v.u = Store(double(v.u) * double(c.uScale) * double(v.rhw));
      v.v = Store(double(v.v) * double(c.vScale) * double(v.rhw));
    } else {
      v.u = Store(double(v.u) * double(c.uScale));
      v.v = Store(double(v.v) * double(c.vScale));
    }
    if constexpr (K::G) {
      if (v.c2 >= 1.0f) v.c2 = 1.0f;
      v.c2 = Store(double(v.c2) * 32767.0);
    }
    if constexpr (K::kEdgeZ && !K::P) v.rhw = platform::AddToExponentBits(v.rhw, 0x0F800000u);
    return RasterTrunc(y);
  }
}

// One edge from the upper vertex p to the lower vertex q over rows first..end-1, its values
// prestepped from p to the centre of row first (biased row first + 1).
template <class K, bool XOnly = false>
void SetupEdge(RasterEdge& e, const RasterVertex& p, const RasterVertex& q, int32_t first,
               int32_t end) {
  RasterScratch& s = MxScratch;
  e.start = first;
  e.end = end;
  if constexpr (K::kK6) {
    // One reciprocal estimate per edge, every product and sum a rounded single.
    const float h = Recip(q.y - p.y);
    const float prestep = float(first + 1) - p.y;
    auto fill = [&](float pv, float qv, float& value, float& step) {
      step = (qv - pv) * h;
      value = pv + step * prestep;
    };
    fill(p.x, q.x, e.x, e.slope);
    if constexpr (XOnly) return;
    if constexpr (K::kEdgeZ) fill(p.rhw, q.rhw, e.z, e.dz);
    if constexpr (!K::kUV) return;
    fill(p.u, q.u, e.u, e.du);
    fill(p.v, q.v, e.v, e.dv);
    if constexpr (K::G) fill(p.c2, q.c2, e.intensity, e.dIntensity);
  } else {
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
    if constexpr (K::kEdgeZ) fill(p.rhw, q.rhw, e.z, e.dz);
    if constexpr (!K::kUV) return;
    fill(p.u, q.u, e.u, e.du);
    fill(p.v, q.v, e.v, e.dv);
    if constexpr (K::G) fill(p.c2, q.c2, e.intensity, e.dIntensity);
  }
}

template <class K>
void HandOver(RasterEdge* left, RasterEdge* right, int32_t endRow) {
  RasterContext& c = Raster;
  RasterScratch& s = MxScratch;
  // Depth-only drawing never touches the target.
  if constexpr (K::kTarget)
    s.lineAddress = RasterAdvance(c.targetBase, ptrdiff_t(c.targetPitch) * left->start);
  if constexpr (K::Z) s.zLineAddress = RasterAdvance(c.zBase, ptrdiff_t(c.zPitch) * left->start);
  c.stepRoutine(left, right, endRow);
}

// One triangle of the fan: a, b, cv in buffer order with their rows.
template <class K>
void DrawOne(const RasterVertex& a, const RasterVertex& b, const RasterVertex& cv, int32_t ra,
             int32_t rb, int32_t rc) {
  RasterContext& c = Raster;
  RasterScratch& s = MxScratch;
  RasterEdge* e = s.edges;
  const int32_t clipTop = c.clipTop, clipBottom = c.clipBottomEnd;
  constexpr bool II = K::kII;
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
    SetupEdge<K>(e[0], *top, *bot, t, bo);
    if (m > clipTop) {
      SetupEdge<K>(e[1], *top, *mid, t, m);
      // The long edge is right: bit order (MMX, K6-3D) or as numbers, ties right (II class).
      if (II ? e[0].slope >= e[1].slope : MxRightOf(e[0].slope, e[1].slope)) {
        // The middle vertex lies on the left: the left edge changes at the split.
        if (m != clipBottom) {
          SetupEdge<K>(e[2], *mid, *bot, m, bo);
          s.nextLeftEdge = &e[2];
          s.nextRightEdge = &e[0];
        }
        HandOver<K>(&e[1], &e[0], m);
      } else {
        if (m != clipBottom) {
          // Only the right edge changes: the gradients come from the first section.
          SetupEdge<K, true>(e[2], *mid, *bot, m, bo);
          s.nextLeftEdge = &e[0];
          s.nextRightEdge = &e[2];
        }
        HandOver<K>(&e[0], &e[1], m);
      }
    } else {
      // The upper section is wholly above the clip: only the lower one.
      SetupEdge<K>(e[1], *mid, *bot, m > clipTop ? m : clipTop, bo);
      // The II class compares the slopes (ties: long edge left), the others the first x.
      if (II ? e[1].slope > e[0].slope : MxRightOf(e[0].x, e[1].x))
        HandOver<K>(&e[1], &e[0], bo);
      else
        HandOver<K>(&e[0], &e[1], bo);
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
    SetupEdge<K>(e[1], *first, *single, t, bo);
    SetupEdge<K>(e[0], *second, *single, t, bo);
    if (II ? e[0].x >= e[1].x : MxRightOf(e[0].x, e[1].x))
      HandOver<K>(&e[1], &e[0], bo);
    else
      HandOver<K>(&e[0], &e[1], bo);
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
    SetupEdge<K>(e[0], *single, *leftV, t, bo);
    SetupEdge<K>(e[1], *single, *rightV, t, bo);
    HandOver<K>(&e[0], &e[1], bo);
  }
}

template <class K>
void Fan() {
  RasterContext& c = Raster;
  RasterScratch& s = MxScratch;
  RasterVertex* a = c.vertices;
  if (c.vertexEnd - a < 3) return;
  s.vertexRow0 = PrepareVertex<K>(a[0]);
  s.vertexRow1 = PrepareVertex<K>(a[1]);
  for (RasterVertex* third = a + 2; third < c.vertexEnd; ++third) {
    s.vertexRow2 = PrepareVertex<K>(*third);
    DrawOne<K>(a[0], third[-1], *third, s.vertexRow0, s.vertexRow1, s.vertexRow2);
    s.vertexRow1 = s.vertexRow2;
  }
}

template <class K>
void Triangle() {
  // The K6-3D class rounds to nearest, the floating-point environment's default; nothing of it
  // is changed (the packed-state exit of that processor has nothing to undo here).
  if constexpr (K::kK6) {
    Fan<K>();
  } else {
    platform::ScopedRoundTowardZero rounding;
    Fan<K>();
  }
}

template <class K>
inline void StepLeft(RasterEdge& l) {
  if constexpr (K::kK6) {
    l.x = l.x + l.slope;
    if constexpr (K::kEdgeZ) l.z = l.z + l.dz;
    if constexpr (!K::kUV) return;
    l.u = l.u + l.du;
    l.v = l.v + l.dv;
    if constexpr (K::G) l.intensity = l.intensity + l.dIntensity;
  } else {
    l.x = Store(double(l.x) + double(l.slope));
    if constexpr (K::kEdgeZ) l.z = Store(double(l.z) + double(l.dz));
    if constexpr (!K::kUV) return;
    l.u = Store(double(l.u) + double(l.du));
    l.v = Store(double(l.v) + double(l.dv));
    if constexpr (K::G) l.intensity = Store(double(l.intensity) + double(l.dIntensity));
  }
}

// The shadow forms at column 0 of the next row. The II class keeps lane 1 (held at 0) as it is.
template <class K>
inline void StepShadowRow() {
  RasterContext& c = Raster;
  for (int lane = 0; lane < 4; ++lane) {
    if constexpr (K::kK6)
      c.shadowRow[lane] = c.shadowRow[lane] + c.shadowCoef[0][lane];
    else if (lane != 1)
      c.shadowRow[lane] = Store(double(c.shadowRow[lane]) + double(c.shadowCoef[0][lane]));
  }
}

// Gradients and fixed-point steps of the 53-bit classes, from the first section's edges.
template <class K>
void Gradients53(const RasterEdge* left, const RasterEdge* right) {
  RasterContext& c = Raster;
  RasterScratch& s = MxScratch;
  const double k = 1.0 / (double(right->slope) - double(left->slope));
  // Depth-only drawing works out the depth gradient alone.
  const double ug = K::kUV ? (double(right->du) - double(left->du)) * k : 0;
  const double vg = K::kUV ? (double(right->dv) - double(left->dv)) * k : 0;
  if constexpr (K::kUV) {
    c.dudx = Store(ug);
    c.dvdx = Store(vg);
  }
  double zg = 0;
  if constexpr (K::kEdgeZ) {
    zg = (double(right->dz) - double(left->dz)) * k;
    c.dzdx = Store(zg);
  }
  if constexpr (K::P) {
    c.dudx32 = Store(32.0 * ug);
    c.dvdx32 = Store(32.0 * vg);
    c.dzdx32 = Store(32.0 * zg);
  } else if constexpr (K::kUV) {
    s.uStepFixed = uint32_t(RasterTrunc(ug)) << 6;
    s.vStepFixed = uint32_t(RasterTrunc(vg)) << 6;
    s.uStepPair[0] = s.uStepPair[1] = 2 * s.uStepFixed;
    s.vStepPair[0] = s.vStepPair[1] = 2 * s.vStepFixed;
  }
  if constexpr (K::Z && K::kEdgeZ)
    s.zStepFixed = uint32_t(RasterTrunc(K::P ? zg * 2147483648.0 : zg));
  if constexpr (K::G) {
    const double ig = (double(right->dIntensity) - double(left->dIntensity)) * k;
    c.didx = Store(ig);
    const uint32_t fixed = uint32_t(RasterTrunc(ig));
    s.intensityStepFixed = fixed & 0xffff;
    for (uint16_t& lane : s.intensityStepQuad) lane = uint16_t(2 * fixed);
  }
}

// The same in single precision with one reciprocal estimate (K6-3D class).
template <class K>
void GradientsK6(const RasterEdge* left, const RasterEdge* right) {
  RasterContext& c = Raster;
  RasterScratch& s = MxScratch;
  const float g = Recip(right->slope - left->slope);
  if constexpr (K::kUV) {
    c.dudx = (right->du - left->du) * g;
    c.dvdx = (right->dv - left->dv) * g;
  }
  if constexpr (K::kEdgeZ) c.dzdx = (right->dz - left->dz) * g;
  if constexpr (K::P) {
    c.dudx32 = c.dudx * 32.0f;
    c.dvdx32 = c.dvdx * 32.0f;
    c.dzdx32 = c.dzdx * 32.0f;
  } else if constexpr (K::kUV) {
    s.uStepFixed = uint32_t(platform::TruncSaturate(c.dudx)) << 6;
    s.vStepFixed = uint32_t(platform::TruncSaturate(c.dvdx)) << 6;
    s.uStepPair[0] = s.uStepPair[1] = 2 * s.uStepFixed;
    s.vStepPair[0] = s.vStepPair[1] = 2 * s.vStepFixed;
  }
  // The perspective depth step keeps the 24 significant bits of the single gradient.
  if constexpr (K::Z && K::kEdgeZ)
    s.zStepFixed = uint32_t(K::P ? K6DepthScaled(c.dzdx) : platform::TruncSaturate(c.dzdx));
  if constexpr (K::G) {
    c.didx = (right->dIntensity - left->dIntensity) * g;
    const uint32_t fixed = uint32_t(platform::TruncSaturate(c.didx));
    s.intensityStepFixed = fixed & 0xffff;
    for (uint16_t& lane : s.intensityStepQuad) lane = uint16_t(2 * fixed);
  }
}

template <class K>
void Step(RasterEdge* left, RasterEdge* right, int32_t endRow) {
  if constexpr (!K::kK6) {
    // Normally under the triangle routine's rounding already; a direct call gets its own.
    if (!platform::RoundingTowardZero()) {
      platform::ScopedRoundTowardZero rounding;
      Step<K>(left, right, endRow);
      return;
    }
  }
  RasterContext& c = Raster;
  RasterScratch& s = MxScratch;
  if constexpr (K::kShadow) {
    // The shadow forms at column 0 of the first row, all four lanes (K6-3D) or lanes 0, 2, 3.
    const int32_t y0 = left->start;
    for (int lane = 0; lane < 4; ++lane) {
      if constexpr (K::kK6)
        c.shadowRow[lane] = float(y0) * c.shadowCoef[0][lane] + c.shadowCoef[2][lane];
      else if (lane != 1)
        c.shadowRow[lane] =
            Store(double(y0) * double(c.shadowCoef[0][lane]) + double(c.shadowCoef[2][lane]));
    }
  } else if constexpr (K::kK6) {
    GradientsK6<K>(left, right);
  } else {
    Gradients53<K>(left, right);
  }

  s.splitRow = endRow;
  s.rowsLeft = endRow - left->start;
  for (;;) {
    for (;;) {
      int32_t first, end;
      if constexpr (K::kK6) {
        // One lane-wise minimum on (right x, -left x) against (clipRightF2, -clipLeftF): the
        // same columns as truncating first and clamping after, since truncation never
        // decreases. The columns reach the span as arguments only.
        const float r = right->x < c.clipRightF2 ? right->x : c.clipRightF2;
        const float l = -left->x < c.clipLeftNegF ? -left->x : c.clipLeftNegF;
        first = platform::TruncSaturate(-l);
        end = platform::TruncSaturate(r);
      } else {
        end = RasterTrunc(right->x);
        if (end > c.clipRightEnd) end = c.clipRightEnd;
        if constexpr (K::kII) {
          // Clamped before the truncation; clipLeftF holds clipLeft exactly, so the columns
          // agree. A left edge at 2^31 or beyond truncates to the out-of-range value, below
          // every row: clamped again after.
          first = RasterTrunc(left->x > c.clipLeftF ? double(left->x) : double(c.clipLeftF));
          if (first < c.clipLeft) first = c.clipLeft;
        } else {
          first = RasterTrunc(left->x);
          if (first <= c.clipLeft) first = c.clipLeft;
        }
        s.spanStart = first;
        s.spanEnd = end;
      }
      if (first < end) c.spanRoutine(first, end, left, right);
      if constexpr (K::kTarget) s.lineAddress = RasterAdvance(s.lineAddress, c.targetPitch);
      if constexpr (K::Z) s.zLineAddress = RasterAdvance(s.zLineAddress, c.zPitch);
      if (--s.rowsLeft <= 0) break;
      if constexpr (K::kK6)
        right->x = right->x + right->slope;
      else
        right->x = Store(double(right->x) + double(right->slope));
      StepLeft<K>(*left);
      if constexpr (K::kShadow) StepShadowRow<K>();
    }
    if constexpr (K::kK6)
      right->x = right->x + right->slope;
    else
      right->x = Store(double(right->x) + double(right->slope));
    if (!s.nextLeftEdge) return;
    if (s.nextLeftEdge == left) StepLeft<K>(*left);
    // The next section starts one row lower: the shadow forms move with it.
    if constexpr (K::kShadow) StepShadowRow<K>();
    left = s.nextLeftEdge;
    right = s.nextRightEdge;
    s.nextLeftEdge = nullptr;
    s.rowsLeft = right->end - s.splitRow;
  }
}

template <bool P, bool G, bool Z, Cls C>
using Textured = Kind<P, G, Z, Draws::Texels, C>;
template <Cls C>
using DepthOnly = Kind<false, false, true, Draws::DepthOnly, C>;
template <Cls C>
using Shadow = Kind<false, false, true, Draws::Shadow, C>;

}  // namespace

#define RASTER_GROUP(name, P, G, Z)                                            \
  void Triangle##name##MX() { Triangle<Textured<P, G, Z, Cls::Mx>>(); }        \
  void Step##name##MX(RasterEdge* left, RasterEdge* right, int32_t endRow) {   \
    Step<Textured<P, G, Z, Cls::Mx>>(left, right, endRow);                     \
  }                                                                            \
  void Triangle##name##II() { Triangle<Textured<P, G, Z, Cls::Ii>>(); }        \
  void Step##name##II(RasterEdge* left, RasterEdge* right, int32_t endRow) {   \
    Step<Textured<P, G, Z, Cls::Ii>>(left, right, endRow);                     \
  }                                                                            \
  void Triangle##name##K63D() { Triangle<Textured<P, G, Z, Cls::K6>>(); }      \
  void Step##name##K63D(RasterEdge* left, RasterEdge* right, int32_t endRow) { \
    Step<Textured<P, G, Z, Cls::K6>>(left, right, endRow);                     \
  }
RASTER_GROUP(Linear, false, false, false)
RASTER_GROUP(FastPerspective, true, false, false)
RASTER_GROUP(LinearGouraud, false, true, false)
RASTER_GROUP(FastPerspectiveGouraud, true, true, false)
RASTER_GROUP(Zi32Linear, false, false, true)
RASTER_GROUP(Zi32FastPerspective, true, false, true)
RASTER_GROUP(Zi32LinearGouraud, false, true, true)
RASTER_GROUP(Zi32FastPerspectiveGouraud, true, true, true)
#undef RASTER_GROUP

void TriangleZOnlyMX() { Triangle<DepthOnly<Cls::Mx>>(); }
void StepZOnlyMX(RasterEdge* left, RasterEdge* right, int32_t endRow) {
  Step<DepthOnly<Cls::Mx>>(left, right, endRow);
}
void TriangleZOnlyII() { Triangle<DepthOnly<Cls::Ii>>(); }
void StepZOnlyII(RasterEdge* left, RasterEdge* right, int32_t endRow) {
  Step<DepthOnly<Cls::Ii>>(left, right, endRow);
}
void TriangleZOnlyK63D() { Triangle<DepthOnly<Cls::K6>>(); }
void StepZOnlyK63D(RasterEdge* left, RasterEdge* right, int32_t endRow) {
  Step<DepthOnly<Cls::K6>>(left, right, endRow);
}
void TriangleShadowII() { Triangle<Shadow<Cls::Ii>>(); }
void StepShadowII(RasterEdge* left, RasterEdge* right, int32_t endRow) {
  Step<Shadow<Cls::Ii>>(left, right, endRow);
}
void TriangleShadowK63D() { Triangle<Shadow<Cls::K6>>(); }
void StepShadowK63D(RasterEdge* left, RasterEdge* right, int32_t endRow) {
  Step<Shadow<Cls::K6>>(left, right, endRow);
}
