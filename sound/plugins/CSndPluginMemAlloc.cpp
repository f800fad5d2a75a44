/*
 * Forwards to the memory manager under the pool ID held at each call, so blocks must be freed
 * before SetPoolId changes it.
 */
#include "sound/plugins/CSndPluginMemAlloc.h"

#include "sound/core/memory/MemoryMgr.h"

void* CSndPluginMemAlloc::Malloc(uint32_t size) {
  if (m_poolId == kSndInvalidPoolId) {
    return nullptr;
  }
  return SND::MemoryMgr::Malloc(m_poolId, size);
}

void CSndPluginMemAlloc::Free(void* block) {
  if (m_poolId != kSndInvalidPoolId) {
    SND::MemoryMgr::Free(m_poolId, block);
  }
}
