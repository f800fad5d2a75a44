#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>

namespace plat {

// Crash dumps: on a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) the
// handler writes "QMR_dumpfile<N>.mdmp" into the working folder, N being the first
// number from 0 whose file does not exist, says on standard error where it went (or
// why it could not be written), then lets the signal take its default course (the
// process still dies with that signal). The line reads
//   "<program>: fatal signal 11 (Segmentation fault); crash dump written to <folder>/QMR_dumpfile0.mdmp"
// or, without a dump,
//   "<program>: fatal signal 11 (Segmentation fault); no crash dump: QMR_dumpfile0.mdmp cannot be
//    created in <folder>: <the system's reason>"
// and "the crash dump <folder>/<name> is incomplete: <reason>" when a write failed.
// A handler that has not finished after kCrashDumpSeconds says "the crash dump
// <folder>/<name> was not finished within 5 seconds" and the process dies of its signal.
//
// File layout, little-endian:
//   8 bytes  "QMRDUMP\0"
//   u32      format version (1)
//   u32      signal number
//   i32      signal code (si_code)
//   u32      process ID
//   u32      thread ID
//   u64      faulting address
//   u32      frame count N
//   u64 × N  return addresses, innermost first
//   then the frames as text, one per line, for a reader without tools.
// The header is written first with N = 0, so a dump cut short still names the signal.
// When walking the stack faults in turn (the stack itself broken), the one frame is the
// instruction the thread was at, and the dump and its line are finished all the same.
inline constexpr char kCrashDumpMagic[8] = {'Q', 'M', 'R', 'D', 'U', 'M', 'P', '\0'};
inline constexpr std::uint32_t kCrashDumpVersion = 1;
inline constexpr std::uint32_t kCrashDumpMaxFrames = 64;
inline constexpr unsigned kCrashDumpSeconds = 5;

// A crash of a second thread while a dump is under way waits for the first thread's dump
// to end the process; a fault inside the handler, outside its walk of the stack, ends
// the process at once.
//
// Installs the handler for the fatal signals, and the watchdog's for SIGALRM (an alarm
// of the program's own still ends it as by default); safe to call more than once. The
// calling thread gets the handler's own stack for it to run on.
void InstallCrashDumpHandler();

// A stack of the calling thread's own for the crash handler, held for this object's
// life: a thread whose stack overflowed has no room left for the handler there, and
// without another stack the process dies with no dump and nothing said. Every thread
// our code starts holds one for its whole run; the thread's stack before is put back
// when it goes.
class CrashStackForThread {
public:
  CrashStackForThread();
  ~CrashStackForThread();
  CrashStackForThread(const CrashStackForThread&) = delete;
  CrashStackForThread& operator=(const CrashStackForThread&) = delete;

private:
  void* mapping_ = nullptr;
  std::size_t mappingSize_ = 0;
  stack_t previous_{};
};

} // namespace plat
