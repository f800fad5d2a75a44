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
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct HighScoreReply;

// The longest the screen waits for the table in one frame.
inline constexpr std::uint32_t kHighScoreTableWaitMs = 100;
// The longest a stop or a replacement waits for the running worker to end.
inline constexpr std::uint32_t kHighScoreWorkerStopWaitMs = 1000;

// The exchange with the online score service: one HTTP request over a fresh connection
// on a worker thread of its own, its progress in a status code, its result in a table
// of ten rows that the screen copies under the table's lock.
//
// A running exchange is never killed. Replacing or stopping it marks it abandoned and
// shuts its socket down, which wakes a connect or a receive at once, then waits for its
// worker at most kHighScoreWorkerStopWaitMs. A worker still busy after that (in a name
// lookup, which nothing can wake) is let go: it ends by itself within its time-outs,
// holding what it shares with the exchange, and an abandoned worker writes nothing into
// the status, the flags or the table.
//
// A submission whose request has not gone out is the exception: its socket is left
// alone, and it sends the request before it gives up (let go, if that takes longer than
// the wait), so that a player who leaves the table at once, or quits, keeps the score.
//
// Each worker starts the sockets for itself and ends that start-up when it ends, so a
// worker let go keeps its socket until it is done with it.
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
  // Leaving the screen: abandons the running exchange and waits a bounded time for its
  // worker.
  void Stop();

  // Read without the table's lock, every frame.
  HighScoreStatus Status() const { return shared_->status.load(std::memory_order_acquire); }
  // Set while an exchange runs and after it failed; cleared by a good reply.
  bool BusyOrFailed() const { return shared_->busyOrFailed.load(std::memory_order_acquire); }
  bool Connected() const { return shared_->connected.load(std::memory_order_acquire); }

  // Copies the table and the new-high-score flag if the table's lock comes within the
  // time-out; false, with nothing copied, otherwise.
  bool ReadTable(HighScoreTable& table, bool& newHighScore,
                 std::uint32_t timeoutMs = kHighScoreTableWaitMs) const;

  // Waits for the running exchange to end by itself; true when none runs any more (a
  // worker that was let go counts as ended: it reports nothing).
  bool WaitForExchange(std::uint32_t timeoutMs);

  // What the exchange and its workers share: a worker that was let go keeps it alive.
  struct Shared {
    std::atomic<HighScoreStatus> status{HighScoreStatus::Started};
    std::atomic<bool> busyOrFailed{true};
    std::atomic<bool> connected{false};

    mutable plat::Mutex tableMutex;
    HighScoreTable table GUARDED_BY(tableMutex){};
    bool newHighScore GUARDED_BY(tableMutex) = false;

    // The table mutex's waits as the lock analysis sees them.
    void LockTable() const ACQUIRE(tableMutex);
    bool TryLockTable(std::uint32_t timeoutMs) const TRY_ACQUIRE(true, tableMutex);
    void UnlockTable() const RELEASE(tableMutex);
  };

  // One worker's claim on the exchange. Ties its socket to its abandon flag: the socket
  // is shut down only while the worker still holds it open, so a closed and reused
  // number is never touched.
  //
  // A submission carries the player's score: abandoned before its request went out, it
  // still sends it (its socket is not shut down until then), and only then gives up.
  struct Ticket {
    explicit Ticket(bool carriesScore) : carriesScore(carriesScore) {}

    const bool carriesScore;
    plat::CriticalSection lock;
    bool abandoned GUARDED_BY(lock) = false;
    bool requestSent GUARDED_BY(lock) = false;
    plat::SocketHandle socket GUARDED_BY(lock) = plat::kInvalidSocket;

    // What an abandon leaves running: the score's way to the service.
    bool Delivering() const REQUIRES(lock) { return carriesScore && !requestSent; }
  };

private:
  bool Start(std::optional<HighScoreSubmission> submission);
  void Abandon();

  const HighScoreServer server_;
  const std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::shared_ptr<Ticket> ticket_;
  plat::Thread worker_;
};
