#pragma once

#include "flow/highscores/HighScoreRequest.h"
#include "flow/highscores/HighScoreServer.h"
#include "flow/highscores/HighScoreTypes.h"
#include "platform/net/NetTypes.h"
#include "platform/system/CriticalSection.h"
#include "platform/system/Mutex.h"
#include "platform/system/Thread.h"
#include "platform/system/ThreadSafety.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct HighScoreReply;

// The longest the screen waits for the table in one frame.
inline constexpr std::uint32_t kHighScoreTableWaitMs = 100;

// The exchange with the online score service: one HTTP request over a fresh connection
// on a worker thread of its own, its progress in a status code, its result in a table
// of ten rows that the screen copies under the table's lock.
//
// A running exchange is never killed. Replacing or stopping it marks it abandoned and
// shuts its socket down, which wakes a receive at once; connect and receive have
// time-outs, so the join that follows is bounded. An abandoned worker writes nothing
// into the status, the flags or the table.
//
// All calls but the workers' own belong to one thread (the game's main thread).
class CHighScoreExchange {
public:
  explicit CHighScoreExchange(HighScoreServer server = GameHighScoreServer());
  ~CHighScoreExchange();
  CHighScoreExchange(const CHighScoreExchange&) = delete;
  CHighScoreExchange& operator=(const CHighScoreExchange&) = delete;

  // Entering the high-scores screen: abandons a running exchange, empties the table and
  // starts a fetch of it. False when no thread could be started (status NetFailed).
  bool StartFetch();
  // Replaces a running exchange by the submission of a score; the name is URL-escaped
  // already and cut to 255 characters. The table keeps its rows until the reply comes.
  bool StartWorker(std::string_view escapedName, std::int32_t score);
  // Leaving the screen: abandons the running exchange and waits for its worker, then
  // ends the sockets' start-up the workers made.
  void Stop();

  // Read without the table's lock, every frame.
  HighScoreStatus Status() const { return status_.load(std::memory_order_acquire); }
  // Set while an exchange runs and after it failed; cleared by a good reply.
  bool BusyOrFailed() const { return busyOrFailed_.load(std::memory_order_acquire); }
  bool Connected() const { return connected_.load(std::memory_order_acquire); }

  // Copies the table and the new-high-score flag if the table's lock comes within the
  // time-out; false, with nothing copied, otherwise.
  bool ReadTable(HighScoreTable& table, bool& newHighScore,
                 std::uint32_t timeoutMs = kHighScoreTableWaitMs) const EXCLUDES(tableMutex_);

  // Waits for the running exchange to end by itself; true when none runs any more.
  bool WaitForExchange(std::uint32_t timeoutMs);

private:
  bool Start(std::optional<HighScoreSubmission> submission);
  void Abandon() EXCLUDES(workerLock_);

  // The worker's steps.
  void Run(const std::optional<HighScoreSubmission>& submission);
  bool StartNet();
  plat::SocketHandle OpenSocket() EXCLUDES(workerLock_);
  HighScoreStatus Converse(plat::SocketHandle socket, const std::optional<HighScoreSubmission>& submission,
                           std::string& reply);
  std::string ReadReply(plat::SocketHandle socket) const;
  void CloseSocket() EXCLUDES(workerLock_);
  bool Abandoned() EXCLUDES(workerLock_);
  void ReportConnected() EXCLUDES(workerLock_);
  void Fail(HighScoreStatus status) EXCLUDES(workerLock_);
  void Publish(const HighScoreReply& reply) EXCLUDES(tableMutex_, workerLock_);

  // The table mutex's waits as the lock analysis sees them.
  void LockTable() const ACQUIRE(tableMutex_);
  bool TryLockTable(std::uint32_t timeoutMs) const TRY_ACQUIRE(true, tableMutex_);
  void UnlockTable() const RELEASE(tableMutex_);

  const HighScoreServer server_;
  plat::Thread worker_;

  std::atomic<HighScoreStatus> status_{HighScoreStatus::Started};
  std::atomic<bool> busyOrFailed_{true};
  std::atomic<bool> connected_{false};
  // A worker started the sockets and nobody has ended them yet. Later workers use
  // that start-up; Stop ends it after the join.
  std::atomic<bool> netStarted_{false};

  mutable plat::Mutex tableMutex_;
  HighScoreTable table_ GUARDED_BY(tableMutex_){};
  bool newHighScore_ GUARDED_BY(tableMutex_) = false;

  // Ties the worker's socket to the abandon flag: the socket is shut down only while the
  // worker still holds it open, so a closed and reused number is never touched.
  plat::CriticalSection workerLock_ ACQUIRED_AFTER(tableMutex_);
  bool abandoned_ GUARDED_BY(workerLock_) = false;
  plat::SocketHandle socket_ GUARDED_BY(workerLock_) = plat::kInvalidSocket;
};
