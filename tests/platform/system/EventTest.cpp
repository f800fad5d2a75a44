#include "platform/system/Event.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using plat::Event;
using plat::EventReset;
using plat::WaitResult;

// Long enough never to pass on a loaded machine unless something is lost.
constexpr std::uint32_t kLong = 10'000;

TEST(Event, AutoAndManualResetFollowTheirKind) {
  struct Case {
    EventReset reset;
    bool initiallySet;
    WaitResult first, second; // two polls in a row
  };
  const Case cases[] = {
      {EventReset::Auto, false, WaitResult::TimedOut, WaitResult::TimedOut},
      {EventReset::Auto, true, WaitResult::Signaled, WaitResult::TimedOut},
      {EventReset::Manual, false, WaitResult::TimedOut, WaitResult::TimedOut},
      {EventReset::Manual, true, WaitResult::Signaled, WaitResult::Signaled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "manual " << (c.reset == EventReset::Manual) << ", set " << c.initiallySet);
    Event event(c.reset, c.initiallySet);
    EXPECT_EQ(event.IsManualReset(), c.reset == EventReset::Manual);
    EXPECT_EQ(event.Wait(0), c.first);
    EXPECT_EQ(event.Wait(0), c.second);

    // Set behaves as being created set; Reset clears either kind.
    event.Set();
    event.Set(); // a second Set does not count twice
    EXPECT_EQ(event.Wait(0), WaitResult::Signaled);
    EXPECT_EQ(event.Wait(0), c.reset == EventReset::Manual ? WaitResult::Signaled : WaitResult::TimedOut);
    event.Set();
    event.Reset();
    EXPECT_EQ(event.Wait(0), WaitResult::TimedOut);
  }
}

TEST(Event, TimedWaitTimesOutAfterItsTime) {
  Event event(EventReset::Manual, false);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(event.Wait(40), WaitResult::TimedOut);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));

  Event* const both[] = {&event, &event};
  const auto again = std::chrono::steady_clock::now();
  EXPECT_EQ(plat::WaitAny(both, 40), plat::kWaitAnyTimedOut);
  EXPECT_GE(std::chrono::steady_clock::now() - again, std::chrono::milliseconds(40));
}

TEST(Event, WaitAnyReturnsLowestSetAndConsumesOnlyThat) {
  Event auto0(EventReset::Auto, false), manual1(EventReset::Manual, false), auto2(EventReset::Auto, false),
      auto3(EventReset::Auto, false);
  Event* const events[] = {&auto0, &manual1, &auto2, &auto3};

  auto3.Set();
  auto2.Set();
  EXPECT_EQ(plat::WaitAny(events, 0), 2);
  EXPECT_EQ(plat::WaitAny(events, kLong), 3) << "the event not returned is still set";
  EXPECT_EQ(plat::WaitAny(events, 0), plat::kWaitAnyTimedOut);

  manual1.Set();
  auto0.Set();
  auto3.Set();
  EXPECT_EQ(plat::WaitAny(events, 0), 0);
  EXPECT_EQ(plat::WaitAny(events, 0), 1);
  EXPECT_EQ(plat::WaitAny(events, 0), 1) << "a manual-reset event stays set";
  manual1.Reset();
  EXPECT_EQ(plat::WaitAny(events, 0), 3);
  EXPECT_EQ(plat::WaitAny(events, 0), plat::kWaitAnyTimedOut);
}

TEST(Event, WaitAnyRefusesWhatItCannotWaitOn) {
  Event event(EventReset::Manual, true);
  EXPECT_EQ(plat::WaitAny({}, 0), plat::kWaitAnyFailed);
  Event* const withNull[] = {&event, nullptr};
  EXPECT_EQ(plat::WaitAny(withNull, 0), plat::kWaitAnyFailed);
  const std::vector<Event*> tooMany(plat::kMaxWaitObjects + 1, &event);
  EXPECT_EQ(plat::WaitAny(tooMany, 0), plat::kWaitAnyFailed);
  const std::vector<Event*> most(plat::kMaxWaitObjects, &event);
  EXPECT_EQ(plat::WaitAny(most, 0), 0);
}

// Waits until `count` reaches `expected`, for at most kLong.
bool ReachesCount(const std::atomic<int>& count, int expected) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLong);
  while (count.load() < expected) {
    if (std::chrono::steady_clock::now() > until) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(Event, AutoResetSetReleasesExactlyOneWaiter) {
  constexpr int kWaiters = 4;
  Event event(EventReset::Auto, false);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < kWaiters; ++i) {
    waiters.emplace_back([&] {
      if (event.Wait(kLong) == WaitResult::Signaled) {
        ++released;
      }
    });
  }
  for (int n = 1; n <= kWaiters; ++n) {
    event.Set();
    if (!ReachesCount(released, n)) {
      ADD_FAILURE() << "a Set was lost";
      break;
    }
    // A second waiter released by the same Set would show up here.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(released.load(), n);
  }
  for (std::thread& t : waiters) {
    t.join();
  }
  EXPECT_EQ(event.Wait(0), WaitResult::TimedOut) << "every Set was consumed by the waiter it released";
}

TEST(Event, ManualResetSetReleasesEveryWaiter) {
  constexpr int kWaiters = 4;
  Event event(EventReset::Manual, false);
  Event other(EventReset::Auto, false);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < kWaiters; ++i) {
    waiters.emplace_back([&, i] {
      // Half of them wait on it among others.
      Event* const both[] = {&other, &event};
      const bool woke =
          i % 2 == 0 ? event.Wait(kLong) == WaitResult::Signaled : plat::WaitAny(both, kLong) == 1;
      if (woke) {
        ++released;
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  event.Set();
  for (std::thread& t : waiters) {
    t.join();
  }
  EXPECT_EQ(released.load(), kWaiters);
  EXPECT_EQ(event.Wait(0), WaitResult::Signaled);
}

// A producer sets one of three events at an arbitrary point of the consumer's WaitAny
// (before it, while it registers, while it sleeps); the consumer must get exactly that
// one, consume it, and find the others unset.
TEST(Event, SetRacingWithWaitAnyIsNeverLost) {
  constexpr int kRounds = 2000;
  std::array<Event, 3> events{Event(EventReset::Auto, false), Event(EventReset::Auto, false),
                              Event(EventReset::Auto, false)};
  Event* const list[] = {&events[0], &events[1], &events[2]};
  Event ack(EventReset::Auto, false);
  std::atomic<int> expected{-1};
  std::atomic<int> failures{0};
  std::atomic<bool> stop{false};

  std::thread consumer([&] {
    for (int round = 0; round < kRounds && !stop.load(); ++round) {
      const int got = plat::WaitAny(list, kLong);
      if (got != expected.load() || plat::WaitAny(list, 0) != plat::kWaitAnyTimedOut) {
        ++failures;
      }
      ack.Set();
    }
  });
  for (int round = 0; round < kRounds; ++round) {
    const int which = (round * 7) % 3;
    expected.store(which);
    events[static_cast<std::size_t>(which)].Set();
    if (round % 5 == 0) {
      std::this_thread::yield(); // now and then let the consumer go to sleep first
    }
    if (ack.Wait(kLong) != WaitResult::Signaled) {
      ADD_FAILURE() << "lost in round " << round;
      stop.store(true);
      break;
    }
  }
  consumer.join();
  EXPECT_EQ(failures.load(), 0);
}

// The first and the last of a long list set back to back, in either order, while a
// thread waits on the list: it returns one of them and must leave the other one set,
// even when the first one's signal reached it while it was still registering. The
// setter spins rather than sleeps, and waits a little longer each round, so that its
// Sets fall at every stage of the waiter's registration.
TEST(Event, WaitAnyDoesNotConsumeWhatItDoesNotReturn) {
  constexpr int kRounds = 2000;
  std::vector<std::unique_ptr<Event>> owned;
  std::vector<Event*> list;
  for (std::size_t i = 0; i < plat::kMaxWaitObjects; ++i) {
    owned.push_back(std::make_unique<Event>(EventReset::Auto, false));
    list.push_back(owned.back().get());
  }
  const int last = static_cast<int>(list.size()) - 1;
  std::atomic<int> started{-1};
  std::atomic<bool> stop{false};
  Event done(EventReset::Auto, false);

  std::thread setter([&] {
    for (int round = 0; round < kRounds; ++round) {
      while (started.load() != round) {
        if (stop.load()) {
          return;
        }
        std::this_thread::yield();
      }
      std::atomic<int> spin{0};
      while (spin.fetch_add(1, std::memory_order_relaxed) < round % 200 * 4) {
      }
      list[round % 2 == 0 ? 0 : last]->Set();
      list[round % 2 == 0 ? last : 0]->Set();
      done.Set();
    }
  });
  for (int round = 0; round < kRounds; ++round) {
    started.store(round);
    const int got = plat::WaitAny(list, kLong);
    const bool ok = (got == 0 || got == last) && done.Wait(kLong) == WaitResult::Signaled &&
                    list[got]->Wait(0) == WaitResult::TimedOut &&
                    list[last - got]->Wait(0) == WaitResult::Signaled;
    if (!ok) {
      ADD_FAILURE() << "round " << round << " returned " << got;
      break;
    }
  }
  stop.store(true);
  setter.join();
}

} // namespace
