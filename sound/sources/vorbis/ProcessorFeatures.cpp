#include "sound/sources/vorbis/ProcessorFeatures.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>

#include <csetjmp>
#include <csignal>
#endif

namespace SND {

#if defined(__x86_64__) || defined(__i386__)
namespace {

constexpr unsigned kCpuidSse = 1u << 25;
constexpr unsigned kCpuidSse2 = 1u << 26;

sigjmp_buf g_probeTrap;

void OnIllegalInstruction(int) {
  siglongjmp(g_probeTrap, 1);
}

// The trap is in place only around the one instruction, and whatever handler the
// program had is put back.
bool SseInstructionRuns() {
  struct sigaction trap = {};
  struct sigaction previous = {};
  trap.sa_handler = OnIllegalInstruction;
  sigemptyset(&trap.sa_mask);
  if (sigaction(SIGILL, &trap, &previous) != 0) {
    return true; // no trap to be had: any outcome but the trap counts as present
  }
  bool runs = true;
  if (sigsetjmp(g_probeTrap, 1) == 0) {
    __asm__ volatile("xorps %%xmm0, %%xmm0" ::: "xmm0");
  } else {
    runs = false;
  }
  sigaction(SIGILL, &previous, nullptr);
  return runs;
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
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (edx & kCpuidSse) == 0 || !SseInstructionRuns()) {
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
