/*
 * Checks the table-based FastSqrt and FastInvSqrt from several sides: exact result bits for chosen
 * inputs, behaviour at powers of four, a bound on the relative error over a wide sweep, and the
 * contents of the tables themselves. The tables are globals shared by all these tests, and the
 * last test refills them in place, so a refill must reproduce the same values.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "geometry3d/FastSqrt.h"

namespace {

struct ExactCase {
  // Becomes part of the gtest name, so it must be unique and hold only letters, digits or
  // underscores.
  const char* label;  // test name
  const char* name;
  float (*function)(float);
  float input;
  uint32_t bits;  // the exact result
};

class FastSqrtExact : public testing::TestWithParam<ExactCase> {};

TEST_P(FastSqrtExact, GivesTheTableResultBitForBit) {
  const ExactCase& c = GetParam();
  const float result = c.function(c.input);
  EXPECT_EQ(std::bit_cast<uint32_t>(result), c.bits)
      << c.name << "(" << c.input << ") = " << result;
}

// The reciprocal root of zero is 0 here, not infinity. For 0.25 the mantissa is that of 1.0 with
// the exponent one higher, which doubles the result.
INSTANTIATE_TEST_SUITE_P(
    Vectors, FastSqrtExact,
    testing::Values(
        // 1.0 has the forced entry: mantissa 0x7FFF80 with the exponent of 0.5.
        ExactCase{"InvSqrtOne", "FastInvSqrt", FastInvSqrt, 1.0f, 0x3F7FFF80u},
        ExactCase{"SqrtTwo", "FastSqrt", FastSqrt, 2.0f, 0x3FB50480u},
        ExactCase{"SqrtFour", "FastSqrt", FastSqrt, 4.0f, 0x40000000u},
        ExactCase{"SqrtZero", "FastSqrt", FastSqrt, 0.0f, 0x00000000u},
        ExactCase{"InvSqrtZero", "FastInvSqrt", FastInvSqrt, 0.0f, 0x00000000u},
        ExactCase{"SqrtOne", "FastSqrt", FastSqrt, 1.0f, 0x3F800000u},
        ExactCase{"SqrtSixteen", "FastSqrt", FastSqrt, 16.0f, 0x40800000u},
        ExactCase{"InvSqrtQuarter", "FastInvSqrt", FastInvSqrt, 0.25f, 0x3FFFFF80u}),
    [](const testing::TestParamInfo<ExactCase>& info) { return info.param.label; });

TEST(FastSqrtTest, DocumentedValuesAsDecimals) {
  EXPECT_EQ(FastInvSqrt(1.0f), 0.99999237f);
  EXPECT_EQ(FastSqrt(2.0f), 1.4141998f);
}

TEST(FastSqrtTest, PowersOfFourGiveAReciprocalRootJustBelowTheTrueOne) {
  for (int k = -20; k <= 20; ++k) {
    const float x = std::ldexp(1.0f, 2 * k);
    const float truth = std::ldexp(1.0f, -k);
    const float result = FastInvSqrt(x);
    EXPECT_LT(result, truth) << "4^" << k;
    // The shortfall is 2^-17 of the true value, about 7.6e-6, which just fits under 1e-5.
    EXPECT_GT(result, truth * (1.0f - 1e-5f)) << "4^" << k;
    EXPECT_EQ(FastSqrt(x), std::ldexp(1.0f, k)) << "4^" << k;
  }
}

// Every positive normal input is within 0.0003 of the true value, across all table entries and
// a wide range of exponents.
TEST(FastSqrtTest, RelativeErrorStaysBelowTheBound) {
  double worstSqrt = 0, worstInv = 0;
  // The odd step of 3 alternates even and odd exponents, so both halves of the tables are used.
  // Each entry spans 4096 mantissas, so steps of 997 hit every one.
  for (uint32_t exponent = 1; exponent < 254; exponent += 3) {
    for (uint32_t mantissa = 0; mantissa < (1u << 23); mantissa += 997) {
      const float x = std::bit_cast<float>((exponent << 23) | mantissa);
      const double s = std::sqrt(double(x));
      worstSqrt = std::max(worstSqrt, std::fabs(FastSqrt(x) - s) / s);
      // Multiplying by s is dividing by the true value 1 / s, which makes the error relative.
      worstInv = std::max(worstInv, std::fabs(FastInvSqrt(x) - 1.0 / s) * s);
    }
  }
  EXPECT_LT(worstSqrt, 0.0003);
  EXPECT_LT(worstInv, 0.0003);
}

// An entry holds the top 16 of the 23 mantissa bits: 0x6A09 shifted left by 7 is 0x350480, the
// mantissa of FastSqrt(2).
TEST(FastSqrtTest, TablesHoldTheHighMantissaBitsOfTheirRoots) {
  // Entry 0 is for 2.0 (even exponent, lower half), entry 2048 for 1.0 (odd, upper half).
  EXPECT_EQ(SqrtTable[0], 0x6A09);
  EXPECT_EQ(SqrtTable[2048], 0x0000);
  // A mantissa of 0 with the exponent of 0.5 would give 0.5; all ones gives a value just below 1.
  EXPECT_EQ(InvSqrtTable[2048], 0xFFFF);
  // Refilling gives the same tables.
  uint16_t sqrtCopy[4096], invCopy[4096];
  std::copy(std::begin(SqrtTable), std::end(SqrtTable), sqrtCopy);
  std::copy(std::begin(InvSqrtTable), std::end(InvSqrtTable), invCopy);
  InitSqrtTables();
  EXPECT_TRUE(std::equal(std::begin(SqrtTable), std::end(SqrtTable), sqrtCopy));
  EXPECT_TRUE(std::equal(std::begin(InvSqrtTable), std::end(InvSqrtTable), invCopy));
}

}  // namespace
