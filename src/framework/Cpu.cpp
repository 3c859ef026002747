/*
 * Identifies the processor through CPUID and measures its speed by timing the time-stamp counter
 * against the performance counter. IdentifyCpu turns vendor, signature and feature bits into the
 * shared CpuType and CpuFeatures; CpuName uses the type as a table index. CpuMHz tests the feature
 * word before it measures, so identification has to come first.
 */
#include "framework/Cpu.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/Processor.h"

namespace Vexagen {

// Both start from constants, which are in place before any constructor runs, so an IdentifyCpu
// call from another file's static object is not overwritten.
uint32_t CpuType = 0;
uint32_t CpuFeatures = 0;

namespace {

bool s_identified = false;

// The position in this table is the type code. IntelType and IdentifyCpu use positions as plain
// numbers, so a name inserted in the middle would shift the codes after it.
const char* const kCpuNames[] = {
    "Unknown",
    "Intel 8086",
    "Intel 80286",
    "Intel 80386",
    "Intel 80486",
    "Intel Pentium",
    "Intel Pentium MMX",
    "Intel Pentium Pro",
    "Intel Pentium II",
    "Intel Pentium III",
    "Intel Pentium IV",
    "Intel Pentium Pro+",
    "AMD 486/5X86",
    "AMD K5 Model 0",
    "AMD K5 Model 1",
    "AMD K5 Model 2",
    "AMD K5 Model 3",
    "AMD K6 Model 6",
    "AMD K6 Model 7",
    "AMD K6-2 Model 8",
    "AMD K6-III Model 9",
    "AMD K7 Model 1",
    "Cyrix 6x86",
    "Cyrix MediaGX",
    "Cyrix 6x86MX / M II",
    "Cyrix GXm",
};
constexpr uint32_t kCpuTypeCount = sizeof(kCpuNames) / sizeof(kCpuNames[0]);

constexpr int kTimeCritical = 15;

// a * b / c without overflow; c is never 0.
uint64_t MulDiv(uint64_t a, uint64_t b, uint64_t c) {
  return uint64_t((unsigned __int128)a * b / c);
}

// Looks the type up by family when the SSE bit is clear. Signature 0x0543 is family 5: type 5
// without MMX, type 6 with it. Family 6 gives 7 or 8.
uint32_t IntelType(uint32_t features, uint16_t signature) {
  const unsigned family = (signature >> 8) & 15;
  if (!(features & kCpuMmx)) {
    static const uint32_t types[] = {1, 1, 2, 3, 4, 5, 7, 11};
    // Later families without MMX: the newest plain class.
    return family < 8 ? types[family] : 11;
  }
  if (!(features & kCpuSse)) {
    static const uint32_t types[] = {1, 1, 2, 3, 4, 6, 8, 9, 10};
    // Later families with MMX but without SSE: the newest class.
    return family < 9 ? types[family] : 10;
  }
  return 0;  // decided by the caller
}

}  // namespace

bool HasCpuid() { return platform::Processor().HasCpuid(); }

int CpuVendor() {
  platform::CpuidRegisters r = platform::Processor().Cpuid(0);
  // The twelve vendor characters come in the order EBX, EDX, ECX and have no terminating NUL,
  // hence memcmp with a fixed length.
  char vendor[12];
  std::memcpy(vendor, &r.ebx, 4);
  std::memcpy(vendor + 4, &r.edx, 4);
  std::memcpy(vendor + 8, &r.ecx, 4);
  if (std::memcmp(vendor, "GenuineIntel", 12) == 0) return 0;
  if (std::memcmp(vendor, "CyrixInstead", 12) == 0) return 1;
  if (std::memcmp(vendor, "AuthenticAMD", 12) == 0) return 2;
  return -1;
}

uint16_t CpuSignature() { return uint16_t(platform::Processor().Cpuid(1).eax & 0xFFFF); }

uint32_t CpuFeatureBits() {
  platform::IProcessor& cpu = platform::Processor();
  uint32_t features = CpuVendor() == 2 ? cpu.Cpuid(0x80000001).edx : cpu.Cpuid(1).edx;
  if (features & kCpuSse) features |= kCpuSseInteger;
  return features;
}

void IdentifyCpu() {
  if (s_identified) return;
  s_identified = true;
  CpuType = 0;
  // The value 1 leaves the time-stamp bit (bit 4) clear, so without CPUID or for an unlisted
  // vendor CpuMHz returns 0 and InitClock uses the performance counter.
  CpuFeatures = 1;
  if (!HasCpuid()) return;
  const uint16_t signature = CpuSignature();
  // Family in the high four bits, model in the low four: signature 0x0673 gives 0x67, and stepping
  // 3 is shifted out.
  const unsigned familyModel = (signature >> 4) & 0xFF;
  // Later processors carry a model above 15 in the extended model field, outside the signature:
  // such a model is not model 7 whatever its low four bits.
  const unsigned extendedModel = (platform::Processor().Cpuid(1).eax >> 16) & 15;
  switch (CpuVendor()) {
    case 0: {
      CpuFeatures = CpuFeatureBits();
      if (!(CpuFeatures & kCpuSse)) {
        CpuType = IntelType(CpuFeatures, signature);
      } else if (familyModel == 0x67 && extendedModel == 0 && (signature & 15) < 2) {
        // Early steppings of this model report SSE that does not work.
        CpuType = 8;
        CpuFeatures &= ~(kCpuSseInteger | kCpuSse);
      } else if (platform::Processor().RunSseInstruction()) {
        CpuType = (CpuFeatures & kCpuSse2) ? 10 : 9;
      } else {
        // The system does not save the SSE state: SSE is unusable.
        CpuType = 8;
        CpuFeatures &= ~(kCpuSseInteger | kCpuSse | kCpuSse2);
      }
      break;
    }
    case 1:
      CpuFeatures = CpuFeatureBits();
      // A model missing here, or from the AMD switch below, keeps its feature bits but gets type
      // 0.
      switch (familyModel) {
        case 0x52:
          CpuType = 22;
          break;
        case 0x44:
          CpuType = 23;
          break;
        case 0x60:
          CpuType = 24;
          break;
        case 0x54:
          CpuType = 25;
          break;
        default:
          CpuType = 0;
          break;
      }
      break;
    case 2:
      CpuFeatures = CpuFeatureBits();
      switch (familyModel) {
        case 0x40:
          CpuType = 12;
          break;
        case 0x50:
          CpuType = 13;
          break;
        case 0x51:
          CpuType = 14;
          break;
        case 0x52:
          CpuType = 15;
          break;
        case 0x53:
          CpuType = 16;
          break;
        case 0x56:
          CpuType = 17;
          break;
        case 0x57:
          CpuType = 18;
          break;
        case 0x58:
          CpuType = 19;
          break;
        case 0x59:
          CpuType = 20;
          break;
        case 0x61:
          CpuType = 21;
          break;
        default:
          CpuType = 0;
          break;
      }
      break;
    default:
      break;
  }
}

const char* CpuName() {
  if (!HasCpuid()) return "";
  return CpuType < kCpuTypeCount ? kCpuNames[CpuType] : kCpuNames[0];
}

unsigned CpuMHz() {
  if (!HasCpuid() || !(CpuFeatures & kCpuTimeStampCounter)) return 0;
  return MeasureCpuClock().mhzRounded;
}

CpuClockMeasurement MeasureCpuClock() {
  CpuClockMeasurement result;
  platform::IProcessor& cpu = platform::Processor();
  const uint64_t frequency = cpu.QueryPerformanceFrequency();
  if (frequency == 0) return result;

  // A trial settles for 50 microseconds and counts for at least 1 millisecond of the performance
  // counter, whatever its rate, so that no trial is too short to measure.
  const uint64_t settleTicks = std::max<uint64_t>(50, (frequency * 50 + 999999) / 1000000);
  // At 10,000,000 ticks per second the settling time is 500 ticks and the trial 10,000.
  const uint64_t trialTicks = std::max<uint64_t>(1000, (frequency + 999) / 1000);

  std::vector<int64_t> speeds;
  for (int trial = 0; trial < 20; ++trial) {
    uint64_t t0 = cpu.QueryPerformanceCounter();
    int priority = 0;
    const bool raised = cpu.GetThreadPriority(priority);
    // Makes it less likely that another thread runs between paired counter reads. The old priority
    // is restored before the agreement test, whose break would otherwise leave it raised.
    if (raised) cpu.SetThreadPriority(kTimeCritical);

    uint64_t c0 = 0, t = 0;
    // The last c0 and t are read back to back and form the starting pair. The second loop reads in
    // the same order, so the delay between the reads largely cancels out.
    do {
      c0 = cpu.ReadTimeStampCounter();
      t = cpu.QueryPerformanceCounter();
    } while (t - t0 < settleTicks);
    t0 = t;
    uint64_t c1 = 0, t1 = 0;
    do {
      c1 = cpu.ReadTimeStampCounter();
      t1 = cpu.QueryPerformanceCounter();
    } while (t1 - t0 < trialTicks);

    if (raised) cpu.SetThreadPriority(priority);

    const uint64_t microseconds = MulDiv(t1 - t0, 1000000, frequency);
    const uint64_t cycles = c1 - c0;
    result.cycles += cycles;
    result.microseconds += microseconds;
    speeds.push_back(microseconds ? int64_t((cycles + microseconds / 2) / microseconds) : 0);

    const size_t n = speeds.size();
    if (n >= 3) {
      const int64_t f1 = speeds[n - 3], f2 = speeds[n - 2], f3 = speeds[n - 1];
      // Stops once the last three speeds each lie within 1 MHz of their mean, compared at three
      // times the scale to avoid a division. 499, 500, 501 pass: the sum is 1500 and 3 * 499 is 3
      // away. 498, 500, 501 fail: 1494 is 5 away from 1499.
      const int64_t sum = f1 + f2 + f3;
      if (std::llabs(3 * f1 - sum) <= 3 && std::llabs(3 * f2 - sum) <= 3 &&
          std::llabs(3 * f3 - sum) <= 3)
        break;
    }
  }

  if (result.microseconds == 0) return CpuClockMeasurement{};
  const uint64_t mhz = result.cycles / result.microseconds;
  // Rounds digit by digit, and only 6 or more goes up. 499.56 gives tenths 4995 and hundredths
  // 49956, so tenths becomes 4996 and the result 500; 499.55 stays at 499.
  uint64_t tenths = MulDiv(result.cycles, 10, result.microseconds);
  const uint64_t hundredths = MulDiv(result.cycles, 100, result.microseconds);
  if (hundredths - tenths * 10 >= 6) ++tenths;
  const uint64_t rounded = tenths - mhz * 10 >= 6 ? mhz + 1 : mhz;
  result.mhz = uint32_t(mhz);
  result.mhzRounded = uint32_t(rounded);
  return result;
}

namespace internal {
void ResetCpuIdentification() {
  s_identified = false;
  CpuType = 0;
  CpuFeatures = 0;
}
}  // namespace internal

}  // namespace Vexagen
