// What a lock and unlock of one 1024-frame block costs through the staging copy,
// against writing the same block straight into memory in the same run.
#include "platform/audio/AudioRing.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr std::uint32_t kBlockBytes = 1024 * 4; // stereo, 16-bit
constexpr std::uint32_t kRingBytes = 4 * kBlockBytes;

void BM_ReferenceDirectWrite(benchmark::State& state) {
  std::vector<std::uint8_t> ring(kRingBytes);
  const std::vector<std::uint8_t> block(kBlockBytes, 7);
  std::uint32_t at = 0;
  for (auto _ : state) {
    std::memcpy(ring.data() + at, block.data(), kBlockBytes);
    benchmark::ClobberMemory();
    at = (at + kBlockBytes) % kRingBytes;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBlockBytes);
}
BENCHMARK(BM_ReferenceDirectWrite);

void BM_LockWriteUnlock(benchmark::State& state) {
  plat::AudioRing ring(kRingBytes);
  const std::vector<std::uint8_t> block(kBlockBytes, 7);
  std::uint32_t at = 0;
  for (auto _ : state) {
    plat::AudioLockRegion region;
    ring.Lock(at, kBlockBytes, region);
    std::memcpy(region.first, block.data(), kBlockBytes);
    ring.Unlock(region);
    at = (at + kBlockBytes) % kRingBytes;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBlockBytes);
}
BENCHMARK(BM_LockWriteUnlock);

} // namespace
