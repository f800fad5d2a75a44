#include "flow/highscores/CHighScoreExchange.h"

#include "flow/highscores/HighScoreReply.h"
#include "platform/net/NetSocket.h"
#include "platform/system/Wait.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

constexpr std::uint16_t kNetVersion = plat::NetVersion(2, 2);

// The reply is in once its rows are closed by the end marker.
bool HoldsWholeTable(std::string_view reply) {
  const std::size_t begin = reply.find(kScoreOutputBegin);
  return begin != std::string_view::npos &&
         reply.find(kScoreOutputEnd, begin + kScoreOutputBegin.size()) != std::string_view::npos;
}

// The sockets' start-up of one worker, ended with it.
class NetStartUp {
public:
  NetStartUp() {
    plat::NetStartupData data;
    started_ = plat::NetStartup(kNetVersion, data) == 0;
  }
  ~NetStartUp() {
    if (started_) {
      plat::NetCleanup();
    }
  }
  NetStartUp(const NetStartUp&) = delete;
  NetStartUp& operator=(const NetStartUp&) = delete;

  bool Started() const { return started_; }

private:
  bool started_ = false;
};

// One exchange, run on its worker thread. It holds what it shares with the exchange, so
// it may outlive the exchange once it was let go; once abandoned it reports nothing.
class ExchangeWorker {
public:
  using Shared = CHighScoreExchange::Shared;
  using Ticket = CHighScoreExchange::Ticket;

  ExchangeWorker(HighScoreServer server, std::shared_ptr<Shared> shared, std::shared_ptr<Ticket> ticket,
                 std::optional<HighScoreSubmission> submission)
      : server_(std::move(server)), shared_(std::move(shared)), ticket_(std::move(ticket)),
        submission_(std::move(submission)) {}

  void Run() {
    const NetStartUp net;
    if (!net.Started()) {
      Fail(HighScoreStatus::NetFailed);
      return;
    }
    const plat::SocketHandle socket = OpenSocket();
    if (socket == plat::kInvalidSocket) {
      Fail(HighScoreStatus::NoSocket);
      return;
    }
    std::string reply;
    const HighScoreStatus result = Converse(socket, reply);
    CloseSocket();
    if (result != HighScoreStatus::Connected) {
      Fail(result);
      return;
    }
    Publish(ParseHighScoreReply(reply));
  }

private:
  plat::SocketHandle OpenSocket() {
    const plat::CriticalSectionLock lock(ticket_->lock);
    if (GivenUpLocked()) {
      return plat::kInvalidSocket;
    }
    ticket_->socket = plat::NetSocket(plat::kAddressFamilyInet, plat::kSocketStream, plat::kProtocolTcp);
    return ticket_->socket;
  }

  HighScoreStatus Converse(plat::SocketHandle socket, std::string& reply) {
    plat::NetHostEntry host;
    if (plat::NetResolveHost(server_.hostName, host, server_.resolveTimeoutMs) != 0 ||
        host.addresses.empty()) {
      return HighScoreStatus::HostNotResolved;
    }
    // What an abandoned worker returns is never reported; it only ends the exchange.
    if (GivenUp()) {
      return HighScoreStatus::ConnectFailed;
    }
    const plat::NetAddressV4 address{plat::kAddressFamilyInet, plat::NetHostToNetwork16(server_.port),
                                     host.addresses.front()};
    if (plat::NetConnect(socket, address, server_.connectTimeoutMs) != 0) {
      return HighScoreStatus::ConnectFailed;
    }
    // A shut-down before the connect began may not stick to the socket: look now. From
    // here on a shut-down wakes the receive.
    if (GivenUp()) {
      return HighScoreStatus::ConnectFailed;
    }
    ReportConnected();
    const std::string request = BuildHighScoreRequest(server_.webHost, submission_);
    const int length = static_cast<int>(request.size()) + 1; // with the terminating zero
    const bool sent = plat::NetSend(socket, request.c_str(), length, 0) == length;
    // A submission abandoned on its way has delivered its score: its reply is nobody's.
    if (MarkRequestSent()) {
      return HighScoreStatus::ConnectFailed;
    }
    if (sent) {
      reply = ReadReply(socket);
    }
    return HighScoreStatus::Connected;
  }

  std::string ReadReply(plat::SocketHandle socket) const {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(server_.receiveTimeoutMs);
    std::string reply;
    char chunk[512];
    while (reply.size() < kHighScoreReplyLimit && !HoldsWholeTable(reply)) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) {
        break;
      }
      const std::size_t wanted = std::min(sizeof(chunk), kHighScoreReplyLimit - reply.size());
      const int got =
          plat::NetReceive(socket, chunk, static_cast<int>(wanted), 0, static_cast<std::uint32_t>(left));
      if (got <= 0) {
        break; // closed by the server, shut down by an abandon, timed out or failed
      }
      reply.append(chunk, static_cast<std::size_t>(got));
    }
    return reply;
  }

  void CloseSocket() {
    const plat::CriticalSectionLock lock(ticket_->lock);
    if (ticket_->socket == plat::kInvalidSocket) {
      return;
    }
    plat::NetShutdown(ticket_->socket, plat::NetShutdownHow::Both);
    plat::NetCloseSocket(ticket_->socket);
    ticket_->socket = plat::kInvalidSocket;
  }

  // Abandoned, and not a submission still on its way to the service.
  bool GivenUpLocked() const REQUIRES(ticket_->lock) { return ticket_->abandoned && !ticket_->Delivering(); }

  bool GivenUp() {
    const plat::CriticalSectionLock lock(ticket_->lock);
    return GivenUpLocked();
  }

  // From here an abandon shuts the socket down; true when one came before.
  bool MarkRequestSent() {
    const plat::CriticalSectionLock lock(ticket_->lock);
    ticket_->requestSent = true;
    return ticket_->abandoned;
  }

  void ReportConnected() {
    const plat::CriticalSectionLock lock(ticket_->lock);
    if (ticket_->abandoned) {
      return;
    }
    shared_->connected.store(true, std::memory_order_release);
    shared_->status.store(HighScoreStatus::Connected, std::memory_order_release);
  }

  void Fail(HighScoreStatus status) {
    const plat::CriticalSectionLock lock(ticket_->lock);
    if (ticket_->abandoned) {
      return;
    }
    shared_->busyOrFailed.store(true, std::memory_order_release);
    shared_->status.store(status, std::memory_order_release);
  }

  void Publish(const HighScoreReply& reply) {
    if (!reply.hasMarkers) {
      Fail(HighScoreStatus::InvalidReply);
      return;
    }
    Shared& shared = *shared_;
    shared.LockTable();
    {
      const plat::CriticalSectionLock lock(ticket_->lock);
      if (!ticket_->abandoned) {
        // Rows read before a malformed one keep their new values; the screen does not
        // show them while busy-or-failed stays set.
        std::copy_n(reply.rows.begin(), reply.rowsRead, shared.table.begin());
        shared.newHighScore = reply.newHighScore;
        if (reply.Complete()) {
          shared.busyOrFailed.store(false, std::memory_order_release);
        } else {
          shared.busyOrFailed.store(true, std::memory_order_release);
          shared.status.store(HighScoreStatus::InvalidReply, std::memory_order_release);
        }
      }
    }
    shared.UnlockTable();
  }

  const HighScoreServer server_;
  const std::shared_ptr<Shared> shared_;
  const std::shared_ptr<Ticket> ticket_;
  const std::optional<HighScoreSubmission> submission_;
};

} // namespace

CHighScoreExchange::CHighScoreExchange(HighScoreServer server) : server_(std::move(server)) {}

CHighScoreExchange::~CHighScoreExchange() {
  Stop();
}

bool CHighScoreExchange::StartFetch() {
  Abandon();
  shared_->LockTable();
  shared_->table = HighScoreTable{};
  shared_->newHighScore = false;
  shared_->UnlockTable();
  return Start(std::nullopt);
}

bool CHighScoreExchange::StartWorker(std::string_view escapedName, std::int32_t score) {
  Abandon();
  HighScoreSubmission submission;
  submission.name = escapedName.substr(0, std::min(escapedName.size(), kHighScoreNameLength));
  submission.score = score;
  return Start(std::move(submission));
}

void CHighScoreExchange::Stop() {
  Abandon();
  shared_->connected.store(false, std::memory_order_release);
  shared_->busyOrFailed.store(true, std::memory_order_release);
  shared_->LockTable();
  shared_->newHighScore = false;
  shared_->UnlockTable();
}

bool CHighScoreExchange::ReadTable(HighScoreTable& table, bool& newHighScore, std::uint32_t timeoutMs) const {
  if (!shared_->TryLockTable(timeoutMs)) {
    return false;
  }
  table = shared_->table;
  newHighScore = shared_->newHighScore;
  shared_->UnlockTable();
  return true;
}

bool CHighScoreExchange::WaitForExchange(std::uint32_t timeoutMs) {
  return !worker_.Joinable() || worker_.Join(timeoutMs);
}

bool CHighScoreExchange::Start(std::optional<HighScoreSubmission> submission) {
  ticket_ = std::make_shared<Ticket>(submission.has_value());
  shared_->connected.store(false, std::memory_order_release);
  shared_->busyOrFailed.store(true, std::memory_order_release);
  shared_->status.store(HighScoreStatus::Started, std::memory_order_release);
  auto worker = std::make_shared<ExchangeWorker>(server_, shared_, ticket_, std::move(submission));
  const bool started = worker_.Start("HighScores", 0, [worker] {
    worker->Run();
    return 0u;
  });
  if (!started) {
    shared_->status.store(HighScoreStatus::NetFailed, std::memory_order_release);
  }
  return started;
}

void CHighScoreExchange::Abandon() {
  if (!worker_.Joinable()) {
    return;
  }
  {
    const plat::CriticalSectionLock lock(ticket_->lock);
    ticket_->abandoned = true;
    if (ticket_->socket != plat::kInvalidSocket && !ticket_->Delivering()) {
      // Fails harmlessly on a socket not connected yet; the worker looks at the flag
      // once its connect is over.
      plat::NetShutdown(ticket_->socket, plat::NetShutdownHow::Both);
    }
  }
  if (!worker_.Join(kHighScoreWorkerStopWaitMs)) {
    // Busy where no shut-down reaches (a name lookup), or a submission still on its way
    // to the service: it ends by itself, and being abandoned it reports nothing.
    worker_.Detach();
  }
}

// The mutex's own waits carry no annotation (a timed one may return without it): these
// three tell the analysis what they do.
void CHighScoreExchange::Shared::LockTable() const NO_THREAD_SAFETY_ANALYSIS {
  tableMutex.Wait(plat::kWaitInfinite);
}

bool CHighScoreExchange::Shared::TryLockTable(std::uint32_t timeoutMs) const NO_THREAD_SAFETY_ANALYSIS {
  return tableMutex.Wait(timeoutMs) == plat::WaitResult::Signaled;
}

void CHighScoreExchange::Shared::UnlockTable() const NO_THREAD_SAFETY_ANALYSIS {
  tableMutex.Release();
}
