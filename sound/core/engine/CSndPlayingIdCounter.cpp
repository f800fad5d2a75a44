/*
 * Draws each ID with one relaxed atomic increment, since only distinctness matters, not ordering.
 */
#include "sound/core/engine/CSndPlayingIdCounter.h"

constinit CSndPlayingIdCounter g_PlayingIdCounter;

SndPlayingID CSndPlayingIdCounter::GetNewPlayingID() {
  for (;;) {
    const SndPlayingID id = m_next.fetch_add(1, std::memory_order_relaxed);
    if (id != 0) {
      return id;
    }
  }
}
