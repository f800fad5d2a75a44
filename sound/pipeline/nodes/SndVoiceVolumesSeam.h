#pragma once
// Where a voice's speaker gains come from: the voice's own computation (2D panning and
// the listeners, fed from its playback instance), unless a test installs a hook that
// gives fixed end gains and below-threshold answers.

#include <cstdint>

#include "sound/pipeline/listeners/CSndVoiceSpeakerVolumes.h"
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

// What the listeners and the 2D panner need of the playing sound, from its positioning.
void SndFillSpatialVoice(CSndPlaybackInstance& instance, SndSpatialVoice& voice, SndVoicePan2D& pan);

// Whether a voice about to start is below the threshold: the hook's answer, else the
// listeners' for its positioning and levels.
bool SndVoiceStartsBelowThreshold(CSndPlaybackInstance* instance);

void SndSetVoiceVolumesHook(const SndVoiceVolumesHook& hook);
const SndVoiceVolumesHook& SndGetVoiceVolumesHook();
