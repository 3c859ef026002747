#include "geometry3d/FastSqrt.h"

#include <cmath>

uint16_t SqrtTable[4096];
uint16_t InvSqrtTable[4096];

namespace {
bool tablesFilled = false;

uint16_t HighMantissa(float value) { return uint16_t(std::bit_cast<uint32_t>(value) >> 7); }
// The reciprocal root is rounded once to float from double precision, never twice through a
// float square root.
float InvSqrt(float value) { return float(1.0 / std::sqrt(double(value))); }
}  // namespace

void InitSqrtTables() {
  for (uint32_t i = 0; i < 2048; ++i) {
    const float a = std::bit_cast<float>(0x3F800000u | (i << 12));  // [1, 2)
    const float b = std::bit_cast<float>(0x40000000u | (i << 12));  // [2, 4)
    SqrtTable[2048 + i] = HighMantissa(std::sqrt(a));
    SqrtTable[i] = HighMantissa(std::sqrt(b));
    InvSqrtTable[2048 + i] = HighMantissa(InvSqrt(a));
    InvSqrtTable[i] = HighMantissa(InvSqrt(b));
  }
  // 1/sqrt(1) = 1 does not fit the exponent rule: keep the largest value below 1.0.
  InvSqrtTable[2048] = 0xFFFF;
  tablesFilled = true;
}

CSqrtTablesInit::CSqrtTablesInit() {
  if (!tablesFilled) InitSqrtTables();
}
