#include "sound/sources/vorbis/ProcessorFeatures.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#if !defined(__SSE__)
#include <elf.h>
#include <fcntl.h>
#include <unistd.h>
#endif
#endif

namespace SND {

#if defined(__x86_64__) || defined(__i386__)
namespace {

constexpr unsigned kCpuidSse = 1u << 25;
constexpr unsigned kCpuidSse2 = 1u << 26;

// Whether the system lets SSE instructions run, as it does when it saves the SSE
// registers; without that an SSE instruction is an illegal one. Found out without
// trying one under a trap: a handler for an illegal instruction is the whole process's,
// and for as long as it were set, a real illegal instruction on any other thread would
// go to it instead of the crash handler.
bool SystemLetsSseRun() {
#if defined(__SSE__)
  // The compiler uses SSE instructions throughout this build, the start-up code that
  // ran before this included: had the system refused them, the program would not be here.
  return true;
#else
  // The kernel keeps the processor's SSE bit in the capabilities it hands the program
  // only when it saves those registers. Read from the kernel's own record: the C
  // library puts a word of its own in their place.
  const int fd = open("/proc/self/auxv", O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return true; // no word from the system: any outcome but a refusal counts as present
  }
  bool lets = true;
  unsigned long entry[2];
  while (read(fd, entry, sizeof entry) == static_cast<ssize_t>(sizeof entry) && entry[0] != AT_NULL) {
    if (entry[0] == AT_HWCAP) {
      lets = (entry[1] & kCpuidSse) != 0;
      break;
    }
  }
  close(fd);
  return lets;
#endif
}

} // namespace

uint32_t ProbeSse() {
  if (__get_cpuid_max(0, nullptr) == 0) {
    return 0;
  }
  unsigned eax = 0;
  unsigned ebx = 0;
  unsigned ecx = 0;
  unsigned edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (edx & kCpuidSse) == 0 || !SystemLetsSseRun()) {
    return 0;
  }
  // Our build does its floating-point maths in SSE2 wherever the processor has it.
  return kProcessorSse | ((edx & kCpuidSse2) != 0 ? kProcessorSse2Maths : 0u);
}

bool ProcessorHasAvx() {
  constexpr unsigned kCpuidOsxsave = 1u << 27;
  constexpr unsigned kCpuidAvx = 1u << 28;
  constexpr unsigned kXmmAndYmmState = 0x6;
  unsigned eax = 0;
  unsigned ebx = 0;
  unsigned ecx = 0;
  unsigned edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (ecx & kCpuidOsxsave) == 0 || (ecx & kCpuidAvx) == 0) {
    return false;
  }
  unsigned low = 0;
  unsigned high = 0;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (low & kXmmAndYmmState) == kXmmAndYmmState;
}
#else
// Elsewhere the engine's vector paths are compiled out and the plain ones run, so
// nothing the probe stands for is missing.
uint32_t ProbeSse() {
  return kProcessorSse | kProcessorSse2Maths;
}

bool ProcessorHasAvx() {
  return false;
}
#endif

} // namespace SND

const uint32_t g_ProcessorFeatures = SND::ProbeSse();
