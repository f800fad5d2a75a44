#include "platform/net/NetSocket.h"

#include "platform/system/Event.h"
#include "platform/system/Thread.h"
#include "support/platform/HangingNameLookup.h"
#include "support/platform/LoopbackServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using plat::kSocketError;
using plat::NetError;
using plat::NetLastError;

using quill::test::LoopbackServer;

std::string ReadExactly(int fd, std::size_t n) {
  std::string text;
  char chunk[256];
  while (text.size() < n) {
    const ssize_t got = recv(fd, chunk, std::min(sizeof(chunk), n - text.size()), 0);
    if (got <= 0) {
      break;
    }
    text.append(chunk, static_cast<std::size_t>(got));
  }
  return text;
}

class NetSocketTest : public testing::Test {
protected:
  NetSocketTest() { EXPECT_EQ(plat::NetStartup(plat::NetVersion(2, 2), data_), 0); }
  ~NetSocketTest() override { plat::NetCleanup(); }

  plat::SocketHandle Connected(const LoopbackServer& server) {
    const plat::SocketHandle socket =
        plat::NetSocket(plat::kAddressFamilyInet, plat::kSocketStream, plat::kProtocolTcp);
    EXPECT_NE(socket, plat::kInvalidSocket);
    EXPECT_EQ(plat::NetConnect(socket, server.Address()), 0) << static_cast<int>(NetLastError());
    return socket;
  }

  plat::NetStartupData data_;
};

TEST(NetStartup, IsCountedAndGuardsEveryCall) {
  plat::NetStartupData data;
  EXPECT_EQ(plat::NetSocket(plat::kAddressFamilyInet, plat::kSocketStream, 0), plat::kInvalidSocket);
  EXPECT_EQ(NetLastError(), NetError::NotStarted);
  EXPECT_EQ(plat::NetStartup(plat::NetVersion(1, 1), data), static_cast<int>(NetError::VersionNotSupported));
  EXPECT_EQ(data.highVersion, plat::NetVersion(2, 2));

  // The version used is the one asked for, or the highest on offer when it asks for more.
  const std::pair<std::uint16_t, std::uint16_t> versions[] = {
      {plat::NetVersion(2, 2), plat::NetVersion(2, 2)},
      {plat::NetVersion(2, 0), plat::NetVersion(2, 0)},
      {plat::NetVersion(2, 9), plat::NetVersion(2, 2)},
  };
  for (const auto& [asked, used] : versions) {
    ASSERT_EQ(plat::NetStartup(asked, data), 0);
    EXPECT_EQ(data.version, used);
  }
  EXPECT_EQ(plat::NetCleanup(), 0);
  EXPECT_EQ(plat::NetCleanup(), 0);
  const plat::SocketHandle socket = plat::NetSocket(plat::kAddressFamilyInet, plat::kSocketStream, 0);
  EXPECT_NE(socket, plat::kInvalidSocket) << "one start-up is still in force";
  EXPECT_EQ(plat::NetCleanup(), 0);
  // The last clean-up closed the socket left open.
  EXPECT_EQ(plat::NetCloseSocket(socket), kSocketError);
  EXPECT_EQ(NetLastError(), NetError::NotStarted);
  EXPECT_EQ(plat::NetCleanup(), kSocketError);
}

TEST_F(NetSocketTest, RefusesWhatItDoesNotServe) {
  EXPECT_EQ(plat::NetSocket(10, plat::kSocketStream, 0), plat::kInvalidSocket);
  EXPECT_EQ(NetLastError(), NetError::InvalidParam);
  EXPECT_EQ(plat::NetSocket(plat::kAddressFamilyInet, 2, 0), plat::kInvalidSocket);
  char byte = 0;
  // A handle that is not one of ours is never touched (it could be any open file).
  for (const plat::SocketHandle stranger : {0, 1, 2, 12345}) {
    EXPECT_EQ(plat::NetReceive(stranger, &byte, 1, 0, 0), kSocketError);
    EXPECT_EQ(NetLastError(), NetError::InvalidParam);
    EXPECT_EQ(plat::NetCloseSocket(stranger), kSocketError);
    EXPECT_EQ(NetLastError(), NetError::InvalidParam);
    EXPECT_EQ(plat::NetShutdown(stranger, plat::NetShutdownHow::Both), kSocketError);
    EXPECT_EQ(NetLastError(), NetError::InvalidParam);
  }
}

TEST_F(NetSocketTest, ResolvesLiteralsAndLocalNamesAndRefusesInvalidOnesAtOnce) {
  plat::NetHostEntry entry;
  ASSERT_EQ(plat::NetResolveHost("127.0.0.1", entry), 0);
  ASSERT_EQ(entry.addresses.size(), 1u);
  EXPECT_EQ(entry.addresses[0], htonl(INADDR_LOOPBACK));
  if (plat::NetResolveHost("localhost", entry) == 0) {
    EXPECT_FALSE(entry.addresses.empty());
  }
  // None of these reaches a name server, so they fail at once even without a network.
  for (const char* name : {"nonexistent.invalid", "NONEXISTENT.Invalid.", "invalid", "", "bad name", "a/b"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(plat::NetResolveHost(name, entry), kSocketError);
    EXPECT_EQ(NetLastError(), NetError::HostNotFound);
    EXPECT_TRUE(entry.addresses.empty());
  }
  EXPECT_EQ(plat::NetResolveHost(std::string(300, 'a'), entry), kSocketError);
}

// A name server that never answers must not hold the caller: the lookup gives up at its
// time-out, and a later answer goes nowhere.
TEST_F(NetSocketTest, ANameLookupThatDoesNotAnswerTimesOut) {
  quill::test::HangingNameLookup nameServer;
  auto lookup = std::async(std::launch::async, [] {
    plat::NetHostEntry entry;
    const int result = plat::NetResolveHost("scores.example.test", entry, 200);
    return std::make_pair(result, NetLastError());
  });
  ASSERT_TRUE(nameServer.WaitUntilAsked(1));
  const bool ended = lookup.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  nameServer.Release(); // lets a lookup that was waited for end, so the test does not hang
  ASSERT_TRUE(ended) << "the lookup waited for a name server that does not answer";
  const auto [result, error] = lookup.get();
  EXPECT_EQ(result, kSocketError);
  EXPECT_EQ(error, NetError::TimedOut);
}

// Once it answers in time, the answer is the lookup's.
TEST_F(NetSocketTest, ANameLookupThatAnswersInTimeGivesItsAddresses) {
  quill::test::HangingNameLookup nameServer;
  nameServer.Release();
  plat::NetHostEntry entry;
  ASSERT_EQ(plat::NetResolveHost("scores.example.test", entry, 10000), 0);
  ASSERT_EQ(entry.addresses.size(), 1u);
  EXPECT_EQ(entry.addresses[0], htonl(INADDR_LOOPBACK));
}

TEST_F(NetSocketTest, AConnectionToAPortNobodyListensOnIsRefused) {
  const quill::test::UnlistenedPort port;
  const plat::SocketHandle socket = plat::NetSocket(plat::kAddressFamilyInet, plat::kSocketStream, 0);
  const plat::NetAddressV4 address = port.Address();
  EXPECT_EQ(plat::NetConnect(socket, address), kSocketError);
  EXPECT_EQ(NetLastError(), NetError::ConnectionRefused);
  EXPECT_EQ(plat::NetCloseSocket(socket), 0);
}

TEST_F(NetSocketTest, ARequestGoesOutWholeAndAReplyInPiecesComesBackWhole) {
  const std::string request = "GET  /path HTTP/1.0\r\n\r\n";
  const std::string pieces[] = {"HTTP/1.0 200 OK\r\n\r\nSCORE_OUT", "PUT_BEGIN\nAnn\t1500 ex",
                                "tra\nSCORE_OUTPUT_END\n"};
  std::string received;
  {
    LoopbackServer server([&](int client) {
      received = ReadExactly(client, request.size() + 1);
      for (const std::string& piece : pieces) {
        send(client, piece.data(), piece.size(), MSG_NOSIGNAL);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
    const plat::SocketHandle socket = Connected(server);
    // With its terminating zero, as the high-score exchange sends it.
    const int length = static_cast<int>(request.size()) + 1;
    EXPECT_EQ(plat::NetSend(socket, request.c_str(), length, 0), length);

    std::string reply;
    char chunk[16];
    for (int n; (n = plat::NetReceive(socket, chunk, sizeof(chunk), 0, 10000)) > 0;) {
      reply.append(chunk, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(reply, pieces[0] + pieces[1] + pieces[2]);
    EXPECT_EQ(plat::NetShutdown(socket, plat::NetShutdownHow::Both), 0);
    EXPECT_EQ(plat::NetCloseSocket(socket), 0);
    EXPECT_EQ(plat::NetCloseSocket(socket), kSocketError) << "closed once only";
  } // the server has read the request once it has ended
  EXPECT_EQ(received, std::string(request.c_str(), request.size() + 1));
}

TEST_F(NetSocketTest, ASilentServerRunsTheReceiveIntoItsTimeOut) {
  plat::Event done(plat::EventReset::Manual, false);
  LoopbackServer server([&](int) { done.Wait(30000); });
  const plat::SocketHandle socket = Connected(server);
  char chunk[16];
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(plat::NetReceive(socket, chunk, sizeof(chunk), 0, 200), kSocketError);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(NetLastError(), NetError::TimedOut);
  EXPECT_GE(waited, std::chrono::milliseconds(150));
  done.Set();
  plat::NetCloseSocket(socket);
}

TEST_F(NetSocketTest, ShuttingTheSocketDownWakesAReceiveOnAnotherThread) {
  plat::Event done(plat::EventReset::Manual, false);
  LoopbackServer server([&](int) { done.Wait(30000); });
  const plat::SocketHandle socket = Connected(server);
  int result = 1;
  plat::Thread reader;
  ASSERT_TRUE(reader.Start("reader", 0, [&] {
    char chunk[16];
    result = plat::NetReceive(socket, chunk, sizeof(chunk), 0, plat::kWaitInfinite);
    return 0u;
  }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50)); // let it wait, most likely
  EXPECT_EQ(plat::NetShutdown(socket, plat::NetShutdownHow::Both), 0);
  ASSERT_TRUE(reader.Join(10000));
  EXPECT_EQ(result, 0) << "a shut-down socket reads as closed";
  done.Set();
  plat::NetCloseSocket(socket);
}

TEST_F(NetSocketTest, SendingToAPeerThatHasGoneFailsWithoutASignal) {
  LoopbackServer server([](int client) {
    ReadExactly(client, 1); // connected for sure: now go, with a reset
    linger hard{1, 0};
    setsockopt(client, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
  });
  const plat::SocketHandle socket = Connected(server);
  char byte = 0;
  ASSERT_EQ(plat::NetSend(socket, &byte, 1, 0), 1);
  plat::NetReceive(socket, &byte, 1, 0, 10000); // the reset arrives
  const std::string data(1024, 'x');
  int result = 0;
  for (int i = 0; i < 100 && result != kSocketError; ++i) {
    result = plat::NetSend(socket, data.data(), static_cast<int>(data.size()), 0);
  }
  EXPECT_EQ(result, kSocketError);
  EXPECT_EQ(NetLastError(), NetError::ConnectionReset);
  plat::NetCloseSocket(socket);
}

// A thread let go while it still holds a socket, as the high-score worker is when its
// name lookup outlasts the stop's wait, and released only once the program's static
// objects are being destroyed: made before the sockets' first start-up, this one is
// destroyed after anything that start-up made, and waits there for the thread to end.
class ThreadEndingAtExit {
public:
  void Start() {
    std::thread([this] {
      const plat::SocketHandle socket = plat::NetSocket(plat::kAddressFamilyInet, plat::kSocketStream, 0);
      {
        std::unique_lock lock(mutex_);
        holding_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
      }
      const int closed = plat::NetCloseSocket(socket);
      const int cleaned = plat::NetCleanup();
      const std::lock_guard lock(mutex_);
      said_ = "at exit: socket " + std::to_string(socket != plat::kInvalidSocket) + ", closed " +
              std::to_string(closed) + ", cleaned up " + std::to_string(cleaned);
      changed_.notify_all();
    }).detach();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return holding_; });
  }
  ~ThreadEndingAtExit() {
    std::unique_lock lock(mutex_);
    released_ = true;
    changed_.notify_all();
    changed_.wait_for(lock, std::chrono::seconds(10), [this] { return !said_.empty(); });
    std::fprintf(stderr, "%s\n", said_.empty() ? "the thread did not end" : said_.c_str());
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool holding_ = false;
  bool released_ = false;
  std::string said_;
};

void EndAThreadAfterMainReturned() {
  static ThreadEndingAtExit thread;
  plat::NetStartupData data;
  if (plat::NetStartup(plat::NetVersion(2, 2), data) != 0) {
    std::exit(2);
  }
  thread.Start();
  std::exit(0);
}

TEST(NetSocketAtExit, AThreadLetGoEndsItsSocketsAfterMainReturned) {
  // Run anew in a child of its own, so that the sockets' first start-up is made here.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(EndAThreadAfterMainReturned(), testing::ExitedWithCode(0),
              "at exit: socket 1, closed 0, cleaned up 0");
}

} // namespace
