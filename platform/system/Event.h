#pragma once

#include "platform/system/Wait.h"

#include <cstdint>
#include <mutex>
#include <span>

namespace plat {

namespace detail {
struct EventWaitNode;
} // namespace detail

enum class EventReset {
  Auto,  // a wait that returns with the event consumes it: one waiter per Set
  Manual // stays set until Reset; a Set releases every waiter
};

// A signal that threads wait on, alone or with others (WaitAny).
//
// A waiter that finds nothing set registers itself on each event it waits for. Set hands
// the signal straight to registered waiters under the event's lock: an auto-reset event
// goes to the first waiter still free to take it (and is consumed by it alone), a manual
// one to all of them. So a Set never falls between a waiter's look and its sleep, a
// waiter never consumes an auto-reset event that it does not return, and a Set followed
// at once by Reset still releases everyone who was waiting at the time of the Set.
//
// An event must outlive every wait on it.
class Event {
public:
  Event(EventReset reset, bool initiallySet) : manual_(reset == EventReset::Manual), set_(initiallySet) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  WaitResult Wait(std::uint32_t timeoutMs);

  bool IsManualReset() const { return manual_; }

private:
  friend int WaitAny(std::span<Event* const> events, std::uint32_t timeoutMs);

  // Both with mutex_ held.
  void Link(detail::EventWaitNode& node);
  void Unlink(detail::EventWaitNode& node);

  const bool manual_;
  std::mutex mutex_;
  bool set_;
  // Waiters registered on this event, oldest first.
  detail::EventWaitNode* first_ = nullptr;
  detail::EventWaitNode* last_ = nullptr;
};

// Waits until one of `events` is set and returns its index; when several are set, the
// lowest index wins. Returns kWaitAnyTimedOut when the time-out passes first and
// kWaitAnyFailed for an empty list, a null entry or more than kMaxWaitObjects entries.
// Only the returned event is consumed (when it is auto-reset).
int WaitAny(std::span<Event* const> events, std::uint32_t timeoutMs);

} // namespace plat
