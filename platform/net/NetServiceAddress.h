#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

// Where a service the program talks to over TCP is: the name resolved to its address,
// its port, and what an HTTP request's Host header names it by.
struct NetServiceAddress {
  std::string host;
  std::uint16_t port = 0;
  std::string hostHeader; // "host", or "host:port" for a port other than HTTP's 80
};

// "host" or "host:port": a host name or dotted address (letters, digits, '.', '-' and
// '_', at most 253 characters) and a decimal port from 1 to 65535, `defaultPort`
// without one. Empty for anything else.
std::optional<NetServiceAddress> ParseNetServiceAddress(std::string_view text, std::uint16_t defaultPort);

// The online score service the game's high scores ask, the way the platform picks its
// other backends: QUILL_SCORES=host[:port] names it; without it (or with a value that is
// not an address, reported once on standard error) it is the service on this machine's
// loopback address at kScoreServiceDefaultPort, where scripts/run starts one.
inline constexpr std::string_view kScoreServiceVariable = "QUILL_SCORES";
inline constexpr std::string_view kScoreServiceDefaultHost = "127.0.0.1";
inline constexpr std::uint16_t kScoreServiceDefaultPort = 28061;

NetServiceAddress ScoreServiceAddress(const char* quillScores);
// The same from the environment.
NetServiceAddress CurrentScoreServiceAddress();

} // namespace plat
