/*
 * Forwards the free clock functions through one atomic pointer to the installed source, which is
 * the system clock until SetClockSource changes it. ManualClock keeps one elapsed time and a base
 * for each reading: a reading is its base plus the elapsed time in its own unit, and a setter
 * solves that sum for the base. The mutex keeps base and elapsed time consistent with each other.
 */
#include "platform/system/Clock.h"

#include "platform/system/Wait.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace plat {
namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;
constexpr std::int64_t kNsPerMs = 1'000'000;

// Nanoseconds in ticks of `frequency`, without overflowing on the way.
std::int64_t NsToTicks(std::int64_t ns, std::int64_t frequency) {
  // At 1'000'000'000 ticks per second a 64-bit product would overflow after about 9.2 seconds. The
  // division truncates: 1500 ns at 1'000'000 ticks per second is 1 tick.
  return static_cast<std::int64_t>(static_cast<__int128>(ns) * frequency / kNsPerSecond);
}

class SystemClock final : public ClockSource {
public:
  std::int64_t Counter() override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  std::int64_t Frequency() override { return kNsPerSecond; }
  std::uint32_t TickCount() override {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<std::uint32_t>(ms.count());
  }
  std::int64_t UnixTime() override {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
  void Sleep(std::uint32_t ms) override {
    if (ms == 0) {
      std::this_thread::yield();
      return;
    }
    // Passed on as a number of milliseconds, this value would end after a finite wait, hence the
    // endless loop.
    if (ms == kWaitInfinite) {
      for (;;) {
        std::this_thread::sleep_for(std::chrono::hours(24));
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
};

// Both are constant-initialized, so static initializers in other files can already read the clock.
constinit SystemClock g_systemClock;
constinit std::atomic<ClockSource*> g_source{&g_systemClock};

ClockSource& Source() {
  return *g_source.load(std::memory_order_acquire);
}

} // namespace

void SetClockSource(ClockSource* source) {
  // The release pairs with the acquire in Source(): a thread that sees the new pointer also sees
  // the source fully constructed.
  g_source.store(source != nullptr ? source : &g_systemClock, std::memory_order_release);
}

std::int64_t QueryCounter() {
  return Source().Counter();
}
std::int64_t CounterFrequency() {
  return Source().Frequency();
}
std::uint32_t TickCount() {
  return Source().TickCount();
}
std::int64_t UnixTime() {
  return Source().UnixTime();
}
void Sleep(std::uint32_t ms) {
  Source().Sleep(ms);
}

ManualClock::ManualClock(std::int64_t frequency) : frequency_(frequency > 0 ? frequency : kNsPerSecond) {}

std::int64_t ManualClock::Counter() {
  const std::lock_guard lock(mutex_);
  return counterBase_ + NsToTicks(elapsedNs_, frequency_);
}

std::uint32_t ManualClock::TickCount() {
  const std::lock_guard lock(mutex_);
  return tickBase_ + static_cast<std::uint32_t>(elapsedNs_ / kNsPerMs);
}

std::int64_t ManualClock::UnixTime() {
  const std::lock_guard lock(mutex_);
  return unixBase_ + elapsedNs_ / kNsPerSecond;
}

void ManualClock::Sleep(std::uint32_t ms) {
  AdvanceMs(ms);
  std::this_thread::yield();
}

void ManualClock::AdvanceNs(std::int64_t ns) {
  const std::lock_guard lock(mutex_);
  elapsedNs_ += ns;
}

void ManualClock::SetCounter(std::int64_t counter) {
  const std::lock_guard lock(mutex_);
  counterBase_ = counter - NsToTicks(elapsedNs_, frequency_);
}

void ManualClock::SetTickCount(std::uint32_t tick) {
  const std::lock_guard lock(mutex_);
  // Unsigned wrap-around is intended: setting 1000 with 5000 ms elapsed stores 4294963296, and
  // adding 5000 again reads 1000.
  tickBase_ = tick - static_cast<std::uint32_t>(elapsedNs_ / kNsPerMs);
}

void ManualClock::SetUnixTime(std::int64_t seconds) {
  const std::lock_guard lock(mutex_);
  // The part of a second already elapsed is kept: set at 1.5 s, the reading moves on after another
  // 0.5 s.
  unixBase_ = seconds - elapsedNs_ / kNsPerSecond;
}

} // namespace plat
