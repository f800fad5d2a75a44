#pragma once

#include "platform/net/NetServiceAddress.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct ScoreServiceSettings {
  std::string database; // the SQLite file, made when missing
  std::string address = "127.0.0.1";
  std::uint16_t port = plat::kScoreServiceDefaultPort; // 0 takes a free one
  // How long a connection may take to send its whole request, and then to go once it
  // has its answer.
  std::uint32_t requestTimeoutMs = 5000;
  // Connections served at once; one more is answered 503 at once.
  std::size_t maxConnections = 512;
};

// The online score service: answers the game's fetches and submissions over HTTP from
// one SQLite file.
//
// One thread runs the connections (an event loop: a client that sends nothing, or
// sends slowly, holds up nobody and is answered 408 at its time-out); a second one
// runs the database, which takes every request that has come while it was busy in one
// go: the submissions in one transaction, committed before any of them is answered,
// then the top ten read once for all the answers.
class ScoreService {
public:
  explicit ScoreService(ScoreServiceSettings settings);
  ~ScoreService();
  ScoreService(const ScoreService&) = delete;
  ScoreService& operator=(const ScoreService&) = delete;

  // Opens the database and listens. False, and why, when either cannot be done.
  bool Open(std::string& error);
  // The port it listens on, once open.
  std::uint16_t Port() const;

  // Stops on SIGTERM and SIGINT.
  void StopOnSignals();
  // Stops when the process `pid` ends. False, and why, when there is no such process.
  bool StopWhenProcessEnds(int pid, std::string& error);

  // Serves until stopped: it stops accepting, answers the requests it has whole, lets
  // the others go, and returns once the database has committed what it was given.
  void Run();
  // From any thread, also before Run (which then returns at once).
  void Stop();

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
