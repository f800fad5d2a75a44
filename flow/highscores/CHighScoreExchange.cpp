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

} // namespace

CHighScoreExchange::CHighScoreExchange(HighScoreServer server) : server_(std::move(server)) {}

CHighScoreExchange::~CHighScoreExchange() {
  Stop();
}

bool CHighScoreExchange::StartFetch() {
  Abandon();
  LockTable();
  table_ = HighScoreTable{};
  newHighScore_ = false;
  UnlockTable();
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
  connected_.store(false, std::memory_order_release);
  busyOrFailed_.store(true, std::memory_order_release);
  LockTable();
  newHighScore_ = false;
  UnlockTable();
  // After the join: no worker uses the sockets any more.
  if (netStarted_.exchange(false)) {
    plat::NetCleanup();
  }
}

bool CHighScoreExchange::ReadTable(HighScoreTable& table, bool& newHighScore, std::uint32_t timeoutMs) const {
  if (!TryLockTable(timeoutMs)) {
    return false;
  }
  table = table_;
  newHighScore = newHighScore_;
  UnlockTable();
  return true;
}

bool CHighScoreExchange::WaitForExchange(std::uint32_t timeoutMs) {
  return !worker_.Joinable() || worker_.Join(timeoutMs);
}

bool CHighScoreExchange::Start(std::optional<HighScoreSubmission> submission) {
  {
    const plat::CriticalSectionLock lock(workerLock_);
    abandoned_ = false;
  }
  connected_.store(false, std::memory_order_release);
  busyOrFailed_.store(true, std::memory_order_release);
  status_.store(HighScoreStatus::Started, std::memory_order_release);
  const bool started = worker_.Start("HighScores", 0, [this, submission = std::move(submission)] {
    Run(submission);
    return 0u;
  });
  if (!started) {
    status_.store(HighScoreStatus::NetFailed, std::memory_order_release);
  }
  return started;
}

void CHighScoreExchange::Abandon() {
  if (!worker_.Joinable()) {
    return;
  }
  {
    const plat::CriticalSectionLock lock(workerLock_);
    abandoned_ = true;
    if (socket_ != plat::kInvalidSocket) {
      // Fails harmlessly on a socket not connected yet; the worker looks at the flag
      // once its connect is over.
      plat::NetShutdown(socket_, plat::NetShutdownHow::Both);
    }
  }
  worker_.Join(plat::kWaitInfinite);
}

void CHighScoreExchange::Run(const std::optional<HighScoreSubmission>& submission) {
  if (!StartNet()) {
    Fail(HighScoreStatus::NetFailed);
    return;
  }
  const plat::SocketHandle socket = OpenSocket();
  if (socket == plat::kInvalidSocket) {
    Fail(HighScoreStatus::NoSocket);
    return;
  }
  std::string reply;
  const HighScoreStatus result = Converse(socket, submission, reply);
  CloseSocket();
  if (result != HighScoreStatus::Connected) {
    Fail(result);
    return;
  }
  Publish(ParseHighScoreReply(reply));
}

bool CHighScoreExchange::StartNet() {
  if (netStarted_.load()) {
    return true;
  }
  plat::NetStartupData data;
  if (plat::NetStartup(kNetVersion, data) != 0) {
    return false;
  }
  netStarted_.store(true);
  return true;
}

plat::SocketHandle CHighScoreExchange::OpenSocket() {
  const plat::CriticalSectionLock lock(workerLock_);
  if (abandoned_) {
    return plat::kInvalidSocket;
  }
  socket_ = plat::NetSocket(plat::kAddressFamilyInet, plat::kSocketStream, plat::kProtocolTcp);
  return socket_;
}

HighScoreStatus CHighScoreExchange::Converse(plat::SocketHandle socket,
                                             const std::optional<HighScoreSubmission>& submission,
                                             std::string& reply) {
  plat::NetHostEntry host;
  if (plat::NetResolveHost(server_.hostName, host) != 0 || host.addresses.empty()) {
    return HighScoreStatus::HostNotResolved;
  }
  // What an abandoned worker returns is never reported; it only ends the exchange.
  if (Abandoned()) {
    return HighScoreStatus::ConnectFailed;
  }
  const plat::NetAddressV4 address{plat::kAddressFamilyInet, plat::NetHostToNetwork16(server_.port),
                                   host.addresses.front()};
  if (plat::NetConnect(socket, address, server_.connectTimeoutMs) != 0) {
    return HighScoreStatus::ConnectFailed;
  }
  // A shut-down before the connect began may not stick to the socket: look now. From
  // here on a shut-down wakes the receive.
  if (Abandoned()) {
    return HighScoreStatus::ConnectFailed;
  }
  ReportConnected();
  const std::string request = BuildHighScoreRequest(server_.webHost, submission);
  const int length = static_cast<int>(request.size()) + 1; // with the terminating zero
  if (plat::NetSend(socket, request.c_str(), length, 0) == length) {
    reply = ReadReply(socket);
  }
  return HighScoreStatus::Connected;
}

std::string CHighScoreExchange::ReadReply(plat::SocketHandle socket) const {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(server_.receiveTimeoutMs);
  std::string reply;
  char chunk[512];
  while (reply.size() < kHighScoreReplyLimit && !HoldsWholeTable(reply)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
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

void CHighScoreExchange::CloseSocket() {
  const plat::CriticalSectionLock lock(workerLock_);
  if (socket_ == plat::kInvalidSocket) {
    return;
  }
  plat::NetShutdown(socket_, plat::NetShutdownHow::Both);
  plat::NetCloseSocket(socket_);
  socket_ = plat::kInvalidSocket;
}

bool CHighScoreExchange::Abandoned() {
  const plat::CriticalSectionLock lock(workerLock_);
  return abandoned_;
}

void CHighScoreExchange::ReportConnected() {
  const plat::CriticalSectionLock lock(workerLock_);
  if (abandoned_) {
    return;
  }
  connected_.store(true, std::memory_order_release);
  status_.store(HighScoreStatus::Connected, std::memory_order_release);
}

void CHighScoreExchange::Fail(HighScoreStatus status) {
  const plat::CriticalSectionLock lock(workerLock_);
  if (abandoned_) {
    return;
  }
  busyOrFailed_.store(true, std::memory_order_release);
  status_.store(status, std::memory_order_release);
}

void CHighScoreExchange::Publish(const HighScoreReply& reply) {
  if (!reply.hasMarkers) {
    Fail(HighScoreStatus::InvalidReply);
    return;
  }
  LockTable();
  {
    const plat::CriticalSectionLock lock(workerLock_);
    if (!abandoned_) {
      // Rows read before a malformed one keep their new values; the screen does not
      // show them while busy-or-failed stays set.
      std::copy_n(reply.rows.begin(), reply.rowsRead, table_.begin());
      newHighScore_ = reply.newHighScore;
      if (reply.Complete()) {
        busyOrFailed_.store(false, std::memory_order_release);
      } else {
        busyOrFailed_.store(true, std::memory_order_release);
        status_.store(HighScoreStatus::InvalidReply, std::memory_order_release);
      }
    }
  }
  UnlockTable();
}

// The mutex's own waits carry no annotation (a timed one may return without it): these
// three tell the analysis what they do.
void CHighScoreExchange::LockTable() const NO_THREAD_SAFETY_ANALYSIS {
  tableMutex_.Wait(plat::kWaitInfinite);
}

bool CHighScoreExchange::TryLockTable(std::uint32_t timeoutMs) const NO_THREAD_SAFETY_ANALYSIS {
  return tableMutex_.Wait(timeoutMs) == plat::WaitResult::Signaled;
}

void CHighScoreExchange::UnlockTable() const NO_THREAD_SAFETY_ANALYSIS {
  tableMutex_.Release();
}
