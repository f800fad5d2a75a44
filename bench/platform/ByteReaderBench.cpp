// What the bounds checks cost: reading a bank-sized block of 32-bit words through
// the checked reader, against a plain copy of the same words in the same run.
#include "platform/system/ByteReader.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

std::vector<std::uint8_t> MakeBlock(std::size_t words) {
  std::vector<std::uint8_t> block(words * 4);
  for (std::size_t i = 0; i < block.size(); ++i) {
    block[i] = static_cast<std::uint8_t>(i * 31);
  }
  return block;
}

void BM_ReferenceMemcpyWords(benchmark::State& state) {
  const auto block = MakeBlock(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::uint32_t sum = 0;
    for (std::size_t at = 0; at + 4 <= block.size(); at += 4) {
      std::uint32_t v;
      std::memcpy(&v, block.data() + at, 4);
      sum += v;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(block.size()));
}

void BM_ByteReaderWords(benchmark::State& state) {
  const auto block = MakeBlock(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    plat::ByteReader r(block);
    std::uint32_t sum = 0;
    std::uint32_t v;
    while (r.U32(v)) {
      sum += v;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(block.size()));
}

BENCHMARK(BM_ReferenceMemcpyWords)->ArgName("words")->Arg(1 << 16);
BENCHMARK(BM_ByteReaderWords)->ArgName("words")->Arg(1 << 16);

} // namespace
