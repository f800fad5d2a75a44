#include "platform/system/CrashDump.h"

#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <iterator>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace plat {
namespace {

// Everything below runs inside a signal handler: only async-signal-safe calls,
// no allocation, no stdio.

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// The handler may run on a thread whose stack overflowed.
alignas(16) char g_altStack[64 * 1024];

bool WriteAll(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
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
  char text_[N] = {};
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
// unloaded (a graphics driver's, say). Such a fault comes back here, rather than
// killing the process with the dump half written and nothing said.
constexpr int kWalkFaults[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
sigjmp_buf g_walkEscape;

void OnFaultWhileWalking(int) {
  siglongjmp(g_walkEscape, 1);
}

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

// The return addresses of the crashed thread, innermost first, into `frames`; when
// walking the stack faults, the interrupted instruction alone (none if unknown).
int WalkStack(void** frames, int capacity, const void* context) {
  struct sigaction escape {};
  escape.sa_handler = OnFaultWhileWalking;
  // On the alternate stack, and not held back while the handler runs: the fault being
  // handled is blocked for the handler's length, and a second one of the same signal
  // would otherwise kill the process outright.
  escape.sa_flags = SA_ONSTACK | SA_NODEFER;
  sigemptyset(&escape.sa_mask);
  struct sigaction previous[std::size(kWalkFaults)];
  sigset_t faults;
  sigemptyset(&faults);
  for (std::size_t i = 0; i < std::size(kWalkFaults); ++i) {
    sigaction(kWalkFaults[i], &escape, &previous[i]);
    sigaddset(&faults, kWalkFaults[i]);
  }
  sigset_t before;
  sigprocmask(SIG_UNBLOCK, &faults, &before);
  volatile int count = 0;
  if (sigsetjmp(g_walkEscape, 0) == 0) {
    count = backtrace(frames, capacity);
  } else {
    frames[0] = InterruptedInstruction(context);
    count = frames[0] != nullptr ? 1 : 0;
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  for (std::size_t i = 0; i < std::size(kWalkFaults); ++i) {
    sigaction(kWalkFaults[i], &previous[i], nullptr);
  }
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
    struct stat st;
    if (lstat(name.Str(), &st) != 0) {
      if (errno != ENOENT) {
        // The folder cannot be searched: every other name would fail the same way, and
        // trying them all would take hours.
        break;
      }
      fd = open(name.Str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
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
  std::memcpy(p, kCrashDumpMagic, sizeof kCrashDumpMagic);
  p += sizeof kCrashDumpMagic;
  PutLE<std::uint32_t>(p, kCrashDumpVersion);
  PutLE<std::uint32_t>(p, static_cast<std::uint32_t>(sig));
  PutLE<std::int32_t>(p, info ? info->si_code : 0);
  PutLE<std::uint32_t>(p, static_cast<std::uint32_t>(getpid()));
  PutLE<std::uint32_t>(p, static_cast<std::uint32_t>(syscall(SYS_gettid)));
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
    ok = pwrite(fd, word, sizeof word, kFrameCountOffset) == static_cast<ssize_t>(sizeof word);
  }
  if (!ok) {
    error = errno;
  }
  if (ok && count > 0) {
    backtrace_symbols_fd(frames, count, fd);
  }
  if (close(fd) != 0 && ok) {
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

// What the watchdog needs of the dump under way.
volatile sig_atomic_t g_fatalSignal = 0;
DumpName g_dumpName;

// Ends the process with the signal it died of.
[[noreturn]] void DieOf(int sig) {
  signal(sig, SIG_DFL);
  // The watchdog may run on the very thread whose handler is stuck, where the fatal
  // signal is blocked for the handler's length.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  // A signal whose default is to be ignored never comes here: the fatal ones all kill.
  _exit(128 + sig);
}

// A handler that cannot finish (standard error nobody reads, an unwinder waiting on a
// lock the interrupted code holds) must not leave a hung process behind: after the
// watchdog's delay the process dies of its signal all the same, saying so without
// waiting on a full standard error.
void OnDumpTimeOut(int) {
  const int sig = g_fatalSignal;
  const int flags = fcntl(STDERR_FILENO, F_GETFL);
  if (flags >= 0) {
    fcntl(STDERR_FILENO, F_SETFL, flags | O_NONBLOCK);
  }
  ReportDump(sig, DumpOutcome::TimedOut, g_dumpName, 0);
  DieOf(sig);
}

void StartWatchdog(int sig) {
  g_fatalSignal = sig;
  struct sigaction sa {};
  sa.sa_handler = OnDumpTimeOut;
  sa.sa_flags = SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGALRM, &sa, nullptr);
  alarm(kCrashDumpSeconds);
}

void OnFatalSignal(int sig, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  StartWatchdog(sig);
  int error = 0;
  const DumpOutcome outcome = WriteDump(sig, info, context, g_dumpName, error);
  ReportDump(sig, outcome, g_dumpName, error);
  errno = savedErrno;
  // Back to the default action, then raise again: a fault re-executed after the
  // return would be raised anyway, but a signal sent by kill or abort would not.
  signal(sig, SIG_DFL);
  raise(sig);
}

} // namespace

void InstallCrashDumpHandler() {
  // backtrace loads its unwinder on first use, which allocates: do it now, not in
  // the handler.
  void* warm[1];
  backtrace(warm, 1);

  stack_t ss{};
  ss.ss_sp = g_altStack;
  ss.ss_size = sizeof g_altStack;
  sigaltstack(&ss, nullptr);

  struct sigaction sa {};
  sa.sa_sigaction = OnFatalSignal;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&sa.sa_mask);
  for (const int sig : kFatalSignals) {
    sigaction(sig, &sa, nullptr);
  }
}

} // namespace plat
