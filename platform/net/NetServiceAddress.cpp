/*
 * Splits a host[:port] text into the host, port and Host header text of a service, and picks the
 * score service from the environment. The environment's value goes through the same parser as the
 * built-in default, which stands in when that value is unset, empty or refused. One flag, kept
 * between calls, limits the complaint about a refused value to a single line.
 */
#include "platform/net/NetServiceAddress.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace plat {

namespace {

constexpr std::size_t kMaxHostName = 253;
constexpr std::uint16_t kHttpPort = 80;

bool IsHostChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-' || c == '_';
}

std::optional<std::uint16_t> ParsePort(std::string_view text) {
  // At most five digits keep the sum below 100000, so it cannot overflow; "00080" still reads as
  // 80.
  if (text.empty() || text.size() > 5 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  unsigned value = 0;
  for (const char c : text) {
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  // Checked before the narrowing, since 65536 would become 0 in 16 bits.
  if (value == 0 || value > 65535) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

// The dereference relies on both default constants passing the parser: a new default must still be
// a legal host and a non-zero port.
NetServiceAddress DefaultScoreService() {
  return *ParseNetServiceAddress(kScoreServiceDefaultHost, kScoreServiceDefaultPort);
}

} // namespace

std::optional<NetServiceAddress> ParseNetServiceAddress(std::string_view text, std::uint16_t defaultPort) {
  const std::size_t colon = text.find(':');
  const std::string_view host = text.substr(0, colon);
  if (host.empty() || host.size() > kMaxHostName || !std::all_of(host.begin(), host.end(), IsHostChar)) {
    return std::nullopt;
  }
  std::uint16_t port = defaultPort;
  if (colon != std::string_view::npos) {
    // A second colon lands in the port text and is refused there, as is the empty port of "host:".
    const std::optional<std::uint16_t> given = ParsePort(text.substr(colon + 1));
    if (!given) {
      return std::nullopt;
    }
    port = *given;
  }
  if (port == 0) {
    return std::nullopt;
  }
  NetServiceAddress address;
  address.host = std::string(host);
  address.port = port;
  address.hostHeader = port == kHttpPort ? address.host : address.host + ":" + std::to_string(port);
  return address;
}

NetServiceAddress ScoreServiceAddress(const char* quillScores) {
  if (quillScores == nullptr || quillScores[0] == '\0') {
    return DefaultScoreService();
  }
  if (std::optional<NetServiceAddress> address =
          ParseNetServiceAddress(quillScores, kScoreServiceDefaultPort)) {
    return *std::move(address);
  }
  static std::atomic<bool> reported{false};
  // The exchange lets one caller through even when several threads arrive together.
  if (!reported.exchange(true)) {
    std::fprintf(stderr, "quillmere: %.*s=%s is not host[:port]; the high scores ask %.*s:%u\n",
                 static_cast<int>(kScoreServiceVariable.size()), kScoreServiceVariable.data(), quillScores,
                 static_cast<int>(kScoreServiceDefaultHost.size()), kScoreServiceDefaultHost.data(),
                 static_cast<unsigned>(kScoreServiceDefaultPort));
  }
  return DefaultScoreService();
}

NetServiceAddress CurrentScoreServiceAddress() {
  // getenv needs a NUL-terminated name, which a string_view does not promise.
  return ScoreServiceAddress(std::getenv(std::string(kScoreServiceVariable).c_str()));
}

} // namespace plat
