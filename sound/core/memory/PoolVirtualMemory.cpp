// The default virtual-memory hooks of the pools. They live alone in this file so that a
// game linking its own definitions replaces them whole.
#include "sound/core/memory/MemoryMgr.h"

#include "platform/system/VirtualMemory.h"

namespace SND {

void* PoolVirtualAlloc(void* address, uint32_t size, uint32_t allocationType, uint32_t protect) {
  return plat::VmAllocate(address, size, allocationType, protect);
}

void PoolVirtualFree(void* address, uint32_t size, uint32_t freeType) {
  plat::VmFree(address, size, freeType);
}

} // namespace SND
