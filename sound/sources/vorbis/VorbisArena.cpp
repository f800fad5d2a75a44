/*
 * Starts an arena empty; null memory gets size 0, so Alloc returns null.
 */
#include "sound/sources/vorbis/VorbisArena.h"

namespace SND {

void VorbisArena::Init(void* memory, uint32_t bytes) {
  base = static_cast<uint8_t*>(memory);
  used = 0;
  size = memory != nullptr ? bytes : 0;
}

} // namespace SND
