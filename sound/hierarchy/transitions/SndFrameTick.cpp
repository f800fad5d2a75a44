/*
 * Converts milliseconds to buffers, rounding up: with 20 ms buffers, 50 ms gives 69 / 20 = 3.
 */
#include "sound/hierarchy/transitions/SndFrameTick.h"

#include "sound/core/syncs/CSndTransition.h"

uint32_t SndBuffersForMs(uint32_t ms) {
  const uint64_t bufferMs = CSndTransition::BufferMilliseconds();
  if (bufferMs == 0) {
    return 0;
  }
  return static_cast<uint32_t>((uint64_t{ms} + bufferMs - 1) / bufferMs);
}
