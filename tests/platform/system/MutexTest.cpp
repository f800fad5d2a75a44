/*
 * Checks plat::Mutex, a lock that its owner may take repeatedly and that can be shared by name.
 * Ownership belongs to a thread, so a test holds the mutex on its own thread and uses
 * WaitFromOtherThread to see whether it is free. The named tests check when two opens give the
 * same object and when a name starts afresh.
 */
#include "platform/system/Mutex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

using plat::Mutex;
using plat::WaitResult;

// What a Wait from another thread gets (a success is released again at once).
WaitResult WaitFromOtherThread(Mutex& mutex, std::uint32_t timeoutMs) {
  // Starts as Failed, so no test can take an unset result for an answer.
  WaitResult result = WaitResult::Failed;
  std::thread([&] {
    result = mutex.Wait(timeoutMs);
    // The release has to happen on this thread, because the mutex accepts it from its owner alone.
    if (result == WaitResult::Signaled) {
      mutex.Release();
    }
  }).join();
  return result;
}

TEST(Mutex, OwnerMayWaitAgainAndNeedsAReleasePerWait) {
  Mutex mutex;
  ASSERT_EQ(mutex.Wait(0), WaitResult::Signaled);
  ASSERT_EQ(mutex.Wait(plat::kWaitInfinite), WaitResult::Signaled);
  // The mutex is now held twice, so it takes two releases before another thread can get it.
  EXPECT_EQ(WaitFromOtherThread(mutex, 0), WaitResult::TimedOut);
  EXPECT_TRUE(mutex.Release());
  EXPECT_EQ(WaitFromOtherThread(mutex, 0), WaitResult::TimedOut) << "still held once";
  EXPECT_TRUE(mutex.Release());
  EXPECT_EQ(WaitFromOtherThread(mutex, 0), WaitResult::Signaled);
  EXPECT_FALSE(mutex.Release()) << "a free mutex has nothing to release";
}

TEST(Mutex, ReleaseByAnotherThreadFailsAndChangesNothing) {
  Mutex mutex(/*initiallyOwned=*/true);
  // Starts as true, so the refusal must come from Release.
  bool released = true;
  std::thread([&] { released = mutex.Release(); }).join();
  EXPECT_FALSE(released);
  EXPECT_EQ(WaitFromOtherThread(mutex, 0), WaitResult::TimedOut) << "the owner still holds it";
  EXPECT_TRUE(mutex.Release());
  EXPECT_EQ(WaitFromOtherThread(mutex, 0), WaitResult::Signaled);
}

TEST(Mutex, TimedWaitOnAHeldMutexTimesOut) {
  Mutex mutex(/*initiallyOwned=*/true);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitFromOtherThread(mutex, 40), WaitResult::TimedOut);
  // Just the lower bound is checked. The time includes starting the thread, and a slow machine may
  // take much longer.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
  EXPECT_TRUE(mutex.Release());
}

TEST(Mutex, WaiterGetsItWhenTheOwnerReleases) {
  Mutex mutex(/*initiallyOwned=*/true);
  WaitResult result = WaitResult::Failed;
  std::thread waiter([&] {
    // Ten seconds is a bound, not a delay: if the release never reached the waiter, the test would
    // fail instead of hanging.
    result = mutex.Wait(10'000);
    if (result == WaitResult::Signaled) {
      mutex.Release();
    }
  });
  // Gives the waiter time to block first. The expected result is the same if it starts late and
  // finds the mutex free.
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(mutex.Release());
  waiter.join();
  EXPECT_EQ(result, WaitResult::Signaled);
}

TEST(Mutex, NamedMutexIsOneObjectPerName) {
  const std::shared_ptr<Mutex> render = Mutex::OpenNamed("renderLock");
  const std::shared_ptr<Mutex> renderAgain = Mutex::OpenNamed("renderLock", /*initiallyOwned=*/true);
  const std::shared_ptr<Mutex> camera = Mutex::OpenNamed("cameraLock");
  ASSERT_TRUE(render && renderAgain && camera);
  EXPECT_EQ(render, renderAgain);
  EXPECT_NE(render, camera);
  // Both temporaries live until the comparison is done, so different pointers mean two separate
  // objects.
  EXPECT_NE(Mutex::OpenNamed(""), Mutex::OpenNamed("")) << "no name, no sharing";

  // Opening an existing one ignores the request to own it; ownership is shared by every opener.
  EXPECT_EQ(WaitFromOtherThread(*renderAgain, 0), WaitResult::Signaled);
  ASSERT_EQ(render->Wait(0), WaitResult::Signaled);
  std::shared_ptr<Mutex> fromOtherThread;
  WaitResult other = WaitResult::Failed;
  std::thread([&] {
    fromOtherThread = Mutex::OpenNamed("renderLock");
    other = fromOtherThread->Wait(0);
  }).join();
  EXPECT_EQ(fromOtherThread, render);
  EXPECT_EQ(other, WaitResult::TimedOut);
  // Taken through `render` and released through `renderAgain`, which works because both point to
  // the same mutex.
  EXPECT_TRUE(renderAgain->Release());
}

TEST(Mutex, NamedMutexNobodyHoldsIsMadeAfresh) {
  // Drops the only pointer while the mutex is still owned. The name must not keep that object
  // alive, or the wait below would time out.
  Mutex::OpenNamed("heldOnce", /*initiallyOwned=*/true).reset();
  const std::shared_ptr<Mutex> fresh = Mutex::OpenNamed("heldOnce");
  EXPECT_EQ(WaitFromOtherThread(*fresh, 0), WaitResult::Signaled) << "not the owned one that was dropped";
}

TEST(Mutex, CountsExactlyUnderContention) {
  constexpr int kThreads = 4, kRounds = 2000;
  const std::shared_ptr<Mutex> mutex = Mutex::OpenNamed("counterLock");
  // A plain int on purpose: the mutex is its only protection, so a lapse in exclusion can show up
  // as a total below 8000.
  int counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        if (mutex->Wait(plat::kWaitInfinite) == WaitResult::Signaled) {
          mutex->Wait(0); // re-entered, released twice below
          ++counter;
          mutex->Release();
          mutex->Release();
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
