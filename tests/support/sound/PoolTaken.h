#pragma once
// What tests of the engine over a short pool share: the pool's blocks taken by the test
// and given back when it goes, and a count of the end-of-event callbacks of the posts
// that name it as their cookie.

#include <atomic>
#include <cstdint>
#include <vector>

#include "sound/core/api/SoundEngine.h"
#include "sound/core/memory/MemoryMgr.h"

namespace quill::test {

inline uint32_t PoolFreeBytes(SndMemPoolId pool) {
  SND::MemoryMgr::PoolMemInfo info;
  SND::MemoryMgr::GetPoolMemoryUsed(pool, info);
  // The statistics count 8 bytes a block beyond its payload, so a full pool can report
  // more used than it holds.
  return info.used < info.reserved ? info.reserved - info.used : 0;
}

// Blocks of the pool taken by the test until about `spare` bytes are left, given back
// when it goes.
class PoolTaken {
public:
  PoolTaken(SndMemPoolId pool, uint32_t spare) : m_pool(pool) {
    for (uint32_t size = 1u << 20; size >= 16; size /= 2) {
      while (PoolFreeBytes(pool) > spare + size + 64) {
        void* const block = SND::MemoryMgr::Malloc(pool, size);
        if (block == nullptr) {
          break;
        }
        m_blocks.push_back(block);
      }
    }
  }
  ~PoolTaken() { GiveBack(); }
  PoolTaken(const PoolTaken&) = delete;
  PoolTaken& operator=(const PoolTaken&) = delete;

  // Whatever small room the blocks above left, so that not one more block fits.
  void TakeTheRest() {
    while (void* const block = SND::MemoryMgr::Malloc(m_pool, 1)) {
      m_blocks.push_back(block);
    }
  }

  void GiveBack() {
    for (void* const block : m_blocks) {
      SND::MemoryMgr::Free(m_pool, block);
    }
    m_blocks.clear();
  }

private:
  SndMemPoolId m_pool;
  std::vector<void*> m_blocks;
};

// The end-of-event callbacks of the posts that name it as their cookie.
struct EndCount {
  std::atomic<int> ends{0};

  static void Callback(SndCallbackType type, SndCallbackInfo* info) {
    if (type == SndCallback_EndOfEvent) {
      ++static_cast<EndCount*>(info->pCookie)->ends;
    }
  }
};

} // namespace quill::test
