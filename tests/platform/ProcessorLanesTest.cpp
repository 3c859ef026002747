/*
 * These tests check arithmetic on small lanes packed into a 64-bit value, in a scalar and an SSE2
 * implementation. The scalar one is first held to results worked out by hand, then the SSE2 one is
 * compared with it bit for bit over many operands. The order matters to a reader of failures: if
 * the first test fails, agreement in the second proves little. Both call the operations through
 * plain function pointers, so a new operation needs only a row in each table.
 */
#include <gtest/gtest.h>

#include <random>

#include "platform/ProcessorLanes.h"

namespace {

using platform::LanePath;
using Scalar = platform::Lanes<LanePath::Scalar>;
using Sse2 = platform::Lanes<LanePath::Sse2>;

// Known results, lane by lane from the low end: the saturation limits of each kind, the low half
// of products, and shifts within and past the lane's width.
TEST(ProcessorLanesTest, KnownResults) {
  struct Row {
    const char* what;
    uint64_t (*op)(uint64_t, uint64_t);
    uint64_t a, b, expect;
  };
  // In the first row the low lanes are FF+01, 7F+80 and 01+FF: the first and last pass the limit
  // and stay at FF, and the middle one reaches it exactly. In the product row, FFFF times FFFF
  // leaves 0001 and 1234 times 0010 leaves 2340.
  const Row rows[] = {
      {"unsigned byte add holds at 0xFF", Scalar::AddsU8, 0x00'01'7F'FFull, 0x00'FF'80'01ull,
       0x00'FF'FF'FFull},
      {"unsigned word add holds at 0xFFFF", Scalar::AddsU16, 0x0001'8000'FFFFull,
       0x0002'8000'0001ull, 0x0003'FFFF'FFFFull},
      {"unsigned byte subtract holds at 0", Scalar::SubsU8, 0x05'00'80ull, 0x03'01'81ull,
       0x02'00'00ull},
      {"unsigned word subtract holds at 0", Scalar::SubsU16, 0x0005'0000ull, 0x0006'0001ull, 0},
      {"signed word add holds at both ends", Scalar::AddsS16, 0x0001'8000'7FFFull,
       0xFFFF'FFFF'0001ull, 0x0000'8000'7FFFull},
      {"low half of word products", Scalar::MulLo16, 0x0000'FFFF'1234ull, 0x0005'FFFF'0010ull,
       0x0000'0001'2340ull},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(row.op(row.a, row.b), row.expect);
  }
  EXPECT_EQ(Scalar::Sra16(0x8000'7FFFull, 15), 0xFFFF'0000ull);
  // A count past the width acts like 15: the sign fills the lane, FFFF for 8000 and 0000 for 7FFF.
  EXPECT_EQ(Scalar::Sra16(0x8000'7FFFull, 40), 0xFFFF'0000ull);
  EXPECT_EQ(Scalar::Srl16(0x8000'7FFFull, 16), 0ull);
  EXPECT_EQ(Scalar::Sll16(0x8001'0001ull, 1), 0x0002'0002ull);
  EXPECT_EQ(Scalar::Sra32(0x80000000'00000010ull, 4), 0xF8000000'00000001ull);
  EXPECT_EQ(Scalar::Srl32(0x80000000'00000010ull, 31), 0x00000001'00000000ull);
  // A C++ shift by the full width is undefined, so a scalar version has to handle this count
  // itself.
  EXPECT_EQ(Scalar::Sll32(0xFFFFFFFF'FFFFFFFFull, 32), 0ull);
}

// Both implementations give the same bits on random operands, on operands built from the lane
// limits, and for every shift count up to past the widest lane.
TEST(ProcessorLanesTest, ScalarAndSse2Agree) {
  // The check happens at run time, so the SSE2 names below must still compile where the test is
  // skipped.
  if (!platform::kLanesSse2) GTEST_SKIP() << "no SSE2 implementation on this processor";
  struct Binary {
    const char* name;
    uint64_t (*scalar)(uint64_t, uint64_t);
    uint64_t (*sse2)(uint64_t, uint64_t);
  };
  const Binary binaries[] = {
      {"AddsU8", Scalar::AddsU8, Sse2::AddsU8},    {"AddsU16", Scalar::AddsU16, Sse2::AddsU16},
      {"SubsU8", Scalar::SubsU8, Sse2::SubsU8},    {"SubsU16", Scalar::SubsU16, Sse2::SubsU16},
      {"AddsS16", Scalar::AddsS16, Sse2::AddsS16}, {"MulLo16", Scalar::MulLo16, Sse2::MulLo16},
  };
  struct Shift {
    const char* name;
    uint64_t (*scalar)(uint64_t, unsigned);
    uint64_t (*sse2)(uint64_t, unsigned);
  };
  const Shift shifts[] = {
      {"Sll16", Scalar::Sll16, Sse2::Sll16}, {"Srl16", Scalar::Srl16, Sse2::Srl16},
      {"Sra16", Scalar::Sra16, Sse2::Sra16}, {"Sll32", Scalar::Sll32, Sse2::Sll32},
      {"Srl32", Scalar::Srl32, Sse2::Srl32}, {"Sra32", Scalar::Sra32, Sse2::Sra32},
  };
  std::vector<uint64_t> operands = {0,
                                    ~0ull,
                                    0x7F7F7F7F7F7F7F7Full,
                                    0x8080808080808080ull,
                                    0x7FFF80000001FFFFull,
                                    0x00FF00FF00FF00FFull};
  // The fixed seed gives the same operands on each run, so a failure can be repeated.
  std::mt19937_64 random(20261214);
  for (int i = 0; i < 4000; ++i) operands.push_back(random());
  for (const Binary& op : binaries) {
    SCOPED_TRACE(op.name);
    for (size_t i = 0; i < operands.size(); ++i) {
      // There are 4006 operands and 7 shares no factor with that number, so each one is also used
      // exactly once as b.
      const uint64_t a = operands[i], b = operands[(i * 7 + 3) % operands.size()];
      ASSERT_EQ(op.scalar(a, b), op.sse2(a, b)) << std::hex << a << " " << b;
    }
  }
  for (const Shift& op : shifts) {
    SCOPED_TRACE(op.name);
    // Counts up to 40 pass both the 16-bit and the 32-bit width. The first 200 operands include
    // the six limit values.
    for (unsigned n = 0; n <= 40; ++n)
      for (size_t i = 0; i < 200; ++i)
        ASSERT_EQ(op.scalar(operands[i], n), op.sse2(operands[i], n))
            << std::hex << operands[i] << " by " << std::dec << n;
  }
}

}  // namespace
