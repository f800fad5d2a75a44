#pragma once

#include "platform/system/Wait.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace plat {

namespace detail {
struct ThreadState;
} // namespace detail

// The kernel's ID of a thread, unique among the threads running at one time.
using ThreadId = std::uint32_t;
ThreadId CurrentThreadId();

// Priorities relative to the thread's own at start, numbered as the sound engine's
// settings number them, so that a level read from settings can be cast to this type
// (SetPriority refuses any other number).
enum class ThreadPriority : std::int32_t {
  Idle = -15,
  Lowest = -2,
  BelowNormal = -1,
  Normal = 0,
  AboveNormal = 1,
  Highest = 2,
  TimeCritical = 15,
};

// The shape of the routines the sound engine and the high-score worker start: an
// argument word in, an exit code out.
using ThreadRoutine = std::uint32_t (*)(void* argument);

// A thread of the system with a name, a minimum stack size, a priority and an affinity.
//
// The thread is joined, not killed: Join waits with a time-out and leaves a thread that
// did not end in time running and joinable. Destroying a Thread whose thread still runs
// joins it without time-out, so nothing the routine uses is freed under it; an owner
// must therefore ask its thread to stop (a flag, an event, a socket shut down) before
// letting go of it, or Detach it when it must abandon a thread that does not end.
class Thread {
public:
  Thread() = default;
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts the routine on a new thread named `name` (cut to the 15 bytes the system
  // keeps; empty leaves the inherited name). The stack is at least `stackSize` bytes
  // and never smaller than the system's default. False when the system cannot start a
  // thread or this object already holds one that was not joined.
  bool Start(std::string_view name, std::size_t stackSize, std::function<std::uint32_t()> routine);
  bool Start(std::string_view name, std::size_t stackSize, ThreadRoutine routine, void* argument);

  // True when the thread ended within the time-out (at once when it was already
  // joined); the exit code is then known. False when it still runs, or was never started.
  bool Join(std::uint32_t timeoutMs = kWaitInfinite);
  // Lets a thread that does not end run on by itself; this object then holds none.
  void Detach();

  // Best effort: a change the system refuses (raising the priority without the right
  // to) still reports success, as does one on a thread that has ended. False only for a
  // level that is not one of ThreadPriority's, or when no thread was started.
  bool SetPriority(ThreadPriority priority);
  // Bit n stands for CPU n. Best effort likewise; false for a mask that names no CPU of
  // this machine, or when no thread was started.
  bool SetAffinity(std::uint64_t mask);

  // 0 before Start. Stays valid after the thread ends.
  ThreadId Id() const;
  // The routine's return value once it has returned; empty while it runs.
  std::optional<std::uint32_t> ExitCode() const;
  // A started thread that was neither joined nor detached.
  bool Joinable() const;

private:
  // Shared with the running thread; null before Start and after Detach.
  std::shared_ptr<detail::ThreadState> state_;
  bool joinable_ = false;
};

} // namespace plat
