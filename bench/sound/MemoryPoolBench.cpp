// What a pool allocation costs: the same batches of mixed-size blocks taken and given
// back through a variable-size pool and through the system allocator, in the same run.
#include "sound/core/memory/MemoryMgr.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

// Sizes of the engine's usual objects and records, and a release order that is not the
// order of allocation.
struct Pattern {
  explicit Pattern(size_t count) : sizes(count), releaseOrder(count) {
    uint32_t seed = 2024;
    for (size_t i = 0; i < count; ++i) {
      seed = seed * 1664525u + 1013904223u;
      sizes[i] = 16 + (seed >> 8) % 496;
      releaseOrder[i] = i;
    }
    for (size_t i = count; i > 1; --i) {
      seed = seed * 1664525u + 1013904223u;
      std::swap(releaseOrder[i - 1], releaseOrder[(seed >> 8) % i]);
    }
  }
  std::vector<uint32_t> sizes;
  std::vector<size_t> releaseOrder;
};

void BM_ReferenceSystemMallocFree(benchmark::State& state) {
  const Pattern pattern(static_cast<size_t>(state.range(0)));
  std::vector<void*> blocks(pattern.sizes.size());
  for (auto _ : state) {
    for (size_t i = 0; i < blocks.size(); ++i) {
      blocks[i] = std::malloc(pattern.sizes[i]);
    }
    benchmark::DoNotOptimize(blocks.data());
    for (size_t i : pattern.releaseOrder) {
      std::free(blocks[i]);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_PoolMallocFree(benchmark::State& state) {
  const SndMemSettings settings{4};
  if (SND::MemoryMgr::Init(&settings) != SND_Success) {
    state.SkipWithError("memory manager");
    return;
  }
  const SndMemPoolId pool = SND::MemoryMgr::CreatePool(nullptr, 8 << 20, 16, kSndPoolMallocMemory, 0);
  const Pattern pattern(static_cast<size_t>(state.range(0)));
  std::vector<void*> blocks(pattern.sizes.size());
  for (auto _ : state) {
    for (size_t i = 0; i < blocks.size(); ++i) {
      blocks[i] = SND::MemoryMgr::Malloc(pool, pattern.sizes[i]);
    }
    benchmark::DoNotOptimize(blocks.data());
    for (size_t i : pattern.releaseOrder) {
      SND::MemoryMgr::Free(pool, blocks[i]);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
  SND::MemoryMgr::Term();
}

BENCHMARK(BM_ReferenceSystemMallocFree)->ArgName("blocks")->Arg(64)->Arg(4096);
BENCHMARK(BM_PoolMallocFree)->ArgName("blocks")->Arg(64)->Arg(4096);

} // namespace
