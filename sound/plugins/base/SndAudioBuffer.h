#pragma once
// The part of the pipeline's audio buffer that effect plug-ins touch: planar 32-bit
// float samples, one run of maxFrames per channel, the LFE channel last. The voice
// pipeline owns the full record; this declares only what the effects read and write.

#include <bit>
#include <cstddef>
#include <cstdint>

#include "sound/core/SndTypes.h"

struct SndAudioBuffer {
  float* data = nullptr;
  uint32_t channelMask = 0;
  uint32_t status = SND_NeedsData; // the pipeline result this buffer carries: 43, 45 or 17
  uint16_t maxFrames = 0;
  uint16_t validFrames = 0;

  uint32_t NumChannels() const { return static_cast<uint32_t>(std::popcount(channelMask)); }
  float* Channel(uint32_t index) const { return data + static_cast<std::size_t>(index) * maxFrames; }
};
