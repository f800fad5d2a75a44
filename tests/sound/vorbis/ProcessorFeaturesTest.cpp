// The processor probe the sound engine's start-up relies on.
#include <gtest/gtest.h>

#include <csignal>

#include "sound/sources/vorbis/ProcessorFeatures.h"

namespace {

void ProgramsOwnHandler(int) {}

TEST(ProcessorFeatures, ProbeFindsSseAndLeavesTheProgramsTrapAlone) {
  struct sigaction own = {};
  struct sigaction saved = {};
  own.sa_handler = ProgramsOwnHandler;
  sigemptyset(&own.sa_mask);
  ASSERT_EQ(sigaction(SIGILL, &own, &saved), 0);
  const uint32_t probed = SND::ProbeSse();
  struct sigaction after = {};
  sigaction(SIGILL, &saved, &after);
  EXPECT_EQ(after.sa_handler, &ProgramsOwnHandler) << "the probe must put the program's handler back";

  // Every processor this engine builds for runs SSE; the start-up probe saw the same.
  EXPECT_NE(probed & SND::kProcessorSse, 0u);
  EXPECT_EQ(g_ProcessorFeatures, probed);
#if defined(__SSE2__)
  EXPECT_NE(probed & SND::kProcessorSse2Maths, 0u);
#endif
}

#if defined(__x86_64__) || defined(__i386__)
TEST(ProcessorFeatures, AvxProbeAgreesWithTheCompilersOwn) {
  __builtin_cpu_init();
  EXPECT_EQ(SND::ProcessorHasAvx(), __builtin_cpu_supports("avx") != 0);
}
#endif

} // namespace
