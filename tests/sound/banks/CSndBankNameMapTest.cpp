// The bank-name map: names by bank ID with ".bnk" appended, the first name kept.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "sound/core/banks/CSndBankNameMap.h"
#include "support/sound/SndDefaultPoolFixture.h"

namespace quill::test {
namespace {

class BankNameMapTest : public SndDefaultPoolFixture {
protected:
  // The names live in the pool, which goes with the fixture.
  void TearDown() override {
    // The map goes first because its names occupy pool memory, and the base teardown takes that
    // pool away.
    names.Term();
    SndDefaultPoolFixture::TearDown();
  }
  // Gives the default pool's bytes in use, so a test can compare the figure before and after its
  // work.
  static uint32_t Used() {
    SND::MemoryMgr::PoolMemInfo info;
    SND::MemoryMgr::GetPoolMemoryUsed(g_DefaultPoolId, info);
    return info.used;
  }
  CSndBankNameMap names;
};

TEST_F(BankNameMapTest, KeepsTheFirstNameOfAnIDWithTheExtension) {
  EXPECT_EQ(names.Get(7), nullptr);
  EXPECT_EQ(names.Set(7, "Init"), SND_Success);
  // A second name for a known ID is dropped without an error: the caller still gets SND_Success,
  // and the count stays 1.
  EXPECT_EQ(names.Set(7, "Other"), SND_Success);
  ASSERT_NE(names.Get(7), nullptr);
  EXPECT_STREQ(names.Get(7), "Init.bnk");
  EXPECT_EQ(names.GetCount(), 1u);
}

TEST_F(BankNameMapTest, IDsOfOneBucketKeepTheirOwnNames) {
  // 31 buckets: these three share one.
  for (const SndUniqueID id : {SndUniqueID{1}, SndUniqueID{32}, SndUniqueID{63}}) {
    EXPECT_EQ(names.Set(id, "bank" + std::to_string(id)), SND_Success);
  }
  EXPECT_STREQ(names.Get(1), "bank1.bnk");
  EXPECT_STREQ(names.Get(32), "bank32.bnk");
  EXPECT_STREQ(names.Get(63), "bank63.bnk");
  // 94 is 3 * 31 + 1, so it falls in the bucket of 1, 32 and 63. The look-up has a filled chain to
  // search and must compare IDs rather than return an entry it meets there.
  EXPECT_EQ(names.Get(94), nullptr);
}

TEST_F(BankNameMapTest, TakesANameWithoutTerminatorAndOfAnyLength) {
  const char bytes[] = {'S', 'o', 'u', 'n', 'd', 'X', 'Y'};
  // The view covers 5 of the 7 bytes and no zero follows them. A copy that ran on to a terminator
  // would bring in X and Y.
  EXPECT_EQ(names.Set(1, std::string_view(bytes, 5)), SND_Success);
  EXPECT_STREQ(names.Get(1), "Sound.bnk");
  const std::string longName(5000, 'n');
  EXPECT_EQ(names.Set(2, longName), SND_Success);
  EXPECT_EQ(std::string(names.Get(2)), longName + ".bnk");
  EXPECT_EQ(names.Set(3, ""), SND_Success);
  EXPECT_STREQ(names.Get(3), ".bnk");
}

TEST_F(BankNameMapTest, NoRoomLeavesTheMapAsItWas) {
  std::vector<void*> taken;
  // Halving the size from 64 KiB down to 16 bytes fills the gaps that larger blocks leave, until
  // even a short name finds no room.
  for (uint32_t size = 64 * 1024; size >= 16; size /= 2) {
    while (void* const block = SND::MemoryMgr::Malloc(g_DefaultPoolId, size)) {
      taken.push_back(block);
    }
  }
  EXPECT_EQ(names.Set(5, "Init"), SND_InsufficientMemory);
  EXPECT_EQ(names.Get(5), nullptr);
  EXPECT_EQ(names.GetCount(), 0u);
  for (void* block : taken) {
    SND::MemoryMgr::Free(g_DefaultPoolId, block);
  }
  EXPECT_EQ(names.Set(5, "Init"), SND_Success);
}

TEST_F(BankNameMapTest, TermGivesEveryNameBack) {
  const uint32_t before = Used();
  // 100 IDs over 31 buckets give chains of several entries, so Term has to free whole chains and
  // not just their heads.
  for (SndUniqueID id = 0; id < 100; ++id) {
    ASSERT_EQ(names.Set(id, "name"), SND_Success);
  }
  names.Term();
  EXPECT_EQ(Used(), before);
  EXPECT_EQ(names.Get(3), nullptr);
}

TEST_F(BankNameMapTest, ThreadsNameBanksAtOnce) {
  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < 4; ++t) {
    // The four threads name the same 200 IDs with different texts. Whichever comes first wins, so
    // the count ends at 200 and not 800.
    threads.emplace_back([this, t] {
      for (SndUniqueID id = 0; id < 200; ++id) {
        EXPECT_EQ(names.Set(id, "thread" + std::to_string(t)), SND_Success);
        EXPECT_NE(names.Get(id), nullptr);
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(names.GetCount(), 200u);
}

} // namespace
} // namespace quill::test
