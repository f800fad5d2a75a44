/*
 * Turns 16-bit samples into ADPCM blocks by running the decoder's arithmetic beside the input.
 * EncodeAdpcm cuts the interleaved frames into blocks and passes each channel's share to
 * EncodeAdpcmChannelBlock, which takes a code from NearestCode and steps the Predictor with it, so
 * that later codes make up for the error of earlier ones. A channel's blocks have to be encoded in
 * order, since each starts from the step index the one before returned.
 */
#include "tools/media/AdpcmEncoder.h"

#include <algorithm>
#include <cstdlib>

#include "sound/sources/adpcm/AdpcmTables.h"

namespace tools {
namespace {

struct Predictor {
  int32_t sample = 0;
  uint8_t index = 0;

  int32_t After(uint8_t code) const {
    return std::clamp(sample + SND::AdpcmDifference(code, SND::kAdpcmStepTable[index]), -32768, 32767);
  }
  void Step(uint8_t code, bool updateIndex) {
    sample = After(code);
    if (updateIndex) {
      index = static_cast<uint8_t>(
          std::clamp(index + SND::kAdpcmIndexTable[code], 0, static_cast<int32_t>(SND::kAdpcmMaxStepIndex)));
    }
  }
};

uint8_t NearestCode(const Predictor& p, int32_t target) {
  uint8_t best = 0;
  int32_t bestError = INT32_MAX;
  for (uint8_t code = 0; code < 16; ++code) {
    const int32_t error = std::abs(p.After(code) - target);
    if (error < bestError) {
      best = code;
      bestError = error;
    }
  }
  return best;
}

} // namespace

uint8_t EncodeAdpcmChannelBlock(const int16_t* samples, size_t stride, uint8_t stepIndex, uint8_t* block) {
  Predictor p{samples[0], std::min(stepIndex, SND::kAdpcmMaxStepIndex)};
  // The codes are ORed in half a byte at a time, so the block has to start as zeros.
  std::fill(block, block + SND::kAdpcmChannelBlockBytes, uint8_t{0});
  block[0] = static_cast<uint8_t>(samples[0] & 0xFF);
  block[1] = static_cast<uint8_t>((samples[0] >> 8) & 0xFF);
  block[2] = p.index;
  for (uint32_t frame = 1; frame < SND::kAdpcmFramesPerBlock; ++frame) {
    const uint8_t code = NearestCode(p, samples[frame * stride]);
    // The block's last code leaves the step index alone.
    p.Step(code, frame + 1 < SND::kAdpcmFramesPerBlock);
    // Two codes share a byte, the earlier in its low half: frames 1 and 2 fill the first code
    // byte, frames 3 and 4 the second.
    const uint32_t at = SND::kAdpcmCodesOffset + (frame - 1) / 2;
    block[at] = static_cast<uint8_t>(block[at] | (frame % 2 == 1 ? code : code << 4));
  }
  return p.index;
}

std::vector<uint8_t> EncodeAdpcm(std::span<const int16_t> interleaved, uint16_t channels) {
  if (channels == 0) {
    return {};
  }
  const size_t frames = interleaved.size() / channels;
  // Rounds up: 65 frames make 2 blocks, the second with 1 frame of input and 63 of silence.
  const size_t blocks = (frames + SND::kAdpcmFramesPerBlock - 1) / SND::kAdpcmFramesPerBlock;
  std::vector<uint8_t> out(blocks * SND::kAdpcmChannelBlockBytes * channels);
  std::vector<uint8_t> indices(channels, 0);
  std::vector<int16_t> padded(static_cast<size_t>(SND::kAdpcmFramesPerBlock) * channels);
  for (size_t b = 0; b < blocks; ++b) {
    const size_t first = b * SND::kAdpcmFramesPerBlock;
    const size_t whole = std::min<size_t>(SND::kAdpcmFramesPerBlock, frames - first);
    std::fill(padded.begin(), padded.end(), int16_t{0});
    std::copy_n(interleaved.begin() + static_cast<std::ptrdiff_t>(first * channels), whole * channels,
                padded.begin());
    for (uint16_t c = 0; c < channels; ++c) {
      // Blocks are ordered by time, then channel: in stereo, block 1 of channel 0 is the third.
      uint8_t* block = out.data() + (b * channels + c) * SND::kAdpcmChannelBlockBytes;
      indices[c] = EncodeAdpcmChannelBlock(padded.data() + c, channels, indices[c], block);
    }
  }
  return out;
}

} // namespace tools
