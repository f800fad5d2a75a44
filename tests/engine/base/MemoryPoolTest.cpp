#include "engine/base/CMemoryPool.h"
#include "engine/base/CPoolAllocator.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <map>
#include <thread>
#include <vector>

namespace {

#if defined(QUILL_POOL_PASSTHROUGH) && QUILL_POOL_PASSTHROUGH
#define SKIP_WITHOUT_ARENA() GTEST_SKIP() << "the pass-through pool has no arena"
#else
#define SKIP_WITHOUT_ARENA() (void)0
#endif

std::uint32_t WordAt(const CMemoryPool& pool, std::uint32_t offset) {
  std::uint32_t v;
  std::memcpy(&v, pool.Arena() + offset, sizeof v);
  return v;
}

TEST(MemoryPool, FreshPoolIsOneFreeBlock) {
  SKIP_WITHOUT_ARENA();
  CMemoryPool pool;
  ASSERT_TRUE(pool.Init());
  EXPECT_EQ(WordAt(pool, 0), 52'428'784u);
  EXPECT_EQ(WordAt(pool, 4), 0u); // links to itself
  EXPECT_EQ(WordAt(pool, 8), 0u);
  EXPECT_EQ(WordAt(pool, CMemoryPool::kArenaSize - 4), 52'428'784u);
  EXPECT_EQ(pool.FreeHeadOffset(), 0u);
}

TEST(MemoryPool, FirstAllocationSplitsTheArena) {
  SKIP_WITHOUT_ARENA();
  CMemoryPool pool;
  ASSERT_TRUE(pool.Init());
  void* p = pool.Alloc(100);
  ASSERT_EQ(p, pool.Arena() + 12);
  EXPECT_EQ(WordAt(pool, 0), 100u | CMemoryPool::kInUseBit);
  EXPECT_EQ(WordAt(pool, 112), 100u | CMemoryPool::kInUseBit);
  EXPECT_EQ(WordAt(pool, 4), 0u);
  EXPECT_EQ(WordAt(pool, 8), 0u);
  EXPECT_EQ(pool.FreeHeadOffset(), 116u);
  EXPECT_EQ(WordAt(pool, 116), 52'428'668u);
  EXPECT_EQ(WordAt(pool, 116 + 4), 116u);
  EXPECT_EQ(WordAt(pool, 116 + 8), 116u);
  // The first payload is aligned for anything the game places there.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
}

TEST(MemoryPool, SizesAreNeverEnlarged) {
  SKIP_WITHOUT_ARENA();
  CMemoryPool pool;
  ASSERT_TRUE(pool.Init());
  auto* a = static_cast<std::uint8_t*>(pool.Alloc(5));
  auto* b = static_cast<std::uint8_t*>(pool.Alloc(4));
  EXPECT_EQ(b - a, 21);
}

// Splitting: a lone free block of `freeSize` bytes serves one request.
struct SplitCase {
  const char* name;
  std::uint32_t freeSize;
  std::uint32_t request;
  bool served;
  std::uint32_t handedOutSize; // the size word of the block handed out
  std::uint32_t remainder;     // the free block left behind; 0 when none
};
// Cases print by name, so a listing never shows their bytes.
void PrintTo(const SplitCase& c, std::ostream* os) {
  *os << c.name;
}

class MemoryPoolSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(MemoryPoolSplit, ServesRequest) {
  SKIP_WITHOUT_ARENA();
  const SplitCase& c = GetParam();
  CMemoryPool pool(c.freeSize + CMemoryPool::kBlockOverhead);
  ASSERT_TRUE(pool.Init());
  void* p = pool.Alloc(c.request);
  ASSERT_EQ(p != nullptr, c.served);
  if (!c.served) {
    EXPECT_EQ(pool.FreeHeadOffset(), 0u);
    return;
  }
  EXPECT_EQ(WordAt(pool, 0), c.handedOutSize | CMemoryPool::kInUseBit);
  if (c.remainder == 0) {
    EXPECT_EQ(pool.FreeHeadOffset(), CMemoryPool::kNoBlock);
  } else {
    const std::uint32_t rest = c.handedOutSize + CMemoryPool::kBlockOverhead;
    EXPECT_EQ(pool.FreeHeadOffset(), rest);
    EXPECT_EQ(WordAt(pool, rest), c.remainder);
  }
  EXPECT_TRUE(pool.CheckConsistency());
}

INSTANTIATE_TEST_SUITE_P(Cases, MemoryPoolSplit,
                         ::testing::Values(SplitCase{"exact_fit", 116, 116, true, 116, 0},
                                           SplitCase{"sixteen_left_is_handed_out_whole", 116, 100, true, 116,
                                                     0},
                                           SplitCase{"seventeen_left_splits", 116, 99, true, 99, 1},
                                           SplitCase{"one_left_is_handed_out_whole", 116, 115, true, 116, 0},
                                           SplitCase{"too_large", 116, 117, false, 0, 0},
                                           SplitCase{"zero_bytes", 116, 0, false, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Merging: three neighbouring blocks A, B, C (then the rest of the arena, kept in use
// by D) are freed in a given order; the free blocks that remain are checked.
struct MergeCase {
  const char* name;
  std::vector<int> freeOrder;           // indices into A, B, C
  std::vector<std::uint32_t> freeSizes; // expected free-list sizes walking from the head
};
// Cases print by name, so a listing never shows their bytes.
void PrintTo(const MergeCase& c, std::ostream* os) {
  *os << c.name;
}

class MemoryPoolMerge : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MemoryPoolMerge, MergesNeighbours) {
  SKIP_WITHOUT_ARENA();
  const MergeCase& c = GetParam();
  constexpr std::uint32_t kSize = 64;
  CMemoryPool pool(4 * (kSize + CMemoryPool::kBlockOverhead));
  ASSERT_TRUE(pool.Init());
  void* blocks[4];
  for (void*& b : blocks) {
    b = pool.Alloc(kSize);
    ASSERT_NE(b, nullptr);
  }
  ASSERT_EQ(pool.FreeHeadOffset(), CMemoryPool::kNoBlock);
  for (const int i : c.freeOrder) {
    pool.Free(blocks[i]);
    ASSERT_TRUE(pool.CheckConsistency());
  }
  std::vector<std::uint32_t> sizes;
  const std::uint32_t head = pool.FreeHeadOffset();
  if (head != CMemoryPool::kNoBlock) {
    std::uint32_t b = head;
    do {
      sizes.push_back(WordAt(pool, b));
      b = WordAt(pool, b + 8);
    } while (b != head && sizes.size() < 8);
  }
  EXPECT_EQ(sizes, c.freeSizes);
}

INSTANTIATE_TEST_SUITE_P(Cases, MemoryPoolMerge,
                         ::testing::Values(MergeCase{"alone", {1}, {64}},
                                           MergeCase{"with_previous", {0, 1}, {144}},
                                           MergeCase{"with_next", {2, 1}, {144}},
                                           MergeCase{"both_sides", {0, 2, 1}, {224}},
                                           MergeCase{"apart_then_newest_first", {0, 2}, {64, 64}},
                                           MergeCase{"all_four", {0, 2, 1, 3}, {304}},
                                           MergeCase{"last_then_previous", {3, 2}, {144}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MemoryPool, FreeIgnoresForeignAndRepeatedPointers) {
  SKIP_WITHOUT_ARENA();
  CMemoryPool pool(1024);
  ASSERT_TRUE(pool.Init());
  auto* a = static_cast<std::uint8_t*>(pool.Alloc(40));
  void* b = pool.Alloc(40);
  ASSERT_NE(b, nullptr);
  std::memset(a, 0xFF, 40); // payload bytes that look like an in-use size word
  int outside = 0;
  pool.Free(&outside);
  pool.Free(nullptr);
  pool.Free(a + 16); // inside a payload, not a block
  EXPECT_TRUE(pool.CheckConsistency());
  EXPECT_EQ(pool.FreeBlockCount(), 1u);
  pool.Free(a);
  pool.Free(a);
  EXPECT_TRUE(pool.CheckConsistency());
  EXPECT_EQ(pool.FreeBlockCount(), 2u);
  EXPECT_EQ(pool.FreeHeadOffset(), 0u); // freed blocks go to the head
}

TEST(MemoryPool, UnusablePoolFailsEveryAllocation) {
  CMemoryPool notInitialised(1024);
  EXPECT_EQ(notInitialised.Alloc(8), nullptr);
  notInitialised.Free(nullptr);
#if !(defined(QUILL_POOL_PASSTHROUGH) && QUILL_POOL_PASSTHROUGH)
  CMemoryPool tooSmall(16);
  EXPECT_FALSE(tooSmall.Init());
  EXPECT_EQ(tooSmall.Alloc(1), nullptr);
#endif
}

TEST(MemoryPool, ExhaustionAndReuse) {
  SKIP_WITHOUT_ARENA();
  CMemoryPool pool(256);
  ASSERT_TRUE(pool.Init());
  std::vector<void*> got;
  while (void* p = pool.Alloc(24)) {
    got.push_back(p);
  }
  EXPECT_EQ(got.size(), 6u); // the sixth takes the last 40 bytes whole: 16 would be left
  pool.Free(got[2]);
  EXPECT_EQ(pool.Alloc(24), got[2]);
}

TEST(MemoryPool, ThreadsShareThePool) {
  CMemoryPool pool(1 << 20);
  ASSERT_TRUE(pool.Init());
  auto work = [&pool](std::uint8_t tag) {
    std::vector<std::uint8_t*> mine;
    for (int round = 0; round < 2000; ++round) {
      auto* p = static_cast<std::uint8_t*>(pool.Alloc(32 + round % 50));
      ASSERT_NE(p, nullptr);
      std::memset(p, tag, 32);
      mine.push_back(p);
      if (mine.size() > 20) {
        for (int i = 0; i < 32; ++i) {
          ASSERT_EQ(mine.front()[i], tag);
        }
        pool.Free(mine.front());
        mine.erase(mine.begin());
      }
    }
    for (auto* p : mine) {
      pool.Free(p);
    }
  };
  std::thread a(work, 0xA1);
  std::thread b(work, 0xB2);
  a.join();
  b.join();
  EXPECT_TRUE(pool.CheckConsistency());
#if !(defined(QUILL_POOL_PASSTHROUGH) && QUILL_POOL_PASSTHROUGH)
  EXPECT_EQ(pool.FreeBlockCount(), 1u);
#endif
}

TEST(PoolAllocator, ContainersLiveInTheGlobalPool) {
  std::vector<int, CPoolAllocator<int>> v;
  for (int i = 0; i < 1000; ++i) {
    v.push_back(i);
  }
  std::map<int, int, std::less<int>, CPoolAllocator<std::pair<const int, int>>> m;
  m[3] = 4;
  EXPECT_EQ(v[999], 999);
  EXPECT_EQ(m.at(3), 4);
#if !(defined(QUILL_POOL_PASSTHROUGH) && QUILL_POOL_PASSTHROUGH)
  const auto* arena = CMemoryPool::GetInstance()->Arena();
  const auto* data = reinterpret_cast<const std::uint8_t*>(v.data());
  EXPECT_GE(data, arena);
  EXPECT_LT(data, arena + CMemoryPool::kArenaSize);
#endif
}

TEST(PoolAllocator, ElementsOfOddSizedContainersLeaveTheNextBlockAligned) {
  // Twelve-byte arrays (4-byte elements) placed just before 8-byte-aligned elements:
  // each container's block must leave the next payload on an 8-byte boundary.
  CPoolAllocator<std::uint32_t> words;
  CPoolAllocator<double> doubles;
  std::vector<std::uint32_t*> wordBlocks;
  std::vector<double*> doubleBlocks;
  for (int i = 0; i < 16; ++i) {
    wordBlocks.push_back(words.allocate(3));
    doubleBlocks.push_back(doubles.allocate(1));
  }
  for (double* d : doubleBlocks) {
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(d) % alignof(double), 0u);
    *d = 1.5; // a misaligned store here is what the sanitizers report
  }
  for (std::size_t i = 0; i < wordBlocks.size(); ++i) {
    words.deallocate(wordBlocks[i], 3);
    doubles.deallocate(doubleBlocks[i], 1);
  }
}

TEST(PoolAllocator, RequestsTheGameCannotServeThrow) {
  struct Big {
    char bytes[1024];
  };
  CPoolAllocator<Big> alloc;
  // 4,194,305 x 1024 bytes wraps a 32-bit count to 1024: that must not hand out one
  // element's worth of memory.
  try {
    (void)alloc.allocate(4'194'305);
    FAIL() << "no exception";
  } catch (const std::bad_alloc& e) {
    EXPECT_STREQ(e.what(), "bad allocation");
  }
#if !(defined(QUILL_POOL_PASSTHROUGH) && QUILL_POOL_PASSTHROUGH)
  EXPECT_THROW((void)alloc.allocate(CMemoryPool::kArenaSize / 1024), std::bad_alloc);
#endif
}

} // namespace
