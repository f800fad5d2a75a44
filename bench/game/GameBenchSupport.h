#pragma once
// What the game's benchmarks set up alike: a resource tree in a temporary folder whose
// "Bin" is the working folder while they run, a headless video manager for the objects
// that load meshes, and the whole game started in the testing state over a written
// level with a wave of retirees.

#include "engine/base/GameServices.h"
#include "engine/core/CGame.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/render/CCamera.h"
#include "engine/render/CRenderer.h"
#include "engine/render/CVideoManager.h"
#include "engine/sound/CSoundManager.h"
#include "game/level/CGameCameraWorld.h"
#include "game/level/CLevelCollision.h"
#include "game/level/ILevelHandover.h"
#include "game/play/CGameWorld.h"
#include "game/play/CLevelHandover.h"
#include "game/play/CTestingState.h"
#include "game/spawn/CSpawnManager.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/headless/HeadlessSystem.h"
#include "platform/system/Clock.h"
#include "platform/system/Mutex.h"
#include "tools/effects/SampleEffectTree.h"
#include "tools/formats/LevelGeometryWriter.h"
#include "tools/formats/MebStaticWriter.h"
#include "tools/formats/SpawnTableWriter.h"
#include "tools/levels/SampleHero.h"
#include "tools/levels/SampleLevel.h"
#include "tools/sample/SampleTree.h"
#include "tools/shaders/SampleEffects.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace quill::bench {

// A fresh folder under the system's temporary one; going, it puts the working folder
// back (when EnterBin moved it) and removes the folder with all that was written there.
class BenchTree {
public:
  BenchTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quill-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) {
      root_ = pattern;
    }
  }
  ~BenchTree() {
    std::error_code ec;
    if (entered_) {
      std::filesystem::current_path(previous_, ec);
    }
    if (!root_.empty()) {
      std::filesystem::remove_all(root_, ec);
    }
  }
  BenchTree(const BenchTree&) = delete;
  BenchTree& operator=(const BenchTree&) = delete;

  // False when no folder could be made.
  bool Ok() const { return !root_.empty(); }
  const std::filesystem::path& Root() const { return root_; }
  // The game finds its resources as "../Resources/...": it runs in the tree's "Bin".
  void EnterBin() {
    previous_ = std::filesystem::current_path();
    std::filesystem::create_directories(root_ / "Bin");
    std::filesystem::current_path(root_ / "Bin");
    entered_ = true;
  }

private:
  std::filesystem::path root_;
  std::filesystem::path previous_;
  bool entered_ = false;
};

// A 640 x 480 headless device that writes nothing down, and a video manager on it;
// going, the services before InstallWith come back, the manager lets go of what it
// loaded and the device goes.
class HeadlessVideo {
public:
  HeadlessVideo() : graphics_(new plat::gfx::HeadlessSystem(false)) {
    plat::gfx::PresentParams params;
    params.backBufferWidth = 640;
    params.backBufferHeight = 480;
    params.windowed = true;
    graphics_->CreateDevice(0, params, &device_);
    video_.SetDevice(device_);
    video_.SetLocks(std::make_shared<plat::Mutex>(), std::make_shared<plat::Mutex>());
  }
  ~HeadlessVideo() {
    if (installed_) {
      GameServices::Install(before_);
    }
    video_.ReleaseAllResources();
    device_->Release();
    graphics_->Release();
  }
  HeadlessVideo(const HeadlessVideo&) = delete;
  HeadlessVideo& operator=(const HeadlessVideo&) = delete;

  CVideoManager& Video() { return video_; }

  // The game's services become this video manager and `registry`, nothing else.
  void InstallWith(CObjectRegistry& registry) {
    GameServices services;
    services.video = &video_;
    services.registry = &registry;
    before_ = GameServices::Install(services);
    installed_ = true;
  }

private:
  plat::gfx::GfxSystem* graphics_;
  plat::gfx::GfxDevice* device_ = nullptr;
  CVideoManager video_;
  GameServices before_;
  bool installed_ = false;
};

// Destroys what `registry` holds, empties its instance maps and the level's quadtree.
inline void ClearBenchWorld(CObjectRegistry& registry) {
  registry.DestroyAllObjects();
  registry.ClearAnimatedInstances();
  registry.ClearRenderInstances();
  PoolVector<CollisionBox> none;
  CLevelCollision::GetInstance()->QuadTree().Build(CollisionBox{}, none);
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline tools::LevelGeometryFile::Placement PlacedAt(std::int32_t type, float x, float z) {
  tools::LevelGeometryFile::Placement placement;
  placement.type = type;
  placement.world[3][0] = x;
  placement.world[3][2] = z;
  return placement;
}

// The end line across the north end with a row of hazards on each side of its
// approach and a price board behind it.
inline std::vector<tools::LevelGeometryFile::Placement> EndLineApproach() {
  std::vector<tools::LevelGeometryFile::Placement> placements{PlacedAt(10, 0.0f, 50.0f)};
  for (const float z : {85.0f, 70.0f, 55.0f, 40.0f}) {
    placements.push_back(PlacedAt(22, -10.0f, z));
    placements.push_back(PlacedAt(22, 10.0f, z));
  }
  placements.push_back(PlacedAt(27, 0.0f, 95.0f));
  return placements;
}

// The whole sample tree, its first level replaced by a
// walled room with every built placement type, `retirees` spawn points, then `extra`;
// and a spawn table of one wave of that many that lasts the whole run.
inline bool WriteWaveTree(const std::filesystem::path& root, int retirees,
                          const std::vector<tools::LevelGeometryFile::Placement>& extra) {
  for (const char* dir : {"Resources/Saves", "Resources/Scripts", "Resources/Shaders"}) {
    std::filesystem::create_directories(root / dir);
  }
  std::string error;
  // The whole sample tree, so that no file the game asks for is missing.
  if (!tools::WriteSampleTree(root, error)) {
    return false;
  }
  tools::LevelGeometryFile level = tools::RoomWithPlacements(tools::BuiltPlacementTypes());
  for (int i = 0; i < retirees; ++i) {
    level.placements.push_back(
        PlacedAt(49, -90.0f + 9.0f * static_cast<float>(i % 20), -60.0f + 8.0f * static_cast<float>(i / 20)));
  }
  level.placements.insert(level.placements.end(), extra.begin(), extra.end());
  WriteBytes(root / "Resources/Levels/Level1/Level.meb", tools::WriteLevelGeometry(level));
  const std::vector<std::uint8_t> prop = tools::WriteStaticMeb(tools::PropMesh());
  for (const std::int32_t type : tools::BuiltPlacementTypes()) {
    WriteBytes(root / "Resources/Levels" / tools::PropMeshName(type), prop);
  }
  tools::SpawnTableFile table;
  tools::SpawnTableFile::Wave wave;
  wave.time = 1.0e6f;
  wave.min = 0;
  for (int i = 0; i < retirees; ++i) {
    wave.retirees.push_back({-(i + 1), 1 + i % 3});
  }
  table.levels = {{wave}};
  const std::string text = tools::WriteSpawnTable(table);
  WriteBytes(root / "Resources/Scripts/Spawn.xml", std::vector<std::uint8_t>(text.begin(), text.end()));
  return true;
}

// The game with all its services on a headless device (nothing written down) and a
// manual clock, the testing state set to its first level and wave. Going, the game
// shuts down when it started, and the device, the level handover and the clock go.
class BenchGame {
public:
  BenchGame() : graphics_(new plat::gfx::HeadlessSystem(false)) {
    plat::SetClockSource(&clock_);
    clock_.SetCounter(1'000'000'000'000);
    services_.renderer = &CRenderer::GetInstance();
    services_.sound = &CSoundManager::GetInstance();
    services_.camera = &CCamera::GetInstance();
    services_.world = &CGameWorld::GetInstance();
    services_.graphics = graphics_;
    services_.video = &CVideoManager::GetInstance();
    services_.registry = CObjectRegistry::GetInstance();
    CCamera::GetInstance().SetWorld(&CGameCameraWorld::GetInstance());
    SetLevelHandover(&CLevelHandover::GetInstance());
    GameServices::Install(services_);
    Game().SetServices(services_);
    CSpawnManager::GetInstance().Init();
    Play().SetStartLevel(0);
    Play().SetStartWave(0);
  }
  ~BenchGame() {
    if (started_) {
      Game().Shutdown();
    }
    graphics_->Release();
    SetLevelHandover(nullptr);
    plat::SetClockSource(nullptr);
  }
  BenchGame(const BenchGame&) = delete;
  BenchGame& operator=(const BenchGame&) = delete;

  // Enters the testing state: its level, its hero and its wave's countdown.
  bool Start() {
    started_ = Game().Initialize(nullptr, &Play());
    return started_;
  }

  CGame& Game() { return *CGame::GetInstance(); }
  CTestingState& Play() { return CTestingState::GetInstance(); }
  plat::ManualClock& Clock() { return clock_; }
  const GameServices& Services() const { return services_; }

private:
  plat::ManualClock clock_;
  plat::gfx::GfxSystem* graphics_;
  GameServices services_;
  bool started_ = false;
};

} // namespace quill::bench
