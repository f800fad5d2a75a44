/*
 * Checks the level select screen: the rows it lists, where they sit, and what keys, wheel and
 * probe do to them. A test puts its save file and wave counts in place, calls Start(), and pushes
 * the screen onto the game's state stack through Open(). The rows come from two sources: the wave
 * counts decide how many there are, the unlock file decides which of them are locked. The screen
 * is a single instance shared by all the tests, and its selection outlives a visit, so tests that
 * depend on a row select it first. Several tests enter twice to see what is read afresh and what
 * is kept.
 */
#include "engine/core/CGame.h"
#include "engine/core/OptionsRecord.h"
#include "engine/render/C2DRenderInstance.h"
#include "engine/render/CBitTextRecord.h"
#include "engine/render/CVideoManager.h"
#include "engine/ui2d/C2DObject.h"
#include "flow/menus/CLevelSelectMenuText.h"
#include "flow/states/CLevelSelectState.h"
#include "flow/states/CMainMenuState.h"
#include "flow/states/COptionsMenuState.h"
#include "flow/states/CSpawnManagerTable.h"
#include "flow/states/LevelUnlockFile.h"
#include "platform/input/KeyCodes.h"
#include "platform/system/MessageBox.h"
#include "support/ReadOnlyFolder.h"
#include "support/WrittenOnce.h"
#include "support/engine/RecordingState.h"
#include "support/flow/FrontEndFixture.h"
#include "support/flow/MenuArtLayout.h"
#include "tools/menus/SampleMenuArt.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace quill::test {
namespace {

// The one instance behind GetInstance(). Whatever a visit leaves in it is still there at the next
// Open().
CLevelSelectState& Select() {
  return CLevelSelectState::GetInstance();
}

// A spawn table of `levels` levels of `waves` waves each, one retiree a wave.
std::string SpawnTable(int levels, int waves) {
  std::string xml = "<Spawn>\n";
  for (int l = 0; l < levels; ++l) {
    xml += "  <Level>\n";
    for (int w = 0; w < waves; ++w) {
      xml += "    <Wave time=\"60\" min=\"1\"><Retiree entrance=\"0\" type=\"1\"/></Wave>\n";
    }
    xml += "  </Level>\n";
  }
  return xml + "</Spawn>\n";
}

// The texts in list order, "Tutorial" first and "Back" last, so that one comparison checks count,
// order and lock state together.
std::vector<std::string> RowTexts() {
  std::vector<std::string> texts;
  for (const CLevelSelectMenuText* row : Select().Rows()) {
    texts.emplace_back(row->record->text);
  }
  return texts;
}

class LevelSelectTest : public FrontEndTest {
protected:
  // The failed assertion leaves only this helper, not the test that called it; the test goes on
  // with whatever state is on top.
  void Open() {
    game_->PushState(&Select());
    ASSERT_EQ(game_->TopState(), &Select());
  }
  // Binary mode keeps the mask bytes as they are. A file that cannot be opened gives an empty
  // string, the same as an empty file, so absence has to be checked with exists().
  std::string UnlockFileBytes() const {
    std::ifstream in(dir_.Path() / "Resources/Saves/GameUnlocked.bin", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

// The unlock file as a case leaves it before the screen is entered, the second entry
// after a first one with both bytes 0 (every wave locked).
struct UnlockCase {
  const char* name;
  enum class File { Missing, Bytes, Folder } file;
  std::string bytes;
  // With 0 levels no Spawn.xml is written at all, and the table has nothing to count.
  int levels, waves;
  std::vector<std::string> rows;
  std::string fileAfter; // "" for a folder
};

class LevelSelectUnlockTest : public LevelSelectTest, public ::testing::WithParamInterface<UnlockCase> {};

// Enters the screen twice with a different unlock file each time. The rows must follow the second
// file, so a mask remembered from the first visit would show up as locked rows in the cases that
// expect every wave open.
TEST_P(LevelSelectUnlockTest, RowsFollowTheFileAndTheSpawnTable) {
  const UnlockCase& k = GetParam();
  CSpawnManagerTable counts;
  // Only the spawn table is exchanged; the rest of the world is read out and set back unchanged.
  // The counts then come from the Spawn.xml written below instead of from the fixture's
  // spawnTable_.
  FrontEndWorld world = CFrontEndFlow::GetInstance().World();
  world.spawnTable = &counts;
  CFrontEndFlow::GetInstance().SetWorld(world);
  if (k.levels > 0) {
    dir_.Write("resources/scripts/Spawn.xml", SpawnTable(k.levels, k.waves));
  }
  dir_.Write("Resources/Saves/GameUnlocked.bin", std::string(2, '\0'));
  Start();
  Open();
  game_->PopState(&Select());
  const std::filesystem::path file = dir_.Path() / "Resources/Saves/GameUnlocked.bin";
  // The first visit's file has to go in every case: it would hide the missing-file case, and
  // create_directories() fails where a regular file already has the name.
  std::filesystem::remove(file);
  if (k.file == UnlockCase::File::Bytes) {
    dir_.Write("Resources/Saves/GameUnlocked.bin", k.bytes);
  } else if (k.file == UnlockCase::File::Folder) {
    std::filesystem::create_directories(file);
  }
  Open();
  EXPECT_EQ(RowTexts(), k.rows);
  EXPECT_EQ(Select().RowCount(), k.rows.size());
  // A folder has no bytes to compare, so the case only asks that it was not replaced by a file.
  if (k.file == UnlockCase::File::Folder) {
    EXPECT_TRUE(std::filesystem::is_directory(file));
  } else {
    EXPECT_EQ(UnlockFileBytes(), k.fileAfter);
  }
  ASSERT_FALSE(Select().Rows().empty());
  // The list grows around a fixed middle. Six waves give 8 rows: the first at 0.4 - 1 * 0.035 =
  // 0.365, the last at 0.365 + 7 * 0.07 = 0.855, the middle at 0.61. With no waves the two rows
  // stand at 0.575 and 0.645, again around 0.61.
  const float firstY = Select().Rows()[0]->record->y;
  // "Tutorial" and "Back" are not waves. The count is made signed because the next line subtracts
  // 5 from it, which goes below zero for short lists.
  const int waveRows = static_cast<int>(k.rows.size()) - 2;
  EXPECT_FLOAT_EQ(firstY, 0.4f - static_cast<float>(waveRows - 5) * 0.035f);
  for (std::size_t i = 0; i < Select().Rows().size(); ++i) {
    EXPECT_FLOAT_EQ(Select().Rows()[i]->record->y, firstY + 0.07f * static_cast<float>(i));
  }
  // The board is the first sprite and grows by 82.5 a row, so 8 rows need 660. It lies on layer 0,
  // while the rows are on layer 1.
  const C2DRenderInstance& board = *Select().Sprites().at(0)->record;
  EXPECT_FLOAT_EQ(board.height, 82.5f * static_cast<float>(k.rows.size()));
  EXPECT_EQ(board.layer, 0);
}

// Every locked row carries this same text without its level or wave, so only its position in the
// list tells which wave it stands for.
const std::string kLocked = CLevelSelectState::kLockedRow;

// Row texts count levels and waves from 1. With 0 levels only "Tutorial" and "Back" remain.
std::vector<std::string> AllOpen(int levels, int waves) {
  std::vector<std::string> rows{"Tutorial"};
  for (int l = 1; l <= levels; ++l) {
    for (int w = 1; w <= waves; ++w) {
      rows.push_back("Level " + std::to_string(l) + " - Wave " + std::to_string(w));
    }
  }
  rows.emplace_back("Back");
  return rows;
}

// Byte 0 of the file is level 1 and byte 1 is level 2; the lowest bit is wave 1. 0x05 is binary
// 101, so waves 1 and 3 are open and wave 2 is locked. Masks with a zero byte are built with an
// explicit length, since a plain literal would end at the zero. A one-byte file is not padded to
// two, a missing or empty one is written as two full bytes, and three levels of ten waves are cut
// to two levels of eight.
INSTANTIATE_TEST_SUITE_P(
    Files, LevelSelectUnlockTest,
    ::testing::Values(
        UnlockCase{"missing_file_is_made_open", UnlockCase::File::Missing, "", 2, 3, AllOpen(2, 3),
                   "\xFF\xFF"},
        UnlockCase{
            "mask_05_00",
            UnlockCase::File::Bytes,
            std::string("\x05\x00", 2),
            2,
            3,
            {"Tutorial", "Level 1 - Wave 1", kLocked, "Level 1 - Wave 3", kLocked, kLocked, kLocked, "Back"},
            std::string("\x05\x00", 2)},
        UnlockCase{"one_byte_replaces_the_first",
                   UnlockCase::File::Bytes,
                   "\x02",
                   2,
                   3,
                   {"Tutorial", kLocked, "Level 1 - Wave 2", kLocked, kLocked, kLocked, kLocked, "Back"},
                   "\x02"},
        UnlockCase{"empty_file_is_made_open", UnlockCase::File::Bytes, "", 2, 3, AllOpen(2, 3), "\xFF\xFF"},
        UnlockCase{"folder_opens_every_wave", UnlockCase::File::Folder, "", 2, 3, AllOpen(2, 3), ""},
        UnlockCase{"no_spawn_table", UnlockCase::File::Missing, "", 0, 0, {"Tutorial", "Back"}, "\xFF\xFF"},
        UnlockCase{"three_levels_of_ten", UnlockCase::File::Missing, "", 3, 10, AllOpen(2, 8), "\xFF\xFF"}),
    [](const auto& info) { return std::string(info.param.name); });

struct BoardCase {
  const char* name;
  std::int32_t width;
  std::int32_t height;
  std::string unlocked; // the unlock file
};

// Uses the fixture's wave counts, not a Spawn.xml, but real pictures and a real font, so it
// measures drawn pixels where the tests above compare record values.
class LevelSelectOverSampleArt : public LevelSelectTest, public ::testing::WithParamInterface<BoardCase> {};

// Over the sample tree's pictures, drawn in the sample tree's face, with the sample
// tree's one level of two waves open or locked: the board stands clear of the main
// menu's logo beside it, and every row's ink stands on the paper inside the board's
// frame.
TEST_P(LevelSelectOverSampleArt, TheRowsStandOnTheBoardClearOfTheLogo) {
  const BoardCase& k = GetParam();
  std::string error;
  ASSERT_TRUE(WriteOnceAndCopy(::tools::WriteSampleMenuArt, dir_.Path(), error)) << error;
  WriteScreenSize(k.width, k.height);
  dir_.Write("Resources/Saves/GameUnlocked.bin", k.unlocked);
  // One entry a level, holding its number of waves: here one level of two, which makes four rows.
  spawnTable_.waves = {2};
  Start();
  // The boxes below are all scaled by the case's width and height, so they mean nothing if the
  // written screen size was not taken up.
  ASSERT_EQ(game_->Width(), k.width);
  Open();
  Frame();
  const auto w = static_cast<float>(k.width);
  const auto h = static_cast<float>(k.height);
  const std::filesystem::path textures = dir_.Path() / "Resources/Textures";
  const FontPage page = LoadFontPage(dir_.Path() / "Resources/Fonts/Whiskey-Town-Sober.tga");

  // The main menu stays below on the stack, so its logo is still drawn. Both boxes are cut down to
  // the part of the picture that shows, so transparent margins may overlap.
  const C2DRenderInstance& logoSprite =
      *CMainMenuState::GetInstance().Sprites().at(CMainMenuState::kLogo)->record;
  ASSERT_TRUE(logoSprite.visible) << "the logo stays over the level select";
  const ScreenBox logo = PictureShownPart(textures / "QMR_logo.png", DrawnSprite(logoSprite, w, h));
  const ScreenBox drawnBoard = DrawnSprite(*Select().Sprites().at(0)->record, w, h);
  const ScreenBox board = PictureShownPart(textures / "genericBoardPaper.png", drawnBoard);
  EXPECT_FALSE(board.Meets(logo)) << "the board at " << Describe(board) << ", the logo at " << Describe(logo);

  // The paper: what shows of the picture apart from its frame's colour, which rings it.
  const PicturePixels picture = LoadPicturePixels(textures / "genericBoardPaper.png");
  // The frame's colour is taken from the middle of the right edge. This relies on the frame
  // reaching that edge and having one colour; a pixel of another shade would count as paper.
  const std::uint32_t frame = picture.At(picture.width - 1, picture.height / 2);
  const ScreenBox paper = PicturePixelsWhere(
      picture, drawnBoard, [frame](std::uint32_t c) { return AlphaOf(c) != 0 && c != frame; });
  // An empty box would make the comparisons below meaningless.
  ASSERT_FALSE(paper.Empty());
  for (const CLevelSelectMenuText* const row : Select().Rows()) {
    const CBitTextRecord& r = *row->record;
    const CFontRecord* const font = CVideoManager::GetInstance().GetFont(r.font);
    ASSERT_NE(font, nullptr) << r.text;
    const ScreenBox ink = DrawnInk(r, *font, page, w, h);
    // Ink may touch the paper's edge but not cross it. The drawn ink is measured, not the record's
    // position alone, so the text's length and the font both count.
    EXPECT_TRUE(ink.left >= paper.left && ink.right <= paper.right && ink.top >= paper.top &&
                ink.bottom <= paper.bottom)
        << '"' << r.text << "\" at " << Describe(ink) << ", the paper at " << Describe(paper);
  }
}

// Locked rows have a different text and so a different width, which is why both masks are run at
// the smaller size.
INSTANTIATE_TEST_SUITE_P(Screens, LevelSelectOverSampleArt,
                         ::testing::Values(BoardCase{"OpenAt1024x768", 1024, 768, "\xFF\xFF"},
                                           BoardCase{"LockedAt1024x768", 1024, 768, std::string(2, '\0')},
                                           BoardCase{"OpenAt1280x1024", 1280, 1024, "\xFF\xFF"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The row formula with no waves: 0.4 - (0 - 5) * 0.035 = 0.575.
TEST_F(LevelSelectTest, WithoutASpawnTableTheTutorialSitsAt0575) {
  Start();
  Open();
  ASSERT_EQ(Select().RowCount(), 2u);
  EXPECT_FLOAT_EQ(Select().Rows()[0]->record->y, 0.575f);
  EXPECT_FLOAT_EQ(Select().Rows()[0]->record->angle, -0.04363323f);
  EXPECT_EQ(Select().Rows()[0]->record->layer, 1);
  // Starting the game and opening the screen once initialises the table once, not twice.
  EXPECT_EQ(spawnTable_.inits, 1);
}

// Two levels of three waves give rows 1 to 3 for level 1, 4 to 6 for level 2, and "Back" at 7. The
// mask 05 01 opens rows 1, 3 and 4.
TEST_F(LevelSelectTest, RowsStartTheirWaveOrNothing) {
  play_.play = &playState_;
  spawnTable_.waves = {3, 3};
  dir_.Write("Resources/Saves/GameUnlocked.bin", std::string("\x05\x01", 2));
  Start();
  Open();
  // A locked row (level 1, wave 2) does nothing, not even a sound.
  Select().SetSelectedRow(2);
  // Empties the recorded sounds, so that what is taken after Enter comes from Enter alone.
  TakePosts();
  Press(plat::keys::Enter);
  EXPECT_EQ(game_->TopState(), &Select());
  EXPECT_TRUE(TakePosts().empty());
  // "Tutorial" does nothing while there is no tutorial.
  Select().SetSelectedRow(0);
  Press(plat::keys::Enter);
  EXPECT_EQ(game_->TopState(), &Select());
  play_.tutorial = &tutorial_;
  // The tutorial row is still selected, so the click acts on it. The tutorial then stands alone on
  // the stack: menu and level select are both gone.
  Click();
  EXPECT_EQ(game_->States(), (PoolVector<IGameState*>{&tutorial_}));
  // Level 2, wave 1 starts the play state at level 1, wave 0.
  game_->ChangeState(&CMainMenuState::GetInstance());
  Open();
  // Row 4 is wave index 3 once "Tutorial" is taken off; 3 / 3 gives level 1 and 3 % 3 gives wave
  // 0, both counted from 0.
  Select().SetSelectedRow(4);
  Press(plat::keys::Enter);
  EXPECT_EQ(game_->States(), (PoolVector<IGameState*>{&playState_}));
  EXPECT_EQ(play_.starts, (std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 0}}));
}

// A save folder nobody can write: no unlock file can be made, yet every wave is open for
// the session. The player is told once, with the file and why; the options' "Accept"
// after it says nothing more, and the options saved before are kept.
TEST_F(LevelSelectTest, AReadOnlySaveFolderKeepsEveryWaveOpenAndSaysSoOnce) {
  spawnTable_.waves = {2, 1};
  OptionsRecord saved;
  saved.masterVolume = 30;
  const auto savedBytes = SerializeOptionsRecord(saved);
  dir_.Write("Resources/Saves/OptionsSave.bin", std::string(savedBytes.begin(), savedBytes.end()));
  Start();
  // Cleared after Start(), so the count below covers only what the screen and the options report.
  plat::ClearRecordedMessageBoxes();
  {
    // Holds for this block only; the checks on the folder's contents come after it has ended.
    const ScopedReadOnlyFolder readOnly(dir_.Path() / "Resources/Saves");
    Open();
    EXPECT_EQ(RowTexts(), (std::vector<std::string>{"Tutorial", "Level 1 - Wave 1", "Level 1 - Wave 2",
                                                    "Level 2 - Wave 1", "Back"}));
    ASSERT_EQ(plat::RecordedMessageBoxes().size(), 1u);
    const std::string said = plat::RecordedMessageBoxes()[0].text;
    EXPECT_NE(said.find("cannot be saved"), std::string::npos) << said;
    EXPECT_NE(said.find("\"../Resources/Saves/GameUnlocked.bin\""), std::string::npos) << said;
    EXPECT_NE(said.find("Permission denied"), std::string::npos) << said;
    // Back to the menu, and "Accept" on the options screen.
    Select().SetSelectedRow(Select().RowCount() - 1);
    Press(plat::keys::Enter);
    ASSERT_EQ(game_->TopState(), &CMainMenuState::GetInstance());
    game_->PushState(&COptionsMenuState::GetInstance());
    // Bounded by the number of rows, so a selection that never reaches "Accept" fails the
    // assertion below instead of looping for ever.
    for (int i = 0; i < COptionsMenuState::kRowCount &&
                    COptionsMenuState::GetInstance().SelectedRow() != COptionsMenuState::kAccept;
         ++i) {
      Press(plat::keys::Up);
    }
    ASSERT_EQ(COptionsMenuState::GetInstance().SelectedRow(), COptionsMenuState::kAccept);
    Press(plat::keys::Enter);
    ASSERT_EQ(game_->TopState(), &CMainMenuState::GetInstance());
    EXPECT_EQ(plat::RecordedMessageBoxes().size(), 1u) << "said once";
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "Resources/Saves/GameUnlocked.bin"));
  // "Accept" could not write, so the record on disk must still be the one with volume 30.
  EXPECT_EQ(ReadOptionsFile(CGame::kOptionsFile).record, saved);
}

// An unlock file the game may not read (left by a run under another user): its choices
// cannot be known, so every wave is open for the session; the file is kept as it is and
// the player is told once, with the file and why.
TEST_F(LevelSelectTest, AnUnreadableUnlockFileKeepsEveryWaveOpenAndTheFileAsItIs) {
  spawnTable_.waves = {2, 1};
  // Opens only wave 1 of level 1.
  const std::string held("\x01\x00", 2);
  dir_.Write("Resources/Saves/GameUnlocked.bin", held);
  Start();
  const std::vector<std::string> asHeld{"Tutorial", "Level 1 - Wave 1", kLocked, kLocked, "Back"};
  // A first visit with the file readable shows that its content does lock two rows. The open rows
  // seen later can then only come from the failed read.
  Open();
  ASSERT_EQ(RowTexts(), asHeld);
  game_->PopState(&Select());
  plat::ClearRecordedMessageBoxes();
  {
    const ScopedUnreadableFile unreadable(dir_.Path() / "Resources/Saves/GameUnlocked.bin");
    // Two visits, since the message must not be repeated on the second.
    for (int visit = 0; visit < 2; ++visit) {
      Open();
      EXPECT_EQ(RowTexts(), (std::vector<std::string>{"Tutorial", "Level 1 - Wave 1", "Level 1 - Wave 2",
                                                      "Level 2 - Wave 1", "Back"}));
      game_->PopState(&Select());
    }
  }
  ASSERT_EQ(plat::RecordedMessageBoxes().size(), 1u) << "said once";
  const std::string said = plat::RecordedMessageBoxes()[0].text;
  EXPECT_NE(said.find("\"../Resources/Saves/GameUnlocked.bin\" cannot be read"), std::string::npos) << said;
  EXPECT_NE(said.find("Permission denied"), std::string::npos) << said;
  // Compared only after the block, when the file can be read again; inside it this would give an
  // empty string.
  EXPECT_EQ(UnlockFileBytes(), held);
  // Readable again, it says what it says.
  Open();
  EXPECT_EQ(RowTexts(), asHeld);
}

// Four rows: the selection goes from 1 down twice to 3, which is "Back". The selected row is told
// by a tint[1] of 0, the others have 1.
TEST_F(LevelSelectTest, BackKeepsTheSelectionForTheNextVisit) {
  spawnTable_.waves = {2};
  Start();
  Open();
  Select().SetSelectedRow(1);
  Frame();
  Frame();
  EXPECT_EQ(Select().Rows()[1]->record->tint[1], 0.0f);
  EXPECT_EQ(Select().Rows()[0]->record->tint[1], 1.0f);
  Press(plat::keys::Down);
  Press(plat::keys::Down);
  ASSERT_EQ(Select().SelectedRow(), 3u);
  TakePosts();
  Press(plat::keys::Enter); // "Back"
  EXPECT_EQ(TakePosts(), (std::vector<std::uint32_t>{kBackEvent}));
  EXPECT_EQ(game_->TopState(), &CMainMenuState::GetInstance());
  Open();
  EXPECT_EQ(Select().SelectedRow(), 3u);
  Frame();
  Frame();
  EXPECT_EQ(Select().Rows()[3]->record->tint[1], 0.0f);
}

// Two levels of eight waves make 18 rows, and row 15 is level 2, wave 7. With one wave only 3 rows
// are left, so the kept 15 is brought back to the last one, 2. The new count takes effect on
// entry, without another Start().
TEST_F(LevelSelectTest, AKeptRowPastAShorterListComesBackIntoIt) {
  spawnTable_.waves = {8, 8};
  Start();
  Open();
  Select().SetSelectedRow(15);
  game_->PopState(&Select());
  spawnTable_.waves = {1};
  Open();
  ASSERT_EQ(Select().RowCount(), 3u);
  EXPECT_EQ(Select().SelectedRow(), 2u);
  // The moves wrap within the new list.
  Press(plat::keys::Down);
  EXPECT_EQ(Select().SelectedRow(), 0u);
  Press(plat::keys::Up);
  EXPECT_EQ(Select().SelectedRow(), 2u);
}

// A move of the wheel or an arrow from a row of a list of four rows.
struct SelectWrapCase {
  const char* name;
  std::uint32_t from;
  std::int32_t wheel; // 0: the arrow key instead
  // Ignored when wheel is not 0.
  std::uint8_t key;
  std::uint32_t expected;
};

class LevelSelectWrapTest : public LevelSelectTest, public ::testing::WithParamInterface<SelectWrapCase> {};

// Each move posts exactly one move event, also when it wraps. A positive wheel value goes up the
// list, a negative one down.
TEST_P(LevelSelectWrapTest, WrapsAtBothEnds) {
  const SelectWrapCase& k = GetParam();
  spawnTable_.waves = {2};
  Start();
  Open();
  Select().SetSelectedRow(k.from);
  TakePosts();
  if (k.wheel != 0) {
    Wheel(k.wheel);
  } else {
    Press(k.key);
  }
  EXPECT_EQ(Select().SelectedRow(), k.expected);
  EXPECT_EQ(TakePosts(), (std::vector<std::uint32_t>{kMoveEvent}));
}

INSTANTIATE_TEST_SUITE_P(Moves, LevelSelectWrapTest,
                         ::testing::Values(SelectWrapCase{"wheel_down_from_last", 3, -120, 0, 0},
                                           SelectWrapCase{"wheel_up_from_first", 0, 120, 0, 3},
                                           SelectWrapCase{"up_from_tutorial_is_back", 0, 0, plat::keys::Up,
                                                          3},
                                           SelectWrapCase{"down_from_back", 3, 0, plat::keys::Down, 0},
                                           SelectWrapCase{"down_from_1", 1, 0, plat::keys::Down, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// Where the probe lands on a list of seven rows and which row it selects (or keeps 0).
struct SelectHoverCase {
  const char* name;
  std::int32_t width, height, cursor;
  std::int32_t x, y;
  std::uint32_t expected;
};

class LevelSelectHoverTest : public LevelSelectTest, public ::testing::WithParamInterface<SelectHoverCase> {};

TEST_P(LevelSelectHoverTest, RowRectangles) {
  const SelectHoverCase& k = GetParam();
  WriteScreenSize(k.width, k.height);
  // Five waves with "Tutorial" and "Back" make the seven rows.
  spawnTable_.waves = {5};
  Start();
  Open();
  Select().SetSelectedRow(0);
  MoveProbeTo(k.x, k.y, k.height, k.cursor);
  EXPECT_EQ(Select().SelectedRow(), k.expected);
}

// Seven rows: at 1024 x 768 they start at x 488 and y 264, 48 pixels apart; at 800 x 600
// at x 381 and y 206, 243, 281, ...
INSTANTIATE_TEST_SUITE_P(
    Screens, LevelSelectHoverTest,
    ::testing::Values(SelectHoverCase{"big_row0_corner", 1024, 768, 64, 488, 264, 0},
                      SelectHoverCase{"big_row1", 1024, 768, 64, 700, 312, 1},
                      SelectHoverCase{"big_left_of_rows", 1024, 768, 64, 487, 312, 0},
                      SelectHoverCase{"big_row2_last_line", 1024, 768, 64, 900, 407, 2},
                      SelectHoverCase{"small_row1_first_line", 800, 600, 64, 381, 243, 1},
                      SelectHoverCase{"small_row2_first_line", 800, 600, 64, 700, 281, 2},
                      SelectHoverCase{"small_left_of_rows", 800, 600, 64, 380, 281, 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quill::test
