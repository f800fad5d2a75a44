/*
 * Exercises the interlocked calls on plain 32-bit and 64-bit integers. It checks that updates from
 * several threads are not lost, what each call returns, and that counting wraps at both ends of
 * the range.
 */
#include "platform/system/Interlocked.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <thread>
#include <vector>

namespace {

TEST(Interlocked, EveryIncrementReturnsADistinctNewValue) {
  constexpr int kThreads = 4, kRounds = 10'000;
  std::int32_t counter = 0;
  std::int64_t wide = 0;
  // Each thread appends to its own inner vector, so no lock is needed; the outer one never grows
  // while they run.
  std::vector<std::vector<std::int32_t>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        seen[static_cast<std::size_t>(t)].push_back(plat::InterlockedIncrement(counter));
        plat::InterlockedIncrement(wide);
        plat::InterlockedIncrement(wide);
        plat::InterlockedDecrement(wide);
      }
    });
  }
  for (std::thread& t : threads) {
    t.join();
  }
  EXPECT_EQ(counter, kThreads * kRounds);
  // Two up and one down is a net gain of one per round, so this also ends at 40,000.
  EXPECT_EQ(wide, kThreads * kRounds);
  std::vector<std::int32_t> all;
  for (const auto& values : seen) {
    all.insert(all.end(), values.begin(), values.end());
  }
  std::sort(all.begin(), all.end());
  for (std::size_t i = 0; i < all.size(); ++i) {
    // Sorted, the returned values must be exactly 1 to 40,000; a repeated or skipped one breaks
    // the sequence.
    ASSERT_EQ(all[i], static_cast<std::int32_t>(i + 1));
  }
}

TEST(Interlocked, ExchangesReturnTheValueFoundBefore) {
  std::int32_t value = 5;
  EXPECT_EQ(plat::InterlockedExchange(value, 9), 5);
  // Returns the old 9 and leaves 9 - 4 = 5.
  EXPECT_EQ(plat::InterlockedExchangeAdd(value, -4), 9);
  EXPECT_EQ(plat::InterlockedRead(value), 5);
  EXPECT_EQ(plat::InterlockedCompareExchange(value, 7, 4), 5) << "no match";
  EXPECT_EQ(value, 5);
  EXPECT_EQ(plat::InterlockedCompareExchange(value, 7, 5), 5) << "match";
  EXPECT_EQ(value, 7);
}

TEST(Interlocked, WrapsAtTheEndsOfTheRange) {
  std::int32_t top = std::numeric_limits<std::int32_t>::max();
  EXPECT_EQ(plat::InterlockedIncrement(top), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(plat::InterlockedDecrement(top), std::numeric_limits<std::int32_t>::max());
  std::int64_t bottom = std::numeric_limits<std::int64_t>::min();
  EXPECT_EQ(plat::InterlockedDecrement(bottom), std::numeric_limits<std::int64_t>::max());
}

} // namespace
