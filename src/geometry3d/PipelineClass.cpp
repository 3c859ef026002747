/*
 * Turns a feature word into a processor class; the first matching test returns, so a word with SSE
 * and conditional moves gives Sse.
 */
#include "geometry3d/PipelineClass.h"

#include "framework/Cpu.h"

ProcessorClass ProcessorClassOf(uint32_t features) {
  if (features & Vexagen::kCpuSse) return ProcessorClass::Sse;
  if (features & Vexagen::kCpu3DNow) return ProcessorClass::Amd3DNow;
  if (features & Vexagen::kCpuConditionalMove) return ProcessorClass::X87;
  return ProcessorClass::Portable;
}

ProcessorClass CurrentProcessorClass() { return ProcessorClassOf(Vexagen::CpuFeatures); }
