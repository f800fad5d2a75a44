#include "engine/effects/CEffectLibrary.h"
#include "engine/effects/IEffect.h"
#include "engine/render/C2DRenderInstance.h"
#include "engine/render/CRenderInstance.h"
#include "engine/render/CRenderer.h"
#include "engine/sound/SoundEventIds.h"
#include "engine/ui2d/C2DObject.h"
#include "flow/hud/CHUD.h"
#include "flow/hud/CHudTransitions.h"
#include "flow/hud/HudLayout.h"
#include "flow/hud/IHudTransitions.h"
#include "flow/states/BetweenWaves.h"
#include "flow/states/CFrontEndFlow.h"
#include "flow/states/CHighScoresState.h"
#include "flow/states/CMainMenuState.h"
#include "flow/states/CSubmitScoreState.h"
#include "flow/states/CWinState.h"
#include "support/WrittenOnce.h"
#include "support/game/PlayTestSupport.h"
#include "tools/effects/SampleEffectTree.h"
#include "tools/menus/SampleHudArt.h"

#include <algorithm>

namespace quill::test {
namespace {

constexpr std::int64_t kStepNs = 50'000'000; // 0.05 s
constexpr float kStep = 0.05f;

std::uint32_t EventId(std::int32_t index) {
  return kSoundEventIds[static_cast<std::size_t>(index)];
}

// The update on which a timer of `start` seconds, lowered by 0.05 s an update and held
// as a float, first passes `bound` (below it, or at or below it).
int UpdateWhen(float start, float bound, bool orEqual) {
  float t = start;
  for (int update = 1; update < 10000; ++update) {
    t -= kStep;
    if (t < bound || (orEqual && t == bound)) {
      return update;
    }
  }
  return -1;
}

// The HUD's cut-scene pieces, recording their calls; each runs until told to stop.
struct FakeHudTransitions final : IHudTransitions {
  explicit FakeHudTransitions(std::vector<std::string>& log) : log_(log) {}
  void ShowLogoTransition(bool show) override {
    log_.push_back(std::string("hud.Logo ") + (show ? "1" : "0"));
    logoRunning = show;
  }
  void UpdateLogoTransition(float) override { ++logoUpdates; }
  bool LogoTransitionFinished() const override { return !logoRunning; }
  void ShowTransitionLayers(bool show) override {
    log_.push_back(std::string("hud.Layers ") + (show ? "1" : "0"));
    layersRunning = show;
  }
  void UpdateTransitionLayers(float) override { ++layerUpdates; }
  bool LayerTransitionFinished() const override { return !layersRunning; }

  bool logoRunning = false;
  bool layersRunning = false;
  int logoUpdates = 0;
  int layerUpdates = 0;

private:
  std::vector<std::string>& log_;
};

// The screen of a won level, pushed by the play state through the front end's flow.
class WinStateTest : public PlayTest {
protected:
  WinStateTest() { flowService = &CFrontEndFlow::GetInstance(); }
  void TearDown() override {
    CWinState::SetHudTransitions(nullptr);
    PlayTest::TearDown();
  }

  IGameFlow::Role TopRole() const { return CFrontEndFlow::GetInstance().RoleOf(game.TopState()); }
  CWinState* Win() const { return CWinState::Current(); }
  // Two levels of one wave each; the level `level` is won.
  void WinLevel(std::int32_t level) {
    WriteWaves({{WaveSpec{1, OnPoints(1)}}, {WaveSpec{1, OnPoints(1)}}});
    WriteLevel(0, Room(1));
    WriteLevel(1, Room(1));
    Start(level, 0);
    RunCountdown();
    Board(Retirees());
    Frame();
    Retirees()[0]->Remove();
    soundEngine.calls.clear();
    log.clear();
    Frame(kStepNs);
    ASSERT_EQ(TopRole(), IGameFlow::Role::Win);
  }

  FakeHudTransitions hud{log};
};

TEST_F(WinStateTest, EnterStartsThePictureAtNothingAndTheHeroCelebratesToTheWinMusic) {
  game.SetMusicCode(CWinState::kWaveMusicCode);
  WinLevel(1);
  ASSERT_NE(Win(), nullptr);
  const C2DRenderInstance* const picture = Win()->Picture()->record;
  const C2DRenderInstance* const cutScene = Win()->CutScenePicture()->record;
  EXPECT_EQ(picture->x, 0.65f);
  EXPECT_EQ(picture->y, -0.5f);
  EXPECT_EQ(picture->width, 0.0f);
  EXPECT_EQ(picture->height, 0.0f);
  EXPECT_STREQ(video.GetResource(picture->texture)->FileName(),
               "../resources/textures/#ZV_2D_WinScreen_PH.png");
  EXPECT_STREQ(video.GetResource(cutScene->texture)->FileName(),
               "../resources/textures/DovrendaleMobile.jpg");
  EXPECT_EQ(cutScene->x, -0.5f);
  EXPECT_EQ(cutScene->width, 1024.0f);
  EXPECT_EQ(cutScene->height, 768.0f);
  EXPECT_EQ(cutScene->layer, 2);
  EXPECT_EQ(cutScene->visible, 0);
  EXPECT_EQ(Win()->MainTime(), CWinState::kTime);
  EXPECT_EQ(Win()->CutSceneTime(), CWinState::kCutSceneTime);
  EXPECT_EQ(play.Hero()->GetActionState(), CRur::kCelebrating);
  EXPECT_EQ(Posted(kScreenMusicInEventId), 1u);
  EXPECT_EQ(Posted(EventId(CWinState::kMusicIndex)), 1u);
  EXPECT_EQ(game.MusicCode(), CWinState::kMusicCode);
}

TEST_F(WinStateTest, EnteringWithTheWinMusicOnPostsNoMusic) {
  WriteWaves({{WaveSpec{1, OnPoints(1)}}});
  WriteLevel(0, Room(1));
  Start();
  game.SetMusicCode(CWinState::kMusicCode);
  RunCountdown();
  Board(Retirees());
  Frame();
  Retirees()[0]->Remove();
  soundEngine.calls.clear();
  Frame();
  ASSERT_EQ(TopRole(), IGameFlow::Role::Win);
  EXPECT_EQ(Posted(kScreenMusicInEventId), 0u);
  EXPECT_EQ(Posted(EventId(CWinState::kMusicIndex)), 0u);
}

// The last level (not the first) at 0.05 s a frame: the picture spins in for about 20
// frames to about 75 radians and then stands; the sound at 1.6 s; the pop at 10 s, on to
// name entry over the main menu with the credits to follow the table.
TEST_F(WinStateTest, TheLastLevelsTimelineEndsInNameEntry) {
  WinLevel(1);
  const std::uint32_t score = play.Score();
  int zoomedAt = 0;
  float spinAtZoom = 0.0f;
  int soundAt = 0;
  int update = 0;
  while (Win() != nullptr && update < 1000) {
    Frame(kStepNs);
    ++update;
    if (Win() == nullptr) {
      break;
    }
    if (soundAt == 0 && Win()->SoundPosted()) {
      soundAt = update;
    }
    if (zoomedAt == 0 && Win()->Zoom() >= 1.0f) {
      zoomedAt = update;
      spinAtZoom = Win()->SpinAngle();
      EXPECT_EQ(Win()->Picture()->record->angle, spinAtZoom);
      EXPECT_FLOAT_EQ(Win()->Picture()->record->width,
                      0.75f * static_cast<float>(game.Width()) * Win()->Zoom());
    } else if (zoomedAt != 0 && update == zoomedAt + 1) {
      EXPECT_EQ(Win()->Picture()->record->angle, 0.0f) << "the spin snaps to rest";
    }
  }
  EXPECT_NEAR(zoomedAt, 20, 1);
  EXPECT_NEAR(spinAtZoom, 75.0f, 4.0f);
  EXPECT_EQ(soundAt, UpdateWhen(CWinState::kTime, CWinState::kSoundBelow, false));
  EXPECT_EQ(update, UpdateWhen(CWinState::kTime, 0.0f, true));
  EXPECT_EQ(Posted(EventId(CWinState::kSoundIndex)), 1u);
  EXPECT_EQ(Posted(kScreenLeaveEventId), 1u);
  EXPECT_EQ(game.TopState(), &CSubmitScoreState::GetInstance());
  EXPECT_EQ(CSubmitScoreState::GetInstance().Score(), static_cast<std::int32_t>(score));
  EXPECT_TRUE(CHighScoresState::GetInstance().RollCredits());
  CHighScoresState::GetInstance().SetRollCredits(false);
  EXPECT_EQ(play.Hero(), nullptr) << "the change to the main menu left the play state";
}

// The first level with another after it: after the ten seconds the cut-scene picture
// slides in over 1 s, the HUD's logo transition runs from 12 s left, its layers from
// below 10 s, and then the item shop's place takes over.
TEST_F(WinStateTest, TheFirstLevelsCutSceneLeadsToTheItemShop) {
  CWinState::SetHudTransitions(&hud);
  WinLevel(0);
  const int tenSeconds = UpdateWhen(CWinState::kTime, 0.0f, true);
  Frames(tenSeconds - 1, kStepNs);
  ASSERT_NE(Win(), nullptr);
  EXPECT_EQ(Win()->CutSceneTime(), CWinState::kCutSceneTime);
  Frame(kStepNs);
  EXPECT_FLOAT_EQ(Win()->CutSceneTime(), CWinState::kCutSceneTime - kStep)
      << "from the update the ten end on";
  const C2DRenderInstance* const cutScene = Win()->CutScenePicture()->record;
  EXPECT_EQ(cutScene->visible, 1);
  EXPECT_EQ(Win()->Picture()->record->visible, 0);
  EXPECT_NEAR(cutScene->x, 14.0f - Win()->CutSceneTime(), 1e-5f);
  Frames(25, kStepNs);
  EXPECT_EQ(cutScene->x, 0.5f) << "it has slid in and stays";
  EXPECT_TRUE(Only("hud.").empty());
  while (Win() != nullptr && Win()->CutSceneTime() > 12.0f) {
    Frame(kStepNs);
  }
  EXPECT_EQ(Only("hud."), std::vector<std::string>{"hud.Logo 1"});
  EXPECT_EQ(cutScene->visible, 0);
  EXPECT_EQ(hud.logoUpdates, 1);
  while (Win() != nullptr && Win()->CutSceneTime() >= 10.0f) {
    Frame(kStepNs);
  }
  EXPECT_EQ(Only("hud."), (std::vector<std::string>{"hud.Logo 1", "hud.Logo 0", "hud.Layers 1"}));
  EXPECT_EQ(hud.layerUpdates, 1);
  int frames = 0;
  while (Win() != nullptr && frames < 1000) {
    Frame(kStepNs);
    ++frames;
  }
  EXPECT_EQ(Only("hud."), (std::vector<std::string>{"hud.Logo 1", "hud.Logo 0", "hud.Layers 1",
                                                    "hud.Layers 0", "hud.Logo 0"}));
  EXPECT_EQ(TopRole(), IGameFlow::Role::ItemShop);
  EXPECT_EQ(game.MusicCode(), CWinState::kWaveMusicCode);
  EXPECT_EQ(play.CurrentLevel(), 1) << "the shop set the next level's first wave up";
  EXPECT_EQ(play.CurrentWave(), 0);
}

// The game's own HUD plays the cut-scene: its logo transition from 12 s left, then its
// rotating layers, which the screen hides again as it leaves for the shop.
TEST_F(WinStateTest, TheHudPlaysTheFirstLevelsCutScene) {
  std::string error;
  ASSERT_TRUE(WriteOnceAndCopy(::tools::WriteSampleHudArt, dir.Path(), error)) << error;
  CHUD& real = CHUD::GetInstance();
  CHudTransitions transitions;
  CWinState::SetHudTransitions(&transitions);
  WinLevel(0);
  ASSERT_TRUE(real.IsBuilt());
  const auto shown = [&](std::size_t picture) {
    const C2DRenderInstance* const record = real.PictureRecord(picture);
    return record != nullptr && record->visible != 0;
  };
  while (Win() != nullptr && Win()->MainTime() > 0.0f) {
    Frame(kStepNs);
  }
  EXPECT_FALSE(shown(hud::kLogo));
  while (Win() != nullptr && Win()->CutSceneTime() > 12.0f) {
    Frame(kStepNs);
  }
  ASSERT_NE(Win(), nullptr);
  EXPECT_TRUE(shown(hud::kLogo));
  EXPECT_TRUE(shown(hud::kBlackBackdrop));
  EXPECT_FALSE(real.LogoTransitionFinished());
  EXPECT_EQ(Posted(EventId(CHUD::kLogoSound)), 1u);
  EXPECT_EQ(Win()->CutScenePicture()->record->visible, 0);
  while (Win() != nullptr && Win()->CutSceneTime() >= 10.0f) {
    Frame(kStepNs);
  }
  ASSERT_NE(Win(), nullptr);
  EXPECT_FALSE(shown(hud::kLogo)) << "the logo transition ended";
  EXPECT_TRUE(shown(hud::kSpaceLayer));
  EXPECT_TRUE(shown(hud::kCoreLayer));
  EXPECT_FALSE(real.LayerTransitionFinished());
  Frames(40, kStepNs);
  ASSERT_NE(Win(), nullptr);
  EXPECT_NE(real.PictureRecord(hud::kSpaceLayer)->angle, 0.0f) << "the layers turn";
  while (Win() != nullptr) {
    Frame(kStepNs);
  }
  EXPECT_FALSE(shown(hud::kSpaceLayer));
  EXPECT_FALSE(shown(hud::kCoreLayer));
  EXPECT_FALSE(shown(hud::kLogo));
  EXPECT_EQ(TopRole(), IGameFlow::Role::ItemShop);
}

// At 6.54 s left the confetti and the smoke start 100 above the hero, drawn from the
// registry's render map and updated by the screen; its leaving takes them out again.
TEST_F(WinStateTest, ConfettiAndSmokeRiseOverTheHeroUntilItLeaves) {
  std::string error;
  ASSERT_TRUE(WriteOnceAndCopy(::tools::WriteSampleEffectTree, dir.Path(), error)) << error;
  CRenderer effectsRenderer;
  CEffectLibrary& library = CEffectLibrary::GetInstance();
  WinLevel(1);
  library.LoadTemplates(effectsRenderer);
  ASSERT_NE(library.Template(CWinState::kConfetti), nullptr);
  const int effectsAt = UpdateWhen(CWinState::kTime, CWinState::kEffectsAt, true);
  Frames(effectsAt - 1, kStepNs);
  EXPECT_EQ(Win()->Confetti(), nullptr);
  Frame(kStepNs);
  ASSERT_NE(Win()->Confetti(), nullptr);
  ASSERT_NE(Win()->Smoke(), nullptr);
  const std::uint32_t ids[2] = {Win()->Confetti()->GetID(), Win()->Smoke()->GetID()};
  for (const std::uint32_t id : ids) {
    ASSERT_EQ(registry.StaticInstances().count(id), 1u);
    const CMatrix& world = registry.StaticInstances().at(id)->world;
    EXPECT_EQ(world.m[3][1], play.Hero()->World().m[3][1] + CWinState::kEffectsAbove);
    EXPECT_EQ(world.m[3][2], play.Hero()->World().m[3][2]);
  }
  EXPECT_EQ(std::count(registry.Objects().begin(), registry.Objects().end(), Win()->Confetti()), 0)
      << "the screen owns them";
  while (Win() != nullptr) {
    Frame(kStepNs);
  }
  for (const std::uint32_t id : ids) {
    EXPECT_EQ(registry.StaticInstances().count(id), 0u);
  }
  library.ReleaseTemplates();
  CHighScoresState::GetInstance().SetRollCredits(false);
}

// Taken down by a change of state or the shutdown (before its effects exist), it only
// lets go of its pictures: nothing else is entered, its Exit runs once.
TEST_F(WinStateTest, AChangeOfStateOnlyTakesItDown) {
  CHighScoresState::GetInstance().SetRollCredits(false);
  WinLevel(1);
  const std::uint32_t pictures[2] = {Win()->Picture()->id, Win()->CutScenePicture()->id};
  game.ChangeState(&other);
  EXPECT_EQ(Win(), nullptr);
  EXPECT_EQ(game.TopState(), &other);
  EXPECT_EQ(Only("Other."), std::vector<std::string>{"Other.Enter"});
  EXPECT_EQ(Posted(kScreenLeaveEventId), 1u);
  for (const std::uint32_t picture : pictures) {
    EXPECT_EQ(registry.Sprites().count(picture), 0u);
  }
  EXPECT_FALSE(CHighScoresState::GetInstance().RollCredits());
}

TEST_F(WinStateTest, TheShutdownOnlyTakesItDown) {
  WinLevel(1);
  game.Shutdown();
  EXPECT_EQ(Win(), nullptr);
  EXPECT_EQ(game.TopState(), nullptr);
  EXPECT_EQ(Posted(kScreenLeaveEventId), 1u);
}

} // namespace
} // namespace quill::test
