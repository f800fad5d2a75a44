/*
 * Exercises the keyed arrays and the ID array through their public calls, and watches their memory
 * from outside. PoolUsed reads how many bytes the default pool has in use, and GrowthPoints calls
 * it around each insertion to find the insertions at which an array took a larger block. The pool
 * comes from the fixture through the global g_DefaultPoolId. One test points that global at a tiny
 * pool to make a growth fail, and has to put the old value back before it destroys the tiny pool.
 */
#include "sound/core/engine/SndKeyArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sound/core/engine/CSndHierarchyNode.h"
#include "sound/core/engine/SndIDArray.h"
#include "sound/core/memory/MemoryMgr.h"
#include "support/sound/SndDefaultPoolFixture.h"

namespace {

using quill::test::SndDefaultPoolFixture;
using SndKeyArrayTest = SndDefaultPoolFixture;

// Asks for g_DefaultPoolId at the time of the call, so a test that swaps the global measures the
// swapped pool.
uint32_t PoolUsed() {
  SND::MemoryMgr::PoolMemInfo info;
  SND::MemoryMgr::GetPoolMemoryUsed(g_DefaultPoolId, info);
  return info.used;
}

// Keys and values that hold pointers keep whole pointers: two game objects whose
// addresses share their low 32 bits stay apart.
static_assert(sizeof(SndNodeActivity::instanceCounts[0].key) == sizeof(void*));
static_assert(sizeof(SndKeyArray12<void*, void*, uint32_t>::Entry::value.first) == sizeof(void*));

TEST_F(SndKeyArrayTest, SettingAKeyTwiceKeepsOneEntryWithTheLastValue) {
  SndKeyArray<uint32_t, uint32_t> map;
  ASSERT_NE(map.Set(7, 1), nullptr);
  ASSERT_NE(map.Set(9, 2), nullptr);
  ASSERT_NE(map.Set(7, 3), nullptr);
  ASSERT_EQ(map.Count(), 2u);
  EXPECT_EQ(*map.Find(7), 3u);
  EXPECT_EQ(*map.Find(9), 2u);
  EXPECT_EQ(map.Find(8), nullptr);
}

TEST_F(SndKeyArrayTest, UnsetShiftsTheLaterEntriesDownAndIgnoresAMissingKey) {
  SndKeyArray<uint32_t, uint32_t> map;
  for (uint32_t key = 1; key <= 4; ++key) {
    ASSERT_NE(map.Set(key, key * 10), nullptr);
  }
  // A key that is not held must not take an entry with it, so the count stays at 4.
  map.Unset(99);
  ASSERT_EQ(map.Count(), 4u);
  map.Unset(2);
  ASSERT_EQ(map.Count(), 3u);
  // With key 2 gone, keys 3 and 4 each move down one place and stay in order: map[1] is now key 3
  // with value 30.
  const uint32_t expectedKeys[] = {1, 3, 4};
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(map[i].key, expectedKeys[i]);
    EXPECT_EQ(map[i].value, expectedKeys[i] * 10);
  }
}

TEST_F(SndKeyArrayTest, ReserveSizesOnlyAnEmptyArray) {
  SndKeyArray<uint32_t, uint32_t> map;
  ASSERT_EQ(map.Reserve(3), SND_Success);
  const uint32_t reserved = PoolUsed();
  for (uint32_t key = 0; key < 3; ++key) {
    ASSERT_NE(map.Set(key, key), nullptr);
  }
  EXPECT_EQ(PoolUsed(), reserved) << "three entries fit without growing";
  // The call reports success although it does nothing, so a caller cannot tell from the result
  // that room for 100 was made.
  EXPECT_EQ(map.Reserve(100), SND_Success);
  EXPECT_EQ(PoolUsed(), reserved) << "an array that holds entries is not resized";
}

// The pool's count of bytes in use changes exactly when the array moves to a larger
// block: after the first entry and then after every `growth` entries.
template <class Add> std::vector<uint32_t> GrowthPoints(uint32_t entries, Add add) {
  std::vector<uint32_t> grewAt;
  uint32_t used = PoolUsed();
  for (uint32_t i = 1; i <= entries; ++i) {
    add(i);
    // Compared with the last reading and not with the first, so each growth is reported once, by
    // the number of the entry that caused it.
    if (PoolUsed() != used) {
      grewAt.push_back(i);
      used = PoolUsed();
    }
  }
  return grewAt;
}

TEST_F(SndKeyArrayTest, EachArrayGrowsByItsOwnStep) {
  SndKeyArray<uint32_t, uint32_t> nodeMap;
  // The default step is 8: entry 1 takes room for eight, entry 9 for sixteen, entry 17 for
  // twenty-four.
  EXPECT_EQ(GrowthPoints(20, [&](uint32_t i) { ASSERT_NE(nodeMap.Set(i, i), nullptr); }),
            (std::vector<uint32_t>{1, 9, 17}));
  // Entries of 24 bytes, so that no two of these block sizes round to the same.
  SndKeyArray<uint32_t, SndKeyWords<uint64_t, uint64_t>, 1> stateGroupMap;
  // A step of 1 makes every insertion a growth.
  EXPECT_EQ(GrowthPoints(3,
                         [&](uint32_t i) {
                           ASSERT_NE(stateGroupMap.Set(i, {i, i}), nullptr);
                         }),
            (std::vector<uint32_t>{1, 2, 3}));
  SndKeyArray12<uint32_t> wordMap;
  // The step here is 5, so growth falls on entries 1, 6 and 11.
  EXPECT_EQ(GrowthPoints(11,
                         [&](uint32_t i) {
                           ASSERT_NE(wordMap.Set(i, {i, i}), nullptr);
                         }),
            (std::vector<uint32_t>{1, 6, 11}));
  SndIDArray ids;
  // The step here is 16.
  EXPECT_EQ(GrowthPoints(33, [&](uint32_t i) { ASSERT_TRUE(ids.Add(i)); }),
            (std::vector<uint32_t>{1, 17, 33}));
  SndNodeActivity activity;
  EXPECT_EQ(GrowthPoints(9,
                         [&](uint32_t i) {
                           // The made-up addresses 64, 128 and so on serve as distinct keys.
                           ASSERT_NE(activity.instanceCounts.Set(reinterpret_cast<CSndRegisteredObj*>(i * 64),
                                                                 SndInstanceCount{1, 0}),
                                     nullptr);
                         }),
            (std::vector<uint32_t>{1, 9}));
}

TEST_F(SndKeyArrayTest, AGrowthThePoolRefusesLeavesTheArrayAsItWas) {
  const SndMemPoolId tiny = SND::MemoryMgr::CreatePool(nullptr, 8192, 16, kSndPoolMallocMemory, 0);
  ASSERT_NE(tiny, kSndInvalidPoolId);
  const SndMemPoolId normal = g_DefaultPoolId;
  // The arrays live in the inner block, so they are destroyed while the tiny pool is still the
  // default and still exists.
  g_DefaultPoolId = tiny;
  {
    SndKeyArray<uint32_t, uint32_t, 8> map;
    uint32_t stored = 0;
    while (map.Set(stored, stored + 100) != nullptr) {
      ++stored;
      // Ends the loop if the pool should never refuse.
      ASSERT_LT(stored, 5000u);
    }
    ASSERT_EQ(map.Count(), stored);
    EXPECT_EQ(stored % 8, 0u) << "only a full array grows";
    for (uint32_t key = 0; key < stored; ++key) {
      EXPECT_EQ(*map.Find(key), key + 100);
    }
    EXPECT_EQ(map.Reserve(5000), SND_Success) << "not empty: nothing to do";
    SndKeyArray<uint32_t, uint32_t> empty;
    EXPECT_EQ(empty.Reserve(5000), SND_InsufficientMemory);
    EXPECT_EQ(empty.Count(), 0u);
  }
  g_DefaultPoolId = normal;
  EXPECT_EQ(SND::MemoryMgr::DestroyPool(tiny), SND_Success);
}

TEST_F(SndKeyArrayTest, TheIDArrayKeepsOrderAndRemovesTheFirstOccurrence) {
  SndIDArray ids;
  // The ID 5 is listed twice: removing it takes the first one and leaves 6, 5, 7, and removing 42
  // changes nothing.
  for (const SndUniqueID id : {5u, 6u, 5u, 7u}) {
    ASSERT_TRUE(ids.Add(id));
  }
  ids.Remove(5);
  ids.Remove(42);
  EXPECT_EQ(std::vector<SndUniqueID>(ids.begin(), ids.end()), (std::vector<SndUniqueID>{6, 5, 7}));
  EXPECT_TRUE(ids.Contains(5));
  EXPECT_FALSE(ids.Contains(42));
}

} // namespace
