// What the hero costs a frame while the player aims the gun: CRur::Update with the gun
// drawn, its 70-dot path preview asking the level's quadtree for boxes at every dot, on
// the walled room with every built placement type and 200 retirees (the hero's collision
// step meets them all); against the same 70 path steps without the landing queries, the
// two alternating in one run.
#include "engine/base/CMemoryPool.h"
#include "engine/base/GameServices.h"
#include "engine/core/CGame.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/render/CCamera.h"
#include "engine/render/CRenderer.h"
#include "engine/render/CVideoManager.h"
#include "engine/sound/CSoundManager.h"
#include "game/actors/CGun.h"
#include "game/actors/CRur.h"
#include "game/level/CGameCameraWorld.h"
#include "game/level/ILevelHandover.h"
#include "game/play/CGameWorld.h"
#include "game/play/CLevelHandover.h"
#include "game/play/CTestingState.h"
#include "game/spawn/CSpawnManager.h"
#include "platform/gfx/headless/HeadlessSystem.h"
#include "platform/system/Clock.h"
#include "tools/effects/SampleEffectTree.h"
#include "tools/formats/LevelGeometryWriter.h"
#include "tools/formats/MebStaticWriter.h"
#include "tools/formats/SpawnTableWriter.h"
#include "tools/levels/SampleHero.h"
#include "tools/levels/SampleLevel.h"
#include "tools/shaders/SampleEffects.h"

#include "bench/AlternatingTimer.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace {

constexpr int kRetirees = 200;
constexpr std::int64_t kStepNs = 16'666'667;
constexpr float kStep = 1.0f / 60.0f;

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

tools::LevelGeometryFile::Placement PlacedAt(std::int32_t type, float x, float z) {
  tools::LevelGeometryFile::Placement placement;
  placement.type = type;
  placement.world[3][0] = x;
  placement.world[3][2] = z;
  return placement;
}

// The sample tree with the hero's meshes, its first level a walled room with every
// built placement type, 200 spawn points and the end line; one wave of 200 that lasts.
bool WriteTree(const std::filesystem::path& root) {
  for (const char* dir : {"Resources/Saves", "Resources/Scripts", "Resources/Shaders"}) {
    std::filesystem::create_directories(root / dir);
  }
  std::string error;
  if (!tools::WriteSampleEffects(root / "Resources/Shaders", error) ||
      !tools::WriteSampleEffectTree(root, error) || !tools::WriteSampleLevelTree(root, error) ||
      !tools::WriteHeroMeshes(root / "Resources/Meshes", error)) {
    return false;
  }
  tools::LevelGeometryFile level = tools::RoomWithPlacements(tools::BuiltPlacementTypes());
  for (int i = 0; i < kRetirees; ++i) {
    level.placements.push_back(
        PlacedAt(49, -90.0f + 9.0f * static_cast<float>(i % 20), -60.0f + 8.0f * static_cast<float>(i / 20)));
  }
  level.placements.push_back(PlacedAt(10, 0.0f, 50.0f));
  for (const float z : {85.0f, 70.0f, 55.0f, 40.0f}) {
    level.placements.push_back(PlacedAt(22, -10.0f, z));
    level.placements.push_back(PlacedAt(22, 10.0f, z));
  }
  level.placements.push_back(PlacedAt(27, 0.0f, 95.0f));
  WriteBytes(root / "Resources/Levels/Level1/Level.meb", tools::WriteLevelGeometry(level));
  const std::vector<std::uint8_t> prop = tools::WriteStaticMeb(tools::PropMesh());
  for (const std::int32_t type : tools::BuiltPlacementTypes()) {
    WriteBytes(root / "Resources/Levels" / tools::PropMeshName(type), prop);
  }
  tools::SpawnTableFile table;
  tools::SpawnTableFile::Wave wave;
  wave.time = 1.0e6f;
  wave.min = 0;
  for (int i = 0; i < kRetirees; ++i) {
    wave.retirees.push_back({-(i + 1), 1 + i % 3});
  }
  table.levels = {{wave}};
  const std::string text = tools::WriteSpawnTable(table);
  WriteBytes(root / "Resources/Scripts/Spawn.xml", std::vector<std::uint8_t>(text.begin(), text.end()));
  return true;
}

void BM_HeroAimingFrameAgainstPathSteps(benchmark::State& state) {
  std::string pattern = (std::filesystem::temp_directory_path() / "quill-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::filesystem::path root = pattern;
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::create_directories(root / "Bin");
  if (!WriteTree(root)) {
    state.SkipWithError("the resource tree could not be written");
    return;
  }
  std::filesystem::current_path(root / "Bin");
  CMemoryPool::GetInstance()->Init();

  plat::ManualClock clock;
  plat::SetClockSource(&clock);
  clock.SetCounter(1'000'000'000'000);
  plat::gfx::GfxSystem* const graphics = new plat::gfx::HeadlessSystem(false);
  GameServices services;
  services.renderer = &CRenderer::GetInstance();
  services.sound = &CSoundManager::GetInstance();
  services.camera = &CCamera::GetInstance();
  services.world = &CGameWorld::GetInstance();
  services.graphics = graphics;
  services.video = &CVideoManager::GetInstance();
  services.registry = CObjectRegistry::GetInstance();
  CCamera::GetInstance().SetWorld(&CGameCameraWorld::GetInstance());
  SetLevelHandover(&CLevelHandover::GetInstance());
  GameServices::Install(services);

  CGame& game = *CGame::GetInstance();
  game.SetServices(services);
  CSpawnManager::GetInstance().Init();
  CTestingState& play = CTestingState::GetInstance();
  play.SetStartLevel(0);
  play.SetStartWave(0);
  if (!game.Initialize(nullptr, &play) || play.Hero() == nullptr) {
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

  game.Shutdown();
  graphics->Release();
  SetLevelHandover(nullptr);
  plat::SetClockSource(nullptr);
  std::error_code ec;
  std::filesystem::current_path(previous, ec);
  std::filesystem::remove_all(root, ec);
}
BENCHMARK(BM_HeroAimingFrameAgainstPathSteps)->Unit(benchmark::kMicrosecond);

} // namespace
