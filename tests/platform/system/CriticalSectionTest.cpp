/*
 * Checks that a holder can enter the section repeatedly while other threads stay out, and that its
 * two lock styles exclude each other.
 */
#include "platform/system/CriticalSection.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace {

// Needs its own thread because the holder's TryEnter would succeed; join() makes reading `entered`
// race-free, and a successful probe leaves again.
bool TryFromOtherThread(plat::CriticalSection& section) {
  bool entered = false;
  std::thread([&] {
    if (section.TryEnter()) {
      entered = true;
      section.Leave();
    }
  }).join();
  return entered;
}

// The analysis counts a lock as held once: entering again is what this checks.
void EnterAgainWhileHeld(plat::CriticalSection& section) NO_THREAD_SAFETY_ANALYSIS {
  section.Enter();
  EXPECT_TRUE(section.TryEnter());
  {
    const plat::CriticalSectionLock lock(section);
    EXPECT_FALSE(TryFromOtherThread(section));
  }
  // The guard's exit took the depth from 3 to 2, so this Leave makes it 1 and others are still
  // refused.
  section.Leave();
  EXPECT_FALSE(TryFromOtherThread(section)) << "entered once more than left";
  section.Leave();
  EXPECT_TRUE(TryFromOtherThread(section));
}

TEST(CriticalSection, HolderMayEnterAgainAndOthersWaitForTheLastLeave) {
  plat::CriticalSection section;
  EnterAgainWhileHeld(section);
}

TEST(CriticalSection, GuardsACounterWithEitherKindOfLock) {
  constexpr int kThreads = 4, kRounds = 5000;
  plat::CriticalSection section;
  int counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        if (t % 2 == 0) {
          const plat::CriticalSectionLock lock(section);
          ++counter;
        } else {
          // Uses the section's own lock() and unlock(); a lost increment between odd and even
          // threads would leave the total below 4 * 5000 = 20000.
          const std::scoped_lock lock(section);
          ++counter;
        }
      }
    });
  }
  for (std::thread& t : threads) {
    t.join();
  }
  EXPECT_EQ(counter, kThreads * kRounds);
}

} // namespace
