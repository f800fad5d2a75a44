// The game's high-score exchange (its worker, its sockets) against the score service's
// own program on a loopback port, with a fresh database each.
#include "flow/highscores/CHighScoreExchange.h"
#include "flow/highscores/ScoreName.h"
#include "game/play/CTestingState.h"
#include "server/ScoreReply.h"
#include "server/ScoreRequest.h"
#include "support/ScoreServiceProcess.h"
#include "support/SpoiltScoreFile.h"
#include "support/TempDir.h"
#include "support/platform/HangingNameLookup.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using quill::test::LoopbackClient;
using quill::test::ScoreServiceProcess;
using quill::test::TempDir;

static_assert(kMaxServedScore == static_cast<std::int32_t>(CTestingState::kMaxScore),
              "the service takes every score a game can reach, and no more");

constexpr std::uint32_t kExchangeEndsWithinMs = 30000;

class GameAndScoreService : public testing::Test {
protected:
  void Start(const std::vector<std::string>& extra = {}, std::uint16_t port = 0) {
    service_.emplace(database_, port, extra);
    ASSERT_TRUE(service_->Ready()) << service_->Said();
  }

  HighScoreServer Server() const {
    const std::uint16_t port = service_->Port();
    return HighScoreServer{"127.0.0.1", "127.0.0.1:" + std::to_string(port), port, 5000, 10000};
  }

  // Every score the database holds, as name and score.
  std::multiset<std::pair<std::string, std::int32_t>> Stored() const {
    std::multiset<std::pair<std::string, std::int32_t>> rows;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(database_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* all = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT name, score FROM scores", -1, &all, nullptr), SQLITE_OK);
    while (sqlite3_step(all) == SQLITE_ROW) {
      rows.emplace(reinterpret_cast<const char*>(sqlite3_column_text(all, 0)), sqlite3_column_int(all, 1));
    }
    sqlite3_finalize(all);
    sqlite3_stmt* check = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
    sqlite3_finalize(check);
    sqlite3_close(db);
    return rows;
  }

  const TempDir dir_;
  const std::filesystem::path database_ = dir_ / "scores.sqlite";
  std::optional<ScoreServiceProcess> service_;
};

// The table as the screen reads it.
std::vector<std::pair<std::string, std::int32_t>> Rows(const CHighScoreExchange& exchange,
                                                       bool& newHighScore) {
  HighScoreTable table;
  EXPECT_TRUE(exchange.ReadTable(table, newHighScore, plat::kWaitInfinite));
  std::vector<std::pair<std::string, std::int32_t>> rows;
  for (const HighScoreRow& row : table) {
    rows.emplace_back(row.name, row.score);
  }
  return rows;
}

void ExpectAnswered(CHighScoreExchange& exchange) {
  ASSERT_TRUE(exchange.WaitForExchange(kExchangeEndsWithinMs));
  EXPECT_EQ(exchange.Status(), HighScoreStatus::Connected);
  EXPECT_FALSE(exchange.BusyOrFailed());
}

TEST_F(GameAndScoreService, AnEmptyTableThenThreeSubmissionsFetchedBackInOrder) {
  Start();
  CHighScoreExchange exchange(Server());
  ASSERT_TRUE(exchange.StartFetch());
  ExpectAnswered(exchange);
  bool newHighScore = true;
  const std::pair<std::string, std::int32_t> empty(kEmptyRowName, 0);
  EXPECT_EQ(Rows(exchange, newHighScore), std::vector(kHighScoreRows, empty));
  EXPECT_FALSE(newHighScore);

  // As the name entry hands them over: lower case, escaped.
  const std::pair<std::string, std::int32_t> submissions[] = {{"ann", 1500}, {"bob", 9000}, {"a b!", 4200}};
  for (const auto& [name, score] : submissions) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(exchange.StartWorker(EscapeScoreName(name), score));
    ExpectAnswered(exchange);
    Rows(exchange, newHighScore);
    EXPECT_TRUE(newHighScore) << "each of the first ten makes the table";
  }

  ASSERT_TRUE(exchange.StartFetch());
  ExpectAnswered(exchange);
  std::vector<std::pair<std::string, std::int32_t>> expected = {{"bob", 9000}, {"a b!", 4200}, {"ann", 1500}};
  expected.resize(kHighScoreRows, empty);
  EXPECT_EQ(Rows(exchange, newHighScore), expected);
  EXPECT_FALSE(newHighScore);
}

// 32 games submit 50 scores each at once; the service is killed in the middle and
// started again on its file. Every score a game saw acknowledged is in the table. A
// game tries a score again while the service is away (a player would), within a bound.
TEST_F(GameAndScoreService, ThirtyTwoGamesOfFiftyScoresLoseNoAcknowledgedScoreThroughAKill) {
  constexpr int kGames = 32;
  constexpr int kScores = 50;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  Start();
  const HighScoreServer server = Server();
  std::vector<std::vector<char>> acknowledged(kGames, std::vector<char>(kScores, 0));
  std::atomic<int> answered{0};
  std::atomic<int> refused{0};
  std::vector<std::thread> games;
  for (int game = 0; game < kGames; ++game) {
    games.emplace_back([&, game] {
      CHighScoreExchange exchange(server);
      for (int i = 0; i < kScores; ++i) {
        while (std::chrono::steady_clock::now() < giveUp) {
          exchange.StartWorker("game" + std::to_string(game), game * 1000 + i);
          if (exchange.WaitForExchange(kExchangeEndsWithinMs) &&
              exchange.Status() == HighScoreStatus::Connected && !exchange.BusyOrFailed()) {
            acknowledged[game][i] = 1;
            ++answered;
            break;
          }
          ++refused;
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
      }
    });
  }
  while (answered.load() < kGames * kScores / 4 && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const int answeredBeforeTheKill = answered.load();
  const std::uint16_t port = service_->Port();
  EXPECT_EQ(service_->Kill().signal, SIGKILL);
  Start({}, port);
  for (std::thread& game : games) {
    game.join();
  }

  EXPECT_GE(answeredBeforeTheKill, kGames * kScores / 4) << "the load had begun";
  EXPECT_LT(answeredBeforeTheKill, kGames * kScores) << "the kill came in the middle of the load";
  EXPECT_GT(refused.load(), 0) << "the kill was felt";
  EXPECT_EQ(answered.load(), kGames * kScores) << "each score was acknowledged once the service was back";
  const auto stored = Stored();
  int lost = 0;
  for (int game = 0; game < kGames; ++game) {
    for (int i = 0; i < kScores; ++i) {
      if (acknowledged[game][i] != 0 && !stored.contains({"game" + std::to_string(game), game * 1000 + i})) {
        ++lost;
      }
    }
  }
  EXPECT_EQ(lost, 0) << "of " << answered.load() << " acknowledged scores";
  // Nothing stored that no game sent (a score committed just before the kill, whose
  // answer was lost, may be stored twice once it is tried again).
  for (const auto& [name, score] : stored) {
    EXPECT_EQ(name, "game" + std::to_string(score / 1000));
    EXPECT_LT(score % 1000, kScores);
  }
}

// Another program holds the database's write lock past the service's patience: the
// service refuses the submission, and the game shows the failure, not a table or a high
// score; the submission made once the lock is gone is stored.
TEST_F(GameAndScoreService, ASubmissionTheServiceCannotStoreIsShownAsAFailure) {
  Start();
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(database_.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

  CHighScoreExchange exchange(Server());
  ASSERT_TRUE(exchange.StartWorker("dora", 800));
  ASSERT_TRUE(exchange.WaitForExchange(kExchangeEndsWithinMs));
  EXPECT_EQ(exchange.Status(), HighScoreStatus::InvalidReply);
  EXPECT_TRUE(exchange.BusyOrFailed());
  bool newHighScore = true;
  Rows(exchange, newHighScore);
  EXPECT_FALSE(newHighScore);

  ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  EXPECT_TRUE(Stored().empty());
  ASSERT_TRUE(exchange.StartWorker("dora", 800));
  ExpectAnswered(exchange);
  Rows(exchange, newHighScore);
  EXPECT_TRUE(newHighScore);
  EXPECT_EQ(Stored(), (std::multiset<std::pair<std::string, std::int32_t>>{{"dora", 800}}));
}

// The disk spoils a page of the scores under the running service, one the best ten are
// read from but a new score is not written to. The submission cannot be answered with
// the table, and the game shows it failed; the score must then not be kept, or the
// player who submits it again has it twice in the table.
TEST_F(GameAndScoreService, ASubmissionAnsweredAsFailedIsNotStored) {
  Start();
  sqlite3* editor = nullptr;
  ASSERT_EQ(sqlite3_open(database_.c_str(), &editor), SQLITE_OK);
  // The best ten come first, so their rows sit on the table's first leaf, apart from the
  // last one, where new rows go.
  std::string fill = "BEGIN;";
  for (int i = 0; i < 3000; ++i) {
    fill += "INSERT INTO scores (name, score) VALUES ('p" + std::to_string(i) + "', " +
            std::to_string(i < static_cast<int>(kHighScoreRows) ? kMaxServedScore - i : 5) + ");";
  }
  fill += "COMMIT; PRAGMA wal_checkpoint(TRUNCATE);";
  ASSERT_EQ(sqlite3_exec(editor, fill.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
      << sqlite3_errmsg(editor);
  sqlite3_close(editor);
  quill::test::SpoilFirstScoresLeaf(database_);
  ASSERT_FALSE(HasFatalFailure());

  CHighScoreExchange exchange(Server());
  ASSERT_TRUE(exchange.StartWorker("dora", 800));
  ASSERT_TRUE(exchange.WaitForExchange(kExchangeEndsWithinMs));
  EXPECT_EQ(exchange.Status(), HighScoreStatus::InvalidReply);
  EXPECT_TRUE(exchange.BusyOrFailed());

  // Read from the scores' index alone, which the spoilt page is not part of.
  sqlite3* reader = nullptr;
  ASSERT_EQ(sqlite3_open_v2(database_.c_str(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* count = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(reader, "SELECT count(*) FROM scores INDEXED BY scores_best WHERE score = 800",
                               -1, &count, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(count), SQLITE_ROW) << sqlite3_errmsg(reader);
  EXPECT_EQ(sqlite3_column_int(count, 0), 0) << "the score the player was told failed is stored";
  sqlite3_finalize(count);
  sqlite3_close(reader);
}

// A table edited by hand, its names as long as a row keeps: the game reads the whole
// answer (it reads no more than kHighScoreReplyLimit bytes of one) and shows each name
// as far as its table shows names.
TEST_F(GameAndScoreService, ATableEditedByHandWithLongNamesIsReadWhole) {
  Start();
  sqlite3* editor = nullptr;
  ASSERT_EQ(sqlite3_open(database_.c_str(), &editor), SQLITE_OK);
  std::vector<std::pair<std::string, std::int32_t>> expected;
  for (std::size_t i = 0; i < kHighScoreRows; ++i) {
    const std::string name(kHighScoreNameLength, static_cast<char>('a' + i));
    const std::int32_t score = static_cast<std::int32_t>(kMaxServedScore - i);
    const std::string insert =
        "INSERT INTO scores (name, score) VALUES ('" + name + "', " + std::to_string(score) + ")";
    ASSERT_EQ(sqlite3_exec(editor, insert.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    expected.emplace_back(name.substr(0, kHighScoreShownNameLength), score);
  }
  sqlite3_close(editor);

  CHighScoreExchange exchange(Server());
  ASSERT_TRUE(exchange.StartFetch());
  ExpectAnswered(exchange);
  bool newHighScore = true;
  EXPECT_EQ(Rows(exchange, newHighScore), expected);
  EXPECT_FALSE(newHighScore);
}

// Clients that connect and send nothing, or half a request, are waited for on their own:
// a game's fetch is answered while they still hold their connections.
TEST_F(GameAndScoreService, ClientsThatSendNothingHoldUpNobody) {
  Start({"--request-timeout-ms", "60000"});
  std::vector<std::unique_ptr<LoopbackClient>> idle;
  for (int i = 0; i < 64; ++i) {
    idle.push_back(std::make_unique<LoopbackClient>(service_->Port()));
    ASSERT_TRUE(idle.back()->Connected());
  }
  ASSERT_TRUE(idle.front()->Send("GET  /QMR_HIGH_SCORE.php?Auth="));

  CHighScoreExchange exchange(Server());
  ASSERT_TRUE(exchange.StartWorker("carol", 700));
  ExpectAnswered(exchange);
  bool newHighScore = false;
  EXPECT_EQ(Rows(exchange, newHighScore).front(), std::make_pair(std::string("carol"), 700));
  for (const auto& client : idle) {
    EXPECT_TRUE(client->StillOpen()) << "the service still waits for the idle clients' requests";
  }
}

// The player leaves the table while the submission still waits for its name lookup: the
// service stores the score all the same once the lookup answers.
TEST_F(GameAndScoreService, ASubmissionLeftBeforeItWentOutIsStored) {
  Start();
  {
    quill::test::HangingNameLookup nameServer;
    HighScoreServer where = Server();
    where.hostName = "scores.example.test";
    where.resolveTimeoutMs = 120000;
    CHighScoreExchange exchange(where);
    ASSERT_TRUE(exchange.StartWorker("erin", 900));
    ASSERT_TRUE(nameServer.WaitUntilAsked(1));
    exchange.Stop();
    nameServer.Release();
  }
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (Stored().empty() && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(Stored(), (std::multiset<std::pair<std::string, std::int32_t>>{{"erin", 900}}));
}

// Every name the name entry hands over is stored and shown with its score, however
// short, long or escaped, and every score a game can reach: an empty name (the name
// entry takes one) shows as the table's empty name, since a row's name is never empty.
struct SubmissionCase {
  const char* name;
  std::string typed; // the name as the name entry checks it
  std::int32_t score;
  std::string shown;
};

class GameAndScoreServiceSubmission : public GameAndScoreService,
                                      public testing::WithParamInterface<SubmissionCase> {};

TEST_P(GameAndScoreServiceSubmission, IsStoredAndShownInTheTable) {
  const SubmissionCase& c = GetParam();
  std::string typed = c.typed;
  const ScoreNameCheck check = CheckScoreName(typed);
  ASSERT_TRUE(check.accepted) << check.message;
  Start();
  CHighScoreExchange exchange(Server());
  ASSERT_TRUE(exchange.StartWorker(check.escaped, c.score));
  ExpectAnswered(exchange);
  bool newHighScore = false;
  EXPECT_EQ(Rows(exchange, newHighScore).front(), std::make_pair(c.shown, c.score));
  EXPECT_TRUE(newHighScore);
  EXPECT_EQ(Stored(), (std::multiset<std::pair<std::string, std::int32_t>>{{c.typed, c.score}}));
}

INSTANTIATE_TEST_SUITE_P(
    NameEntryLimits, GameAndScoreServiceSubmission,
    testing::Values(SubmissionCase{"EmptyName", "", 1200, std::string(kEmptyRowName)},
                    SubmissionCase{"SixteenCharacters", "abcdefghijklmnop", 1200, "abcdefghijklmnop"},
                    SubmissionCase{"SixteenEscapedCharacters", "%&=+#?/ []@!$,;:", 1200, "%&=+#?/ []@!$,;:"},
                    SubmissionCase{"ScoreZero", "ann", 0, "ann"},
                    SubmissionCase{"HighestScore", "ann", kMaxServedScore, "ann"}),
    [](const testing::TestParamInfo<SubmissionCase>& info) { return std::string(info.param.name); });

} // namespace
