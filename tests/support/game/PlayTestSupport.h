#pragma once

#include "engine/base/GameServices.h"
#include "engine/core/CEventSystem.h"
#include "engine/core/CGame.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/render/CCamera.h"
#include "engine/render/CVideoManager.h"
#include "engine/sound/CSoundManager.h"
#include "game/actors/CEndline.h"
#include "game/actors/CRetiree.h"
#include "game/actors/CRur.h"
#include "game/level/ILevelHandover.h"
#include "game/play/CGameWorld.h"
#include "game/play/CLevelHandover.h"
#include "game/play/CTestingState.h"
#include "game/spawn/CSpawnManager.h"
#include "platform/gfx/headless/HeadlessSystem.h"
#include "platform/system/ByteWriter.h"
#include "platform/system/Clock.h"
#include "platform/system/MessageBox.h"
#include "support/TempDir.h"
#include "support/engine/FakeGameServices.h"
#include "support/engine/RecordingState.h"
#include "support/engine/ScopedGameServices.h"
#include "support/game/LevelTestSupport.h"
#include "support/platform/WindowFixture.h"
#include "tools/formats/SpawnTableWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quill::test {

// The play state run as the game runs it: through the game object on a headless window
// and device, the clock a test's own, the renderer, input, sound engine and flow
// recording fakes (the flow hands out recording states for the pause and the three
// states that follow a wave), the game's sound manager, camera, world and handover, and
// a resource tree in which the test writes its spawn table and its levels.
class PlayTest : public HeadlessWindowTest {
protected:
  using Role = IGameFlow::Role;
  using Retiree = tools::SpawnTableFile::Retiree;
  // 1/32 s: frame times that add up exactly.
  static constexpr std::int64_t kFrameNs = 31'250'000;
  static constexpr float kFrame = 0.03125f;

  void SetUp() override {
    HeadlessWindowTest::SetUp();
    plat::SetClockSource(&clock);
    clock.SetCounter(1'000'000'000'000);
    cwd_.emplace(WriteResources());
    GameServices services;
    services.input = inputService != nullptr ? inputService : &input;
    services.renderer = &renderer;
    services.sound = &CSoundManager::GetInstance();
    services.soundEngine = &soundEngine;
    services.camera = &CCamera::GetInstance();
    services.flow = flowService != nullptr ? flowService : &flow;
    services.world = &CGameWorld::GetInstance();
    services.graphics = graphics;
    services.video = &video;
    services.registry = &registry;
    scoped_.emplace(services);
    game.SetServices(services);
    handoverBefore_ = SetLevelHandover(&CLevelHandover::GetInstance());
    flow.states = {
        {Role::Pause, &pause}, {Role::WaveFail, &fail}, {Role::WavePass, &pass}, {Role::Win, &win}};
    flow.roles = {{&pause, Role::Pause}, {&fail, Role::WaveFail}, {&pass, Role::WavePass}, {&win, Role::Win}};
    plat::ClearRecordedMessageBoxes();
  }
  void TearDown() override {
    if (started_) {
      game.Shutdown();
    }
    // The play state lives on from test to test; its end line keeps the points of the
    // level it loaded until the main menu lets them go, which a test that ends in play
    // never reaches.
    play.Endline().Shutdown();
    game.SetServices({});
    SetLevelHandover(handoverBefore_);
    scoped_.reset();
    cwd_.reset();
    graphics->Release();
    plat::SetClockSource(nullptr);
    HeadlessWindowTest::TearDown();
  }

  // The resource tree the game runs on, written into `dir`; the working folder.
  virtual std::filesystem::path WriteResources() { return WriteLevelResources(dir); }

  // The options file of a screen of this size, read at start-up.
  void WriteScreenSize(std::int32_t width, std::int32_t height) {
    plat::ByteWriter w;
    for (std::int32_t v : {100, 50, 50, 50, 50, width, height}) {
      w.I32(v);
    }
    w.U8(1);
    w.U8(0);
    for (std::int32_t v : {2, 1, 0}) {
      w.I32(v);
    }
    dir.Write("Resources/Saves/OptionsSave.bin",
              std::string(reinterpret_cast<const char*>(w.Data().data()), w.Data().size()));
  }
  void WriteSpawnTable(const tools::SpawnTableFile& table) {
    dir.Write("Resources/Scripts/Spawn.xml", tools::WriteSpawnTable(table));
  }
  // One level of waves of the given retirees, each wave 60 s long with its own "min".
  struct WaveSpec {
    std::int32_t min = 0;
    std::vector<Retiree> retirees;
    float time = 60.0f;
  };
  void WriteWaves(const std::vector<std::vector<WaveSpec>>& levels) {
    tools::SpawnTableFile table;
    for (const auto& waves : levels) {
      auto& level = table.levels.emplace_back();
      for (const WaveSpec& spec : waves) {
        tools::SpawnTableFile::Wave wave;
        wave.time = spec.time;
        wave.min = spec.min;
        wave.retirees = spec.retirees;
        level.push_back(wave);
      }
    }
    WriteSpawnTable(table);
  }
  // `count` retirees on spawn points 1, 2, ..., of the kinds given in turn.
  static std::vector<Retiree> OnPoints(std::size_t count, std::vector<std::int32_t> kinds = {1}) {
    std::vector<Retiree> out;
    for (std::size_t i = 0; i < count; ++i) {
      out.push_back(Retiree{-static_cast<std::int32_t>(i) - 1, kinds[i % kinds.size()]});
    }
    return out;
  }
  // Level `index` (its folder "Level<index + 1>"): the room with the placements, its
  // collision and an empty lighting file.
  void WriteLevel(std::int32_t index, const tools::LevelGeometryFile& level) {
    const std::string name = "Resources/Levels/Level" + std::to_string(index + 1) + "/Level.meb";
    dir.Write(name, AsText(tools::WriteLevelGeometry(level)));
    dir.Write(name + ".AABBcollision", AsText(tools::WriteAABBCollision(tools::RoomCollisionBoxes())));
    dir.Write(name + ".lighting", AsText(tools::WriteLighting({})));
  }
  static tools::LevelGeometryFile::Placement PlacedAt(std::int32_t type, float x, float z) {
    tools::LevelGeometryFile::Placement placement;
    placement.type = type;
    placement.world[3][0] = x;
    placement.world[3][2] = z;
    return placement;
  }
  // A room with `points` spawn points, `doors` entrance doors (type 11, facing +z, at
  // z = -80), the end line at (0, 0, 50) with `slots` slot points in rows from z = 85
  // down, its exit point and its exit door.
  static tools::LevelGeometryFile Room(std::size_t points, std::size_t doors = 0, std::size_t slots = 4) {
    tools::LevelGeometryFile level = tools::RoomOfFourWalls();
    for (std::size_t i = 0; i < doors; ++i) {
      level.placements.push_back(PlacedAt(11, -60.0f + 40.0f * static_cast<float>(i), -80.0f));
    }
    for (std::size_t i = 0; i < points; ++i) {
      level.placements.push_back(PlacedAt(49, -80.0f + 10.0f * static_cast<float>(i % 17),
                                          -40.0f + 10.0f * static_cast<float>(i / 17)));
    }
    level.placements.push_back(PlacedAt(10, 0.0f, 50.0f));
    for (std::size_t i = 0; i < slots; ++i) {
      level.placements.push_back(
          PlacedAt(22, i % 2 == 0 ? -10.0f : 10.0f, 85.0f - 15.0f * static_cast<float>(i / 2)));
    }
    level.placements.push_back(PlacedAt(27, 0.0f, 95.0f));
    level.placements.push_back(PlacedAt(12, 0.0f, 96.0f));
    return level;
  }

  // What the level select does, then the game started on the play state.
  void Start(std::int32_t level = 0, std::int32_t wave = 0) {
    spawn.Init();
    play.SetStartLevel(level);
    play.SetStartWave(wave);
    // The game's own input devices read only an active window, as a shown one is.
    window_ = Open(inputService != nullptr);
    ASSERT_TRUE(game.Initialize(window_, &play));
    started_ = true;
    startLog = std::exchange(log, {});
  }
  void Frame(std::int64_t ns = kFrameNs) {
    clock.AdvanceNs(ns);
    game.Update();
    game.Render();
  }
  void Frames(int count, std::int64_t ns = kFrameNs) {
    for (int i = 0; i < count; ++i) {
      Frame(ns);
    }
  }
  // Runs frames until the countdown is over and the wave's timer runs.
  void RunCountdown() {
    while (play.Countdown() >= 0.0f && game.TopState() == &play) {
      Frame();
    }
  }

  std::vector<CRetiree*> Retirees() const {
    std::vector<CRetiree*> out;
    for (IGameObject* object : registry.Objects()) {
      if (object->GetType() == GameObjectType::Retiree) {
        out.push_back(static_cast<CRetiree*>(object));
      }
    }
    return out;
  }
  // The retirees arrive at the front of the line (as their state machine has them do)
  // and the hero says board; the end line scores them at the next frame's start.
  void Board(const std::vector<CRetiree*>& group) {
    CEventSystem* const events = CEventSystem::GetInstance();
    for (CRetiree* retiree : group) {
      retiree->SetState(CRetiree::kWaitingAtLine);
      events->PostEvent(CEndline::kArrivedEvent, reinterpret_cast<std::uintptr_t>(retiree));
    }
    events->PostEvent(CEndline::kBoardEvent, 0);
  }
  // The log entries that start with `prefix`.
  std::vector<std::string> Only(const std::string& prefix) const {
    std::vector<std::string> out;
    std::copy_if(log.begin(), log.end(), std::back_inserter(out),
                 [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
    return out;
  }
  std::size_t Count(const std::string& entry) const { return std::count(log.begin(), log.end(), entry); }
  // The follow-up states entered, in order.
  std::vector<std::string> FollowUps() const {
    std::vector<std::string> out;
    for (const std::string& e : log) {
      if (e == "Fail.Enter" || e == "Pass.Enter" || e == "Win.Enter") {
        out.push_back(e.substr(0, e.find('.')));
      }
    }
    return out;
  }
  std::size_t Posted(std::uint32_t eventId) const {
    const std::string call = "PostEvent " + RecordingSoundEngine::Hex(eventId) + " ";
    return static_cast<std::size_t>(
        std::count_if(soundEngine.calls.begin(), soundEngine.calls.end(),
                      [&](const std::string& c) { return c.rfind(call, 0) == 0; }));
  }

  plat::ManualClock clock;
  TempDir dir;
  std::vector<std::string> log;
  // What was logged while the game started.
  std::vector<std::string> startLog;
  FakeInput input{log};
  RecordingRenderer renderer{log};
  RecordingSoundEngine soundEngine;
  FakeFlow flow{log};
  RecordingState pause{"Pause", log}, fail{"Fail", log}, pass{"Pass", log}, win{"Win", log};
  // A state of no role, for a test to change to: the game still holds it at shutdown.
  RecordingState other{"Other", log};
  // A game runs for thousands of frames here, and what its device would write down of
  // each draw is never read but by a test that asks for it (SetRecording).
  plat::gfx::GfxSystem* graphics = new plat::gfx::HeadlessSystem(false);
  CVideoManager video;
  CObjectRegistry registry;
  CGame& game = *CGame::GetInstance();
  CTestingState& play = CTestingState::GetInstance();
  CSpawnManager& spawn = CSpawnManager::GetInstance();
  // The flow the game is given in place of the recording one, when a test sets it
  // before SetUp.
  IGameFlow* flowService = nullptr;
  // The same for the input: the game's own input manager reads the window's scripted
  // keys and mouse (Feed) where a screen needs real devices.
  IGameInput* inputService = nullptr;
  // The window's input, once the game is started.
  plat::InputFeed& Feed() { return window_->Input(); }

  // The headless window the game runs in once started (its input feed is the test's
  // keyboard and mouse); null before.
  plat::Window* GameWindow() const { return window_; }

private:
  std::optional<ScopedWorkingDir> cwd_;
  std::optional<ScopedGameServices> scoped_;
  ILevelHandover* handoverBefore_ = nullptr;
  plat::Window* window_ = nullptr;
  bool started_ = false;
};

} // namespace quill::test
