#pragma once
// The media the source targets' seeds are written from.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/media/WaveMediaWriter.h"
#include "tools/vorbis/VorbisRepacker.h"
#include "tools/vorbis/VorbisTestEncoder.h"

namespace quill::fuzz {

// A sine on each channel, each at a pitch of its own, so that a channel read in
// another's place shows.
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

// The test signal of `signal` through the reference encoder at `quality`, repacked as
// our Vorbis media hold it. A seed writer that cannot make its seeds stops.
inline tools::VorbisRepacked SeedVorbisMedia(int32_t channels, uint32_t rate, uint32_t frames, float quality,
                                             int signal) {
  std::vector<uint8_t> ogg;
  std::string error;
  tools::VorbisRepacked repacked;
  const std::vector<float> samples = tools::MakeVorbisTestSignal(frames, channels, rate, signal);
  if (!tools::EncodeOggVorbis(samples, channels, rate, quality, ogg, error) ||
      !tools::RepackOggVorbis(ogg, repacked, error)) {
    std::abort();
  }
  return repacked;
}

} // namespace quill::fuzz
