// The models of the processors' estimate instructions and the kernels' control-word guard.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/ProcessorMath.h"
#include "platform/ProcessorMathSse.h"

namespace {

// Every estimate over one whole binade [1, 2) meets the precision its instruction promises.
TEST(EstimateModels, MeetTheirPrecisionOverOneBinade) {
  struct Model {
    const char* name;
    float (*estimate)(float);
    bool root;
    int bits;
  };
  const Model models[] = {{"rcpps", platform::RcpEstimateSse, false, 12},
                          {"rsqrtps", platform::RsqrtEstimateSse, true, 12},
                          {"pfrcp", platform::RcpEstimate3DNow, false, 14},
                          {"pfrsqrt", platform::RsqrtEstimate3DNow, true, 15}};
  for (const Model& m : models) {
    double worst = 0;
    for (float x = 1.0f; x < 2.0f; x = std::nextafter(x, 2.0f)) {
      const double exact = m.root ? 1.0 / std::sqrt(double(x)) : 1.0 / double(x);
      worst = std::max(worst, std::fabs(double(m.estimate(x)) - exact) / exact);
    }
    EXPECT_LE(worst, std::ldexp(1.0, -m.bits)) << m.name;
    EXPECT_GT(worst, std::ldexp(1.0, -m.bits - 2)) << m.name << " is no estimate";
  }
  EXPECT_EQ(platform::RcpEstimateSse(-4.0f), -0.25f);
}

TEST(EstimateModels, ZeroGivesInfinityOnSseAndTheLargestFloatOn3DNow) {
  EXPECT_EQ(platform::RcpEstimateSse(0.0f), INFINITY);
  EXPECT_EQ(platform::RcpEstimateSse(-0.0f), -INFINITY);
  EXPECT_EQ(platform::RsqrtEstimateSse(0.0f), INFINITY);
  EXPECT_EQ(platform::RcpEstimate3DNow(0.0f), FLT_MAX);
  EXPECT_EQ(platform::RcpEstimate3DNow(-0.0f), -FLT_MAX);
  EXPECT_EQ(platform::RsqrtEstimate3DNow(0.0f), FLT_MAX);
  EXPECT_TRUE(std::isnan(platform::RsqrtEstimateSse(-1.0f)));
}

TEST(RoundTowardZero, StepsBackWhenTheNearestFloatLiesBeyond) {
  const double third = 1.0 / 3.0;
  EXPECT_LE(double(platform::RoundTowardZero(third)), third);
  EXPECT_LE(double(platform::RoundTowardZero(2.0 / 3.0)), 2.0 / 3.0);  // nearest rounds up
  EXPECT_GE(double(platform::RoundTowardZero(-2.0 / 3.0)), -2.0 / 3.0);
  EXPECT_EQ(platform::RoundTowardZero(1.5), 1.5f);
}

TEST(EstimateModels, AreTheSameUnderTheKernelsRounding) {
  const float inputs[] = {1.0f, 3.0f, 1.2345678f, 1e-3f, 7e5f, -2.5f};
  for (float x : inputs) {
    const float rcp = platform::RcpEstimateSse(x), rsqrt = platform::RsqrtEstimate3DNow(x);
    platform::ScopedMxcsr guard;
    EXPECT_EQ(platform::RcpEstimateSse(x), rcp) << x;
    EXPECT_EQ(platform::RsqrtEstimate3DNow(x), rsqrt) << x;
  }
}

TEST(ScopedMxcsr, LoadsTheKernelsWordAndPutsTheCallersBack) {
  const uint32_t before = platform::GetMxcsr();
  {
    platform::ScopedMxcsr guard;
#if defined(__x86_64__) || defined(__SSE__)
    EXPECT_EQ(platform::GetMxcsr() & 0xFFC0, platform::kKernelMxcsr);
    // Round toward zero: a third is truncated.
    volatile float one = 1.0f, three = 3.0f;
    const float third = one / three;
    EXPECT_LT(double(third), 1.0 / 3.0);
    volatile float two = 2.0f;
    EXPECT_LT(double(two / three), 2.0 / 3.0);
#endif
  }
  EXPECT_EQ(platform::GetMxcsr(), before);
}

}  // namespace

namespace {

TEST(TruncSaturate, TruncatesAndSaturatesBySign) {
  const struct {
    float in;
    int32_t out;
  } cases[] = {{2.9f, 2},
               {-2.9f, -2},
               {-0.5f, 0},
               {2147483520.0f, 2147483520},  // the largest single below 2^31
               {2147483648.0f, INT32_MAX},
               {1e30f, INT32_MAX},
               {INFINITY, INT32_MAX},
               {-2147483648.0f, INT32_MIN},
               {-1e30f, INT32_MIN},
               {-INFINITY, INT32_MIN},
               {NAN, INT32_MIN}};
  for (auto [in, out] : cases) EXPECT_EQ(platform::TruncSaturate(in), out) << in;
}

}  // namespace

#if defined(__SSE2__)
// The four-lane reciprocal estimate against the scalar model, bit for bit, under both guards that
// round toward zero: every third value of the binade [1, 2), random values of every exponent of
// both signs, and the values where the lanes fall back or pass the quotient through (0, -0,
// infinities, NaN, subnormals, the edges of the fast range, the largest float).
TEST(EstimateModels, FourLaneReciprocalIsTheScalarModel) {
  std::vector<float> values;
  for (uint32_t m = 0; m < (1u << 23); m += 3)
    values.push_back(std::bit_cast<float>(0x3F800000u | m));
  uint32_t seed = 1;
  for (uint32_t e = 0; e < 256; ++e)
    for (int k = 0; k < 64; ++k) {
      seed = seed * 1664525u + 1013904223u;
      values.push_back(std::bit_cast<float>((seed & 0x807FFFFFu) | e << 23));
    }
  for (float v : {0.0f, -0.0f, INFINITY, -INFINITY, NAN, 1e-45f, -3e-39f, FLT_MIN, 0x1p-125f,
                  0x1.fffffep-126f, 0x1p125f, 0x1.000002p125f, FLT_MAX, -FLT_MAX})
    values.push_back(v);
  while (values.size() % 4) values.push_back(1.0f);
  auto check = [&](const char* guard) {
    for (size_t i = 0; i < values.size(); i += 4) {
      alignas(16) float out[4];
      _mm_store_ps(out, platform::RcpEstimateSse4(_mm_loadu_ps(&values[i])));
      for (int k = 0; k < 4; ++k) {
        const float expected = platform::RcpEstimateSse(values[i + k]);
        ASSERT_EQ(std::bit_cast<uint32_t>(out[k]), std::bit_cast<uint32_t>(expected))
            << guard << " x = " << values[i + k];
      }
    }
  };
  {
    platform::ScopedMxcsr guard;
    check("kernels' control word");
  }
  {
    platform::ScopedRoundTowardZero guard;
    check("toward zero");
  }
}
#endif
