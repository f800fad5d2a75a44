#pragma once

#include <mutex>

#include "platform/system/ThreadSafety.h"

namespace plat {

// A lock that the thread holding it may take again; each Enter needs its Leave.
// Leave by a thread that does not hold it is a fault of the caller that nothing checks
// (use Mutex where that must be refused).
//
// The standard lock names (lock, unlock, try_lock) are there too, so the class works
// with std::scoped_lock and std::unique_lock as well as with CriticalSectionLock.
//
// The thread-safety analysis counts it as held once: code that enters it again while
// holding it is outside what the analysis can check.
class CAPABILITY("critical section") CriticalSection {
public:
  CriticalSection() = default;
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void Enter() ACQUIRE();
  void Leave() RELEASE();
  // Takes the lock when it is free or already ours; never waits.
  bool TryEnter() TRY_ACQUIRE(true);

  void lock() ACQUIRE() { Enter(); }
  void unlock() RELEASE() { Leave(); }
  bool try_lock() TRY_ACQUIRE(true) { return TryEnter(); }

private:
  std::recursive_mutex mutex_;
};

// Holds a critical section for the lifetime of the guard.
class [[nodiscard]] SCOPED_CAPABILITY CriticalSectionLock {
public:
  explicit CriticalSectionLock(CriticalSection& section) ACQUIRE(section) : section_(section) {
    section_.Enter();
  }
  ~CriticalSectionLock() RELEASE() { section_.Leave(); }
  CriticalSectionLock(const CriticalSectionLock&) = delete;
  CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

private:
  CriticalSection& section_;
};

} // namespace plat
