/*
 * Tests the text form of a processor description, the time counters, and the DirectX version text.
 * Descriptions go through ParseCpuDescription and are then asked for their leaves, whose registers
 * must look as the CPUID instruction would fill them. The scripted processor keeps state between
 * reads, so its expected numbers hold just in the order written. The host processor's values are
 * unknown beforehand, so the test asks no more than that they do not fall.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/DirectXVersion.h"
#include "platform/Processor.h"

using platform::CpuDescription;
using platform::ParseCpuDescription;

namespace {

// CPUID leaf 0 spreads its twelve characters over EBX, EDX and ECX, in that order. The length is
// passed because no zero ends the text.
std::string Vendor(const platform::CpuidRegisters& r) {
  char text[12];
  std::memcpy(text, &r.ebx, 4);
  std::memcpy(text + 4, &r.edx, 4);
  std::memcpy(text + 8, &r.ecx, 4);
  return std::string(text, 12);
}

// A short vendor name is mapped to its signature, while a twelve-character one is taken as it
// stands, trailing space included.
TEST(CpuDescription, ExplicitFormParses) {
  const struct {
    const char* text;
    const char* vendor;
    unsigned family, model, stepping;
    uint32_t features;
    bool sseRuns;
  } rows[] = {
      {"intel:6:7:3:0383fbff", "GenuineIntel", 6, 7, 3, 0x0383FBFF, true},
      {"AMD:5:8:0:0x808029BF", "AuthenticAMD", 5, 8, 0, 0x808029BF, true},
      {"cyrix:6:0:0:1", "CyrixInstead", 6, 0, 0, 1, true},
      {"intel:15:2:4:3febfbff:nosse", "GenuineIntel", 15, 2, 4, 0x3FEBFBFF, false},
      {"UMC UMC UMC :4:1:0:1", "UMC UMC UMC ", 4, 1, 0, 1, true},
      {"intel:6:167:1:bfebfbff", "GenuineIntel", 6, 167, 1, 0xBFEBFBFF, true},
  };
  for (const auto& r : rows) {
    auto d = ParseCpuDescription(r.text);
    ASSERT_TRUE(d) << r.text;
    EXPECT_TRUE(d->hasCpuid);
    EXPECT_EQ(d->vendor, r.vendor);
    EXPECT_EQ(d->family, r.family);
    EXPECT_EQ(d->model, r.model);
    EXPECT_EQ(d->stepping, r.stepping);
    EXPECT_EQ(d->features, r.features);
    EXPECT_EQ(d->sseRuns, r.sseRuns);
  }
}

// The limits show against the rows accepted above: family 15 passes and 16 fails, model 167 passes
// and 256 fails. Nine hex digits are more than 32 bits can hold.
TEST(CpuDescription, BadTextIsRefused) {
  for (const char* text :
       {"", "pentium5", "intel", "intel:6:7:3", "intel:16:0:0:1", "intel:6:256:0:1",
        "intel:6:7:-1:1", "intel:6:7:3:xyz", "intel:6:7:3:123456789", "intel:6:7:3:1:sse",
        "via:6:7:3:1", "intel:6:7:3:1:nosse:more", "intel: 6:7:3:1"})
    EXPECT_FALSE(ParseCpuDescription(text)) << '"' << text << '"';
}

TEST(CpuDescription, LeavesCarryVendorSignatureAndFeatures) {
  CpuDescription intel = *ParseCpuDescription("intel:6:7:3:0383fbff");
  EXPECT_EQ(Vendor(intel.Leaf(0)), "GenuineIntel");
  // Family, model and stepping take four bits apiece: 0x600 + 0x70 + 3. Model 167 below is 0xA7,
  // so its 7 stays in bits 4 to 7 and its 0xA goes to bits 16 to 19.
  EXPECT_EQ(intel.Leaf(1).eax, 0x673u);
  // A model above 15: its high bits in the extended model field.
  EXPECT_EQ(ParseCpuDescription("intel:6:167:1:bfebfbff")->Leaf(1).eax, 0xA0671u);
  EXPECT_EQ(intel.Leaf(1).edx, 0x0383FBFFu);
  EXPECT_EQ(intel.Leaf(0x80000001).edx, 0u);

  CpuDescription amd = *ParseCpuDescription("k6-2");
  EXPECT_EQ(Vendor(amd.Leaf(0)), "AuthenticAMD");
  // The mask drops the stepping; family 5 and model 8 give 0x580.
  EXPECT_EQ(amd.Leaf(1).eax & 0xFFF0, 0x580u);
  EXPECT_EQ(amd.Leaf(0x80000001).edx >> 31, 1u);
  EXPECT_EQ(amd.Leaf(1).edx >> 31, 0u);  // 3DNow! is only in the extended leaf

  CpuDescription none = *ParseCpuDescription("NONE");
  EXPECT_FALSE(none.hasCpuid);
  EXPECT_TRUE(none.alignmentCheck);
  // Leaves may be asked for even without CPUID; the features then read as zero.
  EXPECT_EQ(none.Leaf(1).edx, 0u);

  // Only a 386 cannot toggle the alignment-check flag; it has no identification either.
  CpuDescription i386 = *ParseCpuDescription("386");
  EXPECT_FALSE(i386.hasCpuid);
  EXPECT_FALSE(i386.alignmentCheck);
  EXPECT_FALSE(platform::DescribedProcessor(i386).CanToggleAlignmentCheck());
  EXPECT_TRUE(platform::DescribedProcessor(*ParseCpuDescription("486")).CanToggleAlignmentCheck());
}

TEST(ScriptedProcessor, CountersFollowTheScriptThenTheRate) {
  platform::ScriptedProcessor cpu;
  cpu.qpcReads = {100, 200};
  cpu.tscReads = {7};
  cpu.cyclesPer1000Ticks = 2000;
  EXPECT_EQ(cpu.QueryPerformanceCounter(), 100u);
  EXPECT_EQ(cpu.ReadTimeStampCounter(), 7u);
  EXPECT_EQ(cpu.QueryPerformanceCounter(), 200u);
  // The scripted reads are used up, so the counter goes on by one from 200.
  EXPECT_EQ(cpu.QueryPerformanceCounter(), 201u);
  // 201 ticks at 2000 cycles per 1000 ticks make 402; the scripted 7 is not added.
  EXPECT_EQ(cpu.ReadTimeStampCounter(), 402u);
  // A raise starts the next trial's rate where the counter stands.
  cpu.trialRates = {1000};
  cpu.SetThreadPriority(15);
  EXPECT_EQ(cpu.priorityRaises, 1);
  EXPECT_EQ(cpu.QueryPerformanceCounter(), 202u);
  // One tick at the new rate adds 1 to 402. Applying the rate to the whole count would give 202.
  EXPECT_EQ(cpu.ReadTimeStampCounter(), 403u);
}

TEST(HostProcessor, CountersRise) {
  platform::IProcessor& host = platform::Processor();
  EXPECT_GT(host.QueryPerformanceFrequency(), 0u);
  uint64_t qpc = host.QueryPerformanceCounter(), tsc = host.ReadTimeStampCounter();
  for (int i = 0; i < 1000; ++i) {
    uint64_t q = host.QueryPerformanceCounter();
    // Two quick reads may return the same value, so equality passes.
    EXPECT_GE(q, qpc);
    qpc = q;
  }
  EXPECT_GE(host.ReadTimeStampCounter(), tsc);
}

// The major version goes in the high byte and the minor in the low one: "6.1" becomes 0x601.
TEST(DirectXVersionText, Parses) {
  const struct {
    const char* text;
    int version;
  } rows[] = {{"7", 0x700}, {"7.0", 0x700}, {"6.1", 0x601}, {"0x601", 0x601},
              {"6", 0x600}, {"5", 0x500},   {"3", 0x300},   {"2", 0x200},
              {"1", 0x100}, {"none", 0},    {"0", 0}};
  for (const auto& r : rows) EXPECT_EQ(platform::ParseDirectXVersion(r.text), r.version) << r.text;
  for (const char* bad : {"", "4", "8", "6.2", "seven", "0x800"})
    EXPECT_FALSE(platform::ParseDirectXVersion(bad)) << bad;
}

}  // namespace
