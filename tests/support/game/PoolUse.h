#pragma once

#include "engine/base/CMemoryPool.h"

#include <cstdint>
#include <cstring>
#include <optional>

namespace quill::test {

// The payload bytes of the game's pool in use, from a walk over its blocks; nothing
// when the pool passes every block to the system allocator (there is no arena then).
inline std::optional<std::uint64_t> PoolBytesInUse() {
  CMemoryPool& pool = *CMemoryPool::GetInstance();
  const std::uint8_t* const arena = pool.Arena();
  if (arena == nullptr) {
    return std::nullopt;
  }
  std::uint64_t inUse = 0;
  for (std::uint32_t block = 0; block < pool.TotalSize();) {
    std::uint32_t word = 0;
    std::memcpy(&word, arena + block, sizeof word);
    const std::uint32_t size = word & ~CMemoryPool::kInUseBit;
    if ((word & CMemoryPool::kInUseBit) != 0) {
      inUse += size;
    }
    block += size + CMemoryPool::kBlockOverhead;
  }
  return inUse;
}

} // namespace quill::test
