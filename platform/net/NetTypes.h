#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// Why the last socket call of this thread failed (NetLastError).
enum class NetError : std::int32_t {
  None = 0,
  NotStarted, // a call before NetStartup or after the last NetCleanup
  VersionNotSupported,
  InvalidParam, // a bad handle, family, type, protocol, length or name
  NoSockets,    // the system has no more sockets to give
  HostNotFound,
  NameServerFailed, // resolution could not be done now; it may work later
  ConnectionRefused,
  NetworkUnreachable,
  TimedOut,
  NotConnected,
  ConnectionReset,
  Failed, // anything else the system reported
};

// What the socket calls return on failure, and the handle no socket has.
inline constexpr int kSocketError = -1;
using SocketHandle = int;
inline constexpr SocketHandle kInvalidSocket = -1;

// Families, types and protocols: only IPv4 TCP streams are served.
inline constexpr int kAddressFamilyInet = 2;
inline constexpr int kSocketStream = 1;
inline constexpr int kProtocolTcp = 6;

// How NetShutdown closes a connection.
enum class NetShutdownHow { Receive, Send, Both };

// The version word of NetStartup: major in the low byte, minor in the high one.
inline constexpr std::uint16_t NetVersion(std::uint8_t major, std::uint8_t minor) {
  return static_cast<std::uint16_t>(major | (minor << 8));
}

// What NetStartup tells its caller.
struct NetStartupData {
  std::uint16_t version = 0;     // the version that will be used
  std::uint16_t highVersion = 0; // the highest one on offer
};

// An IPv4 endpoint; port and address in network byte order.
struct NetAddressV4 {
  std::uint16_t family = kAddressFamilyInet;
  std::uint16_t port = 0;
  std::uint32_t address = 0;
};

// A resolved host: its name and its IPv4 addresses, in network byte order.
struct NetHostEntry {
  std::string name;
  std::vector<std::uint32_t> addresses;
};

// Time-outs of name lookups, connects and receives, so that a silent name server or
// peer cannot hold a thread for ever; kWaitInfinite (platform/system/Wait.h) waits
// without limit.
inline constexpr std::uint32_t kNetResolveTimeoutMs = 10000;
inline constexpr std::uint32_t kNetConnectTimeoutMs = 10000;
inline constexpr std::uint32_t kNetReceiveTimeoutMs = 10000;

} // namespace plat
