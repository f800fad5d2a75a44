#pragma once
// The audio manager's frame counter: the tick at which transitions and path segments
// start, pause and resume. The frame steps them with the counter + 1, so a transition
// started now moves one buffer's worth at the next step. 0 while there is no audio
// manager.

#include <cstdint>

#include "sound/core/audio/CSndAudioMgr.h"

inline uint32_t SndFrameTick() {
  return g_pAudioMgr != nullptr ? g_pAudioMgr->GetBufferTick() : 0;
}

// Whole buffers for a time in milliseconds, rounded up, with the buffer length the
// engine's start-up set (transitions and paths share it).
uint32_t SndBuffersForMs(uint32_t ms);
