#include "flow/states/BetweenWaves.h"
#include "flow/states/CFrontEndFlow.h"
#include "flow/states/CHighScoresState.h"
#include "flow/states/CItemShopState.h"
#include "flow/states/CMainMenuState.h"
#include "flow/states/CSubmitScoreState.h"
#include "flow/states/CWaveFailState.h"
#include "flow/states/CWavePassState.h"
#include "flow/states/CWinState.h"
#include "support/game/PlayTestSupport.h"

namespace quill::test {
namespace {

using Role = IGameFlow::Role;

// Which screen lies over the play state when the game is taken down, and how the game
// is taken down: a change of state to the main menu or the shutdown.
struct TeardownCase {
  const char* name;
  Role screen;
  bool toMainMenu;
};

std::ostream& operator<<(std::ostream& out, const TeardownCase& c) {
  return out << c.name;
}

// Each of the four screens between waves on the stack, over the play state, through the
// front end's flow. Taking the game down only lets each go: the stack ends as asked,
// nothing else is entered (no shop after the wave pass or the win, no name entry after
// the win), and each Exit runs once (a second would touch a deleted state).
class BetweenWavesTeardownTest : public PlayTest, public ::testing::WithParamInterface<TeardownCase> {
protected:
  BetweenWavesTeardownTest() { flowService = &CFrontEndFlow::GetInstance(); }
  // The test asks that nothing asks for the credits: it starts from no one having asked.
  void SetUp() override {
    CHighScoresState::GetInstance().SetRollCredits(false);
    PlayTest::SetUp();
  }
  void TearDown() override {
    CHighScoresState::GetInstance().SetRollCredits(false);
    PlayTest::TearDown();
  }

  Role TopRole() const { return CFrontEndFlow::GetInstance().RoleOf(game.TopState()); }
  // Two levels of two waves each, the game at the level's first wave.
  void StartPlay(std::int32_t wave = 0) {
    WriteWaves({{WaveSpec{1, OnPoints(1)}, WaveSpec{1, OnPoints(1)}},
                {WaveSpec{1, OnPoints(1)}, WaveSpec{1, OnPoints(1)}}});
    WriteLevel(0, Room(1));
    WriteLevel(1, Room(1));
    Start(0, wave);
  }
  // The wave's one retiree boards (the wave is won) or is lost.
  void EndWave(bool won) {
    RunCountdown();
    if (won) {
      Board(Retirees());
      Frame();
    }
    Retirees()[0]->Remove();
    Frame();
  }
  void PutOnTheStack(Role screen) {
    switch (screen) {
    case Role::WavePass:
      StartPlay(0);
      EndWave(true);
      break;
    case Role::WaveFail:
      StartPlay(0);
      EndWave(false);
      break;
    case Role::Win:
      StartPlay(1); // the first level's last wave: a shop would follow
      EndWave(true);
      break;
    default:
      StartPlay(0);
      game.PushState(&CItemShopState::GetInstance());
      break;
    }
    ASSERT_EQ(TopRole(), screen);
    ASSERT_EQ(game.States().size(), 2u);
    ASSERT_EQ(game.States().front(), &play);
  }
};

TEST_P(BetweenWavesTeardownTest, TheStackEndsAsAskedAndNothingElseIsEntered) {
  const TeardownCase c = GetParam();
  PutOnTheStack(c.screen);
  soundEngine.calls.clear();
  const std::int32_t level = spawn.CurrentLevel();
  const std::int32_t wave = spawn.CurrentWave();
  if (c.toMainMenu) {
    game.ChangeState(&CMainMenuState::GetInstance());
    ASSERT_EQ(game.States().size(), 1u);
    EXPECT_EQ(game.TopState(), &CMainMenuState::GetInstance());
  } else {
    game.Shutdown();
    EXPECT_TRUE(game.States().empty());
  }
  EXPECT_EQ(CWavePassState::Current(), nullptr);
  EXPECT_EQ(CWaveFailState::Current(), nullptr);
  EXPECT_EQ(CWinState::Current(), nullptr);
  EXPECT_TRUE(CItemShopState::GetInstance().Texts().empty()) << "the shop is not there";
  EXPECT_EQ(spawn.CurrentLevel(), level) << "no shop set the next wave up";
  EXPECT_EQ(spawn.CurrentWave(), wave);
  EXPECT_EQ(CItemShopState::GetInstance().Sign(), nullptr);
  EXPECT_FALSE(CHighScoresState::GetInstance().RollCredits()) << "no name entry after the win";
  EXPECT_EQ(Posted(kScreenLeaveEventId), c.screen == Role::ItemShop ? 0u : 1u) << "its Exit ran once";
  EXPECT_EQ(play.Hero(), nullptr) << "the play state was left";
}

INSTANTIATE_TEST_SUITE_P(FourScreens, BetweenWavesTeardownTest,
                         ::testing::Values(TeardownCase{"WavePassToMenu", Role::WavePass, true},
                                           TeardownCase{"WavePassShutdown", Role::WavePass, false},
                                           TeardownCase{"WaveFailToMenu", Role::WaveFail, true},
                                           TeardownCase{"WaveFailShutdown", Role::WaveFail, false},
                                           TeardownCase{"WinToMenu", Role::Win, true},
                                           TeardownCase{"WinShutdown", Role::Win, false},
                                           TeardownCase{"ItemShopToMenu", Role::ItemShop, true},
                                           TeardownCase{"ItemShopShutdown", Role::ItemShop, false}),
                         [](const ::testing::TestParamInfo<TeardownCase>& info) {
                           return std::string(info.param.name);
                         });

} // namespace
} // namespace quill::test
