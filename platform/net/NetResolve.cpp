#include "platform/net/NetSocket.h"

#include "platform/net/NetState.h"
#include "platform/system/StringUtil.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <memory>
#include <netdb.h>
#include <string>
#include <sys/socket.h>

namespace plat {

namespace {

// The longest name the name system can carry.
constexpr std::size_t kMaxHostName = 253;

// Names that no name server can answer: the reserved top-level name "invalid", and
// text with characters a host name never holds.
bool NeverResolves(std::string_view name) {
  if (name.empty() || name.size() > kMaxHostName) {
    return true;
  }
  const bool legal = std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-' || c == '_';
  });
  if (!legal) {
    return true;
  }
  if (name.back() == '.') {
    name.remove_suffix(1);
  }
  constexpr std::string_view kReserved = "invalid";
  const std::size_t dot = name.rfind('.');
  const std::string_view top = dot == std::string_view::npos ? name : name.substr(dot + 1);
  return EqualsIgnoreCase(top, kReserved);
}

struct AddrInfoFree {
  void operator()(addrinfo* info) const { freeaddrinfo(info); }
};

} // namespace

int NetResolveHost(std::string_view name, NetHostEntry& entry) {
  entry = NetHostEntry{};
  if (!detail::NetStarted()) {
    return kSocketError;
  }
  if (NeverResolves(name)) {
    return detail::NetFail(NetError::HostNotFound);
  }
  const std::string host(name);
  in_addr literal{};
  if (inet_pton(AF_INET, host.c_str(), &literal) == 1) {
    entry.name = host;
    entry.addresses.push_back(literal.s_addr);
    return 0;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_CANONNAME;
  addrinfo* raw = nullptr;
  const int status = getaddrinfo(host.c_str(), nullptr, &hints, &raw);
  const std::unique_ptr<addrinfo, AddrInfoFree> found(raw);
  switch (status) {
  case 0:
    break;
  case EAI_NONAME:
  case EAI_NODATA:
  case EAI_ADDRFAMILY:
    return detail::NetFail(NetError::HostNotFound);
  case EAI_AGAIN:
    return detail::NetFail(NetError::NameServerFailed);
  case EAI_MEMORY:
    return detail::NetFail(NetError::NoSockets);
  default:
    return detail::NetFail(NetError::Failed);
  }
  entry.name = found->ai_canonname != nullptr ? found->ai_canonname : host;
  for (const addrinfo* at = found.get(); at != nullptr; at = at->ai_next) {
    if (at->ai_family != AF_INET || at->ai_addr == nullptr) {
      continue;
    }
    const std::uint32_t address = reinterpret_cast<const sockaddr_in*>(at->ai_addr)->sin_addr.s_addr;
    if (std::find(entry.addresses.begin(), entry.addresses.end(), address) == entry.addresses.end()) {
      entry.addresses.push_back(address);
    }
  }
  if (entry.addresses.empty()) {
    return detail::NetFail(NetError::HostNotFound);
  }
  return 0;
}

} // namespace plat
