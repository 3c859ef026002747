#pragma once
// The one random generator of the program: the linear congruence of the original platform's C
// library, so seeded sequences come out as the game expects. Results are 0..32767.
#include <cstdint>

namespace platform {

constexpr int kRandMax = 0x7FFF;

void Srand(uint32_t seed);
int Rand();

}  // namespace platform
