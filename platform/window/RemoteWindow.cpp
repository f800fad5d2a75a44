#include "platform/window/RemoteWindow.h"

#include "platform/system/Clock.h"
#include "platform/window/InstanceAddress.h"

#include <cerrno>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace plat {

std::unique_ptr<RemoteWindow> FindWindowInstance(std::string_view className, std::string_view title) {
  const InstanceAddress address = MakeInstanceAddress(className, title, CurrentVideoBackend());
  sockaddr_un addr;
  if (!MakeInstanceSocketAddress(address.socketPath, addr)) {
    return nullptr;
  }
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return nullptr;
  }
  timeval timeout{};
  timeout.tv_sec = kInstanceTimeoutMs / 1000;
  timeout.tv_usec = (kInstanceTimeoutMs % 1000) * 1000;
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  // A socket file without a listener (its process died) refuses the connection.
  int rc;
  do {
    rc = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    close(fd);
    return nullptr;
  }
  // Without a runtime folder the socket lives in /tmp, where any user can make one
  // under this user's name: whatever such a socket answers, it is no game of this
  // user's, and handing over to it would end this start with nothing running.
  ucred peer{};
  socklen_t peerSize = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) != 0 || peer.uid != getuid()) {
    close(fd);
    return nullptr;
  }
  return std::unique_ptr<RemoteWindow>(new RemoteWindow(fd));
}

std::unique_ptr<RemoteWindow> WaitForWindowInstance(std::string_view className, std::string_view title,
                                                    int timeoutMs) {
  constexpr int kStepMs = 20;
  for (int waited = 0;; waited += kStepMs) {
    if (auto found = FindWindowInstance(className, title)) {
      return found;
    }
    if (waited >= timeoutMs) {
      return nullptr;
    }
    Sleep(kStepMs);
  }
}

RemoteWindow::~RemoteWindow() {
  close(fd_);
}

char RemoteWindow::Ask(char request) {
  if (send(fd_, &request, 1, MSG_NOSIGNAL) != 1) {
    return 0;
  }
  char answer = 0;
  ssize_t got;
  do {
    got = recv(fd_, &answer, 1, 0);
  } while (got < 0 && errno == EINTR);
  return got == 1 ? answer : 0;
}

bool RemoteWindow::IsMinimized() {
  return Ask(kInstanceAskMinimized) == kInstanceYes;
}

bool RemoteWindow::Show(ShowCommand command) {
  if (command != ShowCommand::Normal && command != ShowCommand::Restore) {
    return false;
  }
  return Ask(kInstanceAskRestore) == kInstanceYes;
}

bool RemoteWindow::BringToFront() {
  return Ask(kInstanceAskFront) == kInstanceYes;
}

} // namespace plat
