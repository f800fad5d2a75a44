#include "platform/net/NetSocket.h"

#include "platform/net/NetNameLookup.h"
#include "platform/net/NetState.h"
#include "platform/system/StringUtil.h"
#include "platform/system/Thread.h"
#include "platform/system/Wait.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <memory>
#include <mutex>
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
using AddrInfoList = std::unique_ptr<addrinfo, AddrInfoFree>;

std::atomic<NetNameLookup> g_lookup{nullptr};

// One lookup, shared by the thread that runs it and the caller that waits for it: the
// last of the two to let go frees the answer, so a caller that gave up frees nothing
// under the lookup, and a lookup that ends late writes into nothing freed.
struct PendingLookup {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  int status = EAI_FAIL;
  AddrInfoList found;
};

// Runs the lookup on a thread of its own and waits for it within the time-out. The
// status of getaddrinfo, or EAI_AGAIN when no answer came in time (TimedOut recorded).
int LookUp(const std::string& host, std::uint32_t timeoutMs, AddrInfoList& found, bool& timedOut) {
  const NetNameLookup lookup = g_lookup.load() != nullptr ? g_lookup.load() : &getaddrinfo;
  auto pending = std::make_shared<PendingLookup>();
  Thread thread;
  const bool started = thread.Start("NameLookup", 0, [pending, host, lookup] {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* raw = nullptr;
    const int status = lookup(host.c_str(), nullptr, &hints, &raw);
    const std::lock_guard lock(pending->mutex);
    pending->found.reset(raw);
    pending->status = status;
    pending->finished = true;
    pending->done.notify_all();
    return 0u;
  });
  if (!started) {
    return EAI_MEMORY;
  }
  // Nobody joins it: it ends when the system's lookup does.
  thread.Detach();
  std::unique_lock lock(pending->mutex);
  if (!WaitDeadline(timeoutMs).Wait(pending->done, lock, [&pending] { return pending->finished; })) {
    timedOut = true;
    return EAI_AGAIN;
  }
  found = std::move(pending->found);
  return pending->status;
}

} // namespace

void SetNetNameLookup(NetNameLookup lookup) {
  g_lookup.store(lookup);
}

int NetResolveHost(std::string_view name, NetHostEntry& entry, std::uint32_t timeoutMs) {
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
  AddrInfoList found;
  bool timedOut = false;
  const int status = LookUp(host, timeoutMs, found, timedOut);
  if (timedOut) {
    return detail::NetFail(NetError::TimedOut);
  }
  switch (status) {
  case 0:
    if (!found) {
      return detail::NetFail(NetError::HostNotFound);
    }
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
