#pragma once

#include "platform/net/NetSocket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace quill::test {

// The address of a port on 127.0.0.1.
inline plat::NetAddressV4 LoopbackAddress(std::uint16_t port) {
  return {plat::kAddressFamilyInet, plat::NetHostToNetwork16(port), htonl(INADDR_LOOPBACK)};
}

// A TCP socket bound to 127.0.0.1 on a port the system gives; -1 when there is none.
inline int BindLoopbackSocket(std::uint16_t& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(at);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof(at)) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length) != 0) {
    if (fd >= 0) {
      close(fd);
    }
    return -1;
  }
  port = ntohs(at.sin_port);
  return fd;
}

// How the loopback server answers one connection.
struct LoopbackAnswer {
  enum class Kind {
    Reply,         // reads the request, sends `reply`, then closes its side
    CloseAtOnce,   // closes as soon as the connection is accepted, reading nothing
    Silent,        // reads the request and sends nothing
    ReplyLeftOpen, // reads the request, sends `reply` and keeps its side open
  };
  Kind kind = Kind::Reply;
  std::string reply;
  // 0 sends the reply in one piece; otherwise in pieces of this many bytes, `pause` apart.
  std::size_t pieceSize = 0;
  std::chrono::milliseconds pause{0};

  static LoopbackAnswer Reply(std::string reply, std::size_t pieceSize = 0,
                              std::chrono::milliseconds pause = std::chrono::milliseconds(0)) {
    return {Kind::Reply, std::move(reply), pieceSize, pause};
  }
  static LoopbackAnswer CloseAtOnce() { return {Kind::CloseAtOnce, {}, 0, std::chrono::milliseconds(0)}; }
  static LoopbackAnswer Silent() { return {Kind::Silent, {}, 0, std::chrono::milliseconds(0)}; }
  static LoopbackAnswer ReplyLeftOpen(std::string reply) {
    return {Kind::ReplyLeftOpen, std::move(reply), 0, std::chrono::milliseconds(0)};
  }
};

// How a connection ended, as the server saw it.
enum class LoopbackEnding {
  ClientClosed, // the client closed or shut down its side
  ServerClosed, // the server closed at once, as it was told to
  Deadline,     // nobody ended it in time: the server closed it
  Stopped,      // the server was destroyed while it still served it
};

// One connection as the server saw it: the request bytes it read (a request is read
// up to and with its terminating zero byte) and how the connection ended.
struct LoopbackConnection {
  std::string request;
  LoopbackEnding ending = LoopbackEnding::Deadline;
};

// A TCP server of the tests' own. It listens on 127.0.0.1 only, on a port the system
// gives, and serves its connections one after the other on a thread of its own. Every
// accept and every connection has a deadline, after which the server closes and stops
// by itself, so a test that goes wrong cannot hang on it.
class LoopbackServer {
public:
  static constexpr std::chrono::milliseconds kDeadline{5000};

  // Answers the connections in turn from the table, one answer each, then stops.
  explicit LoopbackServer(std::vector<LoopbackAnswer> answers, std::chrono::milliseconds deadline = kDeadline)
      : deadline_(deadline) {
    const std::size_t count = answers.size();
    Listen(count, [this, answers = std::move(answers)](int client, std::size_t index) {
      Answer(client, answers[index], index);
    });
  }
  // Answers up to `count` connections, each as `choose` decides from its request (a
  // connection is never closed before its request is read).
  LoopbackServer(std::size_t count, std::function<LoopbackAnswer(const std::string& request)> choose,
                 std::chrono::milliseconds deadline = kDeadline)
      : deadline_(deadline) {
    Listen(count, [this, choose = std::move(choose)](int client, std::size_t) {
      const Clock::time_point end = Clock::now() + deadline_;
      LoopbackConnection connection;
      const Wait wait = ReadRequest(client, end, connection);
      const LoopbackAnswer answer = choose(connection.request);
      Respond(client, answer, end, wait, std::move(connection));
    });
  }
  // Hands one client to `serve`; its receives and sends give up after the deadline.
  explicit LoopbackServer(std::function<void(int client)> serve,
                          std::chrono::milliseconds deadline = kDeadline)
      : deadline_(deadline) {
    Listen(1, [this, serve = std::move(serve)](int client, std::size_t) {
      const timeval limit{static_cast<time_t>(deadline_.count() / 1000),
                          static_cast<suseconds_t>(deadline_.count() % 1000 * 1000)};
      setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
      setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
      serve(client);
    });
  }
  ~LoopbackServer() {
    if (stop_ >= 0) {
      const std::uint64_t one = 1;
      (void)!write(stop_, &one, sizeof(one));
    }
    if (thread_.joinable()) {
      thread_.join();
    }
    for (const int fd : {listener_, stop_}) {
      if (fd >= 0) {
        close(fd);
      }
    }
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::uint16_t Port() const { return port_; }
  plat::NetAddressV4 Address() const { return LoopbackAddress(port_); }

  // The connections served so far, in the order they came.
  std::vector<LoopbackConnection> Connections() const {
    const std::lock_guard lock(mutex_);
    return connections_;
  }
  // Waits until the requests of `count` connections have been read whole (their
  // connections may still be open), or the deadline has passed.
  bool WaitForRequests(std::size_t count) const {
    std::unique_lock lock(mutex_);
    return ended_.wait_for(lock, deadline_ * 2, [&] { return requestsRead_ >= count; });
  }
  // Waits until `count` connections have ended, or the deadline has passed.
  bool WaitForConnections(std::size_t count) const {
    std::unique_lock lock(mutex_);
    return ended_.wait_for(lock, deadline_ * 2, [&] { return connections_.size() >= count; });
  }

private:
  enum class Wait { Ready, TimedOut, Stopped };

  void Listen(std::size_t count, std::function<void(int, std::size_t)> serve) {
    stop_ = eventfd(0, EFD_CLOEXEC);
    listener_ = BindLoopbackSocket(port_);
    if (stop_ < 0 || listener_ < 0 || listen(listener_, 8) != 0) {
      ADD_FAILURE() << "no loopback server";
      return;
    }
    thread_ = std::thread([this, count, serve = std::move(serve)] {
      for (std::size_t index = 0; index < count; ++index) {
        if (WaitReadable(listener_, Clock::now() + deadline_) != Wait::Ready) {
          return;
        }
        const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
          return;
        }
        serve(client, index);
        close(client);
      }
    });
  }

  using Clock = std::chrono::steady_clock;

  // Waits for `fd` to have something to read (or to be closed), for the server's
  // destruction or for the deadline, whichever comes first.
  Wait WaitReadable(int fd, Clock::time_point deadline) const {
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd entries[] = {{fd, POLLIN, 0}, {stop_, POLLIN, 0}};
      const int ready = poll(entries, 2, static_cast<int>(std::max<long long>(left, 0)));
      if (ready < 0 && errno == EINTR) {
        continue;
      }
      if (ready <= 0) {
        return Wait::TimedOut;
      }
      return entries[1].revents != 0 ? Wait::Stopped : Wait::Ready;
    }
  }

  // False when the server was stopped during the pause.
  bool Pause(std::chrono::milliseconds pause) const {
    pollfd entry{stop_, POLLIN, 0};
    return pause.count() <= 0 || poll(&entry, 1, static_cast<int>(pause.count())) != 1;
  }

  // Reads until `done` holds for what came, the client closes its side, the deadline
  // passes or the server stops; returns why it ended (Ready: `done` held).
  Wait ReadUntil(int client, Clock::time_point deadline, std::string& read,
                 const std::function<bool(const std::string&)>& done) const {
    char chunk[512];
    while (!done(read)) {
      const Wait wait = WaitReadable(client, deadline);
      if (wait != Wait::Ready) {
        return wait;
      }
      const ssize_t got = recv(client, chunk, sizeof(chunk), MSG_DONTWAIT);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
        continue;
      }
      if (got <= 0) {
        return Wait::Ready; // closed (or reset) by the client
      }
      read.append(chunk, static_cast<std::size_t>(got));
    }
    return Wait::Ready;
  }

  static LoopbackEnding EndingOf(Wait wait) {
    return wait == Wait::Stopped ? LoopbackEnding::Stopped : LoopbackEnding::Deadline;
  }

  void Answer(int client, const LoopbackAnswer& answer, std::size_t) {
    const Clock::time_point deadline = Clock::now() + deadline_;
    LoopbackConnection connection;
    if (answer.kind == LoopbackAnswer::Kind::CloseAtOnce) {
      connection.ending = LoopbackEnding::ServerClosed;
      Record(std::move(connection));
      return;
    }
    const Wait wait = ReadRequest(client, deadline, connection);
    Respond(client, answer, deadline, wait, std::move(connection));
  }

  static bool RequestRead(const std::string& read) { return read.find('\0') != std::string::npos; }

  Wait ReadRequest(int client, Clock::time_point deadline, LoopbackConnection& connection) {
    const Wait wait = ReadUntil(client, deadline, connection.request, RequestRead);
    if (RequestRead(connection.request)) {
      {
        const std::lock_guard lock(mutex_);
        ++requestsRead_;
      }
      ended_.notify_all();
    }
    return wait;
  }

  void Respond(int client, const LoopbackAnswer& answer, Clock::time_point deadline, Wait wait,
               LoopbackConnection connection) {
    const bool replies =
        answer.kind == LoopbackAnswer::Kind::Reply || answer.kind == LoopbackAnswer::Kind::ReplyLeftOpen;
    if (wait == Wait::Ready && RequestRead(connection.request) && replies) {
      const std::size_t piece = answer.pieceSize == 0 ? answer.reply.size() : answer.pieceSize;
      for (std::size_t at = 0; at < answer.reply.size(); at += piece) {
        if (at != 0 && !Pause(answer.pause)) {
          break; // stopped
        }
        const std::size_t n = std::min(piece, answer.reply.size() - at);
        if (send(client, answer.reply.data() + at, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n)) {
          break; // the client has gone
        }
      }
      if (answer.kind == LoopbackAnswer::Kind::Reply) {
        shutdown(client, SHUT_WR);
      }
    }
    if (wait == Wait::Ready) {
      // Until the client closes its side, so that nothing it sent is answered by a reset.
      std::string rest;
      wait = ReadUntil(client, deadline, rest, [](const std::string&) { return false; });
    }
    connection.ending = wait == Wait::Ready ? LoopbackEnding::ClientClosed : EndingOf(wait);
    Record(std::move(connection));
  }

  void Record(LoopbackConnection connection) {
    {
      const std::lock_guard lock(mutex_);
      connections_.push_back(std::move(connection));
    }
    ended_.notify_all();
  }

  const std::chrono::milliseconds deadline_;
  int listener_ = -1;
  int stop_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;

  mutable std::mutex mutex_;
  mutable std::condition_variable ended_;
  std::vector<LoopbackConnection> connections_;
  std::size_t requestsRead_ = 0;
};

// A port on 127.0.0.1 that nobody listens on: it is bound, so no one else takes it,
// and every connection to it is refused.
class UnlistenedPort {
public:
  UnlistenedPort() : fd_(BindLoopbackSocket(port_)) {
    if (fd_ < 0) {
      ADD_FAILURE() << "no port to leave unlistened";
    }
  }
  ~UnlistenedPort() {
    if (fd_ >= 0) {
      close(fd_);
    }
  }
  UnlistenedPort(const UnlistenedPort&) = delete;
  UnlistenedPort& operator=(const UnlistenedPort&) = delete;

  std::uint16_t Port() const { return port_; }
  plat::NetAddressV4 Address() const { return LoopbackAddress(port_); }

private:
  std::uint16_t port_ = 0; // before fd_, which sets it
  int fd_ = -1;
};

} // namespace quill::test
