#pragma once
// The block decoder of the engine's ADPCM media (AdpcmTables.h gives the layout): each
// 36-byte channel block becomes 64 frames of that channel in interleaved 16-bit output.

#include <cstdint>

namespace SND {

// Decodes `blocks` blocks, `blockStride` bytes apart, of `channels` channel blocks each,
// into `blocks` x 64 interleaved frames. A step index above the table's last is taken as
// the last.
void DecodeAdpcmBlocks(const uint8_t* source, int16_t* destination, uint32_t blocks, uint32_t blockStride,
                       uint32_t channels);

} // namespace SND
