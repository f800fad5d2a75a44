#include "flow/highscores/CHighScoreExchange.h"

#include "flow/highscores/HighScoreReply.h"
#include "flow/highscores/HighScoreRequest.h"
#include "flow/highscores/ScoreName.h"
#include "platform/net/NetServiceAddress.h"
#include "platform/net/NetSocket.h"
#include "support/ScopedEnv.h"
#include "support/flow/HighScoreReplyText.h"
#include "support/platform/HangingNameLookup.h"
#include "support/platform/LoopbackServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::string_literals;
using quill::test::GoodRowName;
using quill::test::GoodRows;
using quill::test::GoodRowScore;
using quill::test::LoopbackAnswer;
using quill::test::LoopbackConnection;
using quill::test::LoopbackEnding;
using quill::test::LoopbackServer;
using quill::test::ReplyText;
using Kind = LoopbackAnswer::Kind;

constexpr std::string_view kWebHost = "scores.example.test";
// Long enough that no exchange of these tests ends by it, unless the case says so.
constexpr std::uint32_t kReceiveTimeoutMs = 5000;
constexpr std::uint32_t kExchangeEndsWithinMs = 20000;

HighScoreServer Loopback(std::uint16_t port, std::uint32_t receiveTimeoutMs = kReceiveTimeoutMs) {
  return HighScoreServer{"127.0.0.1", std::string(kWebHost), port, 2000, receiveTimeoutMs};
}

// What the server must have read: the request with its terminating zero.
std::string Sent(const std::optional<HighScoreSubmission>& submission) {
  const std::string request = BuildHighScoreRequest(kWebHost, submission);
  return std::string(request.c_str(), request.size() + 1);
}

// Open sockets of this process: a socket left open shows here. Other files are not
// counted: a file that something else in the binary opened before the test and closes
// on a thread of its own while the test runs would count one fewer (seen once in a
// shuffled run).
std::size_t OpenFileCount() {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
    if (!error && target.native().starts_with("socket:")) {
      ++count;
    }
  }
  return count;
}

bool WaitForStatus(const CHighScoreExchange& exchange, HighScoreStatus status) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (exchange.Status() != status) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

HighScoreTable Table(const CHighScoreExchange& exchange, bool& newHighScore) {
  HighScoreTable table;
  EXPECT_TRUE(exchange.ReadTable(table, newHighScore, plat::kWaitInfinite));
  return table;
}

// The first `rows` rows are the good rows, the others empty.
void ExpectGoodRows(const HighScoreTable& table, std::size_t rows) {
  for (std::size_t i = 0; i < kHighScoreRows; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(table[i].name, i < rows ? GoodRowName(i) : "");
    EXPECT_EQ(table[i].score, i < rows ? GoodRowScore(i) : 0);
  }
}

// A good reply to a submission that made the table has come in.
void ExpectTableWithNewHighScore(const CHighScoreExchange& exchange) {
  EXPECT_EQ(exchange.Status(), HighScoreStatus::Connected);
  EXPECT_FALSE(exchange.BusyOrFailed());
  bool newHighScore = false;
  ExpectGoodRows(Table(exchange, newHighScore), 10);
  EXPECT_TRUE(newHighScore);
}

struct ExchangeCase {
  const char* name;
  LoopbackAnswer answer;
  std::uint32_t receiveTimeoutMs;
  HighScoreStatus status;
  bool busyOrFailed;
  std::size_t goodRows; // rows of the table as the good rows, from the first
  bool newHighScore = false;
};

std::string Padding(std::size_t n) {
  return "X-Padding: " + std::string(n, 'p') + "\r\n";
}

std::string SixthRowWithoutTab() {
  std::vector<std::string> rows = GoodRows();
  rows[5] = "player5 5000\n";
  return ReplyText(rows);
}

// The end marker's last byte is the 2,044th of the reply; more follows.
std::string TableEndingAtTheReadLimit() {
  const std::string table = ReplyText(GoodRows());
  const std::string reply = Padding(kHighScoreReplyLimit - table.size() - Padding(0).size()) + table;
  EXPECT_EQ(reply.size(), kHighScoreReplyLimit);
  return reply + Padding(500);
}

// The table's body after other headers than the good ones.
std::string WithHeaders(std::string_view headers, const std::string& body) {
  return std::string(headers) + body;
}

std::string TableBody() {
  return ReplyText(GoodRows()).substr(quill::test::kReplyHeaders.size());
}

std::string Hex(std::size_t n) {
  char text[32];
  std::snprintf(text, sizeof(text), "%zx", n);
  return text;
}

// The body sent chunked, cut into chunks of `size` bytes: a chunk's size line lands
// inside the rows unless the whole body is one chunk.
std::string Chunked(const std::string& body, std::size_t size) {
  std::string reply = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  for (std::size_t at = 0; at < body.size(); at += size) {
    const std::size_t n = std::min(size, body.size() - at);
    reply += Hex(n) + "\r\n" + body.substr(at, n) + "\r\n";
  }
  return reply + "0\r\n\r\n";
}

// A reply cut short in the middle of the fourth row.
std::string CutInTheFourthRow() {
  const std::string whole = ReplyText(GoodRows());
  return whole.substr(0, whole.find("player3") + 4);
}

std::string Garbage(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>((i * 131 + 7) % 251);
  }
  return bytes;
}

using std::chrono::milliseconds;
using Status = HighScoreStatus;
constexpr std::uint32_t kWait = kReceiveTimeoutMs;

const ExchangeCase kCases[] = {
    {"TenGoodRows", LoopbackAnswer::Reply(ReplyText(GoodRows())), kWait, Status::Connected, false, 10},
    {"HighScoreGot", LoopbackAnswer::Reply(ReplyText(GoodRows(), true)), kWait, Status::Connected, false, 10,
     true},
    {"SixthRowWithoutTab", LoopbackAnswer::Reply(SixthRowWithoutTab()), kWait, Status::InvalidReply, true, 5},
    {"NoMarkers", LoopbackAnswer::Reply("HTTP/1.0 404 Not Found\r\n\r\nnothing\n"), kWait,
     Status::InvalidReply, true, 0},
    {"ReplyInOneBytePieces", LoopbackAnswer::Reply(ReplyText(GoodRows(), true), 1, milliseconds(1)), kWait,
     Status::Connected, false, 10, true},
    {"ReplyInPiecesAcrossTheMarkers", LoopbackAnswer::Reply(ReplyText(GoodRows()), 7, milliseconds(5)), kWait,
     Status::Connected, false, 10},
    // Only 2,044 bytes are read: markers after them are never seen.
    {"TableBeyondTheReadLimit", LoopbackAnswer::Reply(Padding(2100) + ReplyText(GoodRows())), kWait,
     Status::InvalidReply, true, 0},
    {"TableEndingAtTheReadLimit", LoopbackAnswer::Reply(TableEndingAtTheReadLimit()), kWait,
     Status::Connected, false, 10},
    {"TableFollowedByMore", LoopbackAnswer::Reply(ReplyText(GoodRows()) + Padding(4000)), kWait,
     Status::Connected, false, 10},
    {"ServerClosesAtOnce", LoopbackAnswer::CloseAtOnce(), kWait, Status::InvalidReply, true, 0},
    {"ServerStaysSilent", LoopbackAnswer::Silent(), 300, Status::InvalidReply, true, 0},
    {"NoStatusLine", LoopbackAnswer::Reply(TableBody()), kWait, Status::Connected, false, 10},
    {"ContentLengthLarger",
     LoopbackAnswer::Reply(WithHeaders("HTTP/1.0 200 OK\r\nContent-Length: 99999\r\n\r\n", TableBody())),
     kWait, Status::Connected, false, 10},
    {"ContentLengthSmaller",
     LoopbackAnswer::Reply(WithHeaders("HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\n", TableBody())), kWait,
     Status::Connected, false, 10},
    {"ContentLengthNegative",
     LoopbackAnswer::Reply(WithHeaders("HTTP/1.0 200 OK\r\nContent-Length: -40\r\n\r\n", TableBody())), kWait,
     Status::Connected, false, 10},
    {"ContentLengthHuge",
     LoopbackAnswer::Reply(
         WithHeaders("HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n", TableBody())),
     kWait, Status::Connected, false, 10},
    // The table is in once its end marker is: a connection left open is not waited on.
    {"ContentLengthLargerAndLeftOpen",
     LoopbackAnswer::ReplyLeftOpen(
         WithHeaders("HTTP/1.1 200 OK\r\nContent-Length: 99999\r\n\r\n", TableBody())),
     60000, Status::Connected, false, 10},
    {"ChunkedInOneChunk", LoopbackAnswer::Reply(Chunked(TableBody(), 4096)), kWait, Status::Connected, false,
     10},
    {"ChunkedAcrossTheRows", LoopbackAnswer::Reply(Chunked(TableBody(), 64)), kWait, Status::InvalidReply,
     true, 3},
    // Without its end marker no row is taken.
    {"CutInTheFourthRow", LoopbackAnswer::Reply(CutInTheFourthRow()), kWait, Status::InvalidReply, true, 0},
    {"MegabyteOfGarbage", LoopbackAnswer::Reply(Garbage(1 << 20)), kWait, Status::InvalidReply, true, 0},
    {"MegabyteOfGarbageAfterTheTable", LoopbackAnswer::Reply(ReplyText(GoodRows()) + Garbage(1 << 20)), kWait,
     Status::Connected, false, 10},
};

void PrintTo(const ExchangeCase& c, std::ostream* os) {
  *os << c.name;
}

class HighScoreExchangeReply : public ::testing::TestWithParam<ExchangeCase> {};

TEST_P(HighScoreExchangeReply, FillsTheTableOrFails) {
  const ExchangeCase& c = GetParam();
  const std::size_t filesBefore = OpenFileCount();
  std::unique_ptr<CHighScoreExchange> exchange;
  std::vector<LoopbackConnection> connections;
  {
    LoopbackServer server({c.answer});
    exchange = std::make_unique<CHighScoreExchange>(Loopback(server.Port(), c.receiveTimeoutMs));
    ASSERT_TRUE(exchange->StartFetch());
    ASSERT_TRUE(exchange->WaitForExchange(kExchangeEndsWithinMs));
    ASSERT_TRUE(server.WaitForConnections(1));
    connections = server.Connections();
  }
  EXPECT_EQ(exchange->Status(), c.status);
  EXPECT_EQ(exchange->BusyOrFailed(), c.busyOrFailed);
  EXPECT_TRUE(exchange->Connected());
  bool newHighScore = !c.newHighScore;
  ExpectGoodRows(Table(*exchange, newHighScore), c.goodRows);
  EXPECT_EQ(newHighScore, c.newHighScore);

  ASSERT_EQ(connections.size(), 1u);
  if (c.answer.kind == Kind::CloseAtOnce) {
    EXPECT_EQ(connections[0].ending, LoopbackEnding::ServerClosed);
  } else {
    EXPECT_EQ(connections[0].request, Sent(std::nullopt));
    EXPECT_EQ(connections[0].ending, LoopbackEnding::ClientClosed) << "the exchange closed its socket";
  }
  // Counted before the sockets' start-up ends, which would close a socket left open.
  EXPECT_EQ(OpenFileCount(), filesBefore) << "the exchange's socket is closed";
}

INSTANTIATE_TEST_SUITE_P(Replies, HighScoreExchangeReply, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ExchangeCase>& info) {
                           return std::string(info.param.name);
                         });

// Failures before a connection: each is reported at once, the socket closed.
struct UnreachableCase {
  const char* name;
  HighScoreStatus status;
};

class HighScoreExchangeUnreachable : public ::testing::TestWithParam<UnreachableCase> {};

TEST_P(HighScoreExchangeUnreachable, FailsAtOnceAndClosesTheSocket) {
  const quill::test::UnlistenedPort port;
  HighScoreServer server = Loopback(port.Port());
  if (GetParam().status == HighScoreStatus::HostNotResolved) {
    server.hostName = "scores.nowhere.invalid";
  }
  const std::size_t filesBefore = OpenFileCount();
  CHighScoreExchange exchange(server);
  ASSERT_TRUE(exchange.StartFetch());
  ASSERT_TRUE(exchange.WaitForExchange(kExchangeEndsWithinMs));
  EXPECT_EQ(exchange.Status(), GetParam().status);
  EXPECT_TRUE(exchange.BusyOrFailed());
  EXPECT_FALSE(exchange.Connected());
  bool newHighScore = true;
  ExpectGoodRows(Table(exchange, newHighScore), 0);
  EXPECT_FALSE(newHighScore);
  EXPECT_EQ(OpenFileCount(), filesBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, HighScoreExchangeUnreachable,
    ::testing::Values(UnreachableCase{"ConnectionRefused", HighScoreStatus::ConnectFailed},
                      UnreachableCase{"NameUnderInvalid", HighScoreStatus::HostNotResolved}),
    [](const ::testing::TestParamInfo<UnreachableCase>& info) { return std::string(info.param.name); });

// The game asks the service the environment names, and names it so in the Host header.
TEST(HighScoreExchange, TheGamesServiceIsTheOneQuillScoresNames) {
  LoopbackServer server({LoopbackAnswer::Reply(ReplyText(GoodRows()))});
  const std::string named = "127.0.0.1:" + std::to_string(server.Port());
  const quill::test::ScopedEnv scores("QUILL_SCORES", named.c_str());
  CHighScoreExchange exchange;
  ASSERT_TRUE(exchange.StartFetch());
  ASSERT_TRUE(exchange.WaitForExchange(kExchangeEndsWithinMs));
  EXPECT_EQ(exchange.Status(), HighScoreStatus::Connected);
  EXPECT_FALSE(exchange.BusyOrFailed());
  ASSERT_TRUE(server.WaitForConnections(1));
  EXPECT_NE(server.Connections()[0].request.find("\r\nHost: " + named + "\r\n\r\n"), std::string::npos);
}

// Without QUILL_SCORES the game asks the service on this machine at its default port.
TEST(HighScoreExchange, WithoutQuillScoresTheGameAsksTheLocalService) {
  const quill::test::ScopedEnv scores("QUILL_SCORES", nullptr);
  const HighScoreServer game = GameHighScoreServer();
  EXPECT_EQ(game.hostName, "127.0.0.1");
  EXPECT_EQ(game.port, plat::kScoreServiceDefaultPort);
  EXPECT_EQ(game.webHost, "127.0.0.1:" + std::to_string(plat::kScoreServiceDefaultPort));
  EXPECT_EQ(game.resolveTimeoutMs, kHighScoreResolveTimeoutMs);
}

TEST(HighScoreExchange, SendsTheFetchAndTheSubmissionByteForByte) {
  LoopbackServer server(
      {LoopbackAnswer::Reply(ReplyText(GoodRows())), LoopbackAnswer::Reply(ReplyText(GoodRows(), true))});
  CHighScoreExchange exchange(Loopback(server.Port()));
  ASSERT_TRUE(exchange.StartFetch());
  ASSERT_TRUE(exchange.WaitForExchange(kExchangeEndsWithinMs));
  ASSERT_TRUE(exchange.StartWorker(EscapeScoreName("a b"), 42));
  ASSERT_TRUE(exchange.WaitForExchange(kExchangeEndsWithinMs));
  ASSERT_TRUE(server.WaitForConnections(2));

  const std::vector<LoopbackConnection> connections = server.Connections();
  ASSERT_EQ(connections.size(), 2u);
  EXPECT_EQ(connections[0].request, "GET  /QMR_HIGH_SCORE.php?Auth=k7#Qp2vL9x!T&Submit=0 HTTP/1.0\r\n"
                                    "Host: scores.example.test\r\n\r\n\0"s);
  EXPECT_EQ(connections[1].request,
            "GET  /QMR_HIGH_SCORE.php?Name=a%20b&Score=42&Auth=k7#Qp2vL9x!T&Submit=1 HTTP/1.0\r\n"
            "Host: scores.example.test\r\n\r\n\0"s);
  ExpectTableWithNewHighScore(exchange);
}

TEST(HighScoreExchange, ASubmissionReplacesAFetchThatWaitsOnASilentServer) {
  LoopbackServer server({LoopbackAnswer::Silent(), LoopbackAnswer::Reply(ReplyText(GoodRows(), true))});
  // The fetch would wait far longer than the server's deadline if nobody woke it.
  CHighScoreExchange exchange(Loopback(server.Port(), 60000));
  ASSERT_TRUE(exchange.StartFetch());
  ASSERT_TRUE(WaitForStatus(exchange, HighScoreStatus::Connected));
  // Connected comes before the request is sent: wait until the server has it.
  ASSERT_TRUE(server.WaitForRequests(1));

  ASSERT_TRUE(exchange.StartWorker("bob", 1234));
  ASSERT_TRUE(exchange.WaitForExchange(kExchangeEndsWithinMs));
  ASSERT_TRUE(server.WaitForConnections(2));

  const std::vector<LoopbackConnection> connections = server.Connections();
  ASSERT_EQ(connections.size(), 2u);
  EXPECT_EQ(connections[0].request, Sent(std::nullopt));
  EXPECT_EQ(connections[0].ending, LoopbackEnding::ClientClosed) << "the fetch was woken and closed";
  EXPECT_EQ(connections[1].request, Sent(HighScoreSubmission{"bob", 1234}));
  ExpectTableWithNewHighScore(exchange);
}

TEST(HighScoreExchange, LeavingMidExchangeWakesTheWorkerWhichReportsNothing) {
  LoopbackServer server({LoopbackAnswer::Silent()});
  CHighScoreExchange exchange(Loopback(server.Port(), 60000));
  ASSERT_TRUE(exchange.StartFetch());
  ASSERT_TRUE(WaitForStatus(exchange, HighScoreStatus::Connected));

  exchange.Stop();
  // Woken with nothing read, the worker would have reported an invalid reply.
  EXPECT_EQ(exchange.Status(), HighScoreStatus::Connected);
  EXPECT_TRUE(exchange.BusyOrFailed());
  EXPECT_FALSE(exchange.Connected());
  ASSERT_TRUE(server.WaitForConnections(1));
  EXPECT_EQ(server.Connections()[0].ending, LoopbackEnding::ClientClosed);
  // The sockets' start-up has ended with the worker.
  EXPECT_EQ(plat::NetSocket(plat::kAddressFamilyInet, plat::kSocketStream, 0), plat::kInvalidSocket);
  EXPECT_EQ(plat::NetLastError(), plat::NetError::NotStarted);
}

// A submission whose request is out has delivered the score: leaving while it awaits
// the reply wakes it at once, as it does a fetch.
TEST(HighScoreExchange, LeavingASubmissionThatAwaitsItsReplyWakesItAtOnce) {
  LoopbackServer server({LoopbackAnswer::Silent()});
  CHighScoreExchange exchange(Loopback(server.Port(), 60000));
  ASSERT_TRUE(exchange.StartWorker("bob", 1234));
  ASSERT_TRUE(server.WaitForRequests(1));
  ASSERT_TRUE(WaitForStatus(exchange, HighScoreStatus::Connected));

  exchange.Stop();
  EXPECT_TRUE(exchange.WaitForExchange(0));
  EXPECT_EQ(exchange.Status(), HighScoreStatus::Connected);
  EXPECT_TRUE(exchange.BusyOrFailed());
  ASSERT_TRUE(server.WaitForConnections(1));
  const LoopbackConnection connection = server.Connections()[0];
  EXPECT_EQ(connection.request, Sent(HighScoreSubmission{"bob", 1234}));
  EXPECT_EQ(connection.ending, LoopbackEnding::ClientClosed) << "the submission was woken and closed";
}

TEST(HighScoreExchange, StopsBeforeAnyExchangeAndAgainAfterOne) {
  CHighScoreExchange exchange(Loopback(1));
  exchange.Stop();
  EXPECT_TRUE(exchange.BusyOrFailed());
  exchange.Stop();
  EXPECT_EQ(plat::NetCleanup(), plat::kSocketError) << "no start-up was ended that was not made";
}

TEST(HighScoreExchange, EndsTheSocketsStartUpOncePerStartUpItMade) {
  const quill::test::UnlistenedPort port;
  plat::NetStartupData data;
  for (const bool heldByAnother : {false, true}) {
    SCOPED_TRACE(heldByAnother);
    if (heldByAnother) {
      ASSERT_EQ(plat::NetStartup(plat::NetVersion(2, 2), data), 0);
    }
    CHighScoreExchange exchange(Loopback(port.Port()));
    // Two exchanges on one start-up, and a second visit to the screen with another.
    for (int visit = 0; visit < 2; ++visit) {
      ASSERT_TRUE(exchange.StartFetch());
      ASSERT_TRUE(exchange.WaitForExchange(kExchangeEndsWithinMs));
      ASSERT_TRUE(exchange.StartWorker("a", 1));
      ASSERT_TRUE(exchange.WaitForExchange(kExchangeEndsWithinMs));
      EXPECT_EQ(exchange.Status(), HighScoreStatus::ConnectFailed);
      exchange.Stop();
    }
    const plat::SocketHandle socket = plat::NetSocket(plat::kAddressFamilyInet, plat::kSocketStream, 0);
    if (heldByAnother) {
      EXPECT_NE(socket, plat::kInvalidSocket) << "another's start-up is still in force";
      EXPECT_EQ(plat::NetCloseSocket(socket), 0);
      EXPECT_EQ(plat::NetCleanup(), 0);
    } else {
      EXPECT_EQ(socket, plat::kInvalidSocket) << "every start-up the exchange made has ended";
    }
  }
}

TEST(HighScoreExchange, AFetchEmptiesTheTableFirst) {
  LoopbackServer server({LoopbackAnswer::Reply(ReplyText(GoodRows(), true)), LoopbackAnswer::Silent()});
  CHighScoreExchange exchange(Loopback(server.Port(), 2000));
  ASSERT_TRUE(exchange.StartFetch());
  ASSERT_TRUE(exchange.WaitForExchange(kExchangeEndsWithinMs));
  bool newHighScore = false;
  ExpectGoodRows(Table(exchange, newHighScore), 10);
  exchange.Stop();

  ASSERT_TRUE(exchange.StartFetch());
  EXPECT_TRUE(exchange.BusyOrFailed());
  ExpectGoodRows(Table(exchange, newHighScore), 0);
  EXPECT_FALSE(newHighScore);
  ASSERT_TRUE(exchange.WaitForExchange(kExchangeEndsWithinMs));
  EXPECT_EQ(exchange.Status(), HighScoreStatus::InvalidReply);
}

// A name server that does not answer must freeze nothing: the lookup gives up at the
// exchange's time-out, which fails the exchange as an unresolved name.
TEST(HighScoreExchange, ANameLookupThatDoesNotAnswerFailsTheExchangeAtItsTimeOut) {
  quill::test::HangingNameLookup nameServer;
  HighScoreServer server = Loopback(1);
  server.hostName = "scores.example.test";
  server.resolveTimeoutMs = 200;
  CHighScoreExchange exchange(server);
  ASSERT_TRUE(exchange.StartFetch());
  ASSERT_TRUE(nameServer.WaitUntilAsked(1));
  const bool ended = exchange.WaitForExchange(10000);
  nameServer.Release();
  ASSERT_TRUE(ended) << "the exchange waited for the name server";
  EXPECT_EQ(exchange.Status(), HighScoreStatus::HostNotResolved);
  EXPECT_TRUE(exchange.BusyOrFailed());
}

// Until a worker that was let go has ended, it holds its own start-up of the sockets.
bool WaitUntilNoSocketsStarted() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    const plat::SocketHandle socket = plat::NetSocket(plat::kAddressFamilyInet, plat::kSocketStream, 0);
    if (socket == plat::kInvalidSocket) {
      return true;
    }
    plat::NetCloseSocket(socket);
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// What the main thread does to a running exchange when the player leaves the screen or
// submits a name; it must come back within the stop's wait, whatever the worker waits in.
struct HangingLookupCase {
  const char* name;
  std::function<void(std::unique_ptr<CHighScoreExchange>&)> act;
  // A new exchange replaces the hanging fetch and must still go through, sending this.
  bool replaced;
  std::optional<HighScoreSubmission> sent;
};

const HangingLookupCase kHangingLookupCases[] = {
    {"Stop", [](std::unique_ptr<CHighScoreExchange>& e) { e->Stop(); }, false, std::nullopt},
    {"StartWorker", [](std::unique_ptr<CHighScoreExchange>& e) { e->StartWorker("bob", 1234); }, true,
     HighScoreSubmission{"bob", 1234}},
    {"StartFetch", [](std::unique_ptr<CHighScoreExchange>& e) { e->StartFetch(); }, true, std::nullopt},
    {"Destroy", [](std::unique_ptr<CHighScoreExchange>& e) { e.reset(); }, false, std::nullopt},
};

void PrintTo(const HangingLookupCase& c, std::ostream* os) {
  *os << c.name;
}

class HighScoreExchangeHangingLookup : public ::testing::TestWithParam<HangingLookupCase> {};

TEST_P(HighScoreExchangeHangingLookup, TheMainThreadWaitsNoLongerThanTheStopWait) {
  const HangingLookupCase& c = GetParam();
  LoopbackServer server({LoopbackAnswer::Reply(ReplyText(GoodRows(), true))});
  {
    quill::test::HangingNameLookup nameServer;
    HighScoreServer where = Loopback(server.Port());
    where.hostName = "scores.example.test";
    where.resolveTimeoutMs = 120000; // only the stop's own wait can free the main thread
    auto exchange = std::make_unique<CHighScoreExchange>(where);
    ASSERT_TRUE(exchange->StartFetch());
    ASSERT_TRUE(nameServer.WaitUntilAsked(1));

    auto acted = std::async(std::launch::async, [&] { c.act(exchange); });
    // Well above the stop's wait of one second; a wait without limit never ends.
    const bool returned = acted.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    nameServer.Release(); // lets a main thread that waited for the worker go, so the test ends
    acted.get();
    ASSERT_TRUE(returned) << "the main thread waited for a name lookup";

    if (exchange != nullptr) {
      ASSERT_TRUE(exchange->WaitForExchange(kExchangeEndsWithinMs));
      if (c.replaced) {
        ExpectTableWithNewHighScore(*exchange);
      } else {
        // The fetch that was let go reports nothing once its lookup answers.
        EXPECT_TRUE(exchange->BusyOrFailed());
        EXPECT_NE(exchange->Status(), HighScoreStatus::HostNotResolved);
      }
    }
  }
  EXPECT_TRUE(WaitUntilNoSocketsStarted()) << "a worker that was let go ends with its start-up";
  // Only the replacement reached the service: the abandoned fetch never connected.
  if (c.replaced) {
    ASSERT_TRUE(server.WaitForConnections(1));
  }
  const std::vector<LoopbackConnection> connections = server.Connections();
  ASSERT_EQ(connections.size(), c.replaced ? 1u : 0u);
  if (c.replaced) {
    EXPECT_EQ(connections[0].request, Sent(c.sent));
  }
}

INSTANTIATE_TEST_SUITE_P(Replacements, HighScoreExchangeHangingLookup,
                         ::testing::ValuesIn(kHangingLookupCases),
                         [](const ::testing::TestParamInfo<HangingLookupCase>& info) {
                           return std::string(info.param.name);
                         });

// What the main thread does to a submission whose request has not gone out yet (its
// name lookup hangs): the player leaves the table, comes straight back to it, or quits.
struct UnsentSubmissionCase {
  const char* name;
  std::function<void(std::unique_ptr<CHighScoreExchange>&)> act;
  bool fetchesAgain; // a fetch follows the submission and fills the table
};

const UnsentSubmissionCase kUnsentSubmissionCases[] = {
    {"Stop", [](std::unique_ptr<CHighScoreExchange>& e) { e->Stop(); }, false},
    {"StopAndFetchAgain",
     [](std::unique_ptr<CHighScoreExchange>& e) {
       e->Stop();
       e->StartFetch();
     },
     true},
    {"Destroy", [](std::unique_ptr<CHighScoreExchange>& e) { e.reset(); }, false},
};

void PrintTo(const UnsentSubmissionCase& c, std::ostream* os) {
  *os << c.name;
}

class HighScoreExchangeUnsentSubmission : public ::testing::TestWithParam<UnsentSubmissionCase> {};

TEST_P(HighScoreExchangeUnsentSubmission, StillDeliversTheScoreAndReportsNothing) {
  const UnsentSubmissionCase& c = GetParam();
  LoopbackServer server(2, [](const std::string& request) {
    return LoopbackAnswer::Reply(ReplyText(GoodRows(), request.find("Submit=1") != std::string::npos));
  });
  {
    quill::test::HangingNameLookup nameServer;
    HighScoreServer where = Loopback(server.Port());
    where.hostName = "scores.example.test";
    where.resolveTimeoutMs = 120000;
    auto exchange = std::make_unique<CHighScoreExchange>(where);
    ASSERT_TRUE(exchange->StartWorker("bob", 1234));
    ASSERT_TRUE(nameServer.WaitUntilAsked(1));

    auto acted = std::async(std::launch::async, [&] { c.act(exchange); });
    // Well above the stop's wait of one second; a wait without limit never ends.
    const bool returned = acted.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    nameServer.Release();
    acted.get();
    ASSERT_TRUE(returned) << "the main thread waited for a name lookup";

    ASSERT_TRUE(server.WaitForConnections(c.fetchesAgain ? 2 : 1)) << "the score never reached the service";
    if (exchange != nullptr) {
      ASSERT_TRUE(exchange->WaitForExchange(kExchangeEndsWithinMs));
      bool newHighScore = true;
      const HighScoreTable table = Table(*exchange, newHighScore);
      if (c.fetchesAgain) {
        EXPECT_EQ(exchange->Status(), HighScoreStatus::Connected);
        EXPECT_FALSE(exchange->BusyOrFailed());
        ExpectGoodRows(table, 10);
      } else {
        EXPECT_EQ(exchange->Status(), HighScoreStatus::Started);
        EXPECT_TRUE(exchange->BusyOrFailed());
        ExpectGoodRows(table, 0);
      }
      EXPECT_FALSE(newHighScore) << "the submission that was let go reported its reply";
    }
  }
  EXPECT_TRUE(WaitUntilNoSocketsStarted()) << "a worker that was let go ends with its start-up";
  bool submitted = false;
  for (const LoopbackConnection& connection : server.Connections()) {
    submitted = submitted || connection.request == Sent(HighScoreSubmission{"bob", 1234});
  }
  EXPECT_TRUE(submitted);
}

INSTANTIATE_TEST_SUITE_P(Leaving, HighScoreExchangeUnsentSubmission,
                         ::testing::ValuesIn(kUnsentSubmissionCases),
                         [](const ::testing::TestParamInfo<UnsentSubmissionCase>& info) {
                           return std::string(info.param.name);
                         });

// A name server that answers only once the program's static objects are being
// destroyed. Made before the exchange, it is destroyed after it: there it lets the
// lookup answer and waits for the worker that was let go to end, which then runs on
// after the exchange is gone. Its state is never freed, so that the lookup's thread
// may leave it whenever it likes.
class LookupAnsweredAtExit {
public:
  static void Install() { plat::SetNetNameLookup(&Lookup); }
  static bool WaitUntilAsked() {
    std::unique_lock lock(State().mutex);
    return State().changed.wait_for(lock, std::chrono::seconds(10), [] { return State().asked; });
  }
  ~LookupAnsweredAtExit() {
    {
      const std::lock_guard lock(State().mutex);
      State().released = true;
      State().changed.notify_all();
    }
    // The worker's own start-up of the sockets is the last it lets go of.
    const bool ended = WaitUntilNoSocketsStarted();
    std::fprintf(stderr, "%s\n", ended ? "at exit: the worker ended" : "at exit: the worker did not end");
  }

private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    bool asked = false;
    bool released = false;
  };
  static Shared& State() {
    static Shared* const shared = new Shared;
    return *shared;
  }
  static int Lookup(const char*, const char* service, const addrinfo* hints, addrinfo** result) {
    {
      std::unique_lock lock(State().mutex);
      State().asked = true;
      State().changed.notify_all();
      State().changed.wait(lock, [] { return State().released; });
    }
    return getaddrinfo("127.0.0.1", service, hints, result);
  }
};

void LeaveAnExchangeToTheProgramsEnd(bool submission) {
  static LookupAnsweredAtExit nameServer;
  LookupAnsweredAtExit::Install();
  static const quill::test::UnlistenedPort port;
  HighScoreServer where = Loopback(port.Port());
  where.hostName = "scores.example.test";
  where.resolveTimeoutMs = 120000;
  static CHighScoreExchange exchange(where);
  const bool started = submission ? exchange.StartWorker("bob", 1234) : exchange.StartFetch();
  if (!started || !LookupAnsweredAtExit::WaitUntilAsked()) {
    std::exit(2);
  }
  std::exit(0);
}

class HighScoreExchangeAtExit : public ::testing::TestWithParam<bool> {};

TEST_P(HighScoreExchangeAtExit, AWorkerLetGoEndsAfterTheExchangeIsGone) {
  // Run anew in a child of its own, so that the exchange is the child's alone.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(LeaveAnExchangeToTheProgramsEnd(GetParam()), testing::ExitedWithCode(0),
              "at exit: the worker ended");
}

INSTANTIATE_TEST_SUITE_P(Exchanges, HighScoreExchangeAtExit, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Submission" : "Fetch");
                         });

} // namespace
