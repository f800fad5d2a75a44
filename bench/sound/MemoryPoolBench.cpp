// What a pool allocation costs: the same batches of mixed-size blocks taken and given
// back through a variable-size pool and through the system allocator, in the same run;
// and how the pools' total throughput grows when threads work in pools of their own.
#include "sound/core/memory/MemoryMgr.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "bench/sound/KernelBenchSupport.h"

namespace {

// Sizes of the engine's usual objects and records, and a release order that is not the
// order of allocation.
struct Pattern {
  explicit Pattern(size_t count, uint32_t largest = 511) : sizes(count), releaseOrder(count) {
    uint32_t seed = 2024;
    for (size_t i = 0; i < count; ++i) {
      seed = seed * 1664525u + 1013904223u;
      sizes[i] = 16 + (seed >> 8) % (largest - 15);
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
  const auto poolBatch = [&] {
    for (size_t i = 0; i < blocks.size(); ++i) {
      blocks[i] = SND::MemoryMgr::Malloc(pool, pattern.sizes[i]);
    }
    benchmark::DoNotOptimize(blocks.data());
    for (size_t i : pattern.releaseOrder) {
      SND::MemoryMgr::Free(pool, blocks[i]);
    }
  };
  // The reference benchmark before this one runs alone, so the machine's load between
  // the two moves their ratio; the same batches through the system allocator, taking
  // turns with the pool's, give the ratio to read.
  const auto systemBatch = [&] {
    for (size_t i = 0; i < blocks.size(); ++i) {
      blocks[i] = std::malloc(pattern.sizes[i]);
    }
    benchmark::DoNotOptimize(blocks.data());
    for (size_t i : pattern.releaseOrder) {
      std::free(blocks[i]);
    }
  };
  const kernelbench::Rounds rounds = kernelbench::MeasureRounds(state, poolBatch, systemBatch);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * rounds.callsPerRound * state.range(0));
  const double blockCount = static_cast<double>(blocks.size());
  state.counters["pool_ns_per_pair"] = rounds.kernelNs / blockCount;
  state.counters["system_ns_per_pair"] = rounds.referenceNs / blockCount;
  state.counters["system_over_pool"] = rounds.ratio;
  SND::MemoryMgr::Term();
}

BENCHMARK(BM_ReferenceSystemMallocFree)->ArgName("blocks")->Arg(64)->Arg(4096);
BENCHMARK(BM_PoolMallocFree)->ArgName("blocks")->Arg(64)->Arg(4096);

// The small objects the engine churns most: 16 to 256 bytes.
constexpr uint32_t kLargestSmallBlock = 256;

class PoolSetup {
public:
  explicit PoolSetup(uint32_t pools) {
    const SndMemSettings settings{pools};
    ok_ = SND::MemoryMgr::Init(&settings) == SND_Success;
    for (uint32_t i = 0; ok_ && i < pools; ++i) {
      ids_.push_back(SND::MemoryMgr::CreatePool(nullptr, 8 << 20, 16, kSndPoolMallocMemory, 0));
      ok_ = ids_.back() != kSndInvalidPoolId;
    }
  }
  ~PoolSetup() { SND::MemoryMgr::Term(); }
  bool Ok() const { return ok_; }
  SndMemPoolId Id(size_t i) const { return ids_[i]; }

private:
  bool ok_ = false;
  std::vector<SndMemPoolId> ids_;
};

void PoolChurn(SndMemPoolId pool, const Pattern& pattern, std::vector<void*>& blocks) {
  for (size_t i = 0; i < blocks.size(); ++i) {
    blocks[i] = SND::MemoryMgr::Malloc(pool, pattern.sizes[i]);
  }
  benchmark::DoNotOptimize(blocks.data());
  for (size_t i : pattern.releaseOrder) {
    SND::MemoryMgr::Free(pool, blocks[i]);
  }
}

void SystemChurn(const Pattern& pattern, std::vector<void*>& blocks) {
  for (size_t i = 0; i < blocks.size(); ++i) {
    blocks[i] = std::malloc(pattern.sizes[i]);
  }
  benchmark::DoNotOptimize(blocks.data());
  for (size_t i : pattern.releaseOrder) {
    std::free(blocks[i]);
  }
}

// One thread, the pool and the system allocator taking turns on the same churn; above 1
// the pool is the faster.
void BM_SmallBlockChurnPoolAgainstSystemAllocator(benchmark::State& state) {
  PoolSetup pools(1);
  if (!pools.Ok()) {
    state.SkipWithError("memory manager");
    return;
  }
  const Pattern pattern(static_cast<size_t>(state.range(0)), kLargestSmallBlock);
  std::vector<void*> blocks(pattern.sizes.size());
  const kernelbench::Rounds rounds = kernelbench::MeasureRounds(
      state, [&] { PoolChurn(pools.Id(0), pattern, blocks); }, [&] { SystemChurn(pattern, blocks); });
  const double pairs = static_cast<double>(blocks.size());
  state.counters["pool_ns_per_pair"] = rounds.kernelNs / pairs;
  state.counters["system_ns_per_pair"] = rounds.referenceNs / pairs;
  state.counters["system_over_pool"] = rounds.ratio;
}
BENCHMARK(BM_SmallBlockChurnPoolAgainstSystemAllocator)->ArgName("blocks")->Arg(64)->Arg(1024);

// `threads` threads, each churning `rounds` times: `churn(t, blocks)` is thread t's turn.
template <typename Churn> void ChurnOnThreads(uint32_t threads, int rounds, Churn&& churn) {
  std::vector<std::thread> workers;
  for (uint32_t t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      std::vector<void*> blocks(churn.blockCount);
      for (int n = 0; n < rounds; ++n) {
        churn(t, blocks);
      }
    });
  }
  for (std::thread& w : workers) {
    w.join();
  }
}

// Each thread in a pool of its own.
struct PoolChurnPerThread {
  const PoolSetup& pools;
  const Pattern& pattern;
  size_t blockCount = pattern.sizes.size();
  void operator()(uint32_t t, std::vector<void*>& blocks) const { PoolChurn(pools.Id(t), pattern, blocks); }
};

// Every thread through the system allocator.
struct SystemChurnPerThread {
  const Pattern& pattern;
  size_t blockCount = pattern.sizes.size();
  void operator()(uint32_t, std::vector<void*>& blocks) const { SystemChurn(pattern, blocks); }
};

void ChurnOnThreads(const PoolSetup& pools, const Pattern& pattern, uint32_t threads, int rounds) {
  ChurnOnThreads(threads, rounds, PoolChurnPerThread{pools, pattern});
}

// The same churn on one thread and on four threads in four pools, taking turns; the
// ratio is the four threads' total throughput over the one thread's (4 when nothing is
// shared and four cores are free).
void BM_SmallBlockChurnFourThreadsOverOne(benchmark::State& state) {
  constexpr uint32_t kThreads = 4;
  PoolSetup pools(kThreads);
  if (!pools.Ok()) {
    state.SkipWithError("memory manager");
    return;
  }
  const Pattern pattern(64, kLargestSmallBlock);
  constexpr int kRounds = 20000;
  const kernelbench::Rounds rounds = kernelbench::MeasureRounds(
      state, [&] { ChurnOnThreads(pools, pattern, kThreads, kRounds); },
      [&] { ChurnOnThreads(pools, pattern, 1, kRounds); });
  state.counters["four_threads_over_one"] = kThreads * rounds.ratio;
}
BENCHMARK(BM_SmallBlockChurnFourThreadsOverOne)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same churn on four threads at once, each in a pool of its own, against four
// threads through the system allocator, taking turns; above 1 the pools are the faster.
void BM_SmallBlockChurnFourThreadsPoolAgainstSystemAllocator(benchmark::State& state) {
  constexpr uint32_t kThreads = 4;
  PoolSetup pools(kThreads);
  if (!pools.Ok()) {
    state.SkipWithError("memory manager");
    return;
  }
  const Pattern pattern(64, kLargestSmallBlock);
  constexpr int kRounds = 20000;
  const kernelbench::Rounds rounds = kernelbench::MeasureRounds(
      state,
      [&] {
        ChurnOnThreads(kThreads, kRounds, PoolChurnPerThread{pools, pattern});
      },
      [&] { ChurnOnThreads(kThreads, kRounds, SystemChurnPerThread{pattern}); });
  const double pairs = static_cast<double>(kThreads) * kRounds * static_cast<double>(pattern.sizes.size());
  state.counters["pool_ns_per_pair"] = rounds.kernelNs / pairs;
  state.counters["system_ns_per_pair"] = rounds.referenceNs / pairs;
  state.counters["system_over_pool"] = rounds.ratio;
}
BENCHMARK(BM_SmallBlockChurnFourThreadsPoolAgainstSystemAllocator)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
