// Preloaded into the profiling run only (scripts/profile). The video library's decoders
// load a SIMD library whose start-up measures its timer with rdtscp, an instruction
// valgrind 3.19 cannot run: the process died with SIGILL before main. The call goes
// through the library's own PLT, so this definition stands in for it; nothing in the
// benchmarks reads that timer.
#include <cstdint>

namespace hwy::platform {

std::uint64_t TimerResolution() {
  return 1;
}

} // namespace hwy::platform
