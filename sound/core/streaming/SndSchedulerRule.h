#pragma once
// Which of two streams the I/O thread serves first.

#include <cstdint>

struct SndSchedCandidate {
  bool signalled = false; // counted by the device as waiting
  float deadline = 0.0f;  // effective deadline, milliseconds
  int8_t priority = 0;
  float waitedMs = 0.0f; // since the stream's last request, start or transfer
};

// True when `candidate` is to be served before the best found so far. In the restricted
// pass (I/O memory exhausted) the signalled test is left out.
bool SndSchedulerPrefers(const SndSchedCandidate& candidate, const SndSchedCandidate& best, bool restricted);
