#pragma once
// The level of one input channel at each output speaker. Two groups of four floats so
// the mixers can read a record as two vectors; the last two never carry a level.

#include <cstdint>

namespace SndSpeaker {
inline constexpr uint32_t FrontLeft = 0;
inline constexpr uint32_t FrontRight = 1;
inline constexpr uint32_t Centre = 2;
inline constexpr uint32_t RearLeft = 3;
inline constexpr uint32_t RearRight = 4;
inline constexpr uint32_t Lfe = 5;
inline constexpr uint32_t Count = 6;
} // namespace SndSpeaker

// Decibels standing for a speaker that a channel does not reach.
inline constexpr float kSndSilentDb = -97.0f;

struct alignas(16) SndSpeakerVolumes {
  float v[8] = {};

  void Zero() {
    for (float& f : v) {
      f = 0.0f;
    }
  }
};

// A voice has at most this many input channels (5.1).
inline constexpr uint32_t kSndMaxVoiceChannels = 6;
inline constexpr uint32_t kSndVoiceSpeakers = SndSpeaker::Count;

// A voice's gains for one buffer on one path: each input channel's record at the start
// and at the end of the buffer, which the mixers ramp between.
struct SndVoiceGains {
  SndSpeakerVolumes start[kSndMaxVoiceChannels];
  SndSpeakerVolumes end[kSndMaxVoiceChannels];
};
