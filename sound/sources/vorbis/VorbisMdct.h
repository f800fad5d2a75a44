#pragma once
// The inverse transform of one block. It produces the block's DCT-IV (half a block of
// values) in place; the synthesis unfolds the full windowed block from it by symmetry,
// which is also why only a quarter block needs keeping for the next overlap.

#include <cstdint>

namespace SND {

// In place over `half` = block size / 2 values (block sizes 256 to 4096).
void VorbisInverseTransform(float* data, int32_t half);

// Whether the transform takes its 256-bit path where the processor has one; false keeps
// it on the four-wide path, which gives the same values. Returns the setting before.
bool VorbisUseAvx(bool enabled);

} // namespace SND
