/*
 * Shared arithmetic for the built-in effects: how long a voice is kept alive after its input ends,
 * how a gain moves across a buffer, and how raw values become frame counts and gains. The tail
 * rule keeps its progress in the caller's SndFxTail between calls, so it has to run once per
 * buffer. The other functions hold no state.
 */
#include "sound/plugins/base/SndFxCommon.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace SND {

void SndFxApplyTailRule(SndFxTail& tail, uint32_t tailFrames, SndAudioBuffer& buffer) {
  tailFrames = std::min(tailFrames, kSndMaxTailFrames);
  if (buffer.status != SND_NoMoreData) {
    tail.uRemaining = kSndNotInTail;
    return;
  }
  if (tail.uRemaining == 0) {
    return;
  }
  // The first buffer after the end arms the countdown. With a tail of 1000, 512 frames of capacity
  // and 100 valid, 412 are padded and 588 remain.
  if (tail.uRemaining == kSndNotInTail) {
    tail.uTailLength = tailFrames;
    tail.uRemaining = tailFrames;
  } else if (tailFrames > tail.uTailLength) {
    // Only the growth is added, so silence already played still counts. The sum is 64-bit because
    // it can pass the 32-bit range.
    const uint64_t grown = static_cast<uint64_t>(tail.uRemaining) + (tailFrames - tail.uTailLength);
    tail.uRemaining = static_cast<uint32_t>(std::min<uint64_t>(grown, kSndMaxTailFrames));
    tail.uTailLength = tailFrames;
  }
  const uint32_t room = buffer.maxFrames > buffer.validFrames ? buffer.maxFrames - buffer.validFrames : 0u;
  tail.uRemaining -= std::min(room, tail.uRemaining);

  if (room != 0 && buffer.data != nullptr) {
    const uint32_t channels = buffer.NumChannels();
    for (uint32_t c = 0; c < channels; ++c) {
      std::memset(buffer.Channel(c) + buffer.validFrames, 0, room * sizeof(float));
    }
  }
  buffer.validFrames = buffer.maxFrames;
  if (tail.uRemaining != 0) {
    buffer.status = SND_DataReady;
  }
}

void SndFxApplyGainRamp(SndAudioBuffer& buffer, uint32_t channels, float from, float to) {
  const uint32_t frames = buffer.validFrames;
  if (from == to) {
    for (uint32_t c = 0; c < channels; ++c) {
      float* samples = buffer.Channel(c);
      for (uint32_t i = 0; i < frames; ++i) {
        samples[i] *= from;
      }
    }
    return;
  }
  // The step divides by the capacity, so a part-filled buffer stops short of `to`: from 0 to 1
  // over 4 frames, 2 valid ones end at 0.5.
  const float step = (to - from) / static_cast<float>(buffer.maxFrames);
  for (uint32_t c = 0; c < channels; ++c) {
    float* samples = buffer.Channel(c);
    float gain = from;
    for (uint32_t i = 0; i < frames; ++i) {
      gain += step;
      samples[i] *= gain;
    }
  }
}

uint32_t SndFxProcessedChannels(uint32_t channelMask, bool processLfe) {
  uint32_t channels = static_cast<uint32_t>(std::popcount(channelMask & 0x3FFFFu));
  if ((channelMask & kSndSpeakerLfe) != 0 && !processLfe) {
    --channels;
  }
  return channels;
}

uint32_t SndFxToFrames(float frames) {
  // Hours of audio, far beyond any delay line: anything longer is a bad value.
  constexpr float kMaxFrames = static_cast<float>(1u << 30);
  if (!(frames > 0.0f)) {
    return 0;
  }
  return static_cast<uint32_t>(std::min(frames, kMaxFrames));
}

float SndFxBoundedDb(float db) {
  // NaN is tested first because std::min would hand it back.
  if (std::isnan(db)) {
    return 0.0f;
  }
  return std::min(db, kSndFxMaxGainDb);
}

float SndFxDbToLin(float db) {
  return std::pow(10.0f, SndFxBoundedDb(db) * 0.05f);
}

} // namespace SND
