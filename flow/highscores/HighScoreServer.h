#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The game's time-outs: a name lookup, a connect, and the whole reply.
inline constexpr std::uint32_t kHighScoreResolveTimeoutMs = 5000;
inline constexpr std::uint32_t kHighScoreConnectTimeoutMs = 5000;
inline constexpr std::uint32_t kHighScoreReceiveTimeoutMs = 5000;

// Where the score service is and how long an exchange with it may wait.
struct HighScoreServer {
  std::string hostName; // the name resolved to the address connected to
  std::string webHost;  // the name the request's Host header carries
  std::uint16_t port = 80;
  std::uint32_t connectTimeoutMs = 0;
  // For the whole reply, however many pieces it comes in.
  std::uint32_t receiveTimeoutMs = 0;
  std::uint32_t resolveTimeoutMs = kHighScoreResolveTimeoutMs;
};

// The game's service, as the platform's environment names it (QUILL_SCORES=host[:port];
// without it the service on the loopback address at its default port), with the game's
// time-outs.
HighScoreServer GameHighScoreServer();
