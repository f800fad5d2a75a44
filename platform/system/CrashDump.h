#pragma once

#include <cstdint>

namespace plat {

// Crash dumps: on a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) the
// handler writes "QMR_dumpfile<N>.mdmp" into the working folder, N being the first
// number from 0 whose file does not exist, then lets the signal take its default
// course (the process still dies with that signal).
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
inline constexpr char kCrashDumpMagic[8] = {'Q', 'M', 'R', 'D', 'U', 'M', 'P', '\0'};
inline constexpr std::uint32_t kCrashDumpVersion = 1;
inline constexpr std::uint32_t kCrashDumpMaxFrames = 64;

// Installs the handler for the fatal signals; safe to call more than once.
void InstallCrashDumpHandler();

} // namespace plat
