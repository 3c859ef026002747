// The textured spans of the portable rows: one walk (affine or perspective) and one pixel policy,
// both templates over the row's texel kind, depth, perspective and pixel mode; and beside them the
// per-pixel reference they must match bit for bit.
//
// Texel addressing: ((V & vMask) | (U & uMask)) >> texelShift is row x 2^lw + column, both wrapped,
// so every read stays inside a 2^lw x 2^lh texture (SetTexture only makes textures of that shape
// available). The shift is done on 64 bits: a 1 x 1 texture shifts by 32.
//
// Intensity is clamped to 0..32767 before use: the edge values are not bounded below and float
// stepping can pass the top, and the palette's shaded rows end at level 31.
#include <algorithm>
#include <cstring>

#include "raster/RasterRoutines.h"

namespace {

// The twelve pixel modes, in the table's order within each group of twelve rows.
enum Mode : int {
  kPlain = 1,
  kKey,
  kShade,
  kKeyShade,
  kAdd,
  kSrcSub,
  kDestSub,
  kAddVar,
  kSrcSubVar,
  kDestSubVar,
  kBlend,
  kKeyBlend,
};

// The flags decide the mode (some rows' names say otherwise).
constexpr int ModeOf(uint32_t flags) {
  const bool key = flags & RASTER_OPACITY, shade = flags & RASTER_GOURAUDMONO,
             var = flags & RASTER_VAR;
  if (flags & RASTER_ADD) return var ? kAddVar : kAdd;
  if (flags & RASTER_SRC_SUB_DEST) return var ? kSrcSubVar : kSrcSub;
  if (flags & RASTER_DEST_SUB_SRC) return var ? kDestSubVar : kDestSub;
  if (var && shade) return key ? kKeyBlend : kBlend;
  if (shade) return key ? kKeyShade : kShade;
  return key ? kKey : kPlain;
}
constexpr bool Keyed(int mode) { return mode == kKey || mode == kKeyShade || mode == kKeyBlend; }
constexpr bool Shaded(int mode) {
  return mode == kShade || mode == kKeyShade || mode == kBlend || mode == kKeyBlend;
}
constexpr bool WritesDepth(int mode) { return mode <= kKeyShade; }

constexpr float kDepthUnits = 2147483648.0f;
constexpr uint32_t kBlueMask = 0x1f, kBlueCarry = 0xffffffe0;
constexpr int32_t kPaletteRow = 256;  // entries between palette rows

int32_t ClampIntensity(uint32_t stepped) {
  return std::clamp(int32_t(stepped), int32_t(0), int32_t(32767));
}

// The prestep from the left edge to the span's first pixel centre, shared by both implementations.
struct SpanStart {
  float prestep;
  const RasterEdge* left;
};
SpanStart StartOf(const RasterContext& c) {
  return {float(c.spanStart + 1) - c.curLeftEdge->x, c.curLeftEdge};
}

// ---------------------------------------------------------------------------------------------
// Reference: one pixel at a time in the plainest form, saturation by the carry tests of 32-bit
// sums.

struct ReferenceChannel {
  uint32_t mask, carry;
};

bool UpperAllOnes(uint32_t value) { return (value >> 16) == 0xffff; }

uint32_t ReferenceShaded(const RasterContext& c, int mode, bool paletted, uint32_t t, uint32_t s,
                         int32_t intensity, const ReferenceChannel* channels) {
  const int32_t level = intensity >> 10;
  if (paletted) {
    const uint16_t* palette = reinterpret_cast<const uint16_t*>(c.palettePixels);
    return palette[(3 + level) * kPaletteRow + t];
  }
  uint32_t result = 0;
  for (int i = 0; i < 3; ++i) {
    const uint32_t m = channels[i].mask;
    if (mode == kShade)
      result |= (((s & m) * uint32_t(intensity)) >> 15) & m;
    else
      result |= (((s & m) * uint32_t(level)) >> 5) & m;
  }
  return result;
}

uint32_t ReferenceResult(const RasterContext& c, int mode, bool paletted, uint32_t t, uint32_t s,
                         uint32_t d, int32_t intensity) {
  const ReferenceChannel channels[3] = {
      {c.redMask, c.redCarry}, {c.greenMask, c.greenCarry}, {kBlueMask, kBlueCarry}};
  const uint32_t factors[3] = {c.blendRed, c.blendGreen, c.blendBlue};
  if (mode == kPlain || mode == kKey) return s;
  if (Shaded(mode) && mode != kBlend && mode != kKeyBlend)
    return ReferenceShaded(c, mode, paletted, t, s, intensity, channels);
  const uint32_t shaded =
      Shaded(mode) ? ReferenceShaded(c, mode, paletted, t, s, intensity, channels) : 0;
  uint32_t result = 0;
  for (int i = 0; i < 3; ++i) {
    const uint32_t m = channels[i].mask, carry = channels[i].carry, f = factors[i];
    const uint32_t low = (m & (~m + 1)) - 1;  // the bits below the channel
    switch (mode) {
      case kAdd: {
        const uint32_t sum = (d & m) + (s | carry);
        result |= UpperAllOnes(sum) ? (sum & m) : m;
        break;
      }
      case kSrcSub:
      case kDestSub: {
        const uint32_t diff = mode == kSrcSub ? (s & m) - (d & m) : (d & m) - (s & m);
        result |= UpperAllOnes(diff) ? 0 : (diff & m);
        break;
      }
      case kAddVar: {
        const uint32_t scaled = ((s & m) * f) >> 4;
        const uint32_t sum = ((d & m) | carry) + scaled;
        result |= UpperAllOnes(sum) ? (sum & m) : m;
        break;
      }
      case kSrcSubVar: {
        uint32_t scaled = ((s & m) * f) >> 4;
        scaled = UpperAllOnes(carry + scaled) ? (scaled & m) : m;
        const uint32_t diff = scaled - (d & m);
        result |= int32_t(diff) < 0 ? 0 : (diff & m);
        break;
      }
      case kDestSubVar: {
        // Whole channel steps of the scaled texel, its overflow above the channel kept.
        const uint32_t scaled = (((s & m) * f) >> 4) & ~low;
        const uint32_t diff = (d & m) - scaled;
        result |= int32_t(diff) < 0 ? 0 : (diff & m);
        break;
      }
      default: {  // blend toward the shaded texel
        const int64_t delta = int64_t(int32_t(shaded & m) - int32_t(d & m)) * f;
        result |= uint32_t(int32_t(d & m) + int32_t(delta >> 5)) & m;
        break;
      }
    }
  }
  return result;
}

struct ReferencePixel {
  const RasterContext& c;
  int mode;
  bool paletted, depth;
  uint16_t* row;
  uint32_t* zRow;

  void operator()(int32_t x, uint32_t U, uint32_t V, uint32_t Z, uint32_t I) const {
    const uint32_t vMask = uint32_t(c.vMask), uMask = uint32_t(c.uMask);
    const uint32_t index = uint32_t(uint64_t((V & vMask) | (U & uMask)) >> uint32_t(c.texelShift));
    if (depth && Z < zRow[x]) return;
    const uint32_t t =
        paletted ? c.texPixels[index] : reinterpret_cast<const uint16_t*>(c.texPixels)[index];
    if (Keyed(mode) && t == c.packedKey) return;
    const uint32_t s = paletted ? reinterpret_cast<const uint16_t*>(c.palettePixels)[t] : t;
    const int32_t intensity = ClampIntensity(I);
    row[x] = uint16_t(ReferenceResult(c, mode, paletted, t, s, row[x], intensity));
    if (depth && WritesDepth(mode)) zRow[x] = Z;
  }
};

}  // namespace

void RasterTexturedSpanReference(uint32_t flags) {
  const RasterContext& c = Raster;
  const int mode = ModeOf(flags);
  const bool depth = flags & RASTER_ZBUFFER;
  const ReferencePixel pixel{c,
                             mode,
                             bool(flags & RASTER_PALETTED),
                             depth,
                             reinterpret_cast<uint16_t*>(c.rowPtr),
                             reinterpret_cast<uint32_t*>(c.zRowPtr)};
  const auto [p, L] = StartOf(c);
  uint32_t Z = 0, I = 0;
  if (Shaded(mode)) I = uint32_t(RasterTrunc(L->intensity + p * c.didx));
  if (!(flags & RASTER_PERSPECTIVE)) {
    uint32_t U = uint32_t(RasterTrunc(L->u + p * c.dudx)) << 6;
    uint32_t V = uint32_t(RasterTrunc(L->v + p * c.dvdx)) << 6;
    if (depth) Z = uint32_t(RasterTrunc(L->z + p * c.dzdx));
    for (int32_t x = c.spanStart; x < c.spanEnd; ++x) {
      pixel(x, U, V, Z, I);
      U += c.dudxFixed;
      V += c.dvdxFixed;
      Z += c.dzdxFixed;
      I += c.didxFixed;
    }
    return;
  }
  float zw = L->z + p * c.dzdx, uw = L->u + p * c.dudx, vw = L->v + p * c.dvdx;
  double w = 1.0 / zw;
  int32_t U0 = RasterTrunc(w * uw), V0 = RasterTrunc(w * vw);
  if (depth) Z = uint32_t(RasterTrunc(zw * kDepthUnits));
  const int32_t n = c.spanEnd - c.spanStart;
  int32_t x = c.spanStart;
  auto run = [&](int32_t count, uint32_t stepU, uint32_t stepV) {
    uint32_t U = uint32_t(U0) << 6, V = uint32_t(V0) << 6;
    for (int32_t i = 0; i < count; ++i, ++x) {
      pixel(x, U, V, Z, I);
      U += stepU;
      V += stepV;
      Z += c.dzdxFixed;
      I += c.didxFixed;
    }
  };
  for (int32_t runs = n >> 5; runs > 0; --runs) {
    zw += c.dzdx32;
    uw += c.dudx32;
    vw += c.dvdx32;
    w = 1.0 / zw;
    const int32_t U1 = RasterTrunc(w * uw), V1 = RasterTrunc(w * vw);
    const uint32_t stepU = uint32_t(int32_t(uint32_t(U1) - uint32_t(U0)) >> 5) << 6;
    const uint32_t stepV = uint32_t(int32_t(uint32_t(V1) - uint32_t(V0)) >> 5) << 6;
    run(32, stepU, stepV);
    U0 = U1;
    V0 = V1;
  }
  const int32_t r = n & 31;
  if (r > 0) {
    const float zr = zw + float(r) * c.dzdx;
    w = 1.0 / zr;
    const int32_t U1 = RasterTrunc(w * (uw + float(r) * c.dudx));
    const int32_t V1 = RasterTrunc(w * (vw + float(r) * c.dvdx));
    const double inv = 1.0 / r;
    const uint32_t stepU = uint32_t(RasterTrunc(double(int32_t(uint32_t(U1) - uint32_t(U0))) * inv))
                           << 6;
    const uint32_t stepV = uint32_t(RasterTrunc(double(int32_t(uint32_t(V1) - uint32_t(V0))) * inv))
                           << 6;
    run(r, stepU, stepV);
  }
}

namespace {

// ---------------------------------------------------------------------------------------------
// Fast spans: every choice made at compile time, the context read once per span, channel
// arithmetic by comparisons on the channels in place.

// Lanes of the four-pixel blocks (the compiler's vector types, no processor intrinsics).
using Lanes = uint32_t __attribute__((vector_size(16)));

struct Channel {
  uint32_t mask;
  uint32_t limit;  // the mask and every bit below it: a sum above it overflowed the channel
  uint32_t whole;  // the channel's bits and everything above: drops the bits below it
  uint32_t factor;
};

template <bool Paletted, bool Depth, int M>
struct Pixels {
  const uint8_t* texels;
  const uint16_t* palette;
  uint32_t uMask, vMask, shift, key;
  Channel channels[3];
  uint16_t* row;
  uint32_t* zRow;

  explicit Pixels(const RasterContext& c)
      : texels(c.texPixels),
        palette(reinterpret_cast<const uint16_t*>(c.palettePixels)),
        uMask(uint32_t(c.uMask)),
        vMask(uint32_t(c.vMask)),
        shift(uint32_t(c.texelShift)),
        key(c.packedKey),
        channels{{c.redMask, ~c.redCarry, c.redMask | c.redCarry, c.blendRed},
                 {c.greenMask, ~c.greenCarry, c.greenMask | c.greenCarry, c.blendGreen},
                 {kBlueMask, ~kBlueCarry, kBlueMask | kBlueCarry, c.blendBlue}},
        row(reinterpret_cast<uint16_t*>(c.rowPtr)),
        zRow(reinterpret_cast<uint32_t*>(c.zRowPtr)) {}

  static uint32_t AddSaturated(uint32_t d, uint32_t t, const Channel& ch) {
    const uint32_t sum = d + t;
    return sum > ch.limit ? ch.mask : (sum & ch.mask);
  }
  static uint32_t SubtractClamped(uint32_t a, uint32_t b) {
    const int32_t diff = int32_t(a - b);
    return diff < 0 ? 0 : uint32_t(diff);
  }

  uint32_t Shade(uint32_t t, uint32_t s, int32_t intensity) const {
    const int32_t level = intensity >> 10;
    if constexpr (Paletted) {
      return palette[(3 + level) * kPaletteRow + t];
    } else {
      uint32_t result = 0;
      for (const Channel& ch : channels) {
        if constexpr (M == kShade)
          result |= (((s & ch.mask) * uint32_t(intensity)) >> 15) & ch.mask;
        else
          result |= (((s & ch.mask) * uint32_t(level)) >> 5) & ch.mask;
      }
      return result;
    }
  }

  uint32_t Result(uint32_t t, uint32_t s, uint32_t d, int32_t intensity) const {
    if constexpr (M == kPlain || M == kKey) {
      return s;
    } else if constexpr (M == kShade || M == kKeyShade) {
      return Shade(t, s, intensity);
    } else {
      [[maybe_unused]] uint32_t shaded = 0;
      if constexpr (M == kBlend || M == kKeyBlend) shaded = Shade(t, s, intensity);
      uint32_t result = 0;
      for (const Channel& ch : channels) {
        const uint32_t dc = d & ch.mask, sc = s & ch.mask;
        if constexpr (M == kAdd) {
          result |= AddSaturated(dc, sc, ch);
        } else if constexpr (M == kSrcSub) {
          result |= SubtractClamped(sc, dc);
        } else if constexpr (M == kDestSub) {
          result |= SubtractClamped(dc, sc);
        } else if constexpr (M == kAddVar) {
          result |= AddSaturated(dc, (sc * ch.factor) >> 4, ch);
        } else if constexpr (M == kSrcSubVar) {
          const uint32_t scaled = (sc * ch.factor) >> 4;
          result |= SubtractClamped(scaled > ch.limit ? ch.mask : (scaled & ch.mask), dc) & ch.mask;
        } else if constexpr (M == kDestSubVar) {
          result |= SubtractClamped(dc, ((sc * ch.factor) >> 4) & ch.whole) & ch.mask;
        } else {
          const int64_t delta = int64_t(int32_t(shaded & ch.mask) - int32_t(dc)) * ch.factor;
          result |= uint32_t(int32_t(dc) + int32_t(delta >> 5)) & ch.mask;
        }
      }
      return result;
    }
  }

  // count pixels from column x on, the coordinates stepped after each, drawn or not.
  void Run(int32_t x, int32_t count, uint32_t U, uint32_t V, uint32_t stepU, uint32_t stepV,
           uint32_t Z, uint32_t stepZ, uint32_t I, uint32_t stepI) const {
    const uint16_t* texels16 = reinterpret_cast<const uint16_t*>(texels);
    uint16_t* out = row + x;
    [[maybe_unused]] uint32_t* zOut = Depth ? zRow + x : nullptr;
    int32_t i = 0;
    // Four pixels at a time: coordinates, texel indexes and the depth test in lanes (the
    // compiler's vector types), texel reads, the mode's arithmetic and the pixel stores per lane.
    // A 1 x 1 texture (a shift of 32) takes the one-at-a-time loop.
    if (shift < 32 && count >= 4) {
      const Lanes lane = {0, 1, 2, 3};
      Lanes Uv = U + lane * stepU, Vv = V + lane * stepV;
      [[maybe_unused]] Lanes Zv = Z + lane * stepZ;
      const Lanes uMaskv = Lanes{} + uMask, vMaskv = Lanes{} + vMask;
      for (; i + 4 <= count; i += 4) {
        uint32_t index[4], draw[4] = {~0u, ~0u, ~0u, ~0u};
        const Lanes indexv = ((Vv & vMaskv) | (Uv & uMaskv)) >> shift;
        std::memcpy(index, &indexv, sizeof index);
        if constexpr (Depth) {
          Lanes stored;
          std::memcpy(&stored, zOut + i, sizeof stored);
          const Lanes pass = Lanes(Zv >= stored);
          std::memcpy(draw, &pass, sizeof draw);
          if constexpr (WritesDepth(M) && !Keyed(M)) {
            const Lanes z = (Zv & pass) | (stored & ~pass);
            std::memcpy(zOut + i, &z, sizeof z);
          }
        }
        for (int k = 0; k < 4; ++k) {
          const uint32_t t = Paletted ? texels[index[k]] : texels16[index[k]];
          const uint32_t s = Paletted ? palette[t] : t;
          bool drawn = draw[k] != 0;
          if constexpr (Keyed(M)) drawn = drawn && t != key;
          int32_t intensity = 0;
          if constexpr (Shaded(M)) intensity = ClampIntensity(I + uint32_t(k) * stepI);
          const uint32_t d = out[i + k];
          out[i + k] = uint16_t(drawn ? Result(t, s, d, intensity) : d);
          if constexpr (Depth && WritesDepth(M) && Keyed(M))
            if (drawn) zOut[i + k] = Zv[k];
        }
        Uv += 4 * stepU;
        Vv += 4 * stepV;
        if constexpr (Depth) Zv += 4 * stepZ;
        if constexpr (Shaded(M)) I += 4 * stepI;
      }
      U = Uv[0];
      V = Vv[0];
      if constexpr (Depth) Z = Zv[0];
    }
    for (; i < count; ++i) {
      // Every texel read stays inside the texture, so the pixel is computed whether or not it is
      // drawn and the choice made without a branch.
      const uint32_t index = uint32_t(uint64_t((V & vMask) | (U & uMask)) >> shift);
      const uint32_t t = Paletted ? texels[index] : texels16[index];
      const uint32_t s = Paletted ? palette[t] : t;
      const uint32_t d = out[i];
      bool draw = !Keyed(M) || t != key;
      [[maybe_unused]] uint32_t stored = 0;
      if constexpr (Depth) {
        stored = zOut[i];
        draw = draw && Z >= stored;
      }
      int32_t intensity = 0;
      if constexpr (Shaded(M)) intensity = ClampIntensity(I);
      out[i] = uint16_t(draw ? Result(t, s, d, intensity) : d);
      if constexpr (Depth && WritesDepth(M)) zOut[i] = draw ? Z : stored;
      U += stepU;
      V += stepV;
      if constexpr (Depth) Z += stepZ;
      if constexpr (Shaded(M)) I += stepI;
    }
  }
};

template <uint32_t Flags>
void TexturedSpan() {
  constexpr int M = ModeOf(Flags);
  constexpr bool kDepth = Flags & RASTER_ZBUFFER;
  constexpr bool kPaletted = Flags & RASTER_PALETTED;
  const RasterContext& c = Raster;
  const Pixels<kPaletted, kDepth, M> pixels(c);
  const auto [p, L] = StartOf(c);
  uint32_t Z = 0, I = 0;
  if constexpr (Shaded(M)) I = uint32_t(RasterTrunc(L->intensity + p * c.didx));
  if constexpr (!(Flags & RASTER_PERSPECTIVE)) {
    const uint32_t U = uint32_t(RasterTrunc(L->u + p * c.dudx)) << 6;
    const uint32_t V = uint32_t(RasterTrunc(L->v + p * c.dvdx)) << 6;
    if constexpr (kDepth) Z = uint32_t(RasterTrunc(L->z + p * c.dzdx));
    pixels.Run(c.spanStart, c.spanEnd - c.spanStart, U, V, c.dudxFixed, c.dvdxFixed, Z, c.dzdxFixed,
               I, c.didxFixed);
  } else {
    float zw = L->z + p * c.dzdx, uw = L->u + p * c.dudx, vw = L->v + p * c.dvdx;
    double w = 1.0 / zw;
    int32_t U0 = RasterTrunc(w * uw), V0 = RasterTrunc(w * vw);
    if constexpr (kDepth) Z = uint32_t(RasterTrunc(zw * kDepthUnits));
    const int32_t n = c.spanEnd - c.spanStart;
    const int32_t r = n & 31;
    int32_t x = c.spanStart;
    // The exact coordinates at the end of the next run (or of the remainder) are found before the
    // current run's pixels are drawn, so the division overlaps them; the values are the same.
    int32_t runs = n >> 5;
    auto nextEnd = [&](int32_t& U1, int32_t& V1) {
      if (runs > 0) {
        zw += c.dzdx32;
        uw += c.dudx32;
        vw += c.dvdx32;
        w = 1.0 / zw;
        U1 = RasterTrunc(w * uw);
        V1 = RasterTrunc(w * vw);
      } else {
        const float zr = zw + float(r) * c.dzdx;
        w = 1.0 / zr;
        U1 = RasterTrunc(w * (uw + float(r) * c.dudx));
        V1 = RasterTrunc(w * (vw + float(r) * c.dvdx));
      }
    };
    int32_t U1 = 0, V1 = 0;
    if (runs > 0 || r > 0) nextEnd(U1, V1);
    for (; runs > 0; x += 32) {
      --runs;
      int32_t U2 = 0, V2 = 0;
      if (runs > 0 || r > 0) nextEnd(U2, V2);
      pixels.Run(x, 32, uint32_t(U0) << 6, uint32_t(V0) << 6,
                 uint32_t(int32_t(uint32_t(U1) - uint32_t(U0)) >> 5) << 6,
                 uint32_t(int32_t(uint32_t(V1) - uint32_t(V0)) >> 5) << 6, Z, c.dzdxFixed, I,
                 c.didxFixed);
      Z += 32 * c.dzdxFixed;
      I += 32 * c.didxFixed;
      U0 = U1;
      V0 = V1;
      U1 = U2;
      V1 = V2;
    }
    if (r > 0) {
      const double inv = 1.0 / r;
      pixels.Run(x, r, uint32_t(U0) << 6, uint32_t(V0) << 6,
                 uint32_t(RasterTrunc(double(int32_t(uint32_t(U1) - uint32_t(U0))) * inv)) << 6,
                 uint32_t(RasterTrunc(double(int32_t(uint32_t(V1) - uint32_t(V0))) * inv)) << 6, Z,
                 c.dzdxFixed, I, c.didxFixed);
    }
  }
}

}  // namespace

#define RASTER_DEFINE_TEXTURED_SPAN(flags, name) \
  void name(int32_t, int32_t, RasterEdge*, RasterEdge*) { TexturedSpan<flags>(); }
RASTER_TEXTURED_ROWS(RASTER_DEFINE_TEXTURED_SPAN)
#undef RASTER_DEFINE_TEXTURED_SPAN
