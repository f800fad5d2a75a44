#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace plat {

// A time-out of kWaitInfinite waits for as long as it takes; 0 only looks.
inline constexpr std::uint32_t kWaitInfinite = 0xFFFFFFFF;

enum class WaitResult { Signaled, TimedOut, Failed };

// What a wait on several objects returns when none was signalled in time, or when it
// could not wait at all (no objects, a null one, or more than kMaxWaitObjects).
inline constexpr int kWaitAnyTimedOut = -1;
inline constexpr int kWaitAnyFailed = -2;
inline constexpr std::size_t kMaxWaitObjects = 64;

// A time-out turned into a point on the monotonic clock, so that a waiter woken early
// (spuriously, or to look again) sleeps only for what is left. Time-outs always run on
// real time: the replaceable clock of Clock.h does not pace them.
class WaitDeadline {
public:
  explicit WaitDeadline(std::uint32_t timeoutMs)
      : infinite_(timeoutMs == kWaitInfinite),
        at_(std::chrono::steady_clock::now() + std::chrono::milliseconds(infinite_ ? 0 : timeoutMs)) {}

  // Waits on `cv` until `ready()` holds or the deadline passes; returns ready().
  template <class Predicate>
  bool Wait(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Predicate ready) const {
    if (infinite_) {
      cv.wait(lock, ready);
      return true;
    }
    return cv.wait_until(lock, at_, ready);
  }

private:
  bool infinite_;
  std::chrono::steady_clock::time_point at_;
};

} // namespace plat
