#include "engine/core/CGame.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/render/C2DRenderInstance.h"
#include "engine/render/CBitTextRecord.h"
#include "flow/highscores/HighScoreReply.h"
#include "flow/menus/CMainMenuText.h"
#include "flow/menus/CPauseMenuText.h"
#include "flow/states/CHighScoresState.h"
#include "flow/states/CMainMenuState.h"
#include "platform/input/KeyCodes.h"
#include "support/flow/HighScoreReplyText.h"
#include "support/flow/HighScoreScreenFixture.h"
#include "support/platform/HangingNameLookup.h"
#include "support/platform/LoopbackServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace quill::test {
namespace {

using Screen = CHighScoresState;

CMainMenuState& Menu() {
  return CMainMenuState::GetInstance();
}

// True only if there is at least one row and none of them is hidden.
bool MenuRowsVisible() {
  for (const CMainMenuText* row : Menu().Rows()) {
    if (row->record->visible == 0) {
      return false;
    }
  }
  // With no rows the loop finds nothing wrong, so an empty menu has to be turned down here or it
  // would count as visible.
  return !Menu().Rows().empty();
}

// Not the opposite of MenuRowsVisible: with some rows shown and others hidden, or with no rows,
// both return false. A test that wants the menu gone has to ask this one.
bool MenuRowsHidden() {
  for (const CMainMenuText* row : Menu().Rows()) {
    if (row->record->visible != 0) {
      return false;
    }
  }
  return !Menu().Rows().empty();
}

class HighScoresScreenTest : public HighScoreScreenTest {
protected:
  // Opens the screen by the main menu's "High Scores" row.
  void OpenFromMenu() {
    Menu().SetSelectedRow(CMainMenuState::kHighScores);
    Press(plat::keys::Enter);
    // An ASSERT in a helper ends the helper and not the test, so after a failed opening the
    // caller's own checks still run and fail too.
    ASSERT_EQ(game_->TopState(), &Table());
  }

  // Covers the table's name and score texts alone; the status, "Try Again Later" and high score
  // lines are checked apart from them.
  void ExpectRowsVisible(bool visible) {
    for (std::size_t i = 0; i < Screen::kRowTextCount; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(LineVisible(i), visible);
    }
  }
};

TEST_F(HighScoresScreenTest, TheMenuRowOpensTheTableWhichEscapeLeaves) {
  LoopbackServer server({LoopbackAnswer::Reply(ReplyText(GoodRows()))});
  UseServer(LoopbackScoreServer(server.Port()));
  Start();
  // Any code but 1 would do: the check for 1 below then passes only if opening the table changed
  // it.
  game_->SetMusicCode(3);
  // Taken before the table opens, so the same number serves twice: the count must be higher by the
  // screen's texts while it is open and back to this after Escape.
  const std::size_t textsBefore = CObjectRegistry::GetInstance()->Texts().size();
  OpenFromMenu();
  EXPECT_EQ(game_->States(), (PoolVector<IGameState*>{&Menu(), &Table()}));
  EXPECT_TRUE(MenuRowsHidden());
  EXPECT_FALSE(Menu().Cursor().record->visible);
  EXPECT_EQ(game_->MusicCode(), 1u);
  const std::vector<std::uint32_t> posts = TakePosts();
  // front() and back() of an empty vector are undefined, so the test has to stop here if nothing
  // was posted.
  ASSERT_FALSE(posts.empty());
  EXPECT_EQ(posts.front(), kChooseEvent);
  EXPECT_EQ(posts.back(), kMenuMusicEvent);

  // The 23 texts where they belong.
  ASSERT_EQ(Table().Texts().size(), static_cast<std::size_t>(Screen::kTextCount));
  EXPECT_EQ(CObjectRegistry::GetInstance()->Texts().size(), textsBefore + Screen::kTextCount);
  for (std::size_t row = 0; row < kHighScoreRows; ++row) {
    SCOPED_TRACE(row);
    // Rows are 48 pixels apart on a 768 pixel high layout, starting at 0.2 of the height. Row 9
    // gives 0.2 + 432 / 768 = 0.7625.
    const float y = 0.2f + 48.0f * static_cast<float>(row) / 768.0f;
    // Names and scores alternate in one list: row 3 has its name at index 6 and its score at index
    // 7.
    const CBitTextRecord& name = *Table().Texts()[2 * row]->record;
    const CBitTextRecord& score = *Table().Texts()[2 * row + 1]->record;
    EXPECT_FLOAT_EQ(name.x, 0.25f);
    EXPECT_FLOAT_EQ(name.y, y);
    EXPECT_FLOAT_EQ(score.x, 0.75f);
    EXPECT_FLOAT_EQ(score.y, y);
    EXPECT_EQ(name.size, 30.0f * game_->Scale2DX());
    EXPECT_EQ(name.spacing, 7.0f * game_->Scale2DY());
    EXPECT_GE(name.font, 0);
  }
  const CBitTextRecord& got = *Table().Texts()[Screen::kHighScoreLine]->record;
  EXPECT_STREQ(got.text, "You got a high score!");
  EXPECT_FLOAT_EQ(got.x, 0.25f);
  // 528 is eleven row steps of 48, which puts the line at 0.2 + 0.6875 = 0.8875, below the last
  // row at 0.7625.
  EXPECT_FLOAT_EQ(got.y, 0.2f + 528.0f / 768.0f);
  EXPECT_EQ((std::vector<float>(got.tint, got.tint + 4)), (std::vector<float>{1.0f, 1.0f, 0.0f, 1.0f}));
  EXPECT_EQ(got.visible, 0);
  const CBitTextRecord& again = *Table().Texts()[Screen::kTryAgainLine]->record;
  EXPECT_STREQ(again.text, "Try Again Later");
  EXPECT_FLOAT_EQ(again.x, 0.1f);
  // One row step below the status line: 0.1 + 0.0625 = 0.1625.
  EXPECT_FLOAT_EQ(again.y, 0.1f + 48.0f / 768.0f);
  const CBitTextRecord& status = *Table().Texts()[Screen::kStatusLine]->record;
  EXPECT_FLOAT_EQ(status.x, 0.1f);
  EXPECT_FLOAT_EQ(status.y, 0.1f);

  // The reply's rows, once it is in.
  FinishExchange();
  EXPECT_EQ(Line(Screen::kStatusLine), "Online Leaderboard");
  for (std::size_t row = 0; row < kHighScoreRows; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(Line(2 * row), GoodRowName(row));
    EXPECT_EQ(Line(2 * row + 1), std::to_string(GoodRowScore(row)));
  }
  ExpectRowsVisible(true);
  EXPECT_FALSE(LineVisible(Screen::kHighScoreLine));
  EXPECT_FALSE(LineVisible(Screen::kTryAgainLine));
  // A plain fetch sends Submit=0 and carries no submission, hence the nullopt.
  EXPECT_EQ(RequestHolding(server, "Submit=0"), SentRequest(std::nullopt));

  Press(plat::keys::Escape);
  EXPECT_EQ(game_->States(), (PoolVector<IGameState*>{&Menu()}));
  // The whole list is compared, so the exchange that ended since the last TakePosts must not have
  // posted an event of its own.
  EXPECT_EQ(TakePosts(), (std::vector<std::uint32_t>{kBackEvent}));
  EXPECT_TRUE(MenuRowsVisible());
  EXPECT_TRUE(Menu().Cursor().record->visible);
  EXPECT_TRUE(Table().Texts().empty());
  EXPECT_EQ(CObjectRegistry::GetInstance()->Texts().size(), textsBefore);
}

// Keys that leave the table, and one that does not.
struct LeaveCase {
  const char* name;
  std::uint8_t key;
  bool leaves;
};

class HighScoresLeaveTest : public HighScoresScreenTest, public ::testing::WithParamInterface<LeaveCase> {};

// GoogleTest finds this by its name and the argument's type, and prints the case's name in a
// failure in place of the struct's bytes.
void PrintTo(const LeaveCase& c, std::ostream* out) {
  *out << c.name;
}

// The refused connection brings the exchange to its end without a server, so the keys are tried on
// a table that shows an error.
TEST_P(HighScoresLeaveTest, OnlyEscapeReturnAndSpaceLeave) {
  const UnlistenedPort refused;
  UseServer(LoopbackScoreServer(refused.Port()));
  Start();
  OpenFromMenu();
  FinishExchange();
  Press(GetParam().key);
  // Both sides are bools, so one line covers both kinds of key: for "Letter" the menu must not be
  // on top, and the test fails if it is.
  EXPECT_EQ(game_->TopState() == &Menu(), GetParam().leaves);
  EXPECT_EQ(MenuRowsVisible(), GetParam().leaves);
}

INSTANTIATE_TEST_SUITE_P(Keys, HighScoresLeaveTest,
                         ::testing::Values(LeaveCase{"Escape", plat::keys::Escape, true},
                                           LeaveCase{"Return", plat::keys::Enter, true},
                                           LeaveCase{"Space", plat::keys::Space, true},
                                           LeaveCase{"Letter", plat::keys::A, false},
                                           LeaveCase{"Backspace", plat::keys::Backspace, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// What the screen shows for an exchange with a server that answers or fails this way.
struct ShownCase {
  const char* name;
  // Picks the server the test sets up: one that plays `answer`, a port nobody listens on, or a
  // host name that does not resolve. `answer` is used by the first kind only.
  enum class Server { Answers, Refuses, Unresolved } server;
  LoopbackAnswer answer;
  // Also the longest a silent server can hold the test up, which is why that case has 300 and the
  // others 5000. The Unresolved branch does not pass it on.
  std::uint32_t receiveTimeoutMs;
  const char* status; // "Online Leaderboard" when the table is shown
  // With the table shown: the first row's name and score texts, and "You got a high score!".
  std::string firstName = {};
  std::string firstScore = {};
  bool newHighScore = false;
};

// The row goes into the reply as it stands, so it has to bring its own tab and newline; leaving
// them out is how a malformed row is made.
std::vector<std::string> RowsWithFirst(const std::string& row) {
  std::vector<std::string> rows = GoodRows();
  rows[0] = row;
  return rows;
}

// Index 5 has five good rows before it, so a bad row here also shows that a reply which starts
// well does not leave half a table on the screen.
std::vector<std::string> RowsWithSixth(const std::string& row) {
  std::vector<std::string> rows = GoodRows();
  rows[5] = row;
  return rows;
}

// Must stay above kShown, whose initialiser reads it: variables of one file are initialised in the
// order they are defined.
const std::string kLongName(300, 'n');

// Cases with an error status leave the last members at their defaults. -2147483648 is the lowest
// 32-bit score and must be shown, while 4294967296 is 2^32 and must spoil the whole reply. The
// zero byte row gives its length, 7, since a string made from the bare literal would end at the
// zero. A name of 300 letters is shown as its first 99.
const ShownCase kShown[] = {
    {"TenGoodRows", ShownCase::Server::Answers, LoopbackAnswer::Reply(ReplyText(GoodRows())), 5000,
     "Online Leaderboard", "player0", "10000"},
    {"HighScoreGot", ShownCase::Server::Answers, LoopbackAnswer::Reply(ReplyText(GoodRows(), true)), 5000,
     "Online Leaderboard", "player0", "10000", true},
    {"ScoreWithExtraCharacters", ShownCase::Server::Answers,
     LoopbackAnswer::Reply(ReplyText(RowsWithFirst("Ann\t1500 extra\n"))), 5000, "Online Leaderboard", "Ann",
     "1500"},
    {"NegativeScore", ShownCase::Server::Answers,
     LoopbackAnswer::Reply(ReplyText(RowsWithFirst("Low\t-5\n"))), 5000, "Online Leaderboard", "Low", "-5"},
    {"LongestScore", ShownCase::Server::Answers,
     LoopbackAnswer::Reply(ReplyText(RowsWithFirst("Min\t-2147483648\n"))), 5000, "Online Leaderboard", "Min",
     "-2147483648"},
    {"NameLongerThanAText", ShownCase::Server::Answers,
     LoopbackAnswer::Reply(ReplyText(RowsWithFirst(kLongName + "\t7\n"))), 5000, "Online Leaderboard",
     std::string(99, 'n'), "7"},
    {"ReplyInOneBytePieces", ShownCase::Server::Answers,
     LoopbackAnswer::Reply(ReplyText(GoodRows(), true), 1, std::chrono::milliseconds(1)), 5000,
     "Online Leaderboard", "player0", "10000", true},
    {"ScoreBeyond32Bits", ShownCase::Server::Answers,
     LoopbackAnswer::Reply(ReplyText(RowsWithSixth("Big\t4294967296\n"))), 5000, "Error: Invalid Response"},
    {"SixthNameAZeroByte", ShownCase::Server::Answers,
     LoopbackAnswer::Reply(ReplyText(RowsWithSixth(std::string("\0\t5000\n", 7)))), 5000,
     "Error: Invalid Response"},
    {"SixthRowWithoutTab", ShownCase::Server::Answers,
     LoopbackAnswer::Reply(ReplyText(RowsWithSixth("player5 5000\n"))), 5000, "Error: Invalid Response"},
    {"NoMarkers", ShownCase::Server::Answers,
     LoopbackAnswer::Reply("HTTP/1.0 404 Not Found\r\n\r\nnothing\n"), 5000, "Error: Invalid Response"},
    {"TableBeyondTheReadLimit", ShownCase::Server::Answers,
     LoopbackAnswer::Reply("X-Padding: " + std::string(2100, 'p') + "\r\n" + ReplyText(GoodRows())), 5000,
     "Error: Invalid Response"},
    {"MegabyteOfGarbage", ShownCase::Server::Answers, LoopbackAnswer::Reply(std::string(1 << 20, '\x07')),
     5000, "Error: Invalid Response"},
    {"ServerClosesAtOnce", ShownCase::Server::Answers, LoopbackAnswer::CloseAtOnce(), 5000,
     "Error: Invalid Response"},
    {"ServerStaysSilent", ShownCase::Server::Answers, LoopbackAnswer::Silent(), 300,
     "Error: Invalid Response"},
    {"ConnectionRefused", ShownCase::Server::Refuses, {}, 5000, "Error: connect()"},
    {"NameUnderInvalid", ShownCase::Server::Unresolved, {}, 5000, "Error: DNS Resolve"},
};

void PrintTo(const ShownCase& c, std::ostream* out) {
  *out << c.name;
}

class HighScoresShownTest : public HighScoresScreenTest, public ::testing::WithParamInterface<ShownCase> {};

TEST_P(HighScoresShownTest, ShowsTheTableOrWhyNot) {
  const ShownCase& k = GetParam();
  // Filled for the Answers cases only; it lives to the end of the test, so the port stays open
  // through the whole exchange.
  std::optional<LoopbackServer> server;
  UnlistenedPort refused;
  if (k.server == ShownCase::Server::Answers) {
    server.emplace(std::vector<LoopbackAnswer>{k.answer});
    UseServer(LoopbackScoreServer(server->Port(), k.receiveTimeoutMs));
  } else if (k.server == ShownCase::Server::Refuses) {
    UseServer(LoopbackScoreServer(refused.Port(), k.receiveTimeoutMs));
  } else {
    // Starts from settings that are otherwise complete and changes the name alone. The top-level
    // domain "invalid" is reserved and never resolves, so the lookup is what fails.
    HighScoreServer unresolved = LoopbackScoreServer(refused.Port());
    unresolved.hostName = "scores.quillmere.invalid";
    UseServer(unresolved);
  }
  Start();
  OpenFromMenu();
  FinishExchange();
  EXPECT_EQ(Line(Screen::kStatusLine), k.status);
  const bool table = std::string(k.status) == "Online Leaderboard";
  ExpectRowsVisible(table);
  // The two always disagree: a table without the line, or an error with it.
  EXPECT_EQ(LineVisible(Screen::kTryAgainLine), !table);
  EXPECT_EQ(LineVisible(Screen::kHighScoreLine), k.newHighScore);
  if (table) {
    EXPECT_EQ(Line(0), k.firstName);
    EXPECT_EQ(Line(1), k.firstScore);
    // Text 19 is 2 * 9 + 1, the last row's score. The cases that show a table alter the first row
    // at most, so this one must still be the good one.
    EXPECT_EQ(Line(19), std::to_string(GoodRowScore(9)));
  }
  // The screen stays usable: it keeps what it shows, and Escape returns to the menu.
  Frame();
  // The result must outlast the frame in which it came in.
  EXPECT_EQ(Line(Screen::kStatusLine), k.status);
  Press(plat::keys::Escape);
  EXPECT_EQ(game_->TopState(), &Menu());
  EXPECT_TRUE(MenuRowsVisible());
}

INSTANTIATE_TEST_SUITE_P(Exchanges, HighScoresShownTest, ::testing::ValuesIn(kShown),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HighScoresScreenTest, AReplyInBeforeTheFirstFrameShowsNoTryAgain) {
  LoopbackServer server({LoopbackAnswer::Reply(ReplyText(GoodRows()))});
  UseServer(LoopbackScoreServer(server.Port()));
  Start();
  // Pushed straight onto the game and not opened by a key, so the line is seen as Enter leaves it,
  // before a frame had the chance to hide it.
  game_->PushState(&Table());
  EXPECT_TRUE(LineVisible(Screen::kTryAgainLine)); // as it was made
  FinishExchange();
  EXPECT_EQ(Line(Screen::kStatusLine), "Online Leaderboard");
  ExpectRowsVisible(true);
  EXPECT_FALSE(LineVisible(Screen::kTryAgainLine));
}

TEST_F(HighScoresScreenTest, LeavingMidExchangeStopsTheWorkerWhichReportsNothing) {
  LoopbackServer server({LoopbackAnswer::Silent()});
  // A receive that was not woken would wait out this minute, and the check for a finished worker
  // after Escape would fail.
  UseServer(LoopbackScoreServer(server.Port(), 60000));
  Start();
  OpenFromMenu();
  WaitUntilConnected(server);
  EXPECT_EQ(Line(Screen::kStatusLine), "Connected! Retrieving...");
  EXPECT_FALSE(LineVisible(Screen::kTryAgainLine));
  ExpectRowsVisible(false);
  Press(plat::keys::Escape);
  // The worker is gone (its receive woke at once), and wrote nothing after it was left.
  EXPECT_TRUE(Table().Exchange().WaitForExchange(0));
  EXPECT_EQ(game_->TopState(), &Menu());
  // Still the value from before the player left. Had the woken receive been reported as a failure,
  // an error would stand here.
  EXPECT_EQ(Table().Exchange().Status(), HighScoreStatus::Connected);
  EXPECT_TRUE(Table().Exchange().BusyOrFailed());
  ASSERT_TRUE(server.WaitForConnections(1));
  EXPECT_EQ(server.Connections()[0].ending, LoopbackEnding::ClientClosed);

  // Back again: a fresh fetch, from "Connecting...".
  const UnlistenedPort refused;
  // Changed while the table is closed. The "Error: connect()" at the end proves that the second
  // opening used these settings and did not keep the earlier "Connected!" text.
  Table().UseServer(LoopbackScoreServer(refused.Port()));
  OpenFromMenu();
  FinishExchange();
  EXPECT_EQ(Line(Screen::kStatusLine), "Error: connect()");
}

TEST_F(HighScoresScreenTest, ASubmissionReplacesAFetchThatWaitsOnASilentServer) {
  // Answers by what is asked and not by the order of connections: the fetch is left hanging, the
  // submission gets a table with a new high score.
  LoopbackServer server(2, [](const std::string& request) {
    return request.find("Submit=1") != std::string::npos ? LoopbackAnswer::Reply(ReplyText(GoodRows(), true))
                                                         : LoopbackAnswer::Silent();
  });
  UseServer(LoopbackScoreServer(server.Port(), 60000));
  Start();
  OpenFromMenu();
  WaitUntilConnected(server);
  // Called while the first worker still waits for its reply, which the server will never send; the
  // new worker can only finish if the old one is given up.
  Table().StartWorker("a%20b", 42);
  FinishExchange();
  EXPECT_EQ(Line(Screen::kStatusLine), "Online Leaderboard");
  ExpectRowsVisible(true);
  EXPECT_TRUE(LineVisible(Screen::kHighScoreLine));
  ASSERT_TRUE(server.WaitForConnections(2));
  const std::vector<LoopbackConnection> connections = server.Connections();
  EXPECT_EQ(connections[0].request, SentRequest(std::nullopt));
  EXPECT_EQ(connections[0].ending, LoopbackEnding::ClientClosed);
  EXPECT_EQ(connections[1].request, SentRequest(HighScoreSubmission{"a%20b", 42}));
  // The name is passed already escaped and must go out unchanged. Escaping it again would send
  // a%2520b.
  EXPECT_NE(connections[1].request.find("Name=a%20b&Score=42&"), std::string::npos);
}

TEST_F(HighScoresScreenTest, GameShutdownWhileTheScreenWaitsStopsTheWorker) {
  LoopbackServer server({LoopbackAnswer::Silent()});
  UseServer(LoopbackScoreServer(server.Port(), 60000));
  Start();
  OpenFromMenu();
  WaitUntilConnected(server);
  game_->Shutdown();
  // The test has shut the game down itself, so the fixture's flag is brought in line with that.
  started_ = false;
  EXPECT_TRUE(Table().Exchange().WaitForExchange(0));
  EXPECT_TRUE(Table().Texts().empty());
}

// The player leaves the table while its fetch waits on a name server that does not
// answer, comes straight back, and does it again: the fetches let go report nothing,
// and only the last one reaches the service and fills the table.
TEST_F(HighScoresScreenTest, LeavingAndComingBackTwiceWhileTheNameLookupHangs) {
  // One answer for three visits is enough, since the first two never get past the name lookup.
  LoopbackServer server({LoopbackAnswer::Reply(ReplyText(GoodRows()))});
  {
    // The block ends only after FinishExchange, so the hanging name server outlives the lookup the
    // last fetch depends on.
    HangingNameLookup nameServer;
    HighScoreServer where = LoopbackScoreServer(server.Port());
    where.hostName = "scores.example.test";
    where.resolveTimeoutMs = 120000;
    UseServer(where);
    Start();
    for (std::size_t visit = 1; visit <= 3; ++visit) {
      SCOPED_TRACE(visit);
      OpenFromMenu();
      // The count runs over the whole test: on visit 2 it waits for a second question, which
      // proves that coming back started a new lookup.
      ASSERT_TRUE(nameServer.WaitUntilAsked(visit));
      Frame();
      EXPECT_EQ(Line(Screen::kStatusLine), "Connecting...");
      if (visit < 3) {
        Press(plat::keys::Escape);
        ASSERT_EQ(game_->TopState(), &Menu());
      }
    }
    // Released with the third visit open, so if the two abandoned lookups get their answer now,
    // they must not reach the screen or the service.
    nameServer.Release();
    FinishExchange();
  }
  EXPECT_EQ(Line(Screen::kStatusLine), "Online Leaderboard");
  ExpectRowsVisible(true);
  for (std::size_t row = 0; row < kHighScoreRows; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(Line(2 * row), GoodRowName(row));
    EXPECT_EQ(Line(2 * row + 1), std::to_string(GoodRowScore(row)));
  }
  ASSERT_TRUE(server.WaitForConnections(1));
  // A second connection would mean that an abandoned fetch had gone on after its lookup.
  EXPECT_EQ(server.Connections().size(), 1u);
  Frame();
  EXPECT_EQ(Line(Screen::kStatusLine), "Online Leaderboard");
}

// The same with a server that holds the first two fetches without a word: each is woken
// and closed as the player leaves, and only the third fills the table.
TEST_F(HighScoresScreenTest, LeavingAndComingBackTwiceWhileTheServerIsSilent) {
  LoopbackServer server(
      {LoopbackAnswer::Silent(), LoopbackAnswer::Silent(), LoopbackAnswer::Reply(ReplyText(GoodRows()))});
  UseServer(LoopbackScoreServer(server.Port(), 60000));
  Start();
  for (std::size_t visit = 1; visit <= 2; ++visit) {
    SCOPED_TRACE(visit);
    OpenFromMenu();
    ASSERT_TRUE(server.WaitForRequests(visit));
    // The server can have the request before the worker's status says Connected, so the status is
    // polled, with a limit that turns a hang into a failure.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Table().Exchange().Status() != HighScoreStatus::Connected) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "never connected";
      Frame();
    }
    // The status may have changed after the last frame drew the line, so one more frame is needed
    // before reading it.
    Frame();
    EXPECT_EQ(Line(Screen::kStatusLine), "Connected! Retrieving...");
    Press(plat::keys::Escape);
    ASSERT_EQ(game_->TopState(), &Menu());
    ASSERT_TRUE(server.WaitForConnections(visit));
    // Connections are kept in order of arrival: visit 1 is index 0.
    EXPECT_EQ(server.Connections()[visit - 1].ending, LoopbackEnding::ClientClosed);
  }
  OpenFromMenu();
  FinishExchange();
  EXPECT_EQ(Line(Screen::kStatusLine), "Online Leaderboard");
  ExpectRowsVisible(true);
  EXPECT_EQ(Line(0), GoodRowName(0));
  EXPECT_EQ(Line(19), std::to_string(GoodRowScore(9)));
  ASSERT_TRUE(server.WaitForConnections(3));
  EXPECT_EQ(server.Connections().size(), 3u);
}

} // namespace
} // namespace quill::test
