#include "platform/window/WindowInstanceServer.h"

#include "platform/window/Window.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace plat {
namespace {

std::atomic<std::uint64_t> g_acceptAttempts{0};

// Waits for `fd` to become ready for `events` (POLLIN or POLLOUT), or the wake pipe, or
// the time-out (-1: none). True when `fd` is ready (or has failed, for the next call to
// find out).
bool WaitReady(int fd, short events, int wakeFd, int timeoutMs) {
  pollfd fds[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
  for (;;) {
    const int n = poll(fds, 2, timeoutMs);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    return n > 0 && (fds[1].revents & POLLIN) == 0 && (fds[0].revents & (events | POLLHUP | POLLERR)) != 0;
  }
}

// Waits up to `timeoutMs` for the wake pipe; true when it was woken.
bool WaitWoken(int wakeFd, int timeoutMs) {
  pollfd fd = {wakeFd, POLLIN, 0};
  int n;
  do {
    n = poll(&fd, 1, timeoutMs);
  } while (n < 0 && errno == EINTR);
  return n > 0;
}

// Opens and locks the lock file; -1 when another process holds it (`held` then set) or
// the file cannot be opened. The instance that lets go of the lock removes the file, so
// a file opened just before that removal is locked in vain: the lock counts only while
// the path still names the locked file.
int LockInstanceFile(const std::string& path, bool& held) {
  constexpr int kAttempts = 8;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      return -1;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      held = errno == EWOULDBLOCK;
      close(fd);
      return -1;
    }
    struct stat held {};
    struct stat named {};
    if (fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      return fd;
    }
    close(fd);
  }
  return -1;
}

} // namespace

std::unique_ptr<WindowInstanceServer>
WindowInstanceServer::Start(Window& window, const InstanceAddress& address, bool* nameHeld) {
  sockaddr_un addr;
  if (!MakeInstanceSocketAddress(address.socketPath, addr)) {
    return nullptr;
  }
  bool held = false;
  const int lockFd = LockInstanceFile(address.lockPath, held);
  if (nameHeld != nullptr) {
    *nameHeld = held;
  }
  if (lockFd < 0) {
    return nullptr;
  }
  // Holding the lock, whatever socket file is there is a dead instance's.
  unlink(address.socketPath.c_str());
  const int listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int pipeFds[2] = {-1, -1};
  if (listenFd < 0 || bind(listenFd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listenFd, 4) != 0 || pipe2(pipeFds, O_CLOEXEC) != 0) {
    if (listenFd >= 0) {
      close(listenFd);
    }
    close(lockFd);
    return nullptr;
  }
  std::unique_ptr<WindowInstanceServer> server(
      new WindowInstanceServer(window, address, lockFd, listenFd, pipeFds[0], pipeFds[1]));
  if (!server->thread_.Start("WindowInstance", 0, [s = server.get()] { return s->Serve(); })) {
    return nullptr;
  }
  return server;
}

WindowInstanceServer::WindowInstanceServer(Window& window, InstanceAddress address, int lockFd, int listenFd,
                                           int wakeRead, int wakeWrite)
    : window_(window), address_(std::move(address)), lockFd_(lockFd), listenFd_(listenFd),
      wakeRead_(wakeRead), wakeWrite_(wakeWrite) {}

WindowInstanceServer::~WindowInstanceServer() {
  const char stop = 1;
  while (write(wakeWrite_, &stop, 1) < 0 && errno == EINTR) {
  }
  thread_.Join();
  unlink(address_.socketPath.c_str());
  close(listenFd_);
  close(wakeRead_);
  close(wakeWrite_);
  // Removed while still held, so no other start can have taken the lock on it.
  unlink(address_.lockPath.c_str());
  close(lockFd_); // lets go of the lock
}

std::uint32_t WindowInstanceServer::Serve() {
  // A connection that cannot be taken (no descriptor or memory left) stays queued, and
  // the listener keeps saying it is ready: asking again at once would spin at full
  // speed until room comes back. The server waits instead, longer each time, says so
  // once for each run of failures, and is still woken at once to stop.
  constexpr int kFirstPauseMs = 50;
  constexpr int kLongestPauseMs = 1000;
  int pauseMs = 0;
  for (;;) {
    if (!WaitReady(listenFd_, POLLIN, wakeRead_, -1)) {
      return 0; // woken to stop
    }
    g_acceptAttempts.fetch_add(1, std::memory_order_relaxed);
    const int client = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client >= 0) {
      pauseMs = 0;
      ServeClient(client);
      close(client);
      continue;
    }
    const int error = errno;
    if (error == EINTR || error == ECONNABORTED || error == EAGAIN || error == EWOULDBLOCK) {
      continue; // that connection went, or nothing is waiting after all
    }
    if (pauseMs == 0) {
      const char* const why = strerrordesc_np(error);
      std::fprintf(
          stderr,
          "quillmere: the game cannot take a second start's request: %s; it goes on and tries again\n",
          why != nullptr ? why : "unknown error");
    }
    pauseMs = std::min(pauseMs == 0 ? kFirstPauseMs : pauseMs * 2, kLongestPauseMs);
    if (WaitWoken(wakeRead_, pauseMs)) {
      return 0;
    }
  }
}

std::uint64_t WindowInstanceServer::AcceptAttempts() {
  return g_acceptAttempts.load(std::memory_order_relaxed);
}

void WindowInstanceServer::ServeClient(int fd) {
  for (;;) {
    if (!WaitReady(fd, POLLIN, wakeRead_, kInstanceTimeoutMs)) {
      return;
    }
    char request = 0;
    const ssize_t got = recv(fd, &request, 1, 0);
    if (got <= 0) {
      return;
    }
    char answer = kInstanceYes;
    switch (request) {
    case kInstanceAskMinimized:
      answer = window_.IsMinimized() ? kInstanceYes : kInstanceNo;
      break;
    case kInstanceAskRestore:
      window_.RequestRestore();
      break;
    case kInstanceAskFront:
      window_.RequestFront();
      break;
    default:
      answer = kInstanceNo;
      break;
    }
    // A client that asks without reading its answers fills the socket; it is dropped
    // like a silent one, and a blocking send would keep the server from stopping.
    if (!WaitReady(fd, POLLOUT, wakeRead_, kInstanceTimeoutMs) ||
        send(fd, &answer, 1, MSG_NOSIGNAL | MSG_DONTWAIT) != 1) {
      return;
    }
  }
}

} // namespace plat
