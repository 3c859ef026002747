/*
 * Decides whether a screen rectangle at one depth can show in front of a stored background, by
 * searching a chain of depth-range levels from coarse to fine. Create has to succeed first,
 * because it lays out the two images and the level tables through which the fills and tests reach
 * them; SetScreenSize then supplies the factors that turn screen corners into base texels. A fill
 * writes the base and derives the chain from it, so changing the base alone leaves the chain out
 * of date. Where the levels cannot settle a case, the tests answer visible.
 */
#include "geometry3d/DepthPyramid.h"

#include <algorithm>
#include <bit>

#include "geometry3d/PipelineClass.h"

void GetDepthFormat(CPixelFormat& out) { out = CPixelFormat(165); }

bool CDepthPyramid::Create(uint32_t newSize) {
  // The upper limit keeps the level tables in bounds: a side of 2^15 has 15 chain levels, which
  // together with the base use all 16 entries.
  if (newSize == 0 || !std::has_single_bit(newSize) || newSize > (1u << 15)) return false;
  size = newSize;
  xMax = yMax = float(size - 1);
  base.Create(size, size, CPixelFormat(166), 0, 1);
  m_levels = std::countr_zero(size);
  chain.Create(size / 2, size / 2, CPixelFormat(154), int32_t(size / 2), uint32_t(m_levels));

  for (int l = 0; l < kMaxLevels; ++l) {
    levelBuffers[l] = nullptr;
    levelPitches[l] = 0;
    levelShifts[l] = 0;
  }
  base.Lock(0);
  levelBuffers[0] = base.Pixels();
  levelPitches[0] = base.Pitch();
  if (m_levels > 0) {
    chain.Lock(0);
    levelBuffers[1] = chain.Pixels();
    levelPitches[1] = chain.Pitch();
    // The chain levels lie one behind the other in a single block, each taking pitch x pitch
    // texels of 4 bytes. If level 1 has pitch 128, level 2 starts 65536 bytes after it and has
    // pitch 64.
    for (int l = 2; l <= m_levels; ++l) {
      const int32_t pitch = levelPitches[l - 1];
      levelBuffers[l] = static_cast<uint8_t*>(levelBuffers[l - 1]) + size_t(pitch) * pitch * 4;
      levelPitches[l] = pitch / 2;
    }
    chain.Unlock();
  }
  base.Unlock();
  // Rows are addressed as y << shift, which equals y * pitch only while each pitch is a power of
  // two.
  for (int l = 0; l <= m_levels; ++l)
    levelShifts[l] = uint8_t(std::countr_zero(uint32_t(levelPitches[l])));
  return true;
}

void CDepthPyramid::SetScreenSize(uint32_t width, uint32_t height) {
  scaleX = float(size) / float(width);
  scaleY = float(size) / float(height);
}

int CDepthPyramid::TestRect(float x0, float y0, float x1, float y1, float depth) const {
  switch (CurrentProcessorClass()) {
    case ProcessorClass::Sse:
      return TestRect_SSE(x0, y0, x1, y1, depth);
    case ProcessorClass::Amd3DNow:
      return TestRect_3DNow(x0, y0, x1, y1, depth);
    case ProcessorClass::X87:
      return TestRect_X87(x0, y0, x1, y1, depth);
    case ProcessorClass::Portable:
      break;
  }
  return TestRect_C(x0, y0, x1, y1, depth);
}

namespace {

// trunc(v) clamped to 0..limit; 0 for NaN. Every corner is clamped, so a rectangle reaching past
// the screen (a viewport wider than the screen size) never reads outside the base.
uint32_t Texel(float v, uint32_t limit) {
  if (!(v > 0.0f)) return 0;
  if (v >= float(limit)) return limit;
  return uint32_t(v);
}

}  // namespace

// Starts at the finest level where one texel covers the whole rectangle and goes down only while
// the answer is open. Before Create has succeeded there is no background, so everything counts as
// visible.
int CDepthPyramid::TestRect_C(float x0, float y0, float x1, float y1, float depth) const {
  if (size == 0) return 1;
  const float scaled = depth * 32768.0f;
  // The depth becomes a 16-bit value like the texels: 0.5 gives 16384 (0x4000). Negative and NaN
  // depths give 0, and the cap keeps the conversion in range.
  const uint32_t e = !(scaled > 0.0f) ? 0 : scaled >= 65535.0f ? 0xFFFF : uint32_t(scaled);
  const uint32_t last = size - 1;
  const uint32_t X0 = Texel(x0 * scaleX, last), Y0 = Texel(y0 * scaleY, last);
  const uint32_t X1 = Texel(x1 * scaleX, last), Y1 = Texel(y1 * scaleY, last);

  // The highest bit in which the corners differ gives the start level. For X0 = 5 and X1 = 6 the
  // XOR is 3, so L is 2, and both corners fall in texel 1 there.
  const int L = std::bit_width(std::max(X0 ^ X1, Y0 ^ Y1));
  if (L == 0) return Base()[(Y0 << levelShifts[0]) + X0] <= e ? 1 : 0;

  const uint32_t notE = ~e & 0xFFFF;
  for (int l = L; l >= 1; --l) {
    const uint32_t* level = Level(l);
    const uint32_t* found = nullptr;
    for (uint32_t y = Y0 >> l; y <= (Y1 >> l) && !found; ++y)
      for (uint32_t x = X0 >> l; x <= (X1 >> l); ++x) {
        const uint32_t texel = level[(y << levelShifts[l]) + x];
        // The high half is the complement of the smallest depth, so this asks whether that
        // smallest depth is <= e. With e = 0x4000, notE is 0xBFFF; a smallest depth of 0x3000 is
        // stored as 0xCFFF and passes.
        if ((texel >> 16) >= notE) {
          found = &level[(y << levelShifts[l]) + x];
          break;
        }
      }
    // Every block touching the rectangle is nearer than the object throughout, so it is hidden.
    if (!found) return 0;
    // Even the nearest depth of this block does not hide the object. Otherwise the block is mixed
    // and the next finer level is tried.
    if ((*found & 0xFFFF) <= e) return 1;
  }
  // Still mixed at level 1: the base is not consulted, and the object counts as visible.
  return 1;
}

// The scan direction cannot change the answer. If one order stops at a mixed texel where the other
// meets one that settles for visible, the parts of that second texel inside the rectangle pass at
// each finer level, so the descent never reaches the hidden result.
int CDepthPyramid::Scan(float x0, float y0, float x1, float y1, float depth, bool fromRight) const {
  if (size == 0) return 1;
  auto clamp = [](float v, float hi) { return !(v > 0.0f) ? 0.0f : v > hi ? hi : v; };
  const float scaled = clamp(depth * 32768.0f, 65535.0f);
  const uint32_t e = uint32_t(scaled);
  const uint32_t X0 = uint32_t(clamp(x0 * scaleX, xMax)), Y0 = uint32_t(clamp(y0 * scaleY, yMax));
  const uint32_t X1 = uint32_t(clamp(x1 * scaleX, xMax)), Y1 = uint32_t(clamp(y1 * scaleY, yMax));
  // OR has the same highest set bit as the larger of the two values, so L matches the one in
  // TestRect_C.
  const uint32_t diff = (X0 ^ X1) | (Y0 ^ Y1);
  const int L = diff == 0 ? 0 : 32 - std::countl_zero(diff);
  if (L == 0) return Base()[(Y0 << levelShifts[0]) + X0] <= e ? 1 : 0;
  const uint32_t notE = ~e & 0xFFFF;
  for (int l = L; l >= 1; --l) {
    const uint32_t* level = Level(l);
    const uint32_t* found = nullptr;
    const uint32_t xa = X0 >> l, xb = X1 >> l;
    for (uint32_t y = Y0 >> l; y <= (Y1 >> l) && !found; ++y) {
      const uint32_t* row = level + (y << levelShifts[l]);
      for (uint32_t i = 0; xa + i <= xb; ++i) {
        const uint32_t x = fromRight ? xb - i : xa + i;
        if ((row[x] >> 16) >= notE) {
          found = &row[x];
          break;
        }
      }
    }
    if (!found) return 0;
    if ((*found & 0xFFFF) <= e) return 1;
  }
  return 1;
}

int CDepthPyramid::TestRect_X87(float x0, float y0, float x1, float y1, float depth) const {
  return Scan(x0, y0, x1, y1, depth, true);
}

int CDepthPyramid::TestRect_3DNow(float x0, float y0, float x1, float y1, float depth) const {
  return Scan(x0, y0, x1, y1, depth, true);
}

int CDepthPyramid::TestRect_SSE(float x0, float y0, float x1, float y1, float depth) const {
  return Scan(x0, y0, x1, y1, depth, true);
}

namespace {

// Depths are ordered as signed 16-bit values by the reduction: a high half of 0x8000 or more
// (depth 1 or nearer) saturates to 0x7FFF, so that the signed order agrees with the test's
// unsigned one.
uint16_t Saturated(uint32_t value) {
  const uint32_t high = value >> 16;
  return uint16_t(high >= 0x8000 ? 0x7FFF : high);
}

}  // namespace

void CDepthPyramid::Fill(const uint32_t* depth32, int32_t pitch) {
  if (size == 0 || depth32 == nullptr) return;
  ReduceDepth32(depth32, pitch);
  BuildChain();
}

void CDepthPyramid::Fill_C(const uint32_t* depth32, int32_t pitch) {
  if (size == 0 || depth32 == nullptr) return;
  ReduceDepth32_C(depth32, pitch);
  BuildChain_C();
}

// Keeping the farthest of the 16 pixels means a near pixel cannot hide an object that a farther
// pixel in the same block would let show.
void CDepthPyramid::ReduceDepth32_C(const uint32_t* depth32, int32_t pitch) {
  if (size == 0 || depth32 == nullptr) return;
  for (uint32_t y = 0; y < size; ++y)
    for (uint32_t x = 0; x < size; ++x) {
      // The largest value Saturated returns, so the first pixel can only keep or lower it.
      uint16_t lowest = 0x7FFF;
      for (uint32_t dy = 0; dy < 4; ++dy) {
        // The row number is widened before the multiplication, since row times pitch can exceed 32
        // bits at the largest sizes.
        const uint32_t* row = depth32 + ptrdiff_t(4 * y + dy) * pitch + 4 * x;
        for (uint32_t dx = 0; dx < 4; ++dx) lowest = std::min(lowest, Saturated(row[dx]));
      }
      Base()[(y << levelShifts[0]) + x] = lowest;
    }
}

void CDepthPyramid::BuildChain_C() {
  // Signed order throughout: the complement halves (0x8000 and up for depths the fill saturated)
  // then order exactly as their unsigned values, so one maximum reduces both halves.
  auto signedMax = [](uint32_t a, uint32_t b) {
    return int16_t(a) > int16_t(b) ? a & 0xFFFF : b & 0xFFFF;
  };
  // Levels are built in ascending order because each one above the first reads the level before
  // it.
  for (int l = 1; l <= m_levels; ++l) {
    const uint32_t side = size >> l;
    uint32_t* out = Level(l);
    for (uint32_t y = 0; y < side; ++y)
      for (uint32_t x = 0; x < side; ++x) {
        uint32_t hi = 0x8000, notLo = 0x8000;  // the smallest signed values
        for (uint32_t k = 0; k < 4; ++k) {
          const uint32_t cx = 2 * x + (k & 1), cy = 2 * y + (k >> 1);
          uint32_t a, b;
          if (l == 1) {
            const uint32_t v = Base()[(cy << levelShifts[0]) + cx];
            a = v;
            // Taking the maximum of complements yields the complement of the minimum. Base values
            // 0x1000, 0x2000, 0x3000 and 0x4000 give the texel 0xEFFF4000.
            b = ~v & 0xFFFF;
          } else {
            const uint32_t t = Level(l - 1)[(cy << levelShifts[l - 1]) + cx];
            a = t & 0xFFFF;
            b = t >> 16;
          }
          hi = signedMax(hi, a);
          notLo = signedMax(notLo, b);
        }
        out[(y << levelShifts[l]) + x] = notLo << 16 | hi;
      }
  }
}
