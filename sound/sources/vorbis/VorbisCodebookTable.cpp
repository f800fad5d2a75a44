/*
 * Finds a packed codebook by id as a slice of one shared byte array, without copying it.
 */
#include "sound/sources/vorbis/VorbisCodebookTable.h"

namespace SND {
namespace {
// Defines kPackedBookCount, kPackedBookOffsets (count + 1 entries) and kPackedBookBytes.
#include "sound/sources/vorbis/VorbisCodebookTable.inc"
} // namespace

uint32_t VorbisCodebookCount() {
  return kPackedBookCount;
}

bool VorbisGetPackedCodebook(uint32_t id, const uint8_t*& data, uint32_t& size) {
  if (id >= kPackedBookCount) {
    data = nullptr;
    size = 0;
    return false;
  }
  data = kPackedBookBytes + kPackedBookOffsets[id];
  // The extra last offset ends the last book, so id + 1 stays in range.
  size = kPackedBookOffsets[id + 1] - kPackedBookOffsets[id];
  return true;
}

} // namespace SND
