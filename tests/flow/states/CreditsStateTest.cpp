/*
 * Runs the credits screen as a player meets it: text files go into the test's resource folder, the
 * main menu's row opens the screen, and frames and keys drive it. Each line and picture has a
 * start, fixed by the layout, and a position, which falls from there by 0.075 a second as the text
 * scrolls up. Heights are shares of a 768-pixel screen, so expected places are sums of pixel
 * counts over 768. The roll-credits flag and the list of noted files live outside the screen, so
 * the tests that depend on them set or clear them first.
 */
#include "engine/base/FileNotice.h"
#include "engine/core/CGame.h"
#include "engine/render/C2DRenderInstance.h"
#include "engine/render/CBitTextRecord.h"
#include "engine/ui2d/C2DObject.h"
#include "flow/menus/CMainMenuText.h"
#include "flow/menus/CPauseMenuText.h"
#include "flow/states/CCreditsState.h"
#include "flow/states/CHighScoresState.h"
#include "flow/states/CMainMenuState.h"
#include "platform/input/KeyCodes.h"
#include "support/WrittenOnce.h"
#include "support/flow/FrontEndFixture.h"
#include "support/flow/MenuArtLayout.h"
#include "tools/menus/SampleCredits.h"
#include "tools/menus/SampleMenuArt.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace quill::test {
namespace {

// The height one line of the file takes, about 0.0755 of the screen. Line n, counted from 0,
// starts at 1.1 + n * kStep, and 1.1 lies just below the bottom edge.
constexpr float kStep = 58.0f / 768.0f;

class CreditsTest : public FrontEndTest {
protected:
  // Files have to be written before Open(), since the screen has built its lines by the time that
  // returns.
  void WriteCredits(const std::string& text) { dir_.Write("Resources/Scripts/Credits.txt", text); }
  void WriteAlternative(const std::string& text) { dir_.Write("Resources/Scripts/TROLOLOLO.txt", text); }

  // The main menu, then its "Credits" row.
  CCreditsState& Open() {
    Start();
    CMainMenuState::GetInstance().SetSelectedRow(CMainMenuState::kCredits);
    Press(plat::keys::Enter);
    CCreditsState* const credits = CCreditsState::Current();
    // The ASSERT macros return void, so they cannot be used in a function that returns a
    // reference.
    EXPECT_NE(credits, nullptr);
    EXPECT_EQ(game_->TopState(), credits);
    // The reference is good for this visit only: once the screen is left, Current() is null, and
    // the next Enter builds the lines afresh.
    return *credits;
  }
  static const CBitTextRecord& Text(const CCreditsState::CreditLine& line) { return *line.text->record; }
  static bool Yellow(const CCreditsState::CreditLine& line) {
    const float* t = Text(line).tint;
    return t[0] == 1.0f && t[1] == 1.0f && t[2] == 0.0f;
  }
  // The first row stands for the whole menu, and a menu without rows counts as hidden.
  bool MenuRowsShown() const {
    const auto& rows = CMainMenuState::GetInstance().Rows();
    return !rows.empty() && rows[0]->record->visible != 0;
  }
};

TEST_F(CreditsTest, LinesParagraphsAndTheClosing) {
  // Two empty lines in a row, then a heading; an 18-character line.
  WriteCredits("Quillmere! credits\nAnna Adams\n\n\nMusic\n");
  CCreditsState& c = Open();
  EXPECT_FALSE(MenuRowsShown());
  // Three lines with text and two closing ones; the empty lines take up height but get no text
  // object.
  ASSERT_EQ(c.Lines().size(), 5u);
  const auto& lines = c.Lines();
  EXPECT_STREQ(Text(lines[0]).text, "Quillmere! credits");
  // Half of an assumed 22 pixels a character, to the left: 18 characters * 11 = 198.
  EXPECT_EQ(Text(lines[0]).xOffset, -198.0f);
  EXPECT_FLOAT_EQ(lines[0].start, 1.1f);
  EXPECT_FLOAT_EQ(lines[0].position, 1.1f - 0.075f * 0.016f) << "the frame that opened them moved them";
  EXPECT_TRUE(Yellow(lines[0]));
  EXPECT_FALSE(Yellow(lines[1]));
  EXPECT_FLOAT_EQ(lines[1].start, 1.1f + kStep);
  EXPECT_STREQ(Text(lines[2]).text, "Music");
  // "Music" is the file's fifth line, so four steps precede it, two of them for the empty lines.
  EXPECT_FLOAT_EQ(lines[2].start, 1.1f + 4 * kStep);
  EXPECT_TRUE(Yellow(lines[2])) << "the line after the empty ones heads its paragraph";
  // The logo, then the two closing lines.
  ASSERT_EQ(c.Pictures().size(), 1u);
  EXPECT_EQ(c.LogoIndex(), 0);
  // The logo is 512 pixels high with a gap of 10, so it takes 522 / 768, about 0.68 of the screen.
  const float logoShare = (10.0f + 512.0f) / 768.0f;
  // The closing text starts below the file's five lines and the logo: 1.1 + 0.378 + 0.680, about
  // 2.157.
  const float y = 1.1f + 5 * kStep + logoShare;
  // A picture's start marks its middle and leaves out the 1.1 that a line's start includes. Here
  // that is 2.157 - (0.340 + 1.1), about 0.717.
  EXPECT_FLOAT_EQ(c.Pictures()[0].start, y - (logoShare * 0.5f + 1.1f));
  EXPECT_EQ(c.Pictures()[0].height, 512.0f);
  EXPECT_EQ(c.FirstClosingLine(), 3);
  EXPECT_STREQ(Text(lines[3]).text, "Press Escape to go");
  EXPECT_EQ(Text(lines[3]).xOffset, -198.0f);
  EXPECT_FLOAT_EQ(lines[3].start, y);
  EXPECT_STREQ(Text(lines[4]).text, "Back to the main menu");
  // 21 characters * 11 = 231.
  EXPECT_EQ(Text(lines[4]).xOffset, -231.0f);
  EXPECT_FLOAT_EQ(lines[4].start, y + kStep);
  EXPECT_FALSE(Yellow(lines[3]));
}

TEST_F(CreditsTest, TwoPicturesOfOneBlockOneAboveTheOther) {
  // A picture is three lines: width, height and file. The line "between" only parts the two
  // pictures and is not shown.
  WriteCredits("[IMG]\n100\n50\na.png\nbetween\n200\n60\nb.png\n[/IMG]\nAfter\n");
  CCreditsState& c = Open();
  // The block's two pictures, then the logo, which is added after the file's own.
  ASSERT_EQ(c.Pictures().size(), 3u);
  const float s1 = 50.0f / 768.0f;
  const float s2 = 60.0f / 768.0f;
  // The block opens the file, so the first middle lies half a height down, 25 / 768, and the
  // second at (50 + 30) / 768.
  EXPECT_NEAR(c.Pictures()[0].start, 0.5f * s1, 1e-6f);
  EXPECT_NEAR(c.Pictures()[1].start, s1 + 0.5f * s2, 1e-6f);
  EXPECT_EQ(c.Pictures()[1].sprite->record->width, 200.0f);
  ASSERT_EQ(c.Lines().size(), 3u);
  // The block pushes the next line down by the sum of its picture heights, 110 / 768, and that
  // line becomes a heading.
  EXPECT_FLOAT_EQ(c.Lines()[0].start, 1.1f + s1 + s2);
  EXPECT_TRUE(Yellow(c.Lines()[0]));
}

TEST_F(CreditsTest, ABlockLeftOpenEndsAtTheFileEnd) {
  WriteCredits("Head\n[IMG]\n100\n50\na.png\nmore\n30\n");
  CCreditsState& c = Open();
  // "more" parts the pictures and "30" begins a second one, but the file ends before its height
  // and name, so that picture is dropped.
  ASSERT_EQ(c.Pictures().size(), 2u) << "one picture and the logo";
  EXPECT_EQ(c.LogoIndex(), 1);
  EXPECT_EQ(c.Lines().size(), 3u);
}

TEST_F(CreditsTest, WithoutFilesThereIsNothingAndKStillWorks) {
  CCreditsState& c = Open();
  EXPECT_TRUE(c.Lines().empty());
  EXPECT_TRUE(c.Pictures().empty());
  EXPECT_TRUE(c.AlternativeLines().empty());
  // An index of -1 means there is none: without credits text neither the logo nor the closing
  // lines are added.
  EXPECT_EQ(c.LogoIndex(), -1);
  EXPECT_EQ(c.FirstClosingLine(), -1);
  Frame(0.05f);
  // K switches over even when neither text has a line, and Escape then leaves from the alternative
  // side too.
  Press(plat::keys::K);
  EXPECT_TRUE(c.ShowsAlternative());
  Frame(0.05f);
  Press(plat::keys::Escape);
  EXPECT_EQ(CCreditsState::Current(), nullptr);
  EXPECT_TRUE(MenuRowsShown());
}

TEST_F(CreditsTest, ScrollStopsTheLogoAndClosingAtTheirPlace) {
  WriteCredits("Head\n");
  CCreditsState& c = Open();
  Frame(0.05f);
  // Two frames have passed: the opening one of 0.016 s and this one of 0.05 s.
  EXPECT_NEAR(c.Lines()[0].position, 1.1f - 0.075f * (0.016f + 0.05f), 1e-6f);
  // 40 seconds, a way of 3.0. The logo starts near 0.415 and needs about 0.955 to reach its place,
  // so it has long stopped.
  for (int i = 0; i < 800; ++i) {
    Frame(0.05f);
  }
  const auto& logo = c.Pictures()[0];
  EXPECT_LE(logo.position, -0.54f);
  // The logo halts on the first frame at or past -0.54, so it can overshoot by at most one frame's
  // way, 0.075 * 0.05 = 0.00375; the rest allows for rounding.
  EXPECT_GT(logo.position, -0.54f - 0.075f * 0.05f - 1e-5f);
  const float closing = c.Lines()[1].position;
  Frame(0.05f);
  EXPECT_EQ(c.Lines()[1].position, closing) << "the closing lines stop with the logo";
  EXPECT_EQ(logo.sprite->record->y, logo.position);
  // When the logo stopped, this line had only come to about 0.14, so a place at or above the top
  // edge shows that ordinary lines scroll on.
  EXPECT_LE(c.Lines()[0].position, 0.0f);
}

TEST_F(CreditsTest, KTwiceRestoresTheCreditsWhereTheyWere) {
  WriteCredits("Head\nline\n");
  WriteAlternative("one\n\nthree\n");
  CCreditsState& c = Open();
  ASSERT_EQ(c.AlternativeLines().size(), 2u);
  // The empty line has no text object but still takes a step, so "three" starts two steps down.
  EXPECT_FLOAT_EQ(c.AlternativeLines()[1].start, 1.1f + 2 * kStep);
  EXPECT_EQ(Text(c.AlternativeLines()[0]).visible, 0);
  Frame(0.05f);
  const float before = c.Lines()[0].position;
  Press(plat::keys::K);
  EXPECT_TRUE(c.ShowsAlternative());
  EXPECT_EQ(Text(c.Lines()[0]).visible, 0);
  EXPECT_FALSE(c.Pictures()[0].sprite->record->visible);
  EXPECT_EQ(Text(c.AlternativeLines()[0]).visible, 1);
  Frame(0.05f);
  Frame(0.05f);
  // The position has not changed since before the key, so the very frame that switched did not
  // move the credits either.
  EXPECT_EQ(c.Lines()[0].position, before) << "the credits wait while the other text shows";
  EXPECT_LT(c.AlternativeLines()[0].position, 1.1f);
  Press(plat::keys::K);
  EXPECT_FALSE(c.ShowsAlternative());
  EXPECT_EQ(Text(c.Lines()[0]).visible, 1);
  EXPECT_EQ(Text(c.AlternativeLines()[0]).visible, 0);
  EXPECT_LT(c.Lines()[0].position, before);
  // Switching back scrolls within the same frame, here by one key press's 0.016 s.
  EXPECT_FLOAT_EQ(c.Lines()[0].position, before - 0.075f * 0.016f);
}

TEST_F(CreditsTest, EachVisitIsFreshAndLeavesNothingBehind) {
  WriteCredits("Head\n[IMG]\n10\n10\na.png\n[/IMG]\n");
  // The count is taken with the menu up and the credits not yet open. Open() does both in one go,
  // so this test starts and presses the keys itself.
  const std::size_t textsBefore = [&] {
    Start();
    return CObjectRegistry::GetInstance()->Texts().size();
  }();
  CMainMenuState::GetInstance().SetSelectedRow(CMainMenuState::kCredits);
  Press(plat::keys::Enter);
  ASSERT_NE(CCreditsState::Current(), nullptr);
  // Leaving from the alternative text checks that the hidden credits lines are freed as well as
  // the shown ones.
  Press(plat::keys::K);
  Press(plat::keys::Space);
  EXPECT_EQ(CCreditsState::Current(), nullptr);
  EXPECT_EQ(game_->TopState(), &CMainMenuState::GetInstance());
  EXPECT_EQ(CObjectRegistry::GetInstance()->Texts().size(), textsBefore);
  // The menu still has its credits row selected, so Enter alone opens a second visit.
  Press(plat::keys::Enter);
  ASSERT_NE(CCreditsState::Current(), nullptr);
  EXPECT_FALSE(CCreditsState::Current()->ShowsAlternative());
  EXPECT_FLOAT_EQ(CCreditsState::Current()->Lines()[0].start, 1.1f);
}

TEST_F(CreditsTest, LeavingTheTableAfterAWinRollsTheCredits) {
  WriteCredits("Head\n");
  Start();
  CHighScoresState::GetInstance().SetRollCredits(true);
  game_->PushState(&CHighScoresState::GetInstance());
  Press(plat::keys::Escape);
  ASSERT_NE(CCreditsState::Current(), nullptr);
  EXPECT_EQ(game_->TopState(), CCreditsState::Current());
  // Opening the credits uses the request up; otherwise the next look at the table would roll them
  // again.
  EXPECT_FALSE(CHighScoresState::GetInstance().RollCredits());
  EXPECT_FALSE(MenuRowsShown());
  Press(plat::keys::Escape);
  EXPECT_TRUE(MenuRowsShown());
}

// A text larger than the screen reads is refused whole, and the player is told which
// file the credits go without; a missing file is said nothing of, as before.
struct RefusedText {
  const char* name;
  const char* file;
  std::size_t bytes; // 0: no file
  // Whether a notice naming the file is expected.
  bool said;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages
// instead of the raw bytes.
void PrintTo(const RefusedText& c, std::ostream* out) {
  *out << c.name;
}

std::string RefusedName(const ::testing::TestParamInfo<RefusedText>& info) {
  return info.param.name;
}

class CreditsRefusedTextTest : public CreditsTest, public ::testing::WithParamInterface<RefusedText> {};

TEST_P(CreditsRefusedTextTest, IsSaidOnceAndLeftOut) {
  const RefusedText& c = GetParam();
  // Notices are gathered outside the screen and outlive it, so the count has to start from an
  // empty list.
  ClearNotedUnusableFiles();
  if (c.bytes > 0) {
    std::string text;
    while (text.size() < c.bytes) {
      text += "A long line of the credits, of names and more names\n";
    }
    // The loop overshoots by up to a line; cutting back gives the exact byte count, which matters
    // at one byte over the limit.
    text.resize(c.bytes);
    dir_.Write(std::string("Resources/Scripts/") + c.file, text);
  }
  const CCreditsState& screen = Open();
  if (c.said) {
    const bool isCredits = std::string(c.file) == "Credits.txt";
    EXPECT_TRUE(isCredits ? screen.Lines().empty() : screen.AlternativeLines().empty());
  }
  Press(plat::keys::Escape);
  Press(plat::keys::Enter); // a second visit says nothing more
  std::vector<std::string> said;
  for (const std::string& line : NotedUnusableFiles()) {
    // Only notices naming this case's file count, as others may be noted for files the test folder
    // lacks.
    if (line.find(c.file) != std::string::npos) {
      said.push_back(line);
    }
  }
  EXPECT_EQ(said.size(), c.said ? 1u : 0u);
}

// A text of more lines than a credits screen is made for (within the size a credits
// text may have) shows its first 4096 lines, and the player is told of the rest once:
// each line is a text of its own, and half a million of them held the game still for
// minutes as the screen opened and ran the memory pool dry before the last.
struct LongText {
  const char* name;
  const char* file;
};

void PrintTo(const LongText& c, std::ostream* out) {
  *out << c.name;
}

class CreditsLongTextTest : public CreditsTest, public ::testing::WithParamInterface<LongText> {};

TEST_P(CreditsLongTextTest, ShowsItsFirstLinesAndSaysSo) {
  const LongText& c = GetParam();
  constexpr std::size_t kShown = 4096;
  ClearNotedUnusableFiles();
  std::string text;
  // 5000 lines, yet under 50,000 bytes: far below a mebibyte, so the limit on lines is what acts
  // here, not the one on size.
  for (std::size_t i = 0; i < kShown + 904; ++i) {
    text += "Name " + std::to_string(i) + "\n";
  }
  dir_.Write(std::string("Resources/Scripts/") + c.file, text);
  const bool isCredits = std::string(c.file) == "Credits.txt";
  const CCreditsState& screen = Open();
  if (isCredits) {
    // The closing lines come on top of the limit, so a cut text still ends with them.
    ASSERT_EQ(screen.Lines().size(), kShown + 2) << "the first lines and the two closing ones";
    EXPECT_STREQ(Text(screen.Lines()[kShown - 1]).text, "Name 4095");
    EXPECT_STREQ(Text(screen.Lines()[kShown]).text, "Press Escape to go");
  } else {
    // The alternative text has no closing lines, so the last name shown is its last line.
    ASSERT_EQ(screen.AlternativeLines().size(), kShown);
    EXPECT_STREQ(Text(screen.AlternativeLines().back()).text, "Name 4095");
  }
  Press(plat::keys::Escape);
  EXPECT_EQ(game_->TopState(), &CMainMenuState::GetInstance());
  std::vector<std::string> said;
  for (const std::string& line : NotedUnusableFiles()) {
    if (line.find(c.file) != std::string::npos) {
      said.push_back(line);
    }
  }
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("4096"), std::string::npos) << said[0];
}

const LongText kLongTexts[] = {
    {"Credits", "Credits.txt"},
    {"Alternative", "TROLOLOLO.txt"},
};

INSTANTIATE_TEST_SUITE_P(Texts, CreditsLongTextTest, ::testing::ValuesIn(kLongTexts),
                         [](const auto& info) { return std::string(info.param.name); });

// The credits centre each line by an offset of 11 pixels a character, so the sample
// tree's face must advance about 22 pixels a character at the credits' size: each line
// of the sample credits, and each closing line, then stands whole on a screen of the
// game's first size, round its middle (as near as a face whose narrow glyphs advance
// less lets it).
TEST_F(CreditsTest, TheSampleCreditsStandRoundTheMiddleOfTheScreen) {
  std::string error;
  ASSERT_TRUE(WriteOnceAndCopy(::tools::WriteSampleMenuArt, dir_.Path(), error)) << error;
  ASSERT_TRUE(WriteOnceAndCopy(::tools::WriteSampleCredits, dir_.Path(), error)) << error;
  const std::filesystem::path fonts = dir_.Path() / "Resources/Fonts";
  const FontPage page = LoadFontPage(fonts / "Whiskey-Town-Sober.tga");
  const CFontRecord face = ReadFontFile(fonts / "Whiskey-Town-Sober.bff");
  const CCreditsState& screen = Open();
  const auto w = static_cast<float>(game_->Width());
  const auto h = static_cast<float>(game_->Height());
  ASSERT_EQ(w, 1024.0f);
  // The two closing lines alone would make 2, so more than that shows that the sample file added
  // lines.
  ASSERT_GT(screen.Lines().size(), 2u);
  for (const CCreditsState::CreditLine& line : screen.Lines()) {
    // A copy, so that setting its height leaves the screen's own record alone.
    CBitTextRecord shown = Text(line);
    shown.y = 0.5f; // where it passes on its way up
    const ScreenBox ink = DrawnInk(shown, face, page, w, h);
    ASSERT_FALSE(ink.Empty()) << shown.text;
    EXPECT_GE(ink.left, 0.0f) << '"' << shown.text << "\" at " << Describe(ink);
    EXPECT_LE(ink.right, w) << '"' << shown.text << "\" at " << Describe(ink);
    // The tolerance is about one character's advance of 22 pixels.
    EXPECT_NEAR((ink.left + ink.right) / 2.0f, w / 2.0f, 24.0f)
        << '"' << shown.text << "\" at " << Describe(ink);
  }
}

// 1024 * 1024 + 1 is one byte past the largest text accepted. 200 bytes give three whole lines and
// part of a fourth, which is read without a notice.
const RefusedText kRefused[] = {
    {"CreditsLargerThanAMebibyte", "Credits.txt", 1024 * 1024 + 1, true},
    {"AlternativeLargerThanAMebibyte", "TROLOLOLO.txt", 1024 * 1024 + 1, true},
    {"CreditsOfAFewLinesAreRead", "Credits.txt", 200, false},
    {"NoCreditsFile", "Credits.txt", 0, false},
};

INSTANTIATE_TEST_SUITE_P(Texts, CreditsRefusedTextTest, ::testing::ValuesIn(kRefused), RefusedName);

} // namespace
} // namespace quill::test
