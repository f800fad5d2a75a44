#include "sound/core/memory/MemoryMgr.h"

#include "platform/system/ThreadSafety.h"
#include "platform/system/VirtualMemory.h"
#include "sound/core/memory/CSndBlockAllocator.h"
#include "sound/core/memory/SndPoolLock.h"
#include "sound/core/memory/SndQuickLists.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <numeric>

#if QUILL_POOL_PASSTHROUGH
#include <malloc.h>

#include <unordered_map>
#endif

SndMemPoolId g_DefaultPoolId = kSndInvalidPoolId;
SndMemPoolId g_LEngineDefaultPoolId = kSndInvalidPoolId;

namespace {

// The pipeline reads every block with 16-byte vector loads.
constexpr uint32_t kPayloadAlignment = 16;
// What the statistics count for each variable-size block beyond its payload.
constexpr uint32_t kBlockAccounting = 8;
constexpr uint32_t kFreeSlotAttributes = 1;
constexpr uint32_t kOwnsMemory = 1;

// Each slot on cache lines of its own: threads working in different pools never write to
// the same line.
struct alignas(64) SndPoolSlot {
  uint32_t numBlocks = 0; // non-zero marks the slot as in use
  uint32_t blockSize = 0;
  void* allocatedMemory = nullptr; // what the manager obtained itself, to give back
  uint8_t* poolMemory = nullptr;
  uint8_t* freeHead = nullptr;
  uint8_t* freeTail = nullptr;
  uint32_t freeCount = 0;
  SndMemPoolAttributes attributes = kFreeSlotAttributes;
  uint32_t flags = 0;
  SndPoolLock lock;
  CSndBlockAllocator* allocator = nullptr;
  uint32_t alignment = 0;
  uint32_t payloadAlignment = 0; // of every Malloc: the pool's alignment and 16 both
  uint32_t usedBytes = 0;
  uint32_t poolSize = 0;
#if QUILL_POOL_PASSTHROUGH
  // Destroying a pool releases every block still in it, as it does with the region. Each
  // payload maps to what the system allocator returned for it.
  std::unordered_map<void*, void*> liveBlocks;
#else
  SndQuickLists quick;
  // Set anew each time the slot becomes a pool (never 0 then): what threads' caches of
  // the pool check to know it is still the one they kept blocks of.
  std::atomic<uint32_t> generation{0};
#endif
};

struct SndMemState {
  std::unique_ptr<SndPoolSlot[]> table;
  int32_t maxPools = 0;
  // Pools are created and destroyed under their own slot's lock, so two threads may
  // change the count at once.
  std::atomic<int32_t> numPools{0};
  bool initialized = false;
};

SndMemState s_mem;
// Moves on at every Init and Term, so a thread's cache from an earlier table is known
// stale without looking at the slots it names, which may be gone.
std::atomic<uint32_t> s_epoch{0};

bool InRange(SndMemPoolId poolId) {
  return poolId >= 0 && poolId < s_mem.maxPools;
}

SndPoolSlot* SlotOf(SndMemPoolId poolId) {
  return InRange(poolId) ? &s_mem.table[poolId] : nullptr;
}

// A free fixed-size block holds the offset of the next free block from the pool's start
// in its first 32-bit word (a pointer would not fit a 4-byte block).
uint32_t NextLink(const uint8_t* block) {
  uint32_t link;
  std::memcpy(&link, block, sizeof link);
  return link;
}

void SetNextLink(uint8_t* block, uint32_t link) {
  std::memcpy(block, &link, sizeof link);
}

void AppendFreeBlock(SndPoolSlot& slot, uint8_t* block) {
  SetNextLink(block, 0);
  if (slot.freeTail == nullptr) {
    slot.freeHead = block;
  } else {
    SetNextLink(slot.freeTail, static_cast<uint32_t>(block - slot.poolMemory));
  }
  slot.freeTail = block;
  ++slot.freeCount;
}

void ReleaseSlotMemory(SndPoolSlot& slot) {
  if ((slot.flags & kOwnsMemory) != 0 && slot.allocatedMemory != nullptr) {
    if ((slot.attributes & kSndPoolKindMask) == kSndPoolVirtualMemory) {
      SND::PoolVirtualFree(slot.allocatedMemory, 0, plat::kVmRelease);
    } else {
      std::free(slot.allocatedMemory);
    }
  }
  slot.allocatedMemory = nullptr;
  slot.poolMemory = nullptr;
}

void ReleaseLiveBlocks(SndPoolSlot& slot);

void ResetSlot(SndPoolSlot& slot) {
  ReleaseLiveBlocks(slot);
  slot.freeHead = nullptr;
  slot.freeTail = nullptr;
  slot.freeCount = 0;
#if !QUILL_POOL_PASSTHROUGH
  slot.quick.Reset();
  slot.generation.store(0, std::memory_order_relaxed);
#endif
  slot.allocator = nullptr;
  ReleaseSlotMemory(slot);
  slot.numBlocks = 0;
  slot.blockSize = 0;
  slot.attributes = kFreeSlotAttributes;
  slot.flags = 0;
  slot.alignment = 0;
  slot.payloadAlignment = 0;
  slot.usedBytes = 0;
  slot.poolSize = 0;
}

// Every payload of a variable-size pool is at least 16-byte aligned, and a multiple of
// the alignment asked for too, whether or not that is a power of two.
uint32_t PayloadAlignment(uint32_t asked) {
  if (asked <= kPayloadAlignment && kPayloadAlignment % std::max(asked, 1u) == 0) {
    return kPayloadAlignment;
  }
  const uint64_t both = std::lcm(uint64_t{asked}, uint64_t{kPayloadAlignment});
  return both < CSndBlockAllocator::kMaxRequest ? static_cast<uint32_t>(both)
                                                : CSndBlockAllocator::kMaxRequest;
}

#if QUILL_POOL_PASSTHROUGH

// Each block comes from the system allocator, so the sanitizers see its bounds; the pool
// still counts its bytes and refuses what would exceed its size.
void* AllocateFrom(SndPoolSlot& slot, uint32_t payloadAlignment, uint32_t size) {
  // An alignment of 1 GiB or more (capped there) is refused, as the block allocator does.
  if (size >= CSndBlockAllocator::kMaxRequest || payloadAlignment >= CSndBlockAllocator::kMaxRequest ||
      uint64_t{slot.usedBytes} + size + kBlockAccounting > slot.poolSize) {
    return nullptr;
  }
  void* raw = nullptr;
  void* block = nullptr;
  if (std::has_single_bit(payloadAlignment)) {
    if (posix_memalign(&raw, payloadAlignment, size) != 0) {
      return nullptr;
    }
    block = raw;
  } else {
    // The system allocator takes powers of two only: room for the payload at any offset.
    raw = std::malloc(uint64_t{size} + payloadAlignment);
    if (raw == nullptr) {
      return nullptr;
    }
    const auto address = reinterpret_cast<uintptr_t>(raw);
    block = reinterpret_cast<void*>((address + payloadAlignment - 1) / payloadAlignment * payloadAlignment);
  }
  try {
    slot.liveBlocks.emplace(block, raw);
  } catch (const std::bad_alloc&) {
    std::free(raw);
    return nullptr;
  }
  slot.usedBytes += static_cast<uint32_t>(malloc_usable_size(raw)) + kBlockAccounting;
  return block;
}

void FreeTo(SndPoolSlot& slot, void* block) {
  const auto found = slot.liveBlocks.find(block);
  if (found == slot.liveBlocks.end()) {
    return;
  }
  void* const raw = found->second;
  slot.liveBlocks.erase(found);
  slot.usedBytes -= static_cast<uint32_t>(malloc_usable_size(raw)) + kBlockAccounting;
  std::free(raw);
}

void ReleaseLiveBlocks(SndPoolSlot& slot) {
  for (const auto& entry : slot.liveBlocks) {
    std::free(entry.second);
  }
  slot.liveBlocks.clear();
}

#else

// The payloads of a variable-size pool lie between its allocator's first block and the
// region's end. A block from elsewhere (another pool, or no pool) given back here would be
// handed out as this pool's while its own pool still counts it, and live on past that
// pool's end: it is refused.
struct SndPayloadRange {
  uintptr_t first = 0;
  uintptr_t span = 0; // 0: holds nothing

  static SndPayloadRange Of(const SndPoolSlot& slot) {
    const uint64_t region = uint64_t{slot.numBlocks} * slot.blockSize;
    constexpr uint32_t kFirstPayload = CSndBlockAllocator::kFirstBlockOffset + 8;
    if (slot.allocator == nullptr || region <= kFirstPayload) {
      return {};
    }
    return {reinterpret_cast<uintptr_t>(slot.poolMemory) + kFirstPayload,
            static_cast<uintptr_t>(region - kFirstPayload)};
  }
  [[gnu::always_inline]] bool Holds(const void* block) const {
    const uintptr_t address = reinterpret_cast<uintptr_t>(block);
    return address - first < span && address % 4 == 0;
  }
};

// Payload sizes of 16k + 12 make the block that follows start 16-aligned as well, so a
// run of allocations from one free block leaves no alignment gaps between them.
uint32_t RoundedPayload(uint32_t size) {
  return size < CSndBlockAllocator::kMaxRequest - 16 ? ((size + 4 + 15) & ~15u) - 4 : size;
}

// At most this share of a pool waits in its quick lists, and this many blocks of a size.
constexpr uint32_t kQuickShare = 8;
constexpr uint32_t kQuickDepth = 256;

void* AllocateFrom(SndPoolSlot& slot, uint32_t payloadAlignment, uint32_t size) {
  const uint32_t rounded = RoundedPayload(size);
  // Every block handed out is 16-aligned, so a kept one serves any request that asks no more.
  void* block = payloadAlignment == kPayloadAlignment ? slot.quick.Pop(rounded) : nullptr;
  if (block == nullptr) {
    block = slot.allocator->AllocateAligned(payloadAlignment, rounded);
    if (block == nullptr && !slot.quick.Empty()) {
      // The kept blocks may be what the request needs, merged with their neighbours.
      slot.quick.Flush(*slot.allocator);
      block = slot.allocator->AllocateAligned(payloadAlignment, rounded);
    }
  }
  if (block != nullptr) {
    slot.usedBytes += CSndBlockAllocator::BlockSize(block) + kBlockAccounting;
  }
  return block;
}

void FreeTo(SndPoolSlot& slot, void* block) {
  const uint32_t payload = CSndBlockAllocator::BlockSize(block);
  slot.usedBytes -= payload + kBlockAccounting;
  if (!slot.quick.Push(block, payload, slot.poolSize / kQuickShare, kQuickDepth)) {
    slot.allocator->Free(block);
  }
}

// The blocks live inside the region, which goes with the pool.
void ReleaseLiveBlocks(SndPoolSlot&) {}

// Each thread keeps a few small blocks it gave back to each of the first pools, and takes
// them again without the pool's lock: on one thread, churning small objects then costs no
// atomic operation at all. The pool counts the kept blocks as in use until the thread
// gives them back for good: when its cache of the pool is full, when a request of its own
// finds no room, when it asks how much of the pool is used, and when it ends. A thread
// keeps little (a 32nd of the pool, 16 KiB at most), so other threads lose little room
// to it. What a thread keeps is not in use: each cache publishes how much it keeps, and
// the pool's used bytes leave that out, whichever thread asks.
constexpr int32_t kThreadCachedPools = 8;
constexpr uint32_t kThreadCacheShare = 32;
constexpr uint32_t kThreadCacheBytes = 16384;
constexpr uint32_t kThreadCacheDepth = 32;
std::atomic<uint32_t> s_generations{0}; // pools are set up under their own slots' locks

// A thread's kept blocks of one pool: a list per payload size, as the pool's own quick
// lists, with one count of what they stand for, so that a take or a keep touches a head,
// a depth and that count, and nothing else.
struct ThreadPoolCache {
  // Written by the owning thread under the pool's lock, so that whoever holds the lock
  // may read them.
  uint32_t epoch = 0;
  uint32_t generation = 0;  // 0: keeps nothing
  uint32_t limit = 0;       // pool bytes (payloads and their accounting) it may keep
  SndPayloadRange payloads; // of the pool, so that no block of another is kept for it
  // The pool bytes the kept blocks stand for. Only the owning thread writes it, with plain
  // loads and stores (no locked instruction on the hot path); the pool's statistics read it.
  std::atomic<uint32_t> kept{0};
  uint8_t* heads[SndQuickLists::kSizes] = {};
  uint8_t depths[SndQuickLists::kSizes] = {};

  void Reset() {
    std::fill(std::begin(heads), std::end(heads), nullptr);
    std::fill(std::begin(depths), std::end(depths), uint8_t{0});
    kept.store(0, std::memory_order_relaxed);
  }

  // The block's payload size is one the lists hold (as the pool's quick lists take them),
  // and its list and the count have room.
  [[gnu::always_inline]] bool Keep(void* block) {
    if (!payloads.Holds(block)) {
      return false;
    }
    const uint32_t payload = CSndBlockAllocator::BlockSize(block);
    if (payload > SndQuickLists::kLargestPayload || (payload & 15) != 12) {
      return false;
    }
    const uint32_t list = payload >> 4;
    const uint32_t keeps = kept.load(std::memory_order_relaxed) + payload + kBlockAccounting;
    if (depths[list] >= kThreadCacheDepth || keeps > limit) {
      return false;
    }
    std::memcpy(block, &heads[list], sizeof(uint8_t*));
    heads[list] = static_cast<uint8_t*>(block);
    ++depths[list];
    kept.store(keeps, std::memory_order_relaxed);
    return true;
  }

  // `payload`: a rounded payload size no larger than the largest listed.
  [[gnu::always_inline]] void* Take(uint32_t payload) {
    const uint32_t list = payload >> 4;
    uint8_t* block = heads[list];
    if (block == nullptr) {
      return nullptr;
    }
    std::memcpy(&heads[list], block, sizeof(uint8_t*));
    --depths[list];
    kept.store(kept.load(std::memory_order_relaxed) - payload - kBlockAccounting, std::memory_order_relaxed);
    return block;
  }

  // Generations are never handed out twice (not even across a Term and an Init), so a
  // matching one names this very pool.
  bool Holds(const SndPoolSlot& slot) const {
    return generation != 0 && generation == slot.generation.load(std::memory_order_relaxed);
  }
};
static_assert(kThreadCacheDepth <= UINT8_MAX);

// Gives the kept blocks back to the pool. The pool's lock is held.
void GiveBack(ThreadPoolCache& cache, SndPoolSlot& slot) {
  for (uint32_t list = 0; list < SndQuickLists::kSizes; ++list) {
    while (uint8_t* block = cache.heads[list]) {
      std::memcpy(&cache.heads[list], block, sizeof(uint8_t*));
      FreeTo(slot, block);
    }
    cache.depths[list] = 0;
  }
  cache.kept.store(0, std::memory_order_relaxed);
}

class ThreadCaches;

// Every thread that keeps blocks, so that the pools' statistics can leave out what each
// keeps. Taken after a pool's lock, never before.
std::mutex s_cachesLock;
ThreadCaches* s_firstCaches = nullptr;

class ThreadCaches {
public:
  constexpr ThreadCaches() = default;
  ThreadCaches(const ThreadCaches&) = delete;
  ThreadCaches& operator=(const ThreadCaches&) = delete;

  // At the thread's end: gives back what it keeps and leaves the list.
  void Release() {
    for (SndMemPoolId id = 0; id < kThreadCachedPools; ++id) {
      if (pools_[id].generation == 0 || pools_[id].epoch != s_epoch.load(std::memory_order_relaxed) ||
          id >= s_mem.maxPools) {
        continue;
      }
      SndPoolSlot& slot = s_mem.table[id];
      const std::lock_guard<SndPoolLock> held(slot.lock);
      if (pools_[id].Holds(slot)) {
        GiveBack(pools_[id], slot);
      }
      pools_[id].generation = 0;
    }
    if (listed_) {
      const std::lock_guard<std::mutex> held(s_cachesLock);
      *(prev_ != nullptr ? &prev_->next_ : &s_firstCaches) = next_;
      if (next_ != nullptr) {
        next_->prev_ = prev_;
      }
      listed_ = false;
    }
    closed_ = true;
  }

  // Released: a release later in the thread's end goes straight to the pool.
  bool Closed() const { return closed_; }

  // The thread's cache of the pool, or null for a pool past the first few.
  ThreadPoolCache* Of(SndMemPoolId poolId) {
    return poolId >= 0 && poolId < kThreadCachedPools ? &pools_[poolId] : nullptr;
  }

  // Joins the list of threads that keep blocks; once.
  void List() {
    if (listed_) {
      return;
    }
    const std::lock_guard<std::mutex> held(s_cachesLock);
    next_ = s_firstCaches;
    if (next_ != nullptr) {
      next_->prev_ = this;
    }
    s_firstCaches = this;
    listed_ = true;
  }

  // The bytes every listed thread keeps of the pool. The pool's lock is held, so no
  // cache is bound to it or dropped from it meanwhile.
  static uint32_t KeptOf(SndMemPoolId poolId, const SndPoolSlot& slot) {
    if (poolId < 0 || poolId >= kThreadCachedPools) {
      return 0;
    }
    uint32_t total = 0;
    const std::lock_guard<std::mutex> held(s_cachesLock);
    for (const ThreadCaches* caches = s_firstCaches; caches != nullptr; caches = caches->next_) {
      const ThreadPoolCache& cache = caches->pools_[poolId];
      if (cache.Holds(slot)) {
        total += cache.kept.load(std::memory_order_relaxed);
      }
    }
    return total;
  }

private:
  ThreadPoolCache pools_[kThreadCachedPools];
  ThreadCaches* next_ = nullptr;
  ThreadCaches* prev_ = nullptr;
  bool listed_ = false;
  bool closed_ = false;
};

// Trivially destroyed and set up at compile time, so every Malloc and Free reaches it
// without a check of its set-up; a thread that keeps blocks gives them back through
// ThreadCachesRelease instead, which only the set-up of a cache touches.
constinit thread_local ThreadCaches t_caches;

struct ThreadCachesRelease {
  ThreadCachesRelease(const ThreadCachesRelease&) = delete;
  ThreadCachesRelease& operator=(const ThreadCachesRelease&) = delete;
  ThreadCachesRelease() = default;
  ~ThreadCachesRelease() { t_caches.Release(); }
};

// Under the pool's lock: makes the thread's cache one of this pool, dropping whatever it
// kept of an earlier one (those blocks went with that pool). Only pools whose requests
// ask for no more than 16-byte alignment take part.
ThreadPoolCache* CacheUnderLock(SndMemPoolId poolId, SndPoolSlot& slot) {
  ThreadPoolCache* cache = t_caches.Of(poolId);
  if (cache == nullptr || slot.payloadAlignment != kPayloadAlignment || t_caches.Closed()) {
    return nullptr;
  }
  if (!cache->Holds(slot)) {
    thread_local ThreadCachesRelease release;
    t_caches.List();
    cache->Reset();
    cache->epoch = s_epoch.load(std::memory_order_relaxed);
    cache->generation = slot.generation.load(std::memory_order_relaxed);
    cache->limit = std::min(slot.poolSize / kThreadCacheShare, kThreadCacheBytes);
    cache->payloads = SndPayloadRange::Of(slot);
  }
  return cache;
}

// The thread's cache of the pool when it holds blocks of that very pool, else null.
[[gnu::always_inline]] inline ThreadPoolCache* HeldCache(SndMemPoolId poolId) {
  ThreadPoolCache* cache = t_caches.Of(poolId);
  return cache != nullptr && poolId < s_mem.maxPools && cache->Holds(s_mem.table[poolId]) ? cache : nullptr;
}

void GiveBackUnderLock(SndMemPoolId poolId, SndPoolSlot& slot) {
  ThreadPoolCache* cache = t_caches.Of(poolId);
  if (cache != nullptr && cache->Holds(slot)) {
    GiveBack(*cache, slot);
  }
}

#endif

} // namespace

namespace SND::MemoryMgr {

SNDRESULT Init(const SndMemSettings* settings) {
  if (s_mem.initialized || settings == nullptr) {
    return SND_Fail;
  }
  const uint32_t count = settings->maxNumPools;
  if (count > static_cast<uint32_t>(INT32_MAX)) {
    return SND_Fail;
  }
  s_mem.table.reset(new (std::nothrow) SndPoolSlot[count]);
  if (s_mem.table == nullptr) {
    return SND_Fail;
  }
  s_mem.numPools = 0;
  s_mem.maxPools = static_cast<int32_t>(count);
  s_mem.initialized = true;
  s_epoch.fetch_add(1, std::memory_order_relaxed);
  return SND_Success;
}

bool IsInitialized() {
  return s_mem.initialized;
}

void Term() {
  if (!s_mem.initialized) {
    return;
  }
  for (int32_t id = 0; id < s_mem.maxPools; ++id) {
    if (s_mem.table[id].numBlocks != 0) {
      DestroyPool(id);
    }
  }
  s_epoch.fetch_add(1, std::memory_order_relaxed);
  s_mem.table.reset();
  s_mem.maxPools = 0;
  s_mem.numPools = 0;
  s_mem.initialized = false;
}

// The free slot's lock is taken in the search loop and adopted after it, which the
// thread-safety analysis cannot follow.
SndMemPoolId CreatePool(void* memory, uint32_t memorySize, uint32_t blockSize,
                        SndMemPoolAttributes attributes, uint32_t blockAlignment) NO_THREAD_SAFETY_ANALYSIS {
  const uint32_t kind = attributes & kSndPoolKindMask;
  if ((kind == kSndPoolCallerMemory && memory == nullptr) || kind == kSndPoolKindMask) {
    return kSndInvalidPoolId;
  }
  const bool fixedBlocks = (attributes & kSndPoolFixedSizeBlocks) != 0;
  // A pool must hold at least one whole block; a free fixed-size block carries a 4-byte link.
  if (blockSize == 0 || memorySize / blockSize == 0 || (fixedBlocks && blockSize < 4)) {
    return kSndInvalidPoolId;
  }
  if (s_mem.numPools >= s_mem.maxPools || s_mem.maxPools < 1) {
    return kSndInvalidPoolId;
  }

  SndPoolSlot* slot = nullptr;
  SndMemPoolId id = 0;
  for (; id < s_mem.maxPools; ++id) {
    s_mem.table[id].lock.lock();
    if (s_mem.table[id].numBlocks == 0) {
      slot = &s_mem.table[id];
      break;
    }
    s_mem.table[id].lock.unlock();
  }
  if (slot == nullptr) {
    return kSndInvalidPoolId;
  }
  const std::unique_lock<SndPoolLock> held(slot->lock, std::adopt_lock);

  const uint32_t numBlocks = memorySize / blockSize;
  const uint32_t regionSize = numBlocks * blockSize;
  if (memory != nullptr) {
    slot->flags &= ~kOwnsMemory;
    slot->poolMemory = static_cast<uint8_t*>(memory);
  } else {
    // The block allocator's words need a region on a 4-byte step: an alignment that is
    // not a multiple of 4 places a variable-size pool on its least multiple that is.
    uint64_t regionAlignment = blockAlignment;
    if (!fixedBlocks && blockAlignment % 4 != 0) {
      regionAlignment = std::lcm(uint64_t{blockAlignment}, uint64_t{4});
    }
    const uint64_t total = uint64_t{regionSize} + regionAlignment;
    if (total > UINT32_MAX) {
      ResetSlot(*slot);
      return kSndInvalidPoolId;
    }
    void* allocated = nullptr;
    if (total != 0) {
      allocated = kind == kSndPoolVirtualMemory ? PoolVirtualAlloc(nullptr, static_cast<uint32_t>(total),
                                                                   plat::kVmCommit, plat::kVmExecuteReadWrite)
                                                : std::malloc(total);
    }
    if (allocated == nullptr) {
      ResetSlot(*slot);
      return kSndInvalidPoolId;
    }
    slot->allocatedMemory = allocated;
    auto address = reinterpret_cast<uintptr_t>(allocated);
    if (regionAlignment != 0) {
      address = static_cast<uintptr_t>((address + regionAlignment - 1) / regionAlignment * regionAlignment);
    }
    slot->poolMemory = reinterpret_cast<uint8_t*>(address);
    slot->flags |= kOwnsMemory;
  }
  slot->attributes = attributes;
  slot->poolSize = regionSize;

  if (fixedBlocks) {
    slot->freeHead = nullptr;
    slot->freeTail = nullptr;
    slot->freeCount = 0;
    for (uint32_t i = 0; i < numBlocks; ++i) {
      AppendFreeBlock(*slot, slot->poolMemory + uint64_t{i} * blockSize);
    }
  } else {
    slot->allocator = CSndBlockAllocator::Create(slot->poolMemory, regionSize);
    if (slot->allocator == nullptr) {
      ResetSlot(*slot);
      return kSndInvalidPoolId;
    }
    slot->poolSize -= CSndBlockAllocator::kOverhead;
  }
  slot->numBlocks = numBlocks;
  slot->blockSize = blockSize;
  slot->alignment = blockAlignment;
  slot->payloadAlignment = PayloadAlignment(blockAlignment);
#if !QUILL_POOL_PASSTHROUGH
  uint32_t generation = s_generations.fetch_add(1, std::memory_order_relaxed) + 1;
  if (generation == 0) {
    generation = s_generations.fetch_add(1, std::memory_order_relaxed) + 1; // 0 stands for no pool
  }
  slot->generation.store(generation, std::memory_order_relaxed);
#endif
  ++s_mem.numPools;
  return id;
}

SNDRESULT DestroyPool(SndMemPoolId poolId) {
  const SNDRESULT check = CheckPoolId(poolId);
  if (check != SND_Success) {
    return check;
  }
  SndPoolSlot& slot = s_mem.table[poolId];
  const std::lock_guard<SndPoolLock> held(slot.lock);
  if (slot.numBlocks == 0) {
    return SND_InvalidPoolId; // destroyed by another thread meanwhile
  }
  ResetSlot(slot);
  --s_mem.numPools;
  return SND_Success;
}

SNDRESULT CheckPoolId(SndMemPoolId poolId) {
  SndPoolSlot* slot = SlotOf(poolId);
  if (slot == nullptr) {
    return SND_InvalidPoolId;
  }
  const std::lock_guard<SndPoolLock> held(slot->lock);
  return slot->numBlocks != 0 ? SND_Success : SND_InvalidPoolId;
}

SndMemPoolAttributes GetPoolAttributes(SndMemPoolId poolId) {
  SndPoolSlot* slot = SlotOf(poolId);
  return slot != nullptr ? slot->attributes : kFreeSlotAttributes;
}

uint32_t GetBlockSize(SndMemPoolId poolId) {
  SndPoolSlot* slot = SlotOf(poolId);
  return slot != nullptr ? slot->blockSize : 0;
}

int32_t GetNumPools() {
  return s_mem.numPools;
}

int32_t GetMaxPools() {
  return s_mem.maxPools;
}

namespace {

// The pool's own lists and block allocator, under its lock: what the thread's cache
// could not give.
[[gnu::noinline]] void* MallocLocked(SndMemPoolId poolId, uint32_t size) {
  SndPoolSlot* slot = SlotOf(poolId);
  if (size == 0 || slot == nullptr) {
    return nullptr;
  }
  const std::lock_guard<SndPoolLock> held(slot->lock);
  if (slot->allocator == nullptr) {
    return nullptr;
  }
  void* block = AllocateFrom(*slot, slot->payloadAlignment, size);
#if !QUILL_POOL_PASSTHROUGH
  if (block == nullptr) {
    // What this thread keeps may be what the request needs.
    GiveBackUnderLock(poolId, *slot);
    block = AllocateFrom(*slot, slot->payloadAlignment, size);
  }
#endif
  return block;
}

} // namespace

// The thread's cache first, in a path of its own that keeps to a few registers and hands
// the rest to the locked path with the caller's own arguments: a small block churned on
// one thread costs a few loads and a pop.
void* Malloc(SndMemPoolId poolId, uint32_t size) {
#if !QUILL_POOL_PASSTHROUGH
  // Sizes 1 to the largest listed payload: their rounded payloads are all listed.
  if (size - 1 < SndQuickLists::kLargestPayload) {
    if (ThreadPoolCache* cache = HeldCache(poolId); cache != nullptr) {
      if (void* block = cache->Take(RoundedPayload(size))) {
        return block;
      }
    }
  }
#endif
  return MallocLocked(poolId, size);
}

void* Malign(SndMemPoolId poolId, uint32_t size, uint32_t alignment) {
  SndPoolSlot* slot = SlotOf(poolId);
  if (size == 0 || slot == nullptr) {
    return nullptr;
  }
  const std::lock_guard<SndPoolLock> held(slot->lock);
  if (slot->allocator == nullptr) {
    return nullptr;
  }
  void* block = AllocateFrom(*slot, PayloadAlignment(alignment), size);
#if !QUILL_POOL_PASSTHROUGH
  if (block == nullptr) {
    GiveBackUnderLock(poolId, *slot);
    block = AllocateFrom(*slot, PayloadAlignment(alignment), size);
  }
#endif
  return block;
}

namespace {

// The release the thread's cache did not keep, under the pool's lock. `held`: the
// thread's cache already belongs to the pool.
[[gnu::noinline]] SNDRESULT FreeLocked(SndPoolSlot* slot, SndMemPoolId poolId, void* block, bool held) {
  if (block == nullptr || slot == nullptr) {
    return SND_Success;
  }
  const std::lock_guard<SndPoolLock> lock(slot->lock);
  if (slot->allocator == nullptr) {
    return SND_Success;
  }
#if !QUILL_POOL_PASSTHROUGH
  if (!SndPayloadRange::Of(*slot).Holds(block)) {
    return SND_Success; // not this pool's: its own pool keeps it
  }
  // A thread's first release into the pool starts its cache of it.
  if (ThreadPoolCache* cache = nullptr;
      !held && (cache = CacheUnderLock(poolId, *slot)) != nullptr && cache->Keep(block)) {
    return SND_Success;
  }
#else
  (void)poolId;
  (void)held;
#endif
  FreeTo(*slot, block);
  return SND_Success;
}

} // namespace

SNDRESULT Free(SndMemPoolId poolId, void* block) {
  bool held = false;
#if !QUILL_POOL_PASSTHROUGH
  if (block != nullptr) {
    if (ThreadPoolCache* cache = HeldCache(poolId); cache != nullptr) {
      if (cache->Keep(block)) {
        return SND_Success;
      }
      held = true;
    }
  }
#endif
  return FreeLocked(SlotOf(poolId), poolId, block, held);
}

SNDRESULT Falign(SndMemPoolId poolId, void* block) {
  return Free(poolId, block);
}

void* GetBlock(SndMemPoolId poolId) {
  SndPoolSlot* slot = SlotOf(poolId);
  if (slot == nullptr || slot->freeHead == nullptr) {
    return nullptr;
  }
  uint8_t* block = slot->freeHead;
  if (block == slot->freeTail) {
    slot->freeHead = nullptr;
    slot->freeTail = nullptr;
  } else {
    slot->freeHead = slot->poolMemory + NextLink(block);
  }
  --slot->freeCount;
  slot->usedBytes += slot->blockSize;
  return block;
}

SNDRESULT ReleaseBlock(SndMemPoolId poolId, void* block) {
  SndPoolSlot* slot = SlotOf(poolId);
  if (slot == nullptr || block == nullptr) {
    return SND_Success;
  }
  // Only a block of this fixed-size-block pool, at one of its blocks' starts, joins its
  // free list: anything else would be handed out by a GetBlock of this slot (even once
  // it is a pool of another kind, or no pool at all) while its owner still uses it.
  const uintptr_t offset = reinterpret_cast<uintptr_t>(block) - reinterpret_cast<uintptr_t>(slot->poolMemory);
  if ((slot->attributes & kSndPoolFixedSizeBlocks) == 0 || slot->numBlocks == 0 ||
      offset >= uint64_t{slot->numBlocks} * slot->blockSize || offset % slot->blockSize != 0) {
    return SND_Success;
  }
  slot->usedBytes -= slot->blockSize;
  AppendFreeBlock(*slot, static_cast<uint8_t*>(block));
  return SND_Success;
}

SNDRESULT GetPoolStats(SndMemPoolId poolId, PoolStats& stats) {
  SndPoolSlot* slot = SlotOf(poolId);
  if (slot == nullptr) {
    return SND_Fail;
  }
  // A free slot reports a pool of size 0.
  const std::lock_guard<SndPoolLock> held(slot->lock);
  stats = PoolStats{};
  stats.reserved = slot->poolSize;
  return SND_Success;
}

void GetPoolMemoryUsed(SndMemPoolId poolId, PoolMemInfo& info) {
  SndPoolSlot* slot = SlotOf(poolId);
  if (slot == nullptr) {
    info = PoolMemInfo{};
    return;
  }
  const std::lock_guard<SndPoolLock> held(slot->lock);
#if !QUILL_POOL_PASSTHROUGH
  // The blocks this thread gave back count as given back.
  GiveBackUnderLock(poolId, *slot);
#endif
  info.reserved = slot->poolSize;
#if !QUILL_POOL_PASSTHROUGH
  info.used = slot->usedBytes - ThreadCaches::KeptOf(poolId, *slot);
#else
  info.used = slot->usedBytes;
#endif
}

SNDRESULT SetPoolName(SndMemPoolId, const char*) {
  return SND_Success;
}

SNDRESULT SetPoolName(SndMemPoolId, const char16_t*) {
  return SND_Success;
}

const char16_t* GetPoolName(SndMemPoolId) {
  return nullptr;
}

SNDRESULT SetMonitoring(SndMemPoolId, bool) {
  return SND_Success;
}

} // namespace SND::MemoryMgr
