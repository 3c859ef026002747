#pragma once
// A square, downsampled depth image of the pre-rendered background and a chain of coarser levels
// whose texels hold the depth range of the block they cover, answering whether anything of a
// screen rectangle at a given depth may lie in front of the background.
//
// Depths are 16-bit values of (1 / z) x 32768: larger is nearer. A background texel hides a point
// of an object when its value is greater than the object's.
//
// Chain texel: low 16 bits the largest depth of the block of base texels it covers, high 16 bits
// the complement of the smallest. Level l texel (x, y) covers base texels (x << l .. (x << l) +
// 2^l - 1) in each direction and lives at level buffer l, index (y << level shift l) + x.
#include <cstdint>

#include "image/Image.h"
#include "image/PixelFormat.h"

// The pixel format of background depth images (d32).
void GetDepthFormat(CPixelFormat& out);

class CDepthPyramid {
 public:
  static constexpr int kMaxLevels = 16;

  // Both images and the level tables. False (nothing created) unless size is a power of two of
  // at most 2^15.
  bool Create(uint32_t size);
  // Pyramid texels per screen pixel.
  void SetScreenSize(uint32_t width, uint32_t height);
  // 1 when something of the inclusive screen rectangle at depth 1 / z may be visible, 0 when the
  // background hides all of it.
  int TestRect(float x0, float y0, float x1, float y1, float depth) const;
  // The portable member of TestRect.
  int TestRect_C(float x0, float y0, float x1, float y1, float depth) const;
  // The processor members: each gives TestRect_C's answer. They clamp the scaled corners before
  // truncating them and scan each row from the right; every member truncates the depth (the SSE
  // one would round it to nearest under a control word that truncates anyway).
  int TestRect_X87(float x0, float y0, float x1, float y1, float depth) const;
  int TestRect_3DNow(float x0, float y0, float x1, float y1, float depth) const;
  int TestRect_SSE(float x0, float y0, float x1, float y1, float depth) const;

  // Fills the base from a 32-bit depth image four times its side (its 4 x 4 blocks reduced to
  // the smallest high half, saturated to 0x7FFF) and builds the chain from it. pitch counts
  // 32-bit values per row.
  void Fill(const uint32_t* depth32, int32_t pitch);
  // Fill in scalar code only: ReduceDepth32_C, then BuildChain_C.
  void Fill_C(const uint32_t* depth32, int32_t pitch);
  // The base alone from the 32-bit image: SSE2 where the host has it, else ReduceDepth32_C,
  // which computes the same values.
  void ReduceDepth32(const uint32_t* depth32, int32_t pitch);
  void ReduceDepth32_C(const uint32_t* depth32, int32_t pitch);
  // Builds the chain levels from the base, ordering depths as signed 16-bit values (see Fill):
  // SSE2 where the host has it, else BuildChain_C.
  void BuildChain();
  void BuildChain_C();

  float scaleX = 0.0f;
  float scaleY = 0.0f;
  float xMax = 0.0f;
  float yMax = 0.0f;
  uint32_t size = 0;
  // Entry 0 the base level (16-bit texels), entries 1 and up the chain levels (32-bit texels).
  void* levelBuffers[kMaxLevels] = {};
  int32_t levelPitches[kMaxLevels] = {};
  uint8_t levelShifts[kMaxLevels] = {};
  CMipImage base;
  CMipImage chain;

  uint16_t* Base() const { return static_cast<uint16_t*>(levelBuffers[0]); }
  uint32_t* Level(int l) const { return static_cast<uint32_t*>(levelBuffers[l]); }
  // Number of chain levels (log2 of size).
  int LevelCount() const { return m_levels; }

 private:
  int Scan(float x0, float y0, float x1, float y1, float depth, bool fromRight) const;
  int m_levels = 0;
};
