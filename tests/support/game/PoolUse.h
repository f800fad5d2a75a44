#pragma once

#include "engine/base/CMemoryPool.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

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

// The number of the game's pool blocks in use; nothing when the pool passes every block
// to the system allocator. Unlike the bytes, it does not change with how much larger than
// asked a block was handed out.
inline std::optional<std::uint64_t> PoolBlocksInUse() {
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
      ++inUse;
    }
    block += size + CMemoryPool::kBlockOverhead;
  }
  return inUse;
}

// Takes all but about `spare` bytes of the game's pool, and gives them back.
class PoolFiller {
public:
  explicit PoolFiller(std::uint32_t spare) {
    CMemoryPool& pool = *CMemoryPool::GetInstance();
    for (std::uint32_t size = 1u << 24; size >= 8; size /= 2) {
      while (void* block = pool.Alloc(size)) {
        blocks_.push_back(block);
      }
    }
    for (std::uint32_t freed = 0; freed < spare && !blocks_.empty(); freed += 8) {
      pool.Free(blocks_.back());
      blocks_.pop_back();
    }
  }
  ~PoolFiller() {
    for (void* block : blocks_) {
      CMemoryPool::GetInstance()->Free(block);
    }
  }
  PoolFiller(const PoolFiller&) = delete;
  PoolFiller& operator=(const PoolFiller&) = delete;

private:
  std::vector<void*> blocks_;
};

} // namespace quill::test
