#pragma once
// Processor identification: the type code and feature word that the renderer's routine choice and
// the vertex pipeline read, the processor's name and its measured speed.
#include <cstdint>

namespace Vexagen {

// Bits of the feature word.
enum : uint32_t {
  kCpuTimeStampCounter = 1u << 4,
  kCpuConditionalMove = 1u << 15,
  kCpuSseInteger = 1u << 22,  // set with SSE (and AMD's extended MMX)
  kCpuMmx = 1u << 23,
  kCpuFxsr = 1u << 24,
  kCpuSse = 1u << 25,
  kCpuSse2 = 1u << 26,
  kCpu3DNow = 1u << 31,
};

// 0 to 25, see CpuName; 0 = unknown.
extern uint32_t CpuType;
// Leaf 1 EDX (the extended leaf's for AMD); 1 without identification or for another vendor.
extern uint32_t CpuFeatures;

bool HasCpuid();
// 0 Intel, 1 Cyrix, 2 AMD, -1 any other.
int CpuVendor();
// Stepping in bits 0-3, model 4-7, family 8-11.
uint16_t CpuSignature();
uint32_t CpuFeatureBits();
// Sets CpuType and CpuFeatures; only the first call of the process identifies.
void IdentifyCpu();
// Empty without identification; "Unknown" for an unknown type.
const char* CpuName();
// The speed measured now, rounded; 0 without a time-stamp counter.
unsigned CpuMHz();

struct CpuClockMeasurement {
  uint64_t cycles = 0;        // processor cycles counted over all trials
  uint64_t microseconds = 0;  // time elapsed over all trials
  uint32_t mhz = 0;           // cycles / microseconds, truncated
  uint32_t mhzRounded = 0;    // the same rounded by its first decimal
};
// All zeros without a performance counter.
CpuClockMeasurement MeasureCpuClock();

namespace internal {
// Lets IdentifyCpu run again (tests with a scripted processor).
void ResetCpuIdentification();
}  // namespace internal

// Identification runs during static initialisation, before anything that includes this header.
struct CpuIdentifier {
  CpuIdentifier() { IdentifyCpu(); }
};
static const CpuIdentifier s_cpuIdentifier;

}  // namespace Vexagen
