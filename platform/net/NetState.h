#pragma once

#include "platform/net/NetTypes.h"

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

} // namespace plat::detail
