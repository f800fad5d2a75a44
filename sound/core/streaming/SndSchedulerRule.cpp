#include "sound/core/streaming/SndSchedulerRule.h"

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
  return candidate.deadline < best.deadline;
}
