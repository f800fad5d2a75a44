// The game soak: the game in this process as a player meets it, on the sample tree the
// tools write, headless, its clock the soak's own, the program's own flow, renderer,
// effects and sound engine (no audio device), driven for the given time by random
// player input drawn from the seed: keys, the mouse and its wheel through the main
// menu and its screens, the level select, many waves with every item, the pause menu,
// retries after a failed wave and the item shop after a passed one. Now and then the
// ones at the front of the line are boarded, as a good player would, so that waves are
// passed as well as failed. Nothing may put up a message box, and the game's pool may
// not grow across waves: a wave may not start with more bytes in use each time it
// starts again.
//
//   quill_soak_game [--seconds N] [--seed N] [--operations N] [--verbose]
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "SoakRun.h"
#include "engine/effects/CEffectLibrary.h"
#include "engine/input/CInputManager.h"
#include "engine/render/CRenderer.h"
#include "engine/sound/CSoundEngineApi.h"
#include "flow/hud/CHudTransitions.h"
#include "flow/states/CFrontEndFlow.h"
#include "flow/states/CItemShopState.h"
#include "flow/states/CMainMenuState.h"
#include "flow/states/CMenuBackdrop.h"
#include "flow/states/CPlayStates.h"
#include "flow/states/CShopHero.h"
#include "flow/states/CSpawnManagerTable.h"
#include "flow/states/CWinState.h"
#include "game/level/CGameCameraWorld.h"
#include "platform/gfx/headless/HeadlessDevice.h"
#include "platform/input/KeyCodes.h"
#include "platform/system/MessageBox.h"
#include "support/ScopedEnv.h"
#include "support/game/PlayTestSupport.h"
#include "support/game/PoolUse.h"
#include "tools/sample/SampleTree.h"

namespace quill::soak {
namespace {

SoakOptions g_options;

namespace keys = plat::keys;

class GameSoak : public test::PlayTest {
protected:
  GameSoak() {
    flowService = &CFrontEndFlow::GetInstance();
    inputService = &CInputManager::GetInstance();
  }

  std::filesystem::path WriteResources() override {
    std::string error;
    EXPECT_TRUE(::tools::WriteSampleTree(dir.Path(), error)) << error;
    return dir.Path() / "Bin";
  }

  void SetUp() override {
    PlayTest::SetUp();
    GameServices services = game.Services();
    services.renderer = &CRenderer::GetInstance();
    services.soundEngine = &soundEngineApi;
    services.effects = &CEffectLibrary::GetInstance();
    // The program's own registry, as the program has it: what the states leave in it at
    // the end stays reachable there, as it does when the program ends.
    services.registry = CObjectRegistry::GetInstance();
    game.SetServices(services);
    installed_.emplace(services);
    CCamera::GetInstance().SetWorld(&CGameCameraWorld::GetInstance());
    FrontEndWorld world;
    world.backdrop = &backdrop;
    world.spawnTable = &table;
    world.play = &states;
    CFrontEndFlow::GetInstance().SetWorld(world);
    CItemShopState::SetHero(&shopHero);
    CWinState::SetHudTransitions(&hudTransitions);
  }

  void TearDown() override {
    ShutDown();
    CItemShopState::SetHero(nullptr);
    CWinState::SetHudTransitions(nullptr);
    CFrontEndFlow::GetInstance().SetWorld({});
    CCamera::GetInstance().SetWorld(nullptr);
    installed_.reset();
    PlayTest::TearDown();
  }

  // As the program starts: the main menu, its window in front.
  void StartGame() {
    table.Init();
    window_ = Open();
    ASSERT_TRUE(game.Initialize(window_, &CMainMenuState::GetInstance()));
    started_ = true;
    window_->Input().SetActive(true);
  }

  // The game shut down as the program ends it; the silent output renders by the clock,
  // which runs on meanwhile.
  void ShutDown() {
    if (!started_) {
      return;
    }
    std::atomic<bool> done{false};
    std::thread ticking([&] {
      while (!done.load()) {
        clock.AdvanceMs(10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    game.Shutdown();
    done.store(true);
    ticking.join();
    started_ = false;
    // The program ends here and its registry with it, objects and all: the menu's
    // backdrop level leaves its placed objects there when the game shuts down. Gone
    // with the registry, they are no leak of a run.
    CObjectRegistry::GetInstance()->DestroyAllObjects();
  }

  IGameFlow::Role TopRole() const { return CFrontEndFlow::GetInstance().RoleOf(game.TopState()); }
  bool Playing() const { return game.TopState() == &play; }

  void Step(std::int64_t ns = kFrameNs) {
    Frame(ns);
    ++frames;
    // The headless device keeps every draw until told; a soak draws for an hour.
    if (auto* const device = dynamic_cast<plat::gfx::HeadlessDevice*>(game.Device())) {
      device->ClearRecords();
    }
    CheckFrame();
  }

  // What each frame must hold: no message box; a wave that starts again holds no more
  // of the pool than the first time it started.
  void CheckFrame() {
    const std::vector<plat::MessageBoxRecord> boxes = plat::RecordedMessageBoxes();
    if (!boxes.empty()) {
      SoakRecord::Fault("a message box \"" + boxes[0].caption + "\": " + boxes[0].text);
      plat::ClearRecordedMessageBoxes();
    }
    const bool inWave = Playing() && play.Countdown() >= 0.0f;
    if (inWave && !wasInWave_) {
      ++waves;
      const std::pair<std::int32_t, std::int32_t> key{play.CurrentLevel(), play.CurrentWave()};
      if (const std::optional<std::uint64_t> used = test::PoolBytesInUse()) {
        // A screen seen for the first time keeps what it loaded, and texts such as the
        // score change length, so the start of a wave moves a few hundred bytes either
        // way, and jumps once now and then; a leak makes it climb steadily. (Smaller
        // leaks are the leak checker's, in the ASan build.)
        std::vector<std::uint64_t>& starts = poolAtWave_[key];
        starts.push_back(*used);
        const std::vector<std::uint64_t> climbing = ClimbingStarts(starts);
        if (!climbing.empty()) {
          // Every start goes into the line: a test of the judgment is fed from it.
          const auto list = [](const std::vector<std::uint64_t>& values) {
            std::string text;
            for (const std::uint64_t value : values) {
              text += (text.empty() ? "" : ", ") + std::to_string(value);
            }
            return text;
          };
          SoakRecord::Fault("the game's pool grows across waves: wave " + std::to_string(key.second) +
                            " of level " + std::to_string(key.first) + " started " +
                            std::to_string(starts.size()) +
                            " times, the second lowest of each of its last fours " + list(climbing) +
                            " bytes in use; every start: " + list(starts));
        }
        if (g_options.verbose) {
          std::fprintf(stderr, "soak game: wave %d of level %d starts with %" PRIu64 " bytes in use\n",
                       key.second, key.first, *used);
        }
      }
    }
    wasInWave_ = inWave;
  }

  void Press(std::uint8_t key) {
    window_->Input().Key(key, true);
    Step();
    window_->Input().Key(key, false);
    Step();
  }

  // One draw of the player's hands, by the screen in front.
  const char* Act(SoakRandom& random) {
    plat::InputFeed& input = window_->Input();
    if (!Playing() && TopRole() != IGameFlow::Role::Tutorial) {
      static const std::uint8_t kMenuKeys[] = {keys::Up,    keys::Down,  keys::Left,
                                               keys::Right, keys::Enter, keys::Escape,
                                               keys::Space, keys::A,     keys::Backspace};
      switch (random.Weighted({60, 15, 10, 15, TopRole() == IGameFlow::Role::Other ? 30u : 0u})) {
      case 4:
        // A row further down: the level select keeps the row chosen last time, lists
        // the tutorial first and its way back last.
        // The pointer off the rows first: over one, it would choose that one.
        input.MouseMove(-4000, -4000);
        Step();
        for (int i = random.Between(0, 5); i > 0; --i) {
          Press(keys::Down);
        }
        Press(keys::Enter);
        return "choose-wave";
      case 0:
        // Down and Enter most: a player looks through a menu and picks.
        Press(kMenuKeys[random.Weighted({12, 30, 6, 6, 30, 6, 4, 3, 3})]);
        return "menu-key";
      case 1:
        input.MouseMove(random.Between(-200, 200), random.Between(-200, 200));
        Step();
        return "menu-mouse";
      case 2:
        input.MouseButton(0, true);
        Step();
        input.MouseButton(0, false);
        Step();
        return "menu-click";
      default:
        for (int i = random.Between(1, 60); i > 0; --i) {
          Step();
        }
        return "menu-wait";
      }
    }
    switch (random.Weighted({20, 15, 12, 10, 6, 4, 4, 25, 2})) {
    case 0: {
      static const std::uint8_t kWalk[] = {keys::W, keys::A, keys::S, keys::D};
      const std::uint8_t key = kWalk[random.Below(4)];
      input.Key(key, true);
      for (int i = random.Between(1, 30); i > 0; --i) {
        Step();
      }
      input.Key(key, false);
      Step();
      return "walk";
    }
    case 1:
      input.MouseMove(random.Between(-400, 400), random.Between(-50, 50));
      Step();
      return "turn";
    case 2: {
      const std::uint32_t button = random.Below(2);
      input.MouseButton(button, true);
      Step();
      input.MouseButton(button, false);
      Step();
      return button == 0 ? "grab" : "use-item";
    }
    case 3:
      input.MouseWheel(random.Chance(70) ? -120 : 120);
      Step();
      return "next-item";
    case 4:
      Press(keys::Space);
      return "board";
    case 5:
      Press(keys::Escape);
      return "pause";
    case 6:
      // Every item to hand now and then, as the shop would have sold them.
      if (CRur* const hero = play.Hero()) {
        for (std::int32_t item = CRur::kWhistleItem; item <= CRur::kSombreroItem; ++item) {
          hero->SetItemCount(item, hero->ItemCount(item) + 1);
        }
      }
      Step();
      return "items";
    case 7:
      for (int i = random.Between(1, 90); i > 0; --i) {
        Step(random.Chance(50) ? 50'000'000 : kFrameNs);
      }
      return "play-on";
    default: {
      // A good player's wave: those at the front of the line board.
      std::vector<CRetiree*> group;
      for (IGameObject* object : GameServices::Registry().Objects()) {
        if (object->GetType() == GameObjectType::Retiree && group.size() < 3) {
          group.push_back(static_cast<CRetiree*>(object));
        }
      }
      Board(group);
      Step();
      return "help-board";
    }
    }
  }

  void Soak() {
    StartGame();
    std::vector<std::uint64_t> seen;
    SoakRandom random(ThreadSeed(g_options.seed, 0));
    const auto began = std::chrono::steady_clock::now();
    while (!SoakRecord::Faulted() && !::testing::Test::HasFailure() &&
           (g_options.maxOperations == 0 || SoakRecord::Count() < g_options.maxOperations) &&
           std::chrono::steady_clock::now() - began < std::chrono::duration<double>(g_options.seconds)) {
      const IGameFlow::Role before = TopRole();
      const char* const what = Act(random);
      SoakRecord::Done(0, what);
      if (g_options.verbose && TopRole() != before) {
        std::fprintf(stderr, "soak game: %s: role %d to %d (top %p)\n", what, static_cast<int>(before),
                     static_cast<int>(TopRole()), static_cast<const void*>(game.TopState()));
      }
      if (g_options.verbose && SoakRecord::Count() % 2000 == 0) {
        std::fprintf(stderr, "soak game: %" PRIu64 " operations, %" PRIu64 " frames, %u waves\n",
                     SoakRecord::Count(), frames, waves);
      }
    }
    std::fprintf(stderr, "soak game: %" PRIu64 " frames, %u waves started\n", frames, waves);
  }

  CSoundEngineApi soundEngineApi;
  test::ScopedEnv noAudio_{"QUILL_AUDIO", "null"};
  CMenuBackdrop backdrop;
  CSpawnManagerTable table;
  CPlayStates states;
  CShopHero shopHero;
  CHudTransitions hudTransitions;
  std::uint64_t frames = 0;
  std::uint32_t waves = 0;

private:
  std::optional<test::ScopedGameServices> installed_;
  plat::Window* window_ = nullptr;
  bool started_ = false;
  bool wasInWave_ = false;
  std::map<std::pair<std::int32_t, std::int32_t>, std::vector<std::uint64_t>> poolAtWave_;
};

TEST_F(GameSoak, RandomPlayerInput) {
  Soak();
}

// A failed expectation of the fixture is a fault of the run too.
class FaultListener : public ::testing::EmptyTestEventListener {
  void OnTestPartResult(const ::testing::TestPartResult& result) override {
    if (result.failed()) {
      SoakRecord::Fault(std::string(result.file_name() != nullptr ? result.file_name() : "?") + ":" +
                        std::to_string(result.line_number()) + ": " + result.summary());
    }
  }
};

} // namespace
} // namespace quill::soak

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!quill::soak::ParseSoakOptions(argc, argv, "quill_soak_game", quill::soak::g_options)) {
    return 2;
  }
  quill::soak::SoakRecord::Start("game", quill::soak::g_options.seed);
  ::testing::UnitTest::GetInstance()->listeners().Append(new quill::soak::FaultListener);
  // The record's end decides the exit: a fault the listener noted is counted there.
  const int testsFailed = RUN_ALL_TESTS();
  static_cast<void>(testsFailed);
  return quill::soak::SoakRecord::Finish();
}
