/*
 * Advances a per-thread state and returns bits of the new value, so SRand(1) makes the next Rand
 * give 41.
 */
#include "platform/system/Random.h"

namespace plat {
namespace {

thread_local std::uint32_t t_state = 1;

} // namespace

int Rand() {
  t_state = t_state * 214013u + 2531011u;
  return static_cast<int>((t_state >> 16) & 0x7FFFu);
}

void SRand(std::uint32_t seed) {
  t_state = seed;
}

} // namespace plat
