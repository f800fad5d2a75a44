// What the hero costs a frame while the player aims the gun: CRur::Update with the gun
// drawn, its 70-dot path preview asking the level's quadtree for boxes at every dot, on
// the walled room with every built placement type and 200 retirees (the hero's collision
// step meets them all); against the same 70 path steps without the landing queries, the
// two alternating in one run.
#include "bench/AlternatingTimer.h"
#include "bench/game/GameBenchSupport.h"
#include "engine/base/CMemoryPool.h"
#include "engine/core/CGame.h"
#include "game/actors/CGun.h"
#include "game/actors/CRur.h"
#include "game/play/CTestingState.h"
#include "platform/system/Clock.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

using quill::bench::BenchGame;
using quill::bench::BenchTree;

constexpr int kRetirees = 200;
constexpr std::int64_t kStepNs = 16'666'667;
constexpr float kStep = 1.0f / 60.0f;

void BM_HeroAimingFrameAgainstPathSteps(benchmark::State& state) {
  BenchTree tree;
  if (!tree.Ok()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  // The hero's meshes, and a walled room with every built placement type, 200 spawn
  // points and the end line; one wave of 200 that lasts.
  if (!quill::bench::WriteWaveTree(tree.Root(), kRetirees, quill::bench::EndLineApproach())) {
    state.SkipWithError("the resource tree could not be written");
    return;
  }
  tree.EnterBin();
  CMemoryPool::GetInstance()->Init();

  BenchGame bench;
  plat::ManualClock& clock = bench.Clock();
  CGame& game = bench.Game();
  CTestingState& play = bench.Play();
  if (!bench.Start() || play.Hero() == nullptr) {
    state.SkipWithError("the game did not start");
    return;
  }
  while (play.Countdown() >= 0.0f) {
    clock.AdvanceNs(kStepNs);
    game.Update();
  }
  // Aiming high from the north end toward the south wall: the cup lands on the floor
  // near the end of the path, so the preview walks most of its 70 dots.
  CRur& hero = *play.Hero();
  game.SetControlsEnabled(true);
  hero.SetActionState(CRur::kGun);
  hero.PlayAnimation(CRur::kGunReadyIdleClip, 0.1f);
  hero.SetGunDrawn(true);
  hero.SetFacing(3.14159274f);
  hero.World().m[3][0] = 0.0f;
  hero.World().m[3][2] = 80.0f;
  CGun& gun = hero.Gun();
  gun.SetAim(CGun::kMaxAim);
  hero.Update(kStep);
  const CMatrix muzzle = [&] {
    CMatrix m = hero.World();
    m.Translate(9.0f, 28.0f, 10.0f);
    return m;
  }();

  float sink = 0.0f;
  const quill::bench::AlternatingTimes times = quill::bench::TimeAlternately(
      state, [&] { hero.Update(kStep); },
      [&] {
        gun.SetPathMatrix(muzzle);
        for (int i = 0; i < CGun::kDotCount; ++i) {
          gun.PathStep(CGun::kPathStep);
        }
      },
      quill::bench::UntimedNothing{}, [&](bool) { sink += gun.PathMatrix().m[3][2]; });
  benchmark::DoNotOptimize(sink);
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["hero_frame_us"] = times.measuredNs / iterations / 1000.0;
  state.counters["path_steps_us"] = times.baselineNs / iterations / 1000.0;
  state.counters["frame_over_steps"] = times.MeasuredOverBaseline();
  state.counters["landing_index"] = gun.LandingIndex();
  state.counters["live"] = static_cast<double>(play.LiveCount());
}
BENCHMARK(BM_HeroAimingFrameAgainstPathSteps)->Unit(benchmark::kMicrosecond);

} // namespace
