#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/system/CriticalSection.h"

// The game's callbacks that a registry runs outside its lock, so that a cancellation can
// wait for those already running: once it returns, the caller may free what they use.
// Every call goes through its owner's lock `Lock`; `depth` is the owner's own count of
// its callbacks running on the calling thread, which never waits for itself.
class SndRunningCallbacks {
public:
  using Lock = std::unique_lock<plat::CriticalSection>;

  // Runs `call` with the lock let go, listed under `key` from before the lock goes, so
  // that a canceller that takes the lock after this point waits for it.
  template <class Call> void Run(Lock& lock, const void* key, uint32_t& depth, Call&& call) {
    Running self{key, ++m_lastTicket, m_running};
    m_running = &self;
    lock.unlock();
    ++depth;
    call();
    --depth;
    lock.lock();
    Running** link = &m_running;
    while (*link != &self) {
      link = &(*link)->pNext;
    }
    *link = self.pNext;
    if (m_numWaiting > 0) {
      m_done.notify_all();
    }
  }

  // Waits, under the lock, for the calls already running whose key `matches` accepts;
  // at once inside one of the owner's callbacks on this thread. The calls that start
  // later are not waited for: waiting for them too could go on for as long as other
  // threads keep delivering.
  template <class Matches> void WaitForStarted(Lock& lock, uint32_t depth, Matches&& matches) {
    if (depth != 0) {
      return;
    }
    const uint64_t last = m_lastTicket;
    const auto startedBefore = [&] {
      for (const Running* running = m_running; running != nullptr; running = running->pNext) {
        if (running->ticket <= last && matches(running->key)) {
          return true;
        }
      }
      return false;
    };
    ++m_numWaiting;
    m_done.wait(lock, [&] { return !startedBefore(); });
    --m_numWaiting;
  }

private:
  // A call being run, on its running thread's stack.
  struct Running {
    const void* key;
    uint64_t ticket;
    Running* pNext;
  };

  Running* m_running = nullptr;
  uint64_t m_lastTicket = 0;
  uint32_t m_numWaiting = 0;
  std::condition_variable_any m_done;
};
