#include "platform/system/Mutex.h"

#include <atomic>
#include <string>
#include <unordered_map>
#include <utility>

namespace plat {
namespace {

// Identifies the calling thread for ownership. Unlike a system thread ID it is never
// reused, so a new thread cannot inherit the mutex of one that ended while owning it.
std::uint64_t CallerToken() {
  static std::atomic<std::uint64_t> next{1};
  thread_local const std::uint64_t token = next.fetch_add(1, std::memory_order_relaxed);
  return token;
}

struct NamedMutexes {
  std::mutex mutex;
  std::unordered_map<std::string, std::weak_ptr<Mutex>> byName;
};

// Never destroyed, so that opening a name from a static destructor stays safe.
NamedMutexes& Registry() {
  static auto* const registry = new NamedMutexes;
  return *registry;
}

} // namespace

Mutex::Mutex(bool initiallyOwned) {
  if (initiallyOwned) {
    owner_ = CallerToken();
    count_ = 1;
  }
}

std::shared_ptr<Mutex> Mutex::OpenNamed(std::string_view name, bool initiallyOwned) {
  if (name.empty()) {
    return std::make_shared<Mutex>(initiallyOwned);
  }
  NamedMutexes& registry = Registry();
  const std::lock_guard lock(registry.mutex);
  std::string key(name);
  if (const auto found = registry.byName.find(key); found != registry.byName.end()) {
    if (std::shared_ptr<Mutex> existing = found->second.lock()) {
      return existing;
    }
  }
  // Names nobody holds any more (this one's old entry among them) are dropped here
  // rather than by the last holder, which would race with a new opening of the name.
  std::erase_if(registry.byName, [](const auto& entry) { return entry.second.expired(); });
  auto created = std::make_shared<Mutex>(initiallyOwned);
  registry.byName.emplace(std::move(key), created);
  return created;
}

WaitResult Mutex::Wait(std::uint32_t timeoutMs) {
  const std::uint64_t self = CallerToken();
  const WaitDeadline deadline(timeoutMs);
  std::unique_lock lock(mutex_);
  if (owner_ == self) {
    ++count_;
    return WaitResult::Signaled;
  }
  if (!deadline.Wait(released_, lock, [this] { return owner_ == 0; })) {
    return WaitResult::TimedOut;
  }
  owner_ = self;
  count_ = 1;
  return WaitResult::Signaled;
}

bool Mutex::Release() {
  const std::lock_guard lock(mutex_);
  if (owner_ != CallerToken()) {
    return false;
  }
  if (--count_ == 0) {
    owner_ = 0;
    released_.notify_one();
  }
  return true;
}

} // namespace plat
