#pragma once

#include <cstdint>

namespace plat {

// The C runtime's random generator that the game and the sound engine were tuned
// against: a linear congruential generator (state × 214013 + 2531011, mod 2^32)
// whose results are bits 16..30 of the state, so 0..32767. Every random result they
// compute depends on this exact sequence, which is why the system's own rand is
// never used.
//
// The state belongs to the calling thread: each thread starts as if seeded with 1,
// and SRand on one thread does not move another's sequence.
inline constexpr int kRandMax = 32767;

int Rand();
void SRand(std::uint32_t seed);

} // namespace plat
