#pragma once
// The samples the source targets' seeds are written from: a sine on each channel, each
// channel at a pitch of its own, so that a channel read in another's place shows.

#include <cmath>
#include <cstdint>

#include "tools/media/WaveMediaWriter.h"

namespace quill::fuzz {

inline tools::SampleMedia SeedSineMedia(uint16_t channels, uint32_t frames, uint32_t rate) {
  tools::SampleMedia media;
  media.channels = channels;
  media.rate = rate;
  for (uint32_t f = 0; f < frames; ++f) {
    for (uint16_t c = 0; c < channels; ++c) {
      media.samples.push_back(static_cast<int16_t>(12000 * std::sin(f * (0.02 + 0.01 * c))));
    }
  }
  return media;
}

} // namespace quill::fuzz
