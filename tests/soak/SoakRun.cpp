/*
 * Supports long randomized runs: it parses the options, draws repeatable random numbers from a
 * seed, and keeps a record of the operations done. Start names the run and installs the crash
 * reporting, threads then call Done for each operation, and Finish turns the outcome into an exit
 * code. A fault prints the seed and the operation count, and outside the signal handler also the
 * last operations of each thread. The record is shared by the threads through atomics, while the
 * name and seed are plain globals, so Start has to come before the threads.
 */
#include "SoakRun.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                                   \
    __has_feature(undefined_behavior_sanitizer)
#define QUILL_SOAK_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUILL_SOAK_SANITIZED 1
#endif
#ifdef QUILL_SOAK_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

namespace quill::soak {
namespace {

// Also the upper limit for --threads, so thread numbers below it each have a row of their own.
constexpr uint32_t kKeptThreads = 16;
constexpr uint32_t kKeptOperations = 8;

// Only the pointer is kept, so the name given to Start has to outlive the run.
const char* g_name = "";
uint64_t g_seed = 0;
// The last operations of each thread, for the report of a fault that ends the process.
std::atomic<const char*> g_last[kKeptThreads][kKeptOperations];
// Counts the operations recorded in a row and is not wrapped to the row's length; the remainder by
// kKeptOperations gives the place.
std::atomic<uint32_t> g_lastNext[kKeptThreads];
std::once_flag g_faultOnce;

void PrintLastOperations() {
  for (uint32_t t = 0; t < kKeptThreads; ++t) {
    const uint32_t next = g_lastNext[t].load(std::memory_order_relaxed);
    if (next == 0) {
      continue;
    }
    std::fprintf(stderr, "soak %s: thread %u's last operations:", g_name, t);
    // Oldest first: after 11 operations i runs from 3 to 10, which reads places 3 to 7 and then 0
    // to 2. A place counted but not yet stored can still be null and prints as "?".
    for (uint32_t i = next > kKeptOperations ? next - kKeptOperations : 0; i < next; ++i) {
      const char* const what = g_last[t][i % kKeptOperations].load(std::memory_order_relaxed);
      std::fprintf(stderr, " %s", what != nullptr ? what : "?");
    }
    std::fprintf(stderr, "\n");
  }
}

void ReportDeath() {
  std::fprintf(stderr, "soak %s: fault after %" PRIu64 " operations (seed %" PRIu64 ")\n", g_name,
               SoakRecord::Count(), g_seed);
  PrintLastOperations();
  std::fflush(stderr);
}

// A signal of a build without a sanitizer: what it can say without allocating, then the
// default action.
void OnFatalSignal(int signal) {
  char line[160];
  const int length = std::snprintf(
      line, sizeof line, "soak %s: fault after %" PRIu64 " operations (seed %" PRIu64 "): signal %d\n",
      g_name, SoakRecord::Count(), g_seed, signal);
  if (length > 0) {
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line, static_cast<size_t>(length));
  }
  ::signal(signal, SIG_DFL);
  // With the default action restored, the process ends by the signal itself, so its parent sees a
  // crash and not an ordinary exit.
  raise(signal);
}

} // namespace

// Numeric options leave end at the first character not converted, so "12x" is refused. An unknown
// option or a missing value leaves end null and is refused by the same check. Options read before
// the bad one stay in out even when this returns false.
bool ParseSoakOptions(int argc, char** argv, const char* program, SoakOptions& out) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    char* end = nullptr;
    if (arg == "--seconds" && hasValue) {
      out.seconds = std::strtod(argv[++i], &end);
    } else if (arg == "--seed" && hasValue) {
      out.seed = std::strtoull(argv[++i], &end, 10);
    } else if (arg == "--threads" && hasValue) {
      out.threads = static_cast<uint32_t>(std::strtoul(argv[++i], &end, 10));
    } else if (arg == "--operations" && hasValue) {
      out.maxOperations = std::strtoull(argv[++i], &end, 10);
    } else if (arg == "--without" && hasValue) {
      std::string parts = argv[++i];
      // Empty parts are skipped: "a,,b" gives a and b. After the last part, start becomes size + 1
      // and ends the loop.
      for (size_t start = 0; start <= parts.size();) {
        const size_t comma = std::min(parts.find(',', start), parts.size());
        if (comma > start) {
          out.without.push_back(parts.substr(start, comma - start));
        }
        start = comma + 1;
      }
      continue;
    } else if (arg == "--verbose") {
      out.verbose = true;
      continue;
    } else {
      end = nullptr;
    }
    if (end == nullptr || *end != '\0' || out.threads == 0 || out.threads > kKeptThreads || out.seconds < 0) {
      std::fprintf(
          stderr,
          "usage: %s [--seconds N] [--seed N] [--threads 1-%u] [--operations N] [--without PART,...] "
          "[--verbose]\n",
          program, kKeptThreads);
      return false;
    }
  }
  return true;
}

bool SoakOptions::Without(const std::string& part) const {
  return std::find(without.begin(), without.end(), part) != without.end();
}

// The SplitMix64 generator: the state moves by a fixed step and a mixed copy is returned, so equal
// seeds give equal sequences.
uint64_t SoakRandom::Next() {
  uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// A bound of 0 gives 0 without drawing, so the sequence does not advance.
uint32_t SoakRandom::Below(uint32_t bound) {
  return bound == 0 ? 0 : static_cast<uint32_t>(Next() % bound);
}

// Both ends are included: for -2 and 3 the width is 6, Below gives 0 to 5, and the result is -2 to
// 3. low must not exceed high, and their difference must fit in int32_t.
int32_t SoakRandom::Between(int32_t low, int32_t high) {
  return low + static_cast<int32_t>(Below(static_cast<uint32_t>(high - low) + 1));
}

// Takes the top 24 bits, as many as a float holds exactly, so the fraction stays below 1.
float SoakRandom::Uniform(float low, float high) {
  return low + (high - low) * static_cast<float>(Next() >> 40) / static_cast<float>(1ull << 24);
}

// For weights 2, 0, 3 the pick is 0 to 4: 0 and 1 give index 0, the rest give index 2, and a zero
// weight is passed over. If all are zero the last index is returned. The sum must fit in 32 bits.
size_t SoakRandom::Weighted(const std::vector<uint32_t>& weights) {
  uint32_t total = 0;
  for (const uint32_t w : weights) {
    total += w;
  }
  uint32_t pick = Below(total);
  for (size_t i = 0; i < weights.size(); ++i) {
    if (pick < weights[i]) {
      return i;
    }
    pick -= weights[i];
  }
  return weights.empty() ? 0 : weights.size() - 1;
}

// Looks at the last four whole groups of four and returns their middles if each is at least step
// above the one before, otherwise nothing. With 23 starts, first is 4, so 4 to 19 are used and the
// last three are left out.
std::vector<uint64_t> ClimbingStarts(const std::vector<uint64_t>& starts, uint64_t step) {
  constexpr size_t kFour = 4;
  constexpr size_t kFours = 4;
  if (starts.size() < kFour * kFours) {
    return {};
  }
  std::vector<uint64_t> middles;
  const size_t first = (starts.size() / kFour - kFours) * kFour;
  for (size_t at = first; at + kFour <= starts.size(); at += kFour) {
    std::array<uint64_t, kFour> four{};
    std::copy_n(starts.begin() + static_cast<std::ptrdiff_t>(at), kFour, four.begin());
    std::sort(four.begin(), four.end());
    // The second smallest, so one or two unusually high values in a group do not raise its middle.
    middles.push_back(four[1]);
  }
  for (size_t i = 1; i < middles.size(); ++i) {
    if (middles[i] < middles[i - 1] + step) {
      return {};
    }
  }
  return middles;
}

// The thread number goes into the state before mixing, so threads of one run get different seeds,
// and the same run seed gives the same ones again.
uint64_t ThreadSeed(uint64_t runSeed, uint32_t thread) {
  SoakRandom mix(runSeed * 0x100000001B3ull + thread + 1);
  return mix.Next();
}

void SoakRecord::Start(const char* name, uint64_t seed) {
  g_name = name;
  g_seed = seed;
  std::fprintf(stderr, "soak %s: seed %" PRIu64 "\n", name, seed);
#ifdef QUILL_SOAK_SANITIZED
  // The sanitizer prints its own report and then calls this, so no signal handlers are installed
  // over its own.
  __sanitizer_set_death_callback(&ReportDeath);
#else
  for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    ::signal(signal, &OnFatalSignal);
  }
#endif
}

// Only the pointer is stored and it may be printed much later, so what must stay valid until the
// process ends, as a string literal does.
void SoakRecord::Done(uint32_t thread, const char* what) {
  const uint32_t slot = thread % kKeptThreads;
  const uint32_t at = g_lastNext[slot].fetch_add(1, std::memory_order_relaxed);
  g_last[slot][at % kKeptOperations].store(what, std::memory_order_relaxed);
  s_operations.fetch_add(1, std::memory_order_relaxed);
}

void SoakRecord::Fault(const std::string& what) {
  // Only the first fault is reported. The process is not ended here; Finish returns 1 later
  // because of the flag.
  std::call_once(g_faultOnce, [&] {
    s_faulted.store(true);
    std::fprintf(stderr, "soak %s: FAULT %s\n", g_name, what.c_str());
    ReportDeath();
  });
}

int SoakRecord::Finish() {
  std::fprintf(stderr, "soak %s: seed %" PRIu64 ", %" PRIu64 " operations: %s\n", g_name, g_seed, Count(),
               Faulted() ? "FAULT" : "ok");
  return Faulted() ? 1 : 0;
}

} // namespace quill::soak
