#pragma once
// Every allocation of the sound engine comes from one of these pools. A pool is an
// independent region with its own lock, addressed by a small signed ID; it hands out
// either variable-size blocks or equal fixed-size blocks from a free list.

#include <cstdint>

#include "sound/core/SndTypes.h"

struct SndMemSettings {
  uint32_t maxNumPools = 0;
};

// Bits 0-1: where the pool's memory comes from; bit 3: fixed-size blocks.
using SndMemPoolAttributes = uint32_t;
inline constexpr SndMemPoolAttributes kSndPoolCallerMemory = 0;
inline constexpr SndMemPoolAttributes kSndPoolMallocMemory = 1;
inline constexpr SndMemPoolAttributes kSndPoolVirtualMemory = 2;
inline constexpr SndMemPoolAttributes kSndPoolKindMask = 3;
inline constexpr SndMemPoolAttributes kSndPoolFixedSizeBlocks = 8;

namespace SND {

// The game's virtual-memory hooks; pools of kind 2 take their memory through them.
[[nodiscard]] void* PoolVirtualAlloc(void* address, uint32_t size, uint32_t allocationType, uint32_t protect);
void PoolVirtualFree(void* address, uint32_t size, uint32_t freeType);

namespace MemoryMgr {

struct PoolMemInfo {
  uint32_t reserved = 0; // the pool size
  uint32_t used = 0;
};

struct PoolStats {
  uint32_t reserved = 0;
  uint32_t counters[4] = {}; // always reported as 0
};

[[nodiscard]] SNDRESULT Init(const SndMemSettings* settings);
bool IsInitialized();
void Term();

[[nodiscard]] SndMemPoolId CreatePool(void* memory, uint32_t memorySize, uint32_t blockSize,
                                      SndMemPoolAttributes attributes, uint32_t blockAlignment);
SNDRESULT DestroyPool(SndMemPoolId poolId);
[[nodiscard]] SNDRESULT CheckPoolId(SndMemPoolId poolId);
SndMemPoolAttributes GetPoolAttributes(SndMemPoolId poolId);
// The size of each block GetBlock hands out; 0 for an ID that names no pool.
uint32_t GetBlockSize(SndMemPoolId poolId);
int32_t GetNumPools();
int32_t GetMaxPools();

[[nodiscard]] void* Malloc(SndMemPoolId poolId, uint32_t size);
[[nodiscard]] void* Malign(SndMemPoolId poolId, uint32_t size, uint32_t alignment);
SNDRESULT Free(SndMemPoolId poolId, void* block);
SNDRESULT Falign(SndMemPoolId poolId, void* block);

[[nodiscard]] void* GetBlock(SndMemPoolId poolId);
SNDRESULT ReleaseBlock(SndMemPoolId poolId, void* block);

[[nodiscard]] SNDRESULT GetPoolStats(SndMemPoolId poolId, PoolStats& stats);
// Small blocks a thread gave back to one of the first pools may wait with that thread for
// its next requests; they do not count as used, though no other thread can have them
// until that thread gives them back for good.
void GetPoolMemoryUsed(SndMemPoolId poolId, PoolMemInfo& info);

SNDRESULT SetPoolName(SndMemPoolId poolId, const char* name);
SNDRESULT SetPoolName(SndMemPoolId poolId, const char16_t* name);
const char16_t* GetPoolName(SndMemPoolId poolId);
SNDRESULT SetMonitoring(SndMemPoolId poolId, bool enabled);

} // namespace MemoryMgr
} // namespace SND

// The engine's default pool, and the lower engine's pool (-1 while there is none).
extern SndMemPoolId g_DefaultPoolId;
extern SndMemPoolId g_LEngineDefaultPoolId;
