// What a random container pays for one pick over 64 items: the pick of a container with
// weights, avoid-repeat 8 and shuffle, from its own state, cycle after cycle. Against it,
// in the same loop and alternating with it, a plain plat::Rand() % 64. Nanoseconds per
// pick of both, and pick_over_rand, the ratio of their times.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/sound/WorkThenBaselineSupport.h"
#include "platform/system/Random.h"
#include "sound/hierarchy/containers/CSndRandomSequenceContainer.h"
#include "tools/sound/SndBankTestEngine.h"

namespace {

constexpr int kBatch = 256;
constexpr uint16_t kItems = 64;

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
  uint32_t sum = 0;
  const quill::bench::WorkAndBaselineSeconds seconds = quill::bench::TimeWorkThenBaseline(
      state,
      [&] {
        for (int i = 0; i < kBatch; ++i) {
          bool valid = false;
          sum += container.node->PickRandom(*run, valid, &endless);
        }
      },
      [&] {
        for (int i = 0; i < kBatch; ++i) {
          sum += static_cast<uint32_t>(plat::Rand() % kItems);
        }
        benchmark::DoNotOptimize(sum);
      });
  CSndRandomSequenceContainer::DestroyState(run);
  const double picks = static_cast<double>(state.iterations()) * kBatch;
  state.counters["pick_ns"] = picks > 0 ? seconds.work * 1e9 / picks : 0.0;
  state.counters["rand_ns"] = picks > 0 ? seconds.baseline * 1e9 / picks : 0.0;
  state.counters["pick_over_rand"] = seconds.WorkOverBaseline();
}

BENCHMARK(BM_RandomPick)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
