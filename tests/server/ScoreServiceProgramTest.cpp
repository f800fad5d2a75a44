// The service's own program on a loopback port with a fresh database, fed what the game
// never sends.
#include "server/ScoreReply.h"
#include "support/ScoreServiceProcess.h"
#include "support/SpoiltScoreFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::string_literals;
using quill::test::AskScoreService;
using quill::test::LoopbackClient;
using quill::test::ScoreServiceProcess;
using quill::test::TempDir;

// The service's time-out for a whole request in these tests.
constexpr int kRequestTimeoutMs = 300;

std::string Game(const std::string& query) {
  return "GET  /QMR_HIGH_SCORE.php?" + query + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n" + '\0';
}
std::string Submit(const std::string& name, const std::string& score,
                   const std::string& token = "k7#Qp2vL9x!T") {
  return Game("Name=" + name + "&Score=" + score + "&Auth=" + token + "&Submit=1");
}

int Rows(const std::filesystem::path& database) {
  sqlite3* db = nullptr;
  int rows = -1;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* count = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM scores", -1, &count, nullptr) == SQLITE_OK &&
        sqlite3_step(count) == SQLITE_ROW) {
      rows = sqlite3_column_int(count, 0);
    }
    sqlite3_finalize(count);
  }
  sqlite3_close(db);
  return rows;
}

// SQLite's own check of the whole file.
std::string Integrity(const std::filesystem::path& database) {
  sqlite3* db = nullptr;
  std::string result = "cannot open";
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* check = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr) == SQLITE_OK &&
        sqlite3_step(check) == SQLITE_ROW) {
      result = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
    }
    sqlite3_finalize(check);
  }
  sqlite3_close(db);
  return result;
}

class ScoreServiceProgram : public testing::Test {
protected:
  void SetUp() override {
    service_.emplace(database_, 0,
                     std::vector<std::string>{"--request-timeout-ms", std::to_string(kRequestTimeoutMs)});
    ASSERT_TRUE(service_->Ready()) << service_->Said();
  }

  const TempDir dir_;
  const std::filesystem::path database_ = dir_ / "scores.sqlite";
  std::optional<ScoreServiceProcess> service_;
};

struct BadRequestCase {
  const char* name;
  std::string bytes;
  bool closeAfterSending; // a client that sends part of a request and goes
  int status;
};

const BadRequestCase kBadRequests[] = {
    {"WrongToken", Submit("bob", "100", "k7#Qp2vL9x!X"), false, 403},
    {"NameWithAnInvalidSymbol", Submit("bob%3Cb%3E", "100"), false, 400},
    {"NameWithABannedWord", Submit("bigpiss", "100"), false, 400},
    {"ScoreOutOfRange", Submit("bob", "10000000"), false, 400},
    {"RequestOver1023Characters", Submit(std::string(1100, 'a'), "100"), false, 414},
    {"RequestThatNeverEnds", "GET  /QMR_HIGH_SCORE.php?Name=bob&Score=100", false, 408},
    {"GarbageBytes", "\x16\x03\x01\x02\x00\x01\xfc\x03\x03\xff\xfe"s, false, 400},
    {"WrongPath", "GET /favicon.ico HTTP/1.1\r\nHost: x\r\n\r\n", false, 404},
};

void PrintTo(const BadRequestCase& c, std::ostream* os) {
  *os << c.name;
}

class ScoreServiceBadRequest : public ScoreServiceProgram,
                               public testing::WithParamInterface<BadRequestCase> {};

TEST_P(ScoreServiceBadRequest, GetsAnHttpErrorAndChangesNothing) {
  const BadRequestCase& c = GetParam();
  const std::string answer = AskScoreService(service_->Port(), c.bytes);
  EXPECT_TRUE(answer.starts_with("HTTP/1.0 " + std::to_string(c.status) + " ")) << answer;
  EXPECT_EQ(answer.find("SCORE_OUTPUT_BEGIN"), std::string::npos);
  EXPECT_EQ(Rows(database_), 0);
  // The service goes on serving.
  const std::string good = AskScoreService(service_->Port(), Submit("bob", "100"));
  EXPECT_NE(good.find("SCORE_OUTPUT_BEGIN\nbob\t100\n"), std::string::npos) << good;
  EXPECT_EQ(Rows(database_), 1);
}

INSTANTIATE_TEST_SUITE_P(Requests, ScoreServiceBadRequest, testing::ValuesIn(kBadRequests),
                         [](const testing::TestParamInfo<BadRequestCase>& info) {
                           return std::string(info.param.name);
                         });

// Clients that go before their answer: nothing is stored for a request that was not
// whole, and the service is not disturbed.
TEST_F(ScoreServiceProgram, ClientsThatGoMidRequestStoreNothing) {
  for (int i = 0; i < 20; ++i) {
    const LoopbackClient client(service_->Port());
    const std::string request = Submit("bob", "100");
    ASSERT_TRUE(client.Send(request.substr(0, static_cast<std::size_t>(i) * request.size() / 20)));
  }
  const std::string fetch = AskScoreService(service_->Port(), Game("Auth=k7#Qp2vL9x!T&Submit=0"));
  EXPECT_TRUE(fetch.starts_with("HTTP/1.0 200 OK")) << fetch;
  EXPECT_EQ(Rows(database_), 0);
}

TEST_F(ScoreServiceProgram, EndsCleanlyOnSigtermWithEverythingCommitted) {
  ASSERT_NE(AskScoreService(service_->Port(), Submit("bob", "100")).find("HIGH_SCORE_GET\n"),
            std::string::npos);
  // A client in the middle of a request does not keep it from ending.
  const LoopbackClient idle(service_->Port());
  ASSERT_TRUE(idle.Send("GET  /QMR"));
  const quill::test::ProcessEnding ending = service_->Terminate();
  EXPECT_EQ(ending.signal, 0);
  EXPECT_EQ(ending.exitCode, 0) << service_->Said();
  EXPECT_EQ(Rows(database_), 1);
}

// Games submitting all the while the service is asked to stop: it ends cleanly, and
// every score it acknowledged is in the file.
struct StopSignalCase {
  const char* name;
  int signal;
};

class ScoreServiceStopUnderLoad : public ScoreServiceProgram,
                                  public testing::WithParamInterface<StopSignalCase> {};

TEST_P(ScoreServiceStopUnderLoad, EndsCleanlyWithEveryAcknowledgedScoreKept) {
  constexpr int kClients = 8;
  constexpr int kAnsweredBeforeTheSignal = 200;
  const std::uint16_t port = service_->Port();
  std::vector<std::vector<int>> acknowledged(kClients);
  std::atomic<int> answered{0};
  std::vector<std::thread> clients;
  for (int k = 0; k < kClients; ++k) {
    clients.emplace_back([&, k] {
      // Until the service no longer answers: it has stopped listening.
      for (int i = 0;; ++i) {
        const std::string answer =
            AskScoreService(port, Submit("c" + std::to_string(k), std::to_string(k * 100000 + i)));
        if (answer.starts_with("HTTP/1.0 200 OK")) {
          acknowledged[k].push_back(k * 100000 + i);
          ++answered;
        } else if (answer.empty()) {
          return;
        }
      }
    });
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (answered.load() < kAnsweredBeforeTheSignal && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const quill::test::ProcessEnding ending = service_->EndWith(GetParam().signal);
  for (std::thread& client : clients) {
    client.join();
  }
  EXPECT_GE(answered.load(), kAnsweredBeforeTheSignal);
  EXPECT_EQ(ending.signal, 0);
  EXPECT_EQ(ending.exitCode, 0) << service_->Said();
  EXPECT_EQ(Integrity(database_), "ok");

  std::set<std::pair<std::string, int>> stored;
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(database_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* all = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT name, score FROM scores", -1, &all, nullptr), SQLITE_OK);
  while (sqlite3_step(all) == SQLITE_ROW) {
    stored.emplace(reinterpret_cast<const char*>(sqlite3_column_text(all, 0)), sqlite3_column_int(all, 1));
  }
  sqlite3_finalize(all);
  sqlite3_close(db);
  int lost = 0;
  for (int k = 0; k < kClients; ++k) {
    for (const int score : acknowledged[k]) {
      lost += stored.contains({"c" + std::to_string(k), score}) ? 0 : 1;
    }
  }
  EXPECT_EQ(lost, 0) << "of " << answered.load() << " acknowledged scores";
}

INSTANTIATE_TEST_SUITE_P(Signals, ScoreServiceStopUnderLoad,
                         testing::Values(StopSignalCase{"Sigterm", SIGTERM},
                                         StopSignalCase{"Sigint", SIGINT}),
                         [](const testing::TestParamInfo<StopSignalCase>& info) {
                           return std::string(info.param.name);
                         });

// A file-size limit (a service manager's, or the shell's) stops the database's growth as
// a full disk does: the submission that does not fit is refused, the service goes on
// serving the table, and every score it acknowledged is kept whole.
TEST(ScoreServiceFileSizeLimit, RefusesWhatDoesNotFitAndKeepsWhatItAcknowledged) {
  const TempDir dir;
  const std::filesystem::path database = dir / "scores.sqlite";
  std::optional<ScoreServiceProcess> service;
  {
    // Inherited by the service's process only: the limit is put back at once.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    service.emplace(database);
    setrlimit(RLIMIT_FSIZE, &old);
  }
  ASSERT_TRUE(service->Ready()) << service->Said();

  constexpr int kMostTries = 400;
  int acknowledged = 0;
  std::string refusal;
  for (int i = 0; i < kMostTries && refusal.empty(); ++i) {
    const std::string answer = AskScoreService(service->Port(), Submit("p" + std::to_string(i), "100"));
    if (answer.starts_with("HTTP/1.0 200 OK")) {
      ++acknowledged;
    } else {
      refusal = answer.empty() ? "(no answer)" : answer;
    }
  }
  ASSERT_FALSE(refusal.empty()) << "the limit was never reached";
  EXPECT_TRUE(refusal.starts_with("HTTP/1.0 503 ")) << refusal;
  EXPECT_GT(acknowledged, 0);
  const std::string fetch = AskScoreService(service->Port(), Game("Auth=k7#Qp2vL9x!T&Submit=0"));
  EXPECT_TRUE(fetch.starts_with("HTTP/1.0 200 OK")) << fetch;

  const quill::test::ProcessEnding ending = service->Terminate();
  EXPECT_EQ(ending.signal, 0);
  EXPECT_EQ(ending.exitCode, 0) << service->Said();
  EXPECT_EQ(Rows(database), acknowledged);
  EXPECT_EQ(Integrity(database), "ok");
}

// The service's descriptors run out under many clients at once: it says so in its log,
// once, rather than leaving the clients' waits and time-outs unexplained, takes the
// waiting connections as the idle ones are let go, and answers a game's fetch among
// them.
TEST_F(ScoreServiceProgram, SaysWhenItRunsOutOfDescriptorsAndServesTheWaitingClients) {
  // A first fetch, answered from the table, shows that the database's thread runs and
  // holds its files: counted before that, they had no room once the limit was lowered,
  // and the sanitizers' start of that thread, which reads files of its own, failed.
  ASSERT_TRUE(
      AskScoreService(service_->Port(), Game("Auth=k7#Qp2vL9x!T&Submit=0")).starts_with("HTTP/1.0 200 OK"));
  const std::size_t open =
      std::distance(std::filesystem::directory_iterator("/proc/" + std::to_string(service_->Pid()) + "/fd"),
                    std::filesystem::directory_iterator());
  // Room for eight connections besides what it holds already.
  rlimit few{};
  ASSERT_EQ(prlimit(service_->Pid(), RLIMIT_NOFILE, nullptr, &few), 0);
  few.rlim_cur = open + 8;
  ASSERT_EQ(prlimit(service_->Pid(), RLIMIT_NOFILE, &few, nullptr), 0);

  std::vector<std::unique_ptr<LoopbackClient>> idle;
  for (int i = 0; i < 24; ++i) {
    idle.push_back(std::make_unique<LoopbackClient>(service_->Port()));
    ASSERT_TRUE(idle.back()->Connected());
  }
  const std::string fetch = AskScoreService(service_->Port(), Game("Auth=k7#Qp2vL9x!T&Submit=0"));
  EXPECT_TRUE(fetch.starts_with("HTTP/1.0 200 OK")) << fetch;

  const quill::test::ProcessEnding ending = service_->Terminate();
  const std::string said = service_->Said();
  EXPECT_EQ(ending.exitCode, 0) << said;
  const std::string line = "quill_score_server: cannot take more connections: Too many open files; the "
                           "waiting ones are taken as connections end\n";
  const std::size_t first = said.find(line);
  EXPECT_NE(first, std::string::npos) << said;
  EXPECT_EQ(said.find(line, first + 1), std::string::npos) << "said once: " << said;
}

// The file taken from under the running service: deleted, or another put in its place
// (a copy kept earlier, as a restore does). What the service still holds open is then no
// table at its path and vanishes when it ends, so acknowledging a score into it would
// lose the score: it refuses, says why, and leaves the file now at the path as it is.
struct TakenFileCase {
  const char* name;
  bool anotherInItsPlace;
};

void PrintTo(const TakenFileCase& c, std::ostream* os) {
  *os << c.name;
}

class ScoreServiceFileTakenAway : public ScoreServiceProgram,
                                  public testing::WithParamInterface<TakenFileCase> {};

TEST_P(ScoreServiceFileTakenAway, AcknowledgesNothingMoreAndSaysWhy) {
  const std::uint16_t port = service_->Port();
  ASSERT_NE(AskScoreService(port, Submit("ann", "100")).find("HIGH_SCORE_GET\n"), std::string::npos);
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::filesystem::remove(database_.string() + suffix);
  }
  if (GetParam().anotherInItsPlace) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(database_.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(
                  db,
                  "CREATE TABLE scores (id INTEGER PRIMARY KEY, name TEXT NOT NULL, score INTEGER NOT NULL);"
                  "INSERT INTO scores (name, score) VALUES ('kept', 50); PRAGMA user_version=1",
                  nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }

  const std::string submitted = AskScoreService(port, Submit("bob", "200"));
  EXPECT_TRUE(submitted.starts_with("HTTP/1.0 503 ")) << submitted;
  // It goes on answering, with the same refusal for the table it no longer has.
  const std::string fetched = AskScoreService(port, Game("Auth=k7#Qp2vL9x!T&Submit=0"));
  EXPECT_TRUE(fetched.starts_with("HTTP/1.0 503 ")) << fetched;

  const quill::test::ProcessEnding ending = service_->Terminate();
  EXPECT_EQ(ending.signal, 0);
  EXPECT_EQ(ending.exitCode, 0) << service_->Said();
  EXPECT_NE(service_->Said().find("deleted or replaced"), std::string::npos) << service_->Said();
  if (GetParam().anotherInItsPlace) {
    EXPECT_EQ(Rows(database_), 1);
    EXPECT_EQ(Integrity(database_), "ok");
  } else {
    EXPECT_FALSE(std::filesystem::exists(database_)) << "nothing is made behind the user's back";
  }
}

INSTANTIATE_TEST_SUITE_P(Files, ScoreServiceFileTakenAway,
                         testing::Values(TakenFileCase{"Deleted", false},
                                         TakenFileCase{"ReplacedByACopy", true}),
                         [](const testing::TestParamInfo<TakenFileCase>& info) {
                           return std::string(info.param.name);
                         });

// What a user gets wrong when starting it: each a clear message and exit code.
struct StartCase {
  const char* name;
  std::vector<std::string> args;
  int exitCode;
  const char* said;
};

class ScoreServiceStart : public testing::TestWithParam<StartCase> {};

TEST_P(ScoreServiceStart, RefusesWhatItCannotServe) {
  const TempDir dir;
  dir.Write("notadb.sqlite", std::string(2048, 'x'));
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "notes.sqlite").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "CREATE TABLE notes (x); PRAGMA user_version=1", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(other);
  sqlite3* ours = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "spoilt.sqlite").c_str(), &ours), SQLITE_OK);
  ASSERT_EQ(
      sqlite3_exec(ours,
                   "CREATE TABLE scores (id INTEGER PRIMARY KEY, name TEXT NOT NULL, score INTEGER NOT NULL);"
                   "CREATE INDEX scores_best ON scores (score DESC, id); PRAGMA user_version=1;"
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                   "INSERT INTO scores (name, score) SELECT 'p' || i, i FROM n",
                   nullptr, nullptr, nullptr),
      SQLITE_OK);
  sqlite3_close(ours);
  quill::test::SpoilFirstScoresLeaf(dir / "spoilt.sqlite");
  ASSERT_FALSE(HasFatalFailure());
  quill::test::ChildProcess process(QUILL_SCORE_SERVER, GetParam().args, dir.Path());
  ASSERT_TRUE(process.Started());
  const quill::test::ProcessEnding ending = process.Wait();
  EXPECT_EQ(ending.exitCode, GetParam().exitCode);
  EXPECT_NE(process.ErrorOutput().find(GetParam().said), std::string::npos) << process.ErrorOutput();
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, ScoreServiceStart,
    testing::Values(
        StartCase{"NoDatabase", {"--port", "0"}, 2, "no --database FILE"},
        StartCase{"BadPort", {"--database", "s.sqlite", "--port", "70000"}, 2, "is not a port"},
        StartCase{"UnknownOption", {"--database", "s.sqlite", "--verbose", "1"}, 2, "unknown option"},
        StartCase{"NotADatabase",
                  {"--database", "notadb.sqlite", "--port", "0"},
                  1,
                  "notadb.sqlite: file is not a database"},
        StartCase{"AnotherProgramsDatabase",
                  {"--database", "notes.sqlite", "--port", "0"},
                  1,
                  "notes.sqlite: a database of another program"},
        StartCase{"DamagedStore",
                  {"--database", "spoilt.sqlite", "--port", "0"},
                  1,
                  "spoilt.sqlite: damaged, and left as it is"},
        StartCase{
            "BadAddress", {"--database", "s.sqlite", "--address", "localhost"}, 1, "is not an IPv4 address"},
        StartCase{"ProcessThatIsNotThere",
                  {"--database", "s.sqlite", "--port", "0", "--stop-with", "2147483646"},
                  1,
                  "no process 2147483646"}),
    [](const testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

TEST(ScoreServiceStopWith, EndsWhenTheProcessItServesEnds) {
  const TempDir dir;
  quill::test::ChildProcess game("/bin/sleep", {"30"}, dir.Path());
  ASSERT_TRUE(game.Started());
  ScoreServiceProcess service(dir / "scores.sqlite", 0, {"--stop-with", std::to_string(game.Pid())});
  ASSERT_TRUE(service.Ready()) << service.Said();
  game.Signal(SIGTERM);
  game.Wait();
  // It ends by itself, with its database closed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (LoopbackClient(service.Port()).Connected() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(LoopbackClient(service.Port()).Connected()) << "still listening after its process ended";
}

} // namespace
