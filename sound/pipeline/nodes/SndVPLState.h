#pragma once
// What one pull of a voice's pipeline hands from stage to stage for one buffer: the
// samples and the stage's result.

#include "sound/core/SndTypes.h"
#include "sound/pipeline/SndAudioBuffer.h"

struct SndVPLState {
  SndAudioBuffer buffer;
  // SND_DataReady, SND_NoMoreData, SND_NoDataReady (nothing yet, ask again), SND_NeedsData
  // (pull again) or a failure, which stops the voice.
  SNDRESULT result = SND_NeedsData;
};
