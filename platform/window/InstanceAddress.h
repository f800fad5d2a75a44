#pragma once

#include "platform/window/VideoBackend.h"

#include <string>
#include <string_view>
#include <sys/un.h>

namespace plat {

// Where the open window of a class and title is found: a lock file held by the process
// whose window it is, and the socket on which that process takes requests. Both live in
// $XDG_RUNTIME_DIR (or /tmp without one) under a name made from the user, the desktop,
// the class and the title, so that one instance runs per user and desktop.
struct InstanceAddress {
  std::string lockPath;
  std::string socketPath;
};

InstanceAddress MakeInstanceAddress(std::string_view className, std::string_view title, VideoBackend backend);

// The socket address of `socketPath`, for both the listener and the finder; false when
// the path is too long for one.
bool MakeInstanceSocketAddress(const std::string& socketPath, sockaddr_un& addr);

// The one-byte requests of the finder and the answers of the window's process.
inline constexpr char kInstanceAskMinimized = 'M';
inline constexpr char kInstanceAskRestore = 'R';
inline constexpr char kInstanceAskFront = 'F';
inline constexpr char kInstanceYes = '1';
inline constexpr char kInstanceNo = '0';

// How long either side waits for the other before giving up on it.
inline constexpr int kInstanceTimeoutMs = 2000;

} // namespace plat
