/*
 * Supplies the processor that the program sees: CPUID data, time-stamp and performance counters,
 * and thread priority. Processor returns the installed object, or else a default chosen once from
 * WENDRIK_CPU: the host, or a description parsed from a preset name or colon-separated fields.
 * CpuDescription::Leaf turns such a description into CPUID registers, while its counters still
 * come from the host's clock code. ScriptedProcessor instead computes its counters from queued
 * values, steps and rates.
 */
#include "platform/Processor.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/Clock.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define WENDRIK_X86 1
#else
// Defined as 0 rather than left out, because HostProcessor also returns it as a value.
#define WENDRIK_X86 0
#endif

namespace platform {

namespace {

constexpr uint32_t kTsc = 1u << 4;
constexpr uint32_t kCmov = 1u << 15;
constexpr uint32_t kMmx = 1u << 23;
constexpr uint32_t kFxsr = 1u << 24;
constexpr uint32_t kSse = 1u << 25;
constexpr uint32_t kSse2 = 1u << 26;
// This bit and kMmxExt belong to AMD's extended leaf 0x80000001 but share the one features word
// with leaf 1; Leaf separates them.
constexpr uint32_t k3DNow = 1u << 31;
constexpr uint32_t kMmxExt = 1u << 22;
constexpr uint32_t kPentium = 0x000001BF;  // FPU VME DE PSE TSC MSR MCE CX8
// The mask also includes PAE (bit 6) and leaves the reserved bit 10 clear.
constexpr uint32_t kP6 = 0x0000FBFF;       // and APIC SEP MTRR PGE MCA CMOV

struct Preset {
  const char* name;
  CpuDescription description;
};

// sseRuns is separate from the SSE feature bit: "pentium3-nosse" reports SSE, yet its SSE
// instruction does not run.
CpuDescription Make(const char* vendor, unsigned family, unsigned model, unsigned stepping,
                    uint32_t features, bool sseRuns = true) {
  CpuDescription d;
  d.vendor = vendor;
  d.family = family;
  d.model = model;
  d.stepping = stepping;
  d.features = features;
  d.sseRuns = sseRuns;
  return d;
}

// Names must be in lower case, as ParseCpuDescription lowers the text before comparing.
// CpuPresetNames repeats the list by hand, so a new preset goes in both.
const std::vector<Preset>& Presets() {
  static const std::vector<Preset> presets = [] {
    CpuDescription none;
    none.hasCpuid = false;
    none.vendor.clear();
    CpuDescription i386 = none;
    i386.alignmentCheck = false;
    const char* intel = "GenuineIntel";
    const char* amd = "AuthenticAMD";
    const char* cyrix = "CyrixInstead";
    return std::vector<Preset>{
        {"386", i386},
        {"none", none},
        {"486", Make(intel, 4, 1, 0, 0x00000001)},
        {"pentium", Make(intel, 5, 2, 5, kPentium)},
        {"pentium-mmx", Make(intel, 5, 4, 3, kPentium | kMmx)},
        {"pentium-pro", Make(intel, 6, 1, 9, kP6)},
        {"pentium2", Make(intel, 6, 5, 2, kP6 | kMmx | kFxsr)},
        {"pentium3", Make(intel, 6, 7, 3, kP6 | kMmx | kFxsr | kSse)},
        {"pentium3-nosse", Make(intel, 6, 7, 3, kP6 | kMmx | kFxsr | kSse, false)},
        {"pentium4", Make(intel, 15, 1, 2, kP6 | kMmx | kFxsr | kSse | kSse2)},
        {"k5", Make(amd, 5, 1, 4, kPentium)},
        {"k6", Make(amd, 5, 6, 1, kPentium | kMmx)},
        {"k6-2", Make(amd, 5, 8, 0, kPentium | kMmx | k3DNow)},
        {"k6-3d", Make(amd, 5, 8, 12, kPentium | kCmov | kMmx | k3DNow)},
        {"k6-3", Make(amd, 5, 9, 1, kPentium | kMmx | k3DNow)},
        {"athlon", Make(amd, 6, 1, 2, kP6 | kMmx | kFxsr | kMmxExt | k3DNow | (1u << 30))},
        {"6x86", Make(cyrix, 5, 2, 0, 0x00000001)},
        {"mediagx", Make(cyrix, 4, 4, 0, 0x00000001)},
        {"6x86mx", Make(cyrix, 6, 0, 0, 0x00000001 | kTsc | kCmov | kMmx)},
        {"gxm", Make(cyrix, 5, 4, 0, 0x00000001 | kTsc | kMmx)},
    };
  }();
  return presets;
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

bool ParseUnsigned(const std::string& text, int base, unsigned long& out) {
  // Digits only: no sign, no blank.
  if (text.empty() || !std::isxdigit(static_cast<unsigned char>(text[0]))) return false;
  char* end = nullptr;
  // strtoul reports overflow only through errno and never clears it.
  errno = 0;
  out = std::strtoul(text.c_str(), &end, base);
  // The whole text must be used: "12a" in base 10 stops at the 'a' and is refused. This also
  // catches hex letters that the first test lets through in base 10.
  return errno == 0 && end && *end == 0;
}

class HostProcessor : public IProcessor {
 public:
  bool HasCpuid() override { return WENDRIK_X86; }
  CpuidRegisters Cpuid(uint32_t leaf) override {
    CpuidRegisters r;
#if WENDRIK_X86
    // Leaves beyond the processor's range answer zero rather than another leaf's data.
    if (!__get_cpuid(leaf, &r.eax, &r.ebx, &r.ecx, &r.edx)) r = {};
#else
    (void)leaf;
#endif
    return r;
  }
  uint64_t ReadTimeStampCounter() override { return HostTimeStampCounter(); }
  // SSE is part of the x86-64 architecture, so the system always lets it run.
  bool RunSseInstruction() override { return WENDRIK_X86; }
  uint64_t QueryPerformanceFrequency() override { return platform::QueryPerformanceFrequency(); }
  uint64_t QueryPerformanceCounter() override { return platform::QueryPerformanceCounter(); }
  bool GetThreadPriority(int&) override { return false; }
  void SetThreadPriority(int) override {}

  // Static, so that DescribedProcessor can share it. Under the virtual clock the counter comes
  // from there, not from the hardware.
  static uint64_t HostTimeStampCounter() {
    if (GetClockMode() == ClockMode::Virtual) return VirtualTimeStampCounter();
#if WENDRIK_X86
    return __rdtsc();
#else
    using namespace std::chrono;
    // Without the instruction, nanoseconds serve as cycles, like a counter running at 1 GHz.
    return uint64_t(duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
#endif
  }
};

HostProcessor& Host() {
  static HostProcessor host;
  return host;
}

IProcessor& DefaultProcessor() {
  // Chosen on the first call and kept; later changes to the environment have no effect.
  static IProcessor* const chosen = []() -> IProcessor* {
    const char* env = std::getenv("WENDRIK_CPU");
    if (!env || !*env || Lower(env) == "host") return &Host();
    auto description = ParseCpuDescription(env);
    if (!description) {
      std::fprintf(stderr,
                   "WENDRIK_CPU: \"%s\" names no processor; the host's is used. Presets: %s, or "
                   "vendor:family:model:stepping:features-hex[:nosse]\n",
                   env, CpuPresetNames());
      return &Host();
    }
    static DescribedProcessor forced(*description);
    return &forced;
  }();
  return *chosen;
}

// Null means the default processor.
std::atomic<IProcessor*> installed{nullptr};

}  // namespace

// Leaves that are not handled, and a processor without CPUID, answer all zeros.
CpuidRegisters CpuDescription::Leaf(uint32_t leaf) const {
  CpuidRegisters r;
  if (!hasCpuid) return r;
  const bool amd = vendor == "AuthenticAMD";
  switch (leaf) {
    case 0: {
      r.eax = 1;
      char text[12] = {};
      // A shorter vendor is padded with zeros and a longer one cut at 12 bytes.
      std::memcpy(text, vendor.data(), std::min<size_t>(vendor.size(), 12));
      // CPUID returns the vendor in the order EBX, EDX, ECX: "Genu", "ineI", "ntel".
      std::memcpy(&r.ebx, text, 4);
      std::memcpy(&r.edx, text + 4, 4);
      std::memcpy(&r.ecx, text + 8, 4);
      break;
    }
    case 1:
      r.eax = Signature();
      // The AMD-only bits live in the extended leaf.
      r.edx = amd ? features & ~(k3DNow | (1u << 30) | kMmxExt) : features;
      break;
    case 0x80000000:
      // Zero tells callers that there are no extended leaves.
      r.eax = amd ? 0x80000001 : 0;
      break;
    case 0x80000001:
      if (amd) {
        r.eax = Signature();
        r.edx = features;
      }
      break;
    default:
      break;
  }
  return r;
}

// Tries the presets first, then the fields. "intel:6:7:3:380FBFF:nosse" describes the same
// processor as "pentium3-nosse". Any malformed or out-of-range field rejects the whole text.
std::optional<CpuDescription> ParseCpuDescription(const std::string& text) {
  const std::string lower = Lower(text);
  for (const Preset& p : Presets())
    if (lower == p.name) return p.description;

  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t colon = text.find(':', start);
    // Empty fields are kept, so a doubled colon still counts as a field and fails later.
    fields.push_back(text.substr(start, colon == std::string::npos ? colon : colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  if (fields.size() != 5 && fields.size() != 6) return std::nullopt;
  CpuDescription d;
  const std::string vendor = Lower(fields[0]);
  if (vendor == "intel")
    d.vendor = "GenuineIntel";
  else if (vendor == "amd")
    d.vendor = "AuthenticAMD";
  else if (vendor == "cyrix")
    d.vendor = "CyrixInstead";
  else if (fields[0].size() == 12)
    d.vendor = fields[0];
  else
    return std::nullopt;
  unsigned long family, model, stepping, features;
  // Family and stepping must fit in 4 bits, the model in 8.
  if (!ParseUnsigned(fields[1], 10, family) || family > 15) return std::nullopt;
  if (!ParseUnsigned(fields[2], 10, model) || model > 255) return std::nullopt;
  if (!ParseUnsigned(fields[3], 10, stepping) || stepping > 15) return std::nullopt;
  std::string hex = fields[4];
  // A bare "0x" keeps its prefix and is then refused by ParseUnsigned.
  if (hex.size() > 2 && hex[0] == '0' && (hex[1] == 'x' || hex[1] == 'X')) hex = hex.substr(2);
  // The upper limit matters where unsigned long has 64 bits.
  if (!ParseUnsigned(hex, 16, features) || features > 0xFFFFFFFFul) return std::nullopt;
  if (fields.size() == 6) {
    if (Lower(fields[5]) != "nosse") return std::nullopt;
    d.sseRuns = false;
  }
  d.family = unsigned(family);
  d.model = unsigned(model);
  d.stepping = unsigned(stepping);
  d.features = uint32_t(features);
  return d;
}

const char* CpuPresetNames() {
  return "host, 386, none, 486, pentium, pentium-mmx, pentium-pro, pentium2, pentium3, "
         "pentium3-nosse, pentium4, k5, k6, k6-2, k6-3d, k6-3, athlon, 6x86, mediagx, 6x86mx, gxm";
}

IProcessor& Processor() {
  IProcessor* p = installed.load();
  return p ? *p : DefaultProcessor();
}

// Only the pointer is kept, so the object must outlive its use; null brings back the default.
void SetProcessor(IProcessor* processor) { installed = processor; }

uint64_t DescribedProcessor::ReadTimeStampCounter() {
  return HostProcessor::HostTimeStampCounter();
}
uint64_t DescribedProcessor::QueryPerformanceFrequency() {
  return platform::QueryPerformanceFrequency();
}
uint64_t DescribedProcessor::QueryPerformanceCounter() {
  return platform::QueryPerformanceCounter();
}
bool DescribedProcessor::GetThreadPriority(int&) { return false; }
void DescribedProcessor::SetThreadPriority(int) {}

// Queued values come first, and steps carry on from the last one: reads of 100 and 250 with a step
// of 10 give 100, 250, 260.
uint64_t ScriptedProcessor::QueryPerformanceCounter() {
  if (!qpcReads.empty()) {
    m_qpc = qpcReads.front();
    qpcReads.pop_front();
  } else {
    m_qpc += qpcStep;
  }
  return m_qpc;
}

// Queued values are returned as they are and do not move the base. Otherwise the counter follows
// m_qpc: from bases of 0, at 2000 ticks and 3000 cycles per 1000 ticks it reads 6000.
uint64_t ScriptedProcessor::ReadTimeStampCounter() {
  ++tscReadCount;
  if (!tscReads.empty()) {
    uint64_t v = tscReads.front();
    tscReads.pop_front();
    return v;
  }
  return m_rateBaseTsc + (m_qpc - m_rateBaseQpc) * cyclesPer1000Ticks / 1000;
}

// Only a raise counts and takes the next trial rate; a lower or equal priority is just stored.
// When the rates run out, the last one stays.
void ScriptedProcessor::SetThreadPriority(int p) {
  if (p > priority) {
    ++priorityRaises;
    if (!trialRates.empty()) {
      // The counter carries on from where the previous rate left it.
      m_rateBaseTsc = m_rateBaseTsc + (m_qpc - m_rateBaseQpc) * cyclesPer1000Ticks / 1000;
      // The base moves before the rate changes. After 6000 cycles at tick 2000, a rate of 5000
      // gives 11000 at tick 3000; without the new base it would jump to 15000.
      m_rateBaseQpc = m_qpc;
      cyclesPer1000Ticks = trialRates.front();
      trialRates.pop_front();
    }
  }
  priority = p;
}

}  // namespace platform
