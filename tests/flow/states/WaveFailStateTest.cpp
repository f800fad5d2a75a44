#include "engine/input/CDIMouse.h"
#include "engine/input/CInputManager.h"
#include "engine/render/C2DRenderInstance.h"
#include "engine/render/CBitTextRecord.h"
#include "engine/sound/SoundEventIds.h"
#include "engine/ui2d/C2DObject.h"
#include "flow/hud/CHUD.h"
#include "flow/hud/HudLayout.h"
#include "flow/menus/CPauseMenuText.h"
#include "flow/menus/MenuServices.h"
#include "flow/states/BetweenWaves.h"
#include "flow/states/CFrontEndFlow.h"
#include "flow/states/CMainMenuState.h"
#include "flow/states/CWaveFailState.h"
#include "platform/input/KeyCodes.h"
#include "support/WrittenOnce.h"
#include "support/flow/MenuArtLayout.h"
#include "support/game/PlayTestSupport.h"
#include "tools/menus/SampleHudArt.h"
#include "tools/menus/SampleMenuArt.h"

#include <ostream>
#include <string>
#include <vector>

namespace quill::test {
namespace {

constexpr std::int64_t kStepNs = 50'000'000; // 0.05 s

std::uint32_t EventId(std::int32_t index) {
  return kSoundEventIds[static_cast<std::size_t>(index)];
}

// The screen after a lost wave, pushed by the play state through the front end's flow,
// with the game's own input manager reading scripted keys and mouse.
class WaveFailStateTest : public PlayTest {
protected:
  WaveFailStateTest() {
    flowService = &CFrontEndFlow::GetInstance();
    inputService = &inputManager;
  }

  IGameFlow::Role TopRole() const { return CFrontEndFlow::GetInstance().RoleOf(game.TopState()); }
  CWaveFailState* Fail() const { return CWaveFailState::Current(); }
  // A level of two waves, each needing its one retiree saved; the wave `wave` is lost
  // when its retiree leaves the world unsaved.
  void LoseWave(std::int32_t wave = 0) {
    WriteWaves({{WaveSpec{1, OnPoints(1)}, WaveSpec{1, OnPoints(1)}}});
    WriteLevel(0, Room(1));
    Start(0, wave);
    Frame();
    lostWith = play.Score();
    Retirees()[0]->Remove();
    soundEngine.calls.clear();
    Frame(kStepNs);
    ASSERT_EQ(TopRole(), IGameFlow::Role::WaveFail);
  }
  void ToTheMenu() {
    while (Fail() != nullptr && Fail()->Timer() > 0.0f) {
      Frame(kStepNs);
    }
  }
  void Press(std::uint8_t key) {
    Feed().Key(key, true);
    Frame(kStepNs);
    Feed().Key(key, false);
  }
  void Click() {
    Feed().MouseButton(0, true);
    Frame(kStepNs);
    Feed().MouseButton(0, false);
  }
  void Wheel(std::int32_t delta) {
    Feed().MouseWheel(delta);
    Frame(kStepNs);
  }
  // Moves the pointer so that its probe lands on (x, y), in one frame.
  void ProbeAt(std::int32_t x, std::int32_t y) {
    const CDIMouse* const mouse = inputManager.Mouse();
    ASSERT_NE(mouse, nullptr);
    const auto height = static_cast<std::int32_t>(game.PresentParams().backBufferHeight);
    const auto cursorHeight = static_cast<std::int32_t>(Fail()->Cursor().Height());
    Feed().MouseMove(x - mouse->CursorX(), (y - height + cursorHeight / 2) - mouse->CursorY());
    Frame(kStepNs);
  }
  bool RowShown(std::size_t row) const { return Fail()->Rows()[row]->record->visible != 0; }
  bool RowRed(std::size_t row) const {
    const float* const tint = Fail()->Rows()[row]->record->tint;
    return tint[0] == 1.0f && tint[1] == 0.0f && tint[2] == 0.0f;
  }
  std::int32_t RedRows() const {
    std::int32_t red = 0;
    for (std::size_t row = 0; row < 3; ++row) {
      red += RowRed(row) ? 1 : 0;
    }
    return red;
  }

  CInputManager inputManager;
  std::uint32_t lostWith = 0;
};

TEST_F(WaveFailStateTest, EnterHidesTheMenuWhileTheHeroDespairsToTheFailureMusic) {
  LoseWave();
  ASSERT_NE(Fail(), nullptr);
  ASSERT_EQ(Fail()->Rows().size(), 3u);
  const char* const texts[3] = {"Restart Level", "Restart Wave", "Quit"};
  const float xs[3] = {0.33f, 0.33f, 0.45f};
  const float ys[3] = {0.5f, 0.57f, 0.64f};
  for (std::size_t row = 0; row < 3; ++row) {
    const CBitTextRecord* const record = Fail()->Rows()[row]->record;
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->text, texts[row]);
    EXPECT_EQ(record->x, xs[row]);
    EXPECT_EQ(record->y, ys[row]);
    EXPECT_EQ(record->layer, 1);
    EXPECT_EQ(record->size, 30.0f * game.Scale2DX());
    EXPECT_FALSE(RowShown(row));
  }
  EXPECT_TRUE(RowRed(0));
  EXPECT_EQ(RedRows(), 1);
  ASSERT_EQ(Fail()->Pictures().size(), 2u);
  const C2DRenderInstance* const background = Fail()->Pictures()[0]->record;
  const C2DRenderInstance* const failure = Fail()->Pictures()[1]->record;
  EXPECT_STREQ(video.GetResource(background->texture)->FileName(),
               "../resources/textures/#ZV_2D_WaveFail.png");
  EXPECT_STREQ(video.GetResource(failure->texture)->FileName(), "../resources/textures/waveFail.png");
  EXPECT_EQ(background->visible, 1);
  EXPECT_EQ(failure->visible, 0);
  EXPECT_EQ(background->width, 1024.0f * game.Scale2DX());
  EXPECT_EQ(failure->height, 512.0f * game.Scale2DY());
  EXPECT_EQ(failure->y, -0.55f);
  EXPECT_EQ(play.Hero()->GetActionState(), CRur::kDefeated);
  EXPECT_TRUE(play.Hero()->CelebrationStart());
  EXPECT_EQ(Posted(EventId(CWaveFailState::kEnterSound)), 1u);
  EXPECT_EQ(Posted(kScreenMusicInEventId), 1u);
  EXPECT_EQ(Posted(EventId(CWaveFailState::kMusicIndex)), 1u);
  EXPECT_EQ(game.MusicCode(), CWaveFailState::kMusicCode);
}

// At 0.05 s a frame, the timer held as a float: keys, clicks and the wheel change
// nothing before the menu shows on the 61st update, its first row red.
TEST_F(WaveFailStateTest, TheMenuShowsOnUpdate61AndNothingActsBefore) {
  LoseWave();
  int shownAt = 0;
  for (int update = 1; update <= 100 && shownAt == 0; ++update) {
    switch (update % 4) {
    case 0:
      Press(plat::keys::Down);
      break;
    case 1:
      Press(plat::keys::Enter);
      break;
    case 2:
      Click();
      break;
    default:
      Wheel(-120);
      break;
    }
    ASSERT_NE(Fail(), nullptr) << "update " << update;
    if (RowShown(0)) {
      shownAt = update;
    }
  }
  EXPECT_EQ(shownAt, 61);
  EXPECT_EQ(Fail()->Selection(), 0);
  EXPECT_TRUE(RowRed(0));
  EXPECT_TRUE(RowShown(1));
  EXPECT_TRUE(RowShown(2));
  EXPECT_EQ(Fail()->Pictures()[1]->record->visible, 1);
  EXPECT_EQ(Posted(EventId(3)), 0u) << "no move was taken";
}

// Hit rectangles by hand: left (x - 0.2) W, right (x + 0.425) W, top (0.45 + 0.07 i) H,
// bottom 0.07 H lower, each cut toward zero. The "Quit" row's edges fall on whole pixels
// in exact numbers (256 and 896); in binary 0.45 - 0.2 and 0.45 + 0.425 lie just below
// 0.25 and 0.875, so the cut lands one pixel lower.
TEST(WaveFailRows, HitRectanglesFollowTheRowsOnTheBackBuffer) {
  const auto rect = [](std::int32_t row, std::uint32_t w, std::uint32_t h) {
    const MenuRect r = CWaveFailState::RowRect(row, w, h);
    return std::vector<std::int32_t>{r.left, r.top, r.right, r.bottom};
  };
  EXPECT_EQ(rect(0, 1024, 768), (std::vector<std::int32_t>{133, 345, 773, 399}));
  EXPECT_EQ(rect(1, 1024, 768), (std::vector<std::int32_t>{133, 399, 773, 453}));
  EXPECT_EQ(rect(2, 1024, 768), (std::vector<std::int32_t>{255, 453, 895, 506}));
  EXPECT_EQ(rect(2, 800, 600), (std::vector<std::int32_t>{199, 354, 699, 396}));
}

struct ScreenCase {
  const char* name;
  std::int32_t width;
  std::int32_t height;
};

class WaveFailOverSampleArt : public WaveFailStateTest, public ::testing::WithParamInterface<ScreenCase> {};

// Over the sample tree's pictures, drawn in the sample tree's face: the failure
// picture's title stands clear of the three rows, which stand inside its frame, and the
// dimmed background shows its whole frame on the screen (it is stretched taller than
// the screen).
TEST_P(WaveFailOverSampleArt, TheTitleStandsAboveTheRowsInsideTheFrame) {
  const ScreenCase& screen = GetParam();
  std::string error;
  ASSERT_TRUE(WriteOnceAndCopy(::tools::WriteSampleMenuArt, dir.Path(), error)) << error;
  WriteScreenSize(screen.width, screen.height);
  ASSERT_NO_FATAL_FAILURE(LoseWave());
  ASSERT_EQ(game.Width(), screen.width);
  ToTheMenu();
  ASSERT_NE(Fail(), nullptr);
  const auto w = static_cast<float>(screen.width);
  const auto h = static_cast<float>(screen.height);
  const std::filesystem::path textures = dir.Path() / "Resources/Textures";
  const FontPage page = LoadFontPage(dir.Path() / "Resources/Fonts/Whiskey-Town-Sober.tga");

  const ScreenBox failure = DrawnSprite(*Fail()->Pictures()[1]->record, w, h);
  const ScreenBox title = PictureInkInside(textures / "waveFail.png", failure);
  const ScreenBox inside = PictureInsideFrame(textures / "waveFail.png", failure);
  ASSERT_FALSE(title.Empty()) << "the picture has a title";
  for (const CPauseMenuText* const row : Fail()->Rows()) {
    const CBitTextRecord& r = *row->record;
    const CFontRecord* const font = video.GetFont(r.font);
    ASSERT_NE(font, nullptr) << r.text;
    const ScreenBox drawn = DrawnText(r, *font, w, h);
    EXPECT_FALSE(drawn.Meets(title)) << '"' << r.text << "\" at " << Describe(drawn) << ", the title at "
                                     << Describe(title);
    const ScreenBox ink = DrawnInk(r, *font, page, w, h);
    EXPECT_TRUE(Inside(ink, inside)) << '"' << r.text << "\" at " << Describe(ink) << ", inside the frame "
                                     << Describe(inside);
  }
  const ScreenBox background =
      PictureInk(textures / "#ZV_2D_WaveFail.png", DrawnSprite(*Fail()->Pictures()[0]->record, w, h));
  ASSERT_FALSE(background.Empty()) << "the background has a frame";
  EXPECT_TRUE(Inside(background, {0.0f, 0.0f, w, h})) << "the background's frame at " << Describe(background);
}

INSTANTIATE_TEST_SUITE_P(Screens, WaveFailOverSampleArt,
                         ::testing::Values(ScreenCase{"At1024x768", 1024, 768},
                                           ScreenCase{"At1280x1024", 1280, 1024}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WaveFailStateTest, KeysAndTheWheelWrapAroundTheRows) {
  LoseWave();
  ToTheMenu();
  soundEngine.calls.clear();
  std::vector<std::int32_t> visited;
  Press(plat::keys::Up);
  visited.push_back(Fail()->Selection());
  Press(plat::keys::Down);
  visited.push_back(Fail()->Selection());
  Wheel(-120);
  visited.push_back(Fail()->Selection());
  Wheel(-120);
  visited.push_back(Fail()->Selection());
  Wheel(-120);
  visited.push_back(Fail()->Selection());
  Wheel(120);
  visited.push_back(Fail()->Selection());
  EXPECT_EQ(visited, (std::vector<std::int32_t>{2, 0, 1, 2, 0, 2}));
  EXPECT_EQ(Posted(EventId(3)), 6u);
  EXPECT_TRUE(RowRed(2));
  EXPECT_EQ(RedRows(), 1);
}

TEST_F(WaveFailStateTest, ThePointerSelectsARowAndLeavingEveryRowKeepsIt) {
  LoseWave();
  ToTheMenu();
  const BackBufferSize screen{game.PresentParams().backBufferWidth, game.PresentParams().backBufferHeight};
  const MenuRect quit = CWaveFailState::RowRect(2, screen.width, screen.height);
  soundEngine.calls.clear();
  ProbeAt(quit.left + 5, quit.top + 5);
  EXPECT_EQ(Fail()->Selection(), 2);
  EXPECT_TRUE(RowRed(2));
  EXPECT_EQ(Posted(EventId(3)), 1u);
  ProbeAt(quit.left + 5, 20);
  EXPECT_EQ(Fail()->Selection(), 2);
  EXPECT_TRUE(RowRed(2));
  EXPECT_EQ(RedRows(), 1);
  EXPECT_EQ(Posted(EventId(3)), 1u);
}

// "Restart Wave" gives back what the wave earned and starts it again; the play state's
// wave set-up brings the wave music back, and the screen leaves no music code behind.
TEST_F(WaveFailStateTest, RestartWaveGivesBackWhatTheWaveEarned) {
  WriteWaves({{WaveSpec{1, OnPoints(1)}, WaveSpec{2, OnPoints(2)}}});
  WriteLevel(0, Room(2));
  Start(0, 0);
  play.AddScore(4000, 0, 0, 1, false);
  play.LoadWave(1, true, true); // on from the shop: the snapshot holds 4000
  play.AddScore(3000, 0, 0, 1, false);
  Frame();
  Retirees()[0]->Remove();
  Frame(kStepNs);
  ASSERT_EQ(TopRole(), IGameFlow::Role::WaveFail);
  const CRur* const hero = play.Hero();
  ToTheMenu();
  soundEngine.calls.clear();
  Press(plat::keys::Down);
  Press(plat::keys::Enter);
  EXPECT_EQ(Fail(), nullptr);
  EXPECT_EQ(game.TopState(), &play);
  EXPECT_EQ(play.CurrentWave(), 1);
  EXPECT_EQ(play.Score(), 4000u);
  EXPECT_EQ(play.Money(), 4000u);
  EXPECT_FLOAT_EQ(play.Countdown(), CTestingState::kCountdown - 0.05f) << "started again this frame";
  EXPECT_EQ(Retirees().size(), 2u);
  EXPECT_EQ(play.Hero(), hero);
  EXPECT_EQ(Posted(EventId(CTestingState::kWaveMusicEvent)), 1u);
  EXPECT_EQ(Posted(kScreenLeaveEventId), 1u);
  EXPECT_EQ(game.MusicCode(), CWaveFailState::kLeftMusicCode);
}

// A wave lost in its countdown, its retirees too few for its "min" from the start: the
// countdown's digits and boards go with the wave instead of standing over the menu's
// rows, and the retried wave counts down on them again.
TEST_F(WaveFailStateTest, AWaveLostInItsCountdownLeavesNoCountdownOverTheMenu) {
  LoseWave();
  ASSERT_GT(play.Countdown(), 3.0f) << "lost in the countdown's first second";
  ToTheMenu();
  const CHUD& hud = CHUD::GetInstance();
  ASSERT_NE(hud.TextRecord(hud::kCountdownText), nullptr);
  EXPECT_EQ(hud.TextRecord(hud::kCountdownText)->visible, 0);
  for (const std::size_t board : {hud::kLeftBoard, hud::kRightBoard}) {
    ASSERT_NE(hud.PictureRecord(board), nullptr);
    EXPECT_EQ(hud.PictureRecord(board)->visible, 0) << board;
  }
  Press(plat::keys::Down);
  Press(plat::keys::Enter);
  ASSERT_EQ(game.TopState(), &play);
  Frame(kStepNs);
  EXPECT_EQ(hud.TextRecord(hud::kCountdownText)->visible, 1);
  EXPECT_STREQ(hud.TextRecord(hud::kCountdownText)->text, "0   3");
  EXPECT_EQ(hud.PictureRecord(hud::kLeftBoard)->visible, 1);
}

TEST_F(WaveFailStateTest, RestartLevelStartsItsFirstWaveFromNothingWithoutReloading) {
  WriteWaves({{WaveSpec{1, OnPoints(1)}, WaveSpec{1, OnPoints(2)}}});
  WriteLevel(0, Room(2));
  Start(0, 1);
  play.AddScore(5000, 0, 0, 1, false);
  const CRur* const hero = play.Hero();
  Frame();
  for (CRetiree* retiree : Retirees()) {
    retiree->Remove();
  }
  Frame(kStepNs);
  ASSERT_EQ(TopRole(), IGameFlow::Role::WaveFail);
  ToTheMenu();
  log.clear();
  Click(); // the pointer rests on no row: the first row is still the one taken
  EXPECT_EQ(Fail(), nullptr);
  EXPECT_EQ(game.TopState(), &play);
  EXPECT_EQ(play.CurrentLevel(), 0);
  EXPECT_EQ(play.CurrentWave(), 0);
  EXPECT_EQ(play.Score(), 0u);
  EXPECT_EQ(play.Money(), 0u);
  EXPECT_EQ(play.ScoreSnapshot(), 0u);
  EXPECT_EQ(play.Hero(), hero) << "the level stays loaded";
  EXPECT_EQ(Retirees().size(), 1u);
  EXPECT_EQ(CCamera::GetInstance().GetMode(), CCamera::kFollow);
  EXPECT_EQ(Count("flow.ShowWaveIntro 1 1"), 0u) << "the front end's flow shows no banner yet";
}

// "Restart Level" plays the level again to its own music, as "Restart Wave" does: the
// failure music is stopped by its code and the wave music comes back. Left on, the
// lost wave's music played through the restarted level, and the screen's leaving
// recorded no music playing, so nothing stopped it after either.
TEST_F(WaveFailStateTest, RestartLevelBringsTheWaveMusicBack) {
  LoseWave(1);
  ToTheMenu();
  ASSERT_EQ(game.MusicCode(), CWaveFailState::kMusicCode);
  soundEngine.calls.clear();
  Press(plat::keys::Enter);
  ASSERT_EQ(game.TopState(), &play);
  ASSERT_EQ(play.CurrentWave(), 0);
  EXPECT_EQ(Posted(SoundCueEventId(CWaveFailState::kMusicCode)), 1u) << "the failure music stopped";
  EXPECT_EQ(Posted(EventId(CTestingState::kWaveMusicEvent)), 1u) << "the wave music back";
  EXPECT_EQ(game.MusicCode(), CWaveFailState::kLeftMusicCode);
}

// A group scored just before the wave was lost: its pop-up ended with the wave, and the
// retried wave starts without it, from its first frame on.
struct RetryCase {
  const char* name;
  int downs; // presses of Down to reach the row
};

std::ostream& operator<<(std::ostream& out, const RetryCase& c) {
  return out << c.name;
}

class WaveFailRetryTest : public WaveFailStateTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(WaveFailRetryTest, TheLostWavesScorePopUpStaysGone) {
  WriteWaves({{WaveSpec{2, OnPoints(2)}}});
  WriteLevel(0, Room(2));
  std::string error;
  ASSERT_TRUE(WriteOnceAndCopy(::tools::WriteSampleHudArt, dir.Path(), error)) << error;
  Start(0, 0);
  RunCountdown();
  const CHUD& hud = CHUD::GetInstance();
  const std::vector<CRetiree*> two = Retirees();
  ASSERT_EQ(two.size(), 2u);
  Board({two[0]});
  Frame();
  ASSERT_GT(hud.PopupTime(), 0.0f) << "the group's points show";
  ASSERT_NE(hud.TextRecord(hud::kPointsLine), nullptr);
  EXPECT_EQ(hud.TextRecord(hud::kPointsLine)->visible, 1);
  for (CRetiree* const retiree : two) {
    retiree->Remove();
  }
  Frame(kStepNs);
  ASSERT_EQ(TopRole(), IGameFlow::Role::WaveFail);
  EXPECT_EQ(hud.TextRecord(hud::kPointsLine)->visible, 0) << "the wave's end hides the pop-up";
  ToTheMenu();
  for (int i = 0; i < GetParam().downs; ++i) {
    Press(plat::keys::Down);
  }
  Press(plat::keys::Enter);
  ASSERT_EQ(game.TopState(), &play);
  EXPECT_EQ(hud.TextRecord(hud::kPointsLine)->visible, 0) << "on the retried wave's first frame";
  Frame();
  EXPECT_EQ(hud.TextRecord(hud::kPointsLine)->visible, 0);
}

INSTANTIATE_TEST_SUITE_P(Retries, WaveFailRetryTest,
                         ::testing::Values(RetryCase{"RestartLevel", 0}, RetryCase{"RestartWave", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WaveFailStateTest, QuitChangesToTheMainMenu) {
  LoseWave();
  ToTheMenu();
  Press(plat::keys::Up);
  ASSERT_EQ(Fail()->Selection(), 2);
  Press(plat::keys::Enter);
  EXPECT_EQ(Fail(), nullptr);
  EXPECT_EQ(game.TopState(), &CMainMenuState::GetInstance());
  EXPECT_EQ(play.Hero(), nullptr) << "the play state was left";
}

// Taken down by a change of state or the shutdown: its Exit runs once and nothing else
// is entered.
TEST_F(WaveFailStateTest, AChangeOfStateOrTheShutdownOnlyTakesItDown) {
  LoseWave();
  const std::uint32_t pictures[2] = {Fail()->Pictures()[0]->id, Fail()->Pictures()[1]->id};
  game.ChangeState(&other);
  EXPECT_EQ(Fail(), nullptr);
  EXPECT_EQ(game.TopState(), &other);
  EXPECT_EQ(Only("Other."), std::vector<std::string>{"Other.Enter"});
  EXPECT_EQ(Posted(kScreenLeaveEventId), 1u);
  for (const std::uint32_t picture : pictures) {
    EXPECT_EQ(registry.Sprites().count(picture), 0u);
  }
  EXPECT_EQ(game.MusicCode(), CWaveFailState::kLeftMusicCode);
}

TEST_F(WaveFailStateTest, TheShutdownTakesItDown) {
  LoseWave();
  game.Shutdown();
  EXPECT_EQ(Fail(), nullptr);
  EXPECT_EQ(Posted(kScreenLeaveEventId), 1u);
}

} // namespace
} // namespace quill::test
