/*
 * Drives the memory manager through its public calls, from Init over pool creation and block
 * traffic to Term. The manager is global, so a test has to leave it ended; the fixture does this
 * for tests that need a running manager, while lifecycle tests call Init and Term themselves.
 * Results are judged by returned IDs, payload addresses and the pool's used count, which must fall
 * back to 0 once the blocks are returned. Variable-size pools serve Malloc, Malign and Free;
 * fixed-size-block pools serve GetBlock and ReleaseBlock.
 */
#include "sound/core/memory/MemoryMgr.h"

#include "sound/core/memory/CSndBlockAllocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

namespace {

#if QUILL_POOL_PASSTHROUGH
// Tests that depend on where a block lies in its pool, or on getting the same address again,
// consult this constant, because the system allocator promises neither.
constexpr bool kPassThrough = true;
#else
constexpr bool kPassThrough = false;
#endif

// Each test starts from a fresh manager with room for a few pools.
class MemoryMgrTest : public ::testing::Test {
protected:
  // Four slots give the IDs 0 to 3, and a fresh table is why the tests can expect their first pool
  // to be 0. If the assertion fails, GoogleTest skips the test body but still runs TearDown.
  void SetUp() override {
    const SndMemSettings settings{4};
    ASSERT_EQ(SND::MemoryMgr::Init(&settings), SND_Success);
  }
  void TearDown() override { SND::MemoryMgr::Term(); }
};

TEST(MemoryMgrLifecycle, InitAndTerm) {
  EXPECT_FALSE(SND::MemoryMgr::IsInitialized());
  // A refused Init must leave the manager uninitialised, or the good Init below would fail as a
  // second one.
  EXPECT_EQ(SND::MemoryMgr::Init(nullptr), SND_Fail);
  const SndMemSettings settings{20};
  ASSERT_EQ(SND::MemoryMgr::Init(&settings), SND_Success);
  EXPECT_TRUE(SND::MemoryMgr::IsInitialized());
  EXPECT_EQ(SND::MemoryMgr::Init(&settings), SND_Fail) << "already initialised";
  EXPECT_EQ(SND::MemoryMgr::GetMaxPools(), 20);
  EXPECT_EQ(SND::MemoryMgr::GetNumPools(), 0);
  // Term destroys the pools still alive.
  EXPECT_EQ(SND::MemoryMgr::CreatePool(nullptr, 8192, 16, kSndPoolMallocMemory, 0), 0);
  SND::MemoryMgr::Term();
  EXPECT_FALSE(SND::MemoryMgr::IsInitialized());
  EXPECT_EQ(SND::MemoryMgr::GetMaxPools(), 0);
  SND::MemoryMgr::Term(); // a second Term does nothing
}

TEST(MemoryMgrLifecycle, NoPoolsAtAll) {
  // A table without slots is a valid setting: Init succeeds, and it is the creation of a pool that
  // fails.
  const SndMemSettings settings{0};
  ASSERT_EQ(SND::MemoryMgr::Init(&settings), SND_Success);
  EXPECT_EQ(SND::MemoryMgr::CreatePool(nullptr, 8192, 16, kSndPoolMallocMemory, 0), kSndInvalidPoolId);
  SND::MemoryMgr::Term();
}

TEST(MemoryMgrLifecycle, GlobalsStartWithoutPools) {
  EXPECT_EQ(g_DefaultPoolId, -1);
  EXPECT_EQ(g_LEngineDefaultPoolId, -1);
}

struct RefusedPool {
  const char* name;
  // Chooses between the test's static buffer and null as the address given to CreatePool.
  bool callerMemory;
  uint32_t size;
  uint32_t blockSize;
  SndMemPoolAttributes attributes;
};

// None of these may take a slot: the next good pool still gets ID 0.
TEST_F(MemoryMgrTest, RefusedCreationsLeaveTheTableAlone) {
  static uint8_t callerMemory[8192];
  // The rows with 3191 and 3192 bytes mark the exact limit. The block allocator takes 3180 bytes
  // for itself and its smallest payload is 12, so 3192 is the least that works. A block size of 1
  // keeps the "smaller than one block" rule out of that case. A fixed-size block needs room for
  // the link that chains it while it is free, which 2 bytes cannot hold.
  const RefusedPool cases[] = {
      {"caller memory without an address", false, 8192, 16, kSndPoolCallerMemory},
      {"memory kind 3", false, 8192, 16, 3},
      {"block size 0", false, 8192, 0, kSndPoolMallocMemory},
      {"block size 0, fixed blocks", true, 8192, 0, kSndPoolCallerMemory | kSndPoolFixedSizeBlocks},
      {"smaller than one block", false, 100, 200, kSndPoolMallocMemory},
      {"smaller than one block, fixed blocks", false, 100, 200,
       kSndPoolMallocMemory | kSndPoolFixedSizeBlocks},
      {"no room for the allocator", false, 3191, 1, kSndPoolMallocMemory},
      {"fixed blocks too small for their link", false, 64, 2, kSndPoolMallocMemory | kSndPoolFixedSizeBlocks},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SND::MemoryMgr::CreatePool(c.callerMemory ? callerMemory : nullptr, c.size, c.blockSize,
                                         c.attributes, 0),
              kSndInvalidPoolId)
        << c.name;
    EXPECT_EQ(SND::MemoryMgr::GetNumPools(), 0) << c.name;
    EXPECT_EQ(SND::MemoryMgr::CheckPoolId(0), SND_InvalidPoolId) << c.name;
  }
  // Getting ID 0 here shows that none of the refusals above used up a slot, and that one byte more
  // than the refused 3191 is enough.
  EXPECT_EQ(SND::MemoryMgr::CreatePool(nullptr, 3192, 1, kSndPoolMallocMemory, 0), 0);
}

TEST_F(MemoryMgrTest, PoolIdsAreReusedLowestFirst) {
  EXPECT_EQ(SND::MemoryMgr::CreatePool(nullptr, 8192, 16, kSndPoolMallocMemory, 0), 0);
  EXPECT_EQ(SND::MemoryMgr::CreatePool(nullptr, 8192, 16, kSndPoolVirtualMemory, 0), 1);
  EXPECT_EQ(SND::MemoryMgr::CreatePool(nullptr, 1000, 100, kSndPoolMallocMemory | kSndPoolFixedSizeBlocks, 0),
            2);
  EXPECT_EQ(SND::MemoryMgr::CreatePool(nullptr, 8192, 16, kSndPoolMallocMemory, 0), 3);
  EXPECT_EQ(SND::MemoryMgr::CreatePool(nullptr, 8192, 16, kSndPoolMallocMemory, 0), kSndInvalidPoolId)
      << "the table is full";
  EXPECT_EQ(SND::MemoryMgr::GetNumPools(), 4);
  // Two holes, at 0 and 2, are opened with live pools between them, so the next two creations must
  // fill them in rising order.
  EXPECT_EQ(SND::MemoryMgr::DestroyPool(0), SND_Success);
  EXPECT_EQ(SND::MemoryMgr::DestroyPool(2), SND_Success);
  EXPECT_EQ(SND::MemoryMgr::GetNumPools(), 2);
  // This query does not fail for a slot without a pool; it answers 1.
  EXPECT_EQ(SND::MemoryMgr::GetPoolAttributes(0), 1u) << "a free slot";
  EXPECT_EQ(SND::MemoryMgr::CreatePool(nullptr, 8192, 16, kSndPoolMallocMemory, 0), 0);
  EXPECT_EQ(SND::MemoryMgr::CreatePool(nullptr, 8192, 16, kSndPoolMallocMemory, 0), 2);
  // Pool 1 lived through the destruction and reuse of its neighbours, and its attributes must be
  // unchanged.
  EXPECT_EQ(SND::MemoryMgr::GetPoolAttributes(1), kSndPoolVirtualMemory);
}

TEST_F(MemoryMgrTest, BadIdsAreRefused) {
  // No pool exists yet, so 0 and 3 are free slots inside the table, 4 is the first ID past its
  // end, and the negative ones lie below it. All are refused alike, unlike in GetPoolStats, which
  // accepts a free slot.
  for (SndMemPoolId id : {-5, -1, 0, 3, 4, 100}) {
    EXPECT_EQ(SND::MemoryMgr::DestroyPool(id), SND_InvalidPoolId) << id;
    EXPECT_EQ(SND::MemoryMgr::CheckPoolId(id), SND_InvalidPoolId) << id;
  }
}

// Statistics of an ID below 0 or past the table are refused and leave the record as it
// was; a free slot inside the table reports an empty pool.
TEST_F(MemoryMgrTest, PoolStatsOfBadIdsAreRefused) {
  ASSERT_EQ(SND::MemoryMgr::CreatePool(nullptr, 8192, 16, kSndPoolMallocMemory, 0), 0);
  for (SndMemPoolId id : {-1, -2, INT32_MIN, 4, INT32_MAX}) {
    SND::MemoryMgr::PoolStats stats;
    // The odd value 777 serves as a marker: if a refused call wrote to the record, it would be
    // gone.
    stats.reserved = 777;
    EXPECT_EQ(SND::MemoryMgr::GetPoolStats(id, stats), SND_Fail) << id;
    EXPECT_EQ(stats.reserved, 777u) << id;
  }
  for (SndMemPoolId id : {1, 3}) {
    SND::MemoryMgr::PoolStats stats;
    stats.reserved = 777;
    // Both fields start out nonzero, so the zeros expected below must have been written by the
    // call and cannot be left over.
    stats.counters[0] = 5;
    EXPECT_EQ(SND::MemoryMgr::GetPoolStats(id, stats), SND_Success) << id;
    EXPECT_EQ(stats.reserved, 0u) << id;
    EXPECT_EQ(stats.counters[0], 0u) << id;
  }
  SND::MemoryMgr::PoolStats stats;
  stats.counters[2] = 9;
  ASSERT_EQ(SND::MemoryMgr::GetPoolStats(0, stats), SND_Success);
  SND::MemoryMgr::PoolMemInfo info;
  SND::MemoryMgr::GetPoolMemoryUsed(0, info);
  // Both ways of asking for the pool's size have to agree, and a counter set beforehand must be
  // overwritten by the live pool's figures.
  EXPECT_EQ(stats.reserved, info.reserved);
  EXPECT_EQ(stats.counters[2], 0u);
}

TEST_F(MemoryMgrTest, VariablePoolSizes) {
  if (kPassThrough) {
    GTEST_SKIP() << "layout numbers do not hold when blocks come from the system allocator";
  }
  const SndMemPoolId id = SND::MemoryMgr::CreatePool(nullptr, 10000, 1, kSndPoolMallocMemory, 0);
  ASSERT_EQ(id, 0);
  SND::MemoryMgr::PoolMemInfo info;
  SND::MemoryMgr::GetPoolMemoryUsed(id, info);
  // The allocator's own 3180 bytes are not reported as reserved, which leaves 6820 for blocks.
  EXPECT_EQ(info.reserved, 10000u - 3180u);
  EXPECT_EQ(info.used, 0u);

  // Payloads are 16k + 12 bytes, so blocks follow each other on 16-byte steps; each
  // counts its payload plus 8.
  void* a = SND::MemoryMgr::Malloc(id, 1);
  // The smallest size of the form 16k + 12 that holds 13 bytes is 28, the same as for a request of
  // 28.
  void* b = SND::MemoryMgr::Malloc(id, 13);
  void* c = SND::MemoryMgr::Malloc(id, 28);
  EXPECT_EQ(CSndBlockAllocator::BlockSize(a), 12u);
  EXPECT_EQ(CSndBlockAllocator::BlockSize(b), 28u);
  EXPECT_EQ(CSndBlockAllocator::BlockSize(c), 28u);
  // The distance is the payload plus its 4-byte size word: 12 + 4 = 16 here and 28 + 4 = 32 for
  // the next pair.
  EXPECT_EQ(static_cast<uint8_t*>(b) - static_cast<uint8_t*>(a), 16);
  EXPECT_EQ(static_cast<uint8_t*>(c) - static_cast<uint8_t*>(b), 32);
  SND::MemoryMgr::GetPoolMemoryUsed(id, info);
  // The payloads of 12, 28 and 28 count as 20, 36 and 36, together 92; freeing b takes off its 36
  // and leaves 56.
  EXPECT_EQ(info.used, 20u + 36u + 36u);
  SND::MemoryMgr::Free(id, b);
  SND::MemoryMgr::GetPoolMemoryUsed(id, info);
  EXPECT_EQ(info.used, 20u + 36u);
}

TEST_F(MemoryMgrTest, MallocAndFreeBasics) {
  const SndMemPoolId id = SND::MemoryMgr::CreatePool(nullptr, 65536, 1, kSndPoolMallocMemory, 0);
  ASSERT_EQ(id, 0);
  EXPECT_EQ(SND::MemoryMgr::Malloc(id, 0), nullptr);
  EXPECT_EQ(SND::MemoryMgr::Malign(id, 0, 16), nullptr);
  EXPECT_EQ(SND::MemoryMgr::Free(id, nullptr), SND_Success);
  // The request equals the whole region, but the allocator's control data already takes part of
  // it.
  EXPECT_EQ(SND::MemoryMgr::Malloc(id, 65536), nullptr) << "larger than the pool";

  SND::MemoryMgr::PoolMemInfo info;
  std::vector<void*> blocks;
  // These are 31 sizes from 1 to 2911, 45136 bytes in all, which fit into the 62356 usable bytes
  // with room for size words and rounding.
  for (uint32_t n = 1; n < 3000; n += 97) {
    void* p = SND::MemoryMgr::Malloc(id, n);
    ASSERT_NE(p, nullptr) << n;
    // The whole requested length is written, so a payload that reached into a neighbour's size
    // word would upset the frees and the used count below.
    std::memset(p, 0x5A, n);
    blocks.push_back(p);
  }
  SND::MemoryMgr::GetPoolMemoryUsed(id, info);
  EXPECT_GT(info.used, 0u);
  for (void* p : blocks) {
    EXPECT_EQ(SND::MemoryMgr::Free(id, p), SND_Success);
  }
  SND::MemoryMgr::GetPoolMemoryUsed(id, info);
  EXPECT_EQ(info.used, 0u);
}

TEST_F(MemoryMgrTest, ExhaustionAndRecovery) {
  const SndMemPoolId id = SND::MemoryMgr::CreatePool(nullptr, 32768, 1, kSndPoolMallocMemory, 0);
  ASSERT_EQ(id, 0);
  std::vector<void*> blocks;
  // A request of 500 becomes a payload of 508 and takes 512 bytes with its size word, so 29588
  // usable bytes hold at most 57. The limit of 1000 ends the test if the pool never reports that
  // it is full.
  while (void* p = SND::MemoryMgr::Malloc(id, 500)) {
    blocks.push_back(p);
    ASSERT_LT(blocks.size(), 1000u);
  }
  EXPECT_GE(blocks.size(), 40u);
  for (void* p : blocks) {
    SND::MemoryMgr::Free(id, p);
  }
  EXPECT_NE(SND::MemoryMgr::Malloc(id, 20000), nullptr) << "the freed blocks merged again";
}

// Small blocks given back wait aside for the next requests of their size; a request that
// finds no room still gets the memory they hold, merged again.
TEST_F(MemoryMgrTest, SmallBlocksGivenBackAreReusedAndStillMergeWhenRoomRunsOut) {
  const SndMemPoolId id = SND::MemoryMgr::CreatePool(nullptr, 32768, 1, kSndPoolMallocMemory, 0);
  ASSERT_EQ(id, 0);
  SND::MemoryMgr::PoolMemInfo info;
  std::vector<void*> blocks;
  for (int round = 0; round < 3; ++round) {
    // Sizes up to the engine's larger records (500 bytes).
    while (void* p = SND::MemoryMgr::Malloc(id, 16 + 40 * (blocks.size() % 13))) {
      // The list's length picks the next size, running through 16, 56 and so on to 496 and then
      // starting again. Thirteen such blocks take 3488 bytes once rounded and with their size
      // words, so eight runs, 104 blocks, need 27904 of the 29588 usable bytes.
      blocks.push_back(p);
      ASSERT_LT(blocks.size(), 2000u);
    }
    EXPECT_GE(blocks.size(), 100u);
    // Freeing every second block first leaves holes between live blocks, so nothing can merge yet.
    // The odd ones then have free neighbours to join on both sides.
    for (size_t i = 0; i < blocks.size(); i += 2) {
      SND::MemoryMgr::Free(id, blocks[i]);
    }
    for (size_t i = 1; i < blocks.size(); i += 2) {
      SND::MemoryMgr::Free(id, blocks[i]);
    }
    blocks.clear();
    SND::MemoryMgr::GetPoolMemoryUsed(id, info);
    // Blocks that wait aside for reuse already count as free, so the figure is 0 before anything
    // has merged.
    EXPECT_EQ(info.used, 0u) << "round " << round;
    // A request of 24000 out of 29588 usable bytes cannot be met while the small blocks stay
    // split, so the manager has to take back those set aside and merge them before it gives up.
    // Freeing the large block afterwards lets the next round start with the full space.
    void* large = SND::MemoryMgr::Malloc(id, 24000);
    EXPECT_NE(large, nullptr) << "round " << round << ": the small blocks merged again";
    SND::MemoryMgr::Free(id, large);
  }
  if (!kPassThrough) {
    // Nothing else is freed between Free and the second Malloc, so the block just returned is the
    // one to expect. The same is checked for 500 bytes, to cover the upper end of the sizes set
    // aside.
    void* first = SND::MemoryMgr::Malloc(id, 40);
    SND::MemoryMgr::Free(id, first);
    EXPECT_EQ(SND::MemoryMgr::Malloc(id, 40), first) << "the block just given back serves again";
    void* record = SND::MemoryMgr::Malloc(id, 500);
    SND::MemoryMgr::Free(id, record);
    EXPECT_EQ(SND::MemoryMgr::Malloc(id, 500), record) << "so does a record's";
  }
}

// A thread keeps some small blocks it gave back; once their pool is gone (destroyed, or
// the whole manager ended), none of them may come back out of the pool that follows.
TEST(MemoryMgrKeptBlocks, BlocksOfAPoolThatIsGoneAreNeverHandedOut) {
  // One round destroys just the pool, the other ends the whole manager and starts it again. Both
  // must make the blocks this thread kept worthless.
  for (const bool term : {false, true}) {
    const SndMemSettings settings{2};
    ASSERT_EQ(SND::MemoryMgr::Init(&settings), SND_Success);
    SndMemPoolId id = SND::MemoryMgr::CreatePool(nullptr, 65536, 1, kSndPoolMallocMemory, 0);
    ASSERT_EQ(id, 0);
    std::vector<void*> blocks;
    for (int i = 0; i < 20; ++i) {
      blocks.push_back(SND::MemoryMgr::Malloc(id, 40));
    }
    for (void* p : blocks) {
      SND::MemoryMgr::Free(id, p);
    }
    if (term) {
      SND::MemoryMgr::Term();
      ASSERT_EQ(SND::MemoryMgr::Init(&settings), SND_Success);
    } else {
      ASSERT_EQ(SND::MemoryMgr::DestroyPool(id), SND_Success);
    }
    // The new pool has the same ID and size as the old one, so a kept block recognised by its pool
    // ID alone would pass as belonging to it.
    id = SND::MemoryMgr::CreatePool(nullptr, 65536, 1, kSndPoolMallocMemory, 0);
    ASSERT_EQ(id, 0);
    // A block of the new pool is counted as it goes out; one kept from the old pool
    // would not be.
    uint32_t used = 0;
    for (int n = 0; n < 20; ++n) {
      ASSERT_NE(SND::MemoryMgr::Malloc(id, 40), nullptr);
      SND::MemoryMgr::PoolMemInfo info;
      SND::MemoryMgr::GetPoolMemoryUsed(id, info);
      // The count must rise with each of the 20 requests, as many as were freed before. A single
      // stale block would leave it standing still.
      ASSERT_GT(info.used, used) << (term ? "after Term" : "after DestroyPool") << ", block " << n;
      used = info.used;
    }
    SND::MemoryMgr::Term();
  }
}

// Whatever the pool's block alignment, payloads stay 16-aligned for the pipeline, and a
// larger alignment (of the pool, or asked of Malign) holds as well, powers of two or not.
TEST_F(MemoryMgrTest, PayloadAlignment) {
  for (uint32_t poolAlignment : {0u, 4u, 8u, 16u, 24u, 32u, 64u}) {
    const SndMemPoolId id =
        SND::MemoryMgr::CreatePool(nullptr, 65536, 1, kSndPoolMallocMemory, poolAlignment);
    ASSERT_EQ(id, 0);
    // For a pool alignment of 24 the address must be a multiple of 24 and of 16, hence of 48.
    // Neither check implies the other there, so both are made.
    const uintptr_t expected = poolAlignment > 16 ? poolAlignment : 16;
    for (uint32_t n = 1; n < 400; n += 13) {
      auto p = reinterpret_cast<uintptr_t>(SND::MemoryMgr::Malloc(id, n));
      ASSERT_NE(p, 0u) << "pool alignment " << poolAlignment << ", size " << n;
      EXPECT_EQ(p % expected, 0u) << "pool alignment " << poolAlignment << ", size " << n;
      EXPECT_EQ(p % 16, 0u) << "pool alignment " << poolAlignment << ", size " << n;
    }
    // The alignments 6 and 12 are not multiples of 16 and 16 is not a multiple of them, so Malign
    // must find a common step, 48 in both cases. Rounding up to the larger number would not do.
    for (uint32_t alignment : {1u, 6u, 8u, 12u, 32u, 48u, 128u}) {
      auto p = reinterpret_cast<uintptr_t>(SND::MemoryMgr::Malign(id, 40, alignment));
      ASSERT_NE(p, 0u) << alignment;
      EXPECT_EQ(p % alignment, 0u) << alignment;
      EXPECT_EQ(p % 16, 0u) << alignment;
    }
    // The blocks are still out at this point; DestroyPool must succeed regardless and free slot 0,
    // which the next round expects to get.
    ASSERT_EQ(SND::MemoryMgr::DestroyPool(id), SND_Success);
  }
}

// An alignment that no request below 1 GiB can keep (with the pipeline's 16 bytes) gets
// no block, never one on a smaller step; one below that limit is kept.
TEST_F(MemoryMgrTest, MalignKeepsEveryAlignmentItServes) {
  const SndMemPoolId id = SND::MemoryMgr::CreatePool(nullptr, 1 << 20, 1, kSndPoolMallocMemory, 0);
  ASSERT_EQ(id, 0);
  // The common multiple with 16 decides, not the alignment alone. 0x0FFFFFFF is below 1 GiB, but
  // it is odd, so its common step is 0xFFFFFFF0. For 0x3FFFFFFF and 0xFFFFFFFF that step does not
  // even fit in 32 bits, and a wrapped product must not be taken for a usable alignment.
  for (const uint32_t alignment : {0x40000000u, 0x80000000u, 0x3FFFFFFFu, 0xFFFFFFFFu, 0x0FFFFFFFu}) {
    void* const p = SND::MemoryMgr::Malign(id, 64, alignment);
    EXPECT_EQ(p, nullptr) << std::hex << alignment << " gave " << p;
    SND::MemoryMgr::Free(id, p);
  }
  SND::MemoryMgr::PoolMemInfo info;
  SND::MemoryMgr::GetPoolMemoryUsed(id, info);
  // A refused request must not leave anything counted as used.
  EXPECT_EQ(info.used, 0u);
}

// A variable-size pool whose block alignment is not a multiple of 4 is made all the same,
// on that alignment, in memory from malloc or from the virtual-memory hook; its payloads
// keep both the alignment and the pipeline's 16 bytes.
struct OddPoolAlignment {
  const char* name;
  uint32_t alignment;
  // Selects where the pool's memory comes from, as the alignment has to hold for either source.
  SndMemPoolAttributes kind;
};

// GoogleTest finds this operator through the type's namespace and prints the case name instead of
// the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const OddPoolAlignment& c) {
  return os << c.name;
}

// The fixture already derives from Test through MemoryMgrTest, so just the parameter interface is
// added. Each case gets its own Init and Term, which is why each can expect ID 0.
class OddPoolAlignments : public MemoryMgrTest, public ::testing::WithParamInterface<OddPoolAlignment> {};

TEST_P(OddPoolAlignments, MakeAVariableSizePoolOnThatAlignment) {
  const OddPoolAlignment& c = GetParam();
  // Room for every payload on its own step of the alignment.
  const SndMemPoolId id = SND::MemoryMgr::CreatePool(nullptr, 1 << 20, 1, c.kind, c.alignment);
  ASSERT_EQ(id, 0) << "the pool was refused";
  // The smallest step that satisfies both rules: 48 for 3 and 6, 80 for 10, and 16016 for 1001.
  const uintptr_t both = std::lcm(uintptr_t{c.alignment}, uintptr_t{16});
  std::vector<void*> blocks;
  // These are 17 sizes up to 593. In the widest case each may need its own step of 16016, about
  // 272000 bytes in all, well within the pool's 1 MiB.
  for (uint32_t n = 1; n < 600; n += 37) {
    void* const p = SND::MemoryMgr::Malloc(id, n);
    ASSERT_NE(p, nullptr) << "size " << n;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % both, 0u) << "size " << n;
    std::memset(p, 0xA5, n);
    blocks.push_back(p);
  }
  for (void* p : blocks) {
    SND::MemoryMgr::Free(id, p);
  }
  SND::MemoryMgr::PoolMemInfo info;
  SND::MemoryMgr::GetPoolMemoryUsed(id, info);
  EXPECT_EQ(info.used, 0u);
  EXPECT_EQ(SND::MemoryMgr::DestroyPool(id), SND_Success);
}

const OddPoolAlignment kOddPoolAlignments[] = {
    {"Three", 3, kSndPoolMallocMemory},
    {"Six", 6, kSndPoolMallocMemory},
    {"Ten", 10, kSndPoolMallocMemory},
    {"ThousandAndOne", 1001, kSndPoolMallocMemory},
    {"SixFromTheVirtualMemoryHook", 6, kSndPoolVirtualMemory},
};
// GoogleTest builds the test names from these strings, so they must be unique and made of letters
// and digits; a new case called "1001 bytes" would be rejected for its space.
INSTANTIATE_TEST_SUITE_P(Cases, OddPoolAlignments, ::testing::ValuesIn(kOddPoolAlignments),
                         [](const ::testing::TestParamInfo<OddPoolAlignment>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(MemoryMgrTest, CallerMemoryPool) {
  // Static storage outlives the pool, which works directly in this array. DestroyPool must leave
  // the array alone, because it did not come from malloc.
  alignas(16) static uint8_t memory[16384];
  const SndMemPoolId id = SND::MemoryMgr::CreatePool(memory, sizeof memory, 1, kSndPoolCallerMemory, 0);
  ASSERT_EQ(id, 0);
  auto* p = static_cast<uint8_t*>(SND::MemoryMgr::Malloc(id, 100));
  ASSERT_NE(p, nullptr);
  if (!kPassThrough) {
    // The first block starts at offset 3168 and its payload 8 bytes later, so 3176 is the lowest
    // address a payload can have.
    EXPECT_GE(p, memory + 3176);
    EXPECT_LT(p, memory + sizeof memory);
  }
  SND::MemoryMgr::Free(id, p);
  EXPECT_EQ(SND::MemoryMgr::DestroyPool(id), SND_Success) << "the caller's memory is not freed";
}

TEST_F(MemoryMgrTest, FixedSizeBlocks) {
  const SndMemPoolId id =
      SND::MemoryMgr::CreatePool(nullptr, 1000, 300, kSndPoolMallocMemory | kSndPoolFixedSizeBlocks, 64);
  ASSERT_EQ(id, 0);
  SND::MemoryMgr::PoolMemInfo info;
  SND::MemoryMgr::GetPoolMemoryUsed(id, info);
  // The 100 bytes behind the third block are too few for another one and are not counted as
  // reserved.
  EXPECT_EQ(info.reserved, 900u) << "three blocks of 300";
  EXPECT_EQ(SND::MemoryMgr::Malloc(id, 16), nullptr) << "no variable-size blocks here";

  auto* a = static_cast<uint8_t*>(SND::MemoryMgr::GetBlock(id));
  auto* b = static_cast<uint8_t*>(SND::MemoryMgr::GetBlock(id));
  auto* c = static_cast<uint8_t*>(SND::MemoryMgr::GetBlock(id));
  ASSERT_NE(a, nullptr);
  // The alignment applies to the start of the pool, not to each block: the next one lies 300 bytes
  // on, which is no multiple of 64.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 64, 0u) << "the pool memory honours the alignment";
  EXPECT_EQ(b, a + 300);
  EXPECT_EQ(c, a + 600);
  EXPECT_EQ(SND::MemoryMgr::GetBlock(id), nullptr);
  SND::MemoryMgr::GetPoolMemoryUsed(id, info);
  EXPECT_EQ(info.used, 900u);
  // All three blocks are overwritten, including any link a block held while it was free, so
  // ReleaseBlock has to write the links afresh for the list below to work.
  std::memset(a, 0xFF, 900);

  // Released blocks join the tail: they come back in the order they were released.
  EXPECT_EQ(SND::MemoryMgr::ReleaseBlock(id, b), SND_Success);
  // The order b, a, c differs from both address order and its reverse, so a list sorted by address
  // or one that gives the last block back first would fail the checks below.
  EXPECT_EQ(SND::MemoryMgr::ReleaseBlock(id, a), SND_Success);
  EXPECT_EQ(SND::MemoryMgr::ReleaseBlock(id, c), SND_Success);
  SND::MemoryMgr::GetPoolMemoryUsed(id, info);
  EXPECT_EQ(info.used, 0u);
  EXPECT_EQ(SND::MemoryMgr::GetBlock(id), b);
  EXPECT_EQ(SND::MemoryMgr::GetBlock(id), a);
  EXPECT_EQ(SND::MemoryMgr::GetBlock(id), c);
  // After three blocks the list must be empty again; a fourth would mean that a block had been
  // linked twice.
  EXPECT_EQ(SND::MemoryMgr::GetBlock(id), nullptr);
}

TEST_F(MemoryMgrTest, NamesAndMonitoringKeepNothing) {
  ASSERT_EQ(SND::MemoryMgr::CreatePool(nullptr, 8192, 16, kSndPoolMallocMemory, 0), 0);
  // Narrow and char16_t names are both accepted and then dropped, so a caller must not count on
  // reading a name back: GetPoolName gives null even after a successful SetPoolName.
  EXPECT_EQ(SND::MemoryMgr::SetPoolName(0, "Default"), SND_Success);
  EXPECT_EQ(SND::MemoryMgr::SetPoolName(0, u"Default"), SND_Success);
  EXPECT_EQ(SND::MemoryMgr::GetPoolName(0), nullptr);
  EXPECT_EQ(SND::MemoryMgr::SetMonitoring(0, true), SND_Success);
}

} // namespace
