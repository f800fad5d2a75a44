#pragma once
// What one pull of a voice's pipeline hands from stage to stage for one buffer: the
// samples and the stage's result, and around them what the voice's render of this
// buffer decides (gains, end-of-buffer marks, sends).

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/pipeline/SndAudioBuffer.h"

class CSndVoiceContext;
class ISndVoiceBus;

// A voice has at most this many input channels (5.1).
inline constexpr uint32_t kSndMaxVoiceChannels = 6;

// The gain of one input channel at each speaker, in the mixers' record layout (front
// left, front right, centre, rear left, rear right, LFE, two unused). A type of its own:
// every source sees this header, and the core has a record of the same name.
struct alignas(16) SndVoiceSpeakerGains {
  float v[8] = {};

  void Zero() {
    for (float& f : v) {
      f = 0.0f;
    }
  }
};
inline constexpr uint32_t kSndVoiceSpeakers = 6;

// Gains of each input channel at the start and at the end of the buffer.
struct SndVoiceGains {
  SndVoiceSpeakerGains start[kSndMaxVoiceChannels];
  SndVoiceSpeakerGains end[kSndMaxVoiceChannels];
};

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
  SndVPLSend sends[4];
  SndAudioBuffer* feedbackCopy = nullptr;
  bool feedback = false;
};
