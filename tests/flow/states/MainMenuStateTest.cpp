/*
 * Drives the main menu, and the controls and level select screens opened over it, through a
 * front-end fixture that feeds keys, wheel, clicks and pointer moves and runs frames. A test
 * starts the menu, sends input, then reads the rows, sprites and cursor back from the menu's
 * singleton, the state stack from the game, and the calls the fake backdrop recorded. Sounds are
 * checked as event ids taken from a queue; taking them empties it, so each check sees just what
 * was posted since the last one. Quit requests are read the same way from the window queue.
 * Parameterised suites cover the hover rectangles and the wrap-around of the selection.
 */
#include "engine/core/CEventSystem.h"
#include "engine/core/CGame.h"
#include "engine/input/CDIMouse.h"
#include "engine/render/C2DRenderInstance.h"
#include "engine/render/CBitTextRecord.h"
#include "engine/sound/SoundEventIds.h"
#include "engine/ui2d/C2DObject.h"
#include "flow/menus/CMainMenuText.h"
#include "flow/states/CControlsState.h"
#include "flow/states/CLevelSelectState.h"
#include "flow/states/CMainMenuState.h"
#include "platform/input/KeyCodes.h"
#include "platform/window/Window.h"
#include "support/engine/RecordingState.h"
#include "support/flow/FrontEndFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quill::test {
namespace {

CMainMenuState& Menu() {
  return CMainMenuState::GetInstance();
}

// Whether a quit request waits in the window queue, and with which code.
std::optional<std::uintptr_t> TakeQuit() {
  std::optional<std::uintptr_t> code;
  // Draining empties the whole queue, so messages of other types are thrown away too and a second
  // call finds nothing old. With several quits waiting, the last one's code is returned; with
  // none, the result stays empty, which differs from a quit with code 0.
  for (const plat::WindowMessage& m : Drain()) {
    if (m.type == plat::WindowMessageType::Quit) {
      code = m.value;
    }
  }
  return code;
}

using MainMenuTest = FrontEndTest;

// Checks the state right after entry, before the test runs a frame of its own, then that leaving
// with no next state undoes it: full saturation again, no rows, pointer hidden.
TEST_F(MainMenuTest, EnterBuildsTheMenuOverItsBackdrop) {
  Start();
  ASSERT_EQ(Menu().Rows().size(), 6u);
  const char* const texts[] = {"Start Game", "Options", "Controls", "High Scores", "Credits", "Exit"};
  for (std::size_t i = 0; i < 6; ++i) {
    const CMainMenuText* const row = Menu().Rows()[i];
    ASSERT_NE(row, nullptr);
    const CBitTextRecord& r = *row->record;
    EXPECT_STREQ(r.text, texts[i]);
    EXPECT_FLOAT_EQ(r.x, 0.6f);
    // Positions are fractions of the screen, not pixels: the rows step down by 0.07 from 0.45, so
    // "Exit", row 5, sits at 0.45 + 0.35 = 0.80.
    EXPECT_FLOAT_EQ(r.y, 0.45f + 0.07f * static_cast<float>(i));
    EXPECT_FLOAT_EQ(r.angle, -0.0436332f);
    EXPECT_EQ(r.layer, 1);
    EXPECT_EQ(r.size, 30.0f);
    EXPECT_EQ(r.spacing, 7.0f);
    EXPECT_GE(r.font, 0);
    // The registry must hold the very same record under the row's id, not an equal copy; otherwise
    // changes made through the row would not reach the registered text.
    EXPECT_EQ(CObjectRegistry::GetInstance()->Texts().at(row->id), row->record);
  }
  ASSERT_EQ(Menu().Sprites().size(), 2u);
  const C2DRenderInstance& board = *Menu().Sprites()[CMainMenuState::kBoard]->record;
  EXPECT_EQ(board.layer, 0);
  EXPECT_EQ(board.width, 450.0f);
  ASSERT_EQ(Menu().ScreenEffects().size(), 4u);
  // The four effects are built hidden; a later frame decides which one shows.
  for (const C2DObject* effect : Menu().ScreenEffects()) {
    EXPECT_FALSE(effect->record->visible);
    EXPECT_TRUE(effect->record->multiply);
    EXPECT_EQ(effect->record->brightness, 1.5f);
    EXPECT_EQ(effect->record->height, 1100.0f);
  }
  EXPECT_TRUE(Menu().Cursor().record->visible);
  EXPECT_EQ(renderer_.saturation, 0.25f);
  // The whole list is compared, so the order counts as well: the retiree is asked for first, then
  // the level is loaded, and the camera blend is ended last.
  EXPECT_EQ(backdrop_.calls,
            (std::vector<std::string>{"SpawnRetiree 3", "LoadLevel Level1/Level.meb", "EndCameraBlend"}));
  EXPECT_EQ(game_->MusicCode(), 1u);

  game_->ChangeState(nullptr);
  EXPECT_EQ(renderer_.saturation, 1.0f);
  EXPECT_TRUE(Menu().Rows().empty());
  EXPECT_FALSE(Menu().Cursor().record->visible);
}

TEST_F(MainMenuTest, ScreensComeAndGo) {
  play_.play = &playState_;
  // One level with three waves. In the level select this puts "Back" at row 4, and row 2 starts
  // wave 1, counted from zero.
  spawnTable_.waves = {3};
  Start();
  Menu().SetSelectedRow(CMainMenuState::kControls);
  // Controls, and back by Escape: the menu is hidden beneath and shown again.
  Press(plat::keys::Enter);
  EXPECT_EQ(game_->TopState(), &CControlsState::GetInstance());
  ASSERT_EQ(CControlsState::GetInstance().Sprites().size(), 1u);
  EXPECT_FALSE(Menu().Rows()[0]->record->visible);
  EXPECT_FALSE(Menu().Cursor().record->visible);
  EXPECT_EQ(TakePosts(), (std::vector<std::uint32_t>{kChooseEvent}));
  Press(plat::keys::Escape);
  EXPECT_EQ(game_->TopState(), &Menu());
  EXPECT_TRUE(CControlsState::GetInstance().Sprites().empty());
  EXPECT_TRUE(Menu().Rows()[0]->record->visible);
  EXPECT_TRUE(Menu().Cursor().record->visible);
  EXPECT_EQ(TakePosts(), (std::vector<std::uint32_t>{kBackEvent}));

  // The level select over the menu, whose rows and board it hides, and "Back".
  Menu().SetSelectedRow(CMainMenuState::kStartGame);
  Press(plat::keys::Enter);
  ASSERT_EQ(game_->TopState(), &CLevelSelectState::GetInstance());
  EXPECT_FALSE(Menu().Rows()[5]->record->visible);
  EXPECT_FALSE(Menu().Sprites()[CMainMenuState::kBoard]->record->visible);
  // The logo stays visible under the level select, while the rows and the board are hidden.
  EXPECT_TRUE(Menu().Sprites()[CMainMenuState::kLogo]->record->visible);
  CLevelSelectState::GetInstance().SetSelectedRow(4);
  Press(plat::keys::Enter);
  EXPECT_EQ(game_->TopState(), &Menu());
  EXPECT_TRUE(Menu().Rows()[5]->record->visible);
  EXPECT_TRUE(Menu().Sprites()[CMainMenuState::kBoard]->record->visible);

  // The level select's wave row starts the play state at its level and wave.
  Press(plat::keys::Enter);
  CLevelSelectState::GetInstance().SetSelectedRow(2);
  Press(plat::keys::Enter);
  // The play state replaces the whole stack instead of being pushed on it, so both the menu and
  // the level select are left and lose their rows.
  EXPECT_EQ(game_->States(), (PoolVector<IGameState*>{&playState_}));
  EXPECT_EQ(play_.starts, (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 1}}));
  EXPECT_TRUE(Menu().Rows().empty());
  EXPECT_TRUE(CLevelSelectState::GetInstance().Rows().empty());
}

TEST_F(MainMenuTest, EscapeTwiceQuits) {
  Start();
  Menu().SetSelectedRow(CMainMenuState::kOptions);
  // Empties the window queue first, so that a quit found later can only come from the key presses
  // below.
  Drain();
  Press(plat::keys::Escape);
  // The first Escape only moves the selection from "Options" to "Exit", with no sound and no quit.
  // The second one, pressed with "Exit" already selected, posts the back sound and the quit.
  EXPECT_EQ(Menu().SelectedRow(), CMainMenuState::kExit);
  EXPECT_TRUE(TakePosts().empty());
  EXPECT_FALSE(TakeQuit());
  Press(plat::keys::Escape);
  EXPECT_EQ(TakePosts(), (std::vector<std::uint32_t>{kBackEvent}));
  EXPECT_EQ(TakeQuit(), std::optional<std::uintptr_t>(0));
  // "Exit" chosen with Enter quits the same way.
  Press(plat::keys::Enter);
  EXPECT_EQ(TakePosts(), (std::vector<std::uint32_t>{kBackEvent}));
  // The earlier check drained its quit, so this one is new. A quit is just a queued message: the
  // menu still runs here and answers Enter.
  EXPECT_EQ(TakeQuit(), std::optional<std::uintptr_t>(0));
}

TEST_F(MainMenuTest, ReEnteringKeepsTheSelectionAndTheMusic) {
  Start();
  EXPECT_EQ(TakePosts(), std::vector<std::uint32_t>{});
  Menu().SetSelectedRow(CMainMenuState::kCredits);
  game_->ChangeState(&other_);
  game_->ChangeState(&Menu());
  EXPECT_EQ(Menu().SelectedRow(), CMainMenuState::kCredits);
  // The menu music plays already (code 1): no second one.
  EXPECT_TRUE(TakePosts().empty());
  Frame();
  Frame(); // the recolouring event of the first frame arrives at the start of the second
  for (std::uint32_t row = 0; row < CMainMenuState::kRowCount; ++row) {
    // The selected row loses its green while red stays at 1 on all rows, so the selection can be
    // told by its green value alone.
    const float g = row == CMainMenuState::kCredits ? 0.0f : 1.0f;
    EXPECT_EQ(Menu().Rows()[row]->record->tint[1], g) << row;
    EXPECT_EQ(Menu().Rows()[row]->record->tint[0], 1.0f) << row;
  }
  // Another music playing: the menu's starts and the other one's cue ends it.
  game_->SetMusicCode(3);
  game_->ChangeState(&other_);
  game_->ChangeState(&Menu());
  // The order matters: the cue for music 3 comes before the menu's own music event.
  EXPECT_EQ(TakePosts(), (std::vector<std::uint32_t>{SoundCueEventId(3), kMenuMusicEvent}));
  EXPECT_EQ(game_->MusicCode(), 1u);
}

TEST_F(MainMenuTest, OneMoveSoundPerChangeOfHoveredRow) {
  Start();
  Menu().SetSelectedRow(0);
  // Entering again with row 0 selected gives a known start, and the posts made so far are dropped,
  // so the counts below hold move sounds only.
  game_->ChangeState(&Menu());
  TakePosts();
  // 1024 x 768: rows 0 to 5 start at y 307, 360, 414, 468, 522 and 576.
  MoveProbeTo(600, 380, 768, 64); // row 1
  EXPECT_EQ(Menu().SelectedRow(), 1u);
  EXPECT_EQ(TakePosts(), (std::vector<std::uint32_t>{kMoveEvent}));
  MoveProbeTo(601, 381, 768, 64); // still row 1: no second sound
  EXPECT_TRUE(TakePosts().empty());
  MoveProbeTo(600, 420, 768, 64); // row 2
  EXPECT_EQ(TakePosts(), (std::vector<std::uint32_t>{kMoveEvent}));
  MoveProbeTo(610, 430, 768, 64);
  MoveProbeTo(620, 440, 768, 64);
  EXPECT_TRUE(TakePosts().empty());
  MoveProbeTo(620, 470, 768, 64); // row 3
  EXPECT_EQ(Menu().SelectedRow(), 3u);
  EXPECT_EQ(TakePosts(), (std::vector<std::uint32_t>{kMoveEvent}));
  // Resting on a row, the arrows choose freely; moving reselects the row beneath.
  Press(plat::keys::Up);
  // Two steps up from row 3 give row 1 though the pointer still rests on row 3. The one-pixel move
  // below stays inside row 3 and yet selects it again, so it is the movement that counts, not a
  // change of the hovered row.
  Press(plat::keys::Up);
  EXPECT_EQ(Menu().SelectedRow(), 1u);
  MoveProbeTo(621, 471, 768, 64);
  EXPECT_EQ(Menu().SelectedRow(), 3u);
}

// Where the probe lands and which row it selects (or keeps the selection at 3).
struct HoverCase {
  const char* name;
  // The cursor is the pointer's expected height in pixels, which follows the screen height: 64 at
  // 768 lines gives 64 * 600 / 768 = 50 at 600.
  std::int32_t width, height, cursor;
  std::int32_t x, y;
  // Row 3 is selected before the move, so 3 here means that no row was hit; no case aims at row 3
  // itself.
  std::uint32_t expected;
};

// The fixture is already a test class, so only the parameter interface is added; deriving from
// TestWithParam as well would bring in a second Test base.
class MainMenuHoverTest : public FrontEndTest, public ::testing::WithParamInterface<HoverCase> {};

TEST_P(MainMenuHoverTest, RowRectangles) {
  const HoverCase& k = GetParam();
  // The size has to be written before the menu starts, as the pointer's height is checked right
  // after entry.
  WriteScreenSize(k.width, k.height);
  Start();
  EXPECT_EQ(Menu().Cursor().Height(), static_cast<float>(k.cursor));
  Menu().SetSelectedRow(3);
  MoveProbeTo(k.x, k.y, k.height, k.cursor);
  EXPECT_EQ(Menu().SelectedRow(), k.expected);
}

INSTANTIATE_TEST_SUITE_P(Screens, MainMenuHoverTest,
                         ::testing::Values(HoverCase{"big_row0_corner", 1024, 768, 64, 409, 307, 0},
                                           HoverCase{"big_left_of_row0", 1024, 768, 64, 408, 307, 3},
                                           HoverCase{"big_above_row0", 1024, 768, 64, 409, 306, 3},
                                           HoverCase{"big_row0_last_line", 1024, 768, 64, 600, 359, 0},
                                           HoverCase{"big_row1_first_line", 1024, 768, 64, 600, 360, 1},
                                           HoverCase{"big_row4_last_line", 1024, 768, 64, 960, 575, 4},
                                           HoverCase{"big_row5_first_line", 1024, 768, 64, 600, 576, 5},
                                           HoverCase{"big_row5_last_line", 1024, 768, 64, 600, 628, 5},
                                           HoverCase{"big_below_row5", 1024, 768, 64, 600, 629, 3},
                                           HoverCase{"small_row0_corner", 800, 600, 50, 320, 240, 0},
                                           HoverCase{"small_left_of_row0", 800, 600, 50, 319, 240, 3},
                                           HoverCase{"small_row0_last_line", 800, 600, 50, 400, 281, 0},
                                           HoverCase{"small_row1_first_line", 800, 600, 50, 400, 282, 1},
                                           HoverCase{"small_row5_last_line", 800, 600, 50, 750, 491, 5},
                                           HoverCase{"small_below_row5", 800, 600, 50, 400, 492, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// A move of the wheel or an arrow from a row.
struct WrapCase {
  const char* name;
  std::uint32_t from;
  // A value other than zero wins over the key; negative moves down the list and positive moves up.
  std::int32_t wheel; // 0: the arrow key instead
  std::uint8_t key;
  std::uint32_t expected;
};

class MainMenuWrapTest : public FrontEndTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(MainMenuWrapTest, WrapsAtBothEnds) {
  const WrapCase& k = GetParam();
  Start();
  Menu().SetSelectedRow(k.from);
  if (k.wheel != 0) {
    Wheel(k.wheel);
  } else {
    Press(k.key);
  }
  EXPECT_EQ(Menu().SelectedRow(), k.expected);
  // A step posts exactly one move sound, also when it wraps from row 5 to 0 or from 0 to 5.
  EXPECT_EQ(TakePosts(), (std::vector<std::uint32_t>{kMoveEvent}));
}

INSTANTIATE_TEST_SUITE_P(Moves, MainMenuWrapTest,
                         ::testing::Values(WrapCase{"wheel_down_from_0", 0, -120, 0, 1},
                                           WrapCase{"wheel_down_from_5", 5, -120, 0, 0},
                                           WrapCase{"wheel_up_from_0", 0, 120, 0, 5},
                                           WrapCase{"wheel_up_from_3", 3, 120, 0, 2},
                                           WrapCase{"up_from_0", 0, 0, plat::keys::Up, 5},
                                           WrapCase{"up_from_5", 5, 0, plat::keys::Up, 4},
                                           WrapCase{"down_from_5", 5, 0, plat::keys::Down, 0},
                                           WrapCase{"down_from_2", 2, 0, plat::keys::Down, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainMenuTest, OverlaysRefitTheMenuToANewScale) {
  Start();
  Frame();
  Menu().SetSelectedRow(CMainMenuState::kControls);
  Press(plat::keys::Enter);
  ASSERT_EQ(game_->TopState(), &CControlsState::GetInstance());
  // The screen became 512 x 384 while the menu was covered.
  game_->SetScale2D(0.5f, 0.5f);
  Press(plat::keys::Space);
  ASSERT_EQ(game_->TopState(), &Menu());
  for (const CMainMenuText* row : Menu().Rows()) {
    EXPECT_FLOAT_EQ(row->record->size, 15.0f);
    EXPECT_FLOAT_EQ(row->record->spacing, 3.5f);
    EXPECT_TRUE(row->record->visible);
  }
  EXPECT_FLOAT_EQ(Menu().Sprites()[CMainMenuState::kBoard]->record->width, 225.0f);
  EXPECT_FLOAT_EQ(Menu().Sprites()[CMainMenuState::kBoard]->record->height, 256.0f);
  EXPECT_FLOAT_EQ(Menu().ScreenEffects()[0]->record->height, 550.0f);
  EXPECT_FLOAT_EQ(Menu().Cursor().Width(), 32.0f);
  EXPECT_FLOAT_EQ(Menu().LayoutScaleX(), 0.5f);
  // Leaving gives the pointer back its own size.
  game_->ChangeState(nullptr);
  EXPECT_FLOAT_EQ(Menu().Cursor().Width(), 64.0f);
  game_->SetScale2D(1.0f, 1.0f);
}

TEST_F(MainMenuTest, ControlsCloseOnlyOnTheirKeys) {
  Start();
  for (const std::uint8_t key : {plat::keys::Escape, plat::keys::Enter, plat::keys::Space}) {
    game_->PushState(&CControlsState::GetInstance());
    const C2DRenderInstance& picture = *CControlsState::GetInstance().Sprites().at(0)->record;
    EXPECT_FLOAT_EQ(picture.y, -0.33333334f);
    EXPECT_EQ(picture.width, 1024.0f);
    // The screen is pushed directly here, not chosen from the menu; what was posted until now is
    // dropped so that the checks below see only the closing sound.
    TakePosts();
    // Another key, a click and a passing frame must leave the screen open and silent.
    Press(plat::keys::A);
    Click();
    Frame();
    EXPECT_EQ(game_->TopState(), &CControlsState::GetInstance());
    EXPECT_TRUE(TakePosts().empty());
    Press(key);
    EXPECT_EQ(game_->TopState(), &Menu());
    EXPECT_EQ(TakePosts(), (std::vector<std::uint32_t>{kBackEvent}));
  }
}

TEST_F(MainMenuTest, BackdropMovesBetweenCornersAndFlickers) {
  Start();
  // Entry may already have placed the camera, so the count is taken as a base and only the ten
  // frames after it are measured.
  const int placed = backdrop_.placements;
  backdrop_.calls.clear();
  // Every frame sways the camera; the flicker shows one of the first three frames.
  for (int i = 0; i < 10; ++i) {
    Frame(0.05f);
  }
  EXPECT_EQ(backdrop_.placements, placed + 10);
  int shown = 0;
  for (std::size_t slot = 0; slot < 3; ++slot) {
    shown += Menu().ScreenEffects()[slot]->record->visible ? 1 : 0;
  }
  EXPECT_EQ(shown, 1);
  EXPECT_FALSE(Menu().ScreenEffects()[3]->record->visible);
  // The logo takes a third of the screen's width.
  EXPECT_FLOAT_EQ(Menu().Sprites()[CMainMenuState::kLogo]->record->width, 1024.0f / 3.0f);
  EXPECT_EQ(Menu().Sprites()[CMainMenuState::kLogo]->record->layer, 2);
  // A minute on, the next corner and another retiree.
  for (int i = 0; i < 1200; ++i) {
    Frame(0.05f);
  }
  EXPECT_EQ(Menu().CornerIndex(), 1u);
  ASSERT_EQ(backdrop_.calls.size(), 1u);
  // Only the start of the call is compared, which leaves the kind of retiree open; the one at
  // entry is always kind 3.
  EXPECT_EQ(backdrop_.calls[0].rfind("SpawnRetiree ", 0), 0u);
  game_->ChangeState(nullptr);
  EXPECT_EQ(backdrop_.calls.back(), "ClearLevelTables");
}

} // namespace
} // namespace quill::test
