#pragma once

#include "engine/base/GameServices.h"
#include "engine/core/CGame.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/input/CDIMouse.h"
#include "engine/input/CInputManager.h"
#include "engine/render/CVideoManager.h"
#include "engine/sound/CSoundManager.h"
#include "flow/states/CFrontEndFlow.h"
#include "flow/states/CHighScoresState.h"
#include "flow/states/CMainMenuState.h"
#include "flow/states/SaveFailureNotice.h"
#include "platform/input/InputFeed.h"
#include "platform/system/ByteWriter.h"
#include "platform/system/Clock.h"
#include "support/TempDir.h"
#include "support/engine/FakeGameServices.h"
#include "support/engine/RecordingState.h"
#include "support/engine/ScopedGameServices.h"
#include "support/flow/FrontEndFakes.h"
#include "support/platform/WindowFixture.h"
#include "tools/formats/BffWriter.h"
#include "tools/formats/PngWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quill::test {

// The front end run as the game runs it: the game object on a headless window and
// device, the input manager over the window's scripted input, the game's sound manager
// over a recording sound engine, a resource tree with the menus' fonts in a temporary
// folder (the working folder its "Bin"), a manual clock for the frame times, and fakes
// of the gameplay beneath the screens.
class FrontEndTest : public HeadlessWindowTest {
protected:
  static constexpr float kFrame = 0.016f;

  void SetUp() override {
    HeadlessWindowTest::SetUp();
    // Each test is a session of its own: a save that failed in another is not known.
    ForgetUnsavedReport();
    // Nor credits a win in another asked to roll after its high scores.
    CHighScoresState::GetInstance().SetRollCredits(false);
    plat::SetClockSource(&clock_);
    clock_.SetCounter(1'000'000'000);
    window_ = Open();
    ASSERT_NE(window_, nullptr);
    std::filesystem::create_directories(dir_.Path() / "Bin");
    std::filesystem::create_directories(dir_.Path() / "Resources/Saves");
    cwd_.emplace(dir_.Path() / "Bin");
    const auto font = tools::WriteBff(tools::SampleBff());
    for (const char* name : {"Whiskey-Town-Sober", "Duality-Regular"}) {
      dir_.Write(std::string("resources/fonts/") + name + ".bff", std::string(font.begin(), font.end()));
      const auto page = tools::WritePng(tools::RgbaImage(4, 4));
      dir_.Write(std::string("resources/fonts/") + name + ".tga", std::string(page.begin(), page.end()));
    }

    services_.input = &input_;
    services_.renderer = &renderer_;
    services_.sound = &sound_;
    services_.soundEngine = &engine_;
    services_.flow = &CFrontEndFlow::GetInstance();
    services_.video = &CVideoManager::GetInstance();
    services_.registry = CObjectRegistry::GetInstance();
    installed_.emplace(services_);
    game_->SetServices(services_);
    FrontEndWorld world;
    world.backdrop = &backdrop_;
    world.spawnTable = &spawnTable_;
    world.play = &play_;
    CFrontEndFlow::GetInstance().SetWorld(world);
  }

  void TearDown() override {
    if (started_) {
      game_->Shutdown();
    }
    CFrontEndFlow::GetInstance().SetWorld({});
    installed_.reset();
    cwd_.reset();
    plat::SetClockSource(nullptr);
    HeadlessWindowTest::TearDown();
  }

  // Starts the game on `first` (the main menu by default).
  void Start(IGameState* first = &CMainMenuState::GetInstance()) {
    ASSERT_TRUE(game_->Initialize(window_, first));
    started_ = true;
    engine_.calls.clear();
  }

  // The options file of a windowed screen of this size, read at start-up.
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
    dir_.Write("Resources/Saves/OptionsSave.bin",
               std::string(reinterpret_cast<const char*>(w.Data().data()), w.Data().size()));
  }

  // One turn of the game's loop after `seconds` of time.
  void Frame(float seconds = kFrame) {
    clock_.AdvanceNs(static_cast<std::int64_t>(static_cast<double>(seconds) * 1e9));
    game_->Update();
    game_->Render();
  }
  void Press(std::uint8_t key) {
    Feed().Key(key, true);
    Frame();
    Feed().Key(key, false);
  }
  void Click() {
    Feed().MouseButton(0, true);
    Frame();
    Feed().MouseButton(0, false);
  }
  void Wheel(std::int32_t delta) {
    Feed().MouseWheel(delta);
    Frame();
  }
  // Moves the mouse so that the menu's probe (the pixel under the pointer's tip) lands
  // on (x, y) of a screen `height` high with a pointer `cursorHeight` high, in one frame.
  void MoveProbeTo(std::int32_t x, std::int32_t y, std::int32_t height, std::int32_t cursorHeight) {
    const CDIMouse* const mouse = input_.Mouse();
    ASSERT_NE(mouse, nullptr);
    const std::int32_t my = y - height + cursorHeight / 2;
    Feed().MouseMove(x - mouse->CursorX(), my - mouse->CursorY());
    Frame();
  }

  plat::InputFeed& Feed() { return window_->Input(); }

  // The events posted to the sound engine since the last call, as IDs.
  std::vector<std::uint32_t> TakePosts() {
    std::vector<std::uint32_t> posts;
    for (const std::string& call : engine_.calls) {
      unsigned id = 0;
      unsigned object = 0;
      if (std::sscanf(call.c_str(), "PostEvent 0x%X %u", &id, &object) == 2) {
        posts.push_back(id);
      }
    }
    engine_.calls.clear();
    return posts;
  }

  TempDir dir_;
  std::optional<ScopedWorkingDir> cwd_;
  plat::ManualClock clock_;
  plat::Window* window_ = nullptr;
  std::vector<std::string> log_;
  CInputManager input_;
  RecordingRenderer renderer_{log_};
  CSoundManager sound_;
  RecordingSoundEngine engine_;
  FakeBackdrop backdrop_;
  FakeSpawnTable spawnTable_;
  FakePlayStates play_;
  // States of the tests' own, which outlive the game's shutdown.
  RecordingState playState_{"Play", log_};
  RecordingState tutorial_{"Tutorial", log_};
  RecordingState other_{"Other", log_};
  GameServices services_;
  std::optional<ScopedGameServices> installed_;
  CGame* const game_ = CGame::GetInstance();
  bool started_ = false;
};

// The sound manager's event IDs the menus post.
inline constexpr std::uint32_t kChooseEvent = 0x5AFAA375;
inline constexpr std::uint32_t kBackEvent = 0x7BE3D8FF;
inline constexpr std::uint32_t kMoveEvent = 0xD7D9F8BD;
inline constexpr std::uint32_t kMenuMusicEvent = 0x3CF16871;

} // namespace quill::test
