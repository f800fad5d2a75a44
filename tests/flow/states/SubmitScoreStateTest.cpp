#include "engine/core/CGame.h"
#include "engine/render/CBitTextRecord.h"
#include "flow/menus/CMainMenuText.h"
#include "flow/menus/CPauseMenuText.h"
#include "flow/states/CCreditsState.h"
#include "flow/states/CHighScoresState.h"
#include "flow/states/CMainMenuState.h"
#include "flow/states/CSubmitScoreState.h"
#include "platform/input/KeyCodes.h"
#include "support/engine/RecordingState.h"
#include "support/flow/HighScoreReplyText.h"
#include "support/flow/HighScoreScreenFixture.h"
#include "support/platform/HangingNameLookup.h"
#include "support/platform/LoopbackServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quill::test {
namespace {

using Entry = CSubmitScoreState;
namespace keys = plat::keys;

CSubmitScoreState& NameEntry() {
  return CSubmitScoreState::GetInstance();
}

CMainMenuState& Menu() {
  return CMainMenuState::GetInstance();
}

bool MenuRowsVisible() {
  bool all = !Menu().Rows().empty();
  for (const CMainMenuText* row : Menu().Rows()) {
    all = all && row->record->visible != 0;
  }
  return all;
}

// One key typed, with or without Shift held.
struct Stroke {
  std::uint8_t key;
  bool shift = false;
};

std::vector<Stroke> Repeat(std::uint8_t key, int times) {
  return std::vector<Stroke>(static_cast<std::size_t>(times), Stroke{key});
}

class NameEntryTest : public HighScoreScreenTest {
protected:
  // Every request is answered with the good table, which the submitted score entered.
  void SetUp() override {
    HighScoreScreenTest::SetUp();
    UseServer(LoopbackScoreServer(server_.Port()));
  }

  // The game as the won last level leaves it: the main menu with name entry over it.
  void OpenAfterWin(std::int32_t score) {
    playState_.onExit = [score] { CSubmitScoreState::EnterAfterWin(score); };
    Start(&playState_);
    game_->PopState(&playState_);
    ASSERT_EQ(game_->States(), (PoolVector<IGameState*>{&Menu(), &NameEntry()}));
  }

  void Type(const std::vector<Stroke>& strokes) {
    for (const Stroke& s : strokes) {
      if (s.shift) {
        Feed().Key(keys::LeftShift, true);
        Frame();
      }
      Press(s.key);
      if (s.shift) {
        Feed().Key(keys::LeftShift, false);
        Frame();
      }
    }
  }

  std::string EntryLine(std::size_t line) const { return TextOf(NameEntry().Texts().at(line)); }

  LoopbackServer server_{
      2, [](const std::string&) { return LoopbackAnswer::Reply(ReplyText(GoodRows(), true)); }};
};

TEST_F(NameEntryTest, TheWonLastLevelOpensNameEntryOverTheMenu) {
  game_->SetMusicCode(3);
  OpenAfterWin(1234);
  EXPECT_NE(std::find(log_.begin(), log_.end(), "Play.Exit"), log_.end());
  EXPECT_EQ(NameEntry().Score(), 1234);
  EXPECT_TRUE(Table().RollCredits());
  EXPECT_EQ(game_->MusicCode(), 1u);
  for (const CMainMenuText* row : Menu().Rows()) {
    EXPECT_EQ(row->record->visible, 0);
  }
  ASSERT_EQ(NameEntry().Texts().size(), static_cast<std::size_t>(Entry::kTextCount));
  const float xs[] = {0.1f, 0.1f, 0.1f};
  const float ys[] = {0.1f, 0.1f + 48.0f / 768.0f, 0.1f + 3.0f * 48.0f / 768.0f};
  for (std::size_t i = 0; i < Entry::kTextCount; ++i) {
    SCOPED_TRACE(i);
    const CBitTextRecord& r = *NameEntry().Texts()[i]->record;
    EXPECT_FLOAT_EQ(r.x, xs[i]);
    EXPECT_FLOAT_EQ(r.y, ys[i]);
    EXPECT_EQ(r.size, 30.0f * game_->Scale2DX());
    EXPECT_NE(r.visible, 0);
  }
  Frame();
  EXPECT_EQ(EntryLine(Entry::kPromptLine), "Enter Your Name:");
  EXPECT_EQ(EntryLine(Entry::kNameLine), "");
  EXPECT_EQ(EntryLine(Entry::kHintLine), "Press Enter when done");

  // A name, the table, and leaving it: the credits roll over the menu, the flag is
  // spent, and leaving the credits brings the menu back.
  Type({{keys::A}, {keys::N}, {keys::N}});
  EXPECT_EQ(EntryLine(Entry::kNameLine), "ann");
  Press(keys::Enter);
  EXPECT_EQ(game_->States(), (PoolVector<IGameState*>{&Menu(), &Table()}));
  EXPECT_TRUE(NameEntry().Texts().empty());
  FinishExchange();
  EXPECT_EQ(Line(CHighScoresState::kStatusLine), "Online Leaderboard");
  EXPECT_TRUE(LineVisible(CHighScoresState::kHighScoreLine));
  EXPECT_EQ(RequestHolding(server_, "Submit=1"), SentRequest(HighScoreSubmission{"ann", 1234}));
  Press(keys::Escape);
  ASSERT_NE(CCreditsState::Current(), nullptr);
  EXPECT_EQ(game_->States(), (PoolVector<IGameState*>{&Menu(), CCreditsState::Current()}));
  EXPECT_FALSE(Table().RollCredits());
  EXPECT_FALSE(MenuRowsVisible());
  Press(keys::Escape);
  EXPECT_EQ(game_->States(), (PoolVector<IGameState*>{&Menu()}));
  EXPECT_TRUE(MenuRowsVisible());
}

TEST_F(NameEntryTest, EscapeLeavesWithoutSubmitting) {
  OpenAfterWin(99);
  Type({{keys::B}, {keys::O}});
  Press(keys::Escape);
  EXPECT_EQ(game_->States(), (PoolVector<IGameState*>{&Menu()}));
  EXPECT_TRUE(MenuRowsVisible());
  EXPECT_TRUE(NameEntry().Texts().empty());
  EXPECT_TRUE(server_.Connections().empty());
}

// Name entry left with Escape is not the way to the table from the win: the table the
// menu opens later leads back to the menu, and no credits roll over it.
TEST_F(NameEntryTest, EscapeLeavesNoCreditsForALaterTableFromTheMenu) {
  OpenAfterWin(99);
  Press(keys::Escape);
  ASSERT_EQ(game_->States(), (PoolVector<IGameState*>{&Menu()}));
  EXPECT_FALSE(Table().RollCredits());
  Menu().SetSelectedRow(CMainMenuState::kHighScores);
  Press(keys::Enter);
  ASSERT_EQ(game_->TopState(), &Table());
  Press(keys::Escape);
  EXPECT_EQ(game_->States(), (PoolVector<IGameState*>{&Menu()}));
  EXPECT_EQ(CCreditsState::Current(), nullptr);
  EXPECT_TRUE(MenuRowsVisible());
}

// Keys typed, then Return: the name shown, and either the name submitted (escaped) or
// the message shown in place of the hint.
struct TypedCase {
  const char* name;
  std::vector<Stroke> strokes;
  std::string shown;
  bool accepted;
  std::string escapedOrMessage;
};

void PrintTo(const TypedCase& c, std::ostream* out) {
  *out << c.name;
}

class NameEntryTypedTest : public NameEntryTest, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(NameEntryTypedTest, SubmitsTheEscapedNameOrSaysWhyNot) {
  const TypedCase& k = GetParam();
  constexpr std::int32_t kScore = 42;
  OpenAfterWin(kScore);
  Type(k.strokes);
  Press(keys::Enter);
  if (!k.accepted) {
    ASSERT_EQ(game_->TopState(), &NameEntry());
    EXPECT_EQ(EntryLine(Entry::kNameLine), k.shown);
    EXPECT_EQ(EntryLine(Entry::kHintLine), k.escapedOrMessage);
    EXPECT_TRUE(NameEntry().ShowsMessage());
    EXPECT_TRUE(server_.Connections().empty());
    return;
  }
  ASSERT_EQ(game_->TopState(), &Table());
  EXPECT_EQ(NameEntry().Name(), k.shown);
  EXPECT_EQ(NameEntry().EscapedName(), k.escapedOrMessage);
  FinishExchange();
  const std::string sent = SentRequest(HighScoreSubmission{k.escapedOrMessage, kScore});
  EXPECT_EQ(RequestHolding(server_, "Submit=1"), sent);
  EXPECT_NE(sent.find("?Name=" + k.escapedOrMessage + "&Score=42&Auth="), std::string::npos);
}

const TypedCase kTyped[] = {
    {"Bob", {{keys::B, true}, {keys::O}, {keys::B}}, "bob", true, "bob"},
    {"BlankInside", {{keys::A}, {keys::Space}, {keys::B}}, "a b", true, "a%20b"},
    {"ShiftWithOne", {{keys::Digit1, true}}, "!", true, "%21"},
    {"ShiftedPunctuation",
     {{keys::Digit9, true}, {keys::Slash, true}, {keys::Digit0, true}},
     "(?)",
     true,
     "%28%3F%29"},
    {"SeventeenthCharacterIgnored", Repeat(keys::Z, 17), std::string(16, 'z'), true, std::string(16, 'z')},
    {"BackspaceOnAnEmptyName", {{keys::Backspace}, {keys::X}}, "x", true, "x"},
    {"BackspaceRemovesTheLast", {{keys::X}, {keys::Y}, {keys::Backspace}}, "x", true, "x"},
    {"EmptyName", {}, "", true, ""},
    {"InvalidSymbol", {{keys::A}, {keys::Apostrophe, true}}, "a\"", false, "Invalid Symbol: \""},
    {"Profanity",
     {{keys::X}, {keys::P, true}, {keys::O}, {keys::R}, {keys::N}},
     "xporn",
     false,
     "Profanity Detected: porn"},
};

INSTANTIATE_TEST_SUITE_P(Names, NameEntryTypedTest, ::testing::ValuesIn(kTyped),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NameEntryTest, AMessageStaysTwoSecondsThenTheHintReturns) {
  OpenAfterWin(7);
  Type({{keys::Comma, true}});
  Press(keys::Enter);
  ASSERT_EQ(EntryLine(Entry::kHintLine), "Invalid Symbol: <");
  // The game's frames are 50 ms at most: 1.9 s, then 2.1 s after the message came.
  for (int i = 0; i < 38; ++i) {
    Frame(CGame::kMaxFrameTime);
  }
  EXPECT_EQ(EntryLine(Entry::kHintLine), "Invalid Symbol: <");
  EXPECT_TRUE(NameEntry().ShowsMessage());
  for (int i = 0; i < 4; ++i) {
    Frame(CGame::kMaxFrameTime);
  }
  EXPECT_FALSE(NameEntry().ShowsMessage());
  Frame();
  EXPECT_EQ(EntryLine(Entry::kHintLine), "Press Enter when done");
  // Typing goes on: the refused character is taken back and the name goes through.
  Type({{keys::Backspace}, {keys::K}});
  Press(keys::Enter);
  EXPECT_EQ(game_->TopState(), &Table());
  EXPECT_EQ(NameEntry().EscapedName(), "k");
}

// How the player leaves the table right after submitting, while the submission still
// waits for its name lookup: the score must reach the service all the same.
struct LeaveAtOnceCase {
  const char* name;
  enum class Way { Key, Quit } way;
  std::uint8_t key = 0;
};

void PrintTo(const LeaveAtOnceCase& c, std::ostream* out) {
  *out << c.name;
}

class NameEntryLeftAtOnceTest : public NameEntryTest,
                                public ::testing::WithParamInterface<LeaveAtOnceCase> {};

TEST_P(NameEntryLeftAtOnceTest, StillDeliversTheScore) {
  const LeaveAtOnceCase& c = GetParam();
  {
    HangingNameLookup nameServer;
    HighScoreServer where = LoopbackScoreServer(server_.Port());
    where.hostName = "scores.example.test";
    where.resolveTimeoutMs = 120000;
    UseServer(where);
    OpenAfterWin(1234);
    Type({{keys::A}, {keys::N}, {keys::N}});
    Press(keys::Enter);
    ASSERT_EQ(game_->TopState(), &Table());
    // The submission cannot send before the lookup is released; the fetch it replaced may
    // or may not have begun its own lookup.
    ASSERT_TRUE(nameServer.WaitUntilAsked(1));
    if (c.way == LeaveAtOnceCase::Way::Key) {
      Press(c.key);
      EXPECT_NE(game_->TopState(), &Table());
    } else {
      game_->Shutdown();
      started_ = false;
    }
    nameServer.Release();
    EXPECT_EQ(RequestHolding(server_, "Submit=1"), SentRequest(HighScoreSubmission{"ann", 1234}));
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, NameEntryLeftAtOnceTest,
                         ::testing::Values(LeaveAtOnceCase{"Escape", LeaveAtOnceCase::Way::Key, keys::Escape},
                                           LeaveAtOnceCase{"ReturnAgain", LeaveAtOnceCase::Way::Key,
                                                           keys::Enter},
                                           LeaveAtOnceCase{"QuitTheGame", LeaveAtOnceCase::Way::Quit}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quill::test
