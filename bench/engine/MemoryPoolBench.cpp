#include "engine/base/CMemoryPool.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

// A game-like churn: objects of mixed sizes created and destroyed out of order. The
// system allocator on the same pattern is the reference.
constexpr int kLive = 256;

std::uint32_t SizeFor(int i) {
  return 24 + static_cast<std::uint32_t>((i * 37) % 200);
}

void BM_PoolChurn(benchmark::State& state) {
  static CMemoryPool pool;
  pool.Init();
  std::vector<void*> live(kLive, nullptr);
  int i = 0;
  for (auto _ : state) {
    const int slot = (i * 7919) % kLive;
    pool.Free(live[slot]);
    live[slot] = pool.Alloc(SizeFor(i));
    benchmark::DoNotOptimize(live[slot]);
    ++i;
  }
  for (void* p : live) {
    pool.Free(p);
  }
}
BENCHMARK(BM_PoolChurn);

void BM_SystemChurn(benchmark::State& state) {
  std::vector<void*> live(kLive, nullptr);
  int i = 0;
  for (auto _ : state) {
    const int slot = (i * 7919) % kLive;
    std::free(live[slot]);
    live[slot] = std::malloc(SizeFor(i));
    benchmark::DoNotOptimize(live[slot]);
    ++i;
  }
  for (void* p : live) {
    std::free(p);
  }
}
BENCHMARK(BM_SystemChurn);

} // namespace
