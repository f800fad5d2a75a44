/*
 * Ranks streams by signalled state, then deadline; priority and waiting time decide only among
 * those already due.
 */
#include "sound/core/streaming/SndSchedulerRule.h"

#include "platform/system/Clock.h"

bool SndSchedulerPrefers(const SndSchedCandidate& candidate, const SndSchedCandidate& best, bool restricted) {
  if (!restricted && candidate.signalled != best.signalled) {
    return candidate.signalled;
  }
  if (candidate.deadline <= 0.0f) {
    if (candidate.priority > best.priority || best.deadline > 0.0f) {
      return true;
    }
    return candidate.priority == best.priority && candidate.waitedMs > best.waitedMs;
  }
  // An equal deadline keeps the earlier best, and a best already due stays ahead.
  return candidate.deadline < best.deadline;
}

float SndElapsedMs(int64_t from, int64_t to) {
  // Integer division: a counter below 1000 Hz gives 0 here, and the elapsed time then reads 0.
  const int64_t ticksPerMs = plat::CounterFrequency() / 1000;
  return ticksPerMs > 0 ? static_cast<float>(to - from) / static_cast<float>(ticksPerMs) : 0.0f;
}
