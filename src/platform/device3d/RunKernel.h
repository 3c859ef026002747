#pragma once
// Vector forms of the run loop for the usual faces (a 16-bit texture wrapped both ways on one
// level or none, a 16-bit target, a d16 LESSEQUAL test or no depth), chosen at run time for the
// processor the program runs on. They compute exactly the values of the portable run loop in
// Rasterizer.cpp, eight pixels at a time; a test compares the two on random triangles and states.
#include <cstdint>

#include "platform/device3d/Rasterizer.h"

namespace platform {

// One channel of a 16-bit layout as shifts and a product: the channel is
// ((pixel >> shift) & mask) x multiply >> down, or-ed with `absent` (255 for a missing alpha),
// which repeats its bits up to 8 as DecodePixel does; it goes back as (value >> (8 - width)) <<
// shift, keeping its top bits as EncodePixel does.
struct KernelChannel {
  uint32_t shift = 0, mask = 0, multiply = 0, down = 0, absent = 0, narrow = 8;
};
// A channel of `width` bits (0: absent) from bit `shift`.
constexpr KernelChannel MakeKernelChannel(uint32_t shift, uint32_t width, bool alpha) {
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
  return k;
}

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
    f.channel[c] = MakeKernelChannel(shift, width, c == 0);
  }
  return f;
}
constexpr bool operator==(const KernelChannel& a, const KernelChannel& b) {
  return a.shift == b.shift && a.mask == b.mask && a.multiply == b.multiply && a.down == b.down &&
         a.absent == b.absent && a.narrow == b.narrow;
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
// the portable loop leaves it.
struct RunKernelSpan {
  const uint8_t* texels = nullptr;
  int32_t pitch = 0;
  uint32_t maskU = 0, maskV = 0, shiftU = 0, shiftV = 0;
  bool linear = false;
  uint8_t *row = nullptr, *depthRow = nullptr;
  int64_t x = 0, n = 0;
  // The row's pixels before `limit` are drawn by this thread only and lie inside the target and
  // the z-buffer: the kernel may read those past the run and write them back unchanged.
  int64_t limit = 0;
  double z = 0, dz = 0;
  uint32_t u = 0, v = 0;
  int32_t du = 0, dv = 0;
  uint16_t diffuse[4] = {}, diffuseStep[4] = {};  // 8.8 lanes: blue, red, green, alpha
  uint16_t specular[4] = {}, specularStep[4] = {};
};

// Answers the pixels written.
using RunKernel = uint64_t (*)(const RunKernelState&, RunKernelSpan&);

// The kernel for a triangle's states.
using RunKernelPicker = RunKernel (*)(const RunKernelState&);
// The kernels of the fastest instructions this processor has, or null when it has none (the
// portable loop draws).
RunKernelPicker HostRunKernels();

// Whether a kernel can sample this level: at least two texels wide, every texel's offset within
// 32 bits.
inline bool KernelCanSample(const uint8_t* texels, int32_t pitch, uint32_t maskU, uint32_t maskV) {
  return texels && pitch > 0 && maskU >= 1 && int64_t(pitch) * (int64_t(maskV) + 1) < (1ll << 31);
}

}  // namespace platform
