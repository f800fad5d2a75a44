#pragma once
// The encoder of the engine's ADPCM media (sound/sources/adpcm/AdpcmTables.h gives the
// block layout). Each code is the one whose decoded sample lies nearest the input, so
// the encoder tracks exactly the predictor and step index the decoder will have.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tools {

// Encodes 64 frames of one channel, `stride` samples apart from `samples` on, into a
// 36-byte channel block whose header carries `stepIndex` (clamped to the table). Of
// codes equally near, the smallest wins. Returns the step index the decoder holds
// after the block, which the channel's next block starts from.
uint8_t EncodeAdpcmChannelBlock(const int16_t* samples, size_t stride, uint8_t stepIndex, uint8_t* block);

// Interleaved 16-bit frames as whole blocks of 36 x channels bytes, each channel's
// step index carried from block to block (0 at the start). A last part block is filled
// out with silence.
std::vector<uint8_t> EncodeAdpcm(std::span<const int16_t> interleaved, uint16_t channels);

} // namespace tools
