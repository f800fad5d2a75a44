// Pools under several threads at once; these also run under ThreadSanitizer.
#include "sound/core/memory/MemoryMgr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

class MemoryMgrThreadTest : public ::testing::Test {
protected:
  void SetUp() override {
    const SndMemSettings settings{8};
    ASSERT_EQ(SND::MemoryMgr::Init(&settings), SND_Success);
  }
  void TearDown() override { SND::MemoryMgr::Term(); }
};

// Allocates, fills, checks and frees blocks of varying sizes on `poolId`; counts every
// block whose contents another allocation overwrote.
void Churn(SndMemPoolId poolId, uint32_t seed, int rounds, std::atomic<int>& corrupted,
           std::atomic<int>& refused) {
  struct Held {
    uint8_t* p;
    uint32_t n;
    uint8_t fill;
  };
  std::vector<Held> held;
  for (int i = 0; i < rounds; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const uint32_t n = 1 + (seed >> 8) % 700;
    auto* p = static_cast<uint8_t*>(SND::MemoryMgr::Malloc(poolId, n));
    if (p == nullptr) {
      ++refused;
    } else {
      const auto fill = static_cast<uint8_t>(seed >> 24);
      std::memset(p, fill, n);
      held.push_back({p, n, fill});
    }
    if (held.size() > 24 || (p == nullptr && !held.empty())) {
      const Held h = held[(seed >> 4) % held.size()];
      for (uint32_t k = 0; k < h.n; ++k) {
        if (h.p[k] != h.fill) {
          ++corrupted;
          break;
        }
      }
      SND::MemoryMgr::Free(poolId, h.p);
      std::erase_if(held, [&](const Held& x) { return x.p == h.p; });
    }
  }
  for (const Held& h : held) {
    SND::MemoryMgr::Free(poolId, h.p);
  }
}

TEST_F(MemoryMgrThreadTest, OnePoolManyThreads) {
  const SndMemPoolId id = SND::MemoryMgr::CreatePool(nullptr, 1 << 20, 1, kSndPoolMallocMemory, 0);
  ASSERT_EQ(id, 0);
  std::atomic<int> corrupted{0};
  std::atomic<int> refused{0};
  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] { Churn(id, 1000 + t, 4000, corrupted, refused); });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(corrupted.load(), 0);
  EXPECT_EQ(refused.load(), 0) << "the pool is large enough for every thread's blocks";
  SND::MemoryMgr::PoolMemInfo info;
  SND::MemoryMgr::GetPoolMemoryUsed(id, info);
  EXPECT_EQ(info.used, 0u);
  EXPECT_NE(SND::MemoryMgr::Malloc(id, (1 << 19)), nullptr) << "everything merged back";
}

// Two pools created and used at the same time on two threads share nothing: creating one
// does not reset a list marker the other is using.
TEST_F(MemoryMgrThreadTest, PoolsCreatedAndUsedAtOnce) {
  std::atomic<int> corrupted{0};
  std::atomic<int> refused{0};
  std::atomic<int> failedCreations{0};
  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < 2; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 30; ++round) {
        const SndMemPoolId id = SND::MemoryMgr::CreatePool(nullptr, 65536, 1, kSndPoolMallocMemory, 0);
        if (id < 0) {
          ++failedCreations;
          continue;
        }
        Churn(id, 77 + t * 13 + static_cast<uint32_t>(round), 300, corrupted, refused);
        SND::MemoryMgr::PoolMemInfo info;
        SND::MemoryMgr::GetPoolMemoryUsed(id, info);
        if (info.used != 0) {
          ++corrupted;
        }
        if (SND::MemoryMgr::DestroyPool(id) != SND_Success) {
          ++failedCreations;
        }
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(failedCreations.load(), 0);
  EXPECT_EQ(corrupted.load(), 0);
  EXPECT_EQ(SND::MemoryMgr::GetNumPools(), 0);
}

} // namespace

// Blocks another thread gave back count as given back while that thread still lives and
// keeps them for its next requests: a caller that frees through a worker (the bank thread
// giving back a command's arrays) sees the pool as it was.
TEST_F(MemoryMgrThreadTest, BlocksAnotherThreadGaveBackAreNotCountedAsUsed) {
  const SndMemPoolId id = SND::MemoryMgr::CreatePool(nullptr, 1 << 20, 1, kSndPoolMallocMemory, 0);
  ASSERT_EQ(id, 0);
  SND::MemoryMgr::PoolMemInfo before;
  SND::MemoryMgr::GetPoolMemoryUsed(id, before);
  std::vector<void*> blocks;
  for (uint32_t n : {16u, 40u, 100u, 200u, 16u, 16u}) {
    blocks.push_back(SND::MemoryMgr::Malloc(id, n));
    ASSERT_NE(blocks.back(), nullptr);
  }
  std::atomic<bool> freed{false};
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (void* block : blocks) {
      SND::MemoryMgr::Free(id, block);
    }
    freed = true;
    while (!done) {
      std::this_thread::yield();
    }
  });
  while (!freed) {
    std::this_thread::yield();
  }
  SND::MemoryMgr::PoolMemInfo during;
  SND::MemoryMgr::GetPoolMemoryUsed(id, during);
  done = true;
  worker.join();
  EXPECT_EQ(during.used, before.used);
  SND::MemoryMgr::PoolMemInfo after;
  SND::MemoryMgr::GetPoolMemoryUsed(id, after);
  EXPECT_EQ(after.used, before.used);
}
