#pragma once
// The small results of the geometric tests: a miss is a flag value, never a failure.
#include <cstdint>

#include "geometry3d/Vector.h"

// On a miss the point is the test's first input point (the segment start).
struct CHitPoint {
  CVector point;
  uint8_t hit = 0;  // 1 hit, 0 no hit
};

// Flags 0 means no contact, and then the point is the input point (segment start or sphere
// centre).
struct CContact {
  // Contact flags.
  static constexpr uint32_t kFront = 1;
  static constexpr uint32_t kBack = 2;
  static constexpr uint32_t kEdge = 4;
  static constexpr uint32_t kInterior = 8;
  // The sphere's centre lies inside a box.
  static constexpr uint32_t kInside = 32;

  CVector point;
  uint32_t flags = 0;
};

// Side masks of the segment and sphere tests: bit 1 admits contacts from the front side, bit 2
// from the back side; the sphere tests also read bit 4 (edges) and bit 8 (face interior).
constexpr uint32_t kSideFront = 1;
constexpr uint32_t kSideBack = 2;
constexpr uint32_t kSideBoth = 3;
constexpr uint32_t kTestEdges = 4;
constexpr uint32_t kTestInterior = 8;
