#pragma once
// The voice's side of a playing sound (sound/pipeline/ISndVoiceInstance.h), as the
// voice's nodes find it from their source's instance.

#include "sound/core/engine/SndNodeParams.h"
#include "sound/pipeline/CSndPlaybackInstance.h"
#include "sound/pipeline/ISndVoiceInstance.h"

// The voice's side of a playing sound; null for none.
inline ISndVoiceInstance* SndVoiceSide(CSndPlaybackInstance* instance) {
  return instance;
}
