#pragma once
// What one pull of a voice's pipeline hands from stage to stage for one buffer: the
// samples and the stage's result, and around them what the voice's render of this
// buffer decides (gains, end-of-buffer marks, sends).

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/pipeline/SndAudioBuffer.h"
#include "sound/pipeline/SndSpeakerVolumes.h"

class CSndVoiceContext;
class ISndVoiceInstance;
class ISndVoiceBus;

// A send of this buffer: its level at the start and at the end.
struct SndVPLSend {
  uint32_t envID = 0;
  float start = 0.0f;
  float end = 0.0f;
};

struct SndVPLState {
  CSndVoiceContext* context = nullptr;
  ISndVoiceBus* bus = nullptr;
  SndAudioBuffer buffer;
  SndVoiceGains dry;
  SndVoiceGains wet;
  // The dry path's low-pass value, which 3D positioning sets.
  float dryPathLPF = 0.0f;
  // SND_DataReady, SND_NoMoreData, SND_NoDataReady (nothing yet, ask again), SND_NeedsData
  // (pull again) or a failure, which stops the voice.
  SNDRESULT result = SND_NeedsData;
  bool submixHost = false;
  bool render = false;
  bool pauseAtEnd = false;
  bool stopAtEnd = false;
  // The instance whose stop, as the buffer began, set stopAtEnd: a sample-accurate chain
  // may hand the voice to the next item inside the buffer.
  const ISndVoiceInstance* stopFor = nullptr;
  SndVPLSend sends[4];
  SndAudioBuffer* feedbackCopy = nullptr;
  bool feedback = false;
};
