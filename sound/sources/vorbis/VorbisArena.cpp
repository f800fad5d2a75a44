#include "sound/sources/vorbis/VorbisArena.h"

#include <cstring>

namespace SND {

void VorbisArena::Init(void* memory, uint32_t bytes) {
  base = static_cast<uint8_t*>(memory);
  used = 0;
  size = memory != nullptr ? bytes : 0;
}

void* VorbisArena::Alloc(uint32_t bytes) {
  // Rounded to 8 rather than 4: our records hold 64-bit pointers, and every record
  // must start aligned for them.
  if (bytes > UINT32_MAX - 7) {
    return nullptr;
  }
  const uint32_t rounded = (bytes + 7u) & ~7u;
  if (rounded > size - used) {
    return nullptr;
  }
  void* block = base + used;
  std::memset(block, 0, rounded);
  used += rounded;
  return block;
}

} // namespace SND
