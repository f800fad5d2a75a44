/*
 * Drives the pause menu through key, wheel and pointer input and checks the state stack, the
 * menu's rows, the posted event ids and the screens beneath. A table of cases runs through one
 * parameterised test: it opens the menu over play or the tutorial, plays the listed steps, then
 * compares the state on top, the selection and the sounds. The later tests take one situation
 * each: layout, hovering, captions, a change of scale and the HUD. Posted events accumulate until
 * TakePosts is called, so the tests call it just before the steps they measure to drop what came
 * earlier.
 */
#include "engine/render/CVideoManager.h"
#include "engine/ui2d/C2DObject.h"
#include "flow/states/COptionsMenuState.h"
#include "support/WrittenOnce.h"
#include "support/flow/MenuArtLayout.h"
#include "support/flow/PauseTutorialFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quill::test {
namespace {

using Row = CPauseMenuState::Row;

// One step a player takes in the pause menu.
enum class Act { Escape, Enter, Space, Up, Down, Left, Right, WheelDown, WheelUp, P };

// Where the game stands after the steps.
enum class OnTop { Play, Tutorial, Pause, Controls, Options, MainMenu };

// One row of the table below. The rows are initialised by position, so a field inserted in the
// middle shifts the values after it. The selection and the question flag are compared only when
// the pause menu ends on top; for other endings their values have no effect on the result. The
// sound list leaves out the close event when the menu is expected to close, because the test
// counts that separately.
struct PauseCase {
  const char* name;
  bool overTutorial;
  std::vector<Act> acts;
  OnTop top;
  // While the menu is still up: its selected row and whether the question shows.
  std::uint32_t selected = 0;
  bool confirming = false;
  // The sound events posted by the steps, in order (the opening's left out).
  std::vector<std::uint32_t> posts;
};

// The returned text becomes part of the test's name, so case names have to be unique and made of
// letters and digits, without spaces or punctuation.
std::string CaseName(const ::testing::TestParamInfo<PauseCase>& info) {
  return info.param.name;
}

class PauseFlowTest : public PauseTutorialTest, public ::testing::WithParamInterface<PauseCase> {
protected:
  // Turns one step into fixture input. The wheel's sign matters: the negative value moves down the
  // rows and the positive one up, as the two wheel cases in the table show.
  void Do(Act act) {
    switch (act) {
    case Act::Escape:
      return Press(plat::keys::Escape);
    case Act::Enter:
      return Press(plat::keys::Enter);
    case Act::Space:
      return Press(plat::keys::Space);
    case Act::Up:
      return Press(plat::keys::Up);
    case Act::Down:
      return Press(plat::keys::Down);
    case Act::Left:
      return Press(plat::keys::Left);
    case Act::Right:
      return Press(plat::keys::Right);
    case Act::WheelDown:
      return Wheel(-120);
    case Act::WheelUp:
      return Wheel(120);
    case Act::P:
      return Press(plat::keys::P);
    }
  }
  IGameState* StateOf(OnTop top) {
    switch (top) {
    case OnTop::Play:
      return &play;
    case OnTop::Tutorial:
      return &tutorial;
    case OnTop::Pause:
      return &pause;
    case OnTop::Controls:
      return &CControlsState::GetInstance();
    case OnTop::Options:
      return &COptionsMenuState::GetInstance();
    case OnTop::MainMenu:
      return &CMainMenuState::GetInstance();
    }
    // Each listed value returns inside the switch; this covers a value outside the enumeration, so
    // that the function still returns something.
    return nullptr;
  }
};

// Runs one table row from opening the menu to its last step. The checks on the opening are
// separate from those on the steps, so a case lists just what its own steps post.
TEST_P(PauseFlowTest, StepsThroughTheMenu) {
  const PauseCase& c = GetParam();
  IGameState* beneath = nullptr;
  if (c.overTutorial) {
    StartTutorial();
    RunOpeningTransition();
    beneath = &tutorial;
  } else {
    StartPlay();
    Frame();
    beneath = &play;
  }
  // The key goes to the state beneath, which has to push the menu itself; the test does not push
  // it. The stack then holds two states, with the one that was running at the bottom.
  Press(plat::keys::P);
  ASSERT_EQ(Top(), &pause) << "the state beneath pushes the pause menu";
  ASSERT_EQ(game.States().size(), 2u);
  EXPECT_EQ(game.States()[0], beneath);
  // Taking the posts here also empties the record, so the opening sound cannot slip into the list
  // compared after the steps.
  const std::vector<std::uint32_t> opening = TakePosts();
  EXPECT_EQ(std::count(opening.begin(), opening.end(), CPauseMenuState::kOpenEventId), 1);
  EXPECT_EQ(std::count(opening.begin(), opening.end(), kPauseOpenSound), 1);

  for (const Act act : c.acts) {
    Do(act);
  }
  std::vector<std::uint32_t> posts = TakePosts();
  EXPECT_EQ(Top(), StateOf(c.top));
  if (c.top == OnTop::Pause) {
    EXPECT_EQ(pause.SelectedRow(), c.selected);
    EXPECT_EQ(pause.Confirming(), c.confirming);
    // The two groups of rows swap visibility: Resume to Exit show while no question is asked, and
    // the rows from Yes on show while it is. Checking both groups catches a switch that hides one
    // without showing the other.
    for (std::uint32_t row = Row::kResume; row <= Row::kExit; ++row) {
      EXPECT_EQ(RowShown(row), !c.confirming) << "row " << row;
    }
    for (std::uint32_t row = Row::kYes; row < Row::kRowCount; ++row) {
      EXPECT_EQ(RowShown(row), c.confirming) << "row " << row;
    }
  }
  // Controls and Options lie on top of a pause menu that still exists, so those endings do not
  // count as closed. For the others the close event must come once and the rows must be gone.
  const bool closed = c.top != OnTop::Pause && c.top != OnTop::Controls && c.top != OnTop::Options;
  if (closed) {
    EXPECT_EQ(std::count(posts.begin(), posts.end(), CPauseMenuState::kCloseEventId), 1);
    EXPECT_TRUE(pause.Rows().empty());
  }
  // Only the menu's own sounds are compared: the states beneath post their own.
  std::vector<std::uint32_t> sounds;
  for (const std::uint32_t id : posts) {
    if (id == kPauseChoose || id == kPauseBack || id == kPauseMove || id == kPauseResume ||
        id == CPauseMenuState::kCloseEventId) {
      sounds.push_back(id);
    }
  }
  // The close event was counted above, so it is dropped before the comparison. When the menu
  // should still be up it stays in the list, and an unexpected close makes the comparison fail.
  if (closed) {
    std::erase(sounds, CPauseMenuState::kCloseEventId);
  }
  EXPECT_EQ(sounds, c.posts);
  // Leaving for the main menu replaces the whole stack: one state remains, and a tutorial that lay
  // beneath must have stopped running.
  if (c.top == OnTop::MainMenu) {
    EXPECT_FALSE(tutorial.IsRunning());
    EXPECT_EQ(game.States().size(), 1u);
  }
}

// To trace one row, take ExitThenYesOverPlay: Up wraps from Resume to Exit and posts the move
// sound, Enter asks the question with No selected and posts the resume sound, Left goes to Yes
// with another move sound, and the last Enter leaves without adding a listed sound. Escape
// straight from the menu likewise adds none, while Enter on Resume does. The wheel ignores the
// question: from No it lands on Resume with the question still up.
const PauseCase kPauseCases[] = {
    {"EscapeResumesAtOnce", false, {Act::Escape}, OnTop::Play, 0, false, {}},
    {"EscapeResumesWhileConfirming",
     false,
     {Act::Up, Act::Enter, Act::Escape},
     OnTop::Play,
     0,
     false,
     {kPauseMove, kPauseResume}},
    {"ResumeRow", false, {Act::Enter}, OnTop::Play, 0, false, {kPauseResume}},
    {"ExitAsksAndSelectsNo",
     false,
     {Act::Up, Act::Enter},
     OnTop::Pause,
     Row::kNo,
     true,
     {kPauseMove, kPauseResume}},
    {"ExitThenNoSelectsExit",
     false,
     {Act::Up, Act::Enter, Act::Enter},
     OnTop::Pause,
     Row::kExit,
     false,
     {kPauseMove, kPauseResume}},
    {"ExitThenYesOverPlay",
     false,
     {Act::Up, Act::Enter, Act::Left, Act::Enter},
     OnTop::MainMenu,
     0,
     false,
     {kPauseMove, kPauseResume, kPauseMove}},
    {"ExitThenYesOverTutorial",
     true,
     {Act::Up, Act::Enter, Act::Left, Act::Enter},
     OnTop::MainMenu,
     0,
     false,
     {kPauseMove, kPauseResume, kPauseMove}},
    {"ResumeOverTutorial", true, {Act::Enter}, OnTop::Tutorial, 0, false, {kPauseResume}},
    {"ControlsAndBackKeepsTheRows",
     false,
     {Act::Down, Act::Enter, Act::Escape},
     OnTop::Pause,
     Row::kControls,
     false,
     {kPauseMove, kPauseChoose, kPauseBack}},
    {"ControlsAndBackOverTutorial",
     true,
     {Act::Down, Act::Enter, Act::Space},
     OnTop::Pause,
     Row::kControls,
     false,
     {kPauseMove, kPauseChoose, kPauseBack}},
    {"RightFromNoWrapsToYes",
     false,
     {Act::Up, Act::Enter, Act::Right},
     OnTop::Pause,
     Row::kYes,
     true,
     {kPauseMove, kPauseResume, kPauseMove}},
    {"LeftFromYesWrapsToNo",
     false,
     {Act::Up, Act::Enter, Act::Left, Act::Left},
     OnTop::Pause,
     Row::kNo,
     true,
     {kPauseMove, kPauseResume, kPauseMove, kPauseMove}},
    {"DownFromExitWrapsToResume",
     false,
     {Act::Up, Act::Down},
     OnTop::Pause,
     Row::kResume,
     false,
     {kPauseMove, kPauseMove}},
    {"WheelMovesAmongTheFourWhileConfirming",
     false,
     {Act::Up, Act::Enter, Act::WheelDown},
     OnTop::Pause,
     Row::kResume,
     true,
     {kPauseMove, kPauseResume, kPauseMove}},
    {"WheelUpFromResumeWrapsToExit", false, {Act::WheelUp}, OnTop::Pause, Row::kExit, false, {kPauseMove}},
    {"OptionsRowPushesTheOptionsScreen",
     false,
     {Act::Down, Act::Down, Act::Enter},
     OnTop::Options,
     Row::kOptions,
     false,
     {kPauseMove, kPauseMove, kPauseChoose}},
};

INSTANTIATE_TEST_SUITE_P(Flow, PauseFlowTest, ::testing::ValuesIn(kPauseCases), CaseName);

using PauseMenuTest = PauseTutorialTest;

// The question and its answers are built together with the ordinary rows and start hidden, so all
// seven records exist from the start and asking is a matter of visibility.
TEST_F(PauseMenuTest, EnterLaysTheMenuOutOnItsLayers) {
  StartPlay();
  Press(plat::keys::Escape);
  ASSERT_EQ(Top(), &pause);
  // The order must match the row indices, since each text is compared with the record at the same
  // position.
  const char* const texts[] = {"Resume", "Controls", "Options", "Exit", "Yes", "No", "Leave Game?"};
  ASSERT_EQ(pause.Rows().size(), 7u);
  for (std::uint32_t row = 0; row < 7; ++row) {
    const CBitTextRecord& r = *pause.Rows()[row]->record;
    EXPECT_STREQ(r.text, texts[row]);
    EXPECT_EQ(r.layer, CPauseMenuState::kRowLayer);
    EXPECT_EQ(r.visible != 0, row <= Row::kExit);
  }
  ASSERT_EQ(pause.Sprites().size(), 1u);
  EXPECT_EQ(pause.Sprites()[0]->record->layer, CPauseMenuState::kBackgroundLayer);
  EXPECT_EQ(pause.Cursor().record->layer, CPauseMenuState::kCursorLayer);
  EXPECT_TRUE(pause.Cursor().record->visible);
  EXPECT_EQ(pause.SelectedRow(), 0u);
  EXPECT_TRUE(pause.MouseIdle());
  // The play state beneath is drawn but not updated.
  const float remaining = play.Remaining();
  const float countdown = play.Countdown();
  Frame();
  Frame();
  EXPECT_EQ(play.Remaining(), remaining);
  EXPECT_EQ(play.Countdown(), countdown);
}

// The sample tree's pause picture shows its title where none of the menu's rows, nor
// the question and its answers, is drawn over it.
TEST_F(PauseMenuTest, TheSamplePicturesTitleStandsClearOfTheRows) {
  // The menu's texts in the sample tree's own faces, not the fixture's.
  std::string error;
  // The art is copied before play starts and the menu opens, so that it is already in the
  // directory when the menu is entered.
  ASSERT_TRUE(WriteOnceAndCopy(::tools::WriteSampleMenuArt, dir.Path(), error)) << error;
  StartPlay();
  Press(plat::keys::Escape);
  ASSERT_EQ(Top(), &pause);
  const auto w = static_cast<float>(game.Width());
  const auto h = static_cast<float>(game.Height());
  ASSERT_EQ(pause.Sprites().size(), 1u);
  // The title's box is found from the picture's inked pixels, mapped into the place where the
  // sprite is drawn, so both it and the text boxes below are in screen coordinates.
  const ScreenBox picture = DrawnSprite(*pause.Sprites()[0]->record, w, h);
  const ScreenBox title = PictureInkInside(dir.Path() / "Resources/Textures/PauseMenu.png", picture);
  ASSERT_FALSE(title.Empty()) << "the picture has a title";
  // Goes over hidden rows too: the boxes come from the records and not from what is visible, so
  // Yes, No and the question are checked without asking it.
  for (const CPauseMenuText* const row : pause.Rows()) {
    const CBitTextRecord& r = *row->record;
    const CFontRecord* const font = video.GetFont(r.font);
    ASSERT_NE(font, nullptr) << r.text;
    const ScreenBox drawn = DrawnText(r, *font, w, h);
    EXPECT_FALSE(drawn.Meets(title)) << '"' << r.text << "\" at " << Describe(drawn) << ", the title at "
                                     << Describe(title);
  }
}

// "Yes" and "No" compare the row under the pointer with the previous row, not the
// selected one: moving onto "Yes" sounds on the first frame and once more on the next
// one over it, then no more.
TEST_F(PauseMenuTest, MovingOntoYesSoundsTwice) {
  StartPlay();
  Press(plat::keys::Escape);
  Press(plat::keys::Up);
  Press(plat::keys::Enter);
  ASSERT_TRUE(pause.Confirming());
  TakePosts();
  std::vector<std::size_t> moves;
  // The four positions differ only slightly and stay over Yes. Posts are taken after each move,
  // which gives a count per move where a total would hide on which of them the sound came.
  for (const std::int32_t x : {440, 445, 450, 455}) {
    MoveProbeTo(x, 450);
    const std::vector<std::uint32_t> posts = TakePosts();
    moves.push_back(static_cast<std::size_t>(std::count(posts.begin(), posts.end(), kPauseMove)));
    EXPECT_EQ(pause.SelectedRow(), Row::kYes);
  }
  EXPECT_EQ(moves, (std::vector<std::size_t>{1, 1, 0, 0}));
  // "Leave Game?" lies over no probe rectangle: the selection stays.
  MoveProbeTo(380, 390);
  EXPECT_EQ(pause.SelectedRow(), Row::kYes);
  Press(plat::keys::Enter);
  EXPECT_EQ(Top(), &CMainMenuState::GetInstance());
}

// Unlike Yes and No, an ordinary row sounds once: the posts of three moves over the same row are
// taken together and must hold a single move sound.
TEST_F(PauseMenuTest, HoverOverARowSelectsItWithOneSound) {
  StartPlay();
  Press(plat::keys::Escape);
  TakePosts();
  // Row 2 ("Options", x 0.4): 0.58 H to 0.65 H down, from 0.2 W to 0.825 W.
  MoveProbeTo(500, 470);
  MoveProbeTo(505, 470);
  MoveProbeTo(510, 470);
  const std::vector<std::uint32_t> posts = TakePosts();
  EXPECT_EQ(pause.SelectedRow(), Row::kOptions);
  EXPECT_EQ(std::count(posts.begin(), posts.end(), kPauseMove), 1);
}

// Over the tutorial the menu hides the tutorial's bar, captions and texts; closing it
// brings back exactly what showed.
TEST_F(PauseMenuTest, ClosingBringsBackTheCaptionThatShowed) {
  // Picture 4 is on show when the menu opens. Its index must survive while the pictures are
  // hidden, because closing the menu has to know which caption to show again; the bar and the
  // neighbouring captions must stay off.
  StartTutorial();
  RunOpeningTransition();
  RunToStep(1);
  Frames(4);
  ASSERT_TRUE(tutorial.PictureShown(4)) << "step 1's first caption";
  Press(plat::keys::P);
  ASSERT_EQ(Top(), &pause);
  for (std::size_t i = 0; i < CTutorialState::kPictureCount; ++i) {
    EXPECT_FALSE(tutorial.PictureShown(i)) << "picture " << i;
  }
  EXPECT_EQ(tutorial.LastCaption(), 4);
  Press(plat::keys::Escape);
  ASSERT_EQ(Top(), &tutorial);
  EXPECT_TRUE(tutorial.PictureShown(4));
  for (std::size_t i : {0u, 5u, 6u, 7u}) {
    EXPECT_FALSE(tutorial.PictureShown(i)) << "picture " << i;
  }
}

// Once the presentation is over no caption shows, only the bar and the instruction:
// those come back, and no caption with them.
TEST_F(PauseMenuTest, ClosingBringsBackNoCaptionWhenNoneShowed) {
  StartTutorial();
  RunOpeningTransition();
  RunToStep(1);
  // Enter ends the presentation, which takes the captions away and leaves the bar and instruction.
  // A menu that brought back the last caption regardless would fail here, though it would pass the
  // previous test.
  Press(plat::keys::Enter);
  Frame();
  ASSERT_TRUE(tutorial.PresentationDone());
  ASSERT_TRUE(tutorial.PictureShown(CTutorialState::kBar));
  ASSERT_EQ(tutorial.TextLine(0), "Left click to grab a retiree.");
  Press(plat::keys::Escape);
  ASSERT_EQ(Top(), &pause);
  EXPECT_FALSE(tutorial.PictureShown(CTutorialState::kBar));
  EXPECT_FALSE(tutorial.TextShown(0));
  Press(plat::keys::Escape);
  ASSERT_EQ(Top(), &tutorial);
  Frame();
  EXPECT_TRUE(tutorial.PictureShown(CTutorialState::kBar));
  EXPECT_TRUE(tutorial.TextShown(0));
  EXPECT_TRUE(tutorial.TextShown(1));
  for (std::size_t i = CTutorialState::kFirstCaption; i < CTutorialState::kPictureCount; ++i) {
    EXPECT_FALSE(tutorial.PictureShown(i)) << "picture " << i;
  }
}

// A change of screen size under the controls screen: the menu, the HUD and the tutorial
// are re-fitted from the old factors, each time, without compounding.
TEST_F(PauseMenuTest, RebuildRefitsTheHudAndTheTutorialBeneath) {
  StartTutorial();
  RunOpeningTransition();
  Frames(40);
  Press(plat::keys::P);
  ASSERT_EQ(Top(), &pause);
  // The sizes are read once, before any change of scale, and each pass multiplies these same
  // values. On the second pass the bar must be 1.25 times its first width; scaling the already
  // doubled width would give 2.5 times. The last pass, at 1.0, must return to the starting sizes.
  const float barWidth = tutorial.PictureObject(CTutorialState::kBar)->record->width;
  const float textSize = tutorial.TextObject(0)->record->size;
  const float rowSize = pause.Rows()[0]->record->size;
  const float hudWidth = hud.PictureRecord(hud::kLeftBoard)->width;
  for (const auto& [x, y] : {std::pair{2.0f, 1.5f}, std::pair{1.25f, 1.25f}, std::pair{1.0f, 1.0f}}) {
    Press(plat::keys::Down);
    Press(plat::keys::Enter);
    ASSERT_EQ(Top(), &CControlsState::GetInstance());
    EXPECT_FALSE(RowShown(Row::kResume)) << "hidden under the screen";
    EXPECT_TRUE(hud.IsHidden());
    // The scale changes while the controls screen is on top, and the new sizes are checked after
    // Escape has returned to the menu. Widths and text sizes follow the x factor and the bar's
    // height follows y: 400 becomes 600 at 1.5.
    game.SetScale2D(x, y);
    Press(plat::keys::Escape);
    ASSERT_EQ(Top(), &pause);
    EXPECT_TRUE(RowShown(Row::kResume));
    EXPECT_TRUE(hud.IsHidden()) << "the tutorial lies beneath: the HUD stays hidden";
    EXPECT_FLOAT_EQ(pause.LayoutScaleX(), x);
    EXPECT_FLOAT_EQ(pause.Rows()[0]->record->size, rowSize * x);
    EXPECT_FLOAT_EQ(tutorial.PictureObject(CTutorialState::kBar)->record->width, barWidth * x);
    EXPECT_FLOAT_EQ(tutorial.PictureObject(CTutorialState::kBar)->record->height, 400.0f * y);
    EXPECT_FLOAT_EQ(tutorial.TextObject(0)->record->size, textSize * x);
    EXPECT_FLOAT_EQ(hud.PictureRecord(hud::kLeftBoard)->width, hudWidth * x);
    // Returning from the controls screen leaves Controls selected. Moving up to Resume lets the
    // next pass reach Controls again with a single Down.
    Press(plat::keys::Up);
  }
}

// The counterpart of the tutorial case above: with play beneath, the HUD is hidden under the
// controls screen but must show again on return, along with the menu's pointer.
TEST_F(PauseMenuTest, ControlsOverThePlayStateRestoresTheHud) {
  StartPlay();
  Frame();
  Press(plat::keys::Escape);
  Press(plat::keys::Down);
  Press(plat::keys::Enter);
  ASSERT_EQ(Top(), &CControlsState::GetInstance());
  EXPECT_TRUE(hud.IsHidden());
  EXPECT_FALSE(pause.Cursor().record->visible);
  Press(plat::keys::Enter);
  ASSERT_EQ(Top(), &pause);
  EXPECT_FALSE(hud.IsHidden());
  EXPECT_TRUE(pause.Cursor().record->visible);
}

} // namespace
} // namespace quill::test
