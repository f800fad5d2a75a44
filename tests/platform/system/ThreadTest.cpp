/*
 * Runs real threads through plat::Thread and checks their start, join, detach, name, stack size,
 * priority and affinity. Where a test needs a thread to stay alive, the routine blocks on a
 * manual-reset Event until the test sets it. Results come back through captured variables, which
 * are read once a join or an event shows that the thread has written them. Several expectations
 * rest on Linux behaviour, such as per-thread nice values and capabilities.
 */
#include "platform/system/Thread.h"
#include "platform/system/Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <linux/capability.h>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

using plat::Event;
using plat::EventReset;
using plat::Thread;
using plat::ThreadPriority;
using plat::WaitResult;

// Timeout for waits that are expected to succeed. It is finite so that a routine waiting on its
// event still ends if a failed assertion leaves the test before Set; the Thread destructor, which
// waits for the routine, can then return.
constexpr std::uint32_t kLong = 10'000;

TEST(Thread, RunsTheRoutineUnderItsNameAndKeepsItsExitCode) {
  struct Case {
    std::string name;
    std::string seen; // what the system keeps
  };
  // Linux keeps 15 bytes of a thread name plus the NUL. "HighScoreWorker" just fits, and
  // "SND::EventManager" loses its last two characters. The last name has 6 + 5 × 2 = 16 bytes;
  // cutting at 15 would split the fifth two-byte character, so 14 bytes remain.
  const Case cases[] = {
      {"SND::IOThread", "SND::IOThread"},
      {"SND::EventManager", "SND::EventManag"},
      {"HighScoreWorker", "HighScoreWorker"},
      // A character that would be cut in two is left out whole.
      {"Scores\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "Scores\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char seen[64] = {};
    plat::ThreadId inside = 0;
    Thread thread;
    // The routine writes seen and inside by reference, so both are declared before the Thread and
    // read only after Join.
    ASSERT_TRUE(thread.Start(c.name, 0, [&] {
      pthread_getname_np(pthread_self(), seen, sizeof seen);
      inside = plat::CurrentThreadId();
      return std::uint32_t{0xC0DE};
    }));
    EXPECT_TRUE(thread.Joinable());
    EXPECT_NE(thread.Id(), 0u) << "known as soon as Start returns";
    ASSERT_TRUE(thread.Join(kLong));
    EXPECT_FALSE(thread.Joinable());
    EXPECT_EQ(std::string(seen), c.seen);
    EXPECT_EQ(thread.Id(), inside);
    EXPECT_NE(thread.Id(), plat::CurrentThreadId());
    EXPECT_EQ(thread.ExitCode(), std::optional<std::uint32_t>(0xC0DE));
    EXPECT_TRUE(thread.Join(0)) << "joining a joined thread is done at once";
  }
}

std::uint32_t Doubles(void* argument) {
  auto* const value = static_cast<std::uint32_t*>(argument);
  *value *= 2;
  // Differs from the stored value, so the test can tell the exit code (41) from the write through
  // the argument (40).
  return *value + 1;
}

TEST(Thread, TakesARoutineAndItsArgumentWord) {
  std::uint32_t value = 20;
  Thread thread;
  ASSERT_TRUE(thread.Start("worker", 0x2000, Doubles, &value));
  ASSERT_TRUE(thread.Join());
  EXPECT_EQ(value, 40u);
  EXPECT_EQ(thread.ExitCode(), std::optional<std::uint32_t>(41));
}

TEST(Thread, RefusesWhatItCannotStart) {
  Thread thread;
  EXPECT_FALSE(thread.Start("none", 0, std::function<std::uint32_t()>()));
  EXPECT_FALSE(thread.Start("none", 0, nullptr, nullptr));
  EXPECT_FALSE(thread.Join(0)) << "nothing started";
  EXPECT_FALSE(thread.SetPriority(ThreadPriority::Normal));
  EXPECT_FALSE(thread.SetAffinity(1));
  EXPECT_EQ(thread.Id(), 0u);
  EXPECT_FALSE(thread.ExitCode());

  // Declared before the routine that captures it is started, and released before the join, so the
  // first thread is still waiting when the second Start is tried.
  Event release(EventReset::Manual, false);
  ASSERT_TRUE(
      thread.Start("first", 0, [&] { return release.Wait(kLong) == WaitResult::Signaled ? 1u : 0u; }));
  EXPECT_FALSE(thread.Start("second", 0, [] { return 2u; })) << "the first one was not joined";
  release.Set();
  ASSERT_TRUE(thread.Join(kLong));
  EXPECT_EQ(thread.ExitCode(), std::optional<std::uint32_t>(1));
  ASSERT_TRUE(thread.Start("second", 0, [] { return 2u; })) << "a joined thread's object starts another";
  ASSERT_TRUE(thread.Join(kLong));
  EXPECT_EQ(thread.ExitCode(), std::optional<std::uint32_t>(2));
}

// The stack is at least what was asked for and never below the system's default.
TEST(Thread, StackSizeIsAMinimum) {
  pthread_attr_t defaults;
  ASSERT_EQ(pthread_attr_init(&defaults), 0);
  std::size_t systemDefault = 0;
  pthread_attr_getstacksize(&defaults, &systemDefault);
  pthread_attr_destroy(&defaults);

  // Covers a tiny size, one that is a whole number of pages, and one above the default that is
  // not. With a default of 8 MiB the last request is 16789561 bytes, and the real stack may not be
  // smaller than that.
  for (const std::size_t requested : {std::size_t{1}, std::size_t{0x2000}, systemDefault * 2 + 12345}) {
    SCOPED_TRACE(requested);
    std::size_t actual = 0;
    volatile std::uint8_t sum = 0;
    Thread thread;
    ASSERT_TRUE(thread.Start("stack", requested, [&] {
      pthread_attr_t attributes;
      if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &actual);
        pthread_attr_destroy(&attributes);
      }
      // Even a thread that asked for next to nothing can use a real amount of stack.
      volatile std::uint8_t block[64 * 1024];
      // Steps of 512 touch the whole 64 KiB block, and volatile keeps the compiler from dropping
      // the accesses. The low byte of any multiple of 512 is 0, hence the expected sum of 0.
      for (std::size_t i = 0; i < sizeof block; i += 512) {
        block[i] = static_cast<std::uint8_t>(i);
      }
      sum = block[512];
      return 0u;
    }));
    ASSERT_TRUE(thread.Join(kLong));
    EXPECT_GE(actual, std::max(requested, systemDefault));
    EXPECT_EQ(sum, 0u);
  }
}

TEST(Thread, TimedJoinLeavesARunningThreadJoinable) {
  Event release(EventReset::Manual, false);
  Thread thread;
  ASSERT_TRUE(
      thread.Start("joiner", 0, [&] { return release.Wait(kLong) == WaitResult::Signaled ? 7u : 0u; }));
  EXPECT_FALSE(thread.Join(0));
  EXPECT_FALSE(thread.Join(20));
  EXPECT_TRUE(thread.Joinable());
  EXPECT_FALSE(thread.ExitCode()) << "still running";
  release.Set();
  ASSERT_TRUE(thread.Join(kLong));
  // 7 also shows that the routine was woken by Set, since a timed-out wait would have returned 0.
  EXPECT_EQ(thread.ExitCode(), std::optional<std::uint32_t>(7));
}

TEST(Thread, DestroyingARunningThreadWaitsForItsEnd) {
  std::atomic<bool> finished{false};
  {
    // The inner scope ends while the routine is most likely still asleep, so finished can only be
    // relied on because the destructor waits. The flag is declared outside to outlive the thread.
    Thread thread;
    ASSERT_TRUE(thread.Start("outlived", 0, [&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      finished.store(true);
      return 0u;
    }));
  }
  EXPECT_TRUE(finished.load());
}

TEST(Thread, DetachedThreadRunsOnByItself) {
  // After Detach nothing waits for the routine, which may still be inside Set when the test
  // returns. It therefore holds its own shared references instead of pointing into this stack
  // frame.
  auto release = std::make_shared<Event>(EventReset::Manual, false);
  auto ended = std::make_shared<Event>(EventReset::Manual, false);
  Thread thread;
  ASSERT_TRUE(thread.Start("detached", 0, [release, ended] {
    release->Wait(kLong);
    ended->Set();
    return 0u;
  }));
  thread.Detach();
  EXPECT_FALSE(thread.Joinable());
  EXPECT_EQ(thread.Id(), 0u);
  EXPECT_FALSE(thread.Join(0));
  release->Set();
  EXPECT_EQ(ended->Wait(kLong), WaitResult::Signaled);
}

// Clears CAP_SYS_NICE from the calling thread's effective set only (capabilities are
// per thread), so that raising a priority from it is refused as for a normal user.
bool DropNiceRightOfThisThread() {
  // Process id 0 means the calling thread. Version 3 of the interface spreads the capability bits
  // over two 32-bit words, hence the array of two and the division and remainder by 32 below.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capget, &header, data) != 0) {
    return false;
  }
  data[CAP_SYS_NICE / 32].effective &= ~(1u << (CAP_SYS_NICE % 32));
  return syscall(SYS_capset, &header, data) == 0;
}

int NiceOf(plat::ThreadId id) {
  // -1 is a legal nice value as well as the error result, and only a cleared errno lets the two be
  // told apart.
  errno = 0;
  return getpriority(PRIO_PROCESS, id);
}

TEST(Thread, PriorityIsBestEffort) {
  Event release(EventReset::Manual, false);
  Thread thread;
  ASSERT_TRUE(
      thread.Start("priority", 0, [&] { return release.Wait(kLong) == WaitResult::Signaled ? 0u : 1u; }));
  const int base = NiceOf(thread.Id());

  // Lowering needs no right, so it takes effect.
  EXPECT_TRUE(thread.SetPriority(ThreadPriority::BelowNormal));
  // The level adds 5 to the inherited nice value, and 19 is the system's limit: a base of 0 gives
  // 5, a base of 17 gives 19.
  EXPECT_EQ(NiceOf(thread.Id()), std::min(base + 5, 19));

  // Raising from a thread without the right is refused by the system, yet reported done.
  bool reported = false, refused = false;
  int after = 0;
  // A throwaway thread gives up the capability, so the test's main thread keeps it. The direct
  // setpriority call comes first to find out whether this system really refuses; if it does not,
  // the unchanged value below is not checked.
  std::thread([&] {
    DropNiceRightOfThisThread();
    refused = setpriority(PRIO_PROCESS, thread.Id(), base - 1) != 0;
    reported = thread.SetPriority(ThreadPriority::TimeCritical);
    after = NiceOf(thread.Id());
  }).join();
  EXPECT_TRUE(reported);
  if (refused) {
    EXPECT_EQ(after, std::min(base + 5, 19)) << "nothing changed";
  }

  EXPECT_FALSE(thread.SetPriority(static_cast<ThreadPriority>(7))) << "not a priority level";
  release.Set();
  ASSERT_TRUE(thread.Join(kLong));
  // A thread object that never started anything returns false here instead, as
  // RefusesWhatItCannotStart checks.
  EXPECT_TRUE(thread.SetPriority(ThreadPriority::Normal)) << "an ended thread takes it quietly";
}

TEST(Thread, AffinityIsBestEffortButNeedsAnExistingCpu) {
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  int cpu = 0;
  // Finds the lowest CPU this process may use, because CPU 0 can be excluded, for instance in a
  // container. The search ends at 64, the width of the mask: CPU 2 becomes the mask 4.
  while (cpu < 64 && !CPU_ISSET(cpu, &allowed)) {
    ++cpu;
  }
  ASSERT_LT(cpu, 64);

  Event release(EventReset::Manual, false);
  cpu_set_t seen;
  CPU_ZERO(&seen);
  Thread thread;
  ASSERT_TRUE(thread.Start("affinity", 0, [&] {
    release.Wait(kLong);
    // Read only after the event is set, and thus after SetAffinity has been called from the test's
    // thread.
    pthread_getaffinity_np(pthread_self(), sizeof seen, &seen);
    return 0u;
  }));
  EXPECT_FALSE(thread.SetAffinity(0));
  // With 64 or more configured CPUs, bit 63 could name a real one, so the check is left out there.
  if (sysconf(_SC_NPROCESSORS_CONF) < 64) {
    EXPECT_FALSE(thread.SetAffinity(std::uint64_t{1} << 63)) << "no such CPU";
  }
  EXPECT_TRUE(thread.SetAffinity(std::uint64_t{1} << cpu));
  release.Set();
  ASSERT_TRUE(thread.Join(kLong));
  EXPECT_EQ(CPU_COUNT(&seen), 1);
  EXPECT_TRUE(CPU_ISSET(cpu, &seen));
}

} // namespace
