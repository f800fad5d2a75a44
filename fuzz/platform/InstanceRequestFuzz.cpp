// Sends the input, as another process would, to the instance server of an open headless
// window, closes the sending side and reads the answers until the server hangs up.
// Checks the promises a second start relies on: one answer for every byte, each a yes
// or a no as the request asks (the window is not minimised, restore and front are taken,
// anything else is refused), and the window still open and answering once the requests
// it took have been carried out on this thread. Input: the bytes as they came.
#include "platform/window/InstanceAddress.h"
#include "platform/window/VideoBackend.h"
#include "platform/window/Window.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

std::intptr_t FuzzWindowProc(plat::Window* window, plat::WindowMessageType type, std::uintptr_t value,
                             std::intptr_t detail) {
  return plat::DefaultWindowProc(window, type, value, detail);
}

struct Server {
  plat::Window* window = nullptr;
  sockaddr_un address{};
};

// One window for the run, of a class of its own so that no game of the user's is asked.
Server& OpenServer() {
  static Server server = [] {
    Server s;
    setenv("QUILL_VIDEO", "headless", 1);
    const std::string className = "QuillFuzz-" + std::to_string(getpid());
    if (plat::RegisterWindowClass(className, FuzzWindowProc) == 0) {
      __builtin_trap();
    }
    s.window = plat::OpenWindow(className, "Quillmere!", plat::WindowFrame::Framed, true, 0, 0, 640, 480);
    const plat::InstanceAddress where =
        plat::MakeInstanceAddress(className, "Quillmere!", plat::CurrentVideoBackend());
    if (s.window == nullptr || !s.window->IsFindable() ||
        !plat::MakeInstanceSocketAddress(where.socketPath, s.address)) {
      __builtin_trap();
    }
    return s;
  }();
  return server;
}

char Expected(std::uint8_t request) {
  switch (static_cast<char>(request)) {
  case plat::kInstanceAskMinimized:
    return plat::kInstanceNo;
  case plat::kInstanceAskRestore:
  case plat::kInstanceAskFront:
    return plat::kInstanceYes;
  default:
    return plat::kInstanceNo;
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Server& server = OpenServer();
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return 0;
  }
  // Far beyond what an answer takes: a server that stops answering is a hang.
  timeval timeout{};
  timeout.tv_sec = 10;
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&server.address), sizeof server.address) != 0) {
    __builtin_trap();
  }
  for (std::size_t sent = 0; sent < size;) {
    const ssize_t n = send(fd, data + sent, size - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      __builtin_trap();
    }
    sent += static_cast<std::size_t>(n);
  }
  shutdown(fd, SHUT_WR);
  std::vector<char> answers;
  for (;;) {
    char buffer[256];
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      __builtin_trap(); // no hang-up within the time-out
    }
    if (n == 0) {
      break;
    }
    answers.insert(answers.end(), buffer, buffer + n);
  }
  close(fd);
  if (answers.size() != size) {
    __builtin_trap();
  }
  for (std::size_t i = 0; i < size; ++i) {
    if (answers[i] != Expected(data[i])) {
      __builtin_trap();
    }
  }
  plat::WindowMessage message;
  while (plat::PeekWindowMessage(message)) {
    plat::DispatchWindowMessage(message);
  }
  if (server.window->IsDestroyed() || server.window->IsMinimized() || !server.window->IsFindable()) {
    __builtin_trap();
  }
  return 0;
}
