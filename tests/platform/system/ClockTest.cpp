/*
 * Checks the clock functions against a clock moved by hand and against the system's own. The
 * source they read is shared by the whole process, so a test that replaces it must put the system
 * clock back, which passing null does. The tests cover the 32-bit tick wrap, readings that advance
 * together, agreement with real time, and a change of source while another thread reads.
 */
#include "platform/system/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace {

// Installs a clock for one test and restores the system clock after it.
class InstalledClock {
public:
  // Hands over the address of the source, which must therefore outlive this object. The tests
  // declare the clock first, so it is destroyed last, after the system clock is back.
  explicit InstalledClock(plat::ClockSource& source) { plat::SetClockSource(&source); }
  ~InstalledClock() { plat::SetClockSource(nullptr); }
  InstalledClock(const InstalledClock&) = delete;
  InstalledClock& operator=(const InstalledClock&) = delete;
};

TEST(Clock, TickCountWrapsAndIntervalsSurviveTheWrap) {
  plat::ManualClock manual;
  const InstalledClock installed(manual);
  manual.SetTickCount(0xFFFFFFF0u);
  const std::uint32_t then = plat::TickCount();
  EXPECT_EQ(then, 0xFFFFFFF0u);
  // 0xFFFFFFF0 + 0x25 is 0x100000015, of which the 32-bit count keeps 0x15.
  manual.AdvanceMs(0x25);
  const std::uint32_t now = plat::TickCount();
  EXPECT_EQ(now, 0x15u);
  EXPECT_LT(now, then) << "wrapped";
  // Unsigned subtraction works modulo 2^32, so the interval comes out right although the later
  // reading is the smaller one.
  EXPECT_EQ(static_cast<std::uint32_t>(now - then), 0x25u);
}

TEST(Clock, ManualClockMovesEveryReadingTogether) {
  // At 3 counts a second the steps below are worth 4.5, 3 and 1.5 counts. Cutting each to a whole
  // number would give 8 instead of 9, so fractions have to be carried from step to step.
  for (const std::int64_t frequency :
       {std::int64_t{1'000'000'000}, std::int64_t{10'000'000}, std::int64_t{3}}) {
    SCOPED_TRACE(frequency);
    plat::ManualClock manual(frequency);
    const InstalledClock installed(manual);
    manual.SetCounter(1000);
    manual.SetTickCount(500);
    manual.SetUnixTime(1'700'000'000);
    EXPECT_EQ(plat::CounterFrequency(), frequency);

    manual.AdvanceMs(1500);
    plat::Sleep(1000); // advances instead of sleeping
    manual.AdvanceNs(500'000'000);
    EXPECT_EQ(plat::QueryCounter(), 1000 + 3 * frequency);
    // 500 at the start, then 1500 + 1000 + 500 ms. The same three seconds show in the counter and
    // in the Unix time.
    EXPECT_EQ(plat::TickCount(), 3500u);
    EXPECT_EQ(plat::UnixTime(), 1'700'000'003);

    // Setting one reading leaves the others where they are.
    manual.SetCounter(-5);
    EXPECT_EQ(plat::QueryCounter(), -5);
    EXPECT_EQ(plat::TickCount(), 3500u);
  }
}

TEST(Clock, SystemClockIsMonotonicAndAgreesWithRealTime) {
  EXPECT_EQ(plat::CounterFrequency(), 1'000'000'000);
  std::int64_t previous = plat::QueryCounter();
  for (int i = 0; i < 1000; ++i) {
    const std::int64_t now = plat::QueryCounter();
    ASSERT_GE(now, previous);
    previous = now;
  }

  const std::int64_t counterBefore = plat::QueryCounter();
  const std::uint32_t tickBefore = plat::TickCount();
  plat::Sleep(30);
  const std::int64_t counterElapsed = plat::QueryCounter() - counterBefore;
  const std::uint32_t tickElapsed = plat::TickCount() - tickBefore;
  EXPECT_GE(counterElapsed, 30 * plat::CounterFrequency() / 1000);
  // The upper limits are a full minute, because a sleep may last much longer than asked on a busy
  // machine.
  EXPECT_LT(counterElapsed, 60 * plat::CounterFrequency());
  EXPECT_GE(tickElapsed, 29u); // both ends cut to whole milliseconds
  EXPECT_LT(tickElapsed, 60'000u);

  const std::int64_t unix = plat::UnixTime();
  EXPECT_GT(unix, 1'577'836'800) << "after 2020";
  // The two clocks are read one after the other, so a second may begin in between; hence the
  // difference of 1.
  EXPECT_LE(std::abs(unix - static_cast<std::int64_t>(std::time(nullptr))), 1);
}

TEST(Clock, SourceMaySwitchWhileOtherThreadsRead) {
  plat::ManualClock manual;
  manual.SetTickCount(7);
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    // The values are dropped, as either source may answer; what matters is that reading during a
    // switch does no harm.
    while (!stop.load()) {
      plat::TickCount();
      plat::QueryCounter();
    }
  });
  for (int i = 0; i < 1000; ++i) {
    plat::SetClockSource(i % 2 == 0 ? &manual : nullptr);
  }
  stop.store(true);
  // The reader may still be using the manual clock, so it must end before that clock goes out of
  // scope.
  reader.join();
  plat::SetClockSource(nullptr);
  EXPECT_EQ(plat::CounterFrequency(), 1'000'000'000);
}

} // namespace
