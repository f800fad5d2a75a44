#include "platform/net/NetSocket.h"

#include "platform/net/NetState.h"
#include "platform/system/Wait.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <unistd.h>

namespace plat {

namespace {

struct Registry {
  std::mutex mutex;
  int startups = 0;
  std::set<SocketHandle> sockets;
};

// Never destroyed: a thread let go while it still held a socket (the high-score worker
// whose name lookup outlasted the stop's wait) may end after main has returned, while
// the program's static objects are being destroyed, and closes its socket then.
Registry& TheRegistry() {
  static Registry* const registry = new Registry;
  return *registry;
}

thread_local NetError t_lastError = NetError::None;

// The checks every call makes before touching the registry's sockets, made under its
// lock by the caller; each records why it refused.
bool StartedLocked(const Registry& registry) {
  if (registry.startups == 0) {
    detail::NetFail(NetError::NotStarted);
    return false;
  }
  return true;
}

bool KnownLocked(const Registry& registry, SocketHandle socket) {
  if (!StartedLocked(registry)) {
    return false;
  }
  if (!registry.sockets.contains(socket)) {
    detail::NetFail(NetError::InvalidParam);
    return false;
  }
  return true;
}

} // namespace

int detail::PollTimeoutMs(std::uint32_t timeoutMs, std::int64_t spentMs) {
  if (timeoutMs == kWaitInfinite) {
    return -1;
  }
  if (spentMs >= timeoutMs) {
    return 0;
  }
  // poll takes no more than INT_MAX ms and would read a larger wait as a negative one,
  // that is, as none at all: the rest is waited by the next poll.
  return static_cast<int>(std::min<std::int64_t>(timeoutMs - spentMs, std::numeric_limits<int>::max()));
}

namespace {

constexpr std::uint8_t kMajorVersion = 2;
constexpr std::uint16_t kHighVersion = NetVersion(2, 2);

// Waits for `events` on the socket, starting again after a signal with what is left.
// True when they came; false with TimedOut or the error recorded.
bool WaitFor(SocketHandle socket, short events, std::uint32_t timeoutMs) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    const auto spent =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    const int wait = detail::PollTimeoutMs(timeoutMs, spent);
    pollfd entry{socket, events, 0};
    const int ready = poll(&entry, 1, wait);
    if (ready > 0) {
      if ((entry.revents & POLLNVAL) != 0) {
        detail::NetFail(NetError::InvalidParam);
        return false;
      }
      return true; // errors and hang-ups are the next call's to report
    }
    if (ready == 0) {
      if (wait == std::numeric_limits<int>::max()) {
        continue; // one slice of a longer wait
      }
      detail::NetFail(NetError::TimedOut);
      return false;
    }
    if (errno != EINTR) {
      detail::NetFail(detail::NetErrorFromErrno(errno));
      return false;
    }
  }
}

} // namespace

namespace detail {

int NetFail(NetError error) {
  t_lastError = error;
  return kSocketError;
}

NetError NetErrorFromErrno(int error) {
  switch (error) {
  case ECONNREFUSED:
    return NetError::ConnectionRefused;
  case ENETUNREACH:
  case EHOSTUNREACH:
  case ENETDOWN:
    return NetError::NetworkUnreachable;
  case ETIMEDOUT:
    return NetError::TimedOut;
  case ENOTCONN:
    return NetError::NotConnected;
  case ECONNRESET:
  case EPIPE:
  case ECONNABORTED:
    return NetError::ConnectionReset;
  case EMFILE:
  case ENFILE:
  case ENOBUFS:
  case ENOMEM:
    return NetError::NoSockets;
  case EBADF:
  case EINVAL:
  case ENOTSOCK:
    return NetError::InvalidParam;
  default:
    return NetError::Failed;
  }
}

bool NetStarted() {
  Registry& registry = TheRegistry();
  const std::lock_guard lock(registry.mutex);
  return StartedLocked(registry);
}

bool NetKnownSocket(SocketHandle socket) {
  Registry& registry = TheRegistry();
  const std::lock_guard lock(registry.mutex);
  return KnownLocked(registry, socket);
}

} // namespace detail

NetError NetLastError() {
  return t_lastError;
}

int NetStartup(std::uint16_t version, NetStartupData& data) {
  data = NetStartupData{};
  data.highVersion = kHighVersion;
  if ((version & 0xFF) != kMajorVersion) {
    return static_cast<int>(NetError::VersionNotSupported);
  }
  // A later minor version than ours is served as ours, as the caller may check.
  data.version = std::min(version, kHighVersion);
  Registry& registry = TheRegistry();
  const std::lock_guard lock(registry.mutex);
  ++registry.startups;
  return 0;
}

int NetCleanup() {
  Registry& registry = TheRegistry();
  const std::lock_guard lock(registry.mutex);
  if (!StartedLocked(registry)) {
    return kSocketError;
  }
  if (--registry.startups == 0) {
    // The last clean-up takes the sockets left open with it, which also wakes any
    // thread still waiting on one of them.
    for (const SocketHandle socket : registry.sockets) {
      shutdown(socket, SHUT_RDWR);
      close(socket);
    }
    registry.sockets.clear();
  }
  return 0;
}

SocketHandle NetSocket(int family, int type, int protocol) {
  if (!detail::NetStarted()) {
    return kInvalidSocket;
  }
  if (family != kAddressFamilyInet || type != kSocketStream || (protocol != 0 && protocol != kProtocolTcp)) {
    detail::NetFail(NetError::InvalidParam);
    return kInvalidSocket;
  }
  const SocketHandle socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (socket < 0) {
    detail::NetFail(detail::NetErrorFromErrno(errno));
    return kInvalidSocket;
  }
  Registry& registry = TheRegistry();
  const std::lock_guard lock(registry.mutex);
  registry.sockets.insert(socket);
  return socket;
}

std::uint16_t NetHostToNetwork16(std::uint16_t value) {
  return htons(value);
}

int NetConnect(SocketHandle socket, const NetAddressV4& address, std::uint32_t timeoutMs) {
  if (!detail::NetKnownSocket(socket)) {
    return kSocketError;
  }
  if (address.family != kAddressFamilyInet) {
    return detail::NetFail(NetError::InvalidParam);
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = address.port;
  to.sin_addr.s_addr = address.address;

  // Connected without blocking, so that the wait can have a time-out.
  const int flags = fcntl(socket, F_GETFL);
  if (flags < 0 || fcntl(socket, F_SETFL, flags | O_NONBLOCK) < 0) {
    return detail::NetFail(detail::NetErrorFromErrno(errno));
  }
  int error = 0;
  if (connect(socket, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) != 0) {
    error = errno;
    if (error == EINPROGRESS || error == EINTR) {
      error = 0;
      if (!WaitFor(socket, POLLOUT, timeoutMs)) {
        error = -1;
      } else {
        socklen_t length = sizeof(error);
        if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
          error = errno;
        }
      }
    }
  }
  fcntl(socket, F_SETFL, flags);
  if (error == -1) {
    return kSocketError; // WaitFor recorded why
  }
  if (error != 0) {
    return detail::NetFail(detail::NetErrorFromErrno(error));
  }
  return 0;
}

int NetSend(SocketHandle socket, const void* data, int length, int flags) {
  if (!detail::NetKnownSocket(socket)) {
    return kSocketError;
  }
  if (length < 0 || (length > 0 && data == nullptr) || flags != 0) {
    return detail::NetFail(NetError::InvalidParam);
  }
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  int sent = 0;
  while (sent < length) {
    const ssize_t n = send(socket, bytes + sent, static_cast<std::size_t>(length - sent), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return detail::NetFail(detail::NetErrorFromErrno(errno));
    }
    sent += static_cast<int>(n);
  }
  return sent;
}

int NetReceive(SocketHandle socket, void* buffer, int length, int flags, std::uint32_t timeoutMs) {
  if (!detail::NetKnownSocket(socket)) {
    return kSocketError;
  }
  if (length <= 0 || buffer == nullptr || flags != 0) {
    return detail::NetFail(NetError::InvalidParam);
  }
  if (!WaitFor(socket, POLLIN, timeoutMs)) {
    return kSocketError;
  }
  for (;;) {
    const ssize_t n = recv(socket, buffer, static_cast<std::size_t>(length), MSG_DONTWAIT);
    if (n >= 0) {
      return static_cast<int>(n);
    }
    if (errno != EINTR) {
      return detail::NetFail(errno == EAGAIN || errno == EWOULDBLOCK ? NetError::TimedOut
                                                                     : detail::NetErrorFromErrno(errno));
    }
  }
}

int NetShutdown(SocketHandle socket, NetShutdownHow how) {
  const int system = how == NetShutdownHow::Receive ? SHUT_RD
                     : how == NetShutdownHow::Send  ? SHUT_WR
                                                    : SHUT_RDWR;
  // Checked and shut down under the registry's lock: another thread (the one this call
  // wakes, typically) may be closing the socket, and its number must not be shut down
  // once the system may have given it to a new file or connection.
  Registry& registry = TheRegistry();
  const std::lock_guard lock(registry.mutex);
  if (!KnownLocked(registry, socket)) {
    return kSocketError;
  }
  if (shutdown(socket, system) != 0) {
    return detail::NetFail(detail::NetErrorFromErrno(errno));
  }
  return 0;
}

int NetCloseSocket(SocketHandle socket) {
  {
    Registry& registry = TheRegistry();
    const std::lock_guard lock(registry.mutex);
    if (!KnownLocked(registry, socket)) {
      return kSocketError;
    }
    registry.sockets.erase(socket);
  }
  // Closed once and for all, even when interrupted: the handle may be reused at once.
  close(socket);
  return 0;
}

} // namespace plat
