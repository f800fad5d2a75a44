#pragma once
// The constant tables of the synthesis: the rising window halves and the floor's
// amplitude table.

#include <cstdint>

namespace SND {

// The rising half of the window of a block of 2 x halfSize samples, for half sizes
// 128 to 2048; null for any other size.
const float* VorbisWindow(int32_t halfSize);

// 256 floor amplitudes, scaled by 2^16 so that they meet residue values carrying 8
// fraction bits.
const float* VorbisFloorTable();

} // namespace SND
