#include "platform/system/Random.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

std::vector<int> Draw(int count) {
  std::vector<int> out;
  for (int i = 0; i < count; ++i) {
    out.push_back(plat::Rand());
  }
  return out;
}

TEST(Random, KnownSequences) {
  struct Case {
    std::uint32_t seed;
    std::vector<int> expected;
  };
  const Case cases[] = {
      // The runtime's well-known first results for the default seed.
      {1, {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464}},
      // 12345 × 214013 + 2531011 = 2644521496 = 0x9DA0_xxxx: bits 16..30 give
      // 0x1DA0 = 7584, bit 31 being dropped by the 15-bit mask.
      {12345, {7584, 19164, 25795, 22125, 5828, 23405}},
      // 0xFFFFFFFF × 214013 + 2531011 wraps to 2531011 - 214013 = 2316998, >> 16 = 35.
      {0xFFFFFFFFu, {35, 29739, 3374, 11141}},
  };
  for (const Case& c : cases) {
    plat::SRand(c.seed);
    EXPECT_EQ(Draw(static_cast<int>(c.expected.size())), c.expected) << "seed " << c.seed;
  }
  EXPECT_EQ(plat::kRandMax, 32767);
}

TEST(Random, EachThreadHasItsOwnSequenceStartingAtSeedOne) {
  plat::SRand(12345);
  const int mainFirst = plat::Rand();

  std::vector<int> fresh;
  std::vector<int> reseeded;
  std::thread worker([&] {
    fresh = Draw(3);
    plat::SRand(777);
    reseeded = Draw(2);
  });
  worker.join();

  EXPECT_EQ(fresh, (std::vector<int>{41, 18467, 6334})) << "a new thread starts as if seeded with 1";
  EXPECT_EQ(mainFirst, 7584);
  // The worker's draws and its SRand left this thread's sequence where it was.
  EXPECT_EQ(plat::Rand(), 19164);

  plat::SRand(777);
  EXPECT_EQ(Draw(2), reseeded) << "the same seed gives the same sequence on any thread";
}

} // namespace
