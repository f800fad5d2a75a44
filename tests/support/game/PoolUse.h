#pragma once

#include "engine/base/CMemoryPool.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace quill::test {

// What the game's pool has in use, from one walk over its blocks: their payload bytes
// and their count. Unlike the bytes, the count does not hang on which free block served
// a request: one too small to split is handed out whole, a little larger than asked for.
// Nothing when the pool passes every block to the system allocator (no arena then).
struct PoolUse {
  std::uint64_t bytes = 0;
  std::uint64_t blocks = 0;
};

inline std::optional<PoolUse> PoolInUse() {
  CMemoryPool& pool = *CMemoryPool::GetInstance();
  const std::uint8_t* const arena = pool.Arena();
  if (arena == nullptr) {
    return std::nullopt;
  }
  PoolUse use;
  for (std::uint32_t block = 0; block < pool.TotalSize();) {
    std::uint32_t word = 0;
    std::memcpy(&word, arena + block, sizeof word);
    const std::uint32_t size = word & ~CMemoryPool::kInUseBit;
    if ((word & CMemoryPool::kInUseBit) != 0) {
      use.bytes += size;
      ++use.blocks;
    }
    block += size + CMemoryPool::kBlockOverhead;
  }
  return use;
}

inline std::optional<std::uint64_t> PoolBytesInUse() {
  const std::optional<PoolUse> use = PoolInUse();
  return use ? std::optional<std::uint64_t>(use->bytes) : std::nullopt;
}

inline std::optional<std::uint64_t> PoolBlocksInUse() {
  const std::optional<PoolUse> use = PoolInUse();
  return use ? std::optional<std::uint64_t>(use->blocks) : std::nullopt;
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

// Takes all of the game's pool but one run of `room` bytes, and gives it back. The run is
// set aside before the pool is filled: the smallest blocks of a fill lie in the holes
// earlier tests left, wherever those are, and freeing some of them leaves as much room
// in pieces too small for a record, or not, as the tests before happened to leave it.
class PoolWithRoom {
public:
  explicit PoolWithRoom(std::uint32_t room) {
    CMemoryPool& pool = *CMemoryPool::GetInstance();
    void* const run = room > 0 ? pool.Alloc(room) : nullptr;
    for (std::uint32_t size = 1u << 24; size >= 8; size /= 2) {
      while (void* block = pool.Alloc(size)) {
        blocks_.push_back(block);
      }
    }
    if (run != nullptr) {
      pool.Free(run);
    }
  }
  ~PoolWithRoom() {
    for (void* block : blocks_) {
      CMemoryPool::GetInstance()->Free(block);
    }
  }
  PoolWithRoom(const PoolWithRoom&) = delete;
  PoolWithRoom& operator=(const PoolWithRoom&) = delete;

private:
  std::vector<void*> blocks_;
};

} // namespace quill::test
