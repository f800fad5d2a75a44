#pragma once

#include "platform/net/NetNameLookup.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <netdb.h>

namespace quill::test {

// A name server that does not answer: while one of these is in scope every name lookup
// the platform makes waits until the test releases it, and then answers with the
// loopback address (as the system's lookup of "127.0.0.1" gives it). Leaving the scope
// releases the lookups and waits until none runs any more.
class HangingNameLookup {
public:
  HangingNameLookup() {
    {
      const std::lock_guard lock(State().mutex);
      State().asked = 0;
      State().running = 0;
      State().released = false;
    }
    plat::SetNetNameLookup(&Lookup);
  }
  ~HangingNameLookup() {
    Release();
    std::unique_lock lock(State().mutex);
    State().changed.wait_for(lock, std::chrono::seconds(30), [] { return State().running == 0; });
    lock.unlock();
    plat::SetNetNameLookup(nullptr);
  }
  HangingNameLookup(const HangingNameLookup&) = delete;
  HangingNameLookup& operator=(const HangingNameLookup&) = delete;

  // True once `count` lookups have begun.
  bool WaitUntilAsked(std::size_t count) const {
    std::unique_lock lock(State().mutex);
    return State().changed.wait_for(lock, std::chrono::seconds(10),
                                    [count] { return State().asked >= count; });
  }

  void Release() {
    const std::lock_guard lock(State().mutex);
    State().released = true;
    State().changed.notify_all();
  }

private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t asked = 0;
    std::size_t running = 0;
    bool released = false;
  };

  static Shared& State() {
    static Shared shared;
    return shared;
  }

  static int Lookup(const char* /*node*/, const char* service, const addrinfo* hints, addrinfo** result) {
    {
      std::unique_lock lock(State().mutex);
      ++State().asked;
      ++State().running;
      State().changed.notify_all();
      State().changed.wait(lock, [] { return State().released; });
    }
    const int status = getaddrinfo("127.0.0.1", service, hints, result);
    const std::lock_guard lock(State().mutex);
    --State().running;
    State().changed.notify_all();
    return status;
  }
};

} // namespace quill::test
