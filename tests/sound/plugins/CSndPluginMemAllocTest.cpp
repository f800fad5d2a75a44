/*
 * Checks the plug-in allocator against real memory pools. The fixture starts the memory manager,
 * creates two equal pools and shuts the manager down afterwards. Blocks are requested from one
 * pool, and the pools' usage figures then show where the bytes were taken and whether they came
 * back.
 */
#include "sound/plugins/CSndPluginMemAlloc.h"

#include <gtest/gtest.h>

#include "sound/core/memory/MemoryMgr.h"

namespace {

class CSndPluginMemAllocTest : public ::testing::Test {
protected:
  void SetUp() override {
    const SndMemSettings settings{4};
    ASSERT_EQ(SND::MemoryMgr::Init(&settings), SND_Success);
    m_first = SND::MemoryMgr::CreatePool(nullptr, 65536, 16, kSndPoolMallocMemory, 0);
    m_second = SND::MemoryMgr::CreatePool(nullptr, 65536, 16, kSndPoolMallocMemory, 0);
    ASSERT_GE(m_first, 0);
    ASSERT_GE(m_second, 0);
  }
  void TearDown() override { SND::MemoryMgr::Term(); }

  static uint32_t Used(SndMemPoolId poolId) {
    SND::MemoryMgr::PoolMemInfo info;
    SND::MemoryMgr::GetPoolMemoryUsed(poolId, info);
    return info.used;
  }

  SndMemPoolId m_first = kSndInvalidPoolId;
  SndMemPoolId m_second = kSndInvalidPoolId;
};

// Blocks come from the allocator's own pool and go back to it; a plug-in sees only the
// interface.
TEST_F(CSndPluginMemAllocTest, BlocksComeFromAndGoBackToItsOwnPool) {
  // Using the second pool shows that the allocator honours its ID and does not fall back on the
  // first pool.
  CSndPluginMemAlloc concrete(m_second);
  SND::ISndPluginMemAlloc& allocator = concrete;
  EXPECT_EQ(allocator.Malloc(0), nullptr);
  void* const block = allocator.Malloc(100);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u) << "pool payloads suit vector loads";
  EXPECT_GE(Used(m_second), 100u);
  EXPECT_EQ(Used(m_first), 0u);
  allocator.Free(block);
  allocator.Free(nullptr);
  EXPECT_EQ(Used(m_second), 0u);
  // This asks for 1048576 bytes, sixteen times the pool's 65536, and expects null.
  EXPECT_EQ(allocator.Malloc(1u << 20), nullptr) << "the pool's size bounds it";
}

TEST_F(CSndPluginMemAllocTest, WithoutAPoolNothingIsHandedOut) {
  CSndPluginMemAlloc allocator;
  EXPECT_EQ(allocator.GetPoolId(), kSndInvalidPoolId);
  EXPECT_EQ(allocator.Malloc(16), nullptr);
  allocator.Free(nullptr);
  // A pool ID given after construction takes effect on the next Malloc.
  allocator.SetPoolId(m_first);
  void* const block = allocator.Malloc(16);
  ASSERT_NE(block, nullptr);
  allocator.Free(block);
  EXPECT_EQ(Used(m_first), 0u);
}

} // namespace
