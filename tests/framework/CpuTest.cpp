/*
 * Feeds described processors through identification and checks the type code, the feature word and
 * the name that come out. Most tests build a description and pass it to the fixture's Identify,
 * then read the globals CpuType and CpuFeatures. The vendor and signature queries are tested
 * without it, since they read the processor directly. Expected types are literal codes, so a
 * change in the numbering shows up here, and the presets of the description parser are held to the
 * same codes.
 */
#include <gtest/gtest.h>

#include <string>

#include "ScriptedCpu.h"
#include "framework/Cpu.h"

using namespace Vexagen;

namespace {

constexpr uint32_t kFpu = 1;
constexpr uint32_t kTsc = 1u << 4;
// Not part of the described feature words: identification adds it when an Intel processor keeps
// SSE, and takes it away together with SSE.
constexpr uint32_t kBit22 = 1u << 22;
constexpr uint32_t kMmx = 1u << 23;
constexpr uint32_t kSse = 1u << 25;
constexpr uint32_t kSse2 = 1u << 26;
constexpr uint32_t k3DNow = 1u << 31;
// The value is 0x111: bits 0, 4 and 8.
constexpr uint32_t kBase = kFpu | kTsc | 0x100;  // plus CX8

// One processor and its expected result. The first group of fields and sseRuns describe the input,
// where sseRuns says whether the system lets an SSE instruction execute; type and expectedFeatures
// are the output. The two feature words differ where identification adds or drops bits.
struct IdentifyRow {
  const char* vendor;
  unsigned family, model, stepping;
  uint32_t features;
  bool sseRuns;
  uint32_t type;
  uint32_t expectedFeatures;
};

// An Intel type depends on features as well as family: family 6 gives 7 without MMX, 8 with it, 9
// with usable SSE and 10 with SSE2 on top. Type 0 stands for a processor that is not recognised. A
// vendor outside the three known ones also loses its feature word, which is cut from 0x111 to 1.
const IdentifyRow kRows[] = {
    // Intel without MMX: by family.
    {"GenuineIntel", 0, 0, 0, kBase, true, 1, kBase},
    {"GenuineIntel", 1, 0, 0, kBase, true, 1, kBase},
    {"GenuineIntel", 2, 0, 0, kBase, true, 2, kBase},
    {"GenuineIntel", 3, 0, 0, kBase, true, 3, kBase},
    {"GenuineIntel", 4, 8, 0, kBase, true, 4, kBase},
    {"GenuineIntel", 5, 2, 5, kBase, true, 5, kBase},
    {"GenuineIntel", 6, 1, 9, kBase, true, 7, kBase},
    {"GenuineIntel", 7, 0, 0, kBase, true, 11, kBase},
    {"GenuineIntel", 8, 0, 0, kBase, true, 11, kBase},   // beyond the table: newest class
    {"GenuineIntel", 15, 0, 0, kBase, true, 11, kBase},  // likewise
    // Intel with MMX, without SSE.
    {"GenuineIntel", 0, 0, 0, kBase | kMmx, true, 1, kBase | kMmx},
    {"GenuineIntel", 1, 0, 0, kBase | kMmx, true, 1, kBase | kMmx},
    {"GenuineIntel", 2, 0, 0, kBase | kMmx, true, 2, kBase | kMmx},
    {"GenuineIntel", 3, 0, 0, kBase | kMmx, true, 3, kBase | kMmx},
    {"GenuineIntel", 4, 0, 0, kBase | kMmx, true, 4, kBase | kMmx},
    {"GenuineIntel", 5, 4, 3, kBase | kMmx, true, 6, kBase | kMmx},
    {"GenuineIntel", 6, 5, 2, kBase | kMmx, true, 8, kBase | kMmx},
    {"GenuineIntel", 7, 0, 0, kBase | kMmx, true, 9, kBase | kMmx},
    {"GenuineIntel", 8, 0, 0, kBase | kMmx, true, 10, kBase | kMmx},
    {"GenuineIntel", 9, 0, 0, kBase | kMmx, true, 10, kBase | kMmx},  // beyond the table
    // Intel with SSE: the early steppings of family 6 model 7 lose SSE (bit 26 stays).
    {"GenuineIntel", 6, 7, 0, kBase | kMmx | kSse, true, 8, kBase | kMmx},
    {"GenuineIntel", 6, 7, 1, kBase | kMmx | kSse | kSse2, true, 8, kBase | kMmx | kSse2},
    {"GenuineIntel", 6, 7, 2, kBase | kMmx | kSse, true, 9, kBase | kMmx | kSse | kBit22},
    {"GenuineIntel", 6, 8, 1, kBase | kMmx | kSse, true, 9, kBase | kMmx | kSse | kBit22},
    // A later model whose low four bits are 7 (0x17, 0xA7) is not model 7: it keeps SSE.
    {"GenuineIntel", 6, 0x17, 0, kBase | kMmx | kSse, true, 9, kBase | kMmx | kSse | kBit22},
    {"GenuineIntel", 6, 0xA7, 1, kBase | kMmx | kSse | kSse2, true, 10,
     kBase | kMmx | kSse | kSse2 | kBit22},
    {"GenuineIntel", 15, 1, 2, kBase | kMmx | kSse | kSse2, true, 10,
     kBase | kMmx | kSse | kSse2 | kBit22},
    // The system refuses SSE instructions: SSE, SSE2 and bit 22 go.
    {"GenuineIntel", 6, 8, 3, kBase | kMmx | kSse, false, 8, kBase | kMmx},
    {"GenuineIntel", 15, 2, 4, kBase | kMmx | kSse | kSse2, false, 8, kBase | kMmx},
    // Cyrix: by family and model.
    {"CyrixInstead", 5, 2, 0, kFpu, true, 22, kFpu},
    {"CyrixInstead", 4, 4, 0, kFpu, true, 23, kFpu},
    {"CyrixInstead", 6, 0, 0, kFpu | kMmx, true, 24, kFpu | kMmx},
    {"CyrixInstead", 5, 4, 0, kFpu | kMmx, true, 25, kFpu | kMmx},
    {"CyrixInstead", 5, 3, 0, kFpu, true, 0, kFpu},
    // AMD: by family and model; the features come from the extended leaf.
    {"AuthenticAMD", 4, 0, 0, kFpu, true, 12, kFpu},
    {"AuthenticAMD", 5, 0, 0, kBase, true, 13, kBase},
    {"AuthenticAMD", 5, 1, 0, kBase, true, 14, kBase},
    {"AuthenticAMD", 5, 2, 0, kBase, true, 15, kBase},
    {"AuthenticAMD", 5, 3, 0, kBase, true, 16, kBase},
    {"AuthenticAMD", 5, 6, 0, kBase | kMmx, true, 17, kBase | kMmx},
    {"AuthenticAMD", 5, 7, 0, kBase | kMmx, true, 18, kBase | kMmx},
    {"AuthenticAMD", 5, 8, 0, kBase | kMmx | k3DNow, true, 19, kBase | kMmx | k3DNow},
    {"AuthenticAMD", 5, 9, 0, kBase | kMmx | k3DNow, true, 20, kBase | kMmx | k3DNow},
    {"AuthenticAMD", 6, 1, 0, kBase | kMmx | k3DNow, true, 21, kBase | kMmx | k3DNow},
    {"AuthenticAMD", 6, 2, 0, kBase | kMmx | k3DNow, true, 0, kBase | kMmx | k3DNow},
    // Any other vendor.
    {"UMC UMC UMC ", 4, 1, 0, kBase, true, 0, 1},
    {"NexGenDriven", 5, 0, 0, kBase, true, 0, 1},
};

class IdentifyCpuTest : public ScriptedCpuTest {};

TEST_F(IdentifyCpuTest, TypeAndFeaturesFromVendorSignatureAndFeatureWord) {
  for (const IdentifyRow& r : kRows) {
    Identify(Cpu(r.vendor, r.family, r.model, r.stepping, r.features, r.sseRuns));
    // Names the row in a failure message as vendor and family/model/stepping, since the checks
    // below would show only the numbers that differ.
    SCOPED_TRACE(std::string(r.vendor) + " " + std::to_string(r.family) + "/" +
                 std::to_string(r.model) + "/" + std::to_string(r.stepping));
    EXPECT_EQ(CpuType, r.type);
    EXPECT_EQ(CpuFeatures, r.expectedFeatures);
  }
}

// Here cpu.sseRuns counts the attempts and keeps its value from one Identify to the next. Stepping
// 1 is ruled out by its signature, so the count stays 0; stepping 3 needs the trial and makes it
// 1; the processor without the SSE bit adds nothing, so it is still 1.
TEST_F(IdentifyCpuTest, SseInstructionIsTriedOnlyWhenItDecides) {
  Identify(Cpu("GenuineIntel", 6, 7, 1, kBase | kMmx | kSse));
  EXPECT_EQ(cpu.sseRuns, 0);
  EXPECT_STREQ(CpuName(), "Intel Pentium II");
  Identify(Cpu("GenuineIntel", 6, 7, 3, kBase | kMmx | kSse));
  EXPECT_EQ(cpu.sseRuns, 1);
  EXPECT_STREQ(CpuName(), "Intel Pentium III");
  Identify(Cpu("GenuineIntel", 6, 5, 3, kBase | kMmx));
  EXPECT_EQ(cpu.sseRuns, 1);
}

TEST_F(IdentifyCpuTest, AmdFeaturesComeFromTheExtendedLeaf) {
  Identify(Cpu("AuthenticAMD", 5, 8, 0, kBase | kMmx | k3DNow));
  // The basic leaf does not carry 3DNow!; the feature word does.
  EXPECT_EQ(cpu.Cpuid(1).edx & k3DNow, 0u);
  EXPECT_EQ(CpuVendor(), 2);
  // As the basic leaf lacks bit 31, finding it here shows that the word was taken from the
  // extended leaf.
  EXPECT_NE(CpuFeatures & k3DNow, 0u);
  EXPECT_STREQ(CpuName(), "AMD K6-2 Model 8");
}

// Without CPUID the feature word is just bit 0 and the name is an empty string, not the "Unknown"
// that type 0 gets on a processor with CPUID. CpuMHz returns 0 and starts no trial.
TEST_F(IdentifyCpuTest, WithoutCpuidTheProcessorIsUnknown) {
  platform::CpuDescription none;
  none.hasCpuid = false;
  Identify(none);
  EXPECT_EQ(CpuType, 0u);
  EXPECT_EQ(CpuFeatures, 1u);
  EXPECT_STREQ(CpuName(), "");
  EXPECT_EQ(CpuMHz(), 0u);
  EXPECT_EQ(cpu.priorityRaises, 0);
}

TEST_F(IdentifyCpuTest, VendorAndSignatureQueries) {
  // The description is changed without identifying again: these queries ask the processor on every
  // call and do not depend on the stored type.
  cpu.description = Cpu("CyrixInstead", 6, 0, 5, kFpu);
  EXPECT_TRUE(HasCpuid());
  EXPECT_EQ(CpuVendor(), 1);
  // One hex digit each for family 6, model 0 and stepping 5.
  EXPECT_EQ(CpuSignature(), 0x605);
  // The signature is the low half of the leaf: an extended model is not in it.
  cpu.description = Cpu("GenuineIntel", 6, 0xA7, 1, kBase);
  // Of model 0xA7 only the low digit 7 remains, so this signature equals that of model 7 stepping
  // 1. The signature alone cannot tell the two apart.
  EXPECT_EQ(CpuSignature(), 0x671);
  cpu.description.vendor = "GenuineIntel";
  EXPECT_EQ(CpuVendor(), 0);
  // One wrong letter at the end is enough: the whole vendor string has to match, and -1 means no
  // known vendor.
  cpu.description.vendor = "GenuineIntex";
  EXPECT_EQ(CpuVendor(), -1);
  cpu.description = Cpu("GenuineIntel", 6, 7, 3, kBase | kSse);
  EXPECT_EQ(CpuFeatureBits(), kBase | kSse | kBit22);
}

TEST_F(IdentifyCpuTest, OnlyTheFirstCallIdentifies) {
  Identify(Cpu("GenuineIntel", 5, 2, 5, kBase));
  EXPECT_EQ(CpuType, 5u);
  cpu.description = Cpu("AuthenticAMD", 5, 9, 0, kBase | kMmx | k3DNow);
  // Called directly, IdentifyCpu keeps the first result although the processor has changed. The
  // fixture's Identify does get a new result each time, as the other tests rely on.
  IdentifyCpu();
  EXPECT_EQ(CpuType, 5u);
  EXPECT_EQ(CpuFeatures, kBase);
}

TEST_F(IdentifyCpuTest, NamesOfTheTypeCodes) {
  // A processor with CPUID has to be in place first, because without one CpuName returns an empty
  // string for type 0.
  Identify(Cpu("GenuineIntel", 5, 2, 5, kBase));
  const struct {
    uint32_t type;
    const char* name;
  } names[] = {{0, "Unknown"},
               {1, "Intel 8086"},
               {4, "Intel 80486"},
               {10, "Intel Pentium IV"},
               {11, "Intel Pentium Pro+"},
               {12, "AMD 486/5X86"},
               {20, "AMD K6-III Model 9"},
               {21, "AMD K7 Model 1"},
               {24, "Cyrix 6x86MX / M II"},
               {25, "Cyrix GXm"},
               {26, "Unknown"},
               {1000, "Unknown"}};
  for (const auto& n : names) {
    // CpuType is a plain writable global, so each code can be set without a matching processor.
    // Code 25 is the last one with a name; 26 and 1000 check that the lookup stays within its
    // table.
    CpuType = n.type;
    EXPECT_STREQ(CpuName(), n.name) << n.type;
  }
}

// Every processor that WENDRIK_CPU can name identifies as the class it stands for.
TEST_F(IdentifyCpuTest, PresetsIdentifyAsTheirClass) {
  const struct {
    const char* preset;
    uint32_t type;
    // A lower bound, not the exact word: only the bits listed must be present, and 0 asks for
    // nothing.
    uint32_t requiredFeatures;
  } presets[] = {
      {"none", 0, 0},
      {"486", 4, 0},
      {"pentium", 5, kTsc},
      {"pentium-mmx", 6, kTsc | kMmx},
      {"pentium-pro", 7, kTsc},
      {"pentium2", 8, kTsc | kMmx},
      {"pentium3", 9, kTsc | kMmx | kSse | kBit22},
      {"pentium3-nosse", 8, kTsc | kMmx},
      {"pentium4", 10, kTsc | kMmx | kSse | kSse2},
      {"k5", 14, kTsc},
      {"k6", 17, kTsc | kMmx},
      {"k6-2", 19, kMmx | k3DNow},
      {"k6-3d", 19, kMmx | k3DNow | (1u << 15)},
      {"k6-3", 20, kMmx | k3DNow},
      {"athlon", 21, kMmx | k3DNow},
      {"6x86", 22, 0},
      {"mediagx", 23, 0},
      {"6x86mx", 24, kMmx},
      {"gxm", 25, kMmx},
  };
  for (const auto& p : presets) {
    auto description = platform::ParseCpuDescription(p.preset);
    // Must be an ASSERT, since the result is dereferenced next and a preset that does not parse
    // has no value.
    ASSERT_TRUE(description) << p.preset;
    Identify(*description);
    EXPECT_EQ(CpuType, p.type) << p.preset;
    EXPECT_EQ(CpuFeatures & p.requiredFeatures, p.requiredFeatures) << p.preset;
  }
  // The no-SSE preset really lost it.
  Identify(*platform::ParseCpuDescription("pentium3-nosse"));
  // The mask test above proves only that bits are present, so their absence needs a check of its
  // own.
  EXPECT_EQ(CpuFeatures & (kSse | kSse2 | kBit22), 0u);
}

}  // namespace
