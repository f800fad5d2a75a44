// What a running wave costs a frame: CGame::Update then CGame::Render, a fixed 1/60 s
// step, on the headless device, over a level with every placement type the loader
// builds, its lights, the hero, and 200 retirees on their spawn points.
//
// BM_WaveFrameAgainstEmptyState: the wave's frame against the same frame over an empty
// state with an empty registry, the two alternating in one run.
//
// BM_EmptyStateAgainstRegistryWalk: that empty frame against a bare walk over the
// wave's objects (each asked for its render instance, whose position is read): what
// the game's own frame costs with nothing in it, in walks over the world it would draw.
//
// Both run on whole fixtures: a message box or a missing file fails the benchmark.
#include "bench/AlternatingTimer.h"
#include "bench/WholeFixture.h"
#include "bench/game/GameBenchSupport.h"
#include "engine/base/CMemoryPool.h"
#include "engine/base/GameServices.h"
#include "engine/core/CGame.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/core/IGameState.h"
#include "engine/objects/IGameObject.h"
#include "engine/render/CRenderInstance.h"
#include "game/play/CTestingState.h"
#include "platform/system/Clock.h"
#include "tools/formats/LevelGeometryWriter.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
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

// A first run has no options saved: the game looks for them and starts on its defaults.
const std::set<std::string> kFirstRunFiles{"../Resources/Saves/OptionsSave.bin"};

// The wave under way after its countdown, and the empty state and registry beside it.
class WaveScene {
public:
  // False (the benchmark skipped with the reason) when the game could not start.
  bool Start(benchmark::State& state) {
    if (!tree_.Ok()) {
      state.SkipWithError("no temporary folder");
      return false;
    }
    // A room with every built placement type, 200 spawn points, two doors, the end line
    // and the exit, and a spawn table of one wave of 200.
    std::vector<tools::LevelGeometryFile::Placement> extra{quill::bench::PlacedAt(11, -60.0f, -90.0f),
                                                           quill::bench::PlacedAt(15, 60.0f, -90.0f)};
    for (const tools::LevelGeometryFile::Placement& placement : quill::bench::EndLineApproach()) {
      extra.push_back(placement);
    }
    extra.push_back(quill::bench::PlacedAt(12, 0.0f, 96.0f));
    if (!quill::bench::WriteWaveTree(tree_.Root(), kRetirees, extra)) {
      state.SkipWithError("the resource tree could not be written");
      return false;
    }
    tree_.EnterBin();
    CMemoryPool::GetInstance()->Init();
    bench_.emplace();
    wave_ = bench_->Services();
    empty_ = wave_;
    empty_.registry = &emptyRegistry_;
    if (!bench_->Start()) {
      state.SkipWithError("the game did not start");
      return false;
    }
    while (bench_->Play().Countdown() >= 0.0f) {
      Frame();
    }
    return true;
  }

  void Frame() {
    bench_->Clock().AdvanceNs(kStepNs);
    bench_->Game().Update();
    bench_->Game().Render();
  }
  // The empty frame runs the same game with the empty state pushed over the wave and
  // the empty registry installed; Leave gives both back.
  void EnterEmpty() {
    GameServices::Install(empty_);
    bench_->Game().SetServices(empty_);
    bench_->Game().PushState(&emptyState_);
  }
  void LeaveEmpty() {
    bench_->Game().PopState(&emptyState_);
    GameServices::Install(wave_);
    bench_->Game().SetServices(wave_);
  }
  // The bare walk over the wave's objects.
  float Walk() const {
    float sum = 0.0f;
    for (IGameObject* const object : wave_.registry->Objects()) {
      if (const CRenderInstance* const instance = object->GetRenderInstance()) {
        sum += instance->world.m[3][0];
      }
    }
    return sum;
  }

  double Live() { return static_cast<double>(bench_->Play().LiveCount()); }
  double Objects() const { return static_cast<double>(wave_.registry->Objects().size()); }

private:
  BenchTree tree_;
  CObjectRegistry emptyRegistry_;
  EmptyState emptyState_;
  // The device draws for the whole run: it writes nothing down.
  std::optional<BenchGame> bench_;
  GameServices wave_;
  GameServices empty_;
};

void BM_WaveFrameAgainstEmptyState(benchmark::State& state) {
  const quill::bench::WholeFixture whole(kFirstRunFiles);
  WaveScene scene;
  if (!scene.Start(state)) {
    return;
  }
  const double live = scene.Live();
  const quill::bench::AlternatingTimes times = quill::bench::TimeAlternately(
      state, [&] { scene.Frame(); }, [&] { scene.Frame(); },
      [&](bool wave) {
        if (!wave) {
          scene.EnterEmpty();
        }
      },
      [&](bool wave) {
        if (!wave) {
          scene.LeaveEmpty();
        }
      });
  const auto frames = static_cast<double>(state.iterations());
  state.counters["wave_us"] = times.measuredNs / frames / 1000.0;
  state.counters["empty_us"] = times.baselineNs / frames / 1000.0;
  state.counters["wave_over_empty"] = times.MeasuredOverBaseline();
  state.counters["live"] = live;
  whole.Check(state);
}
BENCHMARK(BM_WaveFrameAgainstEmptyState)->Unit(benchmark::kMicrosecond);

void BM_EmptyStateAgainstRegistryWalk(benchmark::State& state) {
  const quill::bench::WholeFixture whole(kFirstRunFiles);
  WaveScene scene;
  if (!scene.Start(state)) {
    return;
  }
  const quill::bench::AlternatingTimes times = quill::bench::TimeAlternately(
      state, [&] { scene.Frame(); }, [&] { benchmark::DoNotOptimize(scene.Walk()); },
      [&](bool empty) {
        if (empty) {
          scene.EnterEmpty();
        }
      },
      [&](bool empty) {
        if (empty) {
          scene.LeaveEmpty();
        }
      });
  const auto frames = static_cast<double>(state.iterations());
  state.counters["empty_us"] = times.measuredNs / frames / 1000.0;
  state.counters["walk_us"] = times.baselineNs / frames / 1000.0;
  state.counters["empty_over_walk"] = times.MeasuredOverBaseline();
  state.counters["objects"] = scene.Objects();
  whole.Check(state);
}
BENCHMARK(BM_EmptyStateAgainstRegistryWalk)->Unit(benchmark::kMicrosecond);

} // namespace
