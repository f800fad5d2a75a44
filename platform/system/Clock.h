#pragma once

#include <cstdint>
#include <mutex>

namespace plat {

// Where the clocks below come from. The system one reads the monotonic clock (counter
// and tick count) and the wall clock (Unix time); a test installs its own.
class ClockSource {
public:
  virtual ~ClockSource() = default;
  virtual std::int64_t Counter() = 0;
  virtual std::int64_t Frequency() = 0; // counter ticks per second, constant
  virtual std::uint32_t TickCount() = 0;
  virtual std::int64_t UnixTime() = 0;
  virtual void Sleep(std::uint32_t ms) = 0;
};

// Installs the source that the functions below read; null restores the system clock.
// May be called while other threads read the clock; the source must outlive every read
// of it (uninstall it before destroying it, once the threads reading it have stopped).
void SetClockSource(ClockSource* source);

// The high-resolution counter: nanoseconds of the monotonic clock on the system source,
// so CounterFrequency() is 1'000'000'000 there.
std::int64_t QueryCounter();
std::int64_t CounterFrequency();
// Milliseconds of the monotonic clock (since boot) cut to 32 bits: it wraps to 0 after
// about 49.7 days, so intervals are taken as unsigned differences (now - then).
std::uint32_t TickCount();
// Seconds since 1970-01-01 UTC, from the wall clock.
std::int64_t UnixTime();
// Sleeps at least `ms` milliseconds; 0 gives up the rest of the time slice and
// kWaitInfinite sleeps for ever.
void Sleep(std::uint32_t ms);

// A test clock that moves only when told to. It starts at zero (counter, tick count and
// Unix time) unless set. Every reading derives from one elapsed time, so Advance moves
// all three together; the setters place one reading without touching the others.
// Sleep advances the clock by the time asked for instead of waiting, and yields so that
// a loop paced by sleeps lets other threads run. Safe to use from several threads.
class ManualClock final : public ClockSource {
public:
  explicit ManualClock(std::int64_t frequency = 1'000'000'000);

  std::int64_t Counter() override;
  std::int64_t Frequency() override { return frequency_; }
  std::uint32_t TickCount() override;
  std::int64_t UnixTime() override;
  void Sleep(std::uint32_t ms) override;

  void AdvanceMs(std::uint32_t ms) { AdvanceNs(std::int64_t{ms} * 1'000'000); }
  void AdvanceNs(std::int64_t ns);
  void SetCounter(std::int64_t counter);
  void SetTickCount(std::uint32_t tick);
  void SetUnixTime(std::int64_t seconds);

private:
  std::mutex mutex_;
  const std::int64_t frequency_;
  std::int64_t elapsedNs_ = 0;
  std::int64_t counterBase_ = 0;
  std::uint32_t tickBase_ = 0;
  std::int64_t unixBase_ = 0;
};

} // namespace plat
