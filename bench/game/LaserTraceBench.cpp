// What one laser trace costs: the beam shone from a Waddler at one end of a room 2,000
// units across with 50 retirees standing beside its path, marched in 1-unit steps that
// each ask the level's quadtree for boxes and scan every registry object, until its
// length runs out; against a march of the same number of steps that only moves the
// segment's matrix, the two alternating in one run.
#include "bench/AlternatingTimer.h"
#include "bench/WholeFixture.h"
#include "bench/game/GameBenchSupport.h"
#include "engine/base/CMemoryPool.h"
#include "engine/base/GameServices.h"
#include "engine/core/CObjectRegistry.h"
#include "game/actors/CLaserA.h"
#include "game/actors/CRetiree.h"
#include "game/level/CLevelCollision.h"
#include "platform/system/Random.h"
#include "tools/levels/SampleItems.h"
#include "tools/levels/SampleLevel.h"
#include "tools/shaders/SampleEffects.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace {

constexpr int kRetirees = 50;
constexpr float kHalf = 1000.0f;
constexpr float kStep = 1.0f / 60.0f;

void BM_LaserTraceAgainstBareMarch(benchmark::State& state) {
  const quill::bench::WholeFixture whole;
  quill::bench::BenchTree tree;
  if (!tree.Ok()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::filesystem::path& root = tree.Root();
  std::string error;
  std::filesystem::create_directories(root / "Resources/Shaders");
  if (!tools::WriteSampleLevelTree(root, error) || !tools::WriteItemMeshes(root / "Resources", error) ||
      !tools::WriteSampleEffects(root / "Resources/Shaders", error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  tree.EnterBin();
  CMemoryPool::GetInstance()->Init();
  plat::SRand(1);

  quill::bench::HeadlessVideo headless;
  CObjectRegistry registry;
  headless.InstallWith(registry);

  // Four walls round a room 2,000 units across.
  PoolVector<CollisionBox> walls;
  walls.push_back(CollisionBox{CVector3(-kHalf, 0.0f, kHalf - 10.0f), CVector3(kHalf, 50.0f, kHalf)});
  walls.push_back(CollisionBox{CVector3(-kHalf, 0.0f, -kHalf), CVector3(kHalf, 50.0f, -kHalf + 10.0f)});
  walls.push_back(CollisionBox{CVector3(-kHalf, 0.0f, -kHalf), CVector3(-kHalf + 10.0f, 50.0f, kHalf)});
  walls.push_back(CollisionBox{CVector3(kHalf - 10.0f, 0.0f, -kHalf), CVector3(kHalf, 50.0f, kHalf)});
  CLevelCollision::GetInstance()->QuadTree().Build(
      CollisionBox{CVector3(-kHalf - 20.0f, -10.0f, -kHalf - 20.0f),
                   CVector3(kHalf + 20.0f, 60.0f, kHalf + 20.0f)},
      walls);

  CMatrix start;
  start.SetIdentity();
  start.m[3][2] = -kHalf + 30.0f;
  CRetiree* const wearer = CRetiree::Create(1, false, false, start);
  registry.AddObject(wearer);
  for (int i = 0; i < kRetirees; ++i) {
    CMatrix world;
    world.SetIdentity();
    world.m[3][0] = (i % 2 == 0 ? 1.0f : -1.0f) * (100.0f + 10.0f * static_cast<float>(i % 5));
    world.m[3][2] = -kHalf + 40.0f * static_cast<float>(i + 1);
    registry.AddObject(CRetiree::Create(1 + i % 3, false, false, world));
  }
  CLaserA* const laser = PoolNew<CLaserA>(nullptr);
  laser->World() = start;
  laser->ShineFrom(wearer);
  laser->Update(kStep);
  const std::int32_t steps = laser->StepsTaken();

  CMatrix march;
  const quill::bench::AlternatingTimes times = quill::bench::TimeAlternately(
      state, [&] { laser->Update(kStep); },
      [&] {
        march = start;
        for (std::int32_t i = 0; i < steps; ++i) {
          march.Translate(0.0f, 0.0f, 1.0f);
        }
        benchmark::DoNotOptimize(march);
      });
  // Still in the tree: the files are looked up as the game named them.
  whole.Check(state);
  const auto passes = static_cast<double>(state.iterations());
  state.counters["trace_us"] = times.measuredNs / passes / 1000.0;
  state.counters["march_us"] = times.baselineNs / passes / 1000.0;
  state.counters["trace_over_march"] = times.MeasuredOverBaseline();
  state.counters["steps"] = static_cast<double>(steps);
  state.counters["turns"] = static_cast<double>(CLaserA::kSegmentCount - laser->SegmentsLeft());

  PoolDelete(laser);
  quill::bench::ClearBenchWorld(registry);
}
BENCHMARK(BM_LaserTraceAgainstBareMarch)->Unit(benchmark::kMicrosecond);

} // namespace
