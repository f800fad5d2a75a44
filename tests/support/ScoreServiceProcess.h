#pragma once

#include "support/ChildProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#ifndef QUILL_SCORE_SERVER
#error "the tests that start the score service are told where its program is"
#endif

namespace quill::test {

// The score service's own program (quill_score_server), started as a user starts it on
// a loopback port (a free one unless given) with the database given. Ready() says
// whether it listens; the object's end kills it if it still runs.
class ScoreServiceProcess {
public:
  explicit ScoreServiceProcess(const std::filesystem::path& database, std::uint16_t port = 0,
                               const std::vector<std::string>& extra = {})
      : process_(QUILL_SCORE_SERVER, Arguments(database, port, extra), database.parent_path()) {
    if (!process_.Started()) {
      return;
    }
    const std::string line = process_.NextOutputLine();
    const std::size_t colon = line.rfind(':');
    if (line.starts_with("quill_score_server: serving ") && colon != std::string::npos) {
      port_ = static_cast<std::uint16_t>(std::stoul(line.substr(colon + 1)));
    }
  }

  bool Ready() const { return port_ != 0; }
  pid_t Pid() const { return process_.Pid(); }
  std::uint16_t Port() const { return port_; }
  // What it said on standard error, for a failure message.
  std::string Said() const { return process_.ErrorOutput(); }

  // Killed at once, as a crash or the system would end it: nothing of its own runs.
  ProcessEnding Kill() {
    process_.Signal(SIGKILL);
    return process_.Wait();
  }
  // Asked to stop, as a service manager does.
  ProcessEnding Terminate() { return EndWith(SIGTERM); }
  // Sent `signal` (SIGINT: Ctrl+C in its terminal), and waited for.
  ProcessEnding EndWith(int signal) {
    process_.Signal(signal);
    return process_.Wait();
  }

private:
  static std::vector<std::string> Arguments(const std::filesystem::path& database, std::uint16_t port,
                                            const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"--database", database.string(), "--port", std::to_string(port)};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  ChildProcess process_;
  std::uint16_t port_ = 0;
};

// A plain TCP client on 127.0.0.1, for what the game never sends.
class LoopbackClient {
public:
  explicit LoopbackClient(std::uint16_t port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~LoopbackClient() {
    if (fd_ >= 0) {
      close(fd_);
    }
  }
  LoopbackClient(const LoopbackClient&) = delete;
  LoopbackClient& operator=(const LoopbackClient&) = delete;

  bool Connected() const { return fd_ >= 0; }
  bool Send(const std::string& bytes) const {
    return fd_ >= 0 &&
           send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // Everything until the service closes, or what came within the time-out.
  std::string ReadToEnd(std::chrono::milliseconds timeout = std::chrono::seconds(20)) const {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{fd_, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
        return text;
      }
      char chunk[4096];
      const ssize_t n = recv(fd_, chunk, sizeof(chunk), 0);
      if (n <= 0) {
        return text;
      }
      text.append(chunk, static_cast<std::size_t>(n));
    }
  }
  // Nothing has come and the service has not closed: the connection is still waited on.
  bool StillOpen() const {
    char byte = 0;
    const ssize_t n = recv(fd_, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }

private:
  int fd_ = -1;
};

// Sends a request and reads the whole answer.
inline std::string AskScoreService(std::uint16_t port, const std::string& request) {
  const LoopbackClient client(port);
  if (!client.Send(request)) {
    return {};
  }
  return client.ReadToEnd();
}

} // namespace quill::test
