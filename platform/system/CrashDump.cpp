#include "platform/system/CrashDump.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <iterator>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

namespace plat {
namespace {

// Everything below runs inside a signal handler: only async-signal-safe calls,
// no allocation, no stdio. The files and the signals are handled through the system
// calls themselves, not the C library's functions: a checker of memory or of threads
// built into the program wraps those functions, and its wrappers take locks of their
// own that the interrupted code may hold when the signal comes, which left the handler
// waiting forever, before even its watchdog was set.
//
// Nor may the thread checker's own code run here: the thread that crashed may have been
// inside it, holding the lock of its per-thread record, which any of its bookkeeping may
// take again (the entry of a checked function, a watched store, a wrapped call), and
// which the handler then waited for forever. This file is built without the checker's
// instrumentation (platform/CMakeLists.txt); it calls no function the checker wraps
// (nor memcpy or memset, which the compiler emits for a copy or a zeroed array); and
// its handlers are given to the kernel itself, not through the checker's wrapper of
// them, which does its bookkeeping first and holds an asynchronous signal, the
// watchdog's alarm among them, back until the thread it lands on leaves a wrapped call,
// which a thread stuck in the checker never does. Only the unwinder, the system's own
// library, still calls a few wrapped functions (pthread_once, memset, memcpy); a rare
// wait there is what the watchdog, set before the walk, ends.

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

int SysOpenExclusive(const char* path) {
  return static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
}

ssize_t SysWrite(int fd, const void* data, std::size_t size) {
  return syscall(SYS_write, fd, data, size);
}

int SysClose(int fd) {
  return static_cast<int>(syscall(SYS_close, fd));
}

// True when something carries `path`, a dangling link included; errno says why not.
bool SysExists(const char* path) {
  struct stat st;
  return syscall(SYS_newfstatat, AT_FDCWD, path, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

pid_t SysThreadId() {
  return static_cast<pid_t>(syscall(SYS_gettid));
}

// The kernel's own record of a signal action.
struct KernelSignalAction {
  void* handler;
  unsigned long flags;
  void* restorer;
  std::uint64_t mask;
};

void SysDefaultAction(int sig) {
  KernelSignalAction action{};
  syscall(SYS_rt_sigaction, sig, &action, nullptr, sizeof action.mask);
}

#if !defined(SA_RESTORER)
#define SA_RESTORER 0x04000000
#endif

using SignalHandler = void (*)(int, siginfo_t*, void*);

// Gives the kernel `handler` for `sig` with nothing in between, on the return
// trampoline the C library set with the action before (the kernel needs one on some
// processors, and the unwinder knows the library's as the end of a signal frame). Runs
// at install, after the library's sigaction for the same signal.
void SysSetAction(int sig, SignalHandler handler, unsigned long flags) {
  KernelSignalAction before{};
  if (syscall(SYS_rt_sigaction, sig, nullptr, &before, sizeof before.mask) != 0) {
    return;
  }
  KernelSignalAction action{};
  action.handler = reinterpret_cast<void*>(handler);
  action.flags = flags | SA_SIGINFO | (before.flags & SA_RESTORER);
  action.restorer = before.restorer;
  action.mask = 0;
  syscall(SYS_rt_sigaction, sig, &action, nullptr, sizeof action.mask);
}

std::uint64_t SignalBit(int sig) {
  return std::uint64_t{1} << (sig - 1);
}

// Changes the thread's mask as sigprocmask does; returns the mask before.
std::uint64_t SysMask(int how, std::uint64_t set) {
  std::uint64_t before = 0;
  syscall(SYS_rt_sigprocmask, how, &set, &before, sizeof set);
  return before;
}

// What the watchdog and other crashing threads read of the dump under way. Each is
// read and written whole with relaxed atomic operations: the watchdog may run on
// another thread, and neither a lock nor a checker's report of a race may be waited
// for here.
int g_fatalSignal = 0;
std::uint32_t g_dumpNumber = 0;
int g_dumpingThread = 0;
int g_walkingThread = 0;

template <class T> T LoadRelaxed(const T& word) {
  return __atomic_load_n(&word, __ATOMIC_RELAXED);
}

template <class T> void StoreRelaxed(T& word, T value) {
  __atomic_store_n(&word, value, __ATOMIC_RELAXED);
}

// The handler may run on a thread whose stack overflowed: this is the installing
// thread's stack for it, and every other thread of ours maps one of this size.
constexpr std::size_t kHandlerStackSize = 64 * 1024;
alignas(16) char g_altStack[kHandlerStackSize];

bool WriteAll(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = SysWrite(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

template <class T> void PutLE(unsigned char*& p, T v) {
  auto bits = static_cast<std::uint64_t>(v);
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    *p++ = static_cast<unsigned char>(bits >> (8 * i));
  }
}

// Text gathered in a fixed buffer, without allocation, cut short rather than overrun;
// always NUL-terminated.
template <std::size_t N> class FixedText {
public:
  FixedText() { text_[0] = '\0'; }
  FixedText& Add(const char* text) {
    for (; text != nullptr && *text != '\0' && size_ < N - 1; ++text) {
      text_[size_++] = *text;
    }
    text_[size_] = '\0';
    return *this;
  }
  FixedText& AddNumber(std::uint32_t n) {
    char digits[11];
    int len = 0;
    do {
      digits[len++] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n != 0);
    while (len > 0 && size_ < N - 1) {
      text_[size_++] = digits[--len];
    }
    text_[size_] = '\0';
    return *this;
  }
  const char* Str() const { return text_; }
  std::size_t Size() const { return size_; }

private:
  char text_[N]; // not zeroed whole, which would be a call to memset
  std::size_t size_ = 0;
};

using DumpName = FixedText<32>;

DumpName MakeDumpName(std::uint32_t n) {
  DumpName name;
  name.Add("QMR_dumpfile").AddNumber(n).Add(".mdmp");
  return name;
}

// The working folder, through the system call itself: the library's getcwd is not
// safe in a signal handler.
const char* WorkingFolder(char* buffer, std::size_t size) {
  return syscall(SYS_getcwd, buffer, size) > 0 ? buffer : "the working folder";
}

enum class DumpOutcome { Written, NotCreated, Incomplete, TimedOut };

// Walking the crashed thread's stack can fault in turn: the stack itself may be what
// broke, or the unwinder may read frame tables a library left behind when it was
// unloaded (a graphics driver's, say). Such a fault comes back to the handler, which
// sees the walk under way on its thread and returns here, rather than killing the
// process with the dump half written and nothing said.
constexpr int kWalkFaults[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
// The compiler's own jump buffer: sigsetjmp and siglongjmp are wrapped by the thread
// checker. The signal mask is put back by hand.
void* g_walkEscape[5];

// The instruction the thread was at when the signal came, from its saved context.
void* InterruptedInstruction(const void* context) {
  if (context == nullptr) {
    return nullptr;
  }
  const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  return reinterpret_cast<void*>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return reinterpret_cast<void*>(uc->uc_mcontext.pc);
#else
  return nullptr;
#endif
}

struct FrameWalk {
  void** frames;
  int capacity;
  int count;
  int skip; // the walk's own frames, left out
  _Unwind_Word lastCfa;
};

_Unwind_Reason_Code AddFrame(_Unwind_Context* context, void* data) {
  auto* const walk = static_cast<FrameWalk*>(data);
  const _Unwind_Word cfa = _Unwind_GetCFA(context);
  void* const ip = reinterpret_cast<void*>(_Unwind_GetIP(context));
  if (walk->skip > 0) {
    --walk->skip;
    walk->lastCfa = cfa;
    return _URC_NO_REASON;
  }
  // A frame that comes back unchanged would go on for ever.
  if (walk->count > 0 && walk->frames[walk->count - 1] == ip && cfa == walk->lastCfa) {
    return _URC_END_OF_STACK;
  }
  if (walk->count == walk->capacity) {
    return _URC_END_OF_STACK;
  }
  walk->frames[walk->count++] = ip;
  walk->lastCfa = cfa;
  return _URC_NO_REASON;
}

// The return addresses from this function's caller outwards, as the C library's
// backtrace gives them, but through the unwinder itself: the thread checker wraps
// backtrace. The last address of 0 that the outermost frame may give is left out.
__attribute__((noinline)) int UnwindFromCaller(void** frames, int capacity) {
  FrameWalk walk{frames, capacity, 0, 1, 0};
  _Unwind_Backtrace(AddFrame, &walk);
  if (walk.count > 1 && walk.frames[walk.count - 1] == nullptr) {
    --walk.count;
  }
  return walk.count;
}

// The return addresses of the crashed thread, innermost first, into `frames`; when
// walking the stack faults, the interrupted instruction alone (none if unknown).
int WalkStack(void** frames, int capacity, const void* context) {
  // The fault being handled may be blocked for the handler's length, and a second one
  // of a blocked signal would kill the process outright.
  std::uint64_t faults = 0;
  for (const int sig : kWalkFaults) {
    faults |= SignalBit(sig);
  }
  const std::uint64_t before = SysMask(SIG_UNBLOCK, faults);
  volatile int count = 0;
  if (__builtin_setjmp(g_walkEscape) == 0) {
    StoreRelaxed(g_walkingThread, static_cast<int>(SysThreadId()));
    count = UnwindFromCaller(frames, capacity);
  } else {
    frames[0] = InterruptedInstruction(context);
    count = frames[0] != nullptr ? 1 : 0;
  }
  StoreRelaxed(g_walkingThread, 0);
  SysMask(SIG_SETMASK, before);
  return count < 0 ? 0 : count;
}

// The frame count's place in the file: after the magic, five 32-bit words and the
// 64-bit address.
constexpr off_t kFrameCountOffset = 8 + 4 * 5 + 8;

// Returns how it went; `error` is the errno of a failure. The header goes out first,
// with no frames, so that a dump cut short by a fault or the watchdog still says
// which signal ended the program and where; the frames and their count follow.
DumpOutcome WriteDump(int sig, const siginfo_t* info, const void* context, DumpName& name, int& error) {
  // The first name that nothing in the folder carries is free. A name that exists but
  // cannot be read (no permission, a socket, a dangling link) is still taken: writing
  // there would destroy it or fail. The exclusive create keeps it so when another
  // process takes the name between the look and the open.
  int fd = -1;
  for (std::uint32_t n = 0;; ++n) {
    name = MakeDumpName(n);
    StoreRelaxed(g_dumpNumber, n);
    if (!SysExists(name.Str())) {
      if (errno != ENOENT) {
        // The folder cannot be searched: every other name would fail the same way, and
        // trying them all would take hours.
        break;
      }
      fd = SysOpenExclusive(name.Str());
      if (fd >= 0 || errno != EEXIST) {
        break;
      }
    }
    if (n == 0xFFFFFFFFu) {
      errno = EEXIST;
      break;
    }
  }
  if (fd < 0) {
    error = errno;
    return DumpOutcome::NotCreated;
  }

  unsigned char header[8 + 4 * 6 + 8];
  unsigned char* p = header;
  for (const char c : kCrashDumpMagic) {
    *p++ = static_cast<unsigned char>(c);
  }
  PutLE<std::uint32_t>(p, kCrashDumpVersion);
  PutLE<std::uint32_t>(p, static_cast<std::uint32_t>(sig));
  PutLE<std::int32_t>(p, info ? info->si_code : 0);
  PutLE<std::uint32_t>(p, static_cast<std::uint32_t>(syscall(SYS_getpid)));
  PutLE<std::uint32_t>(p, static_cast<std::uint32_t>(SysThreadId()));
  PutLE<std::uint64_t>(p, reinterpret_cast<std::uintptr_t>(info ? info->si_addr : nullptr));
  PutLE<std::uint32_t>(p, 0);
  bool ok = WriteAll(fd, header, static_cast<std::size_t>(p - header));

  void* frames[kCrashDumpMaxFrames];
  const int count = ok ? WalkStack(frames, static_cast<int>(kCrashDumpMaxFrames), context) : 0;
  for (int i = 0; ok && i < count; ++i) {
    unsigned char addr[8];
    unsigned char* q = addr;
    PutLE<std::uint64_t>(q, reinterpret_cast<std::uintptr_t>(frames[i]));
    ok = WriteAll(fd, addr, sizeof addr);
  }
  if (ok && count > 0) {
    unsigned char word[4];
    unsigned char* q = word;
    PutLE<std::uint32_t>(q, static_cast<std::uint32_t>(count));
    ok = syscall(SYS_pwrite64, fd, word, sizeof word, kFrameCountOffset) == static_cast<ssize_t>(sizeof word);
  }
  if (!ok) {
    error = errno;
  }
  if (ok && count > 0) {
    backtrace_symbols_fd(frames, count, fd);
  }
  if (SysClose(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  return ok ? DumpOutcome::Written : DumpOutcome::Incomplete;
}

// Says on standard error what ended the program and where its dump is. The texts come
// from the C library's constant tables (sigdescr_np, strerrordesc_np), which take no
// lock and allocate nothing, unlike strsignal and strerror.
void ReportDump(int sig, DumpOutcome outcome, const DumpName& dump, int error) {
  char folder[512];
  const char* const where = WorkingFolder(folder, sizeof folder);
  const char* const name = dump.Str();
  FixedText<1024> line;
  line.Add(program_invocation_short_name).Add(": fatal signal ").AddNumber(static_cast<std::uint32_t>(sig));
  line.Add(" (").Add(sigdescr_np(sig)).Add("); ");
  switch (outcome) {
  case DumpOutcome::Written:
    line.Add("crash dump written to ").Add(where).Add("/").Add(name);
    break;
  case DumpOutcome::NotCreated:
    line.Add("no crash dump: ").Add(name).Add(" cannot be created in ").Add(where).Add(": ");
    line.Add(strerrordesc_np(error));
    break;
  case DumpOutcome::Incomplete:
    line.Add("the crash dump ").Add(where).Add("/").Add(name).Add(" is incomplete: ");
    line.Add(strerrordesc_np(error));
    break;
  case DumpOutcome::TimedOut:
    line.Add("the crash dump ").Add(where).Add("/").Add(name).Add(" was not finished within ");
    line.AddNumber(kCrashDumpSeconds).Add(" seconds");
    break;
  }
  line.Add("\n");
  WriteAll(STDERR_FILENO, line.Str(), line.Size());
}

// Ends the process with the signal it died of.
[[noreturn]] void DieOf(int sig) {
  SysDefaultAction(sig);
  // The watchdog may run on the very thread whose handler is stuck, where the fatal
  // signal may be blocked.
  SysMask(SIG_UNBLOCK, SignalBit(sig));
  syscall(SYS_tgkill, syscall(SYS_getpid), SysThreadId(), sig);
  // A signal whose default is to be ignored never comes here: the fatal ones all kill.
  syscall(SYS_exit_group, 128 + sig);
  __builtin_unreachable();
}

// A handler that cannot finish (standard error nobody reads, an unwinder waiting on a
// lock the interrupted code holds) must not leave a hung process behind: after the
// watchdog's delay the process dies of its signal all the same, saying so without
// waiting on a full standard error. An alarm of the program's own, with no crash under
// way, ends it as the alarm's default action would.
void OnDumpTimeOut(int, siginfo_t*, void*) {
  const int sig = LoadRelaxed(g_fatalSignal);
  if (sig == 0) {
    DieOf(SIGALRM);
  }
  const int flags = static_cast<int>(syscall(SYS_fcntl, STDERR_FILENO, F_GETFL));
  if (flags >= 0) {
    syscall(SYS_fcntl, STDERR_FILENO, F_SETFL, flags | O_NONBLOCK);
  }
  ReportDump(sig, DumpOutcome::TimedOut, MakeDumpName(LoadRelaxed(g_dumpNumber)), 0);
  DieOf(sig);
}

void StartWatchdog(int sig) {
  StoreRelaxed(g_fatalSignal, sig);
  struct itimerval once {};
  once.it_value.tv_sec = kCrashDumpSeconds;
  syscall(SYS_setitimer, ITIMER_REAL, &once, nullptr);
}

void OnFatalSignal(int sig, siginfo_t* info, void* context) {
  const int self = static_cast<int>(SysThreadId());
  if (LoadRelaxed(g_walkingThread) == self) {
    __builtin_longjmp(g_walkEscape, 1);
  }
  int nobody = 0;
  if (!__atomic_compare_exchange_n(&g_dumpingThread, &nobody, self, false, __ATOMIC_RELAXED,
                                   __ATOMIC_RELAXED)) {
    if (nobody == self) {
      // A fault in the handler itself, outside the walk: nothing more can be trusted.
      DieOf(sig);
    }
    // Another thread crashed first: its dump is the one written, and it ends the
    // process (or its watchdog does, which may run here).
    for (;;) {
      syscall(SYS_pause);
    }
  }
  // The alarm must have a thread to land on, though the program may have been started
  // with it held back in every thread's mask; this one will be here until the end.
  SysMask(SIG_UNBLOCK, SignalBit(SIGALRM));
  StartWatchdog(sig);
  int error = 0;
  DumpName name;
  const DumpOutcome outcome = WriteDump(sig, info, context, name, error);
  ReportDump(sig, outcome, name, error);
  // Back to the default action, then raise again: a fault re-executed after a return
  // would be raised anyway, but a signal sent by kill or abort would not.
  DieOf(sig);
}

} // namespace

void InstallCrashDumpHandler() {
  // The unwinder sets up its tables on its first walk: let it do so now, not in the
  // handler.
  void* warm[1];
  UnwindFromCaller(warm, 1);

  stack_t ss{};
  ss.ss_sp = g_altStack;
  ss.ss_size = sizeof g_altStack;
  sigaltstack(&ss, nullptr);

  // Not reset when it runs and not held back while it runs: a fault while it walks the
  // stack comes back to it, as does a crash of another thread meanwhile.
  struct sigaction sa {};
  sa.sa_sigaction = OnFatalSignal;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&sa.sa_mask);
  for (const int sig : kFatalSignals) {
    sigaction(sig, &sa, nullptr);
    SysSetAction(sig, OnFatalSignal, SA_ONSTACK | SA_NODEFER);
  }
  // The watchdog's handler is in place before any crash, since setting it from the
  // handler could wait on the same locks as everything else there.
  struct sigaction alarm {};
  alarm.sa_sigaction = OnDumpTimeOut;
  alarm.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&alarm.sa_mask);
  sigaction(SIGALRM, &alarm, nullptr);
  SysSetAction(SIGALRM, OnDumpTimeOut, SA_ONSTACK);
}

CrashStackForThread::CrashStackForThread() {
  // What was set before (none, or a checker's own) is what goes back.
  if (sigaltstack(nullptr, &previous_) != 0) {
    previous_ = stack_t{};
    previous_.ss_flags = SS_DISABLE;
  }
  // A page below the stack that cannot be touched: a handler that ran past its end
  // faults there rather than writing over whatever lies beneath.
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t size = page + kHandlerStackSize;
  void* const mapping =
      mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (mapping == MAP_FAILED) {
    return; // the thread runs on without; only its own stack's overflow goes unreported
  }
  mprotect(mapping, page, PROT_NONE);
  stack_t ss{};
  ss.ss_sp = static_cast<char*>(mapping) + page;
  ss.ss_size = kHandlerStackSize;
  if (sigaltstack(&ss, nullptr) != 0) {
    munmap(mapping, size);
    return;
  }
  mapping_ = mapping;
  mappingSize_ = size;
}

CrashStackForThread::~CrashStackForThread() {
  if (mapping_ == nullptr) {
    return;
  }
  // Put back only while ours is the one set: the handler's install on this thread may
  // have set its own since, which stays.
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0 &&
      current.ss_sp == static_cast<char*>(mapping_) + (mappingSize_ - kHandlerStackSize)) {
    sigaltstack(&previous_, nullptr);
  }
  munmap(mapping_, mappingSize_);
}

} // namespace plat
