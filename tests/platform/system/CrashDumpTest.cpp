#include "platform/system/CrashDump.h"
#include "platform/system/ByteReader.h"
#include "platform/system/Thread.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <mutex>
#include <ostream>
#include <pthread.h>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct DumpHeader {
  std::uint32_t version = 0;
  std::uint32_t signal = 0;
  std::int32_t code = 0;
  std::uint32_t pid = 0;
  std::uint32_t tid = 0;
  std::uint64_t address = 0;
  std::vector<std::uint64_t> frames;
};

bool ReadDump(const std::filesystem::path& path, DumpHeader& out) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  plat::ByteReader r(bytes);
  char magic[8];
  std::uint32_t count = 0;
  if (!r.Bytes(magic, sizeof magic) || std::memcmp(magic, plat::kCrashDumpMagic, sizeof magic) != 0) {
    return false;
  }
  if (!(r.U32(out.version) && r.U32(out.signal) && r.I32(out.code) && r.U32(out.pid) && r.U32(out.tid) &&
        r.U64(out.address) && r.U32(count)) ||
      !r.CanHold(count, 8)) {
    return false;
  }
  out.frames.resize(count);
  for (auto& f : out.frames) {
    r.U64(f);
  }
  return r.Ok();
}

#if defined(__x86_64__)
// Faults with its stack pointer on `noAccess`, a page that cannot be read: walking the
// stack from there faults in turn, as on a thread whose stack was overwritten.
extern "C" void QuillFaultOnBrokenStack(void* noAccess);
asm(R"(
  .text
  .p2align 4
  .type QuillFaultOnBrokenStack, @function
QuillFaultOnBrokenStack:
  .cfi_startproc
  movq %rdi, %rsp
  movl $1, (%rdi)
  .cfi_endproc
  .size QuillFaultOnBrokenStack, .-QuillFaultOnBrokenStack
)");

// Stores through `address` with its very first instruction, so a fault there is at the
// function's own address.
extern "C" void QuillStoreThrough(void* address);
asm(R"(
  .text
  .p2align 4
  .type QuillStoreThrough, @function
QuillStoreThrough:
  .cfi_startproc
  movl $1, (%rdi)
  ret
  .cfi_endproc
  .size QuillStoreThrough, .-QuillStoreThrough
)");
#endif

enum class Crash { BadWrite, Abort, Raise, BrokenStack, KnownInstruction };

// Runs `crash` in a child whose working folder is `dir`; returns the signal that ended it.
int CrashInChild(const std::filesystem::path& dir, Crash crash) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) {
      _exit(100);
    }
    plat::InstallCrashDumpHandler();
    switch (crash) {
    case Crash::BadWrite: {
      // Through a volatile so that the compiler cannot see the address.
      volatile std::uintptr_t bad = 0x10;
      *reinterpret_cast<volatile int*>(bad) = 1;
      break;
    }
    case Crash::Abort:
      std::abort();
    case Crash::Raise:
      std::raise(SIGFPE);
      break;
    case Crash::BrokenStack:
#if defined(__x86_64__)
      QuillFaultOnBrokenStack(mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
#endif
      break;
    case Crash::KnownInstruction:
#if defined(__x86_64__)
      QuillStoreThrough(reinterpret_cast<void*>(0x10));
#endif
      break;
    }
    _exit(101);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status) ? WTERMSIG(status) : -WEXITSTATUS(status);
}

TEST(CrashDump, WritesDumpAndLetsTheSignalKill) {
  struct Case {
    Crash crash;
    int signal;
  };
  for (const Case c :
       {Case{Crash::BadWrite, SIGSEGV}, Case{Crash::Abort, SIGABRT}, Case{Crash::Raise, SIGFPE}}) {
    quill::test::TempDir dir;
    EXPECT_EQ(CrashInChild(dir.Path(), c.crash), c.signal);
    DumpHeader dump;
    ASSERT_TRUE(ReadDump(dir / "QMR_dumpfile0.mdmp", dump)) << "signal " << c.signal;
    EXPECT_EQ(dump.version, plat::kCrashDumpVersion);
    EXPECT_EQ(dump.signal, static_cast<std::uint32_t>(c.signal));
    EXPECT_FALSE(dump.frames.empty());
    EXPECT_LE(dump.frames.size(), plat::kCrashDumpMaxFrames);
    if (c.crash == Crash::BadWrite) {
      EXPECT_EQ(dump.address, 0x10u);
    }
  }
}

// The walk of the stack goes on through the frame the kernel made for the signal into
// the code that crashed and out to its callers: the frames hold the very instruction
// that faulted, and more after it.
TEST(CrashDump, TheFramesReachTheInstructionThatFaultedAndItsCallers) {
#if !defined(__x86_64__)
  GTEST_SKIP() << "the faulting function is made for x86-64";
#endif
  quill::test::TempDir dir;
  EXPECT_EQ(CrashInChild(dir.Path(), Crash::KnownInstruction), SIGSEGV);
  DumpHeader dump;
  ASSERT_TRUE(ReadDump(dir / "QMR_dumpfile0.mdmp", dump));
  const auto faulted = reinterpret_cast<std::uintptr_t>(&QuillStoreThrough);
  const auto at = std::find(dump.frames.begin(), dump.frames.end(), faulted);
  ASSERT_NE(at, dump.frames.end()) << "the faulting instruction is among the frames";
  EXPECT_NE(at + 1, dump.frames.end()) << "its caller follows it";
}

// What a child wrote into the pipe read at `fd` until it closed; the pipe is closed.
std::string ReadUntilClosed(int fd) {
  std::string text;
  char chunk[256];
  for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) {
    text.append(chunk, static_cast<std::size_t>(n));
  }
  close(fd);
  return text;
}

// Runs a crash in a child as CrashInChild does, with its standard error caught; with
// `removeFolder` the folder is gone before the crash, so no dump can be created.
std::string CrashMessageOfChild(const std::filesystem::path& dir, bool removeFolder,
                                Crash crash = Crash::Raise) {
  int fds[2];
  if (pipe(fds) != 0) {
    return "no pipe";
  }
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], STDERR_FILENO);
    if (chdir(dir.c_str()) != 0 || (removeFolder && rmdir(dir.c_str()) != 0)) {
      _exit(100);
    }
    plat::InstallCrashDumpHandler();
    if (crash == Crash::BrokenStack) {
#if defined(__x86_64__)
      QuillFaultOnBrokenStack(mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
#endif
    }
    std::raise(SIGSEGV);
    _exit(101);
  }
  close(fds[1]);
  const std::string text = ReadUntilClosed(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << text;
  return text;
}

TEST(CrashDump, SaysWhereTheDumpWent) {
  quill::test::TempDir dir;
  const std::string text = CrashMessageOfChild(dir.Path(), false);
  const std::string program = program_invocation_short_name;
  EXPECT_EQ(text, program + ": fatal signal 11 (Segmentation fault); crash dump written to " +
                      std::filesystem::canonical(dir.Path()).string() + "/QMR_dumpfile0.mdmp\n");
  DumpHeader dump;
  EXPECT_TRUE(ReadDump(dir / "QMR_dumpfile0.mdmp", dump));
}

// A crash whose stack cannot be walked: the walk's own fault neither kills the handler
// nor leaves an empty dump; the dump holds the faulting instruction and the line says
// where it went.
TEST(CrashDump, AStackThatCannotBeWalkedStillGivesTheDumpAndItsLine) {
#if !defined(__x86_64__)
  GTEST_SKIP() << "the broken stack is made for x86-64";
#endif
  quill::test::TempDir dir;
  const std::string text = CrashMessageOfChild(dir.Path(), false, Crash::BrokenStack);
  const std::string program = program_invocation_short_name;
  EXPECT_EQ(text, program + ": fatal signal 11 (Segmentation fault); crash dump written to " +
                      std::filesystem::canonical(dir.Path()).string() + "/QMR_dumpfile0.mdmp\n");
  DumpHeader dump;
  ASSERT_TRUE(ReadDump(dir / "QMR_dumpfile0.mdmp", dump)) << "a complete dump, not an empty file";
  EXPECT_EQ(dump.signal, static_cast<std::uint32_t>(SIGSEGV));
  ASSERT_FALSE(dump.frames.empty());
  EXPECT_EQ(dump.frames[0], reinterpret_cast<std::uintptr_t>(&QuillFaultOnBrokenStack) + 3)
      << "the store after the stack pointer's move";
}

// Waits for the child to end, at most `seconds` (a bound far past the handler's own
// watchdog, so that only a hang reaches it), then puts it down so that the test never
// hangs: false when it had to.
bool WaitOrPutDown(pid_t pid, int& status, unsigned seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  pid_t ended = 0;
  while ((ended = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (ended != 0) {
    return true;
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return false;
}

// The children that start threads run in a fresh image of this program, not in the
// fork alone: threads started in a child forked from a process that has threads of its
// own (a checker's among them) may wait for ever on locks the fork copied as held.
constexpr const char* kChildVar = "QUILL_CRASH_TEST_CHILD";

enum class Busy { Allocator, Stdio, Locks };

struct BusyCase {
  const char* name;
  Busy busy;
  // The busy thread is the one that crashes; otherwise the main thread crashes beside it.
  bool crashesWhileBusy;
};

void PrintTo(const BusyCase& c, std::ostream* os) {
  *os << c.name;
}

constexpr BusyCase kBusyCases[] = {{"InTheAllocator", Busy::Allocator, true},
                                   {"InTheStandardStreams", Busy::Stdio, true},
                                   {"InALock", Busy::Locks, true},
                                   {"BesideTheAllocator", Busy::Allocator, false},
                                   {"BesideTheStandardStreams", Busy::Stdio, false}};
// The child of the two-threads test comes after the busy ones, then the overflowing thread's.
constexpr int kTwoThreadsChild = static_cast<int>(std::size(kBusyCases));
constexpr int kOverflowChild = kTwoThreadsChild + 1;

class CrashWhileBusy : public ::testing::TestWithParam<BusyCase> {};

std::atomic<unsigned> g_busyRounds{0};

void* KeepBusy(void* what) {
  const Busy busy = *static_cast<const Busy*>(what);
  FILE* const sink = std::fopen("/dev/null", "w");
  std::mutex lock;
  for (;;) {
    switch (busy) {
    case Busy::Allocator: {
      void* volatile block = std::malloc(64 + g_busyRounds.load(std::memory_order_relaxed) % 4096);
      std::free(block);
      break;
    }
    case Busy::Stdio:
      std::fprintf(sink, "round %u\n", g_busyRounds.load(std::memory_order_relaxed));
      std::fflush(sink);
      break;
    case Busy::Locks:
      lock.lock();
      lock.unlock();
      break;
    }
    g_busyRounds.fetch_add(1, std::memory_order_relaxed);
  }
  return nullptr;
}

// A thread kept busy, then the crash: of that thread, or of the main thread beside it.
// `crashingFd` is told when the crash is about to come.
[[noreturn]] void RunBusyChild(const BusyCase& c, int crashingFd) {
  plat::InstallCrashDumpHandler();
  static Busy busy = c.busy;
  pthread_t thread;
  if (pthread_create(&thread, nullptr, KeepBusy, &busy) != 0) {
    _exit(102);
  }
  while (g_busyRounds.load(std::memory_order_relaxed) < 1000) {
    sched_yield();
  }
  if (write(crashingFd, "c", 1) != 1) {
    _exit(103);
  }
  if (c.crashesWhileBusy) {
    pthread_kill(thread, SIGSEGV);
    for (;;) {
      pause();
    }
  }
  volatile std::uintptr_t bad = 0x10;
  *reinterpret_cast<volatile int*>(bad) = 1;
  _exit(101);
}

// Two threads let go at once, each to its own crash.
[[noreturn]] void RunTwoThreadsChild() {
  plat::InstallCrashDumpHandler();
  static std::atomic<bool> go{false};
  const auto crash = [](void*) -> void* {
    while (!go.load(std::memory_order_relaxed)) {
    }
    volatile std::uintptr_t bad = 0x10;
    *reinterpret_cast<volatile int*>(bad) = 1;
    return nullptr;
  };
  pthread_t threads[2];
  for (pthread_t& thread : threads) {
    if (pthread_create(&thread, nullptr, crash, nullptr) != 0) {
      _exit(102);
    }
  }
  go.store(true, std::memory_order_relaxed);
  for (;;) {
    pause();
  }
}

// Never reached: the recursion ends only in the overflow, and the compiler cannot see so.
volatile int g_deepestCall = -1;

int RecurseForEver(int depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  if (depth == g_deepestCall) {
    return frame[0];
  }
  return RecurseForEver(depth + 1) + frame[0];
}

// A thread of ours whose stack overflows: the fault comes with no room left on that
// stack for the handler.
[[noreturn]] void RunOverflowChild() {
  plat::InstallCrashDumpHandler();
  plat::Thread thread;
  if (!thread.Start("Overflow", 0, [] { return static_cast<std::uint32_t>(RecurseForEver(0)); })) {
    _exit(102);
  }
  thread.Join();
  _exit(101);
}

// In an image started by ChildInFreshImage this runs the child it names, before the
// tests' main, and never returns; in the tests' own process it does nothing.
const bool g_childRan = [] {
  const char* const spec = std::getenv(kChildVar);
  if (spec == nullptr) {
    return false;
  }
  int scenario = -1;
  int fd = -1;
  if (std::sscanf(spec, "%d %d", &scenario, &fd) != 2) {
    _exit(104);
  }
  if (scenario >= 0 && scenario < kTwoThreadsChild) {
    RunBusyChild(kBusyCases[scenario], fd);
  }
  if (scenario == kTwoThreadsChild) {
    RunTwoThreadsChild();
  }
  if (scenario == kOverflowChild) {
    RunOverflowChild();
  }
  _exit(104);
}();

// Starts this program again in `dir` as child `scenario`, with `markFd` left open for it
// and its standard error on `errFd` (as it is for -1). What the child needs is made
// before the fork: between the fork and the start only calls safe there are made.
pid_t ChildInFreshImage(const std::filesystem::path& dir, int scenario, int markFd, int errFd) {
  const std::string spec =
      std::string(kChildVar) + "=" + std::to_string(scenario) + " " + std::to_string(markFd);
  std::vector<char*> env;
  for (char** e = environ; *e != nullptr; ++e) {
    env.push_back(*e);
  }
  env.push_back(const_cast<char*>(spec.c_str()));
  env.push_back(nullptr);
  // The program's own name, which the crash line begins with.
  char* argv[] = {program_invocation_name, nullptr};
  const std::string folder = dir.string();
  const pid_t pid = fork();
  if (pid == 0) {
    if (errFd >= 0) {
      dup2(errFd, STDERR_FILENO);
    }
    if (chdir(folder.c_str()) != 0) {
      _exit(100);
    }
    execve("/proc/self/exe", argv, env.data());
    _exit(105);
  }
  return pid;
}

// Two threads that crash at once: the first one's dump is finished and said, and the
// second waits for it rather than ending the process with the dump half written.
TEST(CrashDump, TwoThreadsCrashingAtOnceLeaveOneWholeDumpAndItsLine) {
  for (int run = 0; run < 15; ++run) {
    quill::test::TempDir dir;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = ChildInFreshImage(dir.Path(), kTwoThreadsChild, -1, fds[1]);
    close(fds[1]);
    ASSERT_GT(pid, 0);
    const std::string text = ReadUntilClosed(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << "run " << run;
    const std::string program = program_invocation_short_name;
    ASSERT_EQ(text, program + ": fatal signal 11 (Segmentation fault); crash dump written to " +
                        std::filesystem::canonical(dir.Path()).string() + "/QMR_dumpfile0.mdmp\n")
        << "run " << run;
    DumpHeader dump;
    ASSERT_TRUE(ReadDump(dir / "QMR_dumpfile0.mdmp", dump)) << "run " << run;
    EXPECT_FALSE(dump.frames.empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "QMR_dumpfile1.mdmp"));
  }
}

// The stack of every thread we start can overflow, not only the main thread's: the
// handler still runs, writes the dump and says where it went.
TEST(CrashDump, AThreadWhoseStackOverflowsLeavesItsDumpAndItsLine) {
  quill::test::TempDir dir;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = ChildInFreshImage(dir.Path(), kOverflowChild, -1, fds[1]);
  close(fds[1]);
  ASSERT_GT(pid, 0);
  const std::string text = ReadUntilClosed(fds[0]);
  int status = 0;
  ASSERT_TRUE(WaitOrPutDown(pid, status, plat::kCrashDumpSeconds + 55)) << "the child hung";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << text;
  const std::string program = program_invocation_short_name;
  EXPECT_EQ(text, program + ": fatal signal 11 (Segmentation fault); crash dump written to " +
                      std::filesystem::canonical(dir.Path()).string() + "/QMR_dumpfile0.mdmp\n");
  DumpHeader dump;
  ASSERT_TRUE(ReadDump(dir / "QMR_dumpfile0.mdmp", dump));
  EXPECT_EQ(dump.signal, static_cast<std::uint32_t>(SIGSEGV));
  EXPECT_NE(dump.tid, dump.pid) << "the overflowing thread is not the main one";
  EXPECT_FALSE(dump.frames.empty());
}

TEST(CrashDump, SaysWhyNoDumpCouldBeWritten) {
  quill::test::TempDir parent;
  const std::filesystem::path gone = parent / "gone";
  std::filesystem::create_directory(gone);
  const std::string text = CrashMessageOfChild(gone, true);
  const std::string program = program_invocation_short_name;
  EXPECT_EQ(text, program +
                      ": fatal signal 11 (Segmentation fault); no crash dump: QMR_dumpfile0.mdmp cannot "
                      "be created in the working folder: No such file or directory\n");
}

TEST(CrashDump, TakesTheFirstFreeNumber) {
  quill::test::TempDir dir;
  // 0 and 1 exist, 2 is free, 3 exists: the dump must not overwrite anything.
  dir.Write("QMR_dumpfile0.mdmp", "old0");
  dir.Write("QMR_dumpfile1.mdmp", "old1");
  dir.Write("QMR_dumpfile3.mdmp", "old3");
  EXPECT_EQ(CrashInChild(dir.Path(), Crash::BadWrite), SIGSEGV);
  DumpHeader dump;
  EXPECT_TRUE(ReadDump(dir / "QMR_dumpfile2.mdmp", dump));
  for (const char* name : {"QMR_dumpfile0.mdmp", "QMR_dumpfile1.mdmp", "QMR_dumpfile3.mdmp"}) {
    std::ifstream in(dir / name);
    std::string text;
    in >> text;
    EXPECT_EQ(text.substr(0, 3), "old") << name;
  }
}

struct UnfinishedCase {
  const char* name;
  // The game started with the watchdog's alarm held back in its signal mask, as a
  // launcher that blocks it leaves every thread of the program it starts.
  bool alarmHeldBack;
};

void PrintTo(const UnfinishedCase& c, std::ostream* os) {
  *os << c.name;
}

class AHandlerThatCannotFinish : public ::testing::TestWithParam<UnfinishedCase> {};

// A crashed game started by a launcher that never reads its standard error: the
// handler's line cannot be written, yet the process must still die of its signal. Its
// only thread is the one stuck in the handler, outside any call a checker wraps, which
// is where the thread checker would hold the watchdog's alarm back for good.
TEST_P(AHandlerThatCannotFinish, StillEndsTheProcess) {
  quill::test::TempDir dir;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Filled to the brim before the crash.
  const int flags = fcntl(fds[1], F_GETFL);
  fcntl(fds[1], F_SETFL, flags | O_NONBLOCK);
  const std::string filler(4096, 'x');
  while (write(fds[1], filler.data(), filler.size()) > 0) {
  }
  fcntl(fds[1], F_SETFL, flags);

  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], STDERR_FILENO);
    if (chdir(dir.Path().c_str()) != 0) {
      _exit(100);
    }
    if (GetParam().alarmHeldBack) {
      sigset_t alarm;
      sigemptyset(&alarm);
      sigaddset(&alarm, SIGALRM);
      sigprocmask(SIG_BLOCK, &alarm, nullptr);
    }
    plat::InstallCrashDumpHandler();
    std::raise(SIGSEGV);
    _exit(101);
  }
  close(fds[1]);
  // Well past the watchdog, then the child is put down so that the test never hangs.
  int status = 0;
  if (!WaitOrPutDown(pid, status, plat::kCrashDumpSeconds + 25)) {
    ADD_FAILURE() << "the crashed process hung";
  }
  close(fds[0]);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV);
  DumpHeader dump;
  EXPECT_TRUE(ReadDump(dir / "QMR_dumpfile0.mdmp", dump)) << "the dump itself was finished";
}

INSTANTIATE_TEST_SUITE_P(CrashDump, AHandlerThatCannotFinish,
                         ::testing::Values(UnfinishedCase{"AsStarted", false},
                                           UnfinishedCase{"WithTheAlarmHeldBack", true}),
                         [](const ::testing::TestParamInfo<UnfinishedCase>& info) {
                           return std::string(info.param.name);
                         });

// Runs one busy child in `dir` and returns how it ended, waiting no longer than a bound
// far past the handler's own watchdog; a child that had to be put down says whether it
// had come to its crash.
std::string CrashWhileBusyInChild(const std::filesystem::path& dir, const BusyCase& c) {
  int crashing[2];
  if (pipe(crashing) != 0) {
    return "no pipe";
  }
  int scenario = 0;
  while (scenario < kTwoThreadsChild && std::strcmp(kBusyCases[scenario].name, c.name) != 0) {
    ++scenario;
  }
  const pid_t pid = ChildInFreshImage(dir, scenario, crashing[1], -1);
  close(crashing[1]);
  if (pid < 0) {
    close(crashing[0]);
    return "no fork";
  }
  int status = 0;
  if (!WaitOrPutDown(pid, status, plat::kCrashDumpSeconds + 55)) {
    char mark = 0;
    const bool crashed = read(crashing[0], &mark, 1) == 1;
    close(crashing[0]);
    return crashed ? "hung in its crash" : "hung before its crash";
  }
  close(crashing[0]);
  if (WIFSIGNALED(status)) {
    return "signal " + std::to_string(WTERMSIG(status));
  }
  return "exit " + std::to_string(WEXITSTATUS(status));
}

// A crash that comes while a thread is inside the allocator, the standard streams or a
// lock, each of which holds a lock of its own, or of a checker that wraps it: the
// handler takes none of them, so the process still dies of its signal with its dump
// written. Each case runs many times, since the crash has to land inside the call.
TEST_P(CrashWhileBusy, EndsTheProcessWithItsDump) {
  for (int run = 0; run < 15; ++run) {
    quill::test::TempDir dir;
    ASSERT_EQ(CrashWhileBusyInChild(dir.Path(), GetParam()), "signal 11") << "run " << run;
    DumpHeader dump;
    ASSERT_TRUE(ReadDump(dir / "QMR_dumpfile0.mdmp", dump)) << "run " << run;
    EXPECT_EQ(dump.signal, static_cast<std::uint32_t>(SIGSEGV));
  }
}

INSTANTIATE_TEST_SUITE_P(CrashDump, CrashWhileBusy, ::testing::ValuesIn(kBusyCases),
                         [](const ::testing::TestParamInfo<BusyCase>& info) {
                           return std::string(info.param.name);
                         });

} // namespace
