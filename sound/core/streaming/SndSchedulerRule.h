#pragma once
// Which of two streams the I/O thread serves first, and the clock it judges them by.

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

// Milliseconds between two counter readings.
float SndElapsedMs(int64_t from, int64_t to);
