#pragma once
// The processor classes of the vertex pipeline and the depth-pyramid test, chosen at every use
// from the framework's processor feature word (which does not change after start-up) in the
// order SSE, 3DNow!, conditional moves, then the portable routines.
#include <cstdint>

enum class ProcessorClass { Sse, Amd3DNow, X87, Portable };

// The class for a feature word (bit 25 SSE, bit 31 3DNow!, bit 15 conditional moves).
ProcessorClass ProcessorClassOf(uint32_t features);
// The class for the framework's current feature word.
ProcessorClass CurrentProcessorClass();
