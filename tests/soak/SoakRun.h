#pragma once
// What every soak program shares: its command line (seconds, seed, game threads), the
// seeded random numbers each thread draws its operations from, the count of operations
// done, and the line it leaves when a sanitizer, a signal or one of its own checks ends
// the run, so that the run's seed and how far it got are never lost.
//
// A seed gives every thread the same operations in the same order and every generated
// bank the same bytes; which thread's operation lands first is the machine's choice, so
// a fault that needs a close race may take a few runs of its seed to show again.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace quill::soak {

struct SoakOptions {
  double seconds = 60.0;
  uint64_t seed = 1;
  uint32_t threads = 3;
  // Stops once this many operations are done (0: only the time stops it).
  uint64_t maxOperations = 0;
  bool verbose = false;
  // Parts a program leaves out, by name ("--without music,sequences"), so that a fault
  // already known in one part does not hide the others. A seed reproduces a run with
  // the same parts left out.
  std::vector<std::string> without;
  bool Without(const std::string& part) const;
};

// Reads "--seconds N --seed N --threads N --operations N --without PART,... --verbose";
// false with a usage line on standard error for anything else.
bool ParseSoakOptions(int argc, char** argv, const char* program, SoakOptions& out);

// A small, fast generator of its own (splitmix64), so that a seed means the same numbers
// with every standard library.
class SoakRandom {
public:
  explicit SoakRandom(uint64_t seed) : m_state(seed) {}
  uint64_t Next();
  // In [0, bound); 0 for a bound of 0.
  uint32_t Below(uint32_t bound);
  // In [low, high].
  int32_t Between(int32_t low, int32_t high);
  float Uniform(float low, float high);
  bool Chance(uint32_t percent) { return Below(100) < percent; }
  // An index drawn by the weights.
  size_t Weighted(const std::vector<uint32_t>& weights);

private:
  uint64_t m_state;
};

// Whether the pool use a screen starts with, each time it starts, keeps climbing: a
// leak, as against the noise of texts that change length, the one-off loads of a
// screen seen for the first time, and what is held for a few starts and given back.
// The starts go in fours; it climbs when each of three fours in a row has its second
// lowest value at least `step` bytes above the four before it. A one-off load lifts one
// four, a hold of up to three starts at most one (a leak never gives back, so the low
// values rise too), a single start that dips none; a leak of `step` / 4 bytes a start
// or more lifts every one. Empty when it does not climb; the fours' second lowest
// values otherwise.
std::vector<uint64_t> ClimbingStarts(const std::vector<uint64_t>& starts, uint64_t step = 512);

// The seed of one thread of a run: a thread's draws do not depend on the others'.
uint64_t ThreadSeed(uint64_t runSeed, uint32_t thread);

// The run as a fault report needs it: installed once, before the first operation.
class SoakRecord {
public:
  // Prints "soak <name>: seed S" and installs the reports: the sanitizers' death
  // callback and handlers of fatal signals each print how many operations were done.
  static void Start(const char* name, uint64_t seed);
  static uint64_t Count() { return s_operations.load(std::memory_order_relaxed); }
  // One operation done; its short name is kept among the last few the thread did.
  static void Done(uint32_t thread, const char* what);
  // A check of the soak's own failed: prints the fault with the seed and the count.
  static void Fault(const std::string& what);
  static bool Faulted() { return s_faulted.load(); }
  // The summary line: seed, operations, and "ok" or the first fault.
  static int Finish();

private:
  static inline std::atomic<uint64_t> s_operations{0};
  static inline std::atomic<bool> s_faulted{false};
};

} // namespace quill::soak
