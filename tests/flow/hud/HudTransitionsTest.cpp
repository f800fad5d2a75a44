#include "support/flow/HudFixture.h"

#include "engine/render/CVideoManager.h"
#include "engine/ui2d/C2DObject.h"

#include <cmath>

namespace quill::test {
namespace {

struct Pose {
  int frames; // updates of 1/32 s after ShowWaveIntro
  std::int32_t step;
  float y;
  float angle;
};

// The banner's place and turn at the boundaries of its steps: 0.5 s down, 1 s hanging,
// the swing (0.25, 0.18 (six frames), 0.125 s three times), 0.8 s up (26 frames).
TEST_F(HudTest, TheBannerDropsSwingsAndFliesUp) {
  StartHud();
  hud.ShowWaveIntro(1, 2);
  EXPECT_EQ(Posted(TableEvent(CHUD::kBannerSound)), 1u);
  const std::size_t banner[] = {hud::kBannerBoard, hud::kFirstLevelNumber, hud::kFirstWaveNumber + 1};
  for (std::size_t i : banner) {
    EXPECT_TRUE(Pic(i).visible);
    EXPECT_FLOAT_EQ(Pic(i).x, 0.38f);
    EXPECT_FLOAT_EQ(Pic(i).y, -1.2f);
  }
  const Pose poses[] = {
      {1, 0, 0.5f * (1.0f - 2.0f * 0.46875f) - 1.2f, 0.0f},
      {8, 0, -0.95f, 0.0f},
      {16, 1, -0.7f, 0.0f},
      {48, 2, -0.7f, 0.0f},
      {52, 2, -0.7f, -0.5f * 2.4434609f},
      {56, 3, -0.7f, -2.4434609f},
      {62, 4, -0.7f, -0.8726646f},
      {64, 4, -0.7f, 0.5f * -0.7853982f - 0.8726646f},
      {66, 5, -0.7f, -1.6580628f},
      {70, 6, -0.7f, -1.3089969f},
      {74, 7, -0.7f, -1.3089969f},
      {87, 7, (1.0f - 0.39375f / 0.8f) * 2.0f - 0.7f, -1.3089969f},
  };
  int done = 0;
  for (const Pose& pose : poses) {
    SCOPED_TRACE("after " + std::to_string(pose.frames) + " frames");
    Updates(pose.frames - done);
    done = pose.frames;
    EXPECT_EQ(hud.BannerStep(), pose.step);
    for (std::size_t i : banner) {
      EXPECT_TRUE(Pic(i).visible);
      EXPECT_FLOAT_EQ(Pic(i).x, 0.38f);
      EXPECT_NEAR(Pic(i).y, pose.y, 1e-5f);
      EXPECT_NEAR(Pic(i).angle, pose.angle, 1e-5f);
    }
  }
  Updates(99 - done);
  EXPECT_TRUE(hud.BannerRunning());
  hud.Update(kDt);
  EXPECT_EQ(hud.BannerStep(), CHUD::kBannerSteps);
  EXPECT_FALSE(hud.BannerRunning());
  EXPECT_FALSE(hud.BannerSoundPosted());
  for (std::size_t i : banner) {
    EXPECT_FALSE(Pic(i).visible);
    EXPECT_EQ(Pic(i).angle, 0.0f);
  }
  // Idle, the step stays at the last: no duration past the table is read.
  Updates(400);
  EXPECT_EQ(hud.BannerStep(), CHUD::kBannerSteps);
  EXPECT_EQ(hud.BannerStepTime(), 0.0f);
  EXPECT_EQ(Posted(TableEvent(CHUD::kBannerSound)), 1u);
}

TEST_F(HudTest, LevelsAndWavesPastThePicturesShowTheLast) {
  StartHud();
  hud.ShowWaveIntro(3, 7);
  EXPECT_EQ(hud.BannerLevelPicture(), hud::kFirstLevelNumber + 1);
  EXPECT_EQ(hud.BannerWavePicture(), hud::kFirstWaveNumber + 3);
  EXPECT_STREQ(video.GetResource(Pic(hud.BannerLevelPicture()).texture)->FileName(),
               "../resources/textures/L2.png");
  EXPECT_STREQ(video.GetResource(Pic(hud.BannerWavePicture()).texture)->FileName(),
               "../resources/textures/W4.png");
  EXPECT_TRUE(Pic(hud::kFirstLevelNumber + 1).visible);
  EXPECT_FALSE(Pic(hud::kFirstLevelNumber).visible);
  // And below 1, the first.
  Updates(101);
  hud.ShowWaveIntro(0, -4);
  EXPECT_EQ(hud.BannerLevelPicture(), hud::kFirstLevelNumber);
  EXPECT_EQ(hud.BannerWavePicture(), hud::kFirstWaveNumber);
}

// A second banner while one runs starts it over, without a second sound.
TEST_F(HudTest, ASecondBannerRestartsWithoutASecondSound) {
  StartHud();
  hud.ShowWaveIntro(1, 1);
  Updates(40);
  EXPECT_EQ(hud.BannerStep(), 1);
  hud.ShowWaveIntro(1, 2);
  EXPECT_EQ(hud.BannerStep(), 0);
  EXPECT_EQ(hud.BannerStepTime(), 0.5f);
  EXPECT_FLOAT_EQ(Pic(hud::kBannerBoard).y, -1.2f);
  EXPECT_TRUE(Pic(hud::kFirstWaveNumber + 1).visible);
  EXPECT_EQ(Posted(TableEvent(CHUD::kBannerSound)), 1u);
  Updates(100);
  EXPECT_FALSE(hud.BannerRunning());
  hud.ShowWaveIntro(1, 3);
  EXPECT_EQ(Posted(TableEvent(CHUD::kBannerSound)), 2u) << "a new banner after the last one ended";
}

// A banner for other numbers while one still runs, as after a wave that ended before
// its banner did (a wave without retirees is over at once) and the shop that followed
// it, or a level switched to from the console: the banner shows the new numbers alone,
// and when it flies out no level or wave number is left on the screen.
struct BannerOverBannerCase {
  const char* name;
  std::int32_t firstLevel, firstWave;
  std::int32_t level, wave;
  bool overTheShop; // the item shop pushed and left between the two, as the game does
};

void PrintTo(const BannerOverBannerCase& c, std::ostream* os) {
  *os << c.name;
}

class HudBannerOverBannerTest : public HudTest, public ::testing::WithParamInterface<BannerOverBannerCase> {};

TEST_P(HudBannerOverBannerTest, LeavesNoNumberOfTheFirstBehind) {
  const BannerOverBannerCase& c = GetParam();
  StartHud();
  hud.ShowWaveIntro(c.firstLevel, c.firstWave);
  Updates(40); // hanging at the top of the screen
  ASSERT_TRUE(hud.BannerRunning());
  if (c.overTheShop) {
    hud.Hide(1);
    hud.ShowWaveIntro(c.level, c.wave); // the shop loads the next wave
    hud.Restore();                      // the checkout leaves the shop
  }
  hud.ShowWaveIntro(c.level, c.wave);
  const auto shownNumbers = [&] {
    std::vector<std::size_t> shown;
    for (std::size_t i = hud::kBannerBoard; i < hud::kFirstLevelNumber + 2; ++i) {
      if (Pic(i).visible) {
        shown.push_back(i);
      }
    }
    return shown;
  };
  const std::vector<std::size_t> banner = {hud::kBannerBoard, hud.BannerWavePicture(),
                                           hud.BannerLevelPicture()};
  EXPECT_EQ(shownNumbers(), banner) << "the new banner alone";
  Updates(110);
  ASSERT_FALSE(hud.BannerRunning());
  EXPECT_EQ(shownNumbers(), std::vector<std::size_t>{}) << "nothing once it flew out";
}

const BannerOverBannerCase kBannerOverBanner[] = {
    {"AnotherWave", 1, 1, 1, 2, false},
    {"AnotherLevel", 1, 4, 2, 1, false},
    {"TheSameNumbers", 1, 3, 1, 3, false},
    {"AnotherWaveOverTheShop", 1, 1, 1, 2, true},
    {"AnotherLevelOverTheShop", 1, 4, 2, 1, true},
};

INSTANTIATE_TEST_SUITE_P(Banners, HudBannerOverBannerTest, ::testing::ValuesIn(kBannerOverBanner),
                         [](const auto& info) { return std::string(info.param.name); });

// Level 2's first three banners are skipped; the play state counts them.
TEST_F(HudTest, LevelTwosFirstThreeBannersAreSkipped) {
  StartHud();
  for (std::int32_t n = 1; n <= 3; ++n) {
    hud.ShowWaveIntro(2, 1);
    EXPECT_EQ(play.BannerCount(), n);
    EXPECT_FALSE(hud.BannerRunning());
  }
  EXPECT_EQ(Posted(TableEvent(CHUD::kBannerSound)), 0u);
  hud.ShowWaveIntro(2, 1);
  EXPECT_TRUE(hud.BannerRunning());
  EXPECT_EQ(Posted(TableEvent(CHUD::kBannerSound)), 1u);
  hud.ShowWaveIntro(2, 2);
  EXPECT_EQ(play.BannerCount(), 4) << "not counted while the banner's sound is on";
}

// Mode 1 keeps the item panel, icons and counts; a second Hide changes nothing and
// Restore shows exactly what was shown before the first.
TEST_F(HudTest, HideTwiceThenRestore) {
  StartHud();
  hud.Update(kDt);
  const Shown before = Visibility();
  hud.Hide(1);
  EXPECT_TRUE(hud.IsHidden());
  EXPECT_FALSE(hud.LinePanelActive());
  for (std::size_t i = 0; i < hud::kTextCount; ++i) {
    EXPECT_EQ(Txt(i).visible != 0, i >= hud::kFirstCount && before.texts[i]) << "text " << i;
  }
  for (std::size_t i = 0; i < hud::kPictureCount; ++i) {
    EXPECT_EQ(Pic(i).visible, i >= hud::kItemPanel && before.pictures[i]) << "picture " << i;
  }
  const Shown hidden = Visibility();
  hud.Hide(1);
  hud.Hide(2);
  EXPECT_EQ(Visibility(), hidden);
  hud.Restore();
  EXPECT_FALSE(hud.IsHidden());
  EXPECT_TRUE(hud.LinePanelActive());
  EXPECT_EQ(Visibility(), before);
  // Nothing kept: nothing restored.
  hud.Restore();
  EXPECT_EQ(Visibility(), before);
}

// While hidden the update writes what the gun frames, the bars and the timer should show
// into the kept visibility, and Restore shows that.
TEST_F(HudTest, TheUpdateWhileHiddenWritesTheKeptVisibility) {
  StartHud();
  *fields.remaining = 40.0f;
  *fields.total = 60.0f;
  hero->SetSelectedItem(3);
  hud.Update(kDt);
  EXPECT_TRUE(Pic(hud::kGreenBar).visible);
  EXPECT_FALSE(Pic(hud::kYellowBar).visible);
  hud.Hide(2);
  for (std::size_t i = 0; i < hud::kPictureCount; ++i) {
    EXPECT_FALSE(Pic(i).visible) << "picture " << i;
  }
  hero->SetSelectedItem(0);
  hero->GunCooldown() = 2.5f;
  *fields.remaining = 20.0f;
  hud.Update(kDt);
  for (std::size_t i = 0; i < hud::kGunBarCount; ++i) {
    EXPECT_FALSE(Pic(hud::kFirstGunBar + i).visible);
  }
  EXPECT_FALSE(Pic(hud::kYellowBar).visible);
  hud.Restore();
  EXPECT_TRUE(Pic(hud::kYellowBar).visible);
  EXPECT_FALSE(Pic(hud::kGreenBar).visible);
  for (std::size_t i = 0; i < hud::kGunBarCount; ++i) {
    EXPECT_EQ(Pic(hud::kFirstGunBar + i).visible, i < 9) << "frame " << i;
  }
  // The wave's last seconds: the red timer waits for Restore too.
  hud.Hide(2);
  *fields.remaining = 8.0f;
  hud.Update(kDt);
  EXPECT_EQ(Txt(hud::kTimer).visible, 0);
  EXPECT_EQ(Txt(hud::kHundredths).visible, 0);
  EXPECT_FALSE(Pic(hud::kRedBar).visible);
  hud.Restore();
  EXPECT_EQ(Txt(hud::kTimer).visible, 1);
  EXPECT_EQ(Txt(hud::kHundredths).visible, 1);
  EXPECT_TRUE(Pic(hud::kRedBar).visible);
}

TEST_F(HudTest, HideWaveElementsHidesTheTimerAndThePopUp) {
  StartHud();
  hud.ShowScore(9000, 4, 4, 2, true);
  hud.Update(kDt);
  hud.HideWaveElements();
  for (std::size_t i : {hud::kTimer, hud::kOverachieverLine, hud::kMultiplierLine, hud::kPointsLine,
                        hud::kBonusLine, hud::kComboLine, hud::kHundredths}) {
    EXPECT_EQ(Txt(i).visible, 0) << "text " << i;
  }
  EXPECT_FALSE(Pic(hud::kPortrait).visible);
  EXPECT_EQ(Txt(hud::kScoreText).visible, 1);
}

// The logo grows for one second and shrinks back in the next over the spinning back;
// its sound once; then the logo may become the hero's marker.
TEST_F(HudTest, TheLogoTransitionZoomsInAndOut) {
  StartHud();
  const std::uint32_t logoId = hud.PictureObject(hud::kLogo)->id;
  hud.UseHeroLogo();
  ASSERT_TRUE(hud.LogoTransitionFinished());
  const std::uint32_t heroLogoId = hud.PictureObject(hud::kLogo)->id;
  EXPECT_NE(heroLogoId, logoId) << "finished before it started: the hero's logo";

  hud.ShowLogoTransition(true);
  for (std::size_t i : {hud::kBlackBackdrop, hud::kLogoBack, hud::kLogo}) {
    EXPECT_TRUE(Pic(i).visible);
  }
  hud.UpdateLogoTransition(0.25f);
  EXPECT_FLOAT_EQ(Pic(hud::kLogo).width, 128.0f / 0.75f);
  EXPECT_FLOAT_EQ(Pic(hud::kLogoBack).angle, -12.5f * 0.25f);
  hud.UpdateLogoTransition(0.5f);
  EXPECT_FLOAT_EQ(Pic(hud::kLogo).height, 128.0f / 0.25f);
  hud.UpdateLogoTransition(0.25f);
  EXPECT_EQ(hud.LogoTransitionTime(), 0.0f);
  hud.UpdateLogoTransition(0.5f);
  EXPECT_FLOAT_EQ(Pic(hud::kLogo).width, 128.0f / 0.5f);
  hud.UseHeroLogo();
  EXPECT_EQ(hud.PictureObject(hud::kLogo)->id, heroLogoId) << "not while it runs";
  hud.UpdateLogoTransition(0.5f);
  EXPECT_TRUE(hud.LogoTransitionFinished());
  EXPECT_EQ(Posted(TableEvent(CHUD::kLogoSound)), 1u);
  hud.UpdateLogoTransition(kDt);
  for (std::size_t i : {hud::kBlackBackdrop, hud::kLogoBack, hud::kLogo}) {
    EXPECT_FALSE(Pic(i).visible);
  }

  const std::size_t sprites = registry.Sprites().size();
  hud.UseHeroLogo();
  const C2DRenderInstance& logo = Pic(hud::kLogo);
  EXPECT_NE(hud.PictureObject(hud::kLogo)->id, heroLogoId);
  EXPECT_EQ(registry.Sprites().count(heroLogoId), 0u);
  EXPECT_EQ(registry.Sprites().size(), sprites);
  EXPECT_FALSE(logo.visible);
  EXPECT_EQ(logo.layer, 4);
  EXPECT_EQ(logo.width, 128.0f);
  EXPECT_FLOAT_EQ(logo.x, 0.5f);
  EXPECT_FLOAT_EQ(logo.y, -0.5f);
  EXPECT_NE(video.GetResourceObject(logo.texture), nullptr) << "Markers/Rur_TopDown.png of the sample tree";

  hud.ShowLogoTransition(true);
  hud.UpdateLogoTransition(kDt);
  EXPECT_EQ(Posted(TableEvent(CHUD::kLogoSound)), 2u) << "once per transition";
}

// The tutorial opens with the logo transition while the HUD runs its frames, and so
// does the win cut-scene: the layers' transition, finished, is hidden again each frame,
// and must not take the black backdrop it shares with the logo transition, or the
// spinning back turns over the live scene, its corners showing it, until the logo ends.
TEST_F(HudTest, TheLogoTransitionKeepsItsBlackBackdropThroughTheHudsFrames) {
  StartHud();
  ASSERT_TRUE(hud.LayerTransitionFinished());
  hud.ShowLogoTransition(true);
  int frames = 0;
  while (!hud.LogoTransitionFinished() && frames < 1000) {
    hud.Update(kDt);
    hud.UpdateLogoTransition(kDt);
    ++frames;
    if (!hud.LogoTransitionFinished()) {
      ASSERT_TRUE(Pic(hud::kBlackBackdrop).visible) << "frame " << frames;
      ASSERT_TRUE(Pic(hud::kLogoBack).visible) << "frame " << frames;
    }
  }
  ASSERT_TRUE(hud.LogoTransitionFinished());
  hud.Update(kDt);
  hud.UpdateLogoTransition(kDt);
  for (std::size_t i : {hud::kBlackBackdrop, hud::kLogoBack, hud::kLogo}) {
    EXPECT_FALSE(Pic(i).visible) << "picture " << i;
  }
  // The layers' own transition still takes it down when it ends.
  hud.ShowTransitionLayers(true);
  hud.ShowTransitionLayers(false);
  EXPECT_FALSE(Pic(hud::kBlackBackdrop).visible);
}

TEST_F(HudTest, TheTransitionLayersTurnForTenSeconds) {
  StartHud();
  hud.ShowTransitionLayers(true);
  for (std::size_t i = hud::kSpaceLayer; i <= hud::kCoreLayer; ++i) {
    EXPECT_TRUE(Pic(i).visible);
  }
  EXPECT_TRUE(Pic(hud::kBlackBackdrop).visible);
  constexpr float k = 0.0174533f;
  for (int i = 0; i < 10; ++i) {
    hud.UpdateTransitionLayers(0.5f);
  }
  EXPECT_FLOAT_EQ(Pic(hud::kSpaceLayer).angle, 0.5f * 180.0f * k);
  EXPECT_NEAR(Pic(hud::kSkyLayer).angle, 5.0f * 15.0f * k, 1e-5f);
  EXPECT_FLOAT_EQ(Pic(hud::kBuildingsLayer).angle, 0.5f * 270.0f * k);
  EXPECT_FLOAT_EQ(Pic(hud::kEarthLayer).angle, 0.5f * 270.0f * k);
  EXPECT_NEAR(Pic(hud::kCoreLayer).angle, -5.0f * 20.0f * k, 1e-5f);
  EXPECT_EQ(Pic(hud::kBusLayer).angle, 0.0f);
  for (int i = 0; i < 10; ++i) {
    hud.UpdateTransitionLayers(0.5f);
  }
  EXPECT_FLOAT_EQ(Pic(hud::kSpaceLayer).angle, 180.0f * k);
  EXPECT_FALSE(hud.LayerTransitionFinished());
  hud.UpdateTransitionLayers(0.5f);
  EXPECT_TRUE(hud.LayerTransitionFinished());
  hud.UpdateTransitionLayers(0.5f);
  for (std::size_t i = hud::kSpaceLayer; i <= hud::kCoreLayer; ++i) {
    EXPECT_FALSE(Pic(i).visible);
    EXPECT_EQ(Pic(i).angle, 0.0f);
  }
}

} // namespace
} // namespace quill::test
