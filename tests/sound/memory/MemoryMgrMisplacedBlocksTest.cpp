// Blocks given back to the wrong place: to a pool other than their own, to no pool, or
// to a slot that is not a fixed-size-block pool. Each must stay with its owner, never be
// handed out again by the pool it was wrongly given to.
#include "sound/core/memory/MemoryMgr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Room for pools past the first eight, whose small blocks no thread keeps for itself.
class MisplacedBlocks : public ::testing::Test {
protected:
  void SetUp() override {
    const SndMemSettings settings{12};
    ASSERT_EQ(SND::MemoryMgr::Init(&settings), SND_Success);
  }
  void TearDown() override { SND::MemoryMgr::Term(); }

  static SndMemPoolId VariablePool() {
    return SND::MemoryMgr::CreatePool(nullptr, 1 << 16, 1, kSndPoolMallocMemory, 0);
  }
  static SndMemPoolId FixedPool(uint32_t blockSize = 64) {
    return SND::MemoryMgr::CreatePool(nullptr, 1 << 12, blockSize,
                                      kSndPoolMallocMemory | kSndPoolFixedSizeBlocks, 16);
  }
  static uint32_t Used(SndMemPoolId id) {
    SND::MemoryMgr::PoolMemInfo info;
    SND::MemoryMgr::GetPoolMemoryUsed(id, info);
    return info.used;
  }
};

// Where a wrongly given back block would wait to be handed out again: a thread's own
// kept blocks (small, first pools), the pool's kept blocks (small, later pools), or the
// block allocator (large).
struct ForeignFreeCase {
  const char* name;
  SndMemPoolId skipPools; // pools made first, so that the pool given to lies past them
  uint32_t size;
  bool ofNoPool; // an address of no pool at all, else a block of another pool
};

std::ostream& operator<<(std::ostream& os, const ForeignFreeCase& c) {
  return os << c.name;
}

class ForeignFree : public MisplacedBlocks, public ::testing::WithParamInterface<ForeignFreeCase> {};

TEST_P(ForeignFree, IsNotHandedOutByThePoolItWasGivenTo) {
  const ForeignFreeCase& c = GetParam();
  const SndMemPoolId owner = VariablePool();
  ASSERT_NE(owner, kSndInvalidPoolId);
  for (SndMemPoolId i = 0; i < c.skipPools; ++i) {
    ASSERT_NE(VariablePool(), kSndInvalidPoolId);
  }
  const SndMemPoolId given = VariablePool();
  ASSERT_NE(given, kSndInvalidPoolId);

  // Lies beside a size word as the pool's own payloads do, so that a pool taking it for
  // one of its blocks finds a size it keeps.
  alignas(16) static uint8_t nowhere[16 + 1024];
  uint8_t* const stray = nowhere + 16;
  const uint32_t sizeWord = ((c.size + 4 + 15) & ~15u) - 4;
  std::memcpy(stray - 4, &sizeWord, sizeof sizeWord);

  void* const foreign = c.ofNoPool ? stray : SND::MemoryMgr::Malloc(owner, c.size);
  ASSERT_NE(foreign, nullptr);
  const uint32_t ownerUsed = Used(owner);
  // The pool's first release of the size comes first, as in a running engine.
  SND::MemoryMgr::Free(given, SND::MemoryMgr::Malloc(given, c.size));
  const uint32_t givenUsed = Used(given);

  EXPECT_EQ(SND::MemoryMgr::Free(given, foreign), SND_Success);
  EXPECT_EQ(Used(given), givenUsed);
  std::vector<void*> handedOut;
  for (int i = 0; i < 4; ++i) {
    void* const block = SND::MemoryMgr::Malloc(given, c.size);
    ASSERT_NE(block, nullptr) << i;
    EXPECT_NE(block, foreign) << "request " << i << " got a block that is not the pool's";
    handedOut.push_back(block);
  }
  for (void* block : handedOut) {
    SND::MemoryMgr::Free(given, block);
  }
  EXPECT_EQ(Used(given), givenUsed);
  if (!c.ofNoPool) {
    EXPECT_EQ(Used(owner), ownerUsed) << "the block is still its own pool's";
    SND::MemoryMgr::Free(owner, foreign);
    EXPECT_EQ(Used(owner), 0u);
  }
}

const ForeignFreeCase kForeignFrees[] = {
    {"SmallBlockOfAnotherPool", 0, 40, false},
    {"SmallBlockOfAnotherPoolPastTheFirstEight", 8, 40, false},
    {"LargeBlockOfAnotherPool", 0, 2000, false},
    {"SmallAddressOfNoPool", 0, 40, true},
    {"SmallAddressOfNoPoolPastTheFirstEight", 8, 40, true},
};
INSTANTIATE_TEST_SUITE_P(Cases, ForeignFree, ::testing::ValuesIn(kForeignFrees),
                         [](const ::testing::TestParamInfo<ForeignFreeCase>& info) {
                           return std::string(info.param.name);
                         });

// Where a block of a fixed-size-block pool is wrongly released.
enum class ReleaseTarget { FreeSlot, VariablePool, OtherFixedPool, PastTheBlocks, InsideABlock };

struct MisplacedReleaseCase {
  const char* name;
  ReleaseTarget target;
};

std::ostream& operator<<(std::ostream& os, const MisplacedReleaseCase& c) {
  return os << c.name;
}

class MisplacedRelease : public MisplacedBlocks,
                         public ::testing::WithParamInterface<MisplacedReleaseCase> {};

TEST_P(MisplacedRelease, JoinsNoFreeList) {
  const MisplacedReleaseCase& c = GetParam();
  const SndMemPoolId owner = FixedPool();
  ASSERT_NE(owner, kSndInvalidPoolId);
  auto* const block = static_cast<uint8_t*>(SND::MemoryMgr::GetBlock(owner));
  ASSERT_NE(block, nullptr);

  SndMemPoolId target = owner;
  void* released = block;
  switch (c.target) {
  case ReleaseTarget::FreeSlot:
    target = 11;
    break;
  case ReleaseTarget::VariablePool:
    target = VariablePool();
    break;
  case ReleaseTarget::OtherFixedPool:
    target = FixedPool();
    break;
  case ReleaseTarget::PastTheBlocks:
    released = block + (1 << 12);
    break;
  case ReleaseTarget::InsideABlock:
    released = block + 8;
    break;
  }
  ASSERT_NE(target, kSndInvalidPoolId);
  const uint32_t ownerUsed = Used(owner);
  const uint32_t targetUsed = Used(target);

  EXPECT_EQ(SND::MemoryMgr::ReleaseBlock(target, released), SND_Success);
  EXPECT_EQ(Used(target), targetUsed);
  if (target != owner) {
    EXPECT_EQ(Used(owner), ownerUsed) << "the block is still its own pool's";
  }
  // Whatever the target hands out now is its own, never the stray address.
  while (void* const next = SND::MemoryMgr::GetBlock(target)) {
    ASSERT_NE(next, released) << "the stray address was handed out";
  }
  EXPECT_EQ(SND::MemoryMgr::CheckPoolId(11), SND_InvalidPoolId) << "the free slot stays free";
}

const MisplacedReleaseCase kMisplacedReleases[] = {
    {"ToAFreeSlot", ReleaseTarget::FreeSlot},
    {"ToAVariableSizePool", ReleaseTarget::VariablePool},
    {"ToAnotherFixedPool", ReleaseTarget::OtherFixedPool},
    {"PastThePoolsBlocks", ReleaseTarget::PastTheBlocks},
    {"InsideABlock", ReleaseTarget::InsideABlock},
};
INSTANTIATE_TEST_SUITE_P(Cases, MisplacedRelease, ::testing::ValuesIn(kMisplacedReleases),
                         [](const ::testing::TestParamInfo<MisplacedReleaseCase>& info) {
                           return std::string(info.param.name);
                         });

// A slot that a stray release once reached becomes a variable-size pool: its GetBlock
// still has nothing to give.
TEST_F(MisplacedBlocks, ASlotReachedByAStrayReleaseStartsEmpty) {
  const SndMemPoolId owner = FixedPool();
  ASSERT_EQ(owner, 0);
  void* const block = SND::MemoryMgr::GetBlock(owner);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(SND::MemoryMgr::ReleaseBlock(1, block), SND_Success);
  ASSERT_EQ(VariablePool(), 1);
  EXPECT_EQ(SND::MemoryMgr::GetBlock(1), nullptr);
}

} // namespace
