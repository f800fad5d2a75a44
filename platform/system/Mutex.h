#pragma once

#include "platform/system/ThreadSafety.h"
#include "platform/system/Wait.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

namespace plat {

// The system mutex of the game's "renderLock" and "cameraLock": owned by one thread at
// a time, which may wait on it again (each Wait needs its Release). Unlike a critical
// section it has timed waits, a release by a thread that does not own it is refused
// (false, nothing changes), and a name makes it one object for the whole process.
//
// A thread that ends while owning the mutex leaves it owned: waits on it time out.
//
// It is a lock to the thread-safety analysis, but Wait and Release carry no annotation:
// a timed wait may return without it and a release may be refused, which the analysis
// cannot tie to their results. A guard that waits without a time-out says what it holds.
class CAPABILITY("mutex") Mutex {
public:
  explicit Mutex(bool initiallyOwned = false);
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  // The process's mutex of that name, created (owned by the caller when
  // `initiallyOwned`) unless it exists; an existing one is returned as it is. It lives
  // while anyone holds it: opening a name nobody holds any more makes a new one. An
  // empty name gives a new unnamed mutex.
  static std::shared_ptr<Mutex> OpenNamed(std::string_view name, bool initiallyOwned = false);

  WaitResult Wait(std::uint32_t timeoutMs);
  // False, with nothing changed, when the calling thread does not own the mutex.
  bool Release();

private:
  std::mutex mutex_;
  std::condition_variable released_;
  std::uint64_t owner_ = 0; // the owner's token, 0 when free
  std::uint32_t count_ = 0;
};

} // namespace plat
