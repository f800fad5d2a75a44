#include "engine/core/OptionsRecord.h"
#include "engine/input/CInputManager.h"
#include "engine/render/C2DRenderInstance.h"
#include "engine/render/CBitTextRecord.h"
#include "engine/sound/CSoundManager.h"
#include "engine/sound/SoundEventIds.h"
#include "flow/hud/CHUD.h"
#include "flow/hud/HudLayout.h"
#include "flow/states/CFrontEndFlow.h"
#include "flow/states/CHighScoresState.h"
#include "flow/states/COptionsMenuState.h"
#include "flow/states/CPlayStates.h"
#include "flow/states/CSpawnManagerTable.h"
#include "flow/states/CSubmitScoreState.h"
#include "flow/states/CTutorialState.h"
#include "flow/states/CWaveFailState.h"
#include "platform/input/KeyCodes.h"
#include "support/game/PlayTestSupport.h"

#include <filesystem>
#include <string>
#include <vector>

namespace quill::test {
namespace {

// Waves played through the front end's flow: the level select's table and play states,
// the HUD's countdown and the states that follow a wave.
class PlayFlowTest : public PlayTest {
protected:
  PlayFlowTest() {
    flowService = &CFrontEndFlow::GetInstance();
    inputService = &inputManager;
  }

  // What the level select does for the row of `level` and `wave`, then the game started
  // on the state it changes to.
  void StartAt(std::int32_t level, std::int32_t wave) {
    table.Init();
    IGameState* const state = states.PlayStateAt(level, wave);
    ASSERT_EQ(state, &play);
    window = Open();
    ASSERT_TRUE(game.Initialize(window, state));
    started = true;
  }
  void TearDown() override {
    if (started) {
      game.Shutdown();
    }
    // A won last level asks the high scores to roll the credits after the name entry;
    // the next test is a session of its own.
    CHighScoresState::GetInstance().SetRollCredits(false);
    PlayTest::TearDown();
  }
  IGameFlow::Role TopRole() const { return CFrontEndFlow::GetInstance().RoleOf(game.TopState()); }
  // The wave's one retiree boards and leaves the world.
  void SaveTheOne() {
    const std::vector<CRetiree*> one = Retirees();
    ASSERT_EQ(one.size(), 1u);
    Board(one);
    Frame();
    one[0]->Remove();
    Frame();
  }

  // The wave-pass interlude runs its course, then the item shop opens (having set up
  // the next wave) and is left at its checkout.
  void PassOn() {
    int frames = 0;
    while (TopRole() == IGameFlow::Role::WavePass && frames < 1000) {
      Frame();
      ++frames;
    }
    EXPECT_EQ(frames, 160) << "5 s at 1/32 s a frame";
    CheckOut();
  }
  // Up from no selection is the checkout.
  void CheckOut() {
    ASSERT_EQ(TopRole(), IGameFlow::Role::ItemShop);
    Press(plat::keys::Up);
    Press(plat::keys::Enter);
  }

  void Press(std::uint8_t key) {
    window->Input().Key(key, true);
    Frame();
    window->Input().Key(key, false);
  }

  // Frames until the win screen has left.
  int WinOn() {
    int frames = 0;
    while (TopRole() == IGameFlow::Role::Win && frames < 2000) {
      Frame();
      ++frames;
    }
    return frames;
  }

  CInputManager inputManager;
  plat::Window* window = nullptr;
  CSpawnManagerTable table;
  CPlayStates states;
  bool started = false;
};

TEST_F(PlayFlowTest, TheLevelSelectsRowStartsThePlayStateAtItsWave) {
  WriteWaves({{WaveSpec{1, OnPoints(1)}, WaveSpec{1, OnPoints(2)}, WaveSpec{1, OnPoints(3)}}});
  WriteLevel(0, Room(3));
  StartAt(0, 2);
  EXPECT_EQ(table.LevelCount(), 1u);
  EXPECT_EQ(table.WaveCount(0), 3u);
  EXPECT_EQ(play.CurrentLevel(), 0);
  EXPECT_EQ(play.CurrentWave(), 2);
  EXPECT_EQ(Retirees().size(), 3u);
  EXPECT_EQ(states.TutorialState(), &CTutorialState::GetInstance());
}

TEST_F(PlayFlowTest, TheCountdownTurnsTheControlsOffAndOnAtGo) {
  WriteWaves({{WaveSpec{1, OnPoints(1)}}});
  WriteLevel(0, Room(1));
  StartAt(0, 0);
  Frame();
  EXPECT_FALSE(game.ControlsEnabled());
  int frames = 1;
  while (!game.ControlsEnabled() && frames < 200) {
    Frame();
    ++frames;
  }
  // The HUD sees the countdown before this frame's step: 4 - 95/32 = 1.03, then 1.0.
  EXPECT_EQ(frames, 97);
  EXPECT_LE(play.Countdown(), CFrontEndFlow::kControlsOnAt);
}

TEST_F(PlayFlowTest, AWaveIsPassedRetriedAndTheLastOneWon) {
  WriteWaves({{WaveSpec{1, OnPoints(1)}, WaveSpec{1, OnPoints(1), 2.0f}, WaveSpec{1, OnPoints(1)}}});
  WriteLevel(0, Room(1));
  StartAt(0, 0);
  RunCountdown();
  SaveTheOne();
  EXPECT_EQ(TopRole(), IGameFlow::Role::WavePass);
  PassOn();
  EXPECT_EQ(game.TopState(), &play) << "the pass leads on to the next wave";
  EXPECT_EQ(play.CurrentWave(), 1);
  EXPECT_EQ(play.Countdown(), CTestingState::kCountdown - kFrame) << "it ran in the checkout's frame";

  // The second wave's 2 s run out.
  RunCountdown();
  Frames(65);
  EXPECT_EQ(TopRole(), IGameFlow::Role::WaveFail);
  const std::uint32_t score = play.Score();
  while (CWaveFailState::Current() != nullptr && CWaveFailState::Current()->Timer() > 0.0f) {
    Frame();
  }
  Press(plat::keys::Down);
  Press(plat::keys::Enter);
  EXPECT_EQ(game.TopState(), &play) << "the retry pops";
  EXPECT_EQ(play.CurrentWave(), 1);
  EXPECT_EQ(play.Score(), score);
  EXPECT_EQ(Retirees().size(), 1u);

  RunCountdown();
  SaveTheOne();
  EXPECT_EQ(TopRole(), IGameFlow::Role::WavePass);
  PassOn();
  EXPECT_EQ(play.CurrentWave(), 2);
  RunCountdown();
  SaveTheOne();
  EXPECT_EQ(TopRole(), IGameFlow::Role::Win);
  const std::uint32_t won = play.Score();
  // The first level's win: ten seconds and the cut-scene's 14.5, at 1/32 s a frame.
  EXPECT_EQ(WinOn(), 784);
  EXPECT_EQ(game.TopState(), &CSubmitScoreState::GetInstance()) << "no level follows: name entry";
  EXPECT_EQ(TopRole(), IGameFlow::Role::Other);
  EXPECT_EQ(CSubmitScoreState::GetInstance().Score(), static_cast<std::int32_t>(won));
  EXPECT_EQ(play.Hero(), nullptr) << "the play state was left for the main menu";
}

TEST_F(PlayFlowTest, AWonLevelLeadsOnToTheNext) {
  WriteWaves({{WaveSpec{1, OnPoints(1)}}, {WaveSpec{1, OnPoints(2)}}});
  WriteLevel(0, Room(1));
  WriteLevel(1, Room(2));
  StartAt(0, 0);
  RunCountdown();
  SaveTheOne();
  EXPECT_EQ(TopRole(), IGameFlow::Role::Win);
  EXPECT_EQ(WinOn(), 784);
  CheckOut();
  EXPECT_EQ(game.TopState(), &play);
  EXPECT_EQ(play.CurrentLevel(), 1);
  EXPECT_EQ(play.CurrentWave(), 0);
  EXPECT_EQ(Retirees().size(), 2u);
}

// A wave without retirees is over at once, its banner still hanging: the pass, the
// shop and its checkout follow, and the next wave's banner shows its own number alone,
// leaving no number of the first on the screen when it has flown out.
TEST_F(PlayFlowTest, AWaveOverBeforeItsBannerLeavesNoNumberBehind) {
  WriteWaves({{WaveSpec{0, {}}, WaveSpec{1, OnPoints(1)}}});
  WriteLevel(0, Room(1));
  StartAt(0, 0);
  CHUD& hud = CHUD::GetInstance();
  ASSERT_TRUE(hud.BannerRunning());
  Frame();
  ASSERT_EQ(TopRole(), IGameFlow::Role::WavePass);
  PassOn();
  ASSERT_EQ(game.TopState(), &play);
  ASSERT_EQ(play.CurrentWave(), 1);
  const auto shown = [&] {
    std::vector<std::size_t> pictures;
    for (std::size_t i = hud::kBannerBoard; i < hud::kFirstLevelNumber + 2; ++i) {
      if (const C2DRenderInstance* const picture = hud.PictureRecord(i);
          picture != nullptr && picture->visible) {
        pictures.push_back(i);
      }
    }
    return pictures;
  };
  EXPECT_EQ(shown(),
            (std::vector<std::size_t>{hud::kBannerBoard, hud::kFirstWaveNumber + 1, hud::kFirstLevelNumber}))
      << "level 1, wave 2 alone";
  RunCountdown();
  EXPECT_FALSE(hud.BannerRunning());
  EXPECT_EQ(shown(), std::vector<std::size_t>{}) << "nothing once the banner flew out";
}

// The shop sets up the next wave as it opens, banner and all, over the HUD it hides: the
// banner waits, out of sight, for the checkout. Shown at once, its foot hung in at the
// top of the shop's screen, standing still, for the whole visit.
TEST_F(PlayFlowTest, TheShopKeepsTheBannerOfTheWaveItSetsUpForItsCheckout) {
  WriteWaves({{WaveSpec{1, OnPoints(1)}, WaveSpec{1, OnPoints(1)}}});
  WriteLevel(0, Room(1));
  StartAt(0, 0);
  RunCountdown();
  SaveTheOne();
  ASSERT_EQ(TopRole(), IGameFlow::Role::WavePass);
  while (TopRole() == IGameFlow::Role::WavePass) {
    Frame();
  }
  ASSERT_EQ(TopRole(), IGameFlow::Role::ItemShop);
  CHUD& hud = CHUD::GetInstance();
  // What the shop hides: every picture before the item panel, every text before the counts.
  const auto shownUnderTheShop = [&] {
    std::vector<std::string> shown;
    for (std::size_t i = 0; i < hud::kItemPanel; ++i) {
      if (const C2DRenderInstance* const p = hud.PictureRecord(i); p != nullptr && p->visible) {
        shown.push_back("picture " + std::to_string(i));
      }
    }
    for (std::size_t i = 0; i < hud::kFirstCount; ++i) {
      if (const CBitTextRecord* const t = hud.TextRecord(i); t != nullptr && t->visible != 0) {
        shown.push_back("text " + std::to_string(i));
      }
    }
    return shown;
  };
  EXPECT_EQ(shownUnderTheShop(), std::vector<std::string>{}) << "as the shop opens";
  ASSERT_TRUE(hud.BannerRunning()) << "the wave set up on entering has its banner";
  Frames(100);
  EXPECT_EQ(shownUnderTheShop(), std::vector<std::string>{}) << "while the player shops";

  CheckOut();
  ASSERT_EQ(game.TopState(), &play);
  for (std::size_t i : {hud::kBannerBoard, hud::kFirstLevelNumber, hud::kFirstWaveNumber + 1}) {
    const C2DRenderInstance* const p = hud.PictureRecord(i);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->visible) << "picture " << i << " drops in after the checkout";
  }
  EXPECT_TRUE(hud.BannerRunning());
  RunCountdown();
  EXPECT_FALSE(hud.BannerRunning());
  for (std::size_t i = hud::kBannerBoard; i < hud::kFirstGunBar; ++i) {
    EXPECT_FALSE(hud.PictureRecord(i)->visible) << "picture " << i << " once the banner flew out";
  }
}

struct BannerCutCase {
  const char* name;
  // The wave's retirees; with one, it is lost after `lostAfter` frames of the wave.
  std::int32_t retirees;
  int lostAfter;
  IGameFlow::Role after;
};

void PrintTo(const BannerCutCase& c, std::ostream* os) {
  *os << c.name;
}

class PlayFlowBannerCutTest : public PlayFlowTest, public ::testing::WithParamInterface<BannerCutCase> {};

// A wave over before its banner has flown out: the HUD stands still under the screen
// after the wave, and the banner stood with it, over that screen's picture and rows,
// until the next wave started its own. The banner goes with the wave, and the next
// wave's comes with its sound.
TEST_P(PlayFlowBannerCutTest, TheBannerGoesWithTheWave) {
  const BannerCutCase& c = GetParam();
  std::vector<Retiree> retirees;
  if (c.retirees > 0) {
    retirees = OnPoints(c.retirees);
  }
  WriteWaves({{WaveSpec{c.retirees, retirees}, WaveSpec{1, OnPoints(1)}}});
  WriteLevel(0, Room(1));
  StartAt(0, 0);
  CHUD& hud = CHUD::GetInstance();
  ASSERT_TRUE(hud.BannerRunning());
  if (c.retirees > 0) {
    Frames(c.lostAfter);
    ASSERT_TRUE(hud.BannerRunning());
    Retirees()[0]->Remove();
  }
  Frame();
  ASSERT_EQ(TopRole(), c.after);
  const auto bannerShown = [&] {
    std::vector<std::size_t> shown;
    for (std::size_t i = hud::kBannerBoard; i < hud::kFirstGunBar; ++i) {
      if (hud.PictureRecord(i) != nullptr && hud.PictureRecord(i)->visible) {
        shown.push_back(i);
      }
    }
    return shown;
  };
  EXPECT_EQ(bannerShown(), std::vector<std::size_t>{}) << "as the screen after the wave opens";
  Frames(40);
  EXPECT_EQ(bannerShown(), std::vector<std::size_t>{}) << "over that screen";

  const std::uint32_t bannerSound = kSoundEventIds[CHUD::kBannerSound];
  const std::size_t sounded = Posted(bannerSound);
  if (c.after == IGameFlow::Role::WaveFail) {
    Frames(100);
    Press(plat::keys::Enter); // "Restart Level"
    ASSERT_EQ(game.TopState(), &play);
  } else {
    while (TopRole() == IGameFlow::Role::WavePass) {
      Frame();
    }
    CheckOut();
    ASSERT_EQ(game.TopState(), &play);
  }
  EXPECT_TRUE(hud.BannerRunning()) << "the next wave's banner";
  EXPECT_EQ(Posted(bannerSound), sounded + 1) << "with its sound";
  EXPECT_FALSE(bannerShown().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Waves, PlayFlowBannerCutTest,
    ::testing::Values(BannerCutCase{"LostAsTheBannerDrops", 1, 2, IGameFlow::Role::WaveFail},
                      BannerCutCase{"LostWhileTheBannerHangs", 1, 40, IGameFlow::Role::WaveFail},
                      BannerCutCase{"PassedWithoutRetirees", 0, 0, IGameFlow::Role::WavePass}),
    [](const ::testing::TestParamInfo<BannerCutCase>& info) { return std::string(info.param.name); });

// The options screen opened from the pause menu while the overview silences the sound
// effects and voices: it shows and saves the volumes the overview keeps, and a volume
// changed there leaves the silence as it is and is the one the overview gives back.
TEST_F(PlayFlowTest, OptionsOverTheOverviewSaveThePlayersVolumesAndKeepTheSilence) {
  CSoundManager& sound = CSoundManager::GetInstance();
  // The world and the volumes as they were, for the next test, however this one ends.
  struct Restore {
    FrontEndWorld world = CFrontEndFlow::GetInstance().World();
    std::int32_t effects;
    std::int32_t voices;
    ~Restore() {
      CFrontEndFlow::GetInstance().SetWorld(world);
      CSoundManager::GetInstance().SetVolume(IGameSound::Volume::Effects, effects);
      CSoundManager::GetInstance().SetVolume(IGameSound::Volume::Voices, voices);
    }
  } const restore{CFrontEndFlow::GetInstance().World(), sound.GetVolume(IGameSound::Volume::Effects),
                  sound.GetVolume(IGameSound::Volume::Voices)};
  FrontEndWorld world = restore.world;
  world.play = &states;
  CFrontEndFlow::GetInstance().SetWorld(world);
  WriteWaves({{WaveSpec{1, OnPoints(1)}}});
  WriteLevel(0, Room(1));
  std::filesystem::create_directories(dir.Path() / "Resources/Saves");
  StartAt(0, 0);
  sound.SetVolume(IGameSound::Volume::Effects, 73);
  sound.SetVolume(IGameSound::Volume::Voices, 41);
  Frame();
  Press(plat::keys::Tab);
  ASSERT_EQ(sound.GetVolume(IGameSound::Volume::Effects), 0);
  Press(plat::keys::Escape);
  ASSERT_EQ(TopRole(), IGameFlow::Role::Pause);
  COptionsMenuState& options = COptionsMenuState::GetInstance();
  game.PushState(&options);
  EXPECT_EQ(options.Current().volumes[2], 73u);
  EXPECT_EQ(options.Current().volumes[3], 41u);
  while (options.SelectedRow() != COptionsMenuState::kEffectsVolume) {
    Press(plat::keys::Down);
  }
  Press(plat::keys::Left);
  EXPECT_EQ(options.Current().volumes[2], 68u);
  EXPECT_EQ(sound.GetVolume(IGameSound::Volume::Effects), 0) << "the overview's silence";
  while (options.SelectedRow() != COptionsMenuState::kAccept) {
    Press(plat::keys::Down);
  }
  Press(plat::keys::Enter);
  EXPECT_EQ(TopRole(), IGameFlow::Role::Pause);
  const OptionsFileContent saved = ReadOptionsFile(CGame::kOptionsFile);
  EXPECT_EQ(saved.reach, OptionsReach::Whole);
  EXPECT_EQ(saved.record.effectsVolume, 68u);
  EXPECT_EQ(saved.record.voicesVolume, 41u);
  // Back in play, the overview ends with the volumes the player chose.
  Press(plat::keys::Escape);
  ASSERT_EQ(game.TopState(), &play);
  Press(plat::keys::Tab);
  EXPECT_EQ(sound.GetVolume(IGameSound::Volume::Effects), 68);
  EXPECT_EQ(sound.GetVolume(IGameSound::Volume::Voices), 41);
}

} // namespace
} // namespace quill::test
