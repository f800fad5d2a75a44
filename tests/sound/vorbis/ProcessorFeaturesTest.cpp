// The processor probe the sound engine's start-up relies on.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sched.h>
#include <string>

#include "platform/system/CrashDump.h"
#include "platform/system/Thread.h"
#include "sound/sources/vorbis/ProcessorFeatures.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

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

// The child below runs in a fresh image of this program, named by this variable: threads
// started in a child only forked from a process with threads may wait for ever on locks
// the fork copied as held.
constexpr const char* kChildVar = "QUILL_PROBE_TEST_CHILD";

// With the crash handler in place, one thread probes the processor again and again while
// the main thread runs an illegal instruction, at a moment the probe has a trap of its own
// in place if it sets one at all.
[[noreturn]] void RunIllegalInstructionBesideTheProbe() {
  plat::InstallCrashDumpHandler();
  struct sigaction crashHandler = {};
  sigaction(SIGILL, nullptr, &crashHandler);
  static std::atomic<unsigned> probes{0};
  static plat::Thread prober;
  if (!prober.Start("Prober", 0, [] {
        for (;;) {
          SND::ProbeSse();
          probes.fetch_add(1, std::memory_order_relaxed);
        }
        return 0u;
      })) {
    _exit(102);
  }
  while (probes.load(std::memory_order_relaxed) < 100) {
    sched_yield();
  }
  for (int look = 0; look < 20000; ++look) {
    struct sigaction now = {};
    sigaction(SIGILL, nullptr, &now);
    if (now.sa_handler != crashHandler.sa_handler) {
      break;
    }
  }
  __builtin_trap();
}

const bool g_childRan = [] {
  if (std::getenv(kChildVar) == nullptr) {
    return false;
  }
  RunIllegalInstructionBesideTheProbe();
}();

// A real illegal instruction is the crash handler's whatever thread runs it and whenever:
// the probe sets no handler of its own for the process, not even for a moment, so the
// crash gets its dump and its line, never the probe's escape on another thread's stack.
TEST(ProcessorFeatures, AnIllegalInstructionBesideTheProbeGetsItsCrashDump) {
#if !defined(__x86_64__) && !defined(__i386__)
  GTEST_SKIP() << "the probe runs nothing on this processor";
#endif
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE(run);
    quill::test::TempDir dir;
    quill::test::ChildProcess child("/proc/self/exe", {}, dir.Path(), {{kChildVar, "1"}});
    ASSERT_TRUE(child.Started());
    const quill::test::ProcessEnding ending = child.Wait();
    const std::string& said = child.ErrorOutput();
    EXPECT_EQ(ending.signal, SIGILL) << said;
    EXPECT_NE(said.find(": fatal signal 4 (Illegal instruction); crash dump written to " +
                        std::filesystem::canonical(dir.Path()).string() + "/QMR_dumpfile0.mdmp\n"),
              std::string::npos)
        << said;
    EXPECT_TRUE(std::filesystem::exists(dir / "QMR_dumpfile0.mdmp"));
  }
}

} // namespace
