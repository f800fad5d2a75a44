#include "engine/sound/SoundEventIds.h"
#include "flow/states/CFrontEndFlow.h"
#include "flow/states/CWaveFailState.h"
#include "flow/states/CWavePassState.h"
#include "game/actors/CGun.h"
#include "game/level/CLevelExit.h"
#include "platform/input/KeyCodes.h"
#include "support/game/HeroTestSupport.h"

#include <gtest/gtest.h>

namespace quill::test {
namespace {

enum class Screen { Pass, Fail };
enum class Act { Space, RightClick, Wheel };

struct WaveEndInputCase {
  const char* name;
  Screen screen;
  Act act;
};

// The screens shown when a wave ends animate the hero while the world stands still
// beneath them, and take no input themselves in that time. What the player presses
// then reaches the hero's update: it must not board the waiting group, fire the drawn
// gun or turn the item selection, since nothing of it would be shown or scored.
class WaveEndInputTest : public HeroTest, public ::testing::WithParamInterface<WaveEndInputCase> {
protected:
  WaveEndInputTest() { flowService = &CFrontEndFlow::GetInstance(); }

  IGameFlow::Role TopRole() const { return CFrontEndFlow::GetInstance().RoleOf(game.TopState()); }
  const CEndline::Record* RecordOf(const CRetiree* retiree) const {
    for (const CEndline::Record& record : play.Endline().Records()) {
      if (record.retiree == retiree) {
        return &record;
      }
    }
    return nullptr;
  }
  void Arrive(CRetiree* retiree) {
    retiree->SetState(CRetiree::kWaitingAtLine);
    CEventSystem::GetInstance()->PostEvent(CEndline::kArrivedEvent,
                                           reinterpret_cast<std::uintptr_t>(retiree));
  }

  // A wave of two retirees that runs out of time with one of them arrived at the front
  // of the line and not boarded: passed when the other boarded first, failed when it
  // did not. With `gunOut` the hero has the gun drawn when the time runs out.
  void EndTheWave(Screen screen, bool gunOut) {
    const std::int32_t required = screen == Screen::Pass ? 1 : 2;
    WriteWaves({{WaveSpec{required, OnPoints(2), 1.0f}, WaveSpec{1, OnPoints(1)}}});
    WriteLevel(0, Room(2));
    Start();
    RunCountdown();
    ASSERT_TRUE(game.ControlsEnabled());
    std::vector<CRetiree*> retirees = Retirees();
    ASSERT_EQ(retirees.size(), 2u);
    if (screen == Screen::Pass) {
      Board({retirees[0]});
      Frame();
      ASSERT_EQ(play.SavedCount(), 1u);
    }
    waiting = retirees[1];
    Arrive(waiting);
    Frame();
    if (gunOut) {
      Click(1);
      ASSERT_TRUE(Hero()->GunDrawn());
    }
    for (int i = 0; i < 100 && game.TopState() == &play; ++i) {
      Frame();
    }
    ASSERT_EQ(TopRole(), screen == Screen::Pass ? IGameFlow::Role::WavePass : IGameFlow::Role::WaveFail);
    ASSERT_EQ(waiting->GetState(), CRetiree::kWaitingAtLine);
    ASSERT_NE(RecordOf(waiting), nullptr);
    ASSERT_TRUE(RecordOf(waiting)->arrived);
    Frame();
  }

  CRetiree* waiting = nullptr;
};

TEST_P(WaveEndInputTest, WhatThePlayerPressesUnderTheScreenChangesNothing) {
  const WaveEndInputCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(EndTheWave(c.screen, c.act == Act::RightClick));
  ASSERT_EQ(Hero()->GetActionState(), c.screen == Screen::Pass ? CRur::kCelebrating : CRur::kDefeated);
  const std::uint32_t score = play.Score();
  const std::uint32_t saved = play.SavedCount();
  const std::int32_t departing = play.Endline().DepartingCount();
  const CLevelExit* const door = play.Endline().ExitDoor();
  ASSERT_NE(door, nullptr);
  const bool doorOpen = door->IsOpen();
  const std::int32_t item = Hero()->SelectedItem();
  soundEngine.calls.clear();

  switch (c.act) {
  case Act::Space:
    Tap(plat::keys::Space);
    break;
  case Act::RightClick:
    Click(1);
    break;
  case Act::Wheel:
    Feed().MouseWheel(-120);
    Frame();
    break;
  }
  Frames(2);
  ASSERT_EQ(TopRole(), c.screen == Screen::Pass ? IGameFlow::Role::WavePass : IGameFlow::Role::WaveFail);

  EXPECT_EQ(waiting->GetState(), CRetiree::kWaitingAtLine) << "the group did not board";
  ASSERT_NE(RecordOf(waiting), nullptr);
  EXPECT_TRUE(RecordOf(waiting)->arrived);
  EXPECT_EQ(play.Endline().DepartingCount(), departing);
  EXPECT_EQ(door->IsOpen(), doorOpen) << "the exit door stays as it was";
  EXPECT_EQ(play.Score(), score);
  EXPECT_EQ(play.SavedCount(), saved);
  EXPECT_EQ(Posted(kSoundEventIds[CGun::kFireSound]), 0u) << "no shot is heard";
  EXPECT_LE(Hero()->GunCooldown(), 0.0f) << "no reload is spent";
  EXPECT_NE(Hero()->CurrentClip(), CRur::kGunDrawClip);
  EXPECT_EQ(Hero()->SelectedItem(), item);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, WaveEndInputTest,
    ::testing::Values(WaveEndInputCase{"SpaceOnThePassScreen", Screen::Pass, Act::Space},
                      WaveEndInputCase{"SpaceOnTheFailScreen", Screen::Fail, Act::Space},
                      WaveEndInputCase{"GunFiredOnThePassScreen", Screen::Pass, Act::RightClick},
                      WaveEndInputCase{"GunFiredOnTheFailScreen", Screen::Fail, Act::RightClick},
                      WaveEndInputCase{"WheelOnThePassScreen", Screen::Pass, Act::Wheel},
                      WaveEndInputCase{"WheelOnTheFailScreen", Screen::Fail, Act::Wheel}),
    [](const ::testing::TestParamInfo<WaveEndInputCase>& info) { return std::string(info.param.name); });

enum class Load { NextWaveFromTheShop, RestartWave };

struct WaveLoadCase {
  const char* name;
  Screen screen;
  Load load;
};

// A group boarded just before the wave's time ran out is still walking off when the
// next wave, or the same one again, is loaded. The load takes those retirees away before
// they reach the exit: the wave that starts must not keep counting them as departing,
// which would hold the exit door open through it and every wave after.
class WaveLoadExitDoorTest : public HeroTest, public ::testing::WithParamInterface<WaveLoadCase> {
protected:
  WaveLoadExitDoorTest() { flowService = &CFrontEndFlow::GetInstance(); }
  IGameFlow::Role TopRole() const { return CFrontEndFlow::GetInstance().RoleOf(game.TopState()); }
};

TEST_P(WaveLoadExitDoorTest, TheExitDoorClosesInTheWaveLoadedWhileAGroupWalkedOff) {
  const WaveLoadCase& c = GetParam();
  // One retiree boards; the wave is passed when one was required, failed when two were.
  const std::int32_t required = c.screen == Screen::Pass ? 1 : 2;
  WriteWaves({{WaveSpec{required, OnPoints(2), 0.5f}, WaveSpec{1, OnPoints(2)}}});
  WriteLevel(0, Room(2));
  Start();
  RunCountdown();
  std::vector<CRetiree*> retirees = Retirees();
  ASSERT_EQ(retirees.size(), 2u);
  Board({retirees[0]});
  Frame();
  ASSERT_EQ(play.SavedCount(), 1u);
  for (int i = 0; i < 100 && game.TopState() == &play; ++i) {
    Frame();
  }
  ASSERT_EQ(TopRole(), c.screen == Screen::Pass ? IGameFlow::Role::WavePass : IGameFlow::Role::WaveFail);
  const CLevelExit* const door = play.Endline().ExitDoor();
  ASSERT_NE(door, nullptr);
  ASSERT_TRUE(door->IsOpen()) << "the group is still walking off";
  ASSERT_GT(play.Endline().DepartingCount(), 0);

  const std::int32_t wave = play.CurrentWave();
  switch (c.load) {
  case Load::NextWaveFromTheShop:
    play.LoadWave(wave + 1, true, true);
    break;
  case Load::RestartWave:
    play.LoadWave(wave, false, true);
    break;
  }
  game.PopState(game.TopState()); // the screen over the play state goes with the load
  ASSERT_EQ(game.TopState(), &play);
  RunCountdown();
  Frames(2);

  EXPECT_EQ(play.Endline().DepartingCount(), 0) << "nobody of the wave loaded has boarded";
  EXPECT_FALSE(door->IsOpen()) << "the exit door closes";

  // The wave loaded boards and opens the door as any other; once its group is gone the
  // door shuts again.
  retirees = Retirees();
  ASSERT_FALSE(retirees.empty());
  Board({retirees[0]});
  Frame();
  EXPECT_EQ(play.SavedCount(), 1u);
  EXPECT_EQ(play.Endline().DepartingCount(), 1);
  EXPECT_TRUE(door->IsOpen());
  retirees[0]->SetState(CRetiree::kRemoved);
  retirees[0]->Remove();
  Frames(2);
  EXPECT_EQ(play.Endline().DepartingCount(), 0);
  EXPECT_FALSE(door->IsOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Loads, WaveLoadExitDoorTest,
    ::testing::Values(WaveLoadCase{"PassedThenTheNextWave", Screen::Pass, Load::NextWaveFromTheShop},
                      WaveLoadCase{"TimedOutThenRestartWave", Screen::Fail, Load::RestartWave},
                      WaveLoadCase{"PassedThenTheSameWaveAgain", Screen::Pass, Load::RestartWave}),
    [](const ::testing::TestParamInfo<WaveLoadCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace quill::test
