// What 200 retirees cost a frame: one registry pass over 200 walking retirees in a walled
// room (each one's movement step queries the walls and scans every live object), against
// one pass over 200 bare objects, the two alternating in one run. No renderer runs, so
// the retirees have no effect templates to copy: their bubbles, markers and stun effects
// are not there, as in a game without the effect library.
#include "bench/AlternatingTimer.h"
#include "bench/WholeFixture.h"
#include "bench/game/GameBenchSupport.h"
#include "engine/base/CMemoryPool.h"
#include "engine/base/GameServices.h"
#include "engine/core/CObjectRegistry.h"
#include "game/actors/CRetiree.h"
#include "game/level/CLevelCollision.h"
#include "platform/system/Random.h"
#include "tools/levels/SampleLevel.h"
#include "tools/shaders/SampleEffects.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace {

constexpr int kObjects = 200;
constexpr float kStep = 1.0f / 60.0f;

// The least an object does in its update.
class BareObject final : public IGameObject {
public:
  void Update(float frameTime) override { elapsed_ += frameTime; }
  void Render() override {}

private:
  float elapsed_ = 0.0f;
};

void BM_RetireeUpdateAgainstBareObjects(benchmark::State& state) {
  const quill::bench::WholeFixture whole;
  quill::bench::BenchTree tree;
  if (!tree.Ok()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::filesystem::path& root = tree.Root();
  std::string error;
  std::filesystem::create_directories(root / "Resources/Shaders");
  if (!tools::WriteSampleLevelTree(root, error) ||
      !tools::WriteSampleEffects(root / "Resources/Shaders", error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  tree.EnterBin();
  CMemoryPool::GetInstance()->Init();
  plat::SRand(1);

  // The retirees' clips load onto a headless device that writes nothing down.
  quill::bench::HeadlessVideo headless;
  CObjectRegistry retirees;
  CObjectRegistry bare;
  headless.InstallWith(retirees);

  // The room's four walls, 200 across.
  PoolVector<CollisionBox> walls;
  for (const tools::AABBCollisionBox& box : tools::RoomCollisionBoxes()) {
    walls.push_back(CollisionBox{CVector3(box.minimum[0], box.minimum[1], box.minimum[2]),
                                 CVector3(box.maximum[0], box.maximum[1], box.maximum[2])});
  }
  CLevelCollision::GetInstance()->QuadTree().Build(
      CollisionBox{CVector3(-120.0f, -10.0f, -120.0f), CVector3(120.0f, 60.0f, 120.0f)}, walls);

  for (int i = 0; i < kObjects; ++i) {
    CMatrix world;
    world.SetIdentity();
    world.RotateYDegrees(static_cast<float>(i * 37 % 360));
    world.m[3][0] = -90.0f + 9.0f * static_cast<float>(i % 20);
    world.m[3][2] = -90.0f + 18.0f * static_cast<float>(i / 20);
    retirees.AddObject(CRetiree::Create(1 + i % 3, false, false, world));
    bare.AddObject(PoolNew<BareObject>());
  }

  const quill::bench::AlternatingTimes times = quill::bench::TimeAlternately(
      state, [&] { retirees.UpdateObjects(kStep); }, [&] { bare.UpdateObjects(kStep); });
  // Still in the tree: the files are looked up as the game named them.
  whole.Check(state);
  const auto passes = static_cast<double>(state.iterations());
  state.counters["retirees_us"] = times.measuredNs / passes / 1000.0;
  state.counters["bare_us"] = times.baselineNs / passes / 1000.0;
  state.counters["retirees_over_bare"] = times.MeasuredOverBaseline();
  state.counters["live"] = static_cast<double>(retirees.Objects().size());

  quill::bench::ClearBenchWorld(retirees);
  bare.DestroyAllObjects();
}
BENCHMARK(BM_RetireeUpdateAgainstBareObjects)->Unit(benchmark::kMicrosecond);

} // namespace
