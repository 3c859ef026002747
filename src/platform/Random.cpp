#include "platform/Random.h"

namespace platform {

namespace {
uint32_t state = 1;  // seed 1 until Srand, as the C library starts
}

void Srand(uint32_t seed) { state = seed; }

int Rand() {
  state = state * 214013u + 2531011u;
  return int((state >> 16) & 0x7FFF);
}

}  // namespace platform
