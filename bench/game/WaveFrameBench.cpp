// What a running wave costs a frame: CGame::Update then CGame::Render, a fixed 1/60 s
// step, on the headless device, over a level with every placement type the loader
// builds, its lights, and 200 retirees on their spawn points; against the same frame
// over an empty state with an empty registry, the two alternating in one run.
#include "bench/AlternatingTimer.h"
#include "bench/game/GameBenchSupport.h"
#include "engine/base/CMemoryPool.h"
#include "engine/base/GameServices.h"
#include "engine/core/CGame.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/core/IGameState.h"
#include "game/play/CTestingState.h"
#include "platform/system/Clock.h"
#include "tools/formats/LevelGeometryWriter.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

using quill::bench::BenchGame;
using quill::bench::BenchTree;

constexpr int kRetirees = 200;
constexpr std::int64_t kStepNs = 16'666'667;

class EmptyState final : public IGameState {
public:
  void Enter() override {}
  void Input() override {}
  void Update(float) override {}
  void Render() override {}
  void Exit() override {}
};

void Frame(plat::ManualClock& clock, CGame& game) {
  clock.AdvanceNs(kStepNs);
  game.Update();
  game.Render();
}

void BM_WaveFrameAgainstEmptyState(benchmark::State& state) {
  BenchTree tree;
  if (!tree.Ok()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  // A room with every built placement type, 200 spawn points, two doors, the end line
  // and the exit, and a spawn table of one wave of 200.
  std::vector<tools::LevelGeometryFile::Placement> extra{quill::bench::PlacedAt(11, -60.0f, -90.0f),
                                                         quill::bench::PlacedAt(15, 60.0f, -90.0f)};
  for (const tools::LevelGeometryFile::Placement& placement : quill::bench::EndLineApproach()) {
    extra.push_back(placement);
  }
  extra.push_back(quill::bench::PlacedAt(12, 0.0f, 96.0f));
  if (!quill::bench::WriteWaveTree(tree.Root(), kRetirees, extra, false)) {
    state.SkipWithError("the resource tree could not be written");
    return;
  }
  tree.EnterBin();
  CMemoryPool::GetInstance()->Init();

  CObjectRegistry emptyRegistry;
  EmptyState emptyState;
  // The device draws for the whole run: it writes nothing down.
  BenchGame bench;
  plat::ManualClock& clock = bench.Clock();
  CGame& game = bench.Game();
  CTestingState& play = bench.Play();
  const GameServices& wave = bench.Services();
  GameServices empty = wave;
  empty.registry = &emptyRegistry;
  if (!bench.Start()) {
    state.SkipWithError("the game did not start");
    return;
  }
  while (play.Countdown() >= 0.0f) {
    Frame(clock, game);
  }
  const auto live = static_cast<double>(play.LiveCount());

  // The empty frame runs the same game with the empty state pushed over the wave and
  // the empty registry installed, and gives both back after it.
  const quill::bench::AlternatingTimes times = quill::bench::TimeAlternately(
      state, [&] { Frame(clock, game); }, [&] { Frame(clock, game); },
      [&](bool running) {
        if (!running) {
          GameServices::Install(empty);
          game.SetServices(empty);
          game.PushState(&emptyState);
        }
      },
      [&](bool running) {
        if (!running) {
          game.PopState(&emptyState);
          GameServices::Install(wave);
          game.SetServices(wave);
        }
      });
  const auto frames = static_cast<double>(state.iterations());
  state.counters["wave_us"] = times.measuredNs / frames / 1000.0;
  state.counters["empty_us"] = times.baselineNs / frames / 1000.0;
  state.counters["wave_over_empty"] = times.MeasuredOverBaseline();
  state.counters["live"] = live;
}
BENCHMARK(BM_WaveFrameAgainstEmptyState)->Unit(benchmark::kMicrosecond);

} // namespace
