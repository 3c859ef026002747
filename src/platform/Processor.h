#pragma once
// What the game asks of the processor itself: the identification instruction (leaves 0, 1 and
// 0x80000001), the time-stamp counter, whether the system lets SSE instructions run, plus the
// performance counter and the thread priority used while the processor's speed is measured.
//
// The provider in use is the host's (x86-64: the real instructions), or, when the environment
// variable WENDRIK_CPU names a processor, the host's counters with that processor's
// identification, so that every processor-specific path can be chosen on any host. Tests install
// a scripted provider. With the virtual clock (headless runs) the host's time-stamp counter is
// the virtual one of platform/Clock.h, so the measured speed and the clock reads it takes repeat.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace platform {

struct CpuidRegisters {
  uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

class IProcessor {
 public:
  virtual ~IProcessor() = default;
  // Whether the identification instruction exists (the flags register's bit 21 can be toggled).
  virtual bool HasCpuid() = 0;
  // Whether the flags register's alignment-check bit (18) can be toggled: false only on a 386.
  virtual bool CanToggleAlignmentCheck() { return true; }
  virtual CpuidRegisters Cpuid(uint32_t leaf) = 0;
  virtual uint64_t ReadTimeStampCounter() = 0;
  // Runs one SSE instruction: false when the system answers with an illegal-instruction fault.
  virtual bool RunSseInstruction() = 0;
  // Ticks per second; 0 when there is no performance counter.
  virtual uint64_t QueryPerformanceFrequency() = 0;
  virtual uint64_t QueryPerformanceCounter() = 0;
  // False when the current thread's priority cannot be read.
  virtual bool GetThreadPriority(int& priority) = 0;
  virtual void SetThreadPriority(int priority) = 0;
};

// A processor as the identification instruction describes it.
struct CpuDescription {
  bool hasCpuid = true;
  bool alignmentCheck = true;  // false: a 386, whose alignment-check flag cannot be toggled
  std::string vendor = "GenuineIntel";  // 12 characters
  unsigned family = 0, stepping = 0;
  // 0 to 255: the low four bits in bits 4-7 of the signature, the high four in the extended model
  // field (bits 16-19), as later processors report a model above 15.
  unsigned model = 0;
  uint32_t features = 0;  // leaf 1 EDX; for AMD also the extended leaf's EDX (3DNow! is bit 31)
  bool sseRuns = true;    // false: the system faults on SSE instructions

  // Leaf 1's EAX: stepping, model, family and extended model.
  uint32_t Signature() const {
    return (model >> 4 & 15) << 16 | (family & 15) << 8 | (model & 15) << 4 | (stepping & 15);
  }
  // The leaves 0, 1, 0x80000000 and 0x80000001 of this description; other leaves are zero.
  CpuidRegisters Leaf(uint32_t leaf) const;
};

// Parses a WENDRIK_CPU value: a preset name ("386", "none", "486", "pentium", "pentium-mmx",
// "pentium-pro", "pentium2", "pentium3", "pentium3-nosse", "pentium4", "k5", "k6", "k6-2",
// "k6-3d", "k6-3", "athlon", "6x86", "6x86mx", "mediagx", "gxm", "host") or
// "vendor:family:model:stepping:features-hex[:nosse]" with vendor intel, amd, cyrix or a
// 12-character vendor text, family and stepping 0-15, model 0-255. Nothing when the text is not
// understood.
std::optional<CpuDescription> ParseCpuDescription(const std::string& text);
// The preset names, for the help text.
const char* CpuPresetNames();

// The provider in use. The first call reads WENDRIK_CPU.
IProcessor& Processor();
// Installs a provider (tests); nullptr goes back to the default one. Not owned.
void SetProcessor(IProcessor* processor);

// The host's counters and priority, with the identification of a given description.
class DescribedProcessor : public IProcessor {
 public:
  explicit DescribedProcessor(CpuDescription description) : m_description(std::move(description)) {}
  bool HasCpuid() override { return m_description.hasCpuid; }
  bool CanToggleAlignmentCheck() override { return m_description.alignmentCheck; }
  CpuidRegisters Cpuid(uint32_t leaf) override { return m_description.Leaf(leaf); }
  uint64_t ReadTimeStampCounter() override;
  bool RunSseInstruction() override { return m_description.sseRuns; }
  uint64_t QueryPerformanceFrequency() override;
  uint64_t QueryPerformanceCounter() override;
  bool GetThreadPriority(int& priority) override;
  void SetThreadPriority(int priority) override;

 private:
  CpuDescription m_description;
};

// A processor whose every answer is scripted, for tests.
// Counters: explicit values are returned one per read while they last. Then the performance
// counter rises by qpcStep per read, and the time-stamp counter follows it at cyclesPer1000Ticks
// (cycles for each 1000 performance-counter ticks). Each priority raise (a new measurement
// trial) takes the next rate of trialRates when there is one.
class ScriptedProcessor : public IProcessor {
 public:
  CpuDescription description;
  std::deque<uint64_t> qpcReads;
  std::deque<uint64_t> tscReads;
  uint64_t qpcFrequency = 1000000;
  uint64_t qpcStep = 1;
  uint64_t cyclesPer1000Ticks = 500000;
  std::deque<uint64_t> trialRates;
  bool priorityReadable = true;

  // What was observed.
  int priority = 0;
  int priorityRaises = 0;
  int sseRuns = 0;
  int tscReadCount = 0;

  bool HasCpuid() override { return description.hasCpuid; }
  bool CanToggleAlignmentCheck() override { return description.alignmentCheck; }
  CpuidRegisters Cpuid(uint32_t leaf) override { return description.Leaf(leaf); }
  uint64_t ReadTimeStampCounter() override;
  bool RunSseInstruction() override {
    ++sseRuns;
    return description.sseRuns;
  }
  uint64_t QueryPerformanceFrequency() override { return qpcFrequency; }
  uint64_t QueryPerformanceCounter() override;
  bool GetThreadPriority(int& p) override {
    p = priority;
    return priorityReadable;
  }
  void SetThreadPriority(int p) override;

 private:
  uint64_t m_qpc = 0;
  uint64_t m_rateBaseQpc = 0, m_rateBaseTsc = 0;
};

}  // namespace platform
