#pragma once

#include "platform/net/NetTypes.h"

#include <cstdint>

namespace plat::detail {

// Sets the calling thread's NetLastError and returns kSocketError, for `return Fail(...)`.
int NetFail(NetError error);
// The NetError for an errno value.
NetError NetErrorFromErrno(int error);
// True while a NetStartup is in force; otherwise records NotStarted.
bool NetStarted();
// True for a socket that NetSocket made and NetCloseSocket has not closed; otherwise
// records InvalidParam (or NotStarted).
bool NetKnownSocket(SocketHandle socket);
// The time-out for one poll of a socket wait of `timeoutMs` (kWaitInfinite: none) of
// which `spentMs` have passed: -1 waits without limit, 0 only looks.
int PollTimeoutMs(std::uint32_t timeoutMs, std::int64_t spentMs);

} // namespace plat::detail
