#include "platform/system/CrashDump.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace plat {
namespace {

// Everything below runs inside a signal handler: only async-signal-safe calls,
// no allocation, no stdio.

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// The handler may run on a thread whose stack overflowed.
alignas(16) char g_altStack[64 * 1024];

void FormatName(char* out, std::uint32_t n) {
  static const char prefix[] = "QMR_dumpfile";
  static const char suffix[] = ".mdmp";
  char digits[10];
  int len = 0;
  do {
    digits[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  char* p = out;
  for (const char* s = prefix; *s; ++s) {
    *p++ = *s;
  }
  while (len > 0) {
    *p++ = digits[--len];
  }
  for (const char* s = suffix; *s; ++s) {
    *p++ = *s;
  }
  *p = '\0';
}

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

void WriteDump(int sig, const siginfo_t* info) {
  // The first name that nothing in the folder carries is free. A name that exists but
  // cannot be read (no permission, a socket, a dangling link) is still taken: writing
  // there would destroy it or fail.
  char name[48];
  std::uint32_t n = 0;
  for (;;) {
    FormatName(name, n);
    struct stat st;
    if (lstat(name, &st) != 0 && errno == ENOENT) {
      break;
    }
    if (n == 0xFFFFFFFFu) {
      break;
    }
    ++n;
  }
  const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    return;
  }

  void* frames[kCrashDumpMaxFrames];
  const int count = backtrace(frames, static_cast<int>(kCrashDumpMaxFrames));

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
  PutLE<std::uint32_t>(p, static_cast<std::uint32_t>(count < 0 ? 0 : count));
  bool ok = WriteAll(fd, header, static_cast<std::size_t>(p - header));
  for (int i = 0; ok && i < count; ++i) {
    unsigned char addr[8];
    unsigned char* q = addr;
    PutLE<std::uint64_t>(q, reinterpret_cast<std::uintptr_t>(frames[i]));
    ok = WriteAll(fd, addr, sizeof addr);
  }
  if (ok && count > 0) {
    backtrace_symbols_fd(frames, count, fd);
  }
  close(fd);
}

void OnFatalSignal(int sig, siginfo_t* info, void*) {
  const int savedErrno = errno;
  WriteDump(sig, info);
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
