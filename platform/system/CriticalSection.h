#pragma once

#include <mutex>

namespace plat {

// A lock that the thread holding it may take again; each Enter needs its Leave.
// Leave by a thread that does not hold it is a fault of the caller that nothing checks
// (use Mutex where that must be refused).
//
// The standard lock names (lock, unlock, try_lock) are there too, so the class works
// with std::scoped_lock and std::unique_lock as well as with CriticalSectionLock.
class CriticalSection {
public:
  CriticalSection() = default;
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void Enter();
  void Leave();
  // Takes the lock when it is free or already ours; never waits.
  bool TryEnter();

  void lock() { Enter(); }
  void unlock() { Leave(); }
  bool try_lock() { return TryEnter(); }

private:
  std::recursive_mutex mutex_;
};

// Holds a critical section for the lifetime of the guard.
class [[nodiscard]] CriticalSectionLock {
public:
  explicit CriticalSectionLock(CriticalSection& section) : section_(section) { section_.Enter(); }
  ~CriticalSectionLock() { section_.Leave(); }
  CriticalSectionLock(const CriticalSectionLock&) = delete;
  CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

private:
  CriticalSection& section_;
};

} // namespace plat
