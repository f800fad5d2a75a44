#include "engine/core/CEventSystem.h"
#include "flow/states/COptionsMenuState.h"
#include "flow/states/CWaveFailState.h"
#include "flow/states/SaveFailureNotice.h"
#include "game/actors/CEnergyDrink.h"
#include "platform/system/MessageBox.h"
#include "support/ReadOnlyFolder.h"
#include "support/flow/PauseTutorialFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quill::test {
namespace {

using Row = CPauseMenuState::Row;

class PauseAroundPlayTest : public PauseTutorialTest {
protected:
  // Keys down together in one frame, then up again.
  void PressTogether(std::initializer_list<std::uint8_t> keys) {
    for (const std::uint8_t key : keys) {
      Feed().Key(key, true);
    }
    Frame();
    for (const std::uint8_t key : keys) {
      Feed().Key(key, false);
    }
  }
  std::size_t CountOf(const std::vector<std::uint32_t>& posts, std::uint32_t id) const {
    return static_cast<std::size_t>(std::count(posts.begin(), posts.end(), id));
  }
};

// Escape and Tab in one frame: the pause menu comes up over the game as it stood, the
// overview neither switched on nor its silence or sound started under the menu.
TEST_F(PauseAroundPlayTest, EscapeWithTabInOneFrameLeavesTheGameAsItWas) {
  StartPlay();
  Frame();
  const std::int32_t effects = sound.GetVolume(IGameSound::Volume::Effects);
  TakePosts();
  PressTogether({plat::keys::Escape, plat::keys::Tab});
  const std::vector<std::uint32_t> posts = TakePosts();
  EXPECT_EQ(Top(), &pause);
  EXPECT_EQ(CountOf(posts, TableEvent(CTestingState::kOverviewOnEvent)), 0u);
  EXPECT_NE(CCamera::GetInstance().GetMode(), CCamera::kTopDown);
  EXPECT_EQ(sound.GetVolume(IGameSound::Volume::Effects), effects);
}

// Paused on the frame the wave's time runs out: the wave waits for the resume, then
// ends with the menu gone.
TEST_F(PauseAroundPlayTest, PausedOnTheWavesLastFrameItEndsAfterTheResume) {
  WriteWaves({{WaveSpec{1, OnPoints(1), 1.0f}}});
  WriteLevel(0, Room(1));
  spawn.Init();
  play.SetStartLevel(0);
  play.SetStartWave(0);
  Begin(&play);
  RunCountdown();
  while (play.Remaining() - kFrame >= 0.0f) {
    Frame();
  }
  ASSERT_EQ(Top(), &play);
  TakePosts();
  Press(plat::keys::Escape);
  ASSERT_EQ(Top(), &pause);
  Frames(10);
  ASSERT_EQ(Top(), &pause);
  Press(plat::keys::Escape);
  EXPECT_EQ(Top(), CWaveFailState::GetInstance());
  EXPECT_TRUE(pause.Rows().empty()) << "the menu is gone before the failure screen comes";
  EXPECT_EQ(std::count(game.States().begin(), game.States().end(), &pause), 0);
}

// The wave's timer, a drink's time and a shocked retiree's last seconds stand still
// under the menu, and run again after it.
TEST_F(PauseAroundPlayTest, TimersAndPowerUpsStandStill) {
  StartPlay();
  RunCountdown();
  CRur* const hero = play.Hero();
  ASSERT_NE(hero, nullptr);
  hero->SetItemCount(CRur::kDrinkItem, 1);
  CEnergyDrink::GetInstance().SetActive(true);
  ASSERT_TRUE(CEnergyDrink::GetInstance().IsActive());
  std::vector<CRetiree*> retirees = Retirees();
  ASSERT_FALSE(retirees.empty());
  retirees[0]->SetState(CRetiree::kElectrocuted);
  Frame();
  const float drink = CEnergyDrink::GetInstance().TimeLeft();
  const float shock = retirees[0]->StateTimer();
  const float remaining = play.Remaining();
  Press(plat::keys::Escape);
  ASSERT_EQ(Top(), &pause);
  Frames(200);
  EXPECT_EQ(CEnergyDrink::GetInstance().TimeLeft(), drink);
  EXPECT_EQ(retirees[0]->StateTimer(), shock);
  EXPECT_EQ(play.Remaining(), remaining);
  Press(plat::keys::Escape);
  ASSERT_EQ(Top(), &play);
  EXPECT_LT(CEnergyDrink::GetInstance().TimeLeft(), drink);
}

// "Yes" leaves for the main menu: the world, the menu's rows and their listening go, the
// stop and the menu's closing are posted once each.
TEST_F(PauseAroundPlayTest, YesTearsThePlayStateDown) {
  StartPlay();
  RunCountdown();
  Press(plat::keys::Escape);
  std::vector<const void*> rows(pause.Rows().begin(), pause.Rows().end());
  TakePosts();
  Press(plat::keys::Up);
  Press(plat::keys::Enter);
  Press(plat::keys::Left);
  Press(plat::keys::Enter);
  ASSERT_EQ(Top(), &CMainMenuState::GetInstance());
  const std::vector<std::uint32_t> posts = TakePosts();
  EXPECT_EQ(CountOf(posts, CPauseMenuState::kCloseEventId), 1u);
  EXPECT_EQ(CountOf(posts, kTutorialPromptEventId), 1u);
  EXPECT_EQ(play.Hero(), nullptr);
  EXPECT_TRUE(Retirees().empty());
  for (const void* row : rows) {
    EXPECT_FALSE(CEventSystem::GetInstance()->IsRegistered(
        CPauseMenuText::kSelectionEvent,
        static_cast<const IListener*>(static_cast<const CPauseMenuText*>(row))));
  }
  Frames(5);
  EXPECT_EQ(Top(), &CMainMenuState::GetInstance());
}

// A second pause starts on "Resume" at the same pointer size; a held Escape resumes once.
TEST_F(PauseAroundPlayTest, ResumeThenPauseAgainStartsAfresh) {
  StartPlay();
  Frame();
  Press(plat::keys::Escape);
  const float cw = pause.Cursor().Width();
  Press(plat::keys::Down);
  Press(plat::keys::Escape);
  ASSERT_EQ(Top(), &play);
  Press(plat::keys::P);
  ASSERT_EQ(Top(), &pause);
  EXPECT_EQ(pause.SelectedRow(), 0u);
  EXPECT_EQ(pause.Cursor().Width(), cw);
  EXPECT_EQ(pause.Rows().size(), 7u);
  // Held Escape: one press, then held across frames.
  Feed().Key(plat::keys::Escape, true);
  Frame();
  EXPECT_EQ(Top(), &play);
  Frames(3);
  EXPECT_EQ(Top(), &play);
  Feed().Key(plat::keys::Escape, false);
  Frame();
  EXPECT_EQ(Top(), &play);
}

// Options accepted from the pause menu where the save cannot be written: the choices
// apply, the player is told, and the file keeps what it held.
struct UnwritableCase {
  const char* name;
  // The file itself read-only, else its folder.
  bool fileOnly;
};

class PauseOptionsSaveTest : public PauseAroundPlayTest,
                             public ::testing::WithParamInterface<UnwritableCase> {};

TEST_P(PauseOptionsSaveTest, TellsThePlayerAndKeepsTheFile) {
  ForgetUnsavedReport();
  std::filesystem::create_directories(dir.Path() / "Resources/Saves");
  OptionsRecord old;
  old.screenFilter = 2;
  const std::vector<std::uint8_t> bytes = SerializeOptionsRecord(old);
  dir.Write("Resources/Saves/OptionsSave.bin", std::string(bytes.begin(), bytes.end()));
  StartPlay();
  Frame();
  Press(plat::keys::Escape);
  Press(plat::keys::Down);
  Press(plat::keys::Down);
  Press(plat::keys::Enter);
  COptionsMenuState& options = COptionsMenuState::GetInstance();
  ASSERT_EQ(Top(), &options);
  plat::ClearRecordedMessageBoxes();
  const std::filesystem::path file = dir.Path() / "Resources/Saves/OptionsSave.bin";
  {
    std::optional<ScopedReadOnlyFolder> folder;
    std::optional<ScopedWithoutCapabilities> noOverride;
    if (GetParam().fileOnly) {
      ::chmod(file.c_str(), 0444);
      noOverride.emplace(std::initializer_list<int>{CAP_DAC_OVERRIDE});
    } else {
      folder.emplace(dir.Path() / "Resources/Saves");
    }
    while (options.SelectedRow() != COptionsMenuState::kFilter) {
      Press(plat::keys::Down);
    }
    Press(plat::keys::Right);
    while (options.SelectedRow() != COptionsMenuState::kAccept) {
      Press(plat::keys::Down);
    }
    Press(plat::keys::Enter);
  }
  ::chmod(file.c_str(), 0644);
  EXPECT_EQ(Top(), &pause);
  ASSERT_EQ(plat::RecordedMessageBoxes().size(), 1u);
  const std::string said = plat::RecordedMessageBoxes()[0].text;
  EXPECT_NE(said.find("cannot be saved"), std::string::npos) << said;
  EXPECT_NE(said.find("Permission denied"), std::string::npos) << said;
  EXPECT_EQ(ReadOptionsFile(CGame::kOptionsFile).record, old);
  EXPECT_EQ(CountOf(TakePosts(), CPauseMenuState::kCloseEventId), 0u) << "the menu is still up";
}

const UnwritableCase kUnwritableCases[] = {{"ReadOnlyFile", true}, {"ReadOnlyFolder", false}};

INSTANTIATE_TEST_SUITE_P(Unwritable, PauseOptionsSaveTest, ::testing::ValuesIn(kUnwritableCases),
                         [](const ::testing::TestParamInfo<UnwritableCase>& info) {
                           return info.param.name;
                         });

} // namespace
} // namespace quill::test
