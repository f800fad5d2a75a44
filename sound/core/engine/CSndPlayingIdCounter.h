#pragma once

#include <atomic>

#include "sound/core/SndTypes.h"

// Hands out playing IDs from any thread. 0 means a failed post to the game, so it is
// never handed out, not even when the counter wraps around.
class CSndPlayingIdCounter {
public:
  explicit constexpr CSndPlayingIdCounter(SndPlayingID first = 1) : m_next(first) {}

  SndPlayingID GetNewPlayingID();

private:
  std::atomic<SndPlayingID> m_next;
};

// The engine's one counter: the first ID is 1.
extern CSndPlayingIdCounter g_PlayingIdCounter;
