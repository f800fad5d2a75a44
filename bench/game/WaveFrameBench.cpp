// What a running wave costs a frame: CGame::Update then CGame::Render, a fixed 1/60 s
// step, on the headless device, over a level with every placement type the loader
// builds, its lights, and 200 retirees on their spawn points; against the same frame
// over an empty state with an empty registry, the two alternating in one run.
#include "engine/base/CMemoryPool.h"
#include "engine/base/GameServices.h"
#include "engine/core/CGame.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/core/IGameState.h"
#include "engine/render/CCamera.h"
#include "engine/render/CRenderer.h"
#include "engine/render/CVideoManager.h"
#include "engine/sound/CSoundManager.h"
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

class EmptyState final : public IGameState {
public:
  void Enter() override {}
  void Input() override {}
  void Update(float) override {}
  void Render() override {}
  void Exit() override {}
};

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

// The sample tree, its first level replaced by one with every built placement type,
// 200 spawn points, two doors and the end line, and a spawn table of one wave of 200.
bool WriteTree(const std::filesystem::path& root) {
  for (const char* dir : {"Resources/Saves", "Resources/Scripts", "Resources/Shaders"}) {
    std::filesystem::create_directories(root / dir);
  }
  std::string error;
  if (!tools::WriteSampleEffects(root / "Resources/Shaders", error) ||
      !tools::WriteSampleEffectTree(root, error) || !tools::WriteSampleLevelTree(root, error)) {
    return false;
  }
  tools::LevelGeometryFile level = tools::RoomWithPlacements(tools::BuiltPlacementTypes());
  for (int i = 0; i < kRetirees; ++i) {
    level.placements.push_back(
        PlacedAt(49, -90.0f + 9.0f * static_cast<float>(i % 20), -60.0f + 8.0f * static_cast<float>(i / 20)));
  }
  level.placements.push_back(PlacedAt(11, -60.0f, -90.0f));
  level.placements.push_back(PlacedAt(15, 60.0f, -90.0f));
  level.placements.push_back(PlacedAt(10, 0.0f, 50.0f));
  for (const float z : {85.0f, 70.0f, 55.0f, 40.0f}) {
    level.placements.push_back(PlacedAt(22, -10.0f, z));
    level.placements.push_back(PlacedAt(22, 10.0f, z));
  }
  level.placements.push_back(PlacedAt(27, 0.0f, 95.0f));
  level.placements.push_back(PlacedAt(12, 0.0f, 96.0f));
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

void Frame(plat::ManualClock& clock, CGame& game) {
  clock.AdvanceNs(kStepNs);
  game.Update();
  game.Render();
}

void BM_WaveFrameAgainstEmptyState(benchmark::State& state) {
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
  // The device draws for the whole run: it writes nothing down.
  plat::gfx::GfxSystem* const graphics = new plat::gfx::HeadlessSystem(false);
  GameServices wave;
  wave.renderer = &CRenderer::GetInstance();
  wave.sound = &CSoundManager::GetInstance();
  wave.camera = &CCamera::GetInstance();
  wave.world = &CGameWorld::GetInstance();
  wave.graphics = graphics;
  wave.video = &CVideoManager::GetInstance();
  wave.registry = CObjectRegistry::GetInstance();
  CCamera::GetInstance().SetWorld(&CGameCameraWorld::GetInstance());
  SetLevelHandover(&CLevelHandover::GetInstance());
  GameServices::Install(wave);
  CObjectRegistry emptyRegistry;
  GameServices empty = wave;
  empty.registry = &emptyRegistry;
  EmptyState emptyState;

  CGame& game = *CGame::GetInstance();
  game.SetServices(wave);
  CSpawnManager::GetInstance().Init();
  CTestingState& play = CTestingState::GetInstance();
  play.SetStartLevel(0);
  play.SetStartWave(0);
  if (!game.Initialize(nullptr, &play)) {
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

  game.Shutdown();
  graphics->Release();
  SetLevelHandover(nullptr);
  plat::SetClockSource(nullptr);
  std::error_code ec;
  std::filesystem::current_path(previous, ec);
  std::filesystem::remove_all(root, ec);
}
BENCHMARK(BM_WaveFrameAgainstEmptyState)->Unit(benchmark::kMicrosecond);

} // namespace
