#include "platform/system/Event.h"

#include <array>
#include <condition_variable>

namespace plat {
namespace {

constexpr int kFree = -1;
constexpr int kGaveUp = -2;

} // namespace

namespace detail {

// One call of WaitAny, on its caller's stack.
struct EventWaiter {
  std::mutex mutex;
  std::condition_variable wake;
  // The index of the event whose signal now belongs to this waiter, kFree while it has
  // none, kGaveUp once it stopped waiting.
  int taken = kFree;
};

// The waiter's place in one event's list.
struct EventWaitNode {
  EventWaiter* waiter;
  int index;
  EventWaitNode* prev;
  EventWaitNode* next;
};

} // namespace detail

namespace {

// Gives the signal of event `index` to the waiter unless it already holds one or has
// given up. The caller holds that event's lock, and the waiter takes the same lock to
// unregister before it returns, so the waiter is still alive here.
bool Claim(detail::EventWaiter& waiter, int index) {
  const std::lock_guard lock(waiter.mutex);
  if (waiter.taken != kFree) {
    return false;
  }
  waiter.taken = index;
  waiter.wake.notify_one();
  return true;
}

} // namespace

void Event::Link(detail::EventWaitNode& node) {
  node.prev = last_;
  node.next = nullptr;
  (last_ != nullptr ? last_->next : first_) = &node;
  last_ = &node;
}

void Event::Unlink(detail::EventWaitNode& node) {
  (node.prev != nullptr ? node.prev->next : first_) = node.next;
  (node.next != nullptr ? node.next->prev : last_) = node.prev;
}

void Event::Set() {
  const std::lock_guard lock(mutex_);
  for (detail::EventWaitNode* node = first_; node != nullptr; node = node->next) {
    if (Claim(*node->waiter, node->index) && !manual_) {
      return; // handed over: the waiter that took it has consumed it
    }
  }
  set_ = true;
}

void Event::Reset() {
  const std::lock_guard lock(mutex_);
  set_ = false;
}

WaitResult Event::Wait(std::uint32_t timeoutMs) {
  Event* const self[] = {this};
  return WaitAny(self, timeoutMs) == 0 ? WaitResult::Signaled : WaitResult::TimedOut;
}

int WaitAny(std::span<Event* const> events, std::uint32_t timeoutMs) {
  if (events.empty() || events.size() > kMaxWaitObjects) {
    return kWaitAnyFailed;
  }
  for (const Event* event : events) {
    if (event == nullptr) {
      return kWaitAnyFailed;
    }
  }
  const WaitDeadline deadline(timeoutMs);
  const bool poll = timeoutMs == 0;
  detail::EventWaiter waiter;
  std::array<detail::EventWaitNode, kMaxWaitObjects> nodes;
  std::size_t linked = 0;

  // Look at the events in order, registering on each one found unset. An event set in
  // the meantime either shows up in this look or finds us registered; one that finds us
  // registered may already have given us its signal, which then takes precedence over a
  // later event found set here.
  for (std::size_t i = 0; i < events.size(); ++i) {
    Event& event = *events[i];
    const std::lock_guard lock(event.mutex_);
    if (event.set_) {
      if (Claim(waiter, static_cast<int>(i)) && !event.manual_) {
        event.set_ = false;
      }
      break;
    }
    if (!poll) {
      nodes[i] = {&waiter, static_cast<int>(i), nullptr, nullptr};
      event.Link(nodes[i]);
      linked = i + 1;
    }
  }

  int taken;
  {
    std::unique_lock lock(waiter.mutex);
    if (!poll) {
      deadline.Wait(waiter.wake, lock, [&waiter] { return waiter.taken != kFree; });
    }
    if (waiter.taken == kFree) {
      waiter.taken = kGaveUp; // from here on no Set hands us anything
    }
    taken = waiter.taken;
  }
  for (std::size_t i = 0; i < linked; ++i) {
    Event& event = *events[i];
    const std::lock_guard lock(event.mutex_);
    event.Unlink(nodes[i]);
  }
  return taken == kGaveUp ? kWaitAnyTimedOut : taken;
}

} // namespace plat
