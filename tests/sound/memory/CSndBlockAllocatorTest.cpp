// The block allocator over a region the test owns, so the layout (control data, block
// headers, lists) can be read back word by word and checked against the allocator's own
// view after every step.
#include "sound/core/memory/CSndBlockAllocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace {

constexpr uint32_t kFree = 1;
constexpr uint32_t kPrevFree = 2;

struct Region {
  explicit Region(uint32_t size) : bytes(size + 16) {}
  // 16-aligned plus `shift`, so a test can place the first payload where it likes.
  uint8_t* Start(uint32_t shift = 0) {
    auto at = reinterpret_cast<uintptr_t>(bytes.data());
    at = (at + 15) / 16 * 16 + shift;
    return reinterpret_cast<uint8_t*>(at);
  }
  std::vector<uint8_t> bytes;
};

uint32_t WordAt(const uint8_t* base, uint32_t offset) {
  uint32_t v;
  std::memcpy(&v, base + offset, 4);
  return v;
}

struct BlockView {
  uint32_t offset;
  uint32_t size;
  bool free;
};

// Walks the physical chain from the first block to the sentinel and checks every
// invariant the allocator relies on; returns the blocks in address order.
std::vector<BlockView> CheckHeap(const CSndBlockAllocator& a, uint32_t usable) {
  const auto* base = reinterpret_cast<const uint8_t*>(&a);
  std::vector<BlockView> blocks;
  uint32_t at = CSndBlockAllocator::kFirstBlockOffset;
  bool prevFree = false;
  uint32_t prevAt = 0;
  uint64_t total = 0;
  for (;;) {
    const uint32_t word = WordAt(base, at + 4);
    const uint32_t size = word & ~3u;
    EXPECT_EQ((word & kPrevFree) != 0, prevFree) << "block at " << at;
    if (prevFree) {
      EXPECT_EQ(WordAt(base, at), prevAt) << "back link of block at " << at;
    }
    if (size == 0) {
      EXPECT_EQ(word & kFree, 0u) << "the sentinel is never free";
      break;
    }
    const bool isFree = (word & kFree) != 0;
    EXPECT_FALSE(isFree && prevFree) << "two free neighbours at " << at;
    blocks.push_back({at, size, isFree});
    total += size + 4;
    prevFree = isFree;
    prevAt = at;
    at += size + 4;
    if (blocks.size() > 1000000) {
      ADD_FAILURE() << "the chain does not end";
      break;
    }
  }
  EXPECT_EQ(total, uint64_t{usable} + 4) << "the blocks and their size words fill the region";

  // Every free block is in exactly the list of its size, and nothing else is listed.
  std::set<uint32_t> listed;
  for (uint32_t f = 0; f < CSndBlockAllocator::kFirstLevels; ++f) {
    EXPECT_EQ((a.FirstLevelBitmap() >> f) & 1u, a.SecondLevelBitmap(f) != 0 ? 1u : 0u);
    for (uint32_t s = 0; s < CSndBlockAllocator::kSecondLevels; ++s) {
      uint32_t b = a.ListHead(f, s);
      EXPECT_EQ((a.SecondLevelBitmap(f) >> s) & 1u, b != 0 ? 1u : 0u);
      uint32_t prev = 0;
      while (b != 0) {
        uint32_t lf;
        uint32_t ls;
        CSndBlockAllocator::MapInsert(WordAt(base, b + 4) & ~3u, lf, ls);
        EXPECT_EQ(lf, f);
        EXPECT_EQ(ls, s);
        EXPECT_EQ(WordAt(base, b + 12), prev);
        EXPECT_TRUE(listed.insert(b).second);
        prev = b;
        b = WordAt(base, b + 8);
      }
    }
  }
  std::set<uint32_t> freeBlocks;
  for (const auto& block : blocks) {
    if (block.free) {
      freeBlocks.insert(block.offset);
    }
  }
  EXPECT_EQ(listed, freeBlocks);
  return blocks;
}

uint32_t UsableOf(uint32_t regionSize) {
  return (regionSize - CSndBlockAllocator::kOverhead) & ~3u;
}

TEST(CSndBlockAllocatorLayout, ControlDataAndOverhead) {
  EXPECT_EQ(sizeof(CSndBlockAllocator), 3172u);
  EXPECT_EQ(CSndBlockAllocator::kOverhead, 3180u);
  EXPECT_EQ(CSndBlockAllocator::kFirstBlockOffset, 3168u);
}

struct MapCase {
  uint32_t size;
  uint32_t insertF, insertS;
  uint32_t searchF, searchS;
};

TEST(CSndBlockAllocatorLayout, SizeToListMapping) {
  const MapCase cases[] = {
      {12, 0, 3, 0, 3},   {31, 0, 7, 0, 7},    {32, 0, 8, 0, 8},
      {40, 0, 10, 0, 10}, {124, 0, 31, 0, 31}, {127, 0, 31, 1, 0},
      {128, 1, 0, 1, 0},  {132, 1, 1, 1, 1},   {256, 2, 0, 2, 0},
      {260, 2, 0, 2, 1},  {263, 2, 0, 2, 1},   {264, 2, 1, 2, 1},
      {4096, 6, 0, 6, 0}, {4097, 6, 0, 6, 1},  {0x3FFFFFFC, 23, 31, 24, 0},
  };
  for (const auto& c : cases) {
    uint32_t f;
    uint32_t s;
    CSndBlockAllocator::MapInsert(c.size, f, s);
    EXPECT_EQ(f, c.insertF) << c.size;
    EXPECT_EQ(s, c.insertS) << c.size;
    CSndBlockAllocator::MapSearch(c.size, f, s);
    EXPECT_EQ(f, c.searchF) << c.size;
    EXPECT_EQ(s, c.searchS) << c.size;
  }
}

TEST(CSndBlockAllocatorLayout, RequestAdjustment) {
  const std::pair<uint32_t, uint32_t> cases[] = {
      {0, 0},          {1, 12},         {12, 12}, {13, 16}, {17, 20}, {0x3FFFFFFF, 0x40000000},
      {0x40000000, 0}, {0xFFFFFFFF, 0},
  };
  for (const auto& [asked, taken] : cases) {
    EXPECT_EQ(CSndBlockAllocator::AdjustRequest(asked), taken) << asked;
  }
}

TEST(CSndBlockAllocatorCreate, RegionSizeLimits) {
  Region region(4000);
  EXPECT_EQ(CSndBlockAllocator::Create(region.Start(), 3191), nullptr);
  EXPECT_EQ(CSndBlockAllocator::Create(region.Start(), 100), nullptr);
  EXPECT_EQ(CSndBlockAllocator::Create(nullptr, 4000), nullptr);
  EXPECT_EQ(CSndBlockAllocator::Create(region.Start(2), 3500), nullptr) << "headers need 4-byte steps";
  // A usable size of 1 GiB would map past the last size class.
  EXPECT_EQ(CSndBlockAllocator::Create(region.Start(), 0x40000000u + 3180u), nullptr);

  CSndBlockAllocator* a = CSndBlockAllocator::Create(region.Start(), 3192);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(static_cast<void*>(a), region.Start()) << "the handle is the region";
  auto blocks = CheckHeap(*a, 12);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].size, 12u);

  void* only = a->Allocate(12);
  EXPECT_EQ(only, region.Start() + 3176);
  EXPECT_EQ(CSndBlockAllocator::BlockSize(only), 12u);
  EXPECT_EQ(a->Allocate(1), nullptr);
  a->Free(only);
  CheckHeap(*a, 12);
}

TEST(CSndBlockAllocatorAllocate, RefusedRequests) {
  Region region(8192);
  CSndBlockAllocator* a = CSndBlockAllocator::Create(region.Start(), 8192);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Allocate(0), nullptr);
  EXPECT_EQ(a->Allocate(0x40000000u), nullptr);
  EXPECT_EQ(a->Allocate(0x3FFFFFFFu), nullptr) << "no size class for a 1 GiB search";
  EXPECT_EQ(a->Allocate(UsableOf(8192) + 4), nullptr);
  EXPECT_EQ(a->AllocateAligned(0x40000000u, 16), nullptr) << "no alignment of 1 GiB or more";
  a->Free(nullptr);
  EXPECT_EQ(CSndBlockAllocator::BlockSize(nullptr), 0u);
  CheckHeap(*a, UsableOf(8192));
}

TEST(CSndBlockAllocatorAllocate, PayloadSizesAndPlacement) {
  Region region(8192);
  uint8_t* base = region.Start();
  CSndBlockAllocator* a = CSndBlockAllocator::Create(base, 8192);
  ASSERT_NE(a, nullptr);
  auto* p1 = static_cast<uint8_t*>(a->Allocate(1));
  auto* p2 = static_cast<uint8_t*>(a->Allocate(13));
  auto* p3 = static_cast<uint8_t*>(a->Allocate(100));
  EXPECT_EQ(CSndBlockAllocator::BlockSize(p1), 12u);
  EXPECT_EQ(CSndBlockAllocator::BlockSize(p2), 16u);
  EXPECT_EQ(CSndBlockAllocator::BlockSize(p3), 100u);
  // Each used block costs its payload plus its 4-byte size word.
  EXPECT_EQ(p1, base + 3176);
  EXPECT_EQ(p2, p1 + 12 + 4);
  EXPECT_EQ(p3, p2 + 16 + 4);
  auto blocks = CheckHeap(*a, UsableOf(8192));
  ASSERT_EQ(blocks.size(), 4u);
  EXPECT_TRUE(blocks[3].free);
  EXPECT_EQ(blocks[3].size, UsableOf(8192) - (12 + 4) - (16 + 4) - (100 + 4));
}

// Frees A and B of the run A B C in both orders, and the run's neighbours, and checks
// that each merge includes the 4-byte word between the merged blocks.
TEST(CSndBlockAllocatorFree, MergesInEitherOrder) {
  struct Case {
    const char* name;
    std::vector<int> order;          // indices of blocks 0..3 to free
    std::vector<uint32_t> freeSizes; // free blocks in address order afterwards (last one excluded)
  };
  const uint32_t sizes[] = {40, 64, 100, 200};
  const Case cases[] = {
      {"A then B", {0, 1}, {40 + 64 + 4}},
      {"B then A", {1, 0}, {40 + 64 + 4}},
      {"A then C", {0, 2}, {40, 100}},
      {"A, C, then B", {0, 2, 1}, {40 + 64 + 100 + 8}},
      {"B, then C, then A", {1, 2, 0}, {40 + 64 + 100 + 8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Region region(8192);
    CSndBlockAllocator* a = CSndBlockAllocator::Create(region.Start(), 8192);
    ASSERT_NE(a, nullptr);
    void* p[4];
    for (int i = 0; i < 4; ++i) {
      p[i] = a->Allocate(sizes[i]);
      ASSERT_NE(p[i], nullptr);
    }
    for (int i : c.order) {
      a->Free(p[i]);
    }
    std::vector<uint32_t> freeSizes;
    for (const auto& block : CheckHeap(*a, UsableOf(8192))) {
      if (block.free) {
        freeSizes.push_back(block.size);
      }
    }
    freeSizes.pop_back(); // the rest of the region behind block 3
    EXPECT_EQ(freeSizes, c.freeSizes);
  }
}

TEST(CSndBlockAllocatorFree, EverythingFreedGivesOneBlockBack) {
  Region region(20000);
  CSndBlockAllocator* a = CSndBlockAllocator::Create(region.Start(), 20000);
  ASSERT_NE(a, nullptr);
  std::vector<void*> taken;
  for (uint32_t n = 1; n < 200; n += 7) {
    taken.push_back(a->Allocate(n));
    ASSERT_NE(taken.back(), nullptr);
  }
  // Every other one first, then the rest from the back.
  for (size_t i = 0; i < taken.size(); i += 2) {
    a->Free(taken[i]);
  }
  CheckHeap(*a, UsableOf(20000));
  for (size_t i = taken.size(); i-- > 0;) {
    if (i % 2 == 1) {
      a->Free(taken[i]);
    }
  }
  auto blocks = CheckHeap(*a, UsableOf(20000));
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].size, UsableOf(20000));
  // 16384 is the smallest size of the free block's list, so the search takes that block.
  EXPECT_EQ(a->Allocate(16384), region.Start() + 3176) << "the first block is whole again";
}

TEST(CSndBlockAllocatorAllocate, SearchSkipsListsThatMayBeTooSmall) {
  Region region(8192);
  CSndBlockAllocator* a = CSndBlockAllocator::Create(region.Start(), 8192);
  ASSERT_NE(a, nullptr);
  void* hole = a->Allocate(256);
  void* guard = a->Allocate(12);
  ASSERT_NE(guard, nullptr);
  a->Free(hole); // a free 256-byte block in list (2, 0)
  EXPECT_EQ(a->ListHead(2, 0), static_cast<uint32_t>(static_cast<uint8_t*>(hole) - region.Start()) - 8);
  void* p = a->Allocate(260);
  ASSERT_NE(p, nullptr);
  EXPECT_NE(p, hole) << "a 260-byte request is searched from list (2, 1)";
  void* q = a->Allocate(256);
  EXPECT_EQ(q, hole);
  CheckHeap(*a, UsableOf(8192));
}

TEST(CSndBlockAllocatorAligned, SmallAlignmentIsAPlainAllocation) {
  for (uint32_t alignment : {0u, 1u, 2u, 4u}) {
    Region r1(8192);
    Region r2(8192);
    CSndBlockAllocator* plain = CSndBlockAllocator::Create(r1.Start(), 8192);
    CSndBlockAllocator* aligned = CSndBlockAllocator::Create(r2.Start(), 8192);
    for (uint32_t n : {1u, 30u, 77u}) {
      auto* p = static_cast<uint8_t*>(plain->Allocate(n));
      auto* q = static_cast<uint8_t*>(aligned->AllocateAligned(alignment, n));
      EXPECT_EQ(p - r1.Start(), q - r2.Start()) << alignment << " " << n;
    }
  }
}

TEST(CSndBlockAllocatorAligned, PayloadsAreMultiplesOfTheAlignment) {
  // Start the region at every 4-byte shift so the first payload meets every gap case.
  for (uint32_t shift : {0u, 4u, 8u, 12u}) {
    for (uint32_t alignment : {6u, 8u, 12u, 16u, 24u, 32u, 64u, 100u, 256u}) {
      SCOPED_TRACE(::testing::Message() << "shift " << shift << " alignment " << alignment);
      Region region(65536);
      CSndBlockAllocator* a = CSndBlockAllocator::Create(region.Start(shift), 65536 - 16);
      ASSERT_NE(a, nullptr);
      std::vector<void*> taken;
      for (uint32_t n = 1; n < 600; n += 37) {
        void* p = a->AllocateAligned(alignment, n);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
        EXPECT_GE(CSndBlockAllocator::BlockSize(p), n);
        std::memset(p, 0xA5, n); // the whole payload is the caller's
        taken.push_back(p);
      }
      CheckHeap(*a, UsableOf(65536 - 16));
      for (void* p : taken) {
        a->Free(p);
      }
      auto blocks = CheckHeap(*a, UsableOf(65536 - 16));
      EXPECT_EQ(blocks.size(), 1u);
    }
  }
}

// A long random mix of plain and aligned requests and releases, with the heap checked
// throughout and each payload's contents kept intact by the allocator.
TEST(CSndBlockAllocatorStress, RandomMixKeepsTheHeapSound) {
  constexpr uint32_t kSize = 1 << 18;
  Region region(kSize);
  CSndBlockAllocator* a = CSndBlockAllocator::Create(region.Start(), kSize);
  ASSERT_NE(a, nullptr);
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  std::map<uint8_t*, std::pair<uint32_t, uint8_t>> live;
  for (int step = 0; step < 20000; ++step) {
    if (live.empty() || next() % 3 != 0) {
      const uint32_t n = 1 + next() % 2000;
      const uint32_t alignment = next() % 2 == 0 ? 0 : 1u << (next() % 8);
      auto* p = static_cast<uint8_t*>(a->AllocateAligned(alignment, n));
      if (p == nullptr) {
        continue;
      }
      if (alignment > 4) {
        ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
      }
      const auto fill = static_cast<uint8_t>(next());
      std::memset(p, fill, n);
      live[p] = {n, fill};
    } else {
      auto it = live.begin();
      std::advance(it, next() % live.size());
      const auto [n, fill] = it->second;
      for (uint32_t i = 0; i < n; ++i) {
        ASSERT_EQ(it->first[i], fill) << "payload overwritten";
      }
      a->Free(it->first);
      live.erase(it);
    }
    if (step % 1000 == 0) {
      CheckHeap(*a, UsableOf(kSize));
    }
  }
  for (auto& [p, info] : live) {
    a->Free(p);
  }
  EXPECT_EQ(CheckHeap(*a, UsableOf(kSize)).size(), 1u);
}

} // namespace
