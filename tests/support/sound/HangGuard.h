#pragma once
// Calls that must return, watched from the test's thread: one that hangs fails its test
// after a generous wait, and the program stops right there, since the hung call holds
// locks and objects of the engine that every later test would meet. This is a guard
// against a hang, not a measure of time.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>

namespace quill::test {

inline constexpr std::chrono::seconds kHangPatience{60};

// Set once by whatever ran to its end, on any thread.
class Returned {
public:
  void Signal() {
    if (!m_signalled.exchange(true)) {
      m_promise.set_value();
    }
  }
  bool Signalled() const { return m_signalled.load(); }

  // Waits for the signal; without it, fails and ends the program.
  void ExpectWithin(const std::string& what) {
    if (m_future.wait_for(kHangPatience) == std::future_status::ready) {
      return;
    }
    ADD_FAILURE() << what << " never returned: it hangs";
    std::fprintf(stderr, "%s hangs; the program stops here\n", what.c_str());
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
  }

private:
  std::atomic<bool> m_signalled{false};
  std::promise<void> m_promise;
  std::future<void> m_future = m_promise.get_future();
};

// Runs `call` on a thread of its own and expects it to return.
inline void ExpectReturns(const std::string& what, const std::function<void()>& call) {
  Returned returned;
  std::thread thread([&] {
    call();
    returned.Signal();
  });
  returned.ExpectWithin(what);
  thread.join();
}

} // namespace quill::test
