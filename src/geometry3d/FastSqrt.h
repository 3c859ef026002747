#pragma once
// Table-driven square root and reciprocal square root for the vertex pipeline: integer
// operations and one table read in place of the processor's square root and division. The
// input keeps only its 11 highest mantissa bits (relative error below 0.0003); it must be a
// non-negative normal float or 0.
#include <bit>
#include <cstdint>

// Each entry holds the 16 highest of the 23 mantissa bits of the result. The index of an input
// is its lowest exponent bit and its 11 highest mantissa bits: odd exponents use the upper half.
extern uint16_t SqrtTable[4096];
extern uint16_t InvSqrtTable[4096];

// Fills both tables; runs once before any code that includes this header is initialised.
void InitSqrtTables();

inline float FastSqrt(float x) {
  if (x == 0.0f) return 0.0f;
  const uint32_t b = std::bit_cast<uint32_t>(x);
  const uint32_t bits =
      (((b + 0x3F800000u) >> 1) & 0x7F800000u) | (uint32_t(SqrtTable[(b >> 12) & 0xFFF]) << 7);
  return std::bit_cast<float>(bits);
}

inline float FastInvSqrt(float x) {
  if (x == 0.0f) return 0.0f;
  const uint32_t b = std::bit_cast<uint32_t>(x);
  const uint32_t bits = ((0x5F000000u - ((b >> 23) << 22)) & 0xFF800000u) |
                        (uint32_t(InvSqrtTable[(b >> 12) & 0xFFF]) << 7);
  return std::bit_cast<float>(bits);
}

// Fills the tables when the first file that uses them is initialised, whatever the order in
// which the program's files run their static initialisers.
class CSqrtTablesInit {
 public:
  CSqrtTablesInit();
};
static CSqrtTablesInit sqrtTablesInit;
