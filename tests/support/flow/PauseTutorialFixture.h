#pragma once

#include "engine/core/CGame.h"
#include "engine/input/CDIMouse.h"
#include "engine/input/CInputManager.h"
#include "engine/render/C2DRenderInstance.h"
#include "engine/render/CBitTextRecord.h"
#include "engine/sound/CSoundManager.h"
#include "engine/sound/SoundEventIds.h"
#include "flow/hud/CHUD.h"
#include "flow/menus/CPauseMenuText.h"
#include "flow/states/CControlsState.h"
#include "flow/states/CFrontEndFlow.h"
#include "flow/states/CMainMenuState.h"
#include "flow/states/CPauseMenuState.h"
#include "flow/states/CPlayStates.h"
#include "flow/states/CTutorialState.h"
#include "platform/input/InputFeed.h"
#include "platform/input/KeyCodes.h"
#include "support/WrittenOnce.h"
#include "support/flow/FrontEndFakes.h"
#include "support/game/PlayTestSupport.h"
#include "tools/formats/BffWriter.h"
#include "tools/formats/PngWriter.h"
#include "tools/levels/SampleTutorial.h"
#include "tools/menus/SampleHudArt.h"
#include "tools/menus/SampleMenuArt.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quill::test {

// The pause menu and the tutorial run as the game runs them: the play state's set-up
// (headless window and device, the game's sound manager over a recording sound engine,
// a clock of the test's own at 1/32 s a frame) with the front end's flow, the game's own
// input manager over the window's scripted input, the menus' fonts and pictures, the
// HUD's and the tutorial's pictures, the tutorial's level and props, and fakes of the
// main menu's backdrop.
class PauseTutorialTest : public PlayTest {
protected:
  PauseTutorialTest() { flowService = &CFrontEndFlow::GetInstance(); }

  void SetUp() override {
    PlayTest::SetUp();
    std::string error;
    ASSERT_TRUE(WriteOnceAndCopy(::tools::WriteSampleMenuArt, dir.Path(), error)) << error;
    ASSERT_TRUE(WriteOnceAndCopy(::tools::WriteSampleHudArt, dir.Path(), error)) << error;
    ASSERT_TRUE(WriteOnceAndCopy(::tools::WriteSampleTutorialTree, dir.Path(), error)) << error;
    const auto font = tools::WriteBff(tools::SampleBff());
    for (const char* name : {"Whiskey-Town-Sober", "Duality-Regular"}) {
      dir.Write(std::string("Resources/Fonts/") + name + ".bff", std::string(font.begin(), font.end()));
      const auto page = tools::WritePng(tools::RgbaImage(4, 4));
      dir.Write(std::string("Resources/Fonts/") + name + ".tga", std::string(page.begin(), page.end()));
    }
    GameServices services = game.Services();
    services.input = &menuInput;
    game.SetServices(services);
    installed_.emplace(services);
    FrontEndWorld world;
    world.backdrop = &backdrop;
    world.play = &states;
    CFrontEndFlow::GetInstance().SetWorld(world);
  }

  void TearDown() override {
    if (running_) {
      game.Shutdown();
    }
    CFrontEndFlow::GetInstance().SetWorld({});
    installed_.reset();
    PlayTest::TearDown();
  }

  void Begin(IGameState* first) {
    window = Open();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(game.Initialize(window, first));
    running_ = true;
    soundEngine.calls.clear();
  }
  // The play state on a level of one wave of one retiree.
  void StartPlay() {
    WriteWaves({{WaveSpec{1, OnPoints(1)}}});
    WriteLevel(0, Room(1));
    spawn.Init();
    play.SetStartLevel(0);
    play.SetStartWave(0);
    Begin(&play);
  }
  void StartTutorial() { Begin(&tutorial); }
  // Frames until the tutorial's opening logo transition is over.
  void RunOpeningTransition() {
    for (int i = 0; i < 2000 && !hud.LogoTransitionFinished(); ++i) {
      Frame();
    }
    ASSERT_TRUE(hud.LogoTransitionFinished());
    Frame();
  }

  // Frames until the tutorial is at `step` (at most `limit`).
  void RunToStep(std::uint32_t step, int limit = 2000) {
    for (int i = 0; i < limit && tutorial.Step() != step && tutorial.IsRunning(); ++i) {
      Frame();
    }
    ASSERT_EQ(tutorial.Step(), step);
  }
  void Press(std::uint8_t key) {
    Feed().Key(key, true);
    Frame();
    Feed().Key(key, false);
  }
  void Wheel(std::int32_t delta) {
    Feed().MouseWheel(delta);
    Frame();
  }
  // Moves the mouse so that the menu's probe lands on (x, y) of the 768-high screen.
  void MoveProbeTo(std::int32_t x, std::int32_t y) {
    const CDIMouse* const mouse = menuInput.Mouse();
    ASSERT_NE(mouse, nullptr);
    const auto cursorHeight = static_cast<std::int32_t>(pause.Cursor().Height());
    const std::int32_t my = y - 768 + cursorHeight / 2;
    Feed().MouseMove(x - mouse->CursorX(), my - mouse->CursorY());
    Frame();
  }
  plat::InputFeed& Feed() { return window->Input(); }

  // The game's top state: one of these, or null for any other.
  IGameState* Top() const { return game.TopState(); }
  bool RowShown(std::uint32_t row) const {
    const auto& rows = pause.Rows();
    return row < rows.size() && rows[row] != nullptr && rows[row]->record->visible != 0;
  }
  // Every event ID posted since the last call, in order.
  std::vector<std::uint32_t> TakePosts() {
    std::vector<std::uint32_t> posts;
    for (const std::string& call : soundEngine.calls) {
      unsigned id = 0;
      unsigned object = 0;
      if (std::sscanf(call.c_str(), "PostEvent 0x%X %u", &id, &object) == 2) {
        posts.push_back(id);
      }
    }
    soundEngine.calls.clear();
    return posts;
  }
  // The game object of each post of `eventId` since the last TakePosts.
  std::vector<std::uint32_t> ObjectsOf(std::uint32_t eventId) const {
    std::vector<std::uint32_t> objects;
    for (const std::string& call : soundEngine.calls) {
      unsigned id = 0;
      unsigned object = 0;
      if (std::sscanf(call.c_str(), "PostEvent 0x%X %u", &id, &object) == 2 && id == eventId) {
        objects.push_back(object);
      }
    }
    return objects;
  }
  static std::uint32_t TableEvent(std::size_t index) { return kSoundEventIds[index]; }

  CInputManager menuInput;
  FakeBackdrop backdrop;
  CPlayStates states;
  plat::Window* window = nullptr;
  CPauseMenuState& pause = CPauseMenuState::GetInstance();
  CTutorialState& tutorial = CTutorialState::GetInstance();
  CHUD& hud = CHUD::GetInstance();
  CSoundManager& sound = CSoundManager::GetInstance();

private:
  std::optional<ScopedGameServices> installed_;
  bool running_ = false;
};

// The menus' sound events by their table index, and the pause menu's own.
inline constexpr std::uint32_t kPauseChoose = 0x5AFAA375;
inline constexpr std::uint32_t kPauseBack = 0x7BE3D8FF;
inline constexpr std::uint32_t kPauseMove = 0xD7D9F8BD;
inline constexpr std::uint32_t kPauseOpenSound = 0xFA0B7531;
inline constexpr std::uint32_t kPauseResume = 0xD8CDEE52;

} // namespace quill::test
