#pragma once
// Where a voice's speaker gains come from until the listeners compute them: a hook that
// gives the end gains of each input channel and the below-threshold answers. Without a
// hook, every input channel reaches its own speaker at full level.

#include <cstdint>

#include "sound/pipeline/nodes/SndVPLState.h"

class CSndPlaybackInstance;
class CSndVoiceContext;

struct SndVoiceVolumesHook {
  // Fills the end gains of this buffer (dry, and wet when `hostsSends`); true when the
  // voice is below the volume threshold.
  bool (*compute)(void* cookie, CSndVoiceContext& context, SndVPLState& state, bool hostsSends) = nullptr;
  // Whether a voice about to start is below the threshold.
  bool (*startsBelow)(void* cookie, CSndPlaybackInstance* instance) = nullptr;
  void* cookie = nullptr;
};

// Whether a voice about to start is below the threshold (the hook's answer, else no).
bool SndVoiceStartsBelowThreshold(CSndPlaybackInstance* instance);

void SndSetVoiceVolumesHook(const SndVoiceVolumesHook& hook);
const SndVoiceVolumesHook& SndGetVoiceVolumesHook();
