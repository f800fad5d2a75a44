#include "flow/states/CFrontEndFlow.h"
#include "support/WrittenOnce.h"
#include "support/flow/HudFixture.h"

namespace quill::test {
namespace {

// The HUD as the front end's flow reaches it from the game and the play state.
class HudFlowTest : public HudTest {
protected:
  HudFlowTest() { flowService = &CFrontEndFlow::GetInstance(); }
  IGameFlow& Flow() { return CFrontEndFlow::GetInstance(); }
};

TEST_F(HudFlowTest, ThePlayStateBuildsUpdatesAndTakesDownTheHud) {
  WriteWaves({{WaveSpec{1, OnPoints(1)}}});
  WriteLevel(0, Room(1));
  std::string error;
  ASSERT_TRUE(WriteOnceAndCopy(::tools::WriteSampleHudArt, dir.Path(), error)) << error;
  Start();
  ASSERT_TRUE(hud.IsBuilt()) << "the play state's Enter";
  EXPECT_EQ(hud.PlayState(), &play);
  // The wave's load started the banner of level 1, wave 1.
  EXPECT_TRUE(hud.BannerRunning());
  EXPECT_EQ(hud.BannerWavePicture(), hud::kFirstWaveNumber);
  EXPECT_EQ(Posted(TableEvent(CHUD::kBannerSound)), 1u);
  Frame();
  EXPECT_STREQ(Txt(hud::kCountdownText).text, "0   3");
  EXPECT_FALSE(game.ControlsEnabled());
  EXPECT_EQ(TextOf(hud::kSavedText), " 0 / 1");

  Flow().ShowScore(1500, 1, 2, 3, true);
  EXPECT_EQ(TextOf(hud::kPointsLine), "1500 Points");
  EXPECT_EQ(TextOf(hud::kBonusLine), "+2 All Walker Bonus") << "the kind all of the group were";
  EXPECT_EQ(TextOf(hud::kMultiplierLine), "Total Multiplier: 3x");
  EXPECT_TRUE(Txt(hud::kOverachieverLine).visible);
  Flow().HideWaveElements();
  EXPECT_EQ(Txt(hud::kPointsLine).visible, 0);

  game.ChangeState(&other);
  EXPECT_FALSE(hud.IsBuilt()) << "the play state's Exit";
}

// HideHud(1) under the item shop, HideHud(2) under options over the pause menu, and
// RestoreHud, through the flow.
TEST_F(HudFlowTest, HideAndRestoreThroughTheFlow) {
  StartHud();
  hud.Update(kDt);
  const Shown before = Visibility();
  Flow().HideHud(1);
  EXPECT_TRUE(hud.IsHidden());
  EXPECT_TRUE(Pic(hud::kItemPanel).visible);
  EXPECT_EQ(Txt(hud::kFirstCount).visible, 1);
  EXPECT_EQ(Txt(hud::kScoreText).visible, 0);
  Flow().RestoreHud();
  EXPECT_EQ(Visibility(), before);
  Flow().HideHud(2);
  EXPECT_FALSE(Pic(hud::kItemPanel).visible);
  EXPECT_EQ(Txt(hud::kFirstCount).visible, 0);
  Flow().RestoreHud();
  EXPECT_EQ(Visibility(), before);
  Flow().ShowWaveIntro(1, 3);
  EXPECT_EQ(hud.BannerWavePicture(), hud::kFirstWaveNumber + 2);
  Flow().ShutdownHud();
  EXPECT_FALSE(hud.IsBuilt());
  Flow().InitHud();
  EXPECT_TRUE(hud.IsBuilt());
}

// Built inside the tutorial, the HUD watches the fields the tutorial handed over and
// counts the countdown without turning the controls off.
TEST_F(HudTest, InsideTheTutorialItWatchesTheTutorialsFields) {
  StartHud();
  RecordingState tutorial{"Tutorial", log};
  flow.roles[&tutorial] = Role::Tutorial;
  float remaining = 75.5f, total = 75.5f, countdown = 3.5f;
  std::uint32_t required = 4, saved = 1, score = 42;
  std::int32_t lost = 0;
  CRur* tutorialHero = hero;
  hud.SetTutorialFields(
      {&remaining, &total, &countdown, &required, &saved, &score, &lost, fields.line, &tutorialHero});
  game.PushState(&tutorial);
  hud.Init();
  EXPECT_TRUE(hud.InTutorial());
  EXPECT_EQ(hud.Fields().remaining, &remaining);
  game.SetControlsEnabled(true);
  hud.Update(kDt);
  EXPECT_EQ(TextOf(hud::kSavedText), " 1 / 4");
  EXPECT_EQ(TextOf(hud::kScoreText), "0000042");
  EXPECT_EQ(TextOf(hud::kTimer), " 1 : 15 ");
  EXPECT_TRUE(game.ControlsEnabled());
  game.PopState(&tutorial);
  hud.SetTutorialFields({});
}

} // namespace
} // namespace quill::test
