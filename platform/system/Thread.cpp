#include "platform/system/Thread.h"

#include "platform/system/CrashDump.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace plat {
namespace detail {

struct ThreadState {
  std::function<std::uint32_t()> routine;
  std::string name;
  int baseNice = 0; // the nice value the thread started with, which priorities are relative to
  pthread_t handle{};

  std::mutex mutex;
  std::condition_variable changed;
  bool started = false; // the thread has recorded its ID
  bool ended = false;   // the routine has returned; the thread only winds down from here
  ThreadId id = 0;
  std::uint32_t exitCode = 0;
};

} // namespace detail

namespace {

// The system keeps 15 bytes of a thread's name; cut at a character boundary.
constexpr std::size_t kMaxNameBytes = 15;

std::string ThreadName(std::string_view name) {
  if (name.size() <= kMaxNameBytes) {
    return std::string(name);
  }
  std::size_t end = kMaxNameBytes;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) {
    --end; // name[end] continues a UTF-8 sequence that would be cut
  }
  return std::string(name.substr(0, end));
}

std::size_t StackSize(std::size_t requested, std::size_t systemDefault) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t size = std::max({requested, systemDefault, static_cast<std::size_t>(PTHREAD_STACK_MIN)});
  if (size > SIZE_MAX - page) {
    return 0;
  }
  return (size + page - 1) / page * page;
}

// Nice values relative to the thread's own at start. Under the normal time-sharing
// policy nice is the only lever a thread has; the real-time policies are not used,
// since a busy thread under them can starve the whole machine.
std::optional<int> NiceOffset(ThreadPriority priority) {
  switch (priority) {
  case ThreadPriority::Idle:
    return 19;
  case ThreadPriority::Lowest:
    return 10;
  case ThreadPriority::BelowNormal:
    return 5;
  case ThreadPriority::Normal:
    return 0;
  case ThreadPriority::AboveNormal:
    return -5;
  case ThreadPriority::Highest:
    return -10;
  case ThreadPriority::TimeCritical:
    return -20;
  }
  return std::nullopt;
}

void* ThreadMain(void* argument) {
  // Set before anything of the thread runs, and let go only after the last of it.
  const CrashStackForThread crashStack;
  std::shared_ptr<detail::ThreadState> state;
  {
    auto* const handed = static_cast<std::shared_ptr<detail::ThreadState>*>(argument);
    state = std::move(*handed);
    delete handed;
  }
  if (!state->name.empty()) {
    pthread_setname_np(pthread_self(), state->name.c_str());
  }
  {
    const std::lock_guard lock(state->mutex);
    state->id = CurrentThreadId();
    state->started = true;
  }
  state->changed.notify_all();

  const std::uint32_t exitCode = state->routine();
  state->routine = nullptr; // what it captured goes now, on this thread

  {
    const std::lock_guard lock(state->mutex);
    state->exitCode = exitCode;
    state->ended = true;
    state->changed.notify_all();
  }
  return nullptr;
}

} // namespace

ThreadId CurrentThreadId() {
  thread_local const auto id = static_cast<ThreadId>(gettid());
  return id;
}

Thread::~Thread() {
  if (joinable_) {
    Join(kWaitInfinite);
  }
}

bool Thread::Start(std::string_view name, std::size_t stackSize, std::function<std::uint32_t()> routine) {
  if (joinable_ || !routine) {
    return false;
  }
  auto state = std::make_shared<detail::ThreadState>();
  state->routine = std::move(routine);
  state->name = ThreadName(name);
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, 0); // the calling thread's, which the new one inherits
  state->baseNice = errno == 0 ? nice : 0;

  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) {
    return false;
  }
  std::size_t systemDefault = 0;
  pthread_attr_getstacksize(&attributes, &systemDefault);
  const std::size_t size = StackSize(stackSize, systemDefault);
  int result = size != 0 ? pthread_attr_setstacksize(&attributes, size) : EINVAL;
  auto* handed = new std::shared_ptr<detail::ThreadState>(state);
  if (result == 0) {
    result = pthread_create(&state->handle, &attributes, ThreadMain, handed);
  }
  pthread_attr_destroy(&attributes);
  if (result != 0) {
    delete handed;
    return false;
  }
  // The ID is known when Start returns: callers record it at once.
  {
    std::unique_lock lock(state->mutex);
    state->changed.wait(lock, [&state] { return state->started; });
  }
  state_ = std::move(state);
  joinable_ = true;
  return true;
}

bool Thread::Start(std::string_view name, std::size_t stackSize, ThreadRoutine routine, void* argument) {
  if (routine == nullptr) {
    return false;
  }
  return Start(name, stackSize, [routine, argument] { return routine(argument); });
}

bool Thread::Join(std::uint32_t timeoutMs) {
  if (!state_) {
    return false;
  }
  if (!joinable_) {
    return true;
  }
  {
    const WaitDeadline deadline(timeoutMs);
    std::unique_lock lock(state_->mutex);
    if (!deadline.Wait(state_->changed, lock, [this] { return state_->ended; })) {
      return false;
    }
  }
  // The routine has returned; what is left of the thread ends without waiting on anything.
  pthread_join(state_->handle, nullptr);
  joinable_ = false;
  return true;
}

void Thread::Detach() {
  if (joinable_) {
    pthread_detach(state_->handle);
    joinable_ = false;
  }
  state_.reset();
}

bool Thread::SetPriority(ThreadPriority priority) {
  const std::optional<int> offset = NiceOffset(priority);
  if (!state_ || !offset) {
    return false;
  }
  // Holding the lock keeps the thread from ending, so its ID cannot name another
  // thread yet.
  const std::lock_guard lock(state_->mutex);
  if (!state_->ended) {
    const int nice = std::clamp(state_->baseNice + *offset, -20, 19);
    setpriority(PRIO_PROCESS, state_->id, nice); // refused without the right to raise it: best effort
  }
  return true;
}

bool Thread::SetAffinity(std::uint64_t mask) {
  if (!state_) {
    return false;
  }
  const long configured = std::min<long>(sysconf(_SC_NPROCESSORS_CONF), CPU_SETSIZE);
  if (configured < 64) {
    mask &= (std::uint64_t{1} << std::max(configured, 1L)) - 1;
  }
  if (mask == 0) {
    return false;
  }
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  for (int cpu = 0; cpu < 64; ++cpu) {
    if ((mask >> cpu & 1) != 0) {
      CPU_SET(cpu, &cpus);
    }
  }
  const std::lock_guard lock(state_->mutex);
  if (!state_->ended) {
    // Refused when the CPUs lie outside what this process may use: best effort.
    pthread_setaffinity_np(state_->handle, sizeof cpus, &cpus);
  }
  return true;
}

ThreadId Thread::Id() const {
  return state_ ? state_->id : 0;
}

std::optional<std::uint32_t> Thread::ExitCode() const {
  if (!state_) {
    return std::nullopt;
  }
  const std::lock_guard lock(state_->mutex);
  return state_->ended ? std::optional(state_->exitCode) : std::nullopt;
}

bool Thread::Joinable() const {
  return joinable_;
}

} // namespace plat
