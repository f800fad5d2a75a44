#include "engine/input/CInputManager.h"
#include "flow/states/CFrontEndFlow.h"
#include "flow/states/CPauseMenuState.h"
#include "game/actors/CRur.h"
#include "platform/input/KeyCodes.h"
#include "support/game/PlayTestSupport.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace quill::test {
namespace {

// What the mouse does in the frame the pause menu closes: the hand that moves to the
// menu's rows or turns its wheel is still moving as the menu goes.
struct ResumeInputCase {
  const char* name;
  std::int32_t moveX;
  std::int32_t wheel;
};

void PrintTo(const ResumeInputCase& c, std::ostream* os) {
  *os << c.name;
}

class ResumeInputTest : public PlayTest, public ::testing::WithParamInterface<ResumeInputCase> {
protected:
  ResumeInputTest() {
    flowService = &CFrontEndFlow::GetInstance();
    inputService = &CInputManager::GetInstance();
  }
};

// The movement and the wheel of that frame were the menu's: the hero the game goes back
// to neither turns nor changes its item.
TEST_P(ResumeInputTest, TheFrameThatClosesThePauseMenuMovesNothingInTheGame) {
  const ResumeInputCase& c = GetParam();
  WriteWaves({{WaveSpec{1, OnPoints(1)}}});
  WriteLevel(0, Room(1));
  Start();
  Feed().SetActive(true);
  RunCountdown();
  game.SetControlsEnabled(true);
  CRur* const hero = play.Hero();
  ASSERT_NE(hero, nullptr);
  Frame();
  ASSERT_EQ(hero->GetActionState(), CRur::kFree);
  Feed().Key(plat::keys::Escape, true);
  Frame();
  Feed().Key(plat::keys::Escape, false);
  ASSERT_EQ(game.TopState(), &CPauseMenuState::GetInstance());
  Frame();
  const float facing = hero->Facing();
  const std::int32_t item = hero->SelectedItem();

  Feed().MouseMove(c.moveX, 0);
  if (c.wheel != 0) {
    Feed().MouseWheel(c.wheel);
  }
  Feed().Key(plat::keys::Escape, true);
  Frame();
  Feed().Key(plat::keys::Escape, false);
  ASSERT_EQ(game.TopState(), &play);
  EXPECT_EQ(hero->Facing(), facing);
  EXPECT_EQ(hero->SelectedItem(), item);

  // The next frame's movement is the game's again.
  Feed().MouseMove(c.moveX, 0);
  Frame();
  if (c.moveX != 0) {
    EXPECT_NE(hero->Facing(), facing);
  }
}

INSTANTIATE_TEST_SUITE_P(Mouse, ResumeInputTest,
                         ::testing::Values(ResumeInputCase{"Moving", 150, 0},
                                           ResumeInputCase{"WheelTurned", 0, -1},
                                           ResumeInputCase{"MovingAndWheel", -90, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quill::test
