// What a random container pays for one pick over 64 items: the pick of a container with
// weights, avoid-repeat 8 and shuffle, from its own state, cycle after cycle. Against it,
// in the same loop and alternating with it, a plain plat::Rand() % 64. Nanoseconds per
// pick of both, and pick_over_rand, the ratio of their times.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "platform/system/Random.h"
#include "sound/hierarchy/containers/CSndRandomSequenceContainer.h"
#include "tools/sound/SndBankTestEngine.h"

namespace {

constexpr int kBatch = 256;
constexpr uint16_t kItems = 64;

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

struct Container {
  Container() {
    if (!engine.Ok()) {
      return;
    }
    node = CSndRandomSequenceContainer::Create(900, 0);
    if (node == nullptr) {
      return;
    }
    node->SetRandomMode(1);
    node->SetAvoidRepeatCount(8);
    for (uint16_t i = 0; i < kItems; ++i) {
      if (node->AddPlaylistItem(1000u + i, static_cast<uint8_t>(10 + i)) != SND_Success) {
        return;
      }
    }
    ok = node->GetPlaylist()->Length() == kItems;
  }
  ~Container() {
    if (node != nullptr) {
      node->Release();
    }
  }

  quill::tools::SndBankTestEngine engine;
  CSndRandomSequenceContainer* node = nullptr;
  bool ok = false;
};

void BM_RandomPick(benchmark::State& state) {
  Container container;
  SndPlaylistState* run = nullptr;
  SndLoopRecord endless = SndLoopRecord::FromLoopCount(0);
  uint16_t index = 0;
  SndUniqueID id = 0;
  // The run's own state, made by its first step (the child is not loaded: no node).
  if (!container.ok || container.node->GetNextToPlayContinuous(nullptr, index, id, run, endless) != nullptr ||
      run == nullptr) {
    CSndRandomSequenceContainer::DestroyState(run);
    state.SkipWithError("container");
    return;
  }
  plat::SRand(7);
  double pickSeconds = 0.0;
  double randSeconds = 0.0;
  uint32_t sum = 0;
  for (auto _ : state) {
    const auto pickStart = std::chrono::steady_clock::now();
    for (int i = 0; i < kBatch; ++i) {
      bool valid = false;
      sum += container.node->PickRandom(*run, valid, &endless);
    }
    const auto pickEnd = std::chrono::steady_clock::now();
    for (int i = 0; i < kBatch; ++i) {
      sum += static_cast<uint32_t>(plat::Rand() % kItems);
    }
    const auto randEnd = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(sum);
    pickSeconds += Seconds(pickEnd - pickStart);
    randSeconds += Seconds(randEnd - pickEnd);
    state.SetIterationTime(Seconds(pickEnd - pickStart));
  }
  CSndRandomSequenceContainer::DestroyState(run);
  const double picks = static_cast<double>(state.iterations()) * kBatch;
  state.counters["pick_ns"] = picks > 0 ? pickSeconds * 1e9 / picks : 0.0;
  state.counters["rand_ns"] = picks > 0 ? randSeconds * 1e9 / picks : 0.0;
  state.counters["pick_over_rand"] = randSeconds > 0.0 ? pickSeconds / randSeconds : 0.0;
}

BENCHMARK(BM_RandomPick)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
