#pragma once
// Vector forms of the run loop for the usual faces (a 16-bit texture wrapped both ways on one
// level or none, a 16-bit target, a d16 LESSEQUAL test or no depth), chosen at run time for the
// processor the program runs on. They compute exactly the values of the portable run loop in
// Rasterizer.cpp, eight pixels at a time; a test compares the two on random triangles and states.
#include <cstdint>
#include <vector>

#include "platform/device3d/Rasterizer.h"

namespace platform {

// One channel of a 16-bit layout as shifts and a product: the channel is
// ((pixel >> shift) & mask) x multiply >> down, or-ed with `absent` (255 for a missing alpha),
// which repeats its bits up to 8 as DecodePixel does; it goes back as (value >> (8 - width)) <<
// shift, keeping its top bits as EncodePixel does.
//
// The vector loops decode two channels with one product, each in a 16-bit half of a 32-bit lane
// (alpha and red in the high half, green and blue in the low one): the pixel shifted left by `up`
// and masked with `top` leaves the channel in the top bits of its half, and the high half of its
// product with `scale` is the same value x multiply >> down (c x 2^(16 - w) x multiply x 2^(w -
// down) / 2^16).
struct KernelChannel {
  uint32_t shift = 0, mask = 0, multiply = 0, down = 0, absent = 0, narrow = 8;
  uint32_t up = 0, top = 0, scale = 0;
};
// A channel of `width` bits (0: absent) from bit `shift`, in the 16-bit half from bit `half`.
constexpr KernelChannel MakeKernelChannel(uint32_t shift, uint32_t width, bool alpha,
                                          uint32_t half) {
  KernelChannel k;
  k.shift = shift;
  k.narrow = 8 - width;  // 8 leaves nothing of an absent channel
  if (!width) {
    k.absent = alpha ? 255 : 0;
    return k;
  }
  k.mask = (1u << width) - 1;
  // The bits repeated until 8 are filled, then the surplus dropped: value x (1 + 2^w + ...).
  uint32_t filled = 0;
  while (filled < 8) {
    k.multiply = (k.multiply << width) | 1;
    filled += width;
  }
  k.down = filled - 8;
  k.up = half + 16 - width - shift;
  k.top = k.mask << (half + 16 - width);
  k.scale = k.multiply << (width - k.down);
  return k;
}
// The half of a lane where channel c (alpha, red, green, blue) travels.
constexpr uint32_t KernelHalf(int c) { return c < 2 ? 16 : 0; }

// The channels of a layout, alpha, red, green, blue.
struct KernelFormat {
  KernelChannel channel[4];
};
// The format of 16-bit pixels with these channel masks (each a run of at most 8 bits, or 0).
constexpr KernelFormat KernelFormatOfMasks(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  KernelFormat f;
  const uint32_t masks[4] = {a, r, g, b};
  for (int c = 0; c < 4; ++c) {
    uint32_t shift = 0, width = 0;
    if (masks[c]) {
      while (!((masks[c] >> shift) & 1)) ++shift;
      while ((masks[c] >> (shift + width)) & 1) ++width;
    }
    f.channel[c] = MakeKernelChannel(shift, width, c == 0, KernelHalf(c));
  }
  return f;
}
constexpr bool operator==(const KernelChannel& a, const KernelChannel& b) {
  return a.shift == b.shift && a.mask == b.mask && a.multiply == b.multiply && a.down == b.down &&
         a.absent == b.absent && a.narrow == b.narrow && a.up == b.up && a.top == b.top &&
         a.scale == b.scale;
}
constexpr bool operator==(const KernelFormat& a, const KernelFormat& b) {
  for (int c = 0; c < 4; ++c)
    if (!(a.channel[c] == b.channel[c])) return false;
  return true;
}
// False for a layout that is not 16-bit or has a channel wider than 8 bits.
bool KernelFormatOf(const PixelLayout& layout, KernelFormat& out);

// What stays the same over a triangle.
struct RunKernelState {
  KernelFormat texture, target;
  bool modulate = true;      // texture x diffuse, else the diffuse colour
  uint32_t alphaFrom = 0;    // 0 the diffuse alpha, 1 the texture's, 2 their product
  uint32_t blend = 0;        // 0 opaque, 1 SRCALPHA / INVSRCALPHA, 2 ONE / ONE
  bool invertAlpha = false;  // alpha blending with the factors the other way round
  bool alphaTest = false;
  uint32_t alphaFunc = 8, alphaRef = 0;  // alphaRef's low byte
  bool depthWrite = true;
  bool depth = true;      // the d16 LESSEQUAL test (and depthWrite), else no z-buffer at all
  bool sampling = true;   // else the texture argument is opaque white
  bool specular = false;  // the specular colour added
};

// One run: the level and filter it samples, its pixels and the values at its first pixel with
// their steps, as the portable loop has them. The kernel draws the n pixels and leaves z where
// the portable loop leaves it. Nothing is cleared when one is made: the caller sets every member
// (a span is made for each triangle, and clearing it cost more than a short row's set-up).
struct RunKernelSpan {
  const uint8_t* texels;
  int32_t pitch;
  uint32_t maskU, maskV, shiftU, shiftV;
  bool linear;
  uint8_t *row, *depthRow;
  int64_t x, n;
  // The row's pixels before `limit` are drawn by this thread only and lie inside the target and
  // the z-buffer: the kernel may read those past the run and write them back unchanged.
  int64_t limit;
  double z, dz;
  uint32_t u, v;
  int32_t du, dv;
  uint16_t diffuse[4], diffuseStep[4];  // 8.8 lanes: blue, red, green, alpha
  uint16_t specular[4], specularStep[4];
};

// 1 / n for a run of n steps, a hair small so that truncated steps never pass the run's end.
constexpr double kRunInverseScale = 1.0 - 1e-12;

// The perspective-correct values of the run loop at pixels of one row (the ends of its runs),
// several at once with the same IEEE operations as one by one, so the same values. A row's
// attribute at offset o from its first pixel is start + step x o; each but 1/w is over w.
struct RunPointsRow {
  // 1/w, u/w, v/w, the diffuse lanes (blue, red, green, alpha), the specular ones (blue, red,
  // green); set by the caller, not cleared (the same reason as RunKernelSpan's).
  double start[11], step[11];
  double scaleU = 0, scaleV = 0;     // top-level texels x 65536
  bool specular = false;             // else the specular lanes are left out
};
constexpr int kRunPointsAtOnce = 8;
struct RunPoints {
  double w[kRunPointsAtOnce], u[kRunPointsAtOnce], v[kRunPointsAtOnce];
  int64_t fu[kRunPointsAtOnce], fv[kRunPointsAtOnce];  // u and v in 1/65536 texel, floored
  int32_t colour[4][kRunPointsAtOnce], specular[3][kRunPointsAtOnce];  // 8.8 fixed point
  // The steps of the run from each end to the next (the last lane's are undefined), as the run
  // loop works them out: the difference over the run's steps, a hair small, truncated.
  int32_t du[kRunPointsAtOnce], dv[kRunPointsAtOnce];
  int32_t colourStep[4][kRunPointsAtOnce], specularStep[3][kRunPointsAtOnce];
};
// The ends of a row's runs: end j lies at offset j x kRunPixels while j <= fullRuns, else at the
// row's last pixel, `lastOffset`.
constexpr int64_t kRunPixels = 16;
struct RunEnds {
  int64_t fullRuns = 0, lastOffset = 0;
  int64_t Offset(int64_t j) const { return j <= fullRuns ? j * kRunPixels : lastOffset; }
};
// Computes the values at ends `first` to `first` + 7; answers the lanes whose 1/w is above zero
// (bit i for end first + i; the values of the others are left undefined).
using RunPointsKernel = uint32_t (*)(const RunPointsRow&, const RunEnds&, int64_t first,
                                     RunPoints&);
// The kernel of the fastest family, or null (the rasterizer computes the values one by one).
RunPointsKernel Avx512RunPoints();
// The same for four ends (lanes 0 to 3 only; bits 0 to 3 of the answer), for short rows.
RunPointsKernel Avx512RunPoints4();

// Answers the pixels written.
using RunKernel = uint64_t (*)(const RunKernelState&, RunKernelSpan&);

// The kernel for a triangle's states.
using RunKernelPicker = RunKernel (*)(const RunKernelState&);
// A family of kernels built for one instruction set.
struct RunKernelSet {
  const char* name;
  RunKernelPicker pick;
  RunPointsKernel points;  // null: the rasterizer computes run ends one by one
  RunPointsKernel points4;  // four ends at once, for short rows (null: `points`)
};
// The families this processor can run, fastest first; empty when it has none (the portable loop
// draws).
const std::vector<RunKernelSet>& HostRunKernelSets();
// Each family, or null when this processor (or this build) lacks its instructions.
RunKernelPicker Avx512RunKernels();
RunKernelPicker Avx2RunKernels();

// A pixel format known when a kernel is compiled (its shifts become immediates and its constants
// need no register), or the one a triangle brings.
template <uint32_t kA, uint32_t kR, uint32_t kG, uint32_t kB>
struct FixedFormat {
  static constexpr KernelFormat format = KernelFormatOfMasks(kA, kR, kG, kB);
  constexpr const KernelChannel& operator[](int c) const { return format.channel[c]; }
};
using R5G6B5Format = FixedFormat<0, 0xF800, 0x07E0, 0x001F>;
using A1R5G5B5Format = FixedFormat<0x8000, 0x7C00, 0x03E0, 0x001F>;
using A4R4G4B4Format = FixedFormat<0xF000, 0x0F00, 0x00F0, 0x000F>;
struct AnyFormat {
  KernelFormat format;
  const KernelChannel& operator[](int c) const { return format.channel[c]; }
};

// The kernel of a family for a triangle's formats: the usual ones compiled in, others read from
// the state. `Family::Draw<TextureFormat, TargetFormat>` is the kernel.
template <class Family>
RunKernel PickByFormats(const RunKernelState& s) {
  auto target = [&]<class Texture>(Texture) -> RunKernel {
    if (s.target == R5G6B5Format::format) return &Family::template Draw<Texture, R5G6B5Format>;
    return &Family::template Draw<Texture, AnyFormat>;
  };
  if (s.texture == R5G6B5Format::format) return target(R5G6B5Format{});
  if (s.texture == A1R5G5B5Format::format) return target(A1R5G5B5Format{});
  if (s.texture == A4R4G4B4Format::format) return target(A4R4G4B4Format{});
  return target(AnyFormat{});
}

// Whether a kernel can sample this level: at least two texels wide, every texel's offset within
// 32 bits.
inline bool KernelCanSample(const uint8_t* texels, int32_t pitch, uint32_t maskU, uint32_t maskV) {
  return texels && pitch > 0 && maskU >= 1 && int64_t(pitch) * (int64_t(maskV) + 1) < (1ll << 31);
}

}  // namespace platform
