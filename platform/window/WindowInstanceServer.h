#pragma once

#include "platform/system/Thread.h"
#include "platform/window/InstanceAddress.h"

#include <cstdint>
#include <memory>

namespace plat {

class Window;

// Makes a window findable by other processes: holds the instance's lock file and answers
// on its socket, on a thread of its own, whether the window is minimised, and takes
// requests to restore it and bring it to the front, which the window carries out on the
// main thread at its next look at the queue.
//
// A client that connects and then stays silent is dropped after kInstanceTimeoutMs. The
// lock goes with the process, so a crashed instance leaves nothing that blocks the next;
// a server that stops removes its lock and socket files.
class WindowInstanceServer {
public:
  // Null when another window holds the lock (the window then opens unfindable, and
  // `nameHeld`, when given, is set) or the socket cannot be made.
  static std::unique_ptr<WindowInstanceServer> Start(Window& window, const InstanceAddress& address,
                                                     bool* nameHeld = nullptr);
  ~WindowInstanceServer();
  WindowInstanceServer(const WindowInstanceServer&) = delete;
  WindowInstanceServer& operator=(const WindowInstanceServer&) = delete;

  // How many connections the servers of this process have tried to accept, taken or
  // not: what tells a server that waits for room from one that spins.
  static std::uint64_t AcceptAttempts();

private:
  WindowInstanceServer(Window& window, InstanceAddress address, int lockFd, int listenFd, int wakeRead,
                       int wakeWrite);
  std::uint32_t Serve();
  // Answers one client until it hangs up, goes silent, or the server stops.
  void ServeClient(int fd);

  Window& window_;
  const InstanceAddress address_;
  const int lockFd_;
  const int listenFd_;
  const int wakeRead_;
  const int wakeWrite_;
  Thread thread_;
};

} // namespace plat
