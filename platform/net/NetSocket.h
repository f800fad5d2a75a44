#pragma once

#include "platform/net/NetTypes.h"

#include <cstdint>
#include <string_view>

namespace plat {

// TCP over the system's sockets, one call for each step of a client's exchange. A call
// that fails returns kSocketError (or kInvalidSocket, or a NetError from NetStartup) and
// leaves the reason in NetLastError. Every call but NetStartup fails with NotStarted
// unless a NetStartup is in force.

// Counted: each successful NetStartup needs its NetCleanup. Version 2.x only.
// Returns 0, or the NetError that refused it.
int NetStartup(std::uint16_t version, NetStartupData& data);
int NetCleanup();
NetError NetLastError();

// IPv4 TCP streams only (protocol 0 or kProtocolTcp).
SocketHandle NetSocket(int family, int type, int protocol);
// The IPv4 addresses of a host name or a dotted address. Names under the reserved
// top-level name "invalid" fail at once, without asking a name server. A lookup that
// has not answered within the time-out fails with TimedOut; it finishes by itself on a
// thread of its own, and nothing waits for it.
int NetResolveHost(std::string_view name, NetHostEntry& entry,
                   std::uint32_t timeoutMs = kNetResolveTimeoutMs);
std::uint16_t NetHostToNetwork16(std::uint16_t value);
int NetConnect(SocketHandle socket, const NetAddressV4& address,
               std::uint32_t timeoutMs = kNetConnectTimeoutMs);
// Sends all `length` bytes; returns `length`. A peer that has gone fails the call; it
// never raises a signal.
int NetSend(SocketHandle socket, const void* data, int length, int flags);
// Receives up to `length` bytes once something arrives: the count, 0 when the peer has
// closed its side (or this side was shut down), kSocketError with TimedOut when nothing
// came in time.
int NetReceive(SocketHandle socket, void* buffer, int length, int flags,
               std::uint32_t timeoutMs = kNetReceiveTimeoutMs);
// Also wakes a receive waiting on the socket in another thread.
int NetShutdown(SocketHandle socket, NetShutdownHow how);
int NetCloseSocket(SocketHandle socket);

} // namespace plat
